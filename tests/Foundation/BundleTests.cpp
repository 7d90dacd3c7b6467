#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "Foundation/Bundle.h"
#include "Foundation/PropertyList.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

using namespace Foundation;
namespace fs = std::filesystem;

namespace {

// Sets the user's language for the length of a test; LC_ALL outranks the other variables.
class LanguageScope {
public:
    explicit LanguageScope(const char* locale)
    {
        if (const char* old = std::getenv("LC_ALL"))
            m_saved = old;
        ::setenv("LC_ALL", locale, 1);
    }
    ~LanguageScope()
    {
        if (m_saved)
            ::setenv("LC_ALL", m_saved->c_str(), 1);
        else
            ::unsetenv("LC_ALL");
    }

private:
    std::optional<std::string> m_saved;
};

QString Q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// Tiny.app with an Info.plist, PkgInfo, common resources and four language folders.
fs::path MakeTinyBundle()
{
    const fs::path app = testsupport::MakeScratchFolder("bundle") / "Tiny.app";
    const fs::path contents = app / "Contents";
    const fs::path resources = contents / "Resources";
    for (const char* folder : {"MacOS", "Resources/Sub", "Resources/en.lproj", "Resources/de.lproj",
                               "Resources/Base.lproj", "Resources/fr.lproj", "Resources/Panel.bundle"})
        fs::create_directories(contents / folder);

    const QVariantMap info{
        {"CFBundleIdentifier", "com.example.tiny"},
        {"CFBundleVersion", "4.5.10"},
        {"CFBundleShortVersionString", "4.5"},
        {"CFBundleExecutable", "Tiny"},
        {"CFBundleName", "Tiny"},
        {"CFBundlePackageType", "APPL"},
        {"NSPrefPaneIconLabel", "Tiny Label"},
        {"MVPreferencesKeywords", QVariantList{"alpha", "beta"}},
    };
    EXPECT_EQ(WritePropertyListFile(Q(contents / "Info.plist"), info, PropertyListFormat::Binary), noErr);
    testsupport::WriteFileBytes(contents / "PkgInfo", "APPLtnyA");

    auto write = [&](const char* relative, const std::string& bytes) {
        testsupport::WriteFileBytes(resources / relative, bytes);
    };
    for (const char* folder : {"", "en.lproj/", "de.lproj/", "Base.lproj/", "fr.lproj/"})
        write((std::string(folder) + "everywhere.txt").c_str(), folder);
    write("common.txt", "common");
    write("Sub/inner.txt", "inner");
    write("en.lproj/only-en.txt", "en");
    write("Base.lproj/only-base.txt", "base");
    write("icon.png", "png");
    write("en.lproj/Localizable.strings", "\"Hello\" = \"Hello\";\n\"OnlyEnglish\" = \"English\";\n");
    write("de.lproj/Localizable.strings", "\"Hello\" = \"Hallo\";\n");
    write("de.lproj/InfoPlist.strings", "\"CFBundleName\" = \"Winzig\";\n");
    write("Panel.strings", "\"Title\" = \"Panel title\";\n");
    return app;
}

}  // namespace

TEST(Bundle, ReadsItsInformationDictionary)
{
    const auto bundle = Bundle::BundleWithPath(Q(MakeTinyBundle()));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->Identifier(), "com.example.tiny");
    EXPECT_EQ(bundle->Version(), "4.5.10");
    EXPECT_EQ(bundle->ShortVersionString(), "4.5");
    EXPECT_EQ(bundle->ExecutableName(), "Tiny");
    EXPECT_TRUE(bundle->ExecutablePath().endsWith("/Tiny.app/Contents/MacOS/Tiny"));
    EXPECT_EQ(bundle->InfoValue("MVPreferencesKeywords").toStringList(), (QStringList{"alpha", "beta"}));
    EXPECT_FALSE(bundle->InfoValue("Missing").isValid());
    EXPECT_EQ(bundle->InfoString("MVPreferencesKeywords"), QString());  // not a string

    // The type comes from Info.plist, the creator, which Info.plist lacks, from PkgInfo.
    OSType type = 0, creator = 0;
    bundle->GetPackageInfo(type, creator);
    EXPECT_EQ(type, FOUR_CHAR_CODE("APPL"));
    EXPECT_EQ(creator, FOUR_CHAR_CODE("tnyA"));
}

