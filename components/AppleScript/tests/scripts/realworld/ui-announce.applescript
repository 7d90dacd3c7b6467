-- compile-only
-- Announces the end of a long job: spoken, on the desktop, and in a dialog that closes itself.
set jobName to "Nightly backup"
say jobName & " is finished." using "en" speaking rate 180 without waiting until completion
display notification "All files were copied." with title jobName sound name "complete"
set reply to display dialog jobName & " is finished." buttons {"Show Log", "OK"} default button "OK" with icon caution giving up after 30
if gave up of reply then
	return "nobody answered"
else if button returned of reply is "Show Log" then
	open location "file:///var/log/backup.log"
end if
{text returned, button returned} of (display dialog "Note for the log:" default answer "")
