set L to {{name:"a"}, {name:"b"}}
try
every item of L whose name is "a"
on error m number n
{m, n}
end try
