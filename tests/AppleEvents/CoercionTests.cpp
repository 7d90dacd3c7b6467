// The built-in coercion table, one row per rule and edge, and the installed handlers that go
// before it.

#include "AETestSupport.h"

#include "AppleEvents/AEConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace aetest;
using namespace std::string_literals;

namespace {

// Runs each table row through AECoerceDesc and AECoercePtr and expects the same status and bytes
// from both, then installs coercion handlers and watches which one answers. Rows() supplies the
// data, with ListBytes and IntlText building some of its byte forms, and the instantiation below
// it turns each Row into a test of its own. No call takes a handler table as an argument, so a
// handler left installed would go on answering coercions made by later code. The handler tests
// therefore remove what they install, and a new test must do the same.
struct Row {
    // Also becomes the last part of the test's name, so it must be unique among the rows and hold
    // only characters GoogleTest accepts there, such as letters and digits.
    const char* name;
    DescType from;
    std::string bytes;
    DescType to;
    // Picks the branch of the checks: with any status but noErr the expected bytes are never read,
    // which is why those rows leave them empty.
    OSStatus status;
    std::string expected;  // the result's bytes when the status is noErr

    // GoogleTest finds this by argument lookup and prints the row's name in failure messages
    // instead of dumping the raw bytes of the struct.
    friend void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }
};

// The temporary list lives only until the return statement ends. The string is a separate copy, so
// a row can keep it after the list and its items are disposed of.
std::string ListBytes(std::initializer_list<const AEDesc*> items)
{
    return ListOf(items).Bytes();
}

// Lays out two 16-bit values in host byte order, the script and a zero, and then the text bytes.
// IntlText(0, "hi") is thus six bytes long.
std::string IntlText(SInt16 script, const std::string& bytes)
{
    return Bin(script) + Bin(SInt16(0)) + bytes;
}

class CoercionTable : public ::testing::TestWithParam<Row> {};

TEST_P(CoercionTable, Coerces)
{
    const Row& row = GetParam();
    Desc source = Make(row.from, row.bytes);
    // Make drops the status of AECreateDesc, so a source that could not be built would show up
    // only as a wrong size. Stopping here keeps such a row from being taken for a coercion
    // failure.
    ASSERT_EQ(AEGetDescDataSize(&source), Size(row.bytes.size()));
    Desc result;
    EXPECT_EQ(AECoerceDesc(&source, row.to, &result), row.status);
    if (row.status == noErr) {
        // A wildcard target asks for the value as it is, so the result must carry the source's
        // type and not typeWildCard itself.
        EXPECT_EQ(result.descriptorType, row.to == typeWildCard ? row.from : row.to);
        EXPECT_EQ(result.Bytes(), row.expected);
    } else {
        // A failed coercion must leave no half-built value behind: the separate result is still a
        // null descriptor without data.
        EXPECT_EQ(result.descriptorType, typeNull);
        EXPECT_EQ(result.dataHandle, nullptr);
    }
    // The pointer form agrees.
    Desc fromPtr;
    EXPECT_EQ(AECoercePtr(row.from, row.bytes.data(), Size(row.bytes.size()), row.to, &fromPtr),
              row.status);
    if (row.status == noErr) {
        EXPECT_EQ(fromPtr.Bytes(), row.expected);
    }
}

