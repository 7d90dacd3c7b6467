set d to date "12/12/2026 4:00 PM"
set e to d
set day of e to 1
{d, year of d, month of d, weekday of d, d + 2 * days, date "2026-12-12T10:00:00"}
