set s to ""
repeat with i from 1 to 40
set s to s & s & i
end repeat
{s, s88888<88}