// The descriptors declared here exist only to be turned into bytes. The rows hold strings, so
// nothing in the returned vector points at them once they are disposed of on return. Booleans are
// one byte, and a zero byte is written "\0"s because a plain "\0" would convert to an empty
// string.
std::vector<Row> Rows()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Desc one = Long(1), two = Long(2), three = Long(3), big = Long(70000), five = Text("5");
    Desc ten = Long(10), twenty = Long(20), r110 = Long(110), r120 = Long(120);
    Desc fred = Text("Fred");
    // The same bytes serve as source and as expected result in the rows that change a record into
    // a specifier and back, since only the type changes there and the data stays as it is.
    const std::string record = RecordOf({{pName, &fred}}).Bytes();
    // Some expected values need working out. Fixed numbers are scaled by 65536, so 1.5 becomes
    // 98304, or 0x18000, and 40000 does not fit because the signed whole part ends at 32767.
    // Points and rectangles store the vertical coordinate first while lists give the horizontal
    // one first, so {10, 20, 110, 120} is stored as 20, 10, 120, 110. In the swapped byte order
    // mark row, 0x6800 and 0x6900 are "h" and "i" with their bytes exchanged.
    return {
        // Same type and wildcard copy.
        {"SameType", typeSInt32, Bin(SInt32(5)), typeSInt32, noErr, Bin(SInt32(5))},
        {"Wildcard", typeChar, "x", typeWildCard, noErr, "x"},
        {"NoRule", typeSInt32, Bin(SInt32(5)), typeRGBColor, errAECoercionFail, ""},
        {"NullHasNoValue", typeNull, "", typeChar, errAECoercionFail, ""},
        // Integers, with range checks.
        {"LongToShort", typeSInt32, Bin(SInt32(42)), typeSInt16, noErr, Bin(SInt16(42))},
        {"LongTooBigForShort", typeSInt32, Bin(SInt32(70000)), typeSInt16, errAECoercionFail, ""},
        {"NegativeToMagnitude", typeSInt32, Bin(SInt32(-1)), typeUInt32, errAECoercionFail, ""},
        {"MagnitudeTooBigForLong", typeUInt32, Bin(UInt32(0xFFFFFFFF)), typeSInt32,
         errAECoercionFail, ""},
        {"ShortWidensWithSign", typeSInt16, Bin(SInt16(-2)), typeSInt32, noErr, Bin(SInt32(-2))},
        {"CompToLong", typeSInt64, Bin(SInt64(5)), typeSInt32, noErr, Bin(SInt32(5))},
        {"CompTooBigForLong", typeSInt64, Bin(SInt64(1) << 40), typeSInt32, errAECoercionFail, ""},
        {"WrongDataSize", typeSInt32, "abc", typeSInt16, errAECoercionFail, ""},
        // Reals.
        {"LongToDouble", typeSInt32, Bin(SInt32(3)), typeIEEE64BitFloatingPoint, noErr,
         Bin(3.0)},
        {"HalfRoundsAwayFromZero", typeIEEE64BitFloatingPoint, Bin(2.5), typeSInt32, noErr,
         Bin(SInt32(3))},
        {"NegativeHalf", typeIEEE64BitFloatingPoint, Bin(-2.5), typeSInt32, noErr,
         Bin(SInt32(-3))},
        {"RoundsDown", typeIEEE64BitFloatingPoint, Bin(2.4), typeSInt32, noErr, Bin(SInt32(2))},
        {"NaNToLong", typeIEEE64BitFloatingPoint, Bin(nan), typeSInt32, errAECoercionFail, ""},
        {"DoubleTooBigForSingle", typeIEEE64BitFloatingPoint, Bin(1e300),
         typeIEEE32BitFloatingPoint, errAECoercionFail, ""},
        {"SingleToDouble", typeIEEE32BitFloatingPoint, Bin(1.5f), typeIEEE64BitFloatingPoint,
         noErr, Bin(1.5)},
        {"DoubleToFixed", typeIEEE64BitFloatingPoint, Bin(1.5), typeFixed, noErr,
         Bin(SInt32(0x18000))},
        {"FixedToDouble", typeFixed, Bin(SInt32(0x18000)), typeIEEE64BitFloatingPoint, noErr,
         Bin(1.5)},
        {"LongToFixed", typeSInt32, Bin(SInt32(3)), typeFixed, noErr, Bin(SInt32(0x30000))},
        {"LongTooBigForFixed", typeSInt32, Bin(SInt32(40000)), typeFixed, errAECoercionFail, ""},
        // Booleans.
        {"OneToBool", typeSInt32, Bin(SInt32(1)), typeBoolean, noErr, "\1"},
        {"TwoIsNoBool", typeSInt32, Bin(SInt32(2)), typeBoolean, errAECoercionFail, ""},
        {"BoolToLong", typeBoolean, "\1", typeSInt32, noErr, Bin(SInt32(1))},
        {"TrueToBool", typeTrue, "", typeBoolean, noErr, "\1"},
        {"FalseToLong", typeFalse, "", typeSInt32, noErr, Bin(SInt32(0))},
        {"BoolToText", typeBoolean, "\0"s, typeChar, noErr, "false"},
        {"TextTrue", typeChar, "true", typeBoolean, noErr, "\1"},
        {"TextFalseAnyCase", typeChar, " FALSE ", typeBoolean, noErr, "\0"s},
        {"TextYesIsNoBool", typeChar, "yes", typeBoolean, errAECoercionFail, ""},
        // Numbers to text and back.
        {"LongToText", typeSInt32, Bin(SInt32(-42)), typeChar, noErr, "-42"},
        {"DoubleToText", typeIEEE64BitFloatingPoint, Bin(1.5), typeChar, noErr, "1.5"},
        {"IntegralDoubleToText", typeIEEE64BitFloatingPoint, Bin(2.0), typeChar, noErr, "2.0"},
        {"LargeDoubleToText", typeIEEE64BitFloatingPoint, Bin(1e20), typeChar, noErr, "1.0E+20"},
        {"SingleToTextShortest", typeIEEE32BitFloatingPoint, Bin(0.1f), typeChar, noErr, "0.1"},
        {"ShortToUnicode", typeSInt16, Bin(SInt16(-5)), typeUnicodeText, noErr, U16(u"-5")},
        {"TextToLong", typeChar, " 12 ", typeSInt32, noErr, Bin(SInt32(12))},
        {"ExponentTextToLong", typeChar, "1.5e3", typeSInt32, noErr, Bin(SInt32(1500))},
        {"TextToDouble", typeChar, "-1.5", typeIEEE64BitFloatingPoint, noErr, Bin(-1.5)},
        {"UnicodeToShort", typeUnicodeText, U16(u"7"), typeSInt16, noErr, Bin(SInt16(7))},
        {"TrailingJunk", typeChar, "12abc", typeSInt32, errAECoercionFail, ""},
        {"EmptyText", typeChar, " ", typeSInt32, errAECoercionFail, ""},
        {"Infinity", typeChar, "inf", typeIEEE64BitFloatingPoint, errAECoercionFail, ""},
        {"Hexadecimal", typeChar, "0x10", typeSInt32, errAECoercionFail, ""},
        {"TextOutOfRange", typeChar, "99999", typeSInt16, errAECoercionFail, ""},
        // Codes.
        {"TypeToEnum", typeType, Bin(pName), typeEnumerated, noErr, Bin(pName)},
        {"PropToType", typeProperty, Bin(pName), typeType, noErr, Bin(pName)},
        {"TypeToText", typeType, Bin(pName), typeChar, noErr, "pnam"},
        {"TextToType", typeChar, "cwin", typeType, noErr, Bin(FOUR_CHAR_CODE("cwin"))},
        {"ShortTextIsNoType", typeChar, "abc", typeType, errAECoercionFail, ""},
        // Text among the text types.
        {"RomanToUnicode", typeChar, "caf\x8E", typeUnicodeText, noErr, U16(u"caf\u00E9")},
        {"UnicodeToRoman", typeUnicodeText, U16(u"caf\u00E9"), typeChar, noErr, "caf\x8E"},
        {"UnicodeBeyondRoman", typeUnicodeText, U16(u"\u65E5\u672C"), typeChar,
         errAECoercionFail, ""},
        {"UnicodeToUTF8", typeUnicodeText, U16(u"caf\u00E9"), typeUTF8Text, noErr,
         "caf\xC3\xA9"},
        {"UTF8ToRoman", typeUTF8Text, "caf\xC3\xA9", typeChar, noErr, "caf\x8E"},
        {"MalformedUTF8", typeUTF8Text, "\xC3", typeChar, errAECoercionFail, ""},
        {"ByteOrderMarkDropped", typeUnicodeText, U16(u"\uFEFFhi"), typeChar, noErr, "hi"},
        {"SwappedByteOrderMark", typeUnicodeText, U16(u"\uFFFE\u6800\u6900"), typeChar, noErr,
         "hi"},
        {"RomanToIntl", typeChar, "hi", typeIntlText, noErr, IntlText(0, "hi")},
        {"IntlToUnicode", typeIntlText, IntlText(0, "caf\x8E"), typeUnicodeText, noErr,
         U16(u"caf\u00E9")},
        {"StyledThroughUnicode", typeStyledText,
         [] {
             // Obtains the source bytes by coercing plain text to styled text instead of spelling
             // out the layout. The row therefore depends on that coercion as well: if it failed,
             // the source would be empty and the row would not yield "hi".
             Desc styled;
             AECoercePtr(typeChar, "hi", 2, typeStyledText, &styled);
             return styled.Bytes();
         }(),
         typeUnicodeText, noErr, U16(u"hi")},
        // Records and record-shaped values.
        {"RecordToSpecifier", typeAERecord, record, typeObjectSpecifier, noErr, record},
        {"SpecifierToRecord", typeObjectSpecifier, record, typeAERecord, noErr, record},
        {"RecordToText", typeAERecord, record, typeChar, errAECoercionFail, ""},
        {"DataThatIsNoRecord", FOUR_CHAR_CODE("cusr"), "abcdefgh", typeAERecord,
         errAECoercionFail, ""},
        // Lists.
        {"ListToColour", typeAEList, ListBytes({&one, &two, &three}), typeRGBColor, noErr,
         Bin(UInt16(1)) + Bin(UInt16(2)) + Bin(UInt16(3))},
        {"ColourOutOfRange", typeAEList, ListBytes({&one, &two, &big}), typeRGBColor,
         errAECoercionFail, ""},
        {"ListToRectangle", typeAEList, ListBytes({&ten, &twenty, &r110, &r120}),
         typeQDRectangle, noErr,
         Bin(SInt16(20)) + Bin(SInt16(10)) + Bin(SInt16(120)) + Bin(SInt16(110))},
        {"ListToPoint", typeAEList, ListBytes({&ten, &twenty}), typeQDPoint, noErr,
         Bin(SInt16(20)) + Bin(SInt16(10))},
        {"PointToList", typeQDPoint, Bin(SInt16(20)) + Bin(SInt16(10)), typeAEList, noErr,
         ListBytes({&ten, &twenty})},
        {"SingleItemList", typeAEList, ListBytes({&five}), typeSInt32, noErr, Bin(SInt32(5))},
        {"TwoItemsAreNoLong", typeAEList, ListBytes({&one, &two}), typeSInt32,
         errAECoercionFail, ""},
        {"ValueToList", typeSInt32, Bin(SInt32(1)), typeAEList, noErr, ListBytes({&one})},
    };
}

