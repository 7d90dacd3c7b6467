// Internet Config: preferences kept per user, the helper records of URL schemes and their
// mirror in the desktop's mimeapps.list.

#include "FakeApplications.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "Foundation/Bundle.h"
#include "Processes/InternetConfig.h"
#include "support/ScratchFolder.h"

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const unsigned char kHelperKey[] = "\x12" "Helper\xA5" "applescript";

fs::path ConfigHome() { return fs::path(qgetenv("XDG_CONFIG_HOME").toStdString()); }
fs::path MimeApps() { return ConfigHome() / "mimeapps.list"; }

ICAppSpec Spec(OSType creator, const char* name)
{
    ICAppSpec spec{};
    const UInt8 bytes[4] = {UInt8(creator >> 24), UInt8(creator >> 16), UInt8(creator >> 8), UInt8(creator)};
    std::memcpy(&spec.fCreator, bytes, 4);
    spec.name[0] = UInt8(std::strlen(name));
    std::memcpy(spec.name + 1, name, spec.name[0]);
    return spec;
}

OSStatus WriteHelper(OSType signature, const ICAppSpec& spec)
{
    ICInstance inst = nullptr;
    EXPECT_EQ(ICStart(&inst, signature), noErr);
    OSStatus status = ICBegin(inst, kICReadWritePerm);
    if (status == noErr)
        status = ICSetPref(inst, kHelperKey, kICAttrNoChange, &spec, sizeof spec);
    const OSStatus ended = ICEnd(inst);
    ICStop(inst);
    return status != noErr ? status : ended;
}

class InternetConfigTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::remove_all(ConfigHome() / "traceleaf");
        fs::remove(MimeApps());
        fs::remove_all(fakeapps::ApplicationsFolder());
    }
};

TEST_F(InternetConfigTest, HelperRecordsSurviveSessionsAndKeepTheirAttributes)
{
    ICInstance inst = nullptr;
    ASSERT_EQ(ICStart(&inst, FOUR_CHAR_CODE("daDU")), noErr);
    ICAppSpec read{};
    long size = sizeof read;
    EXPECT_EQ(ICGetPref(inst, kHelperKey, nullptr, &read, &size), icPrefNotFoundErr);

    // Writing needs a read-write session.
    ICAppSpec spec = Spec(FOUR_CHAR_CODE("daDU"), "Traceleaf");
    ASSERT_EQ(ICBegin(inst, kICReadOnlyPerm), noErr);
    EXPECT_EQ(ICSetPref(inst, kHelperKey, kICAttrNoChange, &spec, sizeof spec), icPermErr);
    ASSERT_EQ(ICEnd(inst), noErr);

    ASSERT_EQ(ICBegin(inst, kICReadWritePerm), noErr);
    ASSERT_EQ(ICSetPref(inst, kHelperKey, kICAttrVolatileMask, &spec, sizeof spec), noErr);
    // A second writer waits its turn.
    ICInstance other = nullptr;
    ASSERT_EQ(ICStart(&other, FOUR_CHAR_CODE("ToyS")), noErr);
    EXPECT_EQ(ICBegin(other, kICReadWritePerm), icNoMoreWritersErr);
    ASSERT_EQ(ICEnd(inst), noErr);

    ICAttr attr = 0;
    size = sizeof read;
    ASSERT_EQ(ICGetPref(other, kHelperKey, &attr, &read, &size), noErr);
    EXPECT_EQ(size, 68);
    EXPECT_EQ(attr, kICAttrVolatileMask);
    EXPECT_EQ(std::memcmp(&read, &spec, sizeof spec), 0);
    // A short buffer takes what fits and learns the full size.
    char head[4];
    size = sizeof head;
    EXPECT_EQ(ICGetPref(other, kHelperKey, nullptr, head, &size), icTruncatedErr);
    EXPECT_EQ(size, 68);
    EXPECT_EQ(std::memcmp(head, "daDU", 4), 0);

    // kICAttrNoChange keeps what was set.
    ASSERT_EQ(ICBegin(other, kICReadWritePerm), noErr);
    spec = Spec(FOUR_CHAR_CODE("ToyS"), "Script Editor");
    ASSERT_EQ(ICSetPref(other, kHelperKey, kICAttrNoChange, &spec, sizeof spec), noErr);
    ASSERT_EQ(ICEnd(other), noErr);
    size = sizeof read;
    ASSERT_EQ(ICGetPref(inst, kHelperKey, &attr, &read, &size), noErr);
    EXPECT_EQ(attr, kICAttrVolatileMask);
    EXPECT_EQ(std::memcmp(read.name, "\x0dScript Editor", 14), 0);
    ICStop(other);
    ICStop(inst);
}

TEST_F(InternetConfigTest, AMalformedFileIsNeverOverwritten)
{
    fs::create_directories(ConfigHome() / "traceleaf");
    const std::string garbage = "<?xml version=\"1.0\"?><plist><dict><key>x</key>";
    testsupport::WriteFileBytes(ConfigHome() / "traceleaf" / "InternetConfig.plist", garbage);
    EXPECT_EQ(WriteHelper(FOUR_CHAR_CODE("daDU"), Spec(FOUR_CHAR_CODE("daDU"), "Traceleaf")), icPrefDataErr);
    EXPECT_EQ(testsupport::ReadFileBytes(ConfigHome() / "traceleaf" / "InternetConfig.plist"), garbage);
    EXPECT_FALSE(fs::exists(MimeApps()));
}

