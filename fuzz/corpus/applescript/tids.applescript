set AppleScript's text item delimiters to ","
set L to text items of "a,b,,c"
set text item delimiters to "-"
L as text
