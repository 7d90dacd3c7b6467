// The sequential archive and the RTF reader the importer relies on.

#include "CarbonCore/MacErrors.h"
#include "Foundation/RTFReader.h"
#include "Foundation/SequentialArchive.h"
#include "common/PluginFiles.h"
#include "support/ScratchFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <filesystem>
#include <gtest/gtest.h>

namespace {

TEST(SequentialArchive, ValuesComeBackAsTheyWereArchived)
{
    const QVariantMap value{
        {QStringLiteral("meta-data"),
         QVariantMap{{QStringLiteral("kMDItemKeywords"), QVariantList{QStringLiteral("one"), QStringLiteral("zw\u00f6lf")}}}},
        {QStringLiteral("count"), qlonglong(-7)},
        {QStringLiteral("ratio"), 0.25},
        {QStringLiteral("shown"), true},
        {QStringLiteral("bytes"), QByteArray("\0\1\2", 3)},
        {QStringLiteral("when"), QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC)},
        {QStringLiteral("nothing"), QVariant()}};
    QByteArray bytes;
    ASSERT_EQ(Foundation::ArchiveSequentially(value, bytes), noErr);
    QVariant back;
    ASSERT_EQ(Foundation::UnarchiveSequentially(bytes, back), noErr);
    EXPECT_EQ(back.toMap(), value);
}

TEST(SequentialArchive, RefusesDamagedArchivesWithoutReadingPastThem)
{
    QByteArray good;
    ASSERT_EQ(Foundation::ArchiveSequentially(QVariantList{QStringLiteral("abc"), 1}, good), noErr);
    QByteArray nested = QByteArray("TLsa\x01", 5);
    for (int i = 0; i < 100; ++i)
        nested += QByteArray("a\0\0\0\x01", 5);
    nested += 'N';
    const QList<QByteArray> damaged = {
        QByteArray(),
        good.left(good.size() - 1),                            // cut
        good + 'N',                                           // stray bytes after the value
        QByteArray("TLsa\x02N", 6),                           // unknown version
        QByteArray("TLsa\x01s\x7f\xff\xff\xff" "abc", 12),     // a string longer than the archive
        QByteArray("TLsa\x01" "a\xff\xff\xff\xff", 10),        // a count larger than the archive
        QByteArray("TLsa\x01" "D\0\0\0\x01i\0\0\0\0\0\0\0\0N", 20),  // a key that is no string
        QByteArray("TLsa\x01?", 6),                           // an unknown tag
        nested,                                               // deeper than the limit
    };
    for (const QByteArray& bytes : damaged) {
        QVariant out = QStringLiteral("untouched");
        EXPECT_EQ(Foundation::UnarchiveSequentially(bytes, out), coreFoundationUnknownErr) << bytes.toHex().constData();
        EXPECT_FALSE(out.isValid());
    }
}

struct RTFCase {
    const char* rtf;
    const char16_t* text;
};

TEST(RTFReader, GivesTheDocumentsCharacters)
{
    const RTFCase cases[] = {
        {"{\\rtf1\\ansi{\\fonttbl\\f0 Courier;}{\\colortbl;\\red0\\green0\\blue0;}\\f0 Hello\\par World}", u"Hello\nWorld"},
        // Code pages: Windows Latin 1 by default, Mac OS Roman when declared.
        {"{\\rtf1\\ansi caf\\'e9}", u"caf\u00e9"},
        {"{\\rtf1\\ansi\\ansicpg10000 caf\\'8e}", u"caf\u00e9"},
        {"{\\rtf1\\mac caf\\'8e}", u"caf\u00e9"},
        // \uN with its fallback skipped, \ucN changing how many, negative N.
        {"{\\rtf1 a\\u8364?b}", u"a\u20acb"},
        {"{\\rtf1 \\uc2 a\\u8364??b\\uc0\\u8364 c}", u"a\u20acb\u20acc"},
        {"{\\rtf1 \\u-3913?}", u"\uf0b7"},
        {"{\\rtf1 a\\u8364\\'80b}", u"a\u20acb"},
        // Ignorable and known destinations hold no text.
        {"{\\rtf1 {\\*\\generator Writer;}{\\info{\\title T}}{\\*\\unknown x}text}", u"text"},
        {"{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}}", u"link"},
        // Escaped characters and symbols.
        {"{\\rtf1 \\{a\\}\\\\\\tab b\\~c\\emdash }", u"{a}\\\tb\u00a0c\u2014"},
        // Groups left open are closed at the end.
        {"{\\rtf1 {\\b unclosed {\\i text", u"unclosed text"},
        // Text after the document's group ends is not the document's.
        {"{\\rtf1 in}out", u"in"},
    };
    for (const RTFCase& c : cases) {
        QString text;
        EXPECT_EQ(Foundation::ReadRTFText(QByteArray(c.rtf), text), noErr) << c.rtf;
        EXPECT_EQ(text, QString::fromUtf16(c.text)) << c.rtf;
    }
}

