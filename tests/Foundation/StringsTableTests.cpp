/*
 * Feeds strings tables as text, encoded bytes and files to StringsTable, then checks the entries
 * it looks up, the code it returns and the line and reason it reports. One large table covers the
 * text syntax, and a second pair of entries is written in several encodings and property-list
 * forms that must read alike. Broken inputs go into a table that already holds an entry, so a
 * failed read must also empty it. Each test makes its own table, so none depends on another having
 * run.
 */
#include "CarbonCore/MacErrors.h"
#include "Foundation/PropertyList.h"
#include "Foundation/StringsTable.h"

#include "support/ScratchFolder.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace Foundation;

namespace {

// In a raw literal the backslashes reach the parser undecoded, so the table's own handling of
// `\"`, `\U00e9` and `\101` is what gets tested. The line breaks inside the last key and value are
// data: indenting those lines would change the expected strings.
const char* const kTableText = R"(/* The menu titles.
   Several lines of comment. */
"Open" = "Öffnen";          // a trailing comment
Cancel = Abbrechen;
"Quote" = "say \"hi\"\tnow\\\n";
"Unicode" = "\U00e9t\u00E9 \UD83D\UDE00";
"Octal" = "\101\102";
"Same";
'Single' = 'quotes';
"Path" = /usr/share/doc-1.0:x+$_;
"Empty" = "";
"Multi
line" = "a
b";
)";

QByteArray Utf16(const QString& text, QStringConverter::Encoding encoding, bool withBom)
{
    QStringEncoder encoder(encoding, withBom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    // The encoder hands back a lazy result that refers to it; turning that into the QByteArray
    // return value does the encoding while the encoder still exists.
    return encoder.encode(text);
}

}  // namespace

TEST(StringsTable, TextFormWithCommentsEscapesAndTokens)
{
    StringsTable table;
    StringsTableError error;
    ASSERT_EQ(table.Read(QByteArray(kTableText), &error), noErr) << error.line << " " << error.reason.toStdString();
    const std::pair<const char*, QString> expected[] = {
        {"Open", QString::fromUtf8("Öffnen")},
        {"Cancel", "Abbrechen"},
        {"Quote", "say \"hi\"\tnow\\\n"},
        {"Unicode", QString::fromUtf8("été 😀")},
        {"Octal", "AB"},
        {"Same", "Same"},
        {"Single", "quotes"},
        {"Path", "/usr/share/doc-1.0:x+$_"},
        {"Empty", ""},
        {"Multi\nline", "a\nb"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(table.Lookup(QString::fromUtf8(key)), value) << key;
    // Catches extra entries, such as one made from a comment, which the lookups above would miss.
    EXPECT_EQ(table.Count(), qsizetype(std::size(expected)));
}

TEST(StringsTable, MissingKeysFallBackToTheDefaultOrTheKey)
{
    StringsTable table;
    ASSERT_EQ(table.Read("\"Open\" = \"Öffnen\";"), noErr);
    EXPECT_EQ(table.Lookup("Open", "Default"), QString::fromUtf8("Öffnen"));
    EXPECT_EQ(table.Lookup("Close"), "Close");
    // An empty default counts as none, so the key comes back.
    EXPECT_EQ(table.Lookup("Close", ""), "Close");
    EXPECT_EQ(table.Lookup("Close", "Schließen"), "Schließen");
    EXPECT_FALSE(table.Contains("Close"));
}

TEST(StringsTable, EveryEncodingAndFormReadsTheSame)
{
    const QString text = QString::fromUtf8("/* é */\n\"Open\" = \"Öffnen 😀\";\n\"Close\" = \"Schließen\";\n");
    QByteArray xml, binary;
    // The number has no string form in a strings table; the count of 2 below shows that it is
    // skipped.
    const QVariantMap map{{"Open", QString::fromUtf8("Öffnen 😀")}, {"Close", QString::fromUtf8("Schließen")},
                          {"Ignored", qlonglong(1)}};
    ASSERT_EQ(WritePropertyList(map, PropertyListFormat::XML, xml), noErr);
    ASSERT_EQ(WritePropertyList(map, PropertyListFormat::Binary, binary), noErr);
    const std::pair<const char*, QByteArray> forms[] = {
        {"UTF-8", text.toUtf8()},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + text.toUtf8()},
        {"UTF-16LE with BOM", Utf16(text, QStringConverter::Utf16LE, true)},
        {"UTF-16BE with BOM", Utf16(text, QStringConverter::Utf16BE, true)},
        {"UTF-16LE without BOM", Utf16(text, QStringConverter::Utf16LE, false)},
        {"XML property list", xml},
        {"XML property list in UTF-16", Utf16(QString::fromUtf8(xml), QStringConverter::Utf16LE, true)},
        {"binary property list", binary},
    };
    for (const auto& [what, bytes] : forms) {
        SCOPED_TRACE(what);
        StringsTable table;
        StringsTableError error;
        ASSERT_EQ(table.Read(bytes, &error), noErr) << error.reason.toStdString();
        EXPECT_EQ(table.Count(), 2);
        EXPECT_EQ(table.Lookup("Open"), QString::fromUtf8("Öffnen 😀"));
        EXPECT_EQ(table.Lookup("Close"), QString::fromUtf8("Schließen"));
    }
}

TEST(StringsTable, MalformedInputReportsItsLine)
{
    const struct {
        const char* what;
        QByteArray bytes;
        int line;
    } cases[] = {
        {"missing semicolon", "\"a\" = \"b\";\n\"c\" = \"d\"\n\"e\" = \"f\";\n", 3},
        {"missing semicolon at the end", "\"a\" = \"b\"", 1},
        {"unclosed string", "\"a\" = \"b\";\n\"c\" = \"d;\n\n\n", 2},
        {"unclosed comment", "\"a\" = \"b\";\n\n/* never\nclosed", 3},
        {"missing equals sign", "\"a\" = \"b\";\r\n\"c\" \"d\";", 2},
        {"missing value", "\"a\" = ;", 1},
        {"stray character", "\"a\" = \"b\";\n# not a comment\n", 2},
        {"malformed UTF-8", "\"a\" = \"b\";\n\n\"c\" = \"\xC3\x28\";", 3},
        {"odd-length UTF-16", QByteArray("\xFF\xFE\x61\x00\x0A\x00\x62", 7), 2},
        {"property list that is not a dictionary", "<plist version=\"1.0\"><array/></plist>", 0},
        {"truncated property list", "<plist version=\"1.0\"><dict><key>a</key>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StringsTable table;
        // Gives the failing read something to clear.
        ASSERT_EQ(table.Read("\"stale\" = \"entry\";"), noErr);
        StringsTableError error;
        EXPECT_EQ(table.Read(c.bytes, &error), coreFoundationUnknownErr);
        EXPECT_EQ(error.line, c.line);
        EXPECT_FALSE(error.reason.isEmpty());
        EXPECT_EQ(table.Count(), 0);
    }
}

TEST(StringsTable, ReadsFiles)
{
    const auto folder = testsupport::MakeScratchFolder("strings");
    testsupport::WriteFileBytes(folder / "Localizable.strings", "\"Key\" = \"Value\";");
    StringsTable table;
    ASSERT_EQ(table.ReadFile(QString::fromStdString((folder / "Localizable.strings").string())), noErr);
    EXPECT_EQ(table.Lookup("Key"), "Value");
    EXPECT_EQ(table.ReadFile(QString::fromStdString((folder / "Missing.strings").string())), fnfErr);
    // A folder is reported like a missing file.
    EXPECT_EQ(table.ReadFile(QString::fromStdString(folder.string())), fnfErr);
}
