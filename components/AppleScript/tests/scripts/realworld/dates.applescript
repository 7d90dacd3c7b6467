-- result: "Friday|2024-03-01|Sunday, March 10, 2024|14 days|10:30 remains 90 minutes before noon"
-- Date arithmetic: building a date from its parts, adding days, the difference between two
-- dates, weekdays and a zero-padded ISO form made by hand.

on makeDate(y, m, d, secondsIntoDay)
	set theDate to current date
	set day of theDate to 1 -- so that no month overflows while the parts change
	set year of theDate to y
	set month of theDate to m
	set day of theDate to d
	set time of theDate to secondsIntoDay
	return theDate
end makeDate

on pad(n)
	return text -2 thru -1 of ("0" & n)
end pad

on isoDate(theDate)
	return (year of theDate as text) & "-" & pad(month of theDate as integer) & "-" & pad(day of theDate)
end isoDate

set startDate to makeDate(2024, 2, 29, 10 * hours + 30 * minutes)
set nextDay to startDate + 1 * days
set later to startDate + 10 * days
set twoWeeks to ((makeDate(2024, 3, 14, 0) - makeDate(2024, 2, 29, 0)) div days)
set beforeNoon to (12 * hours - (time of startDate)) div minutes

(weekday of nextDay as text) & "|" & isoDate(nextDay) & "|" & date string of later & "|" & twoWeeks & " days|" & pad((time of startDate) div hours) & ":" & pad((time of startDate) mod hours div minutes) & " remains " & beforeNoon & " minutes before noon"
