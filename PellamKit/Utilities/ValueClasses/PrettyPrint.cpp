#include "PrettyPrint.h"

#include "services/AttributedString.h"
#include "services/StyledTextRecords.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr int kMostTabs = 254;

// The characters that steer the scan, by kind of text.
struct UnicodeSet {
    using Unit = char16_t;
    static constexpr Unit kOpenRaw = 0x00AB, kCloseRaw = 0x00BB, kOpenCurly = 0x201C, kCloseCurly = 0x201D;
};
struct RomanSet {
    using Unit = unsigned char;
    static constexpr Unit kOpenRaw = 0xC7, kCloseRaw = 0xC8, kOpenCurly = 0xD2, kCloseCurly = 0xD3;
};

// Where the runs of the original text begin in the new one. Characters added at a run's
// start join the run before it (attributed strings) or the run that begins there (styled
// text), as inserting them there would.
class RunMap {
public:
    RunMap(std::vector<long> starts, bool addedJoinsRunBefore)
        : mStarts(std::move(starts)), mNewStarts(mStarts.size(), 0), mJoinsBefore(addedJoinsRunBefore)
    {
    }
    // Called with the source position before characters are added there, and before the
    // character at that position is copied.
    void BeforeAdding(long source, long out)
    {
        if (!mJoinsBefore)
            Mark(source, out);
    }
    void BeforeCopying(long source, long out) { Mark(source, out); }
    // Runs that begin at the end of the text begin at the end of the new one.
    void Finish(long out) { Mark(std::numeric_limits<long>::max(), out); }
    const std::vector<long>& NewStarts() const { return mNewStarts; }

private:
    void Mark(long source, long out)
    {
        // Runs that start at 0 keep 0: what is added at the very start joins the first run.
        while (mNext < mStarts.size() && mStarts[mNext] <= source) {
            mNewStarts[mNext] = mStarts[mNext] == 0 ? 0 : out;
            ++mNext;
        }
    }

    std::vector<long> mStarts;
    std::vector<long> mNewStarts;
    std::size_t mNext = 0;
    bool mJoinsBefore;
};

// Copies `in` to `out` with tabs and line breaks added. `Out` is a std::basic_string of the
// unit type.
template <typename Set, typename Out>
class Printer {
public:
    using Unit = typename Set::Unit;
    Printer(const Unit* in, long size, Out& out, RunMap& runs) : mIn(in), mSize(size), mOut(out), mRuns(runs)
    {
        mOut.reserve(std::size_t(size + size / 4 + 16));
    }

    void Indent(int level)
    {
        mRuns.BeforeAdding(mPos, long(mOut.size()));
        mOut.append(std::size_t(std::clamp(level, 0, kMostTabs)), Unit('\t'));
    }
    void Break(int level)
    {
        mRuns.BeforeAdding(mPos, long(mOut.size()));
        mOut.push_back(Unit('\r'));
        mOut.append(std::size_t(std::clamp(level, 0, kMostTabs)), Unit('\t'));
    }
    void Copy()
    {
        mRuns.BeforeCopying(mPos, long(mOut.size()));
        mOut.push_back(mIn[mPos++]);
    }
    void CopyRest()
    {
        while (mPos < mSize)
            Copy();
    }
    bool AtEnd() const { return mPos >= mSize; }
    Unit Peek() const { return mIn[mPos]; }
    void SkipBlanks()
    {
        while (!AtEnd() && (Peek() == Unit(' ') || Peek() == Unit('\t')))
            Copy();
    }
    static bool IsLineEnd(Unit c) { return c == Unit('\r') || c == Unit('\n'); }

    void PrettyPrint(int level, bool indentFirstLine)
    {
        if (indentFirstLine && level > 0)
            Indent(level);
        while (!AtEnd()) {
            const Unit c = Peek();
            if (c == Unit('{') || c == Unit('[')) {
                ++level;
                Copy();
                SkipBlanks();
                if (AtEnd())
                    return;
                if (Peek() == (c == Unit('{') ? Unit('}') : Unit(']'))) {
                    Copy();
                    --level;
                } else if (level > 0) {
                    Break(level);
                }
            } else if (c == Unit('}') || c == Unit(']')) {
                --level;
                if (level >= 0)
                    Break(level);
                Copy();
            } else if (c == Unit(',')) {
                Copy();
                if (level > 0) {
                    SkipBlanks();
                    if (AtEnd())
                        return;
                    if (!IsLineEnd(Peek()))
                        Break(level);
                }
            } else if (c == Set::kOpenRaw) {
                CopyThrough(Set::kCloseRaw, false);
            } else if (c == Unit('|')) {
                CopyThrough(Unit('|'), false);
            } else if (c == Unit('"')) {
                CopyThrough(Unit('"'), true);
            } else if (c == Set::kOpenCurly) {
                CopyThrough(Set::kCloseCurly, true);
            } else if (IsLineEnd(c)) {
                Copy();
                if (!AtEnd())
                    Indent(level);
            } else {
                Copy();
            }
        }
    }