TEST_F(InternetConfigTest, HelpersAreMirroredToTheDesktopsSchemeHandler)
{
    // The calling program's entry is named after its bundle identifier.
    const fs::path ours = fakeapps::MakeApplication(testsupport::MakeScratchFolder("ours"),
                                                    {"Ours", "org.example.Ours", "daDU", "", false, {}});
    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QString::fromStdString(ours.string())));
    fakeapps::MakeApplication(fakeapps::ApplicationsFolder(), {"Other", "org.example.Other", "OthR", "", false, {}});

    // Other groups and handlers are kept; the scheme's line lands in its group.
    testsupport::WriteFileBytes(MimeApps(), "[Added Associations]\ntext/plain=gedit.desktop;\n\n"
                                            "[Default Applications]\ntext/html=firefox.desktop;\n\n"
                                            "[Removed Associations]\nimage/png=foo.desktop;\n");
    ASSERT_EQ(WriteHelper(FOUR_CHAR_CODE("daDU"), Spec(FOUR_CHAR_CODE("daDU"), "Traceleaf")), noErr);
    EXPECT_EQ(testsupport::ReadFileBytes(MimeApps()),
              "[Added Associations]\ntext/plain=gedit.desktop;\n\n"
              "[Default Applications]\ntext/html=firefox.desktop;\n"
              "x-scheme-handler/applescript=org.example.Ours.desktop;\n\n"
              "[Removed Associations]\nimage/png=foo.desktop;\n");

    // Another installed helper takes over the line.
    ASSERT_EQ(WriteHelper(FOUR_CHAR_CODE("daDU"), Spec(FOUR_CHAR_CODE("OthR"), "Other")), noErr);
    EXPECT_NE(testsupport::ReadFileBytes(MimeApps()).find("x-scheme-handler/applescript=org.example.Other.desktop;\n"),
              std::string::npos);

    // A helper that is not installed removes only the line of the helper it replaces.
    ASSERT_EQ(WriteHelper(FOUR_CHAR_CODE("daDU"), Spec(FOUR_CHAR_CODE("daDU"), "Traceleaf")), noErr);
    ASSERT_EQ(WriteHelper(FOUR_CHAR_CODE("daDU"), Spec(FOUR_CHAR_CODE("ToyS"), "Script Editor")), noErr);
    EXPECT_EQ(testsupport::ReadFileBytes(MimeApps()).find("x-scheme-handler/applescript"), std::string::npos);
    testsupport::WriteFileBytes(MimeApps(), "[Default Applications]\nx-scheme-handler/applescript=mine.desktop;\n");
    ASSERT_EQ(WriteHelper(FOUR_CHAR_CODE("daDU"), Spec(FOUR_CHAR_CODE("ToyS"), "Script Editor")), noErr);
    EXPECT_EQ(testsupport::ReadFileBytes(MimeApps()), "[Default Applications]\nx-scheme-handler/applescript=mine.desktop;\n");

    // Without a file one is made.
    fs::remove(MimeApps());
    ASSERT_EQ(WriteHelper(FOUR_CHAR_CODE("daDU"), Spec(FOUR_CHAR_CODE("daDU"), "Traceleaf")), noErr);
    EXPECT_EQ(testsupport::ReadFileBytes(MimeApps()),
              "[Default Applications]\nx-scheme-handler/applescript=org.example.Ours.desktop;\n");
    Foundation::Bundle::SetMainBundle(nullptr);
}

}  // namespace

namespace {

TEST(InternetConfigAppSpec, NamesAreCutWholeAndTheRestOfTheFieldIsZero)
{
    const struct {
        const char* label;
        QString name;
        std::string stored;  // Mac OS Roman
    } cases[] = {
        {"short", QStringLiteral("Script Editor"), "Script Editor"},
        {"accented", QStringLiteral("Caf\u00e9"), "Caf\x8E"},
        {"63 bytes", QString(63, QLatin1Char('x')), std::string(63, 'x')},
        {"longer", QString(70, QLatin1Char('y')), std::string(63, 'y')},
        // A character outside the encoding takes one byte, never half a surrogate pair.
        {"outside the encoding", QString(62, QLatin1Char('z')) + QStringLiteral("\U0001F600\U0001F600"),
         std::string(62, 'z') + "?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ICAppSpec dirty;
        std::memset(&dirty, 0xEE, sizeof dirty);
        const ICAppSpec spec = InternetConfig::MakeAppSpec(FOUR_CHAR_CODE("daDU"), c.name);
        const auto* bytes = reinterpret_cast<const UInt8*>(&spec);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 4), "daDU");
        ASSERT_EQ(bytes[4], c.stored.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 5), c.stored.size()), c.stored);
        for (std::size_t i = 5 + c.stored.size(); i < sizeof spec; ++i)
            EXPECT_EQ(bytes[i], 0) << "byte " << i;
        EXPECT_EQ(InternetConfig::AppSpecCreator(spec), FOUR_CHAR_CODE("daDU"));
    }
    EXPECT_EQ(InternetConfig::AppSpecName(InternetConfig::MakeAppSpec(0, QStringLiteral("Caf\u00e9"))),
              QStringLiteral("Caf\u00e9"));
}

}  // namespace
