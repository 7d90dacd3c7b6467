-- result: {"Disk usage", "==========", "Documents: 12 GB", "Pictures: 40 GB"}
-- The harness makes "Script Libraries" next to this script the user domain's Script Libraries folder.
-- A library that uses another library, asked for at a minimum version.
use AppleScript version "2.4"
use RB : script "Report Builder" version "1.5"

set usage to {{"  Documents ", "12 GB"}, {"Pictures", "40 GB"}}
set theLines to {}
repeat with anEntry in usage
	set end of theLines to RB's reportLine(item 1 of anEntry, item 2 of anEntry)
end repeat
paragraphs of RB's report("Disk usage", theLines)