    void IndentLines(int level)
    {
        Indent(level);
        while (!AtEnd()) {
            const bool lineEnd = IsLineEnd(Peek());
            Copy();
            if (lineEnd && !AtEnd())
                Indent(level);
        }
    }

private:
    // Copies the opening character and everything up to and including `close` (or the rest).
    void CopyThrough(Unit close, bool escapes)
    {
        Copy();
        while (!AtEnd()) {
            const Unit c = Peek();
            Copy();
            if (escapes && c == Unit('\\')) {
                if (!AtEnd())
                    Copy();
            } else if (c == close) {
                return;
            }
        }
    }

    const Unit* mIn;
    long mSize;
    long mPos = 0;
    Out& mOut;
    RunMap& mRuns;
};

enum class Operation { PrettyPrint, Indent };

void RewriteAttributed(AttributedString& text, int level, Operation operation)
{
    const QString& source = text.string();
    std::vector<long> starts;
    for (const AttributedString::Run& run : text.runs())
        starts.push_back(long(run.start));
    RunMap runs(starts, true);
    std::u16string out;
    Printer<UnicodeSet, std::u16string> printer(reinterpret_cast<const char16_t*>(source.utf16()), long(source.size()),
                                                out, runs);
    if (operation == Operation::PrettyPrint)
        printer.PrettyPrint(level, true);
    else
        printer.IndentLines(level);
    runs.Finish(long(out.size()));

    AttributedString result;
    const std::vector<long>& newStarts = runs.NewStarts();
    if (text.runs().empty()) {
        result.append(QString::fromStdU16String(out), {});
    } else {
        for (std::size_t i = 0; i < newStarts.size(); ++i) {
            const long end = i + 1 < newStarts.size() ? newStarts[i + 1] : long(out.size());
            result.append(QString(reinterpret_cast<const QChar*>(out.data() + newStarts[i]), end - newStarts[i]),
                          text.runs()[i].attributes);
        }
    }
    text = std::move(result);
}

void RewriteStyled(Handle text, Handle styles, int level, Operation operation)
{
    if (!text)
        throw long(paramErr);
    const long size = long(GetHandleSize(text));
    long runCount = 0;
    if (styles) {
        if (StyleRecords::Validate(styles, size) != noErr)
            throw long(paramErr);
        runCount = StyleRecords::UsableCount(styles);
    }
    std::vector<long> starts;
    for (long i = 0; i < runCount; ++i)
        starts.push_back(StyleRecords::StartOf(styles, i));
    RunMap runs(starts, false);
    std::basic_string<unsigned char> out;
    {
        HLock(text);
        Printer<RomanSet, std::basic_string<unsigned char>> printer(reinterpret_cast<const unsigned char*>(*text), size,
                                                                    out, runs);
        if (operation == Operation::PrettyPrint)
            printer.PrettyPrint(level, false);
        else
            printer.IndentLines(level);
        HUnlock(text);
    }
    runs.Finish(long(out.size()));
    if (long(out.size()) != size) {
        SetHandleSize(text, Size(out.size()));
        if (MemError() != noErr || long(GetHandleSize(text)) != long(out.size())) {
            const OSErr error = MemError();
            throw long(error != noErr ? long(error) : long(memFullErr));
        }
    }
    if (!out.empty())
        std::memcpy(*text, out.data(), out.size());
    const std::vector<long>& newStarts = runs.NewStarts();
    for (long i = 0; i < runCount; ++i)
        StyleRecords::SetStart(styles, i, SInt32(newStarts[std::size_t(i)]));
}

}  // namespace

void PrettyPrintAttributedString(AttributedString& text, int level)
{
    RewriteAttributed(text, level, Operation::PrettyPrint);
}

void IndentAttributedString(AttributedString& text, int level)
{
    RewriteAttributed(text, level, Operation::Indent);
}

void PrettyPrintStyledText(Handle text, Handle styles, int level)
{
    RewriteStyled(text, styles, level, Operation::PrettyPrint);
}

void IndentStyledText(Handle text, Handle styles, int level)
{
    RewriteStyled(text, styles, level, Operation::Indent);
}
