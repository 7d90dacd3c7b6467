// Conversions of the toolbox's UTF-16 text to and from the other text forms, the encoding
// guess and line splitting.

#include "MacToolboxLib/AEDescText.h"
#include "MacToolboxLib/CFStringConversions.h"
#include "MacToolboxLib/LineSplitting.h"
#include "MacToolboxLib/NSStringConversions.h"
#include "MacToolboxLib/SniffTextEncoding.h"
#include "MacToolboxLib/TCLString.h"

#include "AppleEvents/AEConstants.h"
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "CarbonCore/TextEncodings.h"
#include "Files/Files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstring>

using testing::ElementsAre;

namespace {

// Runs `call` and answers the status it threw as `long`, or 0.
template <class Call>
long ThrownStatus(Call call)
{
    try {
        call();
    } catch (long status) {
        return status;
    }
    return 0;
}

TEST(TCLString, QStringRoundTripKeepsEveryUnit)
{
    const TCLString texts[] = {
        u"", u"plain", u"caf\u00E9", u"e\u0301 unnormalised", u"\U0001F600 pair",
        TCLString(u"zero\0inside", 11),
    };
    for (const TCLString& text : texts) {
        const QString platform = ToCFString(text.data(), text.size());
        EXPECT_FALSE(platform.isNull());
        EXPECT_EQ(platform.size(), qsizetype(text.size()));
        EXPECT_EQ(ToTCLString(platform), text);
        EXPECT_EQ(ToTCLString(QVX::ToNSMutableString(text)), text);
    }
}

TEST(TCLString, AbsentPlatformStringIsEmptyText)
{
    EXPECT_EQ(ToTCLString(QString()), gEmptyString);
    EXPECT_TRUE(gEmptyString.empty());

    TCLString out = u"old";
    FromCFString(QString(), out, kTextEncodingUnicodeDefault);
    EXPECT_TRUE(out.empty());

    // A null buffer is fine without units, and refused with them.
    EXPECT_FALSE(ToCFString(nullptr, 0).isNull());
    EXPECT_EQ(ThrownStatus([] { ToCFString(nullptr, 3); }), paramErr);
}

struct BytesCase {
    std::string bytes;
    TextEncoding encoding;
    TCLString text;
};

TEST(TCLString, BytesInAnEncodingBecomeText)
{
    const BytesCase cases[] = {
        {"abc", kTextEncodingASCII, u"abc"},
        {"", kTextEncodingUTF8, u""},
        {"caf\x8E", kTextEncodingMacRoman, u"caf\u00E9"},
        {"caf\xC3\xA9", kTextEncodingUTF8, u"caf\u00E9"},
        {"\xEF\xBB\xBF" "a", kTextEncodingUTF8, u"a"},
        {std::string("\xFF\xFE" "A\0", 4), kTextEncodingUnicodeDefault, u"A"},
        {std::string("\xFE\xFF\0A", 4), kTextEncodingUnicodeDefault, u"A"},
        {std::string("\0A\0B", 4), kTextEncodingUTF16BE, u"AB"},
        {std::string("A\0B\0", 4), kTextEncodingUTF16LE, u"AB"},
    };
    for (const BytesCase& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(ToTCLString(c.bytes.data(), c.bytes.size(), c.encoding), c.text);
        EXPECT_EQ(ToTCLString(ToCFMutableString(c.bytes.data(), c.bytes.size(), c.encoding)),
                  c.text);
    }

    // The ASCII form for numbers and codes widens every byte; a platform string in ASCII
    // takes only ASCII.
    EXPECT_EQ(ToTCLString("\x80\xFF", 2, kTextEncodingASCII), u"\u0080\u00FF");
    EXPECT_EQ(ThrownStatus([] { ToCFString("\x80", 1, kTextEncodingASCII); }),
              kTextMalformedInputErr);
}

TEST(TCLString, UndecodableBytesThrowMalformedInput)
{
    const std::string bad = "ok \xFF\xFE\xFD";
    EXPECT_EQ(ThrownStatus([&] { ToTCLString(bad.data(), bad.size(), kTextEncodingUTF8); }),
              kTextMalformedInputErr);
    EXPECT_EQ(ThrownStatus([&] { ToCFString(bad.data(), bad.size(), kTextEncodingUTF8); }),
              kTextMalformedInputErr);
    EXPECT_EQ(ThrownStatus([] { ToTCLString(nullptr, 2, kTextEncodingASCII); }), paramErr);
}

TEST(TCLString, TextBecomesBytesWithLossBytes)
{
    std::string out = "old";
    FromTCLString(u"caf\u00E9 \u4E2D", out, kTextEncodingMacRoman);
    EXPECT_EQ(out, "caf\x8E ?");
    FromTCLString(u"caf\u00E9", out, kTextEncodingUTF8);
    EXPECT_EQ(out, "caf\xC3\xA9");
    FromCFString(QString(), out, kTextEncodingUTF8);
    EXPECT_EQ(out, "");
    FromCFString(QStringLiteral("\u00E9"), out, kTextEncodingUTF16BE);
    EXPECT_EQ(out, std::string("\0\xE9", 2));  // no byte-order mark
    // A lone surrogate is a character no encoding holds: it becomes '?' and the rest stays.
    for (TextEncoding encoding : {kTextEncodingUTF8, kTextEncodingMacRoman}) {
        FromTCLString(u"a\xD800" u"b\xDC00" u"c", out, encoding);
        EXPECT_EQ(out, "a?b?c");
    }
    FromTCLString(u"\xD83D\xDE00\xDE00", out, kTextEncodingUTF8);
    EXPECT_EQ(out, "\xF0\x9F\x98\x80?");  // a pair stays a character
}

TEST(TCLString, NumbersAndCodes)
{
    EXPECT_EQ(ToTCLString(-42L), u"-42");
    EXPECT_EQ(ToTCLString(0L), u"0");
    EXPECT_EQ(ToTCLString(LONG_MIN), ToTCLString(QString::number(LONG_MIN)));
    EXPECT_EQ(OSTypeToTCLString(FOUR_CHAR_CODE("utxt")), u"utxt");
    EXPECT_EQ(OSTypeToTCLString(FOUR_CHAR_CODE("\xA5" "abc")), u"\u2022abc");  // Mac Roman
}

TEST(TCLString, FileNamesHoldAtMost255Units)
{
    const TCLString longName(300, u'n');
    HFSUniStr255 name{};
    FromTCLString(longName, name);
    EXPECT_EQ(name.length, 255);
    EXPECT_EQ(ToTCLString(name), longName.substr(0, 255));

    FromCFString(QStringLiteral("R\u00E9sum\u00E9"), name);
    EXPECT_EQ(ToCFString(name), QStringLiteral("R\u00E9sum\u00E9"));
    FromCFString(QString(), name);
    EXPECT_EQ(name.length, 0);

    // A record whose length claims more than it can hold is read no further than its end.
    name.length = 400;
    EXPECT_EQ(ToTCLString(name).size(), 255u);
    EXPECT_EQ(ToCFMutableString(name).size(), 255);
}

TEST(TCLString, PascalStrings)
{
    Str255 pascal;
    FromCFString(QStringLiteral("caf\u00E9"), pascal, kTextEncodingMacRoman);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pascal), 5), "\x04" "caf\x8E");
    EXPECT_EQ(ToCFString(pascal), QStringLiteral("caf\u00E9"));
    EXPECT_EQ(ToCFMutableString(pascal), QStringLiteral("caf\u00E9"));

    FromCFString(QString(), pascal, kTextEncodingMacRoman);
    EXPECT_EQ(pascal[0], 0);

    FromCFString(QString(255, u'x'), pascal, kTextEncodingMacRoman);
    EXPECT_EQ(pascal[0], 255);
    const auto tooLong = [&] { FromCFString(QString(300, u'x'), pascal, kTextEncodingMacRoman); };
    EXPECT_EQ(ThrownStatus(tooLong), coreFoundationUnknownErr);
    EXPECT_EQ(pascal[0], 0);
    const auto unmappable = [&] { FromCFString(QStringLiteral("\u4E2D"), pascal, kTextEncodingMacRoman); };
    EXPECT_EQ(ThrownStatus(unmappable), coreFoundationUnknownErr);
}