TEST(Bundle, LocalisedValuesAndStringsFollowTheLanguage)
{
    const fs::path app = MakeTinyBundle();
    {
        LanguageScope german("de_DE.UTF-8");
        const auto bundle = Bundle::BundleWithPath(Q(app));
        ASSERT_TRUE(bundle);
        EXPECT_EQ(bundle->ObjectForInfoDictionaryKey("CFBundleName").toString(), "Winzig");
        EXPECT_EQ(bundle->ObjectForInfoDictionaryKey("NSPrefPaneIconLabel").toString(), "Tiny Label");
        EXPECT_EQ(bundle->InfoValue("CFBundleName").toString(), "Tiny");
        EXPECT_EQ(bundle->LocalizedString("Hello"), "Hallo");
        // The first table found is the table: no merging with the English one.
        EXPECT_EQ(bundle->LocalizedString("OnlyEnglish"), "OnlyEnglish");
        EXPECT_EQ(bundle->LocalizedString("Missing", "Fallback"), "Fallback");
        EXPECT_EQ(bundle->LocalizedString("Title", "", "Panel"), "Panel title");
        EXPECT_EQ(bundle->LocalizedString("Title", "", "NoSuchTable"), "Title");
    }
    {
        LanguageScope posix("C");
        const auto bundle = Bundle::BundleWithPath(Q(app));
        EXPECT_EQ(bundle->ObjectForInfoDictionaryKey("CFBundleName").toString(), "Tiny");
        EXPECT_EQ(bundle->LocalizedString("OnlyEnglish"), "English");
    }
}

TEST(Bundle, ResourcesAreFoundInLanguageOrder)
{
    const fs::path app = MakeTinyBundle();
    LanguageScope german("de_DE.UTF-8@euro");
    const auto bundle = Bundle::BundleWithPath(Q(app));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->LocalizationFolders(), (QStringList{"de.lproj", "en.lproj", "Base.lproj"}));

    const QString resources = bundle->ResourcesPath();
    const struct {
        const char* name;
        const char* type;
        const char* subfolder;
        QString expected;
    } cases[] = {
        {"everywhere", "txt", "", resources + "/everywhere.txt"},  // common resources first
        {"common.txt", "", "", resources + "/common.txt"},
        {"common", ".txt", "", resources + "/common.txt"},
        {"inner", "txt", "Sub", resources + "/Sub/inner.txt"},
        {"only-en", "txt", "", resources + "/en.lproj/only-en.txt"},
        {"only-base", "txt", "", resources + "/Base.lproj/only-base.txt"},
        {"Localizable", "strings", "", resources + "/de.lproj/Localizable.strings"},
        {"Panel", "bundle", "", resources + "/Panel.bundle"},  // folders are resources too
        {"missing", "txt", "", QString()},
        {"inner", "txt", "", QString()},
        {"../Info", "plist", "", QString()},  // never outside the bundle
        {"Info", "plist", "..", QString()},
        {"", "txt", "", QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bundle->PathForResource(c.name, c.type, c.subfolder).toStdString(), c.expected.toStdString());

    EXPECT_EQ(bundle->PathForImageResource("icon").toStdString(), (resources + "/icon.png").toStdString());
    EXPECT_EQ(bundle->PathForImageResource("icon.png").toStdString(), (resources + "/icon.png").toStdString());
    EXPECT_EQ(bundle->PathForImageResource("common").toStdString(), "");
}

TEST(Bundle, OpensFoldersOnlyAndKeepsTheMainBundle)
{
    const fs::path folder = testsupport::MakeScratchFolder("flat");
    testsupport::WriteFileBytes(folder / "file.txt", "x");
    EXPECT_FALSE(Bundle::BundleWithPath(Q(folder / "file.txt")));
    EXPECT_FALSE(Bundle::BundleWithPath(Q(folder / "missing.app")));
    EXPECT_FALSE(Bundle::BundleWithPath(QString()));

    // A plain folder is a flat bundle without information.
    const auto flat = Bundle::BundleWithPath(Q(folder));
    ASSERT_TRUE(flat);
    EXPECT_TRUE(flat->InfoDictionary().isEmpty());
    EXPECT_EQ(flat->Identifier(), QString());
    EXPECT_EQ(flat->PathForResource("file", "txt").toStdString(), (folder / "file.txt").string());
    EXPECT_EQ(flat->LocalizedString("Key"), "Key");

    EXPECT_FALSE(Bundle::MainBundle());
    Bundle::SetMainBundle(flat);
    EXPECT_EQ(Bundle::MainBundle(), flat);
    Bundle::SetMainBundle(nullptr);
    EXPECT_FALSE(Bundle::MainBundle());
}

