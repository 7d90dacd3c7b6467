-- result: {3, "second entry", 30}
-- Keeps a small log file: each run appends a line, then the log is read back line by line.
property logName : "additions-logfile-example.log"

on logLine(logFile, message)
	set ref_ to open for access logFile with write permission
	try
		write message & linefeed to ref_ starting at eof
		close access ref_
	on error errorMessage number errorNumber
		close access ref_
		error errorMessage number errorNumber
	end try
end logLine

set logFile to ((path to temporary items as text) & logName)
-- start from an empty log
set ref_ to open for access file logFile with write permission
set eof ref_ to 0
close access ref_

logLine(file logFile, "started")
logLine(file logFile, "second entry")
logLine(file logFile, "finished")

set entries to read file logFile using delimiter linefeed
set byteCount to get eof file logFile
{count of entries, item 2 of entries, byteCount}
