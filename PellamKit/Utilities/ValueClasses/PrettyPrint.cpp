#include "PrettyPrint.h"

#include "services/AttributedString.h"
#include "services/StyledTextRecords.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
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
    // Called with the source position before characters are added there (everything before
    // it already copied).
    void BeforeAdding(long source, long out)
    {
        if (!mJoinsBefore)
            Mark(source, out);
    }
    // The source characters [from, to) were copied to `out` onwards: runs that begin among
    // them begin where their first character went.
    void Copied(long from, long to, long out)
    {
        while (mNext < mStarts.size() && mStarts[mNext] < to) {
            const long start = mStarts[mNext];
            mNewStarts[mNext] = start == 0 ? 0 : out + std::max(start - from, 0L);
            ++mNext;
        }
    }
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

// The new text's storage: a QString for attributed strings (it becomes the string without a
// further copy), a plain block for styled text. Both keep their characters when they grow.
struct UnicodeStorage {
    QString text;
    char16_t* Resize(std::size_t size)
    {
        text.resize(qsizetype(size));
        return reinterpret_cast<char16_t*>(text.data());
    }
};
struct ByteStorage {
    std::unique_ptr<unsigned char, decltype(&std::free)> block{nullptr, &std::free};
    unsigned char* Resize(std::size_t size)
    {
        auto* grown = static_cast<unsigned char*>(std::realloc(block.get(), std::max<std::size_t>(size, 1)));
        if (!grown)
            throw long(memFullErr);
        block.release();
        block.reset(grown);
        return grown;
    }
};

// The growing new text. It doubles when full, so each character is moved a bounded number of
// times however much is added.
template <typename Unit, typename Storage>
class Output {
public:
    Output(Storage& storage, std::size_t capacity) : mStorage(storage), mCapacity(std::max<std::size_t>(capacity, 16))
    {
        mData = mStorage.Resize(mCapacity);
    }
    std::size_t Size() const { return mSize; }
    const Unit* Data() const { return mData; }
    // Copies `count` units from `from`; `end` is the end of what may be read there. Most
    // stretches between additions are short: they are moved in one fixed-size block (the room
    // past the copy is written over by what comes next).
    void Append(const Unit* from, std::size_t count, const Unit* end)
    {
        Reserve(count + kBlock);
        Unit* to = mData + mSize;
        if (count <= kBlock && from + kBlock <= end)
            std::memcpy(to, from, kBlock * sizeof(Unit));
        else
            std::memcpy(to, from, count * sizeof(Unit));
        mSize += count;
    }
    // A line break when asked, then `tabs` tabs.
    void Add(bool lineBreak, std::size_t tabs)
    {
        Reserve(tabs + 1 + kBlock);
        Unit* to = mData + mSize;
        if (lineBreak)
            *to++ = Unit('\r');
        if (tabs <= kBlock)
            std::memcpy(to, kTabs.data(), kBlock * sizeof(Unit));
        else
            std::fill_n(to, tabs, Unit('\t'));
        mSize += tabs + (lineBreak ? 1 : 0);
    }
    // Gives the storage its final size.
    void Close() { mData = mStorage.Resize(mSize); }

private:
    void Reserve(std::size_t count)
    {
        if (mSize + count <= mCapacity)
            return;
        mCapacity = std::max(mCapacity * 2, mSize + count);
        mData = mStorage.Resize(mCapacity);
    }

    static constexpr std::size_t kBlock = 32 / sizeof(Unit);
    static constexpr std::array<Unit, kBlock> kTabs = [] {
        std::array<Unit, kBlock> tabs{};
        tabs.fill(Unit('\t'));
        return tabs;
    }();

    Storage& mStorage;
    Unit* mData = nullptr;
    std::size_t mSize = 0;
    std::size_t mCapacity;
};

// Counts what a printer would write, so that the new text is made at its size in one piece.
template <typename Unit>
class Counter {
public:
    std::size_t Size() const { return mSize; }
    void Append(const Unit*, std::size_t count, const Unit*) { mSize += count; }
    void Add(bool lineBreak, std::size_t tabs) { mSize += tabs + (lineBreak ? 1 : 0); }

private:
    std::size_t mSize = 0;
};

// Copies `in` to `out` with tabs and line breaks added. Characters are not copied one by one:
// the printer moves its position over them and copies each stretch between additions at once.
template <typename Set, typename Out>
class Printer {
public:
    using Unit = typename Set::Unit;
    Printer(const Unit* in, long size, Out& out, RunMap& runs) : mIn(in), mSize(size), mOut(out), mRuns(runs)
    {
        mSpecial.fill(false);
        for (Unit c : {Unit('{'), Unit('['), Unit('}'), Unit(']'), Unit(','), Unit('|'), Unit('"'), Unit('\r'),
                       Unit('\n'), Set::kOpenRaw, Set::kOpenCurly})
            if (unsigned(c) < mSpecial.size())
                mSpecial[unsigned(c)] = true;
    }

    // Copies what has been passed over and not yet copied.
    void Flush()
    {
        if (mPos > mCopied) {
            mRuns.Copied(mCopied, mPos, long(mOut.Size()));
            mOut.Append(mIn + mCopied, std::size_t(mPos - mCopied), mIn + mSize);
        }
        mCopied = mPos;
    }

