-- result: {"TextPad", "Notes: 2 lines", true}
-- Handlers written among TextPad's terms, so that the document words in them compile as the
-- application's; they run only when the script calls them with a document's text, and the
-- application's name comes from its bundle, without starting it.
using terms from application "TextPad"
	on describeNote(docName, docText)
		set lineCount to count paragraphs of docText
		return docName & ": " & lineCount & " lines"
	end describeNote
	
	on isEmptyDocument(docText)
		return docText is "" or docText does not contain (character id 10) and length of docText is 0
	end isEmptyDocument
end using terms from

set appName to name of application "TextPad"
{appName, describeNote("Notes", "one" & linefeed & "two"), isEmptyDocument("")}
