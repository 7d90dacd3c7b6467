-- result: {3, 1, 3}
-- The harness makes "Script Libraries" next to this script the user domain's Script Libraries folder.
-- Two ways of naming the same library in one script share one instance of it (and its counts).
use Tally : script "Tally"

set fruit to {"apple", "pear", "apple", "apple"}
repeat with aFruit in fruit
	tell script "Tally" to addOne(contents of aFruit)
end repeat
return {Tally's countOf("apple"), Tally's countOf("pear"), script "Tally"'s countOf("apple")}
