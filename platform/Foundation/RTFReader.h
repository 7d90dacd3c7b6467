#pragma once
// The characters of an RTF document, without its formatting: what a text reader shows of it.
// Groups, control words and symbols, bytes in the declared code page (\ansicpg, \mac, \ansi
// and \'hh escapes), Unicode characters (\uN, skipping the \ucN fallback characters that
// follow) and destinations that hold no text of the document (font and colour tables, style
// sheets, document information, pictures, objects, fields' instructions, headers, footers and
// footnotes, any group marked with \*) are understood. Paragraph and line breaks become
// "\n", tabs "\t".

#include "CarbonCore/MacTypes.h"

#include <QByteArray>
#include <QString>

namespace Foundation {

struct RTFReaderLimits {
    int maximumDepth = 256;
};

// paramErr when the bytes do not start with "{\rtf"; coreFoundationUnknownErr when groups
// nest deeper than the limit. Groups left open at the end are closed, as readers do for a
// truncated file, and the text read so far is kept.
OSStatus ReadRTFText(const QByteArray& rtf, QString& text, const RTFReaderLimits& limits = RTFReaderLimits());

}  // namespace Foundation
