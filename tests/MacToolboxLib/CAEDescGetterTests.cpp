// The typed getters of descriptors as one table of cases (descriptor, getter, expected value or
// thrown status), then the predicates and equality.

#include "CAEDescTestSupport.h"

#include "CarbonCore/MacMemory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

using namespace descriptors;

namespace {

// A getter's answer in printable form, so that rows of every result type share one table.
using Getter = std::function<std::string(const CAEDescReader&)>;

// Numeric answers all go through the same stream, so integers come out in decimal and a bool as 1
// or 0. Expected values that are awkward to spell out are put through Show as well, so both sides
// get the same formatting.
template <class T>
std::string Show(T value)
{
    std::ostringstream text;
    // Seventeen significant digits tell any two different doubles apart. With the stream's default
    // of six, 0.1f widened to double would print as 0.1, and the row that checks the widening
    // could not tell it from the double 0.1.
    text.precision(17);
    text << value;
    return text.str();
}

// The four bytes are kept as they are, trailing spaces included, so the row for the code 'yes '
// has to expect "yes " with its space.
std::string ShowCode(FourCharCode code) { return CarbonCore::FourCharCodeToBytes(code); }

// Like the wrappers below, this one catches nothing. A status thrown by the getter passes straight
// through the lambda to ThrownStatus in the test, and Show does not run for that row.
const Getter kGetLong = [](const CAEDescReader& d) { return Show(d.GetLong()); };
const Getter kGetShort = [](const CAEDescReader& d) { return Show(d.GetShort()); };
const Getter kGetULong = [](const CAEDescReader& d) { return Show(d.GetULong()); };
const Getter kGetUShort = [](const CAEDescReader& d) { return Show(d.GetUShort()); };
const Getter kGetLongLong = [](const CAEDescReader& d) { return Show(d.GetLongLong()); };
// The cast shows the raw 16.16 bits as an unsigned number. For -0.5 the bits are 0xFFFF8000,
// printed as 4294934528; as a signed number they would print as -32768 and not match the expected
// Show(0xFFFF8000u).
const Getter kGetFixed = [](const CAEDescReader& d) { return Show(UInt32(d.GetFixed())); };
const Getter kGetDouble = [](const CAEDescReader& d) { return Show(d.GetDouble()); };
// The stream widens the float to double and prints up to 17 digits, so the row for 0.1 must expect
// Show(0.1f); the plain text "0.1" would not match. 0.5 is exact in binary, which is why that row
// can spell it out.
const Getter kGetFloat = [](const CAEDescReader& d) { return Show(d.GetFloat()); };
const Getter kGetBool = [](const CAEDescReader& d) { return Show(d.GetBool()); };
const Getter kGetTypeType = [](const CAEDescReader& d) { return ShowCode(d.GetTypeType()); };
const Getter kGetEnumeration = [](const CAEDescReader& d) { return ShowCode(d.GetEnumeration()); };
const Getter kGetSignature = [](const CAEDescReader& d) { return ShowCode(d.GetSignature()); };
// Both halves are shown, high before low, so {0, 5} reads "0/5" and swapped halves would be
// noticed.
const Getter kGetPSN = [](const CAEDescReader& d) {
    const ProcessSerialNumber psn = d.GetPSN();
    return Show(psn.highLongOfPSN) + "/" + Show(psn.lowLongOfPSN);
};
const Getter kGetLongDateTime = [](const CAEDescReader& d) { return Show(d.GetLongDateTime()); };
// The struct has no values until GetRGBColor fills it. When the getter throws, as it must for a
// list of two items, the line that reads the struct is skipped.
const Getter kGetRGBColor = [](const CAEDescReader& d) {
    RGBColor c;
    d.GetRGBColor(&c);
    return Show(c.red) + "," + Show(c.green) + "," + Show(c.blue);
};
// The order shown is that of the struct, not that of a list descriptor. A list of 10, 20, 30, 40
// means left, top, right, bottom, so it has to come out as "20,10,40,30".
const Getter kGetQDRect = [](const CAEDescReader& d) {
    Rect r;
    d.GetQDRect(&r);  // shown as top, left, bottom, right
    return Show(r.top) + "," + Show(r.left) + "," + Show(r.bottom) + "," + Show(r.right);
};
// The v and h labels keep the two orders apart: the struct initialiser gives the vertical part
// first, a list gives the horizontal part first. A list of 7 and 8 therefore reads "v8,h7".
const Getter kGetQDPoint = [](const CAEDescReader& d) {
    Point p;
    d.GetQDPoint(&p);
    return "v" + Show(p.v) + ",h" + Show(p.h);
};
// The UTF-16 units are turned into UTF-8 for comparison, so rows write an accented e as the two
// bytes C3 A9 whatever encoding the descriptor held.
const Getter kGetUnicode = [](const CAEDescReader& d) {
    std::u16string units;
    d.GetString(units);
    return QString::fromStdU16String(units).toStdString();
};
// Counts units instead of showing them, for data that is not meaningful UTF-16. Seven bytes hold
// three whole units of two bytes; the odd last byte must be dropped, not padded into a fourth
// unit.
const Getter kGetUnitCount = [](const CAEDescReader& d) {
    std::u16string units;
    d.GetString(units);
    return Show(units.size());
};
// The bytes are returned without conversion, so a row sees exactly what the getter chose. TEXT
// keeps its single byte 8E, while 'utxt' arrives as UTF-8.
const Getter kGet8Bit = [](const CAEDescReader& d) {
    std::string bytes;
    d.GetString(bytes);
    return bytes;
};
// Unlike the 8-bit getter, this one has to decode: the byte 8E in TEXT becomes an accented e and
// is shown as C3 A9, while the bytes of a file URL are read as UTF-8.
const Getter kGetPlatformString = [](const CAEDescReader& d) {
    QString string;
    d.GetString(string);
    return string.toStdString();
};
const Getter kGetStringData = [](const CAEDescReader& d) {
    std::string bytes;
    d.GetStringData(bytes);
    return bytes;
};
const Getter kGetCFData = [](const CAEDescReader& d) { return d.GetCFData().toStdString(); };
// 33 bytes are one length byte and 32 characters, the most a Str32 can hold. The text is rebuilt
// from the length byte, so 40 characters must be cut to 32 and the length must say 32 too.
const Getter kGetStr32 = [](const CAEDescReader& d) {
    unsigned char pascal[33];
    d.GetStr32(pascal);
    return std::string(reinterpret_cast<char*>(pascal + 1), pascal[0]);
};
// One length byte and 255 characters. There is no terminator to rely on, so the length byte alone
// decides how much is read back.
const Getter kGetStr255 = [](const CAEDescReader& d) {
    unsigned char pascal[256];
    d.GetStr255(pascal);
    return std::string(reinterpret_cast<char*>(pascal + 1), pascal[0]);
};
// The whole buffer is returned, not just the text before the terminator. Twenty letters must give
// nine letters and a zero byte; "ab" must give "ab", a zero byte and seven stars, which shows that
// the rest of the buffer is left untouched.
const Getter kGetCString10 = [](const CAEDescReader& d) {
    char buffer[10];
    std::memset(buffer, '*', sizeof(buffer));
    d.GetCString(buffer, sizeof(buffer));
    return std::string(buffer, sizeof(buffer));
};
// CopyCString hands over a block that the caller must release with DisposePtr. The text is copied
// out first, because the block is gone afterwards.
const Getter kCopyCString = [](const CAEDescReader& d) {
    Ptr copy = d.CopyCString();
    // The length is the size of the block, not the distance to the terminator, so the terminator
    // is part of the answer: "xyz" has to come back as four bytes.
    std::string text(copy, std::size_t(GetPtrSize(copy)));
    DisposePtr(copy);
    return text;
};

// A descriptor of a 'bool' type code that holds data it must not look at.
CAEDesc WithByte(DescType type, char byte) { return Bytes(type, std::string(1, byte)); }

CAEDesc Double(double value) { return Value(typeIEEE64BitFloatingPoint, value); }
CAEDesc Float(float value) { return Value(typeIEEE32BitFloatingPoint, value); }
// Takes the raw 16.16 bits, not a number to convert: 0x00018000 is 1.5, because the upper half
// holds 1 and the lower half 0x8000 / 0x10000 = 0.5.
CAEDesc FixedValue(Fixed value) { return Value(typeFixed, value); }

// A row holds a function that makes its descriptor, not the descriptor itself. CAEDesc cannot be
// copied, while the brace list that fills the vector copies its rows.
struct GetterCase {
    const char* label;
    std::function<CAEDesc()> make;
    Getter get;
    std::string expected;  // the answer, when `status` is 0
    // A status other than 0 means that the getter must throw exactly this value; `expected` is
    // then left empty and not compared. Rows for successful getters can omit the field.
    long status = 0;
};

// A few results need arithmetic. Long 70000 read as 16 bits is 70000 - 65536 = 4464, and 65537
// leaves 1. Negative numbers read as unsigned wrap round, so the text "-3" gives 4294967296 - 3 =
// 4294967293. The whole part of a Fixed ends at 32767, so 40000 is held at the largest value,
// 0x7FFFFFFF.
std::vector<GetterCase> GetterCases()
{
    // The lambda that uses this string runs after the function has returned, so it captures a
    // copy; a reference would dangle.
    const std::string fortyCharacters(40, 'x');
    // Expected strings with a zero byte inside are given an explicit length. Without it the
    // std::string constructor would stop at the zero, and "abcdefghi\0" would be nine bytes
    // instead of ten.
    return {
        // 32- and 16-bit integers
        {"long", [] { return Long(-7); }, kGetLong, "-7"},
        {"long of shor, sign-extended", [] { return Short(-2); }, kGetLong, "-2"},
        {"long of text coerces", [] { return Text("17"); }, kGetLong, "17"},
        {"long of doub rounds", [] { return Double(2.5); }, kGetLong, "3"},
        {"long of null", [] { return CAEDesc(); }, kGetLong, "", errAECoercionFail},
        {"long of word", [] { return Text("abc"); }, kGetLong, "", errAECoercionFail},
        {"short of long keeps the low 16 bits", [] { return Long(70000); }, kGetShort, "4464"},
        {"short of shor", [] { return Short(-2); }, kGetShort, "-2"},
        {"short of magn coerces", [] { return Value(typeUInt32, UInt32(9)); }, kGetShort, "9"},
        {"short of text too large", [] { return Text("70000"); }, kGetShort, "",
         errAECoercionFail},
        {"ulong of shor -2", [] { return Short(-2); }, kGetULong, "4294967294"},
        {"ulong of long -1", [] { return Long(-1); }, kGetULong, "4294967295"},
        {"ulong of magn", [] { return Value(typeUInt32, UInt32(4000000000u)); }, kGetULong,
         "4000000000"},
        {"ulong cascade from text", [] { return Text("12"); }, kGetULong, "12"},
        {"ulong cascade of negative text falls to long", [] { return Text("-3"); }, kGetULong,
         "4294967293"},
        {"ulong cascade exhausted", [] { return Text("x"); }, kGetULong, "", errAECoercionFail},
        {"ulong of null", [] { return CAEDesc(); }, kGetULong, "", errAECoercionFail},
        {"ushort of shor -2", [] { return Short(-2); }, kGetUShort, "65534"},
        {"ushort of long keeps the low 16 bits", [] { return Long(70000); }, kGetUShort,
         "4464"},
        {"ushort of magn", [] { return Value(typeUInt32, UInt32(65537)); }, kGetUShort, "1"},
        {"comp", [] { return Value(typeSInt64, SInt64(1) << 40); }, kGetLongLong,
         "1099511627776"},
        {"comp of shor", [] { return Short(-5); }, kGetLongLong, "-5"},
        {"comp of null", [] { return CAEDesc(); }, kGetLongLong, "", errAECoercionFail},

        // Fixed point and floating point
        {"fixed of long", [] { return Long(3); }, kGetFixed, Show(0x00030000u)},
        {"fixed of fixd as it is", [] { return FixedValue(0x12345678); }, kGetFixed,
         Show(0x12345678u)},
        {"fixed of doub", [] { return Double(1.5); }, kGetFixed, Show(0x00018000u)},
        {"fixed of sing", [] { return Float(-0.5f); }, kGetFixed, Show(0xFFFF8000u)},
        {"fixed of shor", [] { return Short(-1); }, kGetFixed, Show(0xFFFF0000u)},
        {"fixed saturates", [] { return Long(40000); }, kGetFixed, Show(0x7FFFFFFFu)},
        {"fixed cascade from text", [] { return Text("2"); }, kGetFixed, Show(0x00020000u)},
        {"double of fixd", [] { return FixedValue(0x00018000); }, kGetDouble, "1.5"},
        {"double of sing widens", [] { return Float(0.1f); }, kGetDouble, Show(double(0.1f))},
        {"double of long", [] { return Long(7); }, kGetDouble, "7"},
        {"double cascade from text", [] { return Text("2.25"); }, kGetDouble, "2.25"},
        {"double of null", [] { return CAEDesc(); }, kGetDouble, "", errAECoercionFail},
        {"float of doub", [] { return Double(0.1); }, kGetFloat, Show(0.1f)},
        {"float of fixd", [] { return FixedValue(0x00008000); }, kGetFloat, "0.5"},

        // Booleans
        {"true without reading data", [] { return WithByte(typeTrue, 0); }, kGetBool, "1"},
        {"fals without reading data", [] { return WithByte(typeFalse, 1); }, kGetBool, "0"},
        {"bool byte 2 is true", [] { return WithByte(typeBoolean, 2); }, kGetBool, "1"},
        {"bool of long 0", [] { return Long(0); }, kGetBool, "0"},
        {"bool of text", [] { return Text("TRUE"); }, kGetBool, "1"},
        {"bool of long 5", [] { return Long(5); }, kGetBool, "", errAECoercionFail},
        {"bool of null", [] { return CAEDesc(); }, kGetBool, "", errAECoercionFail},

        // Codes
        {"type of prop", [] { return Code(typeProperty, "pnam"); }, kGetTypeType, "pnam"},
        {"type of enum", [] { return Code(typeEnumerated, "yes "); }, kGetTypeType, "yes "},
        {"type of text coerces", [] { return Text("docu"); }, kGetTypeType, "docu"},
        {"type of null", [] { return CAEDesc(); }, kGetTypeType, "", errAECoercionFail},
        {"enum of abso", [] { return Code(typeAbsoluteOrdinal, "firs"); }, kGetEnumeration,
         "firs"},
        {"enum of prop coerces", [] { return Code(typeProperty, "pnam"); }, kGetEnumeration,
         "pnam"},
        {"signature", [] { return Code(typeApplSignature, "ttxt"); }, kGetSignature, "ttxt"},
        {"signature of text: no file fallback", [] { return Text("ttxt"); }, kGetSignature, "",
         errAECoercionFail},
        {"signature of null", [] { return CAEDesc(); }, kGetSignature, "", errAECoercionFail},

        // Process serial numbers, dates
        {"psn", [] { return Value(typeProcessSerialNumber, ProcessSerialNumber{0, 5}); },
         kGetPSN, "0/5"},
        {"psn of null", [] { return CAEDesc(); }, kGetPSN, "", errAECoercionFail},
        {"ldt", [] { return Value(typeLongDateTime, SInt64(3600)); }, kGetLongDateTime, "3600"},
        {"ldt of long", [] { return Long(1); }, kGetLongDateTime, "", errAECoercionFail},

        // Colours and geometry
        {"cRGB", [] { return Value(typeRGBColor, RGBColor{1, 2, 65535}); }, kGetRGBColor,
         "1,2,65535"},
        {"cRGB of a list of 3", [] { return List(Long(10), Short(20), Text("30")); },
         kGetRGBColor, "10,20,30"},
        {"cRGB of a list of 2", [] { return List(Long(10), Long(20)); }, kGetRGBColor, "",
         errAECoercionFail},
        {"qdrt", [] { return Value(typeQDRectangle, Rect{1, 2, 3, 4}); }, kGetQDRect,
         "1,2,3,4"},
        {"qdrt of a list: left, top, right, bottom",
         [] { return List(Long(10), Long(20), Long(30), Long(40)); }, kGetQDRect,
         "20,10,40,30"},
        {"QDpt", [] { return Value(typeQDPoint, Point{5, 6}); }, kGetQDPoint, "v5,h6"},
        {"QDpt of a list: horizontal, vertical", [] { return List(Long(7), Long(8)); },
         kGetQDPoint, "v8,h7"},

        // UTF-16 text
        {"utxt units unchanged", [] { return Unicode(u"caf\u00E9"); }, kGetUnicode,
         "caf\xC3\xA9"},
        {"utxt of 7 bytes gives 3 units", [] { return Bytes(typeUnicodeText, "abcdefg"); },
         kGetUnitCount, "3"},
        {"TEXT from the system encoding", [] { return Text("caf\x8E"); }, kGetUnicode,
         "caf\xC3\xA9"},
        {"long as utxt", [] { return Long(42); }, kGetUnicode, "42"},
        {"list is no text", [] { return List(Long(1), Long(2)); }, kGetUnicode, "",
         errAECoercionFail},
        {"utxt of null", [] { return CAEDesc(); }, kGetUnicode, "", errAECoercionFail},

        // 8-bit text
        {"8-bit of utxt is UTF-8", [] { return Unicode(u"caf\u00E9"); }, kGet8Bit,
         "caf\xC3\xA9"},
        {"8-bit of TEXT unchanged", [] { return Text("caf\x8E"); }, kGet8Bit, "caf\x8E"},
        {"8-bit of furl unchanged", [] { return Bytes(typeFileURL, "file:///a%20b"); },
         kGet8Bit, "file:///a%20b"},
        {"8-bit of utf8 unchanged", [] { return Bytes(typeUTF8Text, "\xC3\xA9"); }, kGet8Bit,
         "\xC3\xA9"},
        {"8-bit of long via TEXT", [] { return Long(42); }, kGet8Bit, "42"},
        {"string data of utxt", [] { return Unicode(u"\u00E9"); }, kGetStringData, "\xC3\xA9"},
        {"string data of TEXT", [] { return Text("\x8E"); }, kGetStringData, "\x8E"},
        {"CFData of utxt", [] { return Unicode(u"ab"); }, kGetCFData, "ab"},

        // Platform strings
        {"platform string of TEXT", [] { return Text("caf\x8E"); }, kGetPlatformString,
         "caf\xC3\xA9"},
        {"platform string of furl as UTF-8", [] { return Bytes(typeFileURL, "file:///\xC3\xA9"); },
         kGetPlatformString, "file:///\xC3\xA9"},
        {"platform string of utxt", [] { return Unicode(u"x\u00E9"); }, kGetPlatformString,
         "x\xC3\xA9"},

        // Pascal and C strings
        {"Str32 of 40 characters", [fortyCharacters] { return Text(fortyCharacters); },
         kGetStr32, std::string(32, 'x')},
        {"Str255 of utxt", [] { return Unicode(u"hello"); }, kGetStr255, "hello"},
        {"Str255 of long", [] { return Long(-12); }, kGetStr255, "-12"},
        {"C string cut to the buffer",
         [] { return Text("abcdefghijklmnopqrst"); }, kGetCString10,
         std::string("abcdefghi\0", 10)},
        {"C string short", [] { return Text("ab"); }, kGetCString10,
         std::string("ab\0*******", 10)},
        {"copied C string", [] { return Unicode(u"xyz"); }, kCopyCString,
         std::string("xyz\0", 4)},
    };
}

TEST(CAEDescGetters, TableOfCases)
{
    for (const GetterCase& row : GetterCases()) {
        // Adds the row's label to any failure message below; the line number alone is the same for
        // all rows.
        SCOPED_TRACE(row.label);
        const CAEDesc desc = row.make();
        std::string answer;
        // ThrownStatus catches only exceptions of type long. Anything else that a getter threw
        // would escape from here and fail the whole test, not just this row.
        const long status = ThrownStatus([&] { answer = row.get(desc); });
        EXPECT_EQ(status, row.status);
        // After a throw the answer is still the empty string, so there is nothing to compare in a
        // row that expects a status. If a row expects an answer and the getter throws, the status
        // check has already failed.
        if (row.status == 0) {
            EXPECT_EQ(answer, row.expected);
        }
    }
}

// Reading text as a number needs a coercion, and its result must not end up in the descriptor
// being read. Type, handle and bytes are checked after two such getters.
TEST(CAEDescGetters, GettersChangeNothing)
{
    const CAEDesc desc = Text("42");
    // The handle itself is remembered, because equal bytes in a new handle would still mean that
    // the getter had replaced the value.
    const Handle before = desc.dataHandle;
    EXPECT_EQ(desc.GetLong(), 42);
    EXPECT_EQ(desc.GetDouble(), 42.0);
    EXPECT_EQ(desc.GetType(), typeChar);
    EXPECT_EQ(desc.dataHandle, before);
    EXPECT_EQ(DataOf(desc), "42");
}

// --- Predicates ------------------------------------------------------------------------------

CAEDesc ObjectSpecifier(const char (&want)[5], bool withContainer = true)
{
    // The same specifier without its container field, for checking how a predicate reacts to an
    // incomplete specifier.
    if (!withContainer)
        return RecordShaped(typeObjectSpecifier, Field{keyAEDesiredClass, Code(typeType, want)},
                            Field{keyAEKeyForm, Code(typeEnumerated, "name")},
                            Field{keyAEKeyData, Text("a")});
    // The container is present but is a null descriptor. That counts as a field that exists,
    // unlike the variant above, where looking it up finds nothing.
    return RecordShaped(typeObjectSpecifier, Field{keyAEDesiredClass, Code(typeType, want)},
                        Field{keyAEContainer, CAEDesc()},
                        Field{keyAEKeyForm, Code(typeEnumerated, "name")},
                        Field{keyAEKeyData, Text("Macintosh HD:a")});
}

// The descriptors of the text types are empty here, so a predicate that looked at the data or
// tried a coercion could not answer true for all of them. Long(1) is no text even though it
// coerces to text.
TEST(CAEDescPredicates, IsTextLooksAtTheTypeAlone)
{
    for (DescType type : {typeChar, typeUnicodeText, typeUTF8Text, typeStyledText, typeIntlText,
                          typeStyledUnicodeText, typeEncodedString})
        EXPECT_TRUE(Bytes(type, "").IsText());
    EXPECT_FALSE(Long(1).IsText());
    EXPECT_FALSE(Bytes(cText, "x").IsText());
}

TEST(CAEDescPredicates, IsFile)
{
    // The single byte "x" is not a usable value for these types, so the answer has to come from
    // the type code without resolving any file.
    for (DescType type : {typeFSS, typeFile, typeFSRef, typeAlias, typePOSIXFile, typeFileURL})
        EXPECT_TRUE(Bytes(type, "x").IsFile());
    EXPECT_FALSE(Text("/tmp").IsFile());
    // For an object specifier the type is not enough: the desired class decides, so 'file' and
    // 'alis' are files and 'docu' is not.
    EXPECT_TRUE(ObjectSpecifier("file").IsFile());
    EXPECT_TRUE(ObjectSpecifier("alis").IsFile());
    EXPECT_FALSE(ObjectSpecifier("docu").IsFile());
    // A specifier without a container is an error to report, not a "no". The status of the failed
    // lookup must reach the caller.
    EXPECT_EQ(ThrownStatus([] { ObjectSpecifier("file", false).IsFile(); }), errAEDescNotFound);
}

// Both predicates look for a type code with a special value. A descriptor that cannot be read as a
// code, such as a five-letter word, a null descriptor or a list of numbers, must answer false and
// not throw.
TEST(CAEDescPredicates, UndefinedAndMissingValue)
{
    EXPECT_TRUE(Code(typeType, "undf").IsUndefined());
    EXPECT_FALSE(Code(typeType, "msng").IsUndefined());
    EXPECT_TRUE(Code(typeType, "msng").IsMissingValue());
    EXPECT_TRUE(Text("undf").IsUndefined());  // text of a code coerces
    EXPECT_FALSE(Text("hello").IsUndefined());
    EXPECT_FALSE(CAEDesc().IsMissingValue());
    EXPECT_FALSE(List(Long(1), Long(2)).IsUndefined());
}

// --- Equality --------------------------------------------------------------------------------

struct EqualityCase {
    const char* label;
    // Both sides are built by functions, since descriptors cannot be copied into the table. Each
    // side gets a descriptor of its own, so equality cannot come from comparing one object with
    // itself.
    std::function<CAEDesc()> left;
    std::function<CAEDesc()> right;
    bool equal;
};

TEST(CAEDescEquality, TableOfCases)
{
    constexpr AEKeyword kOne = FOUR_CHAR_CODE("one ");
    constexpr AEKeyword kTwo = FOUR_CHAR_CODE("two ");
    // Both sides hold the same bytes for this NaN, so a comparison of bytes would call them equal.
    // The row expects false, which requires floats to be compared as numbers.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Some types compare by meaning rather than by bytes: the 'bool' bytes 1 and 2 are both true
    // and so equal, and records match whatever the order of their fields. Lists do depend on
    // order, and types without a rule of their own fall back to their bytes.
    const EqualityCase cases[] = {
        {"long and shor differ by type", [] { return Long(1); }, [] { return Short(1); }, false},
        {"equal longs", [] { return Long(1); }, [] { return Long(1); }, true},
        {"NaN is not itself", [nan] { return Float(nan); }, [nan] { return Float(nan); }, false},
        {"doubles", [] { return Double(0.5); }, [] { return Double(0.5); }, true},
        {"text differing in case", [] { return Text("Abc"); }, [] { return Text("abc"); },
         false},
        {"utxt equal", [] { return Unicode(u"\u00E9"); }, [] { return Unicode(u"\u00E9"); },
         true},
        {"bool data compared as Booleans", [] { return WithByte(typeBoolean, 1); },
         [] { return WithByte(typeBoolean, 2); }, true},
        {"empty lists", [] { return List(); }, [] { return List(); }, true},
        {"lists with equal items", [] { return List(Long(1), Text("a")); },
         [] { return List(Long(1), Text("a")); }, true},
        {"lists in another order", [] { return List(Long(1), Long(2)); },
         [] { return List(Long(2), Long(1)); }, false},
        {"lists of other lengths", [] { return List(Long(1)); },
         [] { return List(Long(1), Long(1)); }, false},
        {"records in another order",
         [] { return Record(Field{kOne, Long(1)}, Field{kTwo, Text("b")}); },
         [] { return Record(Field{kTwo, Text("b")}, Field{kOne, Long(1)}); }, true},
        {"records with another keyword", [] { return Record(Field{kOne, Long(1)}); },
         [] { return Record(Field{kTwo, Long(1)}); }, false},
        {"records with another value", [] { return Record(Field{kOne, Long(1)}); },
         [] { return Record(Field{kOne, Long(2)}); }, false},
        {"nested lists and records",
         [] { return List(Record(Field{kOne, List(Long(1), Record())}), List()); },
         [] { return List(Record(Field{kOne, List(Long(1), Record())}), List()); }, true},
        {"nested difference deep down",
         [] { return List(Record(Field{kOne, List(Long(1), Text("x"))})); },
         [] { return List(Record(Field{kOne, List(Long(1), Text("y"))})); }, false},
        {"object specifiers compare as records",
         [] { return RecordShaped(typeObjectSpecifier, Field{kOne, Long(1)}, Field{kTwo, Long(2)}); },
         [] { return RecordShaped(typeObjectSpecifier, Field{kTwo, Long(2)}, Field{kOne, Long(1)}); },
         true},
        {"other types by their bytes", [] { return Bytes(typeLongDateTime, "12345678"); },
         [] { return Bytes(typeLongDateTime, "12345678"); }, true},
        {"other types with other bytes", [] { return Bytes(typeLongDateTime, "12345678"); },
         [] { return Bytes(typeLongDateTime, "12345679"); }, false},
    };
    for (const EqualityCase& row : cases) {
        SCOPED_TRACE(row.label);
        const CAEDesc left = row.left();
        const CAEDesc right = row.right();
        // Checked in both directions. A comparison that only looked for the left side's items in
        // the right side could call a shorter list equal to a longer one, but not the other way
        // round.
        EXPECT_EQ(left == right, row.equal);
        EXPECT_EQ(right == left, row.equal);
    }
}

TEST(CAEDescEquality, FailuresAreThrownNotAnsweredFalse)
{
    // A view that calls a number's bytes a record cannot be walked.
    const CAEDesc number = Long(1);
    // The type is changed on the view only; `number` is const and keeps its own type. It also has
    // to outlive the view, which it does by being declared first.
    CAEDescReader bogus(number);
    bogus.descriptorType = typeAERecord;
    // Comparing the view with itself also rules out a shortcut that answers true for the same
    // object without walking it. The test asks for some status, not a particular one.
    EXPECT_NE(ThrownStatus([&] { (void)(bogus == bogus); }), 0);
}

}  // namespace
