#pragma once
// The objects TextPad keeps: the application and its documents, each a name and a text made
// of paragraphs. Nothing here knows about Apple events; TextPadObjects.cpp makes these objects
// scriptable.

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace TextPad {

// A document's text and its paragraphs: the runs between line breaks (LF, CR or CR LF). A
// break at the very end starts no further paragraph, so "a\nb\n" has two paragraphs and ""
// none. Scripts ask for paragraphs one by one (a count, then paragraph 1, 2...), so where each
// paragraph lies is worked out once when the text is set, not again for every question.
class DocumentText {
public:
    const std::u16string& Text() const { return mText; }
    void SetText(std::u16string text);

    std::size_t ParagraphCount() const { return mParagraphs.size(); }
    // The paragraph at the position (1-based, at most ParagraphCount()), without its break.
    std::u16string_view Paragraph(std::size_t position) const;

private:
    struct Range {
        std::size_t start;
        std::size_t length;
    };
    std::u16string mText;
    std::vector<Range> mParagraphs;
};

struct Document {
    UInt32 id = 0;  // unique for the life of the process, never reused
    std::u16string name;
    DocumentText text;
    bool modified = false;
    UInt32 lineEnding = FOUR_CHAR_CODE("LEun");  // an enumerator of "line ending"
};

// The text without the paragraphs at those positions (1-based), each with its line break;
// positions outside the text are passed over.
std::u16string WithoutParagraphs(std::u16string_view text, std::vector<UInt32> positions);

class Model {
public:
    static constexpr std::u16string_view kName = u"TextPad";
    static constexpr std::u16string_view kVersion = u"" TEXTPAD_VERSION;  // from the build

    const std::vector<Document>& Documents() const { return mDocuments; }

    // The document with the ID, or null.
    Document* Find(UInt32 id);
    // The first document with the name (names are compared exactly), or null.
    Document* FindNamed(std::u16string_view name);
    // The position (1-based) of the document with the ID, 0 when there is none.
    long PositionOf(UInt32 id) const;

    // A new, unmodified document at the end, named "Untitled" (then "Untitled 2"...) when no
    // name is given.
    Document& Add(std::u16string name = {}, std::u16string text = {});
    // Removes the document; false when there is none with the ID.
    bool Remove(UInt32 id);

    bool QuitRequested() const { return mQuitRequested; }
    void RequestQuit() { mQuitRequested = true; }

private:
    std::u16string UnusedName() const;

    std::vector<Document> mDocuments;
    UInt32 mNextID = 1;
    bool mQuitRequested = false;
};

}  // namespace TextPad
