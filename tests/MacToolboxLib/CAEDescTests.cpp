// The descriptor classes: ownership, setting, the three kinds of coercion, walking lists,
// records and events, and the constant descriptors.

#include "CAEDescTestSupport.h"

#include "CarbonCore/MacMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

using namespace descriptors;

namespace {

constexpr AEKeyword kName = FOUR_CHAR_CODE("pnam");
// Serves as the second field in the record tests, and as the keyword that is not found in a record
// holding only kName.
constexpr AEKeyword kSize = FOUR_CHAR_CODE("ptsz");

// A descriptor disposes of its data, so an implicit copy would leave two owners of one handle.
// Duplicating is done by calling Copy, which can be seen in the code.
static_assert(!std::is_copy_constructible_v<CAEDesc>);
static_assert(!std::is_copy_assignable_v<CAEDesc>);
static_assert(std::is_nothrow_move_constructible_v<CAEDesc>);
// The reader adds no storage of its own to the platform's AEDesc; a new data member or a virtual
// function would break this assertion.
static_assert(sizeof(CAEDescReader) == sizeof(AEDesc));

// Makes a descriptor that has a type but no data, which is not the same as the null descriptor.
// Many edge cases below depend on that difference.
CAEDesc NoDataOfType(DescType type)
{
    CAEDesc desc;
    desc.Set(type, nullptr, 0);
    return desc;
}

TEST(CAEDesc, DefaultIsEmptyAndFreeLeavesItSo)
{
    CAEDesc desc;
    EXPECT_EQ(desc.GetType(), typeNull);
    EXPECT_FALSE(desc.HasData());
    EXPECT_TRUE(desc.EmptyList());
    EXPECT_EQ(desc.CopyHandle(), nullptr);
    desc.Free();
    EXPECT_EQ(desc.GetType(), typeNull);

    // Without data the type survives Free.
    CAEDesc typed = NoDataOfType(typeType);
    // The next lines only mean something if there is no data, so the test stops here if Set gave
    // the descriptor any.
    ASSERT_FALSE(typed.HasData());
    typed.Free();
    EXPECT_EQ(typed.GetType(), typeType);
}

TEST(CAEDesc, ConstantDescriptors)
{
    EXPECT_EQ(CAEDesc::sTrue.GetType(), typeBoolean);
    EXPECT_EQ(DataOf(CAEDesc::sTrue), std::string(1, '\1'));
    // The length is given explicitly, because "\0" as a literal would make an empty string instead
    // of one zero byte.
    EXPECT_EQ(DataOf(CAEDesc::sFalse), std::string(1, '\0'));
    EXPECT_EQ(CAEDesc::sEmpty.GetType(), typeNull);
    EXPECT_FALSE(CAEDesc::sEmpty.HasData());
}

TEST(CAEDesc, ConstructorsFillTheValue)
{
    // The first byte is the Pascal length, 5. The hex escape ends before the h, which is not a hex
    // digit, so the text is "hello" in full.
    const unsigned char pascal[] = "\x05hello";
    CAEDesc text(pascal);
    EXPECT_EQ(text.GetType(), typeChar);
    EXPECT_EQ(DataOf(text), "hello");

    const ProcessSerialNumber process{1, 2};
    CAEDesc psn(&process);
    EXPECT_EQ(psn.GetType(), typeProcessSerialNumber);
    // Two halves of four bytes each.
    EXPECT_EQ(psn.GetDataSize(), 8);
    EXPECT_TRUE(psn.GetPSN() == process);

    // The current process's special number and its real number name the same process.
    const ProcessSerialNumber current{0, kCurrentProcess};
    ProcessSerialNumber real{0, 0};
    ASSERT_EQ(GetCurrentProcess(&real), noErr);
    // The two numbers differ in their bits, so equality has to ask whether they name the same
    // process. The descriptors made from them must follow the same rule.
    EXPECT_TRUE(current == real);
    EXPECT_TRUE(CAEDesc(&current) == CAEDesc(&real));
    EXPECT_FALSE(current == process);

    const CAEDesc record = Record(Field{kName, Long(5)});
    // This constructor looks up a field and coerces it in one step: the number 5 comes out as the
    // text "5". When the keyword is missing it throws instead of leaving an empty descriptor.
    CAEDesc field(&record, kName, typeChar);
    EXPECT_EQ(DataOf(field), "5");
    EXPECT_EQ(ThrownStatus([&] { CAEDesc missing(&record, kSize, typeWildCard); }),
              errAEDescNotFound);
}

TEST(CAEDesc, HandleStateIsRestoredAlsoOnFailure)
{
    Handle data = NewHandle(3);
    std::memcpy(*data, "abc", 3);
    // Locked and purgeable is not the state of a fresh handle, so a constructor that simply
    // unlocked the handle afterwards would be caught.
    HLock(data);
    HPurge(data);
    const SInt8 state = HGetState(data);

    CAEDesc desc(typeChar, data);
    EXPECT_EQ(DataOf(desc), "abc");
    EXPECT_EQ(HGetState(data), state);

    // Bytes that are no list: the creation fails, the state still comes back.
    HUnlock(data);
    // Taken again after unlocking, so that the failing call is checked against a different state
    // from the one before.
    const SInt8 unlocked = HGetState(data);
    EXPECT_NE(ThrownStatus([&] { desc.Set(typeAEList, data); }), 0);
    EXPECT_EQ(HGetState(data), unlocked);
    // The failed Set does not bring back the earlier "abc"; the descriptor is left without data.
    EXPECT_FALSE(desc.HasData());
    // The handle passed in still belongs to the caller, both after a successful construction and
    // after a failed Set.
    DisposeHandle(data);
}

TEST(CAEDesc, CopyAndAquire)
{
    CAEDesc desc = Text("value");
    // Copying onto itself must not release the old value before it has been read.
    desc.Copy(&desc);
    EXPECT_EQ(DataOf(desc), "value");

    CAEDesc copy;
    copy.Copy(&desc);
    EXPECT_EQ(DataOf(copy), "value");
    // Equal bytes in separate handles: the copy does not share the source's storage.
    EXPECT_NE(copy.dataHandle, desc.dataHandle);

    copy.Copy(&CAEDesc::sEmpty);
    EXPECT_EQ(copy.GetType(), typeNull);
    EXPECT_FALSE(copy.HasData());

    // An empty text has no data bytes; its copy is still an empty text.
    const CAEDesc empty = Unicode(u"");
    copy.Copy(&empty);
    EXPECT_EQ(copy.GetType(), typeUnicodeText);
    EXPECT_FALSE(copy.HasData());

    CAEDesc taken;
    // The value changes owner and the source becomes a null descriptor. Taking from itself, a few
    // lines below, must keep the value rather than clear it.
    taken.Aquire(desc);
    EXPECT_EQ(DataOf(taken), "value");
    EXPECT_EQ(desc.GetType(), typeNull);
    taken.Aquire(taken);
    EXPECT_EQ(DataOf(taken), "value");

    // Moving behaves as Aquire.
    CAEDesc moved(std::move(taken));
    EXPECT_EQ(DataOf(moved), "value");
    // Reading a moved-from descriptor is intended here: the class promises that it is empty.
    EXPECT_FALSE(taken.HasData());
    CAEDesc target = Long(1);
    target = std::move(moved);
    EXPECT_EQ(DataOf(target), "value");
    EXPECT_FALSE(moved.HasData());
}

TEST(CAEDesc, SetString)
{
    CAEDesc desc = Long(1);
    // A null QString means no value and gives the null descriptor, whereas an empty QString is a
    // value and gives an empty text.
    desc.SetString(QString());
    EXPECT_EQ(desc.GetType(), typeNull);
    EXPECT_FALSE(desc.HasData());

    desc.SetString(QString(""));
    EXPECT_EQ(desc.GetType(), typeUnicodeText);
    EXPECT_EQ(desc.GetDataSize(), 0);

    desc.SetString(QString::fromUtf8("caf\u00E9"));
    EXPECT_EQ(desc.GetType(), typeUnicodeText);
    const std::u16string expected = u"caf\u00E9";
    // Four UTF-16 units of two bytes each make 8 bytes, compared in the machine's own byte order.
    EXPECT_EQ(DataOf(desc), std::string(reinterpret_cast<const char*>(expected.data()), 8));
}

// The reading coercion refuses to make something out of nothing; the owning forms quietly
// give an empty descriptor.
TEST(CAEDesc, CoercionFormsOnEmptyDescriptors)
{
    const CAEDesc empty;
    // Starts with a value, so that the check for no data shows that the old content was really
    // replaced.
    CAEDesc out = Long(3);
    EXPECT_EQ(ThrownStatus([&] { empty.CoerceTo(typeNull, out); }), 0);
    EXPECT_FALSE(out.HasData());
    EXPECT_EQ(ThrownStatus([&] { empty.CoerceTo(typeSInt32, out); }), errAECoercionFail);

    const CAEDesc typeWithoutData = NoDataOfType(typeType);
    // Asking for the type it already has needs no conversion, so even a descriptor without data
    // passes. Any real conversion, as on the next line, has nothing to work on and throws.
    EXPECT_EQ(ThrownStatus([&] { typeWithoutData.CoerceTo(typeType, out); }), 0);
    EXPECT_EQ(ThrownStatus([&] { typeWithoutData.CoerceTo(typeChar, out); }), errAECoercionFail);

    CAEDesc target = Long(3);
    EXPECT_EQ(ThrownStatus([&] { target.CoerceTo(&typeWithoutData, typeChar); }), 0);
    EXPECT_EQ(target.GetType(), typeNull);

    CAEDesc inPlace = NoDataOfType(typeType);
    EXPECT_EQ(ThrownStatus([&] { inPlace.CoerceTo(typeChar); }), 0);
    EXPECT_EQ(inPlace.GetType(), typeNull);
}

// An empty text has no data bytes, yet it is a value: every coercion form turns it into an
// empty text of the asked type, never into the empty ('null') descriptor a missing value is.
TEST(CAEDesc, EmptyTextCoercesToEmptyTextByEveryForm)
{
    const struct {
        DescType from, to;
    } cases[] = {
        {typeUnicodeText, typeChar},
        {typeUnicodeText, typeUTF8Text},
        {typeChar, typeUnicodeText},
        {typeUTF8Text, typeUnicodeText},
        {typeUnicodeText, typeUnicodeText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CarbonCore::FourCharCodeToBytes(c.from) + " -> " + CarbonCore::FourCharCodeToBytes(c.to));
        const CAEDesc empty = NoDataOfType(c.from);

        // Each form starts from a number where it can, so a coercion that did nothing would leave
        // the wrong type and a size of 4.
        CAEDesc read = Long(3);
        ASSERT_EQ(ThrownStatus([&] { empty.CoerceTo(c.to, read); }), 0);
        EXPECT_EQ(read.GetType(), c.to);
        EXPECT_EQ(read.GetDataSize(), 0);

        CAEDesc from = Long(3);
        ASSERT_EQ(ThrownStatus([&] { from.CoerceTo(&empty, c.to); }), 0);
        EXPECT_EQ(from.GetType(), c.to);
        EXPECT_EQ(from.GetDataSize(), 0);

        CAEDesc inPlace = NoDataOfType(c.from);
        ASSERT_EQ(ThrownStatus([&] { inPlace.CoerceTo(c.to); }), 0);
        EXPECT_EQ(inPlace.GetType(), c.to);
        EXPECT_EQ(inPlace.GetDataSize(), 0);
    }

    // The text getters read it as "" whatever road they take, the reading coercion included.
    for (DescType type : {typeChar, typeUnicodeText, typeUTF8Text}) {
        SCOPED_TRACE(CarbonCore::FourCharCodeToBytes(type));
        const CAEDesc empty = NoDataOfType(type);
        // The three strings start as "old", so a getter that returned without writing would not
        // pass as having read an empty text.
        std::u16string units = u"old";
        std::string bytes = "old";
        QString string = QStringLiteral("old");
        ASSERT_EQ(ThrownStatus([&] { empty.GetString(units); }), 0);
        ASSERT_EQ(ThrownStatus([&] { empty.GetString(bytes); }), 0);
        ASSERT_EQ(ThrownStatus([&] { empty.GetString(string); }), 0);
        EXPECT_TRUE(units.empty());
        EXPECT_TRUE(bytes.empty());
        EXPECT_TRUE(string.isEmpty());
    }

    // An empty text is still no number: the reading form refuses as for any other text.
    EXPECT_EQ(ThrownStatus([&] { NoDataOfType(typeUnicodeText).GetLong(); }), errAECoercionFail);
}

TEST(CAEDesc, CoercionFormsWithData)
{
    CAEDesc out;
    Long(42).CoerceTo(typeChar, out);
    EXPECT_EQ(DataOf(out), "42");

    const CAEDesc source = Text("17");
    CAEDesc target = Text("old");
    target.CoerceTo(&source, typeSInt32);
    EXPECT_EQ(target.GetLong(), 17);

    CAEDesc inPlace = Long(7);
    inPlace.CoerceTo(typeChar);
    EXPECT_EQ(DataOf(inPlace), "7");

    // A failing in-place coercion leaves the value as it was.
    CAEDesc word = Text("abc");
    EXPECT_EQ(ThrownStatus([&] { word.CoerceTo(typeSInt32); }), errAECoercionFail);
    EXPECT_EQ(word.GetType(), typeChar);
    EXPECT_EQ(DataOf(word), "abc");

    // Coercing a descriptor into itself works through a temporary.
    CAEDesc self = Long(5);
    // Source and destination are the same object. Clearing the destination first would destroy the
    // 5 before it was converted.
    self.CoerceTo(typeChar, self);
    EXPECT_EQ(DataOf(self), "5");
    self.CoerceTo(&self, typeSInt32);
    EXPECT_EQ(self.GetLong(), 5);
}

TEST(CAEDesc, CopyHandleAndCopyPtr)
{
    const CAEDesc desc = Text("bytes");
    Handle handle = desc.CopyHandle();
    ASSERT_NE(handle, nullptr);
    // The handle has no terminator, so the length comes from its size. The copy belongs to the
    // caller, who disposes of it below.
    EXPECT_EQ(std::string(*handle, std::size_t(GetHandleSize(handle))), "bytes");
    EXPECT_EQ(HGetState(handle) & kHandleLockedMask, 0);
    DisposeHandle(handle);

    Ptr block = desc.CopyPtr();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(block, 5), "bytes");
    DisposePtr(block);

