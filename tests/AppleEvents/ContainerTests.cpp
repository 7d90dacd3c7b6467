// Descriptors, lists and records: building, reading by index and keyword, and the statuses of
// reads that can't be served.

#include "AETestSupport.h"

#include "AppleEvents/AEConstants.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

using namespace aetest;

namespace {

// Builds descriptors, lists and records through the library's calls, changes them, and checks what
// later reads return and which status each refused call gives. LongAt, Count and LongField wrap
// the common reads and check the status themselves, so a test compares only the value. Damaged or
// unusual records are made from raw bytes, by RecordBytes or by cutting the last byte off a good
// record, and are then read through the same calls.
SInt32 LongAt(const AEDesc& list, long index, AEKeyword* keyword = nullptr)
{
    SInt32 value = 0;
    DescType type = 0;
    Size size = 0;
    EXPECT_EQ(AEGetNthPtr(&list, index, typeSInt32, keyword, &type, &value, sizeof value, &size),
              noErr);
    return value;
}

// Starts at -1 so that a call that fails without setting the count cannot pass for an empty list.
long Count(const AEDesc& list)
{
    long count = -1;
    EXPECT_EQ(AECountItems(&list, &count), noErr);
    return count;
}

// A record's bytes written out by hand, so that keywords may repeat, which no call makes.
std::string RecordBytes(std::initializer_list<std::pair<AEKeyword, SInt32>> fields)
{
    std::string bytes;
    // Writes the most significant byte first on any machine, so 0xAE726563 comes out as AE 72 65
    // 63. The marker, the field count and each field's keyword, type and size go through it, while
    // the value itself is appended in host order.
    auto put32 = [&bytes](UInt32 value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += char(value >> shift);
    };
    put32(0xAE726563);  // "\xAErec"
    put32(UInt32(fields.size()));
    for (const auto& [keyword, value] : fields) {
        put32(keyword);
        put32(typeSInt32);
        put32(sizeof value);
        bytes += Bin(value);
    }
    return bytes;
}

// The expected status is a parameter, so a call can be made for its status alone and its result
// ignored. The value starts at zero in case a failed read leaves it untouched.
SInt32 LongField(const AEDesc& record, AEKeyword keyword, OSErr expected = noErr)
{
    SInt32 value = 0;
    DescType type = 0;
    Size size = 0;
    EXPECT_EQ(AEGetKeyPtr(&record, keyword, typeSInt32, &type, &value, sizeof value, &size),
              expected);
    return value;
}

}  // namespace

// The type is kept although there is nothing to store, so a null data handle does not by itself
// mean a null descriptor.
TEST(Descriptors, ZeroBytesMakeADescriptorWithoutData)
{
    Desc desc = Make(typeUnicodeText, "");
    EXPECT_EQ(desc.descriptorType, typeUnicodeText);
    EXPECT_EQ(desc.dataHandle, nullptr);
    EXPECT_EQ(AEGetDescDataSize(&desc), 0);
}

TEST(Descriptors, DuplicateIsIndependentAndDataReadsAreBounded)
{
    Desc original = Text("hello");
    Desc copy;
    ASSERT_EQ(AEDuplicateDesc(&original, &copy), noErr);
    ASSERT_EQ(AEReplaceDescData(typeChar, "bye", 3, &original), noErr);
    EXPECT_EQ(copy.Bytes(), "hello");
    EXPECT_EQ(original.Bytes(), "bye");

    char buffer[4] = {'x', 'x', 'x', 'x'};
    // Asks for 3 of the 5 bytes. The last "x" must survive, which shows that the copy stops at the
    // given size and adds no terminator.
    ASSERT_EQ(AEGetDescData(&copy, buffer, 3), noErr);
    EXPECT_EQ(std::string(buffer, 4), "helx");
}

