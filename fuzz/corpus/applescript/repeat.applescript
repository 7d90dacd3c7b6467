set n to 0
repeat while n < 4
set n to n + 1
end repeat
repeat until n > 8
set n to n + 2
end repeat
repeat 3 times
set n to n - 1
end repeat
repeat with x in {1, 2}
set n to n + x
end repeat
n