    EXPECT_EQ(NoDataOfType(typeType).CopyHandle(), nullptr);
}

TEST(CAEDesc, EmptyList)
{
    EXPECT_TRUE(List().EmptyList());
    EXPECT_FALSE(List(Long(1)).EmptyList());
    EXPECT_TRUE(Record().EmptyList());
    EXPECT_FALSE(Text("x").EmptyList());
    // Anything without data counts as an empty list, whatever its type; a text with data does not.
    EXPECT_TRUE(NoDataOfType(typeType).EmptyList());
}

TEST(CAEDesc, ListsAndRecords)
{
    const CAEDesc list = List(Long(1), Text("two"));
    EXPECT_EQ(list.CountItems(), 2);
    CAEDesc item;
    // Items count from 1. The wildcard type returns the item as it was stored, while a concrete
    // type coerces it, as the next call does with the number 1.
    list.GetItem(2, item, typeWildCard);
    EXPECT_EQ(DataOf(item), "two");
    list.GetItem(1, item, typeChar);
    EXPECT_EQ(DataOf(item), "1");
    EXPECT_EQ(ThrownStatus([&] { list.GetItem(3, item, typeWildCard); }), errAEIllegalIndex);

    CAEDesc copy;
    copy.MakeList();
    list.CopyItems(copy);
    EXPECT_TRUE(copy == list);

    const CAEDesc record = Record(Field{kName, Text("n")}, Field{kSize, Long(12)});
    EXPECT_EQ(record.GetPropertyKeyword(2), kSize);
    record.GetProperty(kSize, item, typeChar);
    EXPECT_EQ(DataOf(item), "12");

    CAEDesc event;
    ASSERT_EQ(AECreateAppleEvent(FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("setd"), nullptr,
                                 kAutoGenerateReturnID, kAnyTransactionID, &event),
              noErr);
    record.CopyProperties(event);
    // Only the two copied fields are counted; the attributes that the event got at its creation
    // are not.
    EXPECT_EQ(event.CountItems(), 2);
    event.GetProperty(kName, item, typeWildCard);
    EXPECT_EQ(DataOf(item), "n");
    EXPECT_GT(event.GetReturnID(), 0);
}

