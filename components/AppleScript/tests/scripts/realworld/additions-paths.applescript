-- result: {"/Users/Shared/Read Me.txt", "Macintosh HD:Users:Shared:Read Me.txt", "/Library/Fonts/", "'/tmp/it'\\''s here'", "Read Me.txt"}
-- Turns paths between their colon and slash forms and quotes them for the shell.
set hfsPath to "Macintosh HD:Users:Shared:Read Me.txt"
set posixPath to POSIX path of hfsPath
set backAgain to POSIX file posixPath as text
set folderPath to POSIX path of "Macintosh HD:Library:Fonts:"
set quotedPath to quoted form of "/tmp/it's here"
set fileName to do shell script "basename " & quoted form of posixPath
{posixPath, backAgain, folderPath, quotedPath, fileName}
