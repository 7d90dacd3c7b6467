set L to {1, 2}
set r to a reference to item 2 of L
set contents of r to 5
set x to 1
set y to a reference to x
set contents of y to 7
{L, x, y}
