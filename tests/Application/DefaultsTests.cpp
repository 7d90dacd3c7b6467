// The registered defaults: every key with its value, in the registration domain only.
#include "Application/Defaults.h"

#include "CocoaAdditions/QVXDictionaryAdditions.h"
#include "Foundation/UserDefaults.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <gtest/gtest.h>

namespace {

const char* const kOn[] = {
    "PrefStartupCreateNew", "PrefRelaunchCreateNew", "PrefBeepOnScriptError", "PrefActivateOnScriptError",
    "PrefPathToMeRefersToDocumentII", "PrefPauseForExternalDebugging", "PrefActivateOnScriptEnd",
    "PrefActivateOnScriptPause", "PrefRestoreActiveAppOnContinue", "PrefShowLocationWhenScrolling",
    "PrefExplorerToolTips", "PrefExplorerValueToolTips", "PrefInspectorToolTips", "PrefShowApplicationPaletteIcons",
    "PrefShowWindowsPaletteIcons", "PrefRememberResultDrawer", "PrefSaveQuickLookPreview", "PrefAutoSaveOnExecute",
    "PrefAutoSaveOnCompile", "PrefConfirmAppLaunchOnOpen", "PrefWarnDuplicateLibraries", "PrefFixStayOpenApplets",
    "PrefFix32BitApplets", "PrefFlattenAtBeginning", "PrefHTMLExportClickableURLs", "PrefHTMLExportOpenInBrowser",
    "PrefASMultipleDeclarations", "PrefASUndeclaredVariables", "PrefASUninitializedVariables",
    "PrefASUnusedVariables", "PrefASUnusedParameters", "PrefASUnreachableCode", "PrefASIncorrectHandlerParametes",
    "PrefASUnusedHandlers"};
const char* const kOff[] = {
    "PrefStartupRememberOpenScripts", "PrefStartupRememberOpenDicts", "PrefKeepBackupFiles", "PrefTLIsFileCreatorNew",
    "PrefSendUnhandledEventsToDocument", "PrefHTMLExportCSS", "PrefASCompileTimeWarnings",
    "PrefASTreatCompileWarningsAsErrors", "kPrefASUseOfResult", "PrefDontDetectChangedOSAIDs"};

}  // namespace

TEST(RegisteredDefaults, EveryKeyWithItsValue)
{
    const QVariantMap defaults = MakeRegisteredDefaults();
    EXPECT_EQ(defaults.size(), 50);
    EXPECT_EQ(std::size(kOn), 34u);
    EXPECT_EQ(std::size(kOff), 10u);
    for (const char* key : kOn)
        EXPECT_EQ(defaults.value(key), QVariant(true)) << key;
    for (const char* key : kOff)
        EXPECT_EQ(defaults.value(key), QVariant(false)) << key;
    EXPECT_EQ(defaults.value("PrefShowResultOnScriptEnd").toInt(), 1);
    EXPECT_EQ(defaults.value("PrefShowResultOnScriptEnd").typeId(), QMetaType::Int);
    EXPECT_EQ(defaults.value("PrefConfirmAppLaunchOnOpenIgnored").toStringList(),
              (QStringList{"com.apple.systemevents", "com.apple.databaseevents"}));
    EXPECT_EQ(defaults.value("PrefSkipVariables").typeId(), QMetaType::QVariantList);
    EXPECT_TRUE(defaults.value("PrefSkipVariables").toList().isEmpty());

    QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    for (const char* key : {"PrefBrowserFont", "PrefInspectorFont"}) {
        const std::optional<QFont> font = QVX::FontForKey(defaults, key);
        ASSERT_TRUE(font) << key;
        EXPECT_EQ(font->family(), system.family()) << key;
        EXPECT_EQ(font->pointSizeF(), 11.0) << key;
    }
    EXPECT_EQ(QVX::ColorForKey(defaults, "PrefEditorResultColor"), QColor(Qt::black));
}

TEST(RegisteredDefaults, RegisteredOnlyAndTheUsersValueWins)
{
    Foundation::UserDefaults& defaults = Foundation::UserDefaults::standardUserDefaults();
    RegisterApplicationDefaults();
    EXPECT_TRUE(defaults.boolForKey("PrefStartupCreateNew"));
    EXPECT_FALSE(defaults.boolForKey("PrefStartupRememberOpenScripts"));
    const std::optional<QFont> font = defaults.font("PrefBrowserFont");
    ASSERT_TRUE(font);
    EXPECT_EQ(font->pointSizeF(), 11.0);
    ASSERT_TRUE(defaults.synchronize());
    // Nothing of the registration reaches the preferences file.
    const Foundation::UserDefaults fromDisk(defaults.domain());
    EXPECT_FALSE(fromDisk.objectForKey("PrefStartupCreateNew").isValid());

    EXPECT_FALSE(defaults.boolForKey("PrefSendUnhandledEventsToDocument"));
    defaults.setBool("PrefSendUnhandledEventsToDocument", true);
    RegisterApplicationDefaults();
    EXPECT_TRUE(defaults.boolForKey("PrefSendUnhandledEventsToDocument"));
    defaults.removeObjectForKey("PrefSendUnhandledEventsToDocument");
}