// GoogleTest evaluates Rows() while it registers the tests, before any test body runs, so the
// coercion made inside it cannot meet a handler that the tests below install.
INSTANTIATE_TEST_SUITE_P(BuiltIn, CoercionTable, ::testing::ValuesIn(Rows()),
                         [](const auto& info) { return std::string(info.param.name); });

// Ignores the source value, so its answer cannot be mistaken for a real conversion: text "12"
// gives 42, or the number the refcon points to. That number is read at each call and must outlive
// the installation. The result always has four bytes, whatever type was asked for.
OSErr FortyTwo(const AEDesc*, DescType toType, SRefCon refcon, AEDesc* result)
{
    const SInt32 value = refcon ? *static_cast<SInt32*>(refcon) : 42;
    return AECreateDesc(toType, &value, sizeof value, result);
}

// The pointer form of a handler, which gets the type, address and size of the data instead of a
// descriptor. It ignores the requested type and always makes typeChar, so it fits only an
// installation whose target is typeChar.
OSErr TypeAsText(DescType, const void* data, Size size, DescType, SRefCon, AEDesc* result)
{
    std::string text = "code:" + std::string(static_cast<const char*>(data), std::size_t(size));
    return AECreateDesc(typeChar, text.data(), Size(text.size()), result);
}

