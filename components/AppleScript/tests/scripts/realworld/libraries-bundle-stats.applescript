-- result: {{2, 3, 5, 8, 13}, 31, "Text Helpers 1.3"}
-- The harness makes "Script Libraries" next to this script the user domain's Script Libraries folder.
-- A script bundle library (List Helpers.scptd) told by name, and a library's version property.
set scores to {8, 3, 13, 2, 5}
tell script "List Helpers"
	set sorted to sortNumbers(scores)
	set total to sumOf(scores)
end tell
return {sorted, total, "Text Helpers " & (version of script "Text Helpers")}
