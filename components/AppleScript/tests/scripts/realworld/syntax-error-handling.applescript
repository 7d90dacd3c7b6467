-- result: {42, missing value, "not a number: forty-two", -1700, "forty-two", integer}
-- Reads numbers from text fields; a field that is not a number is reported with every part of
-- the error, passed on with the same number, object and expected type.
on readNumber(fieldText)
	try
		return fieldText as integer
	on error errMsg number errNum from badValue partial result partialList to expectedType
		-- (a coercion gives no partial result, so partialList stays undefined)
		error "not a number: " & fieldText number errNum from badValue partial result {} to expectedType
	end try
end readNumber

on readOrNothing(fieldText)
	try
		return readNumber(fieldText)
	on error number -1700
		-- a literal in the place of a variable receives nothing
		return missing value
	end try
end readOrNothing

set firstValue to readNumber("42")
set secondValue to readOrNothing("n/a")
try
	readNumber("forty-two")
on error msg number n from o to t
	set report to {msg, n, o, t}
end try
{firstValue, secondValue} & report
