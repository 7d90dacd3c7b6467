// Help books: registration from a bundle, pages opened as file URLs through the opener.

#include "FakeApplications.h"

#include "CarbonCore/MacErrors.h"
#include "Processes/Help.h"
#include "Processes/LaunchServices.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class HelpTest : public testing::Test {
protected:
    void SetUp() override
    {
        const fs::path folder = testsupport::MakeScratchFolder("help");
        bundle = fakeapps::MakeApplication(folder, {"Helpful", "org.example.Helpful", "", "", false,
                                                     {{"CFBundleHelpBookName", "Helpful Help"},
                                                      {"CFBundleHelpBookFolder", "HelpfulHelp"}}});
        book = bundle / "Contents" / "Resources" / "HelpfulHelp";
        testsupport::WriteFileBytes(book / "index.html", "<html><body>Welcome</body></html>");
        testsupport::WriteFileBytes(book / "pages" / "prefs.html",
                                    "<html><body><a name=\"fonts\"></a>Choosing Fonts for scripts</body></html>");
        testsupport::WriteFileBytes(folder / "outside.html", "<html></html>");
        Processes::SetSystemOpener([this](const QUrl& url) {
            opened.append(url);
            return noErr;
        });
        FSRef ref = fakeapps::RefOf(bundle);
        ASSERT_EQ(AHRegisterHelpBook(&ref), noErr);
    }
    void TearDown() override { Processes::SetSystemOpener({}); }

    QUrl PageURL(const fs::path& page, const QString& anchor = QString())
    {
        QUrl url = QUrl::fromLocalFile(QString::fromStdString(fs::canonical(page).string()));
        if (!anchor.isEmpty())
            url.setFragment(anchor);
        return url;
    }

    fs::path bundle;
    fs::path book;
    QList<QUrl> opened;
};

TEST_F(HelpTest, PagesOpenAsFileURLsWithTheirAnchor)
{
    ASSERT_EQ(AHGotoPage("Helpful Help", "pages/prefs.html", "fonts"), noErr);
    ASSERT_EQ(AHGotoPage("Helpful Help", "index.html", QString()), noErr);
    ASSERT_EQ(AHGotoPage("Helpful Help", "", QString()), noErr);
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0], PageURL(book / "pages" / "prefs.html", "fonts"));
    EXPECT_EQ(opened[1], PageURL(book / "index.html"));
    EXPECT_EQ(opened[2], PageURL(book / "index.html"));
}

TEST_F(HelpTest, AnchorsAndSearchesFindTheirPage)
{
    ASSERT_EQ(AHLookupAnchor("Helpful Help", "fonts"), noErr);
    ASSERT_EQ(AHSearch("Helpful Help", "choosing fonts"), noErr);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], PageURL(book / "pages" / "prefs.html", "fonts"));
    EXPECT_EQ(opened[1], PageURL(book / "pages" / "prefs.html"));
    EXPECT_EQ(AHLookupAnchor("Helpful Help", "nowhere"), fnfErr);
    EXPECT_EQ(AHSearch("Helpful Help", "no such words"), fnfErr);
}

TEST_F(HelpTest, NothingOutsideTheBookOrOfAnotherBookOpens)
{
    EXPECT_EQ(AHGotoPage("Helpful Help", "../../../../outside.html", QString()), paramErr);
    EXPECT_EQ(AHGotoPage("Helpful Help", "missing.html", QString()), fnfErr);
    EXPECT_EQ(AHGotoPage("Other Book", "index.html", QString()), fnfErr);
    EXPECT_TRUE(opened.isEmpty());

    // A bundle without a help book registers nothing.
    const fs::path plain = fakeapps::MakeApplication(bundle.parent_path(), {"Plain", "", "", "", false, {}});
    FSRef ref = fakeapps::RefOf(plain);
    EXPECT_EQ(AHRegisterHelpBook(&ref), fnfErr);
}

}  // namespace