// A handler that coerces too: no lock may be held while it runs.
OSErr ThroughLong(const AEDesc* from, DescType, SRefCon, AEDesc* result)
{
    // Asks for typeSInt32 whatever the caller wanted, so the result's type can differ from the
    // requested one. Installed for another target type, as below, the handler is not matched by
    // its own inner request.
    return AECoerceDesc(from, typeSInt32, result);
}

}  // namespace

// Follows one pair of types through both tables. The text is "12", so each result tells who
// answered: 42 is the handler without a refcon, 7 is the one with a refcon, and 12 is the built-in
// rule.
TEST(CoercionHandlers, InstalledHandlersGoBeforeTheTable)
{
    Desc text = Text("12");
    Desc result;
    // The last argument chooses the table: false is the application's, true the system's. The one
    // before it says that the handler takes a descriptor.
    ASSERT_EQ(AEInstallCoercionHandler(typeChar, typeSInt32, NewAECoerceDescUPP(FortyTwo),
                                       nullptr, true, false),
              noErr);
    ASSERT_EQ(AECoerceDesc(&text, typeSInt32, result.Out()), noErr);
    EXPECT_EQ(result.Bytes(), Bin(SInt32(42)));

    // The application's table goes before the system table.
    SInt32 seven = 7;
    ASSERT_EQ(AEInstallCoercionHandler(typeChar, typeSInt32, NewAECoerceDescUPP(FortyTwo),
                                       &seven, true, true),
              noErr);
    // Both tables now hold a handler for this pair. Still getting 42, and not 7, shows that adding
    // the system entry did not displace the application's.
    ASSERT_EQ(AECoerceDesc(&text, typeSInt32, result.Out()), noErr);
    EXPECT_EQ(result.Bytes(), Bin(SInt32(42)));
    ASSERT_EQ(AERemoveCoercionHandler(typeChar, typeSInt32, NewAECoerceDescUPP(FortyTwo), false),
              noErr);
    // With the application's entry gone the system's is reached, which also shows that the removal
    // touched one table only, although both entries name the same procedure.
    ASSERT_EQ(AECoerceDesc(&text, typeSInt32, result.Out()), noErr);
    EXPECT_EQ(result.Bytes(), Bin(SInt32(7)));

    AECoercionHandlerUPP handler;
    SRefCon refcon = nullptr;
    Boolean isDesc = false;
    ASSERT_EQ(AEGetCoercionHandler(typeChar, typeSInt32, &handler, &refcon, &isDesc, true), noErr);
    // The handler value can hold either kind of procedure, so descProc is the member to read only
    // because isDesc comes back true.
    EXPECT_EQ(handler.descProc, &FortyTwo);
    EXPECT_EQ(refcon, &seven);
    EXPECT_TRUE(isDesc);
    // Removal has to name the procedure that is installed. A different one is refused and the
    // entry stays, as the successful removal right after this proves.
    EXPECT_EQ(AERemoveCoercionHandler(typeChar, typeSInt32, NewAECoerceDescUPP(ThroughLong), true),
              errAEHandlerNotFound);
    ASSERT_EQ(AERemoveCoercionHandler(typeChar, typeSInt32, NewAECoerceDescUPP(FortyTwo), true),
              noErr);
    // The three out pointers may be null when only the presence of a handler is of interest.
    EXPECT_EQ(AEGetCoercionHandler(typeChar, typeSInt32, nullptr, nullptr, nullptr, true),
              errAEHandlerNotFound);
    // Both tables are clear of this pair again, so the text is converted by the built-in rule.
    ASSERT_EQ(AECoerceDesc(&text, typeSInt32, result.Out()), noErr);
    EXPECT_EQ(result.Bytes(), Bin(SInt32(12)));
}

