// The line ends of the model's document. A paragraph of the script ends at CR, LF, CR LF or
// U+2029, and every pane shows the model's one document, so the document must break its lines
// at U+2029 too: otherwise a pane draws two paragraphs on one line and its line numbers, marks
// and caret lines part from the model's paragraphs.
//
// Scintilla breaks at U+2029 only with its Unicode line ends, and allows those only while the
// document's lexer declares that it supports them; the script's styles come from the scripting
// component, never from a lexer. So a lexer that supports them is installed just long enough
// for the document to take the Unicode line ends, then the document goes back to having none:
// the line ends stay with the document's text buffer, whichever pane later shows it.
//
// Scintilla's Unicode line ends come as one set: U+2028 and U+0085 end a pane's line as well.
// The model keeps them as ordinary characters of their paragraph (a paragraph holding one is
// drawn over two lines, as a wrapped one is); offsets and paragraph numbers are the model's.

#include "ScriptEditor/TLOSAScriptModel.h"

#include "AppKit/TextView.h"

namespace {

// Scintilla's C/C++ lexer, one of those that support Unicode line ends.
constexpr long kLexerWithUnicodeLineEnds = 3;

}  // namespace

void TLOSAScriptModel::allowParagraphSeparatorBreaks()
{
    AppKit::TextView& storage = *mStorage;
    storage.SendScintilla(QsciScintillaBase::SCI_SETLEXER, kLexerWithUnicodeLineEnds);
    storage.SendScintilla(QsciScintillaBase::SCI_SETLINEENDTYPESALLOWED, QsciScintillaBase::SC_LINE_END_TYPE_UNICODE);
    storage.SendScintilla(QsciScintillaBase::SCI_SETLEXER, QsciScintillaBase::SCLEX_CONTAINER);
}
