// Line information of AppleScript source: what the editor pays on a keystroke (the
// incremental parse after a one-character edit) beside what it pays for parsing the whole
// script, in a script of 20,000 lines. The edit must cost a tiny fraction of the full parse.

#include "languages/AppleScriptLineInfo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// The script model as the editor keeps it: text, paragraph starts and one record per
// paragraph. Edits keep the paragraph table and the records in step outside the timing.
class BenchModel : public ScriptSourceModel {
public:
    explicit BenchModel(std::u16string text) : mText(std::move(text)) { Index(); }

    SourceText source() const override { return mText; }
    SInt32 paragraphCount() const override { return SInt32(mStarts.size()); }
    SInt32 offsetToParagraph(SInt32 offset) const override
    {
        return SInt32(std::upper_bound(mStarts.begin(), mStarts.end(), offset) - mStarts.begin()) - 1;
    }
    SInt32 paragraphToOffset(SInt32 paragraph) const override { return mStarts[paragraph]; }
    NSRange paragraphRange(SInt32 paragraph) const override
    {
        const SInt32 end = paragraph + 1 < paragraphCount() ? mStarts[paragraph + 1] : SInt32(mText.size());
        return NSRange{mStarts[paragraph], end - mStarts[paragraph]};
    }
    const LineInfo* paragraphLineInfo(SInt32 paragraph) const override { return &mInfo[paragraph]; }
    void setParagraphLineInfo(const LineInfo& info, SInt32 paragraph) override { mInfo[paragraph] = info; }
    void resetLineInfo() override { std::fill(mInfo.begin(), mInfo.end(), LineInfo{}); }

    // A character typed or deleted inside a line: no paragraph starts or ends.
    void Insert(SInt32 at, char16_t c)
    {
        mText.insert(mText.begin() + at, c);
        for (std::size_t p = std::size_t(offsetToParagraph(at)) + 1; p < mStarts.size(); ++p)
            ++mStarts[p];
    }
    void Erase(SInt32 at)
    {
        mText.erase(mText.begin() + at);
        for (std::size_t p = std::size_t(offsetToParagraph(at)) + 1; p < mStarts.size(); ++p)
            --mStarts[p];
    }

private:
    void Index()
    {
        mStarts = {0};
        for (std::size_t i = 0; i < mText.size(); ++i) {
            if (mText[i] == u'\n')
                mStarts.push_back(SInt32(i + 1));
        }
        mInfo.assign(mStarts.size(), LineInfo{});
    }

    std::u16string mText;
    std::vector<SInt32> mStarts;
    std::vector<LineInfo> mInfo;
};

std::u16string MakeScript(int lines)
{
    const char* const body[] = {
        "\tset total to total + (item i of theList) * 2 -- running sum",
        "\tif total > 100 then set total to 0",
        "\tset label to \"line \" & i & \" of the list\"",
        "\t(* a block comment of one line *) log label",
        "\trepeat with j from 1 to 3",
        "\t\tset |my value| to j ¬",
        "\t\t\t+ 1",
        "\tend repeat",
    };
    std::string text = "-- >> Benchmark script\non run\n\tset total to 0\n";
    int written = 3;
    for (int i = 0; written < lines - 1; ++i, ++written)
        text += std::string(body[i % 8]) + "\n";
    text += "end run";
    return std::u16string(text.begin(), text.end());
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main()
{
    constexpr int kLines = 20000;
    constexpr int kEdits = 2000;
    BenchModel model(MakeScript(kLines));
    const SInt32 length = model.length();

    // The whole script, as after opening it: best of five.
    double full = 1e9;
    for (int run = 0; run < 5; ++run) {
        model.resetLineInfo();
        const auto t0 = std::chrono::steady_clock::now();
        AppleScriptSource::ParseText(model, NSRange{0, length}, length);
        full = std::min(full, Seconds(std::chrono::steady_clock::now() - t0));
    }

    // One character typed into a random line, then deleted again; each parse timed alone.
    std::mt19937 random(7);
    std::chrono::steady_clock::duration edits{};
    for (int k = 0; k < kEdits; ++k) {
        const SInt32 paragraph = SInt32(1 + random() % (kLines - 2));
        const SInt32 at = model.paragraphToOffset(paragraph) + 1;
        model.Insert(at, u'x');
        auto t0 = std::chrono::steady_clock::now();
        AppleScriptSource::ParseText(model, NSRange{at, 1}, 1);
        edits += std::chrono::steady_clock::now() - t0;
        model.Erase(at);
        t0 = std::chrono::steady_clock::now();
        AppleScriptSource::ParseText(model, NSRange{at, 0}, -1);
        edits += std::chrono::steady_clock::now() - t0;
    }
    const double edit = Seconds(edits) / (2.0 * kEdits);

    std::printf("AppleScript line information, %d lines (%d UTF-16 units)\n", model.paragraphCount(), length);
    std::printf("  full parse:                  %10.3f ms\n", full * 1e3);
    std::printf("  one-character edit (mean):   %10.3f us\n", edit * 1e6);
    std::printf("  edit / full parse:           %10.6f  (full parse = %.0f edits)\n", edit / full, full / edit);
    return 0;
}