// A bundle is outside input: its information, package info, resources and strings come only
// from regular files inside it, of a size fit for them. Each crafted bundle here lends one
// part from outside or replaces it with a FIFO, a device or a huge file; the bundle then
// answers as if that part were missing, at once.
TEST(Bundle, ReadsNothingFromOutsideItNorFromFIFOsDevicesOrHugeFiles)
{
    const fs::path folder = testsupport::MakeScratchFolder("crafted-bundles");
    const fs::path outside = folder / "outside";
    fs::create_directories(outside / "en.lproj");
    fs::create_directories(outside / "Resources");
    const QVariantMap outsideInfo{{"CFBundleIdentifier", "com.example.outside"},
                                  {"CFBundlePackageType", "APPL"},
                                  {"CFBundleSignature", "OUTS"}};
    ASSERT_EQ(WritePropertyListFile(Q(outside / "Info.plist"), outsideInfo), noErr);
    testsupport::WriteFileBytes(outside / "PkgInfo", "APPLOUTS");
    testsupport::WriteFileBytes(outside / "en.lproj/secret.txt", "secret");
    testsupport::WriteFileBytes(outside / "en.lproj/Localizable.strings", "\"Hello\" = \"Outside\";\n");
    testsupport::WriteFileBytes(outside / "Resources/secret.txt", "secret");

    auto sparse = [](const fs::path& path) {
        testsupport::WriteFileBytes(path, "");
        fs::resize_file(path, std::uintmax_t(1) << 30);
    };
    const struct {
        const char* what;
        std::function<void(const fs::path& contents)> craft;
    } cases[] = {
        {"Info.plist a link out of the bundle",
         [&](const fs::path& c) { fs::create_symlink(outside / "Info.plist", c / "Info.plist"); }},
        {"Info.plist a FIFO", [](const fs::path& c) { ::mkfifo((c / "Info.plist").c_str(), 0600); }},
        {"Info.plist a device", [](const fs::path& c) { fs::create_symlink("/dev/zero", c / "Info.plist"); }},
        {"Info.plist of 1 GB", [&](const fs::path& c) { sparse(c / "Info.plist"); }},
        {"PkgInfo a link out of the bundle",
         [&](const fs::path& c) { fs::create_symlink(outside / "PkgInfo", c / "PkgInfo"); }},
        {"PkgInfo a FIFO", [](const fs::path& c) { ::mkfifo((c / "PkgInfo").c_str(), 0600); }},
        {"PkgInfo of 1 GB", [&](const fs::path& c) { sparse(c / "PkgInfo"); }},
        {"a language folder a link out of the bundle",
         [&](const fs::path& c) { fs::create_symlink(outside / "en.lproj", c / "Resources/en.lproj"); }},
        {"the resources folder a link out of the bundle",
         [&](const fs::path& c) {
             fs::remove_all(c / "Resources");
             fs::create_symlink(outside / "Resources", c / "Resources");
         }},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path app = folder / ("Crafted" + std::to_string(++index) + ".app");
        fs::create_directories(app / "Contents/Resources");
        c.craft(app / "Contents");
        const auto bundle = Bundle::BundleWithPath(Q(app));
        ASSERT_TRUE(bundle);
        EXPECT_EQ(bundle->Identifier(), QString());
        OSType type = 0, creator = 0;
        bundle->GetPackageInfo(type, creator);
        EXPECT_EQ(type, FOUR_CHAR_CODE("????"));
        EXPECT_EQ(creator, FOUR_CHAR_CODE("????"));
        EXPECT_EQ(bundle->PathForResource("secret", "txt"), QString());
        EXPECT_EQ(bundle->LocalizedString("Hello"), "Hello");
    }
}
