-- result: 51.5
-- Totals a column of a comma-separated file written and read with the standard additions.
set csvPath to POSIX path of (path to temporary items) & "additions-csv-example.csv"
set csvText to "item,quantity,price" & linefeed & "pens,10,1.5" & linefeed & "paper,3,4" & linefeed & "ink,2,12.25"
write csvText to POSIX file csvPath

set rows to read POSIX file csvPath using delimiter linefeed
set total to 0
set savedDelimiters to AppleScript's text item delimiters
set AppleScript's text item delimiters to ","
repeat with rowText in rest of rows
	set fields to text items of rowText
	set total to total + (item 2 of fields as integer) * (item 3 of fields as real)
end repeat
set AppleScript's text item delimiters to savedDelimiters
do shell script "rm -f " & quoted form of csvPath
total
