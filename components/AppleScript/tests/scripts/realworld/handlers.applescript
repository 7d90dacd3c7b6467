-- result: "120|Good morning, Ann!|Hi, Lee!|12 x 3 = 36|6.0|55"
-- Handlers: recursion, labeled parameters with given, positional and list parameters,
-- handlers passed as values, and a handler calling another through my.

on factorial(n)
	if n ≤ 1 then return 1
	return n * factorial(n - 1)
end factorial

on greet given name:personName, greeting:salutation
	return salutation & ", " & personName & "!"
end greet

on describeProduct({a, b})
	return (a as text) & " x " & b & " = " & (a * b)
end describeProduct

on average of numberList
	set total to 0
	repeat with n in numberList
		set total to total + n
	end repeat
	return total / (count of numberList)
end average

on applyTwice(f, x)
	script holder
		property action : f
	end script
	return holder's action(holder's action(x))
end applyTwice

on sumTo(n)
	if n = 0 then return 0
	return n + (my sumTo(n - 1))
end sumTo

on addTwo(x)
	return x + 2
end addTwo

set results to {factorial(5), (greet given name:"Ann", greeting:"Good morning"), (greet given greeting:"Hi", name:"Lee"), describeProduct({12, 3}), average of {4, 6, 8}, sumTo(10)}
set savedDelimiters to AppleScript's text item delimiters
set AppleScript's text item delimiters to "|"
set answer to results as text
set AppleScript's text item delimiters to savedDelimiters
answer
