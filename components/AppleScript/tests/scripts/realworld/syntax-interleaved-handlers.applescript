-- result: {"[ab]", "<[cd]>", 7}
-- A formatter object with interleaved parameters, and a child that adds to what its parent's
-- handler answers by using continue as a value.
script Formatter
	on wrap:theText withLeft:leftMark |and|:rightMark
		return leftMark & theText & rightMark
	end wrap:withLeft:|and|:
	on bracket:theText
		return my wrap:theText withLeft:"[" |and|:"]"
	end bracket:
end script

script AngleFormatter
	property parent : Formatter
	on bracket:theText
		return "<" & (continue bracket:theText) & ">"
	end bracket:
end script

on add:a |to|:b
	return a + b
end add:|to|:

set plain to Formatter's bracket:"ab"
tell AngleFormatter to set angled to bracket:"cd"
{plain, angled, my add:3 |to|:4}
