-- compile-only
-- Asks for a new name for a chosen file, offering the old one, and reports the choice.
set theFile to choose file with prompt "Which file should be renamed?" without invisibles
set oldName to theFile as text
set {text returned:newName, button returned:pressed} to display dialog "New name:" default answer oldName buttons {"Cancel", "Rename"} default button "Rename" cancel button "Cancel" with title "Rename" with icon note
if newName is "" then
	display alert "No name given" message "The file keeps its name." as warning
else
	display notification newName with title "Renamed" subtitle oldName
end if
