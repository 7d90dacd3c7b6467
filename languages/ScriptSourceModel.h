#pragma once
// What the AppleScript source services need of the editor's script model: its text, its
// paragraphs and the line information stored per paragraph. The editor's model implements
// this; the services only read the text and read and write the records through it.
//
// Paragraphs are the lines of the text: each ends after its line end (a carriage return
// followed by a line feed is one line end here), and the last one ends at the text's length,
// so a text ending in a line end has an empty last paragraph and an empty text has one.

#include "languages/AppleScriptCharacters.h"
#include "languages/LineInfo.h"

#include "services/DisplayText.h"

class ScriptSourceModel {
public:
    virtual ~ScriptSourceModel() = default;

    // The script text; valid until the text changes.
    virtual SourceText source() const = 0;
    virtual SInt32 length() const { return SInt32(source().size()); }

    virtual SInt32 paragraphCount() const = 0;
    // The paragraph holding `offset`; an offset at or past the end gives the last one.
    virtual SInt32 offsetToParagraph(SInt32 offset) const = 0;
    // The first character of `paragraph`.
    virtual SInt32 paragraphToOffset(SInt32 paragraph) const = 0;
    // The paragraph's characters with its line end.
    virtual NSRange paragraphRange(SInt32 paragraph) const = 0;

    // The stored record of `paragraph` (all zero until one was stored); null out of range.
    virtual const LineInfo* paragraphLineInfo(SInt32 paragraph) const = 0;
    virtual void setParagraphLineInfo(const LineInfo& info, SInt32 paragraph) = 0;
    // Clears every record and has the whole text parsed again.
    virtual void resetLineInfo() = 0;
};
