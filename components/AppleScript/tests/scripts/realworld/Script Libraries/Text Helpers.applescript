-- Text Helpers: trimming, splitting and joining text, for the library examples.
property version : "1.3"

on trimText(theText)
	set theText to theText as text
	repeat while theText starts with " " or theText starts with tab
		if length of theText is 1 then return ""
		set theText to text 2 thru -1 of theText
	end repeat
	repeat while theText ends with " " or theText ends with tab
		if length of theText is 1 then return ""
		set theText to text 1 thru -2 of theText
	end repeat
	return theText
end trimText

on splitText(theText, theDelimiter)
	set savedDelimiters to AppleScript's text item delimiters
	set AppleScript's text item delimiters to theDelimiter
	set theItems to text items of theText
	set AppleScript's text item delimiters to savedDelimiters
	return theItems
end splitText

on joinText(theItems, theDelimiter)
	set savedDelimiters to AppleScript's text item delimiters
	set AppleScript's text item delimiters to theDelimiter
	set theText to theItems as text
	set AppleScript's text item delimiters to savedDelimiters
	return theText
end joinText