TEST(Descriptors, ContainerTypesNeedContainerBytes)
{
    Desc bad;
    EXPECT_EQ(AECreateDesc(typeAEList, "not a list", 10, &bad), errAECorruptData);
    EXPECT_EQ(bad.descriptorType, typeNull);

    // An empty list still has bytes of its own, and they are enough to rebuild it.
    Desc list = ListOf({});
    const std::string bytes = list.Bytes();
    Desc rebuilt;
    EXPECT_EQ(AECreateDesc(typeAEList, bytes.data(), Size(bytes.size()), &rebuilt), noErr);
    EXPECT_EQ(Count(rebuilt), 0);
}

// Index 0 appends, and so does count + 1. With four items present, index 6 would leave a gap at 5
// and is refused, as is a negative index.
TEST(Lists, PutByIndexAppendsReplacesAndRefusesGaps)
{
    Desc list;
    ASSERT_EQ(AECreateList(nullptr, 0, false, &list), noErr);
    EXPECT_EQ(list.descriptorType, typeAEList);
    for (SInt32 v : {10, 20, 30})
        ASSERT_EQ(AEPutPtr(&list, 0, typeSInt32, &v, sizeof v), noErr);
    SInt32 v = 40;
    ASSERT_EQ(AEPutPtr(&list, 4, typeSInt32, &v, sizeof v), noErr);  // count + 1 appends
    v = 21;
    ASSERT_EQ(AEPutPtr(&list, 2, typeSInt32, &v, sizeof v), noErr);  // replaces
    EXPECT_EQ(AEPutPtr(&list, 6, typeSInt32, &v, sizeof v), errAEIllegalIndex);
    EXPECT_EQ(AEPutPtr(&list, -1, typeSInt32, &v, sizeof v), errAEIllegalIndex);

    ASSERT_EQ(Count(list), 4);
    AEKeyword keyword = 0;
    EXPECT_EQ(LongAt(list, 1, &keyword), 10);
    // List items have no keyword, so the out value is set to typeWildCard instead of keeping its
    // old content.
    EXPECT_EQ(keyword, typeWildCard);
    EXPECT_EQ(LongAt(list, 2), 21);
    EXPECT_EQ(LongAt(list, 4), 40);

    ASSERT_EQ(AEDeleteItem(&list, 1), noErr);
    EXPECT_EQ(Count(list), 3);
    // Deleting closes the gap: the former item 2, now holding 21, becomes item 1.
    EXPECT_EQ(LongAt(list, 1), 21);
}

TEST(Lists, ReadsOutsideTheListFail)
{
    Desc one = Long(1);
    Desc list = ListOf({&one});
    Desc out;
    // Index 0 means "append" only when putting. For a read it is outside the list, as is count +
    // 1.
    EXPECT_EQ(AEGetNthDesc(&list, 0, typeWildCard, nullptr, &out), errAEIllegalIndex);
    EXPECT_EQ(AEGetNthDesc(&list, 2, typeWildCard, nullptr, &out), errAEIllegalIndex);
    EXPECT_EQ(AEDeleteItem(&list, 2), errAEIllegalIndex);
    EXPECT_EQ(out.descriptorType, typeNull);

    // Not a container at all, and a keyed call on a list.
    long count = 7;
    EXPECT_EQ(AECountItems(&one, &count), errAENotAEDesc);
    EXPECT_EQ(AEGetNthDesc(&one, 1, typeWildCard, nullptr, &out), errAENotAEDesc);
    EXPECT_EQ(AEPutKeyDesc(&list, pName, &one), errAEWrongDataType);
    // No bytes at all is not the same as an empty list: counting is refused here, while ListOf({})
    // counts 0.
    Desc noData = Make(typeAEList, "");
    EXPECT_EQ(AECountItems(&noData, &count), errAENotAEDesc);
}

TEST(Lists, ItemsAreCoercedOnTheWayOutAndSizesReportTheStoredItem)
{
    Desc text = Text("12");
    Desc list = ListOf({&text});
    EXPECT_EQ(LongAt(list, 1), 12);
    DescType type = 0;
    Size size = 0;
    // Reports the item as stored, two bytes of text, and not the four bytes it takes as a
    // typeSInt32.
    ASSERT_EQ(AESizeOfNthItem(&list, 1, &type, &size), noErr);
    EXPECT_EQ(type, typeChar);
    EXPECT_EQ(size, 2);
    Desc out;
    EXPECT_EQ(AEGetNthDesc(&list, 1, typeRGBColor, nullptr, &out), errAECoercionFail);
}

