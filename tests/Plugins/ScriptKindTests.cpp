// The plug-ins' classifier over the fixtures, in process.

#include "PluginTestSupport.h"

#include "common/ScriptKind.h"

#include "CarbonCore/MacErrors.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace ScriptPlugins;

namespace {

CFileSpec Spec(const QString& name)
{
    return CFileSpec(QUrl::fromLocalFile(plugintests::FixturePath(name)));
}

struct KindCase {
    const char* file;
    ScriptKind kind;
};

class ScriptKindTable : public testing::TestWithParam<KindCase> {};

TEST_P(ScriptKindTable, ClassifiesTheFixture)
{
    EXPECT_EQ(GetScriptType(Spec(QString::fromLatin1(GetParam().file))), GetParam().kind) << GetParam().file;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ScriptKindTable,
    testing::Values(
        // The trailer needs a fork longer than 4 bytes.
        KindCase{"trailer4.applescript", kTextScript}, KindCase{"trailer5.scpt", kDataForkScript},
        KindCase{"plain.applescript", kTextScript},
        // A text file with a fork but no 'scpt' resource stays text; with 'scpt' 1 alone it
        // is a resource-fork script.
        KindCase{"described.applescript", kTextScript}, KindCase{"scpt1.scpt", kResourceForkScript},
        KindCase{"compiled.scpt", kDataForkScript},
        // 'osas' without trailer or fork: taken as a resource-fork script untested.
        KindCase{"forkless.scpt", kResourceForkScript}, KindCase{"bare.scpt", kResourceForkScript},
        // Untyped with 'plst' 0: a Carbon applet before anything else is tested.
        KindCase{"carbon.scpt", kCarbonApplet},
        // 'APPL'/'aplt' without a bundle layout or 'plst' 0: classic applet.
        KindCase{"classic.scpt", kClassicApplet},
        KindCase{"other-application.scpt", kNotAScript}, KindCase{"debugger.scpt", kOldDebuggerScript},
        KindCase{"Bundle.scptd", kScriptBundle}, KindCase{"Applet.app", kBundleApplet},
        KindCase{"NoScript.scptd", kNotAScript},
        // Untyped without resources: the content type decides.
        KindCase{"untyped.applescript", kTextScript}, KindCase{"fifo.applescript", kTextScript},
        // The real sidecar: 'TEXT' with only 'styl'.
        KindCase{"demoPackTest.applescript", kTextScript}),
    [](const testing::TestParamInfo<KindCase>& info) {
        std::string name = info.param.file;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(ScriptKind, UntypedItemsWithoutScriptResourcesGoByTheirContentType)
{
    const QString image = plugintests::FixturePath("picture.png");
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG\r\n\x1a\n");
    file.close();
    EXPECT_EQ(GetScriptType(CFileSpec(QUrl::fromLocalFile(image))), kNotAScript);

    const QString unknown = plugintests::FixturePath("no-extension");
    QFile other(unknown);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("some bytes");
    other.close();
    // No content type at all: taken as text.
    EXPECT_EQ(GetScriptType(CFileSpec(QUrl::fromLocalFile(unknown))), kTextScript);
}

TEST(ScriptKind, ProbesAnswerNoForDamagedForksAndTheClassificationGoesOn)
{
    for (const char* name : {"cut-sidecar.scpt", "map-past-end.scpt"}) {
        const CFileSpec item = Spec(QString::fromLatin1(name));
        EXPECT_FALSE(IsResourceForkScript(item)) << name;
        EXPECT_FALSE(IsCarbonApplet(item)) << name;
    }
}

TEST(ScriptKind, AMissingItemFailsWithTheStatusOfTheTypeRead)
{
    const CFileSpec item = Spec("plain.applescript");
    const QString moved = plugintests::FixturePath("moved-away");
    QFile::copy(plugintests::FixturePath("plain.applescript"), moved);
    const CFileSpec gone(QUrl::fromLocalFile(moved));
    QFile::remove(moved);
    try {
        GetScriptType(gone);
        FAIL() << "no failure";
    } catch (long status) {
        EXPECT_EQ(status, fnfErr);
    }
    EXPECT_EQ(GetScriptType(item), kTextScript);
}

}  // namespace
