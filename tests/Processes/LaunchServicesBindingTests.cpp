// The user's own Launch Services bindings, made through the application-services framework's
// function found by name, and consulted before the applications' claims.

#include "FakeApplications.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "Processes/LaunchServices.h"
#include "Processes/LaunchServicesBindings.h"
#include "support/ScratchFolder.h"

#include <QVariantList>
#include <QVariantMap>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Checks that bindings stored by the user decide which application Launch Services names for a
// kind of file. Each test starts with two installed bundles and no bindings file: Claimant claims
// the script type and its extensions, Chosen claims nothing, so an answer of "Chosen.app" can only
// come from a binding. Bindings go in through setBinding, a pointer looked up in the framework at
// run time, and answers come back through ApplicationFor. The link between the two is the file at
// Processes::BindingsPath(), which one test also writes by hand.
class BindingTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Bundles and bindings live on disk and outlast a test. A binding left from an earlier one
        // would beat Claimant's claim and break the next test's starting point. Both removals
        // accept a path that does not exist.
        fs::remove_all(fakeapps::ApplicationsFolder());
        fs::remove(Processes::BindingsPath().toStdString());
        const QVariantMap claimsScripts{{"CFBundleDocumentTypes",
                                         QVariantList{QVariantMap{{"CFBundleTypeOSTypes", QVariantList{"osas"}},
                                                                  {"CFBundleTypeExtensions", QVariantList{"applescript", "scptd"}},
                                                                  {"CFBundleTypeRole", "Editor"}}}}};
        claimant = fakeapps::MakeApplication(fakeapps::ApplicationsFolder(), {"Claimant", "org.example.Claimant", "CLMT", "", false, claimsScripts});
        chosen = fakeapps::MakeApplication(fakeapps::ApplicationsFolder(), {"Chosen", "org.example.Chosen", "CHSN", "", false, {}});
        void* framework = ::dlopen(APPLICATION_SERVICES_FRAMEWORK "/Contents/MacOS/ApplicationServices.so", RTLD_NOW);
        // A fatal failure in SetUp keeps the test body from running, so no test calls through a
        // null setBinding.
        ASSERT_NE(framework, nullptr) << ::dlerror();
        // dlsym returns an untyped address and the cast checks nothing, so the function type must
        // match the exported function exactly.
        setBinding = reinterpret_cast<LSSetWeakBindingForTypeFunction>(::dlsym(framework, kLSSetWeakBindingForTypeName));
        ASSERT_NE(setBinding, nullptr);
    }

    static std::string ApplicationFor(OSType type, const QString& extension, LSRolesMask roles = kLSRolesEditor)
    {
        QUrl url;
        // Every status other than noErr becomes "none", so the result does not tell a missing
        // application from a refused request.
        if (LSGetApplicationForInfo(type, kLSUnknownCreator, extension, roles, nullptr, &url) != noErr)
            return "none";
        return fs::path(url.toLocalFile().toStdString()).filename().string();
    }

    fs::path claimant, chosen;
    LSSetWeakBindingForTypeFunction setBinding = nullptr;
};

const OSType kScriptType = FOUR_CHAR_CODE("osas");

TEST_F(BindingTest, TheUsersBindingComesBeforeTheClaims)
{
    // Without a binding the claim decides. The default role is Editor, the one Claimant declares.
    EXPECT_EQ(ApplicationFor(kScriptType, {}), "Claimant.app");
    const FSRef app = fakeapps::RefOf(chosen);
    ASSERT_EQ(setBinding(kScriptType, 0, QString(), kLSRolesAll, &app), noErr);
    // Unlike the type binding above, this one covers editing only, which is why the viewer row for
    // "applescript" below expects "none".
    ASSERT_EQ(setBinding(0, 0, "applescript", kLSRolesEditor, &app), noErr);

    const struct {
        OSType type;
        const char* extension;
        LSRolesMask roles;
        const char* expected;
    } cases[] = {
        {kScriptType, "", kLSRolesEditor, "Chosen.app"},
        {kScriptType, "", kLSRolesViewer, "Chosen.app"},
        {0, "AppleScript", kLSRolesEditor, "Chosen.app"},  // extensions compare without case
        {0, "applescript", kLSRolesViewer, "none"},        // bound for editing only, claimed by nobody else
        {0, "scptd", kLSRolesEditor, "Claimant.app"},      // not bound
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(ApplicationFor(c.type, QString::fromLatin1(c.extension), c.roles), c.expected);
    }

    // A new binding of the same kind replaces the old; one whose application is gone counts
    // for nothing.
    const FSRef other = fakeapps::RefOf(claimant);
    ASSERT_EQ(setBinding(0, 0, "APPLESCRIPT", kLSRolesAll, &other), noErr);
    // Claimant claims the extension as an editor only, so a viewer's answer proves that the new
    // binding was used. It also shows that "APPLESCRIPT" replaced the entry made for
    // "applescript".
    EXPECT_EQ(ApplicationFor(0, "applescript", kLSRolesViewer), "Claimant.app");
    // The type binding still names Chosen, whose bundle is now gone, so the lookup falls back to
    // the claim.
    fs::remove_all(chosen);
    EXPECT_EQ(ApplicationFor(kScriptType, {}), "Claimant.app");
}

TEST_F(BindingTest, RefusesBindingsWithoutAKindOrAnApplication)
{
    const FSRef app = fakeapps::RefOf(chosen);
    EXPECT_EQ(setBinding(0, 0, QString(), kLSRolesAll, &app), paramErr);
    EXPECT_EQ(setBinding(kScriptType, 0, QString(), kLSRolesAll, nullptr), paramErr);
    const FSRef folder = fakeapps::RefOf(fakeapps::ApplicationsFolder());
    // The folder exists but is no application, which gives a different status from the missing
    // reference above.
    EXPECT_EQ(setBinding(kScriptType, 0, QString(), kLSRolesAll, &folder), fnfErr);
    EXPECT_FALSE(fs::exists(Processes::BindingsPath().toStdString()));
}

TEST_F(BindingTest, ADamagedRegistryReadsAsEmptyAndIsNeverOverwritten)
{
    const fs::path path = Processes::BindingsPath().toStdString();
    fs::create_directories(path.parent_path());
    const FSRef app = fakeapps::RefOf(chosen);
    testsupport::WriteFileBytes(path, "<plist><array><dict>");
    EXPECT_EQ(ApplicationFor(kScriptType, {}), "Claimant.app");
    // Adding a binding means rewriting the file, so an unreadable one makes the call fail and its
    // bytes stay as they were.
    EXPECT_EQ(setBinding(kScriptType, 0, QString(), kLSRolesAll, &app), coreFoundationUnknownErr);
    EXPECT_EQ(testsupport::ReadFileBytes(path), "<plist><array><dict>");

    // Entries that are no bindings are skipped, and kept when a binding is added.
    testsupport::WriteFileBytes(path,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><array>"
        "<string>stray</string><dict><key>type</key><string>osas</string></dict></array></plist>");
    // The dictionary has a type but names no application, so it cannot hide Claimant's claim.
    EXPECT_EQ(ApplicationFor(kScriptType, {}), "Claimant.app");
    ASSERT_EQ(setBinding(kScriptType, 0, QString(), kLSRolesAll, &app), noErr);
    EXPECT_EQ(ApplicationFor(kScriptType, {}), "Chosen.app");
    const std::string stored = testsupport::ReadFileBytes(path);
    EXPECT_NE(stored.find("<string>stray</string>"), std::string::npos);
    EXPECT_NE(stored.find("<string>osas</string>"), std::string::npos);
}

}  // namespace
