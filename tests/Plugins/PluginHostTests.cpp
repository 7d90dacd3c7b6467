// The plug-ins loaded from their bundles by the host command, run as a child process.

#include "PluginTestSupport.h"

#include "Foundation/PropertyList.h"

#include <QFile>
#include <QImage>
#include <QVariantMap>
#include <gtest/gtest.h>

using plugintests::FixturePath;
using plugintests::RunHost;

namespace {

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct PreviewCase {
    const char* file;
    int exitCode;
    const char* contentType;  // null: no preview
    const char* contains;     // in the preview's bytes
    const char* stderrLine;   // null: nothing on standard error
};

class PreviewTable : public testing::TestWithParam<PreviewCase> {};

TEST_P(PreviewTable, GivesThePreviewTheStatusAndTheLine)
{
    const PreviewCase& c = GetParam();
    const QString out = FixturePath(QStringLiteral("preview-%1.out").arg(QString::fromLatin1(c.file)));
    QFile::remove(out);
    const auto run = RunHost({QStringLiteral("preview"), FixturePath(QString::fromLatin1(c.file)), out});
    ASSERT_FALSE(run.crashed) << c.file;
    EXPECT_EQ(run.exitCode, c.exitCode) << c.file << ": " << run.err.constData();
    if (c.stderrLine)
        EXPECT_EQ(run.err, QByteArray(c.stderrLine) + "\n") << c.file;
    else
        EXPECT_EQ(run.err, QByteArray()) << c.file;
    if (c.contentType) {
        EXPECT_EQ(run.out, QByteArray(c.contentType) + "\n") << c.file;
        EXPECT_TRUE(ReadFile(out).contains(c.contains)) << c.file << ": " << ReadFile(out).constData();
    } else {
        EXPECT_EQ(run.out, QByteArray()) << c.file;
        EXPECT_FALSE(QFile::exists(out)) << c.file;
    }
}

constexpr const char* kRTF = "public.rtf";
constexpr const char* kText = "public.plain-text";

INSTANTIATE_TEST_SUITE_P(
    Fixtures, PreviewTable,
    testing::Values(
        PreviewCase{"plain.applescript", 0, kText, "display dialog \"Hello\"\n", nullptr},
        // An empty plain-text script still gives its (empty) preview.
        PreviewCase{"empty.applescript", 0, kText, "", nullptr},
        PreviewCase{"demoPackTest.applescript", 0, kText, "display dialog", nullptr},
        // RTF wins over the plain-text copy.
        PreviewCase{"compiled.scpt", 0, kRTF, "{\\rtf1", nullptr},
        PreviewCase{"scpt1.scpt", 0, kText, "say \"one\"", nullptr},
        PreviewCase{"carbon.scpt", 0, kText, "on run", nullptr},
        PreviewCase{"classic.scpt", 0, kRTF, "classic applet", nullptr},
        // A resource fork with neither copy of the source: no preview, no failure.
        PreviewCase{"bare.scpt", 0, nullptr, nullptr, nullptr},
        PreviewCase{"debugger.scpt", 0, nullptr, nullptr, nullptr},
        PreviewCase{"other-application.scpt", 0, nullptr, nullptr, nullptr},
        PreviewCase{"NoScript.scptd", 0, nullptr, nullptr, nullptr},
        // An empty RTF recovery file gives way to the text one; an empty text one gives none.
        PreviewCase{"Bundle.scptd", 0, kText, "tell application \"Finder\"", nullptr},
        PreviewCase{"Applet.app", 0, kRTF, "applet source", nullptr},
        PreviewCase{"EmptyText.scptd", 0, nullptr, nullptr, nullptr},
        PreviewCase{"Unclosed.scptd", 0, kRTF, "unclosed {\\i text", nullptr},
        // A linked recovery file that leads out of the bundle is not read.
        PreviewCase{"Escaping.scptd", 0, nullptr, nullptr, nullptr},
        // Nor is anything in a resources folder that is a link out of the bundle.
        PreviewCase{"EscapingResources.scptd", 1, nullptr, nullptr, "OSAGenerator: unexpected Mac OS error: -108"},
        // Compiled scripts whose resource fork cannot be opened.
        PreviewCase{"forkless.scpt", 1, nullptr, nullptr, "OSAGenerator: unexpected Mac OS error: -43"},
        PreviewCase{"trailer5.scpt", 1, nullptr, nullptr, "OSAGenerator: unexpected Mac OS error: -43"},
        PreviewCase{"cut-sidecar.scpt", 1, nullptr, nullptr, "OSAGenerator: unexpected Mac OS error: -36"},
        PreviewCase{"map-past-end.scpt", 1, nullptr, nullptr, "OSAGenerator: unexpected Mac OS error: -43"},
        // A FIFO is never opened for reading its contents.
        PreviewCase{"fifo.applescript", 1, nullptr, nullptr, "OSAGenerator: unexpected Mac OS error: -50"},
        PreviewCase{"huge.applescript", 1, nullptr, nullptr, "OSAGenerator: unexpected Mac OS error: -108"},
        PreviewCase{"missing.applescript", 1, nullptr, nullptr, "OSAGenerator: unexpected Mac OS error: -43"}),
    [](const testing::TestParamInfo<PreviewCase>& info) {
        std::string name = info.param.file;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(PreviewHost, WithoutAnOutputFileWritesThePreviewToStandardOutput)
{
    const auto run = RunHost({QStringLiteral("preview"), FixturePath("compiled.scpt")});
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.startsWith("{\\rtf1")) << run.out.constData();
}

struct MetadataCase {
    const char* file;
    int exitCode;
    QVariantMap attributes;  // exactly these
    const char* stderrLine;
};

class MetadataTable : public testing::TestWithParam<MetadataCase> {};

TEST_P(MetadataTable, GivesTheAttributesTheAnswerAndTheLine)
{
    const MetadataCase& c = GetParam();
    const auto run = RunHost({QStringLiteral("metadata"), FixturePath(QString::fromLatin1(c.file))});
    ASSERT_FALSE(run.crashed) << c.file;
    EXPECT_EQ(run.exitCode, c.exitCode) << c.file << ": " << run.err.constData();
    EXPECT_EQ(run.err, c.stderrLine ? QByteArray(c.stderrLine) + "\n" : QByteArray()) << c.file;
    QVariant attributes;
    ASSERT_EQ(Foundation::ReadPropertyList(run.out, attributes), noErr) << run.out.constData();
    EXPECT_EQ(attributes.toMap(), c.attributes) << c.file << ": " << run.out.constData();
}

const QString kDescription = QStringLiteral("kMDItemDescription");
const QString kTextContent = QStringLiteral("kMDItemTextContent");
const QString kKeywords = QStringLiteral("kMDItemKeywords");

INSTANTIATE_TEST_SUITE_P(
    Fixtures, MetadataTable,
    testing::Values(
        // Mac OS Roman description, the source, and only the plain entries of "meta-data".
        MetadataCase{"compiled.scpt", 0,
                     {{kDescription, QStringLiteral("Says hello to the caf\u00e9")},
                      {kTextContent, QStringLiteral("display dialog \"Hello\"\n")},
                      {kKeywords, QVariantList{QStringLiteral("alpha")}}},
                     nullptr},
        MetadataCase{"no-window-state.scpt", 0,
                     {{kDescription, QStringLiteral("No window state")}, {kTextContent, QStringLiteral("display dialog \"Hello\"\n")}},
                     nullptr},
        // The bundle's RTFD description (code-page and Unicode escapes), its text recovery
        // file behind an empty RTF one, and "meta-data" from the window state of its list.
        MetadataCase{"Bundle.scptd", 0,
                     {{kDescription, QStringLiteral("A bundled \u00e9clair \u20acuro script")},
                      {kTextContent, QStringLiteral("tell application \"Finder\" to activate\n")},
                      {kKeywords, QVariantList{QStringLiteral("bundled")}}},
                     nullptr},
        MetadataCase{"Applet.app", 0,
                     {{kDescription, QStringLiteral("An applet")}, {kTextContent, QStringLiteral("applet source")}}, nullptr},
        // A plain-text script answers true only when its fork gave a description.
        MetadataCase{"described.applescript", 0, {{kDescription, QStringLiteral("A described text script")}}, nullptr},
        MetadataCase{"plain.applescript", 1, {}, nullptr},
        MetadataCase{"debugger.scpt", 1, {}, nullptr},
        MetadataCase{"other-application.scpt", 1, {}, nullptr},
        // Damaged window state and list: skipped, the rest is indexed.
        MetadataCase{"lying-window-state.scpt", 0, {{kDescription, QStringLiteral("Lying window state")}}, nullptr},
        MetadataCase{"DeepList.scptd", 0, {{kTextContent, QStringLiteral("deep\n")}}, nullptr},
        MetadataCase{"Unclosed.scptd", 0, {{kTextContent, QStringLiteral("unclosed text")}}, nullptr},
        MetadataCase{"Escaping.scptd", 0, {}, nullptr},
        MetadataCase{"EscapingResources.scptd", 1, {}, "OSAImporter: unexpected Mac OS error: -108"},
        // A FIFO's resource map is never looked for (that reads its data fork).
        MetadataCase{"fifo.applescript", 1, {}, nullptr},
        MetadataCase{"huge.applescript", 1, {}, nullptr},
        MetadataCase{"forkless.scpt", 1, {}, "OSAImporter: unexpected Mac OS error: -43"},
        MetadataCase{"map-past-end.scpt", 1, {}, "OSAImporter: unexpected Mac OS error: -43"},
        MetadataCase{"cut-sidecar.scpt", 1, {}, "OSAImporter: unexpected Mac OS error: -36"},
        MetadataCase{"missing.scpt", 1, {}, "OSAImporter: unexpected Mac OS error: -43"}),
    [](const testing::TestParamInfo<MetadataCase>& info) {
        std::string name = info.param.file;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// A name that names nothing, and whose extension says no type, reaches no plug-in: the host
// says the file is missing, not that its type is unknown.
TEST(PluginHost, AMissingFileWithoutAnExtensionIsReportedMissing)
{
    const QString missing = FixturePath(QStringLiteral("no-such-file"));
    for (const char* command : {"preview", "metadata"}) {
        const auto run = RunHost({QString::fromLatin1(command), missing});
        ASSERT_FALSE(run.crashed) << command;
        EXPECT_EQ(run.exitCode, 2) << command;
        EXPECT_TRUE(run.err.contains((missing + QStringLiteral(": no such file")).toUtf8())) << command << ": " << run.err.constData();
    }
}

TEST(ThumbnailHost, DrawsThePreviewTextIntoAPNGOfTheAskedSize)
{
    const QString out = FixturePath("thumbnail.png");
    const auto run = RunHost({QStringLiteral("thumbnail"), QStringLiteral("-s"), QStringLiteral("128"),
                              FixturePath("compiled.scpt"), out});
    ASSERT_FALSE(run.crashed);
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    QImage image(out);
    ASSERT_EQ(image.size(), QSize(128, 128));
    int dark = 0;
    for (int y = 4; y < 124; ++y)
        for (int x = 4; x < 124; ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 20) << "no text drawn";

    // No preview, no thumbnail.
    const auto none = RunHost({QStringLiteral("thumbnail"), QStringLiteral("-s"), QStringLiteral("128"),
                               FixturePath("debugger.scpt"), FixturePath("none.png")});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_FALSE(QFile::exists(FixturePath("none.png")));
}

// A text script's lines look the same on its thumbnail whichever line ends it was saved with:
// a CR LF pair is one break, not two.
TEST(ThumbnailHost, DrawsOneLineBreakForEachKindOfLineEnd)
{
    const QStringList lines = {QStringLiteral("set x to 1"), QStringLiteral("set y to 2"), QStringLiteral("return x + y")};
    QList<QImage> thumbnails;
    for (const char* end : {"\n", "\r", "\r\n", "\u2029"}) {
        const QString name = QStringLiteral("ends-%1.applescript").arg(thumbnails.size());
        QFile script(FixturePath(name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(lines.join(QString::fromUtf8(end)).toUtf8());
        script.close();
        const QString out = FixturePath(name + QStringLiteral(".png"));
        const auto run = RunHost({QStringLiteral("thumbnail"), QStringLiteral("-s"), QStringLiteral("256"),
                                  FixturePath(name), out});
        ASSERT_FALSE(run.crashed);
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        thumbnails.append(QImage(out));
        ASSERT_FALSE(thumbnails.last().isNull());
    }
    EXPECT_TRUE(thumbnails[1] == thumbnails[0]) << "CR";
    EXPECT_TRUE(thumbnails[2] == thumbnails[0]) << "CR LF";
    EXPECT_TRUE(thumbnails[3] == thumbnails[0]) << "U+2029";
}

}  // namespace