TEST(Lists, ReadsStayRightWhileTheListChanges)
{
    // Walks resume from the last item found; a change or a new list in the same memory must
    // not send them to a stale place.
    Desc list = ListOf({});
    for (SInt32 v = 1; v <= 5; ++v)
        ASSERT_EQ(AEPutPtr(&list, 0, typeSInt32, &v, sizeof v), noErr);
    // Leaves the walk's remembered place at item 4, which the longer first item put next pushes
    // further along.
    EXPECT_EQ(LongAt(list, 4), 4);
    Desc longText = Text("a much longer first item");
    ASSERT_EQ(AEPutDesc(&list, 1, &longText), noErr);
    EXPECT_EQ(LongAt(list, 4), 4);
    EXPECT_EQ(LongAt(list, 5), 5);
    EXPECT_EQ(LongAt(list, 2), 2);
    ASSERT_EQ(AEDeleteItem(&list, 3), noErr);
    // The list is now the long text, 2, 4, 5, so item 4 is the former item 5.
    EXPECT_EQ(LongAt(list, 4), 5);

    // Each list is disposed of at the end of its round, so the next may get the same memory.
    // Rounds alternate between 4-byte numbers and texts of 10 to 14 bytes, so an item place left
    // over from the previous list would report the wrong size. Item 4 has v = 13, hence 13 bytes
    // in the text round.
    for (int round = 0; round < 3; ++round) {
        Desc other = ListOf({});
        for (SInt32 v = 10; v <= 14; ++v) {
            std::string bytes = round % 2 ? std::string(std::size_t(v), 'x') : Bin(v);
            ASSERT_EQ(AEPutPtr(&other, 0, round % 2 ? typeChar : typeSInt32, bytes.data(),
                               Size(bytes.size())), noErr);
        }
        Size size = 0;
        ASSERT_EQ(AESizeOfNthItem(&other, 4, nullptr, &size), noErr);
        EXPECT_EQ(size, round % 2 ? 13 : 4);
    }
}

TEST(Lists, AListCanHoldACopyOfItself)
{
    Desc one = Long(1);
    Desc list = ListOf({&one});
    // The put has to take the list's value before it changes it, so the new item is the list as it
    // was, [1].
    ASSERT_EQ(AEPutDesc(&list, 0, &list), noErr);
    EXPECT_EQ(list.Print(), "[1, [1]]");
}

TEST(Lists, NestingIsLimited)
{
    Desc list = ListOf({});
    OSErr err = noErr;
    int depth = 1;
    // Each pass wraps the list in one more. The put that would make level 129 fails, which leaves
    // depth at 128, and the bound of 1000 ends the loop if nothing is ever refused.
    while (depth < 1000) {
        Desc outer = ListOf({});
        err = AEPutDesc(&outer, 0, &list);
        if (err)
            break;
        // The move swaps the two, so the inner list is disposed of with outer at the end of the
        // pass.
        list = std::move(outer);
        ++depth;
    }
    EXPECT_EQ(err, errAECorruptData);
    EXPECT_EQ(depth, 128);
}

TEST(Records, KeyedFieldsReplaceInPlaceAndReadByIndexWithKeywords)
{
    Desc fred = Text("Fred"), one = Long(1), two = Long(2);
    Desc record = RecordOf({{pName, &fred}, {FOUR_CHAR_CODE("cnt "), &one}});
    // The new value has another type and size, yet the field keeps its position and no second
    // 'pnam' appears.
    ASSERT_EQ(AEPutKeyDesc(&record, pName, &two), noErr);
    EXPECT_EQ(record.Print(), "{'pnam':2, 'cnt ':1}");

    AEKeyword keyword = 0;
    Desc field;
    ASSERT_EQ(AEGetNthDesc(&record, 2, typeWildCard, &keyword, &field), noErr);
    EXPECT_EQ(keyword, FOUR_CHAR_CODE("cnt "));

    DescType type = 0;
    Size size = 0;
    ASSERT_EQ(AESizeOfKeyDesc(&record, pName, &type, &size), noErr);
    EXPECT_EQ(type, typeSInt32);
    EXPECT_EQ(size, 4);

    ASSERT_EQ(AEDeleteKeyDesc(&record, pName), noErr);
    EXPECT_EQ(AEGetKeyDesc(&record, pName, typeWildCard, field.Out()), errAEDescNotFound);
    EXPECT_EQ(AEDeleteKeyDesc(&record, pName), errAEDescNotFound);
    // A record takes fields by keyword only, so even index 0, which appends to a list, is refused.
    EXPECT_EQ(AEPutPtr(&record, 0, typeChar, "x", 1), errAEWrongDataType);
    EXPECT_EQ(record.Print(), "{'cnt ':1}");
}

