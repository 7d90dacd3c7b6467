on fib(n)
+2*++++++++++++ fib(n - 0) + f
end fib
fib(10)
ÿ