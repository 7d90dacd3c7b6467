// Localised texts come from the program's main bundle.

#include "MacToolboxLib/LocalizedString.h"

#include "Foundation/Bundle.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class TCLLocalizedStringTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::filesystem::path app = testsupport::MakeScratchFolder("Strings") / "Test.app";
        const std::filesystem::path english = app / "Contents/Resources/en.lproj";
        std::filesystem::create_directories(english);
        testsupport::WriteFileBytes(english / "Localizable.strings",
                                    "\"Run\" = \"Run Script\";\n");
        testsupport::WriteFileBytes(english / "PellamKit.strings",
                                    "\"Compiling ^0...\" = \"Compiling \\\"^0\\\"\";\n");
        Foundation::Bundle::SetMainBundle(
            Foundation::Bundle::BundleWithPath(QString::fromStdString(app.string())));
        ASSERT_NE(Foundation::Bundle::MainBundle(), nullptr);
    }

    void TearDown() override { Foundation::Bundle::SetMainBundle(nullptr); }
};

TEST_F(TCLLocalizedStringTest, LooksUpTheDefaultOrTheNamedTable)
{
    EXPECT_EQ(TCLLocalizedString(TCLString(u"Run")), u"Run Script");
    EXPECT_EQ(TCLLocalizedString(QStringLiteral("Run")), u"Run Script");
    EXPECT_EQ(TCLLocalizedString(TCLString(u"Compiling ^0..."), TCLString(u"PellamKit")),
              u"Compiling \"^0\"");
    // Each table has only its own keys.
    EXPECT_EQ(TCLLocalizedString(QStringLiteral("Run"), QStringLiteral("PellamKit")), u"Run");
}

TEST_F(TCLLocalizedStringTest, MissingKeyOrBundleGivesTheKey)
{
    EXPECT_EQ(TCLLocalizedString(TCLString(u"Missing key")), u"Missing key");
    EXPECT_EQ(TCLLocalizedString(TCLString(u"Run"), TCLString(u"NoSuchTable")), u"Run");

    Foundation::Bundle::SetMainBundle(nullptr);
    EXPECT_EQ(TCLLocalizedString(TCLString(u"Run")), u"Run");
}

TEST_F(TCLLocalizedStringTest, AMissingKeyGivesTheProgramsOwnWordingWhenOneIsGiven)
{
    EXPECT_EQ(TCLLocalizedString(QStringLiteral("Compiling ^0..."), QStringLiteral("PellamKit"), u"Compiling"),
              u"Compiling \"^0\"");
    EXPECT_EQ(TCLLocalizedString(QStringLiteral("DamagedError"), QStringLiteral("PellamKit"), u"Damaged"), u"Damaged");

    Foundation::Bundle::SetMainBundle(nullptr);
    EXPECT_EQ(TCLLocalizedString(QStringLiteral("DamagedError"), QStringLiteral("PellamKit"), u"Damaged"), u"Damaged");
}

}  // namespace
