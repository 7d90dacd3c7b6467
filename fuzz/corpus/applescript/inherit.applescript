script A
on hello()
return "A"
end hello
end script
script B
property parent : A
on hello()
continue hello()
return "B" & result
end hello
end script
B's hello()
