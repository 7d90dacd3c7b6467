#pragma once
// Line ends of text: detecting which kind a text uses and converting between the kinds. Text
// inside the program ends its lines with CR; files may use CR, LF or CR LF. Only the UTF-16
// form treats U+2029 (paragraph separator) as a line end.

#include "CarbonCore/MacTypes.h"

#include <QString>

#include <cstddef>
#include <string>

enum LineEndings : SInt32 {
    kLineEndingsCR = 1,
    kLineEndingsLF = 2,
    kLineEndingsCRLF = 3,
    kLineEndingsMixed = 4,  // detection only
};

// The kind of line end the text uses: CR when it has none; Mixed when it uses more than one,
// with *firstMismatch (may be null) set to where the first line end of another kind stands
// (for a CR LF pair, its LF).
LineEndings DetectLineEndings(const QString& text, qsizetype* firstMismatch);
LineEndings DetectLineEndings(const std::string& text, size_t* firstMismatch);

// Every CR LF pair and every LF becomes one CR, in place; *style becomes the kind of the last
// line end met (unchanged when there is none). A null handle is left alone.
void NormalizeLineEndings(Handle text, LineEndings* style);

// CR-only text in a handle to the given kind; Mixed or another value throws paramErr, a null
// handle throws nilHandleErr. Growth that fails throws the memory status; the text is then
// unchanged.
void ConvertLineEndings(Handle* text, LineEndings style);

// Any text to the given kind: every line end (CR LF pairs counted as one) becomes the kind's;
// Mixed leaves the text alone; another value throws paramErr.
void ConvertLineEndings(std::string& text, LineEndings style);
void ConvertLineEndings(std::u16string& text, LineEndings style);

// The line end most of the text's line ends are (CR, LF or CR LF; a CR LF pair counts as one):
// the one its first line end is of those used equally often; an empty string when it has none.
QString PrevailingLineEnd(QStringView text);

// The edited text (the program's, its line breaks of any kind) with the line ends of the text
// it was read as (`asRead`, whose lines may end in several ways): each line the edit left as it
// was keeps its own end, a line that took the place of another (edited in place) keeps that
// one's, and a new line takes the end `asRead` uses most. Whether the last line ends is the
// edited text's to say.
QString RestoreLineEndings(const QString& asRead, const QString& edited);
