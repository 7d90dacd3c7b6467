try
	
on error errorMessage number errorNumber
	display dialog errorMessage
end try
