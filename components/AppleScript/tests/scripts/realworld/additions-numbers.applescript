-- result: {"33.3%", "66.7%", 2, 3, 8, "A", 97, 5}
-- Rounding, offsets and characters as a report formatter uses them.
on percentText(part, whole)
	return ((round (part / whole * 1000) rounding as taught in school) / 10 as text) & "%"
end percentText

set report to {}
set end of report to percentText(1, 3)
set end of report to percentText(2, 3)
set end of report to round 2.5
set end of report to round 2.5 rounding up
set end of report to offset of "@" in "someone@example.org"
set end of report to ASCII character 65
set end of report to ASCII number "a"
set end of report to (random number from 5 to 5)
report
