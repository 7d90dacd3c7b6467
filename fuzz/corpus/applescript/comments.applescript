-- a comment
(* block
comment *)
set x to 2 # hash
if x > 1 then set x to 3
x