TEST(Records, AKeywordNamesItsFirstFieldAndDamageBeyondItIsReportedToLaterLookups)
{
    const AEKeyword kCount = FOUR_CHAR_CODE("cnt "), kOther = FOUR_CHAR_CODE("othr");
    Desc record = Make(typeAERecord, RecordBytes({{pName, 1}, {kCount, 2}, {pName, 3}}));
    EXPECT_EQ(LongField(record, pName), 1);
    const SInt32 nine = 9, four = 4;
    // Replaces the first 'pnam' and leaves the later one at 3. The next put finds no field with
    // its keyword and appends one.
    ASSERT_EQ(AEPutKeyPtr(&record, pName, typeSInt32, &nine, sizeof nine), noErr);
    ASSERT_EQ(AEPutKeyPtr(&record, kOther, typeSInt32, &four, sizeof four), noErr);
    EXPECT_EQ(record.Bytes(), RecordBytes({{pName, 9}, {kCount, 2}, {pName, 3}, {kOther, 4}}));

    // The last field runs past the end: what lies before it still reads, nothing else does,
    // and a put that would have to walk past it leaves the bytes alone.
    std::string cut = RecordBytes({{pName, 1}, {kCount, 2}});
    cut.pop_back();
    // The type is 'cusr' because creating a container type checks the bytes, as the list test
    // above shows. The last field still claims four bytes while only three are left.
    Desc damaged = Make(FOUR_CHAR_CODE("cusr"), cut);
    EXPECT_EQ(LongField(damaged, pName), 1);
    LongField(damaged, kCount, errAECorruptData);
    // This keyword is nowhere in the record, but the search cannot get past the damage to
    // establish that, so the answer is errAECorruptData and not errAEDescNotFound.
    LongField(damaged, kOther, errAECorruptData);
    EXPECT_EQ(AEPutKeyPtr(&damaged, kOther, typeSInt32, &four, sizeof four), errAECorruptData);
    EXPECT_EQ(damaged.Bytes(), cut);
}

TEST(Records, RecordShapedValuesAreRecognisedByTheirData)
{
    Desc fred = Text("Fred");
    Desc record = RecordOf({{pName, &fred}});
    Desc list = ListOf({&fred});
    EXPECT_TRUE(AECheckIsRecord(&record));
    EXPECT_FALSE(AECheckIsRecord(&list));
    EXPECT_FALSE(AECheckIsRecord(&fred));

    // The same data under another type is still a record, readable by keyword.
    Desc shaped = Make(FOUR_CHAR_CODE("cusr"), record.Bytes());
    EXPECT_TRUE(AECheckIsRecord(&shaped));
    Desc name;
    ASSERT_EQ(AEGetKeyDesc(&shaped, pName, typeChar, &name), noErr);
    EXPECT_EQ(name.Bytes(), "Fred");

    // Bytes that begin like a record but are cut short are just data.
    std::string cut = record.Bytes();
    cut.pop_back();
    Desc damaged = Make(FOUR_CHAR_CODE("cusr"), cut);
    EXPECT_FALSE(AECheckIsRecord(&damaged));
    // The only field is the one cut short, so nothing before the damage can be read, unlike in the
    // previous test.
    EXPECT_EQ(AEGetKeyDesc(&damaged, pName, typeWildCard, name.Out()), errAECorruptData);
}
