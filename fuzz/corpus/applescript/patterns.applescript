on f({a, b}, c)
return a + b + c
end f
f({1, 2}, 3)
