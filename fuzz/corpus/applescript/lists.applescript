set L to {}
repeat with i from 1 to 10
set end of L to i
end repeat
{rest of L, reverse of L, items 2 thru 4 of L, last item of L}
