-- result: "missing: -1728 Can’t get script \"Spreadsheet Tools\"."
-- The harness makes "Script Libraries" next to this script the user domain's Script Libraries folder.
-- A script that falls back gracefully when an optional library is not installed.
try
	tell script "Spreadsheet Tools" to exportSheet("Budget")
on error errorMessage number errorNumber
	return "missing: " & errorNumber & " " & errorMessage
end try
