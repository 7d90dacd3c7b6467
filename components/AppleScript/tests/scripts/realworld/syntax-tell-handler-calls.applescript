-- compile-only
-- Inside a tell block a plain handler call goes to the application; the script's own
-- handlers are reached with my, of me, or tell me.
on logLine(message)
	log message
	return message
end logLine

tell application "TextPad"
	set docCount to count documents
	my logLine("documents: " & docCount)
	logLine("again") of me
	tell me to logLine("once more")
	if running then
		activate
	end if
end tell
