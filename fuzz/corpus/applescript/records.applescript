set r to {name:"x", age:3}
set {name:n, age:a} to r
set age of r to 4
{n, a, r}