TEST(RTFReader, RefusesWhatIsNoRTFAndNestingBeyondTheLimit)
{
    QString text;
    EXPECT_EQ(Foundation::ReadRTFText("plain text", text), paramErr);
    EXPECT_EQ(Foundation::ReadRTFText(QByteArray("{\\rtf1 ") + QByteArray(100000, '{'), text), coreFoundationUnknownErr);
    EXPECT_TRUE(text.isEmpty());
}

TEST(PluginFiles, PlainTextComesInTheUsualEncodings)
{
    EXPECT_EQ(ScriptPlugins::DecodeDefaultText("\xEF\xBB\xBF" "caf\xC3\xA9"), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(ScriptPlugins::DecodeDefaultText(QByteArray("\xFF\xFE" "a\0b\0", 6)), QStringLiteral("ab"));
    EXPECT_EQ(ScriptPlugins::DecodeDefaultText(QByteArray("\xFE\xFF\0a\0b", 6)), QStringLiteral("ab"));
    EXPECT_EQ(ScriptPlugins::DecodeDefaultText("caf\xC3\xA9"), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(ScriptPlugins::DecodeDefaultText("caf\x8E"), QStringLiteral("caf\u00e9"));  // Mac OS Roman
}

// Files a plug-in reads from a bundle must lie inside it, links and ".." included.
TEST(PluginFiles, BundlePathsStayInsideTheBundle)
{
    namespace fs = std::filesystem;
    const fs::path scratch = testsupport::MakeScratchFolder("inside");
    const fs::path bundle = scratch / "B.scptd";
    fs::create_directories(bundle / "Contents/Resources/Scripts");
    QFile(QString::fromStdString((bundle / "Contents/Resources/Scripts/main.scpt").string())).open(QIODevice::WriteOnly);
    QFile(QString::fromStdString((scratch / "secret").string())).open(QIODevice::WriteOnly);
    fs::create_symlink(bundle / "Contents/Resources/Scripts", bundle / "Contents/Resources/Linked");
    fs::create_symlink(scratch / "secret", bundle / "Contents/Resources/Outside");
    fs::create_symlink(scratch, bundle / "Contents/Resources/Up");

    const QString root = QString::fromStdString(bundle.string());
    const struct {
        const char* relative;
        bool inside;
    } cases[] = {
        {"Contents/Resources/Scripts/main.scpt", true},
        {"Contents/Resources/Linked/main.scpt", true},
        {"Contents/Resources/Scripts/../Scripts/main.scpt", true},
        {"Contents/Resources/Outside", false},
        {"Contents/Resources/Up/secret", false},
        {"Contents/../../secret", false},
        {"Contents/Resources/Scripts/missing", false},
        {"/etc/passwd", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        const QString found = ScriptPlugins::PathInsideBundle(root, QString::fromLatin1(c.relative));
        EXPECT_EQ(!found.isEmpty(), c.inside);
    }
}

}  // namespace
