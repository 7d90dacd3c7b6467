-- result: "3 items: 2 numbers, 1 text; 2 pairs; first pair a=1"
-- A droplet's open handler that takes its list apart with a pattern, run here with a list
-- of its own; the counts use "count … each" and "number of … in".
on open {firstItem, secondItem, thirdItem}
	set dropped to {firstItem, secondItem, thirdItem}
	set numberCount to count dropped each number
	set textCount to count of (every text of dropped)
	return (number of items in dropped as text) & " items: " & numberCount & " numbers, " & textCount & " text"
end open

on describePairs({{name:firstName, value:firstValue}, secondPair})
	return "first pair " & firstName & "=" & firstValue
end describePairs

set summary to open {1, "two", 3.5}
set pairs to {{name:"a", value:1}, {name:"b", value:2}}
summary & "; " & (count pairs) & " pairs; " & describePairs(pairs)
