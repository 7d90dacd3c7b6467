-- Tally: counts things by name; the counts live as long as the script that uses it.
property counts : {}

on addOne(theName)
	repeat with anEntry in counts
		if item 1 of anEntry is theName then
			set item 2 of anEntry to (item 2 of anEntry) + 1
			return item 2 of anEntry
		end if
	end repeat
	set end of counts to {theName, 1}
	return 1
end addOne

on countOf(theName)
	repeat with anEntry in counts
		if item 1 of anEntry is theName then return item 2 of anEntry
	end repeat
	return 0
end countOf
