-- result: "true|false|true|true|true|2|false"
-- Comparing text with considering and ignoring: case (ignored by default), white space,
-- punctuation and hyphens, and a handler that looks up names whatever their case.

on indexOfName(theName, names)
	repeat with i from 1 to count of names
		if item i of names is theName then return i
	end repeat
	return 0
end indexOfName

set plain to ("Hello" is "hello")
considering case
	set withCase to ("Hello" is "hello")
end considering
ignoring white space
	set spaced to ("New York" is "NewYork")
end ignoring
ignoring punctuation
	set punctuated to ("it's done." is "its done")
end ignoring
ignoring hyphens and case
	set hyphenated to ("E-Mail" is "email")
end ignoring
set found to indexOfName("LEE", {"Ann", "Lee", "Kim"})
considering case
	set contained to "ABC" contains "b"
end considering

(plain as text) & "|" & withCase & "|" & spaced & "|" & punctuated & "|" & hyphenated & "|" & found & "|" & contained
