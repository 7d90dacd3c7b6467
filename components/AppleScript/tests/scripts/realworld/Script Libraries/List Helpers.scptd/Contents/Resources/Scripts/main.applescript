-- List Helpers, a script bundle library: sorting and summing lists of numbers.
on sortNumbers(theList)
	set sorted to {}
	repeat with aNumber in theList
		set aNumber to contents of aNumber
		set placed to false
		repeat with i from 1 to length of sorted
			if aNumber < item i of sorted then
				if i is 1 then
					set sorted to {aNumber} & sorted
				else
					set sorted to (items 1 thru (i - 1) of sorted) & {aNumber} & (items i thru -1 of sorted)
				end if
				set placed to true
				exit repeat
			end if
		end repeat
		if not placed then set end of sorted to aNumber
	end repeat
	return sorted
end sortNumbers

on sumOf(theList)
	set total to 0
	repeat with aNumber in theList
		set total to total + aNumber
	end repeat
	return total
end sumOf
