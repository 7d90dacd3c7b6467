-- result: "caught -1728|division failed (-2701)|not a number: \"abc\"|cleaned up|custom 501: Quota exceeded|rethrown 501"
-- try / on error: catching the engine's errors with their numbers, errors the script
-- raises itself, a handler that gives back a fallback value, and passing an error on.

set log_ to {}

try
	item 10 of {1, 2, 3}
on error number errorNumber
	set end of log_ to "caught " & errorNumber
end try

try
	1 / 0
on error errorMessage number errorNumber
	set end of log_ to "division failed (" & errorNumber & ")"
end try

on toNumber(theText)
	try
		return theText as number
	on error
		return "not a number: \"" & theText & "\""
	end try
end toNumber
set end of log_ to toNumber("abc")

on withCleanUp()
	set state to "started"
	try
		error "inner failure"
	end try
	set state to "cleaned up"
	return state
end withCleanUp
set end of log_ to withCleanUp()

on checkQuota(used, limit)
	if used > limit then error "Quota exceeded" number 501
	return used
end checkQuota

try
	checkQuota(12, 10)
on error errorMessage number errorNumber
	set end of log_ to "custom " & errorNumber & ": " & errorMessage
end try

try
	try
		checkQuota(20, 10)
	on error errorMessage number errorNumber
		error errorMessage number errorNumber
	end try
on error number errorNumber
	set end of log_ to "rethrown " & errorNumber
end try

set savedDelimiters to AppleScript's text item delimiters
set AppleScript's text item delimiters to "|"
set answer to log_ as text
set AppleScript's text item delimiters to savedDelimiters
answer
