-- result: {"Preview", 640, {3, 1, 4, 1, 5}, {3, 1}, -39}
-- Saves settings as a list and a record in a data file and reads them back.
set dataFile to POSIX path of (path to temporary items) & "additions-binary-example.dat"
set settings to {width:640, height:480, title:"Preview"}
write settings to POSIX file dataFile as record
set restored to read POSIX file dataFile as record

set counters to {3, 1, 4, 1, 5}
set ref_ to open for access POSIX file dataFile with write permission
set eof ref_ to 0
repeat with n in counters
	write (n as integer) to ref_
end repeat
close access ref_
set storedNumbers to read POSIX file dataFile as integer
set firstTwo to read POSIX file dataFile for 8 as integer
set tooFar to "none"
try
	read POSIX file dataFile from 21
on error errorMessage number errorNumber
	set tooFar to errorNumber
end try
{title of restored, width of restored, storedNumbers, firstTwo, tooFar}
