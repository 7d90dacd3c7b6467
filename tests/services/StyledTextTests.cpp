// Classic 'styl' records: the reader's checks, the stream's appends and inserts, run search
// and deletion.

#include "services/StyledTextReader.h"
#include "services/StyledTextStream.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const TextStyle kStyleA{4, 0, 0, 12, {0, 0, 0}};
const TextStyle kStyleB{4, 0x01, 0, 12, {65535, 0, 0}};

struct Handles {
    Handle text = nullptr;
    Handle styles = nullptr;
    ~Handles()
    {
        DisposeHandle(text);
        DisposeHandle(styles);
    }
};

Handle MakeHandle(const std::string& bytes)
{
    Handle handle = NewHandle(Size(bytes.size()));
    std::memcpy(*handle, bytes.data(), bytes.size());
    return handle;
}

// A style handle with runs at the given starts (all of style A but for their font number).
Handle MakeStyles(const std::vector<SInt32>& starts, SInt16 storedCount = -1)
{
    Handle styles = NewHandleClear(Size(2 + 20 * starts.size()));
    StyleRecords::SetStoredCount(styles, storedCount >= 0 ? storedCount : SInt16(starts.size()));
    for (size_t i = 0; i < starts.size(); ++i) {
        ScrpSTElement record{starts[i], 14, 11, SInt16(i + 1), 0, 0, 12, {0, 0, 0}};
        StyleRecords::Write(styles, long(i), record);
    }
    return styles;
}

std::vector<SInt32> Starts(Handle styles)
{
    std::vector<SInt32> starts;
    for (long i = 0; i < StyleRecords::UsableCount(styles); ++i)
        starts.push_back(StyleRecords::StartOf(styles, i));
    return starts;
}

std::string TextOf(Handle text)
{
    return std::string(*text, size_t(GetHandleSize(text)));
}

long ReaderError(Handle text, Handle styles)
{
    try {
        StyledTextReader reader(text, styles, false);
        return noErr;
    } catch (long error) {
        return error;
    }
}

}  // namespace

TEST(StyledTextReader, RefusesUnsoundStyleData)
{
    Handles h;
    h.text = MakeHandle(std::string(30, 'x'));
    const struct {
        const char* what;
        std::vector<SInt32> starts;
        SInt16 storedCount;
        long expected;
    } cases[] = {
        {"empty table", {}, 0, noErr},
        {"sound runs", {0, 10, 20}, -1, noErr},
        {"run at the very end", {0, 30}, -1, noErr},
        {"count differs from size", {0}, 2, paramErr},
        {"first run not at 0", {5, 10}, -1, paramErr},
        {"starts fall", {0, 20, 10}, -1, paramErr},
        {"start beyond the text", {0, 31}, -1, paramErr},
        {"negative start", {0, -4}, -1, paramErr},
    };
    for (const auto& c : cases) {
        Handle styles = MakeStyles(c.starts, c.storedCount);
        EXPECT_EQ(ReaderError(h.text, styles), c.expected) << c.what;
        DisposeHandle(styles);
    }
    EXPECT_EQ(ReaderError(h.text, nullptr), paramErr);
    Handle odd = NewHandleClear(23);
    EXPECT_EQ(ReaderError(h.text, odd), paramErr);
    DisposeHandle(odd);
}

TEST(StyledTextReader, WalksRunsAndBytes)
{
    Handles h;
    h.text = MakeHandle("aaabbbbcc");
    h.styles = MakeStyles({0, 3, 7});
    StyledTextReader reader(h.text, h.styles, false);
    EXPECT_EQ(reader.GetRunCount(), 3);
    std::vector<long> lengths{reader.GetRunLength()};
    while (reader.NextRun())
        lengths.push_back(reader.GetRunLength());
    EXPECT_EQ(lengths, (std::vector<long>{3, 4, 2}));
    reader.SetOffset(0);
    std::string bytes(1, char(reader.GetChar()));
    std::vector<long> runs{reader.GetRunIndex()};
    while (reader.NextChar()) {
        bytes += char(reader.GetChar());
        runs.push_back(reader.GetRunIndex());
    }
    EXPECT_EQ(bytes, "aaabbbbcc");
    EXPECT_EQ(runs, (std::vector<long>{0, 0, 0, 1, 1, 1, 1, 2, 2}));
    reader.SetOffset(5);
    EXPECT_EQ(reader.GetRunIndex(), 1);
}

TEST(StyledTextRuns, FindStyleRun)
{
    Handle styles = MakeStyles({0, 10, 20});
    EXPECT_EQ(FindStyleRun(0, 25, styles), 2);
    EXPECT_EQ(FindStyleRun(0, 10, styles), 1);
    EXPECT_EQ(FindStyleRun(0, 9, styles), 0);
    EXPECT_EQ(FindStyleRun(0, -1, styles), -1);
    EXPECT_EQ(FindStyleRun(5, 1, styles), -1);
    DisposeHandle(styles);
}

