set L to {1}
set end of L to L
set r to {a:1}
set a of r to r
count L
