-- result: "3 times: ***|odd: 1 3 5 7 9|countdown: 5 4 3 2 1|doubling: 128|first long word: elephant|names: ANN LEE|pairs: 12 (x:1, y:2)"
-- Every repeat form: a number of times, with a counter and a step, while, until, over the
-- items of a list (by reference and by value), and leaving early with exit repeat.

on upperCase(theText)
	set lowerLetters to "abcdefghijklmnopqrstuvwxyz"
	set upperLetters to "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
	set result_ to ""
	repeat with c in characters of theText
		set ch to contents of c
		considering case
			set found to offset of ch in lowerLetters
		end considering
		if found > 0 then
			set result_ to result_ & character found of upperLetters
		else
			set result_ to result_ & c
		end if
	end repeat
	return result_
end upperCase

set stars to ""
repeat 3 times
	set stars to stars & "*"
end repeat

set odds to ""
repeat with i from 1 to 10 by 2
	set odds to odds & " " & i
end repeat

set countdown to ""
set n to 5
repeat while n > 0
	set countdown to countdown & " " & n
	set n to n - 1
end repeat

set value to 1
repeat until value > 100
	set value to value * 2
end repeat

set firstLong to "none"
repeat with animal in {"cat", "dog", "elephant", "hippopotamus"}
	if length of animal > 5 then
		set firstLong to contents of animal
		exit repeat
	end if
end repeat

set names to {}
repeat with personName in {"ann", "lee"}
	set end of names to upperCase(personName)
end repeat

set total to 0
repeat with point in {{x:1, y:2}}
	set total to (x of point) * 10 + (y of point)
end repeat

set savedDelimiters to AppleScript's text item delimiters
set AppleScript's text item delimiters to " "
set namesText to names as text
set AppleScript's text item delimiters to savedDelimiters

"3 times: " & stars & "|odd:" & odds & "|countdown:" & countdown & "|doubling: " & value & "|first long word: " & firstLong & "|names: " & namesText & "|pairs: " & total & " (x:1, y:2)"
