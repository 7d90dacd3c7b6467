// The AppleScript source services on any text: the scanning functions, the line parse (the
// incremental parse after an edit must agree with a full one), source states, balancing and
// the tell-statement scan must stay inside the text and never crash. The input's first byte
// picks where its second half is inserted into its first half; text is UTF-8.

#include "languages/AppleScriptBalance.h"
#include "languages/AppleScriptLineInfo.h"
#include "languages/AppleScriptScanning.h"
#include "languages/AppleScriptSourceState.h"
#include "languages/AppleScriptTellBlocks.h"
#include "languages/AppleScriptTellContext.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// A model whose text lives in a buffer of exactly its length, so that any read past the end
// is caught by the address sanitizer.
class ExactModel : public ScriptSourceModel {
public:
    explicit ExactModel(const std::u16string& text) { SetText(text); }

    void SetText(const std::u16string& text)
    {
        mBuffer = std::make_unique<char16_t[]>(text.size() + 1);
        std::copy(text.begin(), text.end(), mBuffer.get());
        mLength = text.size();
        mStarts = {0};
        for (std::size_t i = 0; i < mLength; ++i) {
            if (!IsLineEnd(text[i]))
                continue;
            if (text[i] == u'\r' && i + 1 < mLength && text[i + 1] == u'\n')
                ++i;
            mStarts.push_back(SInt32(i + 1));
        }
    }

    SourceText source() const override { return SourceText(mBuffer.get(), mLength); }
    SInt32 paragraphCount() const override { return SInt32(mStarts.size()); }
    SInt32 offsetToParagraph(SInt32 offset) const override
    {
        return std::max(SInt32(std::upper_bound(mStarts.begin(), mStarts.end(), offset) - mStarts.begin()) - 1, 0);
    }
    SInt32 paragraphToOffset(SInt32 paragraph) const override
    {
        return paragraph < 0 ? 0 : paragraph >= paragraphCount() ? SInt32(mLength) : mStarts[paragraph];
    }
    NSRange paragraphRange(SInt32 paragraph) const override
    {
        const SInt32 start = paragraphToOffset(paragraph);
        const SInt32 end = paragraph + 1 < paragraphCount() ? mStarts[paragraph + 1] : SInt32(mLength);
        return NSRange{start, end - start};
    }
    const LineInfo* paragraphLineInfo(SInt32 paragraph) const override
    {
        return (paragraph >= 0 && paragraph < SInt32(mInfo.size())) ? &mInfo[paragraph] : nullptr;
    }
    void setParagraphLineInfo(const LineInfo& info, SInt32 paragraph) override
    {
        if (paragraph >= 0 && paragraph < SInt32(mInfo.size()))
            mInfo[paragraph] = info;
    }
    void resetLineInfo() override { mInfo.assign(mStarts.size(), LineInfo{}); }

    std::vector<LineInfo> mInfo;

private:
    std::unique_ptr<char16_t[]> mBuffer;
    std::size_t mLength = 0;
    std::vector<SInt32> mStarts;
};

std::vector<LineInfo> FullParse(const ExactModel& model)
{
    std::vector<LineInfo> records;
    LineInfo info;
    for (SInt32 p = 0; p < model.paragraphCount(); ++p) {
        AppleScriptSource::ParseLine(model.source(), model.paragraphToOffset(p), &info);
        records.push_back(info);
    }
    return records;
}

std::u16string Utf16(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
}

// Long enough for blocks and brackets nested deeper than the balancing and the tell-statement
// scan follow (tools/fuzz.sh passes the same length to libFuzzer).
constexpr size_t kLongestInput = 32768;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kLongestInput)
        return 0;
    const std::u16string whole = Utf16(data + 1, size - 1);
    const std::size_t half = whole.size() / 2;
    const std::u16string before = whole.substr(0, half);
    const std::u16string inserted = whole.substr(half);
    const std::size_t at = before.empty() ? 0 : data[0] % (before.size() + 1);

    // The incremental parse after inserting the second half agrees with a full parse; the
    // model keeps the records of the lines around the edit as the editor does.
    ExactModel model(before);
    model.mInfo = FullParse(model);
    std::vector<LineInfo> records;
    {
        std::u16string after = before;
        after.insert(at, inserted);
        const std::vector<LineInfo> old = model.mInfo;
        const SInt32 first = model.offsetToParagraph(SInt32(at));
        SInt32 added = 0;
        for (std::size_t i = 0; i < inserted.size(); ++i) {
            if (IsLineEnd(inserted[i]))
                ++added;
        }
        model.SetText(after);
        model.mInfo.assign(std::size_t(model.paragraphCount()), LineInfo{});
        for (SInt32 p = 0; p < model.paragraphCount(); ++p) {
            const SInt32 from = p <= first ? p : p - added;
            if ((p <= first || p > first + added) && from >= 0 && from < SInt32(old.size()))
                model.mInfo[std::size_t(p)] = old[std::size_t(from)];
        }
        AppleScriptSource::ParseText(model, NSRange{long(at), long(inserted.size())}, SInt32(inserted.size()));
        // Carriage returns next to the edit can join or split line ends; the stand-in's record
        // shifting is exact only without them.
        if (inserted.find(u'\r') == std::u16string::npos && before.find(u'\r') == std::u16string::npos)
            Require(model.mInfo == FullParse(model));
        model.mInfo = FullParse(model);
    }

    const SourceText text = model.source();
    const SInt32 len = SInt32(text.size());
    for (SInt32 i = 0; i <= len; i += 1 + len / 64) {
        SInt32 pos = i;
        SkipWhitespaceAndComments(text, len, &pos);
        Require(pos >= i && pos <= len);
        pos = i;
        SkipToLineEnd(text, len, &pos, false);
        Require(pos >= 0 && pos <= len);
        pos = i;
        FindKeywordOnLine(text, len, &pos, "to");
        Require(pos >= 0 && pos <= len);
        pos = i;
        ReadHandlerSignature(text, len, &pos);
        Require(pos >= 0 && pos <= len);
        pos = i;
        MatchKeywordBefore(text, len, &pos, "tell");

        NSRange range{};
        const long state = AppleScriptSource::GetSourceState(model, i, &range);
        Require(state >= 0 && state <= 2);
        Require(range.location >= 0 && range.length >= 0 && range.location + range.length <= len);

        long outStart = 0, outEnd = 0;
        bool block = false;
        const long result = AppleScriptSource::Balance(text, i, i, outStart, outEnd, block);
        Require(result >= 0 && result <= 3);
        if (result == 0)
            Require(outStart >= 0 && outStart <= outEnd && outEnd <= len);

        for (const TellContextRec& record : AppleScriptSource::ParseTellContexts(model, i))
            Require(record.start >= 0 && record.start <= record.headerEnd && record.headerEnd <= len);

        CAEDesc source;
        try {
            AppleScriptSource::GetEvaluationSource(model, i, std::min(len, i + 20), source, nullptr);
        } catch (long) {
        }
    }
    return 0;
}
