-- result: "b,c|bcd|{2, 3}|two three|2 strings|2|1"
-- Forms older scripts use for pieces of text and lists: ranges written "from … to …", an
-- index a handler works out, counting and picking the elements of one class, and running a
-- script text from inside an explicit run handler.

on pick(n)
	return n + 1
end pick

on run
	set theLine to "a,b,c,d"
	set oldDelimiters to AppleScript's text item delimiters
	set AppleScript's text item delimiters to ","
	set inBetween to text from text item 2 to text item 3 of theLine
	set AppleScript's text item delimiters to oldDelimiters

	set inner to text from character 2 to character 4 of "abcde"
	set someItems to items from item 2 to item 3 of {1, 2, 3, 4}
	set someWords to words from word 2 to word 3 of "one two three four"

	set mixed to {"x", 1, "y"}
	set stringCount to count mixed each Unicode text
	set picked to item pick(1) of {"first", "second"}
	set fromScript to run script "1 + 1"

	set AppleScript's text item delimiters to " "
	set wordsText to someWords as text
	set AppleScript's text item delimiters to oldDelimiters
	return inBetween & "|" & inner & "|" & "{" & (item 1 of someItems) & ", " & (item 2 of someItems) & "}|" & ¬
		wordsText & "|" & stringCount & " strings|" & fromScript & "|" & (length of (every Unicode text of {picked}))
end run
