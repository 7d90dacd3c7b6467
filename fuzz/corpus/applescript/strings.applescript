set s to ""
repeat with i from 1 to 20
set s to s & i
end repeat
{s, s contains "19", s starts with "12", s ends with "20", offset of "5" in s}
