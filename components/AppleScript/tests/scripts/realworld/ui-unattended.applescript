-- result: "Ann (nobody was asked)"
-- A script that may run where nobody can answer: it falls back to its default.
on askName(defaultName)
	try
		set reply to display dialog "Your name?" default answer defaultName
		return text returned of reply
	on error message number errorNumber
		if errorNumber is -1713 then return defaultName & " (nobody was asked)"
		error message number errorNumber
	end try
end askName
askName("Ann")
