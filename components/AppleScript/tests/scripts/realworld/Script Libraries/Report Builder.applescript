-- Report Builder: formats lines of a report; uses Text Helpers itself.
use AppleScript version "2.4"
use TH : script "Text Helpers"

property version : "2.0"

on reportLine(theLabel, theValue)
	return TH's trimText(theLabel) & ": " & theValue
end reportLine

on report(theTitle, theLines)
	set underline to ""
	repeat (length of theTitle) times
		set underline to underline & "="
	end repeat
	return TH's joinText({theTitle, underline} & theLines, linefeed)
end report