TEST(CAEDesc, CopyAttributesFromRecordAndEvent)
{
    // Mixes two attribute keywords with an ordinary field, so that the copy has to choose.
    const CAEDesc record = Record(Field{keyTimeoutAttr, Long(30)}, Field{kName, Text("x")},
                                  Field{keySubjectAttr, Text("s")});
    CAEDesc event;
    ASSERT_EQ(AECreateAppleEvent(FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("getd"), nullptr,
                                 kAutoGenerateReturnID, kAnyTransactionID, &event),
              noErr);
    record.CopyAttributes(event);

    CAEDesc attribute;
    event.GetAttribute(keyTimeoutAttr, attribute, typeWildCard);
    EXPECT_EQ(attribute.GetLong(), 30);
    event.GetAttribute(keySubjectAttr, attribute, typeWildCard);
    EXPECT_EQ(DataOf(attribute), "s");
    DescType type;
    Size size;
    // The platform call is used directly because it returns a status. The ordinary field must not
    // have become an attribute, and the count below shows that it did not become a parameter
    // either.
    EXPECT_NE(AESizeOfAttribute(&event, kName, &type, &size), noErr);
    EXPECT_EQ(event.CountItems(), 0);

    // From an event its attributes travel; into a record they become fields.
    CAEDesc second;
    ASSERT_EQ(AECreateAppleEvent(FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("getd"), nullptr,
                                 kAutoGenerateReturnID, kAnyTransactionID, &second),
              noErr);
    event.CopyAttributes(second);
    second.GetAttribute(keyTimeoutAttr, attribute, typeWildCard);
    EXPECT_EQ(attribute.GetLong(), 30);

    CAEDesc fields;
    fields.MakeRecord();
    event.CopyAttributesToRecord(fields);
    fields.GetProperty(keySubjectAttr, attribute, typeWildCard);
    EXPECT_EQ(DataOf(attribute), "s");
}

TEST(CAEDesc, GetEventIdentifier)
{
    // One length byte and two codes of four characters each.
    unsigned char identifier[9];
    std::memset(identifier, '*', sizeof(identifier));
    // Eleven characters are cut to eight, so XYZ is dropped.
    Text("coregetdXYZ").GetEventIdentifier(identifier);
    EXPECT_EQ(identifier[0], 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(identifier + 1), 8), "coregetd");

    std::memset(identifier, '*', sizeof(identifier));
    Text("abc").GetEventIdentifier(identifier);
    // The length byte says 8 even for a shorter text. Only three characters are written, and the
    // five stars after them are what the buffer held before.
    EXPECT_EQ(identifier[0], 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(identifier + 1), 8), "abc*****");
}

}  // namespace
