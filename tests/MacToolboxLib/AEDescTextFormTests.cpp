// The text form of descriptor trees: what is written, what reads back, and what the reader
// does with text that is not well formed.

#include "MacToolboxLib/AEDescTextForm.h"

#include "CAEDescTestSupport.h"

#include "CarbonCore/MacMemory.h"

#include <gtest/gtest.h>

using namespace descriptors;

namespace {

// Both codes end in a space, so their text forms end in 20: 0x6f6e6520 and 0x74776f20.
constexpr AEKeyword kOne = FOUR_CHAR_CODE("one ");
constexpr AEKeyword kTwo = FOUR_CHAR_CODE("two ");

// The caller of FlattenAEDesc owns the returned handle. The text is copied by the handle's size,
// not up to a terminating zero, before the handle is disposed.
std::string Flatten(const CAEDescReader& desc)
{
    Handle text = FlattenAEDesc(desc);
    std::string result(*text, std::size_t(GetHandleSize(text)));
    DisposeHandle(text);
    return result;
}

// Starts from a null descriptor, so text in which no value begins gives a null result. A refusal
// passes through to the caller as an exception.
CAEDesc Inflate(std::string_view text, bool addToRecord = false)
{
    CAEDesc result;
    InflateAEDesc(text.data(), long(text.size()), result, addToRecord);
    return result;
}

// Numbers spelled with the bytes of a big-endian machine, so the text is the same everywhere.
CAEDesc BigEndianLong(UInt32 value)
{
    // Most significant byte first: 10 becomes 00 00 00 0A and is written as 0x0000000A.
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return Bytes(typeSInt32, std::string_view(bytes, 4));
}

// 0x6c6f6e67 is the four characters 'long', the code of typeSInt32.
const char kListOfOneAndTwo[] = "[0x6c6f6e67(0x00000001), 0x6c6f6e67(0x00000002)]";

TEST(AEDescTextForm, WritesListsRecordsAndLeaves)
{
    EXPECT_EQ(Flatten(List(BigEndianLong(1), BigEndianLong(2))), kListOfOneAndTwo);
    EXPECT_EQ(Flatten(List()), "[]");
    EXPECT_EQ(Flatten(Record()), "{}");
    // A null descriptor is still written as a leaf: its type code, then the 0x prefix with no
    // digits after it.
    EXPECT_EQ(Flatten(CAEDesc()), "0x6e756c6c(0x)");
    EXPECT_EQ(Flatten(Record(Field{kOne, Text("A")}, Field{kTwo, List()})),
              "{0x6f6e6520:0x54455854(0x41), 0x74776f20:[]}");
}

TEST(AEDescTextForm, WritesAnEventWithItsAttributes)
{
    CAEDesc event;
    ASSERT_EQ(AECreateAppleEvent(FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("getd"), nullptr, 7, 0,
                                 &event),
              noErr);
    event.SetParameter(keyDirectObject, Text("x"));
    const std::string text = Flatten(event);
    // rfind from position 0 matches only at the start. Parameters join key and value with ":" and
    // come first; attributes follow with "$". The searches stop before the numbers, whose digits
    // would depend on the machine's byte order.
    EXPECT_EQ(text.rfind("core/getd{0x2d2d2d2d:0x54455854(0x78), 0x7472616e$", 0), 0u) << text;
    EXPECT_NE(text.find(", 0x72746964$0x6c6f6e67("), std::string::npos) << text;
    EXPECT_NE(text.find(", 0x6576636c$0x74797065("), std::string::npos) << text;
    EXPECT_EQ(text.back(), '}');

    // The braces part fills an existing event.
    CAEDesc copy;
    ASSERT_EQ(AECreateAppleEvent(FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("getd"), nullptr, 7, 0,
                                 &copy),
              noErr);
    // Cuts off the "core/getd" prefix, so that the text begins as a record. Passing true then adds
    // its fields to the event, which keeps its own type instead of becoming a plain record.
    const std::string braces = text.substr(text.find('{'));
    InflateAEDesc(braces.data(), long(braces.size()), copy, true);
    EXPECT_EQ(copy.GetType(), typeAppleEvent);
    CAEDesc parameter;
    copy.GetProperty(keyDirectObject, parameter, typeWildCard);
    EXPECT_EQ(DataOf(parameter), "x");
}

TEST(AEDescTextForm, RoundTripsATree)
{
    // Covers a negative number, text outside ASCII, empty containers, leaves without data and a
    // record with a type of its own. Long may use the machine's byte order here, since the text is
    // not compared with a literal.
    const CAEDesc tree =
        Record(Field{kOne, List(Long(-1), Unicode(u"\u00E9t\u00E9"), List(), Record())},
               Field{kTwo, Record(Field{kOne, Bytes(typeType, "")}, Field{kTwo, Text("")})},
               Field{FOUR_CHAR_CODE("obj "),
                     RecordShaped(typeObjectSpecifier, Field{keyAEKeyForm, Code(typeEnumerated, "name")})});
    const std::string text = Flatten(tree);
    const CAEDesc back = Inflate(text);
    EXPECT_TRUE(back == tree) << text;
    EXPECT_EQ(Flatten(back), text);
}

// The expected value is a function, so each descriptor is built when its row runs, not while the
// table is being filled.
struct ReadCase {
    const char* text;
    std::function<CAEDesc()> expected;
};

TEST(AEDescTextForm, ReadsWellFormedText)
{
    // Blanks may stand even between hex digits. An odd last digit is dropped, so "0x0102 3" gives
    // the two bytes 01 02. Text after the first whole value is ignored, and a list that breaks off
    // after an item or its comma counts as ended.
    const ReadCase cases[] = {
        {kListOfOneAndTwo, [] { return List(BigEndianLong(1), BigEndianLong(2)); }},
        {" [ 0x6c 6f\t6e67 ( 0x 0 0 0\t0 0 0 0 1 ) ,0x6c6f6e67(0x00000002) ] ",
         [] { return List(BigEndianLong(1), BigEndianLong(2)); }},
        {"[0x6C6F6E67(0x0000000A)]", [] { return List(BigEndianLong(10)); }},
        {"[]", [] { return List(); }},
        {"{}", [] { return Record(); }},
        {"0x6c6f6e67()", [] { return Bytes(typeSInt32, ""); }},
        {"0x6c6f6e67(0x0102 3)", [] { return Bytes(typeSInt32, "\x01\x02"); }},
        {"0x123454455854(0x41)", [] { return Text("A"); }},  // only the last eight digits count
        {"0x54455854(0x41) trailing text", [] { return Text("A"); }},
        {"{0x6f6e6520:0x54455854(0x41),0x74776f20 : []}",
         [] { return Record(Field{kOne, Text("A")}, Field{kTwo, List()}); }},
        {"[0x6c6f6e67(0x00000001), ", [] { return List(BigEndianLong(1)); }},
        {"[0x6c6f6e67(0x00000001)", [] { return List(BigEndianLong(1)); }},
    };
    for (const ReadCase& row : cases) {
        SCOPED_TRACE(row.text);
        CAEDesc result;
        // ASSERT leaves the whole test at the first row that throws, since there would be no
        // result to compare.
        ASSERT_EQ(ThrownStatus([&] { result = Inflate(row.text); }), 0);
        const CAEDesc expected = row.expected();
        EXPECT_EQ(result.GetType(), expected.GetType());
        EXPECT_TRUE(result == expected) << Flatten(result);
    }
}

TEST(AEDescTextForm, TextWhereNoValueBeginsLeavesTheResult)
{
    // A type code without parentheses is no value. At the top level that leaves the result alone
    // without an error; inside a list the same text is refused, as the next test shows.
    for (std::string_view text : {"", "   ", "0x6c6f6e67", "hello"}) {
        CAEDesc result = Text("kept");
        InflateAEDesc(text.data(), long(text.size()), result, false);
        EXPECT_EQ(DataOf(result), "kept") << text;
    }
}

// An item that is no value is refused: it must not repeat the item before it.
TEST(AEDescTextForm, MalformedItemsFailWithCoercionFail)
{
    // A list may break off after an item, but a bare "[" is refused, and so is a second comma.
    // Capital hex digits are accepted, while a capital X in the prefix is not.
    for (std::string_view text :
         {"[0x6c6f6e67(0x00000001), 0x6c6f6e67]", "[zz]", "[", "{0x6f6e6520:}",
          "{0x6f6e6520:0x54455854(0x41), 0x74776f20:0x54455854}", "[0x6c6f6e67(0x01),,]",
          "[0X6C6F6E67(0x00000001)]" /* "0X" is no code prefix */}) {
        CAEDesc result;
        EXPECT_EQ(ThrownStatus([&] {
                      InflateAEDesc(text.data(), long(text.size()), result, false);
                  }),
                  errAECoercionFail)
            << text;
    }
    // What was read before the failure stays.
    CAEDesc result;
    const std::string_view text = "[0x6c6f6e67(0x00000001), 0x6c6f6e67]";
    // The status is ignored because only the result matters here: the first item was stored before
    // the second was refused.
    ThrownStatus([&] { InflateAEDesc(text.data(), long(text.size()), result, false); });
    EXPECT_TRUE(result == List(BigEndianLong(1)));
}

TEST(AEDescTextForm, DeepNestingIsRefusedNotOverflowed)
{
    // The brackets are balanced, so depth alone is the reason for the refusal. Reading must end in
    // an error before 100000 levels can exhaust the stack.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    CAEDesc result;
    EXPECT_EQ(ThrownStatus([&] { InflateAEDesc(deep.data(), long(deep.size()), result, false); }),
              errAECoercionFail);
}

TEST(AEDescTextForm, RecordTextAddsToAnExistingRecordWhenAsked)
{
    const std::string_view text = "{0x74776f20:0x54455854(0x42)}";
    CAEDesc record = Record(Field{kOne, Text("A")});
    // With true the new field joins the one already there; with false, below, the old content is
    // replaced. A list cannot take a keyed field, so even with true it gives way to a new record.
    InflateAEDesc(text.data(), long(text.size()), record, true);
    EXPECT_TRUE(record == Record(Field{kOne, Text("A")}, Field{kTwo, Text("B")}));

    InflateAEDesc(text.data(), long(text.size()), record, false);
    EXPECT_TRUE(record == Record(Field{kTwo, Text("B")}));

    CAEDesc list = List(Long(1));
    InflateAEDesc(text.data(), long(text.size()), list, true);
    EXPECT_EQ(list.GetType(), typeAERecord);
}

TEST(AEDescTextForm, HandleFormKeepsTheHandleState)
{
    const std::string text = kListOfOneAndTwo;
    Handle handle = NewHandle(Size(text.size()));
    std::memcpy(*handle, text.data(), text.size());
    // Marks the handle purgeable, so its state differs from that of a fresh handle and a reader
    // that merely reset the flags would be noticed.
    HPurge(handle);
    const SInt8 state = HGetState(handle);
    CAEDesc result;
    InflateAEDesc(handle, result, false);
    EXPECT_TRUE(result == List(BigEndianLong(1), BigEndianLong(2)));
    EXPECT_EQ(HGetState(handle), state);

    // Also when reading fails.
    SetHandleSize(handle, 3);
    // The handle is dereferenced again because resizing may move its block. "[zz" makes the reader
    // throw, so the state must also be restored on the way out of a failure.
    std::memcpy(*handle, "[zz", 3);
    EXPECT_EQ(ThrownStatus([&] { InflateAEDesc(handle, result, false); }), errAECoercionFail);
    EXPECT_EQ(HGetState(handle), state);
    DisposeHandle(handle);
}

}  // namespace