TEST(TCLString, UserInterfaceStringForms)
{
    EXPECT_EQ(QVX::ToNSString(std::string("caf\x8E")), QStringLiteral("caf\u00E9"));
    EXPECT_EQ(QVX::UTF8ToNSString(std::string("ab\0cd", 5)), QStringLiteral("ab"));
    EXPECT_TRUE(QVX::UTF8ToNSMutableString("bad \xFF").isNull());
    EXPECT_EQ(QVX::ToUTF8String(QStringLiteral("caf\u00E9")), "caf\xC3\xA9");
    EXPECT_EQ(QVX::ToUTF8String(QString()), "");
    EXPECT_EQ(QVX::ToCString(QStringLiteral("caf\u00E9 \u4E2D")), "caf\x8E ?");
    EXPECT_EQ(QVX::ToCString(QString::fromUtf16(u"caf\u00E9\xD800")), "caf\x8E?");

    std::string data = "old";
    FromCFData(QByteArray("\0\1\2", 3), data);
    EXPECT_EQ(data, std::string("\0\1\2", 3));
    FromCFData(QByteArray(), data);
    EXPECT_EQ(data, "");
}

TEST(TCLString, UnicodeTextDescriptors)
{
    const TCLString text = u"caf\u00E9 \U0001F600";
    AEDesc desc;
    ASSERT_EQ(AECreateDesc(typeUnicodeText, text.data(), Size(text.size() * 2), &desc), noErr);
    EXPECT_EQ(ToTCLString(&desc, typeUnicodeText), text);
    AEDisposeDesc(&desc);

    // An odd last byte is no unit.
    ASSERT_EQ(AECreateDesc(typeUnicodeText, u"ab", 3, &desc), noErr);
    EXPECT_EQ(ToTCLString(&desc, typeUnicodeText), u"a");
    AEDisposeDesc(&desc);

    // Other kinds of text are coerced first; what can't be text throws the coercion's status.
    ASSERT_EQ(AECreateDesc(typeChar, "caf\x8E", 4, &desc), noErr);
    EXPECT_EQ(ToTCLString(&desc, typeUnicodeText), u"caf\u00E9");
    AEDisposeDesc(&desc);
    ASSERT_EQ(AECreateDesc(typeNull, nullptr, 0, &desc), noErr);
    EXPECT_EQ(ThrownStatus([&] { ToTCLString(&desc, typeUnicodeText); }), errAECoercionFail);
    AEDisposeDesc(&desc);
    EXPECT_EQ(ThrownStatus([] { ToTCLString(nullptr, typeUnicodeText); }), paramErr);
}

