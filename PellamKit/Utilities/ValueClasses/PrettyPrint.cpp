#include "PrettyPrint.h"

#include "services/AttributedString.h"
#include "services/StyledTextRecords.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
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

// What a rewrite adds to the text, in the order of the text: a number of tabs, after a line
// break when asked, before the source character at a position. The scan records them; the
// new text is then written from the source and this list alone, without a second scan, at
// its exact size (styled text in place, once its handle has grown: a handle that cannot grow
// keeps its text). Packed into one word: position, break, tabs.
//
// The list also notes where the runs of the original text (their starts in text order) begin
// in the new one. Characters added at a run's start join the run before it (attributed
// strings) or the run that begins there (styled text), as inserting them there would. Runs
// that begin at 0 keep 0 (what is added at the very start joins the first run); runs that
// begin at the end of the text begin at the end of the new one.
class Additions {
public:
    Additions(long size, std::vector<long> runStarts, bool addedJoinsRunBefore)
        : mSize(size), mStarts(std::move(runStarts)), mJoinsBefore(addedJoinsRunBefore)
    {
        mNewStarts.resize(mStarts.size());
        Grow(std::size_t(size / 8 + 16));
        NextRun();
    }

    // Called at every addition: kept inline in the scan, its rare paths out of line.
    [[gnu::always_inline]] void Add(long at, bool lineBreak, std::size_t tabs)
    {
        while (at > mMarkBelow)
            MarkRun();
        if (mNext == mLimit)
            Grow(std::size_t(mLimit - mItems.get()) * 2);
        *mNext++ = std::uint64_t(at) << 9 | std::uint64_t(lineBreak) << 8 | std::uint64_t(tabs);
        mAdded += long(tabs) + (lineBreak ? 1 : 0);
    }
    // Ends the list: the runs not yet placed lie after the last addition.
    void Finish()
    {
        for (; mRun < mStarts.size(); ++mRun) {
            const long start = mStarts[mRun];
            mNewStarts[mRun] = start <= 0 ? 0 : start >= mSize ? mSize + mAdded : start + mAdded;
        }
    }

    // How many characters all of them add.
    long Added() const { return mAdded; }
    const std::uint64_t* begin() const { return mItems.get(); }
    const std::uint64_t* end() const { return mNext; }
    const std::vector<long>& NewStarts() const { return mNewStarts; }

    static long At(std::uint64_t item) { return long(item >> 9); }
    static bool LineBreak(std::uint64_t item) { return (item >> 8) & 1; }
    static std::size_t Tabs(std::uint64_t item) { return std::size_t(item & 0xFF); }

private:
    // The next run starts after the characters added so far; those added at its start join
    // it or the run before.
    [[gnu::noinline]] void MarkRun()
    {
        mNewStarts[mRun] = mStarts[mRun] + mAdded;
        ++mRun;
        NextRun();
    }
    void NextRun()
    {
        while (mRun < mStarts.size() && mStarts[mRun] <= 0)
            mNewStarts[mRun++] = 0;
        mMarkBelow = mRun < mStarts.size() ? mStarts[mRun] - (mJoinsBefore ? 0 : 1) : std::numeric_limits<long>::max();
    }
    // Room for `capacity` items; the list is written over at once, so it starts uninitialised.
    [[gnu::noinline]] void Grow(std::size_t capacity)
    {
        const std::size_t used = std::size_t(mNext - mItems.get());
        auto items = std::make_unique_for_overwrite<std::uint64_t[]>(capacity);
        if (used)
            std::memcpy(items.get(), mItems.get(), used * sizeof(std::uint64_t));
        mItems = std::move(items);
        mNext = mItems.get() + used;
        mLimit = mItems.get() + capacity;
    }

    long mSize;
    std::vector<long> mStarts;
    std::vector<long> mNewStarts;
    bool mJoinsBefore;
    std::size_t mRun = 0;
    long mMarkBelow = 0;
    std::unique_ptr<std::uint64_t[]> mItems;
    std::uint64_t* mNext = nullptr;
    std::uint64_t* mLimit = nullptr;
    long mAdded = 0;
};

