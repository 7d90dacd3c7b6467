script Counter
property n : 0
on bump()
set n to n + 1
end bump
end script
tell Counter to bump()
Counter's n
