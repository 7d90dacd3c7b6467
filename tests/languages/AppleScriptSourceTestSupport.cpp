/*
 * Keeps a script's text, its paragraph starts and one line record per paragraph in step, so that
 * the AppleScript parser can run against them without an editor. Each change of text first
 * recomputes the starts, then gives the record list the same length, and then lets the parser
 * store records back through setParagraphLineInfo. ParseAllLines fills a list with no model
 * involved, and the constructor uses it for the first state. Evaluation and progress go through
 * public members that a test sets beforehand and reads afterwards.
 */
#include "AppleScriptSourceTestSupport.h"

#include "support/ScratchFolder.h"

#include <QString>

#include <algorithm>
#include <filesystem>

namespace sourcetests {

void InstallAppleScriptComponent()
{
    namespace fs = std::filesystem;
    // The static's initialiser runs on the first call only. If a file operation throws, the static
    // stays uninitialised and the next call tries again.
    static const bool installed = [] {
        const fs::path components = testsupport::ScratchRoot() / "platform-root/System/Library/Components";
        fs::create_directories(components);
        fs::copy(APPLESCRIPT_COMPONENT_BUNDLE, components / "AppleScript.component",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        return true;
    }();
    (void)installed;
}

std::u16string U16(const std::string& utf8)
{
    const QString text = QString::fromUtf8(utf8);
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
}

std::string U8(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size())).toStdString();
}

namespace {

std::vector<SInt32> ParagraphStarts(std::u16string_view text)
{
    // Paragraph 0 exists even for empty text, and a final line end opens an empty last paragraph:
    // "a\n" gives {0, 2}.
    std::vector<SInt32> starts{0};
    const SInt32 len = SInt32(text.size());
    for (SInt32 i = 0; i < len; ++i) {
        if (!IsLineEnd(text[i]))
            continue;
        // CR LF ends one line, not two: "a\r\nb" gives {0, 3}. Without the skip, the LF would
        // start a paragraph of its own at 2.
        if (text[i] == u'\r' && i + 1 < len && text[i + 1] == u'\n')
            ++i;
        starts.push_back(i + 1);
    }
    return starts;
}

// The constructor and destructor keep the model's count of open scopes, so the count returns to
// its old value even when an exception unwinds the scope. It holds a reference, so the model must
// outlive it and stay where it is.
class RecordingProgress : public EvaluationProgress {
public:
    explicit RecordingProgress(TextModel& model) : mModel(model) { ++mModel.mOpenProgressScopes; }
    ~RecordingProgress() override { --mModel.mOpenProgressScopes; }
    void SetMessage1(const TCLString& message) override { mModel.mProgressMessages.push_back(message); }
    void Run() override {}
    bool IsInterrupted() const override { return mModel.mStopPressed; }

private:
    TextModel& mModel;
};

}  // namespace

std::vector<LineInfo> ParseAllLines(std::u16string_view text)
{
    std::vector<LineInfo> records;
    LineInfo info;
    for (SInt32 start : ParagraphStarts(text)) {
        // The same record is passed for each line, so a call finds the previous line's result
        // still in it.
        AppleScriptSource::ParseLine(text, start, &info);
        records.push_back(info);
    }
    return records;
}

TextModel::TextModel(std::u16string text) : mText(std::move(text))
{
    ComputeParagraphs();
    mInfo = ParseAllLines(mText);
}

void TextModel::ComputeParagraphs()
{
    mStarts = ParagraphStarts(mText);
}

SInt32 TextModel::offsetToParagraph(SInt32 offset) const
{
    // The first start beyond the offset is one past the paragraph wanted: with starts {0, 3},
    // offset 3 gives 2 - 1 = 1. A negative offset would give -1 and is raised to 0.
    const auto after = std::upper_bound(mStarts.begin(), mStarts.end(), offset);
    return std::max(SInt32(after - mStarts.begin()) - 1, SInt32(0));
}

SInt32 TextModel::paragraphToOffset(SInt32 paragraph) const
{
    if (paragraph < 0)
        return 0;
    if (paragraph >= paragraphCount())
        return SInt32(mText.size());
    return mStarts[paragraph];
}

NSRange TextModel::paragraphRange(SInt32 paragraph) const
{
    const SInt32 start = paragraphToOffset(paragraph);
    const SInt32 end = paragraph + 1 < paragraphCount() ? mStarts[paragraph + 1] : SInt32(mText.size());
    return NSRange{start, end - start};
}

const LineInfo* TextModel::paragraphLineInfo(SInt32 paragraph) const
{
    if (paragraph < 0 || paragraph >= SInt32(mInfo.size()))
        return nullptr;
    return &mInfo[paragraph];
}

void TextModel::setParagraphLineInfo(const LineInfo& info, SInt32 paragraph)
{
    if (paragraph >= 0 && paragraph < SInt32(mInfo.size())) {
        mInfo[paragraph] = info;
        ++mStores;
    }
}

void TextModel::resetLineInfo()
{
    // Starts from blank records, so nothing of the earlier ones can survive the full parse.
    mInfo.assign(mStarts.size(), LineInfo{});
    AppleScriptSource::ParseText(*this, NSRange{0, long(mText.size())}, SInt32(mText.size()));
}

void TextModel::Replace(SInt32 location, SInt32 length, std::u16string_view replacement)
{
    const std::vector<SInt32> oldStarts = mStarts;
    const std::vector<LineInfo> oldInfo = mInfo;
    mText.replace(std::size_t(location), std::size_t(length), replacement);
    ComputeParagraphs();

    // Lines that start at or before the edit keep their records; those after it keep theirs
    // too, moved by the change in length; lines the edit made are new.
    const SInt32 delta = SInt32(replacement.size()) - length;
    mInfo.assign(mStarts.size(), LineInfo{});
    for (std::size_t q = 0; q < mStarts.size(); ++q) {
        const SInt32 start = mStarts[q];
        // -1 marks a line the edit made. Replacing "b" in "a\nb\nc" with "x\ny" gives starts {0,
        // 2, 4, 6} and delta 2: 4 lies inside the replacement and is new, while 6 maps back to old
        // start 4.
        SInt32 oldStart = -1;
        if (start <= location)
            oldStart = start;
        else if (start >= location + SInt32(replacement.size()))
            oldStart = start - delta;
        if (oldStart < 0)
            continue;
        // The mapped place need not have been a line start: inserting "\n" into "ab" at 1 maps new
        // start 2 to old offset 1, which is not found, so that record stays blank.
        const auto found = std::lower_bound(oldStarts.begin(), oldStarts.end(), oldStart);
        if (found != oldStarts.end() && *found == oldStart)
            mInfo[q] = oldInfo[std::size_t(found - oldStarts.begin())];
    }
    // Cleared just before the parse, so the count covers this edit's stores alone.
    mStores = 0;
    AppleScriptSource::ParseText(*this, NSRange{location, long(replacement.size())}, delta);
}

void TextModel::evaluate(const CAEDescReader& source, DescType desiredType, bool allowInteraction,
                         CAEDesc& result, const TCLString& title, long limits)
{
    if (!mEvaluator)
        throw long(-1753);
    mEvaluator(source, desiredType, allowInteraction, result, title, limits);
}

std::unique_ptr<EvaluationProgress> TextModel::openProgress(const TCLString& title)
{
    mProgressMessages.push_back(u"title: " + title);
    return std::make_unique<RecordingProgress>(*this);
}

}  // namespace sourcetests
