-- result: "Ann Lee;Bob Stone;Cy Park"
-- The harness makes "Script Libraries" next to this script the user domain's Script Libraries folder.
-- Cleans up a line of comma-separated names with a text library bound by a use statement.
use AppleScript version "2.4"
use scripting additions
use TH : script "Text Helpers"

set rawLine to "  Ann Lee ,Bob Stone,   Cy Park  "
set cleaned to {}
repeat with aName in TH's splitText(rawLine, ",")
	set end of cleaned to TH's trimText(aName)
end repeat
return TH's joinText(cleaned, ";")
