-- result: {{"a.txt", "b.txt"}, 3, true, "additions shell example"}
-- Makes a folder with a space in its name through the shell, fills it, lists it and cleans up.
set base to POSIX path of (path to temporary items) & "additions shell example"
do shell script "rm -rf " & quoted form of base & " && mkdir -p " & quoted form of base
repeat with fileName in {"b.txt", "a.txt", ".hidden"}
	write "x" to POSIX file (base & "/" & fileName)
end repeat
set visibleNames to list folder (POSIX file base) without invisibles
set lineCount to do shell script "ls -A " & quoted form of base & " | wc -l | tr -d ' '"
set folderInfo to info for (POSIX file base)
do shell script "rm -rf " & quoted form of base
{visibleNames, lineCount as integer, folder of folderInfo, name of folderInfo}
