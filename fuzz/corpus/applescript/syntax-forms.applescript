on fill:x withValue:y
	return {x, y}
end fill:withValue:
on open {a, {b, c}}
	return c
end open
script A
	on f(x)
		return x * 2
	end f
end script
script B
	property parent : A
	on f(x)
		return (continue f(x)) + 1
	end f
end script
try
	error "x" number -1700 from 1 partial result {2} to integer
on error m number -1700 from o partial result p to t
	set r to {m, o, p, t}
end try
{"abc" does not start with "b", "abc" doesn't end with "c", 2 is not in {1}, count {1, "a", 2} each number, number of items in {1, 2}, my fill:1 withValue:2, B's f(2), open {1, {2, 3}}, «class pnam»}
