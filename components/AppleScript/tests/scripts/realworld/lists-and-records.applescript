-- result: "1, 2, 3, 5, 8, 9|total 28, largest 9|Lee, 34|Ann lives in Oslo|5, 3, 9, 1, 8, 2"
-- Sorting a list in a handler, summing it, and building, reading and changing records.

on sortList(theList)
	set theList to items of theList -- a copy: the caller's list stays as it was
	set n to count of theList
	repeat with i from 1 to n - 1
		repeat with j from 1 to n - i
			if item j of theList > item (j + 1) of theList then
				set temp to item j of theList
				set item j of theList to item (j + 1) of theList
				set item (j + 1) of theList to temp
			end if
		end repeat
	end repeat
	return theList
end sortList

on listSummary(numberList)
	set total to 0
	set largest to item 1 of numberList
	repeat with n in numberList
		set total to total + n
		if n > largest then set largest to contents of n
	end repeat
	return {total:total, largest:largest}
end listSummary

set numberList to {5, 3, 9, 1, 8, 2}
set sorted to sortList(numberList)
set summary to listSummary(numberList)

set people to {{name:"Ann", age:41}, {name:"Lee", age:33}}
set age of item 2 of people to (age of item 2 of people) + 1
set oldest to item 2 of people

set person to {name:"Ann"}
set person to person & {city:"Oslo"}

set savedDelimiters to AppleScript's text item delimiters
set AppleScript's text item delimiters to ", "
set sortedText to sorted as text
set AppleScript's text item delimiters to savedDelimiters

set AppleScript's text item delimiters to ", "
set unsortedText to numberList as text
set AppleScript's text item delimiters to savedDelimiters

sortedText & "|total " & (total of summary) & ", largest " & (largest of summary) & "|" & (name of oldest) & ", " & (age of oldest) & "|" & (name of person) & " lives in " & (city of person) & "|" & unsortedText