// Covers a handler whose kind does not match its flag, a pointer handler reached through a
// descriptor call, and a handler that itself calls the coercion functions.
TEST(CoercionHandlers, PointerHandlersWildcardsAndReentry)
{
    Desc code = Code(typeType, FOUR_CHAR_CODE("abcd"));
    Desc result;
    EXPECT_EQ(AEInstallCoercionHandler(typeType, typeChar, NewAECoercePtrUPP(TypeAsText), nullptr,
                                       true, false),
              paramErr);  // a pointer handler installed as a descriptor handler
    ASSERT_EQ(AEInstallCoercionHandler(typeType, typeChar, NewAECoercePtrUPP(TypeAsText), nullptr,
                                       false, false),
              noErr);
    // The caller passes a descriptor although the handler wants a pointer: the library has to
    // supply the type, address and size from the descriptor.
    ASSERT_EQ(AECoerceDesc(&code, typeChar, result.Out()), noErr);
    // The handler sees the code as it lies in memory, so the expectation uses Bin and not the
    // letters "abcd", which would match only on a big-endian machine.
    EXPECT_EQ(result.Bytes(), "code:" + Bin(FOUR_CHAR_CODE("abcd")));
    AERemoveCoercionHandler(typeType, typeChar, NewAECoercePtrUPP(TypeAsText), false);

    // A wildcard source serves every type, as the file-system layer's handlers do.
    const DescType typeAsNumber = FOUR_CHAR_CODE("numb");
    ASSERT_EQ(AEInstallCoercionHandler(typeWildCard, typeAsNumber,
                                       NewAECoerceDescUPP(ThroughLong), nullptr, true, true),
              noErr);
    Desc text = Text("31");
    ASSERT_EQ(AECoerceDesc(&text, typeAsNumber, result.Out()), noErr);
    // The handler's own result type comes through: typeSInt32, not the 'numb' that was asked for.
    // The library does not relabel what a handler returns.
    EXPECT_EQ(result.descriptorType, typeSInt32);
    EXPECT_EQ(result.Bytes(), Bin(SInt32(31)));
    AERemoveCoercionHandler(typeWildCard, typeAsNumber, NewAECoerceDescUPP(ThroughLong), true);
    // No built-in rule leads to 'numb', so the earlier success came from the handler alone.
    EXPECT_EQ(AECoerceDesc(&text, typeAsNumber, result.Out()), errAECoercionFail);
}

// Source and result are one descriptor here, so the call must finish reading the old value before
// it replaces it. Out() must not be used for this, as it would dispose of the source before the
// call.
TEST(CoercionHandlers, CoercingIntoTheSourceReplacesIt)
{
    Desc value = Long(5);
    ASSERT_EQ(AECoerceDesc(&value, typeChar, &value), noErr);
    EXPECT_EQ(value.descriptorType, typeChar);
    EXPECT_EQ(value.Bytes(), "5");
    // There is no rule from text to a colour. Unlike a separate result, which ends up null, a
    // result that is also the source must not be lost.
    EXPECT_EQ(AECoerceDesc(&value, typeRGBColor, &value), errAECoercionFail);
    EXPECT_EQ(value.Bytes(), "5");  // kept on failure
}
