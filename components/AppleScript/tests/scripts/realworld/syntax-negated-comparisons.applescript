-- result: {"notes.txt", "report.pdf"}
-- Keeps the names a backup should copy: no hidden files, no temporary ones, no lock files.
set fileNames to {".DS_Store", "notes.txt", "draft.tmp", "report.pdf", "~lock.report.pdf#", "cache.tmp"}
set skipped to {"Thumbs.db", "desktop.ini"}

set toCopy to {}
repeat with aName in fileNames
	set aName to contents of aName
	if aName does not start with "." and aName doesn't end with ".tmp" ¬
		and aName doesn't begin with "~lock" and aName is not in skipped then
		if aName isn't equal to "" and aName does not contain "/" then
			set end of toCopy to aName
		end if
	end if
end repeat
toCopy
