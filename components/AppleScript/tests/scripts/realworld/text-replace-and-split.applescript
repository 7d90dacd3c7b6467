-- result: "the quick red fox|apples, pears, plums|3|Hello World"
-- Find and replace, splitting and joining with AppleScript's text item delimiters,
-- restoring the delimiters afterwards as a well-behaved handler does.

on replaceText(theText, searchString, replacementString)
	set savedDelimiters to AppleScript's text item delimiters
	set AppleScript's text item delimiters to searchString
	set theItems to text items of theText
	set AppleScript's text item delimiters to replacementString
	set theText to theItems as text
	set AppleScript's text item delimiters to savedDelimiters
	return theText
end replaceText

on splitText(theText, theDelimiter)
	set savedDelimiters to AppleScript's text item delimiters
	set AppleScript's text item delimiters to theDelimiter
	set theList to every text item of theText
	set AppleScript's text item delimiters to savedDelimiters
	return theList
end splitText

on joinList(theList, theDelimiter)
	set savedDelimiters to AppleScript's text item delimiters
	set AppleScript's text item delimiters to theDelimiter
	set theText to theList as text
	set AppleScript's text item delimiters to savedDelimiters
	return theText
end joinList

on trimSpaces(theText)
	repeat while theText begins with " "
		set theText to text 2 thru -1 of theText
	end repeat
	repeat while theText ends with " "
		set theText to text 1 thru -2 of theText
	end repeat
	return theText
end trimSpaces

set fruit to splitText("apples;pears;plums", ";")
set results to {replaceText("the quick brown fox", "brown", "red"), joinList(fruit, ", "), (count of fruit) as text, trimSpaces("   Hello World  ")}
set AppleScript's text item delimiters to "|"
set answer to results as text
set AppleScript's text item delimiters to ""
answer