    void Indent(int level)
    {
        Flush();
        mRuns.BeforeAdding(mPos, long(mOut.Size()));
        mOut.Add(false, std::size_t(std::clamp(level, 0, kMostTabs)));
    }
    void Break(int level)
    {
        Flush();
        mRuns.BeforeAdding(mPos, long(mOut.Size()));
        mOut.Add(true, std::size_t(std::clamp(level, 0, kMostTabs)));
    }
    void Copy() { ++mPos; }
    bool AtEnd() const { return mPos >= mSize; }
    Unit Peek() const { return mIn[mPos]; }
    void SkipBlanks()
    {
        while (!AtEnd() && (Peek() == Unit(' ') || Peek() == Unit('\t')))
            Copy();
    }
    static bool IsLineEnd(Unit c) { return c == Unit('\r') || c == Unit('\n'); }
    bool IsSpecial(Unit c) const
    {
        return unsigned(c) < mSpecial.size() ? mSpecial[unsigned(c)] : c == Set::kOpenCurly;
    }

    void PrettyPrint(int level, bool indentFirstLine)
    {
        if (indentFirstLine && level > 0)
            Indent(level);
        while (!AtEnd()) {
            // Characters that steer nothing.
            while (mPos < mSize && !IsSpecial(mIn[mPos]))
                ++mPos;
            if (AtEnd())
                break;
            const Unit c = Peek();
            if (c == Unit('{') || c == Unit('[')) {
                ++level;
                Copy();
                SkipBlanks();
                if (AtEnd())
                    break;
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
                        break;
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
        Flush();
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
        Flush();
    }

private:
    // Passes over the opening character and everything up to and including `close` (or the
    // rest). Quoted text is long and steers nothing: it is searched, not stepped through.
    void CopyThrough(Unit close, bool escapes)
    {
        const Unit* p = mIn + mPos + 1;
        const Unit* const end = mIn + mSize;
        if (!escapes) {
            p = std::find(p, end, close);
            mPos = p < end ? long(p + 1 - mIn) : mSize;
            return;
        }
        while (p < end) {
            const Unit c = *p++;
            if (c == close)
                break;
            if (c == Unit('\\') && p < end)
                ++p;
        }
        mPos = long(p - mIn);
    }

    const Unit* mIn;
    long mSize;
    long mPos = 0;
    long mCopied = 0;
    Out& mOut;
    RunMap& mRuns;
    std::array<bool, 256> mSpecial;
};

enum class Operation { PrettyPrint, Indent };

// The size of the new text.
template <typename Set>
std::size_t NewSize(const typename Set::Unit* in, long size, int level, Operation operation, bool indentFirstLine)
{
    RunMap none({}, true);
    Counter<typename Set::Unit> counter;
    Printer<Set, Counter<typename Set::Unit>> printer(in, size, counter, none);
    if (operation == Operation::PrettyPrint)
        printer.PrettyPrint(level, indentFirstLine);
    else
        printer.IndentLines(level);
    return counter.Size();
}

void RewriteAttributed(AttributedString& text, int level, Operation operation)
{
    const QString& source = text.string();
    std::vector<long> starts;
    starts.reserve(text.runs().size());
    for (const AttributedString::Run& run : text.runs())
        starts.push_back(long(run.start));
    RunMap runs(starts, true);
    UnicodeStorage storage;
    const auto* in = reinterpret_cast<const char16_t*>(source.utf16());
    // The block moves write up to one block past the end.
    Output<char16_t, UnicodeStorage> out(
        storage, NewSize<UnicodeSet>(in, long(source.size()), level, operation, true) + 64);
    Printer<UnicodeSet, Output<char16_t, UnicodeStorage>> printer(in, long(source.size()), out, runs);
    if (operation == Operation::PrettyPrint)
        printer.PrettyPrint(level, true);
    else
        printer.IndentLines(level);
    runs.Finish(long(out.Size()));
    const long length = long(out.Size());
    out.Close();

    if (length == 0) {
        text = AttributedString();
        return;
    }
    if (text.runs().empty()) {
        text = AttributedString(storage.text, {});
        return;
    }
    // Every run keeps at least its own characters, so none becomes empty and neighbours still
    // differ: the runs carry over as they are, at their new starts.
    const std::vector<long>& newStarts = runs.NewStarts();
    std::vector<AttributedString::Run> newRuns;
    newRuns.reserve(newStarts.size());
    for (std::size_t i = 0; i < newStarts.size(); ++i) {
        const long end = i + 1 < newStarts.size() ? newStarts[i + 1] : length;
        if (end > newStarts[i])
            newRuns.push_back({qsizetype(newStarts[i]), qsizetype(end - newStarts[i]), text.runs()[i].attributes});
    }
    text = AttributedString::fromRuns(std::move(storage.text), std::move(newRuns));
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
    starts.reserve(std::size_t(runCount));
    for (long i = 0; i < runCount; ++i)
        starts.push_back(StyleRecords::StartOf(styles, i));
    RunMap runs(starts, false);
    ByteStorage storage;
    std::optional<Output<unsigned char, ByteStorage>> written;
    {
        // The text stays where it is while it is read; unlocked again however the reading ends.
        HLock(text);
        struct Unlock {
            Handle text;
            ~Unlock() { HUnlock(text); }
        } unlock{text};
        const auto* in = reinterpret_cast<const unsigned char*>(*text);
        // The block moves write up to one block past the end.
        written.emplace(storage, NewSize<RomanSet>(in, size, level, operation, false) + 64);
        Printer<RomanSet, Output<unsigned char, ByteStorage>> printer(in, size, *written, runs);
        if (operation == Operation::PrettyPrint)
            printer.PrettyPrint(level, false);
        else
            printer.IndentLines(level);
    }
    const Output<unsigned char, ByteStorage>& out = *written;
    runs.Finish(long(out.Size()));
    const long length = long(out.Size());
    if (length != size) {
        SetHandleSize(text, Size(length));
        if (MemError() != noErr || long(GetHandleSize(text)) != length) {
            const OSErr error = MemError();
            throw long(error != noErr ? long(error) : long(memFullErr));
        }
    }
    if (length > 0)
        std::memcpy(*text, out.Data(), std::size_t(length));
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
