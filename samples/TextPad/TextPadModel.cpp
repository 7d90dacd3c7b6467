// The application's documents and their paragraphs.

#include "TextPadModel.h"

#include <algorithm>

namespace TextPad {

// The ranges are offsets into mText, not pointers, so they stay right when a document is moved
// within the model's vector. They must be rebuilt whenever the text changes, which is why this is
// the only way to change it.
void DocumentText::SetText(std::u16string text)
{
    mText = std::move(text);
    mParagraphs.clear();
    const std::u16string_view view = mText;
    std::size_t start = 0;
    // Empty lines count as paragraphs: "a\r\n\r\nb" gives the ranges {0,1}, {3,0} and {5,1}.
    while (start < view.size()) {
        const std::size_t end = view.find_first_of(u"\r\n", start);
        if (end == std::u16string_view::npos) {
            mParagraphs.push_back({start, view.size() - start});
            break;
        }
        mParagraphs.push_back({start, end - start});
        start = end + (view[end] == u'\r' && end + 1 < view.size() && view[end + 1] == u'\n' ? 2 : 1);
    }
}

// The view points into mText and is good only until the next SetText. A position of 0 wraps round
// to a huge index, so at() throws for it as it does for one past the end.
std::u16string_view DocumentText::Paragraph(std::size_t position) const
{
    const Range& range = mParagraphs.at(position - 1);
    return std::u16string_view(mText).substr(range.start, range.length);
}

// Positions refer to the text as it was passed in, so removing one paragraph does not shift the
// others. For "a\nb\nc" and positions {2, 2}, the duplicate goes, the pieces are "a\n", "b\n" and
// "c", and the result is "a\nc".
std::u16string WithoutParagraphs(std::u16string_view text, std::vector<UInt32> positions)
{
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    std::u16string result;
    std::size_t start = 0;
    UInt32 position = 0;
    while (start < text.size()) {
        ++position;
        std::size_t end = text.find_first_of(u"\r\n", start);
        // Breaks must be recognised exactly as in DocumentText::SetText, or the positions would
        // mean other paragraphs here.
        std::size_t next = end == std::u16string_view::npos ? text.size()
                         : end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
        if (!std::binary_search(positions.begin(), positions.end(), position))
            result.append(text.substr(start, next - start));
        start = next;
    }
    return result;
}

// The pointer leads into the vector, so Add or Remove can invalidate it. Keep the ID instead.
Document* Model::Find(UInt32 id)
{
    auto found = std::find_if(mDocuments.begin(), mDocuments.end(),
                              [id](const Document& document) { return document.id == id; });
    return found == mDocuments.end() ? nullptr : &*found;
}

Document* Model::FindNamed(std::u16string_view name)
{
    auto found = std::find_if(mDocuments.begin(), mDocuments.end(),
                              [name](const Document& document) { return document.name == name; });
    return found == mDocuments.end() ? nullptr : &*found;
}

long Model::PositionOf(UInt32 id) const
{
    for (std::size_t i = 0; i < mDocuments.size(); ++i) {
        if (mDocuments[i].id == id)
            return long(i + 1);
    }
    return 0;
}

// The reference returned is valid only until the vector changes again.
Document& Model::Add(std::u16string name, std::u16string text)
{
    Document document;
    document.id = mNextID++;
    document.name = name.empty() ? UnusedName() : std::move(name);
    document.text.SetText(std::move(text));
    mDocuments.push_back(std::move(document));
    return mDocuments.back();
}

bool Model::Remove(UInt32 id)
{
    auto found = std::find_if(mDocuments.begin(), mDocuments.end(),
                              [id](const Document& document) { return document.id == id; });
    if (found == mDocuments.end())
        return false;
    // Later documents move up one position, while their IDs stay the same.
    mDocuments.erase(found);
    return true;
}

// Tries names until one is free: with "Untitled" and "Untitled 3" taken, the result is "Untitled
// 2".
std::u16string Model::UnusedName() const
{
    auto taken = [this](const std::u16string& name) {
        return std::any_of(mDocuments.begin(), mDocuments.end(),
                           [&](const Document& document) { return document.name == name; });
    };
    std::u16string name = u"Untitled";
    for (int number = 2; taken(name); ++number) {
        const std::string digits = std::to_string(number);
        name = u"Untitled " + std::u16string(digits.begin(), digits.end());
    }
    return name;
}

}  // namespace TextPad
