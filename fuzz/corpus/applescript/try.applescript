try
error "boom" number 42 from {1} partial result {2} to integer
on error m number n from o
{m, n, o}
end try