// Small stretches are moved in one fixed-size block where there is room to read and write
// it whole (what it writes past the stretch is written over by what comes next).
template <typename Unit>
constexpr std::size_t kBlock = 32 / sizeof(Unit);

template <typename Unit>
constexpr std::array<Unit, kBlock<Unit>> kTabs = [] {
    std::array<Unit, kBlock<Unit>> tabs{};
    tabs.fill(Unit('\t'));
    return tabs;
}();

// Writes the source with the additions into `out`, which holds the new text's size plus
// room for one block.
template <typename Unit>
void WriteForward(const Unit* in, long size, const Additions& additions, Unit* out)
{
    constexpr std::size_t block = kBlock<Unit>;
    long from = 0;
    for (const std::uint64_t item : additions) {
        const long at = Additions::At(item);
        const std::size_t count = std::size_t(at - from);
        if (count <= block && from + long(block) <= size)
            std::memcpy(out, in + from, sizeof kTabs<Unit>);
        else
            std::memcpy(out, in + from, count * sizeof(Unit));
        out += count;
        from = at;
        if (Additions::LineBreak(item))
            *out++ = Unit('\r');
        const std::size_t tabs = Additions::Tabs(item);
        if (tabs <= block)
            std::memcpy(out, kTabs<Unit>.data(), sizeof kTabs<Unit>);
        else
            std::fill_n(out, tabs, Unit('\t'));
        out += tabs;
    }
    std::memcpy(out, in + from, std::size_t(size - from) * sizeof(Unit));
}

// The same in place: `text` holds the source at its start and has room for the new text;
// the stretches move towards the end, the last one first, so none is written over before it
// has moved.
template <typename Unit>
void WriteInPlace(Unit* text, long size, const Additions& additions)
{
    long to = size + additions.Added();
    long from = size;
    for (const std::uint64_t* it = additions.end(); it-- != additions.begin();) {
        const long at = Additions::At(*it);
        const long count = from - at;
        to -= count;
        if (count > 0 && to != at)
            std::memmove(text + to, text + at, std::size_t(count) * sizeof(Unit));
        from = at;
        const long tabs = long(Additions::Tabs(*it));
        to -= tabs;
        std::fill_n(text + to, tabs, Unit('\t'));
        if (Additions::LineBreak(*it))
            text[--to] = Unit('\r');
    }
}

// Scans the text once and records where tabs and line breaks go. Characters that steer
// nothing are passed over in a tight loop; quoted text is searched, not stepped through.
template <typename Set, typename Sink>
class Printer {
public:
    using Unit = typename Set::Unit;
    Printer(const Unit* in, long size, Sink& out) : mIn(in), mSize(size), mOut(out)
    {
        mSpecial.fill(false);
        for (Unit c : {Unit('{'), Unit('['), Unit('}'), Unit(']'), Unit(','), Unit('|'), Unit('"'), Unit('\r'),
                       Unit('\n'), Set::kOpenRaw, Set::kOpenCurly})
            mSpecial[unsigned(c) & 0xFF] = true;
    }

    [[gnu::always_inline]] void Indent(int level) { mOut.Add(mPos, false, std::size_t(std::clamp(level, 0, kMostTabs))); }
    [[gnu::always_inline]] void Break(int level) { mOut.Add(mPos, true, std::size_t(std::clamp(level, 0, kMostTabs))); }
    void Copy() { ++mPos; }
    bool AtEnd() const { return mPos >= mSize; }
    Unit Peek() const { return mIn[mPos]; }
    void SkipBlanks()
    {
        const Unit* p = mIn + mPos;
        const Unit* const end = mIn + mSize;
        while (p < end && (*p == Unit(' ') || *p == Unit('\t')))
            ++p;
        mPos = long(p - mIn);
    }
    static bool IsLineEnd(Unit c) { return c == Unit('\r') || c == Unit('\n'); }
    // Whether the character may steer the scan: looked up by its low byte alone, so that the
    // test is one load. A character that only shares its low byte with a steering one is
    // passed over by the scan as any other.
    bool IsSpecial(Unit c) const { return mSpecial[unsigned(c) & 0xFF]; }