struct SniffCase {
    std::string bytes;
    TextEncoding expected;
};

TEST(SniffTextEncoding, GuessesFromMarksAndZeroBytes)
{
    const SniffCase cases[] = {
        {"\xEF\xBB\xBF" "A", kTextEncodingUTF8},
        {std::string("\xFF\xFE" "A\0", 4), kTextEncodingUTF16LE},
        {std::string("\xFE\xFF\0A", 4), kTextEncodingUTF16BE},
        {std::string("\0A", 2), kTextEncodingUTF16BE},
        {std::string("A\0", 2), kTextEncodingUTF16LE},
        {std::string("\xFF\0", 2), kTextEncodingUTF16LE},
        {std::string("\xFE\0", 2), kTextEncodingUTF16LE},
        {"AB", kTextEncodingUTF8},
        {"\xEF\xBB", kTextEncodingUTF8},
        {"A", kTextEncodingUTF8},
        {"", kTextEncodingUTF8},
    };
    for (const SniffCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(SniffTextEncoding(c.bytes), c.expected);

        Handle h = nullptr;
        ASSERT_EQ(PtrToHand(c.bytes.data(), &h, long(c.bytes.size())), noErr);
        EXPECT_EQ(SniffTextEncoding(SHandle(h)), c.expected);
    }
    EXPECT_EQ(SniffTextEncoding(nullptr, 4), kTextEncodingUTF8);
    EXPECT_EQ(SniffTextEncoding(SHandle()), kTextEncodingUTF8);

    // A UTF-16 string's own storage: ASCII text leaves its zero bytes in the machine's order.
    const TextEncoding machineOrder =
        std::endian::native == std::endian::little ? kTextEncodingUTF16LE : kTextEncodingUTF16BE;
    EXPECT_EQ(SniffTextEncoding(TCLString(u"AB")), machineOrder);
}

struct SplitCase {
    TCLString text;
    std::vector<TCLString> lines;
};

TEST(LineSplitting, SplitsAtEveryKindOfLineBreak)
{
    const SplitCase cases[] = {
        {u"", {u""}},
        {u"one", {u"one"}},
        {u"a\rb", {u"a", u"b"}},
        {u"a\nb", {u"a", u"b"}},
        {u"a\r\nb", {u"a", u"b"}},
        {u"a\n", {u"a", u""}},
        {u"\r\n", {u"", u""}},
        {u"\n\r", {u"", u"", u""}},
        {u"\r\r\n\n", {u"", u"", u"", u""}},
        {u"x\ry\nz\u2029w", {u"x", u"y", u"z", u"w"}},
        {u"mixed\r\nends\rhere\n\n", {u"mixed", u"ends", u"here", u"", u""}},
    };
    for (const SplitCase& c : cases) {
        std::vector<TCLString> lines;
        SplitLines(c.text, lines);
        EXPECT_EQ(lines, c.lines) << ToCFString(c.text.data(), c.text.size()).toStdString();
    }
}

TEST(LineSplitting, SplitStringAppendsAndKeepsDelimiterRules)
{
    std::vector<TCLString> pieces{u"kept"};
    SplitString(u"a,b;;c", u",;", pieces);
    EXPECT_THAT(pieces, ElementsAre(u"kept", u"a", u"b", u"", u"c"));

    pieces.clear();
    SplitString(u"a,b", u"", pieces);
    EXPECT_THAT(pieces, ElementsAre(u"a,b"));

    pieces.clear();
    SplitString(u"a\r\nb", u"\r", pieces);  // CR LF is one break wherever CR is a delimiter
    EXPECT_THAT(pieces, ElementsAre(u"a", u"b"));
}

TEST(LineSplitting, JoinRestoresSplitText)
{
    EXPECT_EQ(JoinLines({}, u'\r'), u"");
    EXPECT_EQ(JoinLines({u""}, u'\r'), u"");
    EXPECT_EQ(JoinLines({u"a", u"", u"b"}, u'\n'), u"a\n\nb");

    std::vector<TCLString> lines;
    SplitLines(u"one\rtwo\r\rthree\r", lines);
    EXPECT_EQ(JoinLines(lines, u'\r'), u"one\rtwo\r\rthree\r");
}

}  // namespace
