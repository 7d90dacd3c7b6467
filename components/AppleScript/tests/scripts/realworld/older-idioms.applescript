-- result: {"Tue", "mail.example", {"Name", "Mail", "Date"}, "ab", "Mon", 1, 0, "Hi", {72, 105}, 66, "Z", "helper: 3 items", {"first", "last"}, "b, c"}
-- A script in the style of older public scripts: addition commands with "of", handlers
-- labeled with prepositions, ranges bounded by elements, continued lines and script objects
-- told to run.

property dayNames : {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}

on weekday(n)
	-- a handler named like a term
	return (n mod 7) + 1
end weekday

on |%d|(n)
	return n
end |%d|

on retrieveText of s from a to b
	return text a thru b of s
end retrieveText

on hostOf(address)
	set AppleScript's text item delimiters to "@"
	set domainPart to text item 2 of address
	set AppleScript's text item delimiters to "."
	-- everything up to the last dot-separated part: the domain without its top level
	set withoutTop to text 1 thru text item -2 of domainPart
	set AppleScript's text item delimiters to ""
	return withoutTop
end hostOf

on fieldsOf(aLine)
	set fields to {}
	set theRest to aLine
	repeat
		set stopAt to offset of ";" in theRest
		if stopAt = 0 then exit repeat
		set end of fields to text 1 thru (stopAt - 1) of theRest
		set theRest to text (stopAt + 1) thru (length of theRest) of theRest
	end repeat
	set end of fields to theRest
	return fields
end fieldsOf

script helper
	property counted : 0
	on run
		return "helper: " & counted & " items"
	end run
end script

script wrapper
	on countAndRun(aList)
		set helper's counted to count of aList
		tell helper to return run
	end countAndRun
end script

set people to {¬
	{name:"Ann", ¬
		mail:"ann@mail.example.com"}, ¬
	{name:"Bo", ¬
		mail:"bo@other.org"} ¬
		}

set today to dayNames's item (weekday(2))
set hostName to hostOf(mail of item 1 of people)
set header to fieldsOf("Name;Mail;Date")
set charCode to ASCII number of "A"
set firstTwo to retrieveText of ¬
	"abc" from 1 ¬
	to 2
set letters to {"Mon", "Tue"}'s item (|%d|(1))
set flags to {true as integer, false as integer}
set greeting to string id {72, 105}
set codes to id of greeting
set nextCode to ASCII character of (charCode + 25)
set report to wrapper's countAndRun(people & {"third"})
set ends to {beginning of {"first", "middle", "last"}, end of {"first", "middle", "last"}}
set AppleScript's text item delimiters to ", "
set joined to (text items 2 thru text item 3 of "a, b, c") as text
set AppleScript's text item delimiters to ""
log "report: " & report
{today, hostName, header, firstTwo, letters, item 1 of flags, item 2 of flags, greeting, codes, charCode + 1, nextCode, report, ends, joined}
