-- result: "8 words, 2 sentences|longest: jumped|the: 2|vowels: 13|reversed: god yzal"
-- Text elements: words, characters, paragraphs, counting with a filter, offsets and
-- reversing by list.

set theText to "The quick fox jumped over the lazy dog." & return & "It ran."

set wordList to words of paragraph 1 of theText
set sentenceCount to count of paragraphs of theText

set longest to ""
repeat with w in wordList
	if length of w > length of longest then set longest to contents of w
end repeat

set theCount to 0
repeat with w in wordList
	if contents of w is "the" then set theCount to theCount + 1
end repeat

set vowelCount to 0
repeat with c in characters of theText
	if c is in {"a", "e", "i", "o", "u"} then set vowelCount to vowelCount + 1
end repeat

set lastTwo to (items -2 thru -1 of wordList) as list
set savedDelimiters to AppleScript's text item delimiters
set AppleScript's text item delimiters to " "
set lastTwoText to lastTwo as text
set AppleScript's text item delimiters to ""
set backwards to (reverse of characters of lastTwoText) as text
set AppleScript's text item delimiters to savedDelimiters

((count of wordList) as text) & " words, " & sentenceCount & " sentences|longest: " & longest & "|the: " & theCount & "|vowels: " & vowelCount & "|reversed: " & backwards