TEST(StyledTextRuns, DeleteStyledText)
{
    const struct {
        long start, end;
        std::vector<SInt32> starts;
        long size;
    } cases[] = {
        {5, 25, {0, 5}, 10},
        {5, 15, {0, 5, 10}, 20},
        {0, 10, {0, 10}, 20},
        {0, 30, {0}, 0},
        {25, 40, {0, 10, 20}, 25},  // clamped to the text
    };
    for (const auto& c : cases) {
        Handles h;
        h.text = MakeHandle(std::string(10, 'a') + std::string(10, 'b') + std::string(10, 'c'));
        h.styles = MakeStyles({0, 10, 20});
        DeleteStyledText(h.text, h.styles, c.start, c.end);
        EXPECT_EQ(Starts(h.styles), c.starts) << c.start << "-" << c.end;
        EXPECT_EQ(GetHandleSize(h.text), c.size);
        EXPECT_EQ(StyleRecords::Validate(h.styles, GetHandleSize(h.text)), noErr);
    }
}

TEST(StyledTextStream, AppendMergesEqualStyles)
{
    StyledTextStream stream;
    stream.Append("ab", kStyleA);
    stream.Append("cd", kStyleA);
    stream.Append("ef", kStyleB);
    stream.Compact();
    EXPECT_EQ(TextOf(stream.GetTextHandle()), "abcdef");
    EXPECT_EQ(Starts(stream.GetStylesHandle()), (std::vector<SInt32>{0, 4}));
    EXPECT_EQ(GetHandleSize(stream.GetTextHandle()), stream.GetTextSize());
    EXPECT_EQ(GetHandleSize(stream.GetStylesHandle()), stream.GetStylesSize());
    EXPECT_GT(StyleRecords::Read(stream.GetStylesHandle(), 0).scrpHeight, 0);
}

TEST(StyledTextStream, FirstRunStartsAtZeroAfterUnstyledText)
{
    StyledTextStream stream;
    stream.Insert("plain", 0);
    stream.Append("x", kStyleA);
    stream.Compact();
    EXPECT_EQ(Starts(stream.GetStylesHandle()), (std::vector<SInt32>{0}));
}

TEST(StyledTextStream, Inserts)
{
    const struct {
        const char* what;
        bool styled;
        long offset;
        std::vector<SInt32> starts;
    } cases[] = {
        {"unstyled at a run start joins that run", false, 10, {0, 10}},
        {"unstyled inside the first run", false, 5, {0, 13}},
        {"styled at a run start goes before it", true, 10, {0, 10, 13}},
        {"styled inside a run splits it", true, 5, {0, 5, 8, 13}},
        {"styled at the end follows the last run", true, 20, {0, 10, 20}},
    };
    for (const auto& c : cases) {
        Handles h;
        h.text = MakeHandle(std::string(20, 'a'));
        h.styles = MakeStyles({0, 10});
        StyledTextStream stream(h.text, h.styles, false);
        if (c.styled)
            stream.Insert("xyz", kStyleB, c.offset);
        else
            stream.Insert("xyz", c.offset);
        stream.Compact();
        h.text = stream.GetTextHandle();
        h.styles = stream.GetStylesHandle();
        stream.DisposeHandles();
        EXPECT_EQ(Starts(h.styles), c.starts) << c.what;
        EXPECT_EQ(TextOf(h.text).substr(size_t(c.offset), 3), "xyz") << c.what;
        EXPECT_EQ(StyleRecords::Validate(h.styles, GetHandleSize(h.text)), noErr) << c.what;
    }
}

TEST(StyledTextStream, ResetStartsOverEmpty)
{
    StyledTextStream stream;
    stream.Append("abc", kStyleA);
    stream.Reset();
    EXPECT_EQ(stream.GetTextSize(), 0);
    EXPECT_EQ(stream.GetStylesSize(), 2);
}

// A styled insert into a stream over empty handles begins a sound style table.
TEST(StyledTextStream, StyledInsertOverEmptyHandlesMakesASoundTable)
{
    Handles h;
    h.text = NewHandle(0);
    h.styles = NewHandle(0);
    {
        StyledTextStream stream(h.text, h.styles, false);
        stream.Insert(std::string_view("abc"), kStyleB, 0);
        stream.Insert(std::string_view("xy"), kStyleA, 0);
        stream.Compact();
        stream.DisposeHandles();
    }
    EXPECT_EQ(TextOf(h.text), "xyabc");
    EXPECT_EQ(GetHandleSize(h.styles), 2 + 2 * 20);
    StyledTextReader reader(h.text, h.styles, false);
    EXPECT_EQ(reader.GetRunCount(), 2);
    EXPECT_EQ(Starts(h.styles), (std::vector<SInt32>{0, 2}));
}