    void PrettyPrint(int level, bool indentFirstLine)
    {
        if (indentFirstLine && level > 0)
            Indent(level);
        const Unit* const end = mIn + mSize;
        while (!AtEnd()) {
            // Characters that steer nothing.
            const Unit* p = mIn + mPos;
            while (p < end && !IsSpecial(*p))
                ++p;
            mPos = long(p - mIn);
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
    }

    void IndentLines(int level)
    {
        Indent(level);
        const Unit* const end = mIn + mSize;
        while (!AtEnd()) {
            const Unit* p = mIn + mPos;
            while (p < end && !IsLineEnd(*p))
                ++p;
            mPos = long(p - mIn);
            if (AtEnd())
                break;
            Copy();
            if (!AtEnd())
                Indent(level);
        }
    }

private:
    // Passes over the opening character and everything up to and including `close` (or the
    // rest).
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
    Sink& mOut;
    std::array<bool, 256> mSpecial;
};

enum class Operation { PrettyPrint, Indent };

template <typename Set, typename Sink>
void Scan(const typename Set::Unit* in, long size, int level, Operation operation, bool indentFirstLine, Sink& sink)
{
    Printer<Set, Sink> printer(in, size, sink);
    if (operation == Operation::PrettyPrint)
        printer.PrettyPrint(level, indentFirstLine);
    else
        printer.IndentLines(level);
}

void RewriteAttributed(AttributedString& text, int level, Operation operation)
{
    const QString& source = text.string();
    const auto* in = reinterpret_cast<const char16_t*>(source.utf16());
    const long size = long(source.size());
    std::vector<long> starts;
    starts.reserve(text.runs().size());
    for (const AttributedString::Run& run : text.runs())
        starts.push_back(long(run.start));
    Additions additions(size, std::move(starts), true);
    Scan<UnicodeSet>(in, size, level, operation, true, additions);
    additions.Finish();
    const long length = size + additions.Added();
    if (length == 0) {
        text = AttributedString();
        return;
    }
    QString written;
    // Room for one block past the end.
    written.resize(qsizetype(length) + qsizetype(kBlock<char16_t>));
    WriteForward(in, size, additions, reinterpret_cast<char16_t*>(written.data()));
    written.resize(qsizetype(length));

    if (text.runs().empty()) {
        text = AttributedString(written, {});
        return;
    }
    const std::vector<long>& newStarts = additions.NewStarts();
    // Every run keeps at least its own characters, so none becomes empty and neighbours still
    // differ: the runs carry over as they are, at their new starts.
    std::vector<AttributedString::Run> newRuns;
    newRuns.reserve(newStarts.size());
    for (std::size_t i = 0; i < newStarts.size(); ++i) {
        const long end = i + 1 < newStarts.size() ? newStarts[i + 1] : length;
        if (end > newStarts[i])
            newRuns.push_back({qsizetype(newStarts[i]), qsizetype(end - newStarts[i]), text.runs()[i].attributes});
    }
    text = AttributedString::fromRuns(std::move(written), std::move(newRuns));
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
    Additions additions(size, std::move(starts), false);
    Scan<RomanSet>(reinterpret_cast<const unsigned char*>(*text), size, level, operation, false, additions);
    additions.Finish();
    const long length = size + additions.Added();
    if (length != size) {
        // The text is rewritten in place once it has the room; a handle that cannot grow
        // keeps its text.
        SetHandleSize(text, Size(length));
        if (MemError() != noErr || long(GetHandleSize(text)) != length) {
            const OSErr error = MemError();
            throw long(error != noErr ? long(error) : long(memFullErr));
        }
        WriteInPlace(reinterpret_cast<unsigned char*>(*text), size, additions);
    }
    const std::vector<long>& newStarts = additions.NewStarts();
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
