/*
 * Collects the default preference values in one map and registers them with the standard user
 * defaults. Booleans come from two tables of keys, one for each value, while fonts, the colour,
 * the integer and the lists are set singly. Registration then goes on to the script editor, the
 * find engine and the dictionary viewer, which register their own.
 */
#include "Application/Defaults.h"

#include "CocoaAdditions/QVXDictionaryAdditions.h"
#include "Foundation/UserDefaults.h"
#include "DictionaryViewer/DictionaryViewer.h"
#include "QVXTextEditor/QVXTextView.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "QVXTextEditor/QVXFindEngine.h"

#include <QColor>
#include <QFont>
#include <QFontDatabase>

namespace {

// Keys registered as true. A key is found by its exact spelling, so changing a letter, even in an
// odd-looking name, cuts it off from values stored under the old one. A key belongs in one table
// only, since both loops write to the same map.
const char* const kOnByDefault[] = {
    "PrefStartupCreateNew",
    "PrefRelaunchCreateNew",
    "PrefBeepOnScriptError",
    "PrefActivateOnScriptError",
    "PrefPathToMeRefersToDocumentII",
    "PrefPauseForExternalDebugging",
    "PrefActivateOnScriptEnd",
    "PrefActivateOnScriptPause",
    "PrefRestoreActiveAppOnContinue",
    "PrefShowLocationWhenScrolling",
    "PrefExplorerToolTips",
    "PrefExplorerValueToolTips",
    "PrefInspectorToolTips",
    "PrefShowApplicationPaletteIcons",
    "PrefShowWindowsPaletteIcons",
    "PrefRememberResultDrawer",
    "PrefSaveQuickLookPreview",
    "PrefAutoSaveOnExecute",
    "PrefAutoSaveOnCompile",
    "PrefConfirmAppLaunchOnOpen",
    "PrefWarnDuplicateLibraries",
    "PrefFixStayOpenApplets",
    "PrefFix32BitApplets",
    "PrefFlattenAtBeginning",
    "PrefHTMLExportClickableURLs",
    "PrefHTMLExportOpenInBrowser",
    "PrefASMultipleDeclarations",
    "PrefASUndeclaredVariables",
    "PrefASUninitializedVariables",
    "PrefASUnusedVariables",
    "PrefASUnusedParameters",
    "PrefASUnreachableCode",
    "PrefASIncorrectHandlerParametes",
    "PrefASUnusedHandlers",
};

// Keys registered as false. The leading "k" of one entry is part of that key.
const char* const kOffByDefault[] = {
    "PrefStartupRememberOpenScripts",
    "PrefStartupRememberOpenDicts",
    "PrefKeepBackupFiles",
    "PrefTLIsFileCreatorNew",
    "PrefSendUnhandledEventsToDocument",
    "PrefHTMLExportCSS",
    "PrefASCompileTimeWarnings",
    "PrefASTreatCompileWarningsAsErrors",
    "kPrefASUseOfResult",
    "PrefDontDetectChangedOSAIDs",
};

// The system font at 11 points.
QFont SmallSystemFont()
{
    // The family follows the system's general font, but the size is fixed, so a different system
    // size does not carry over.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(11.0);
    return font;
}

}  // namespace

QVariantMap MakeRegisteredDefaults()
{
    // The tables give 34 + 10 keys and the single settings below another 6, which makes the 50 the
    // header speaks of; adding a key changes that count.
    QVariantMap defaults;
    for (const char* key : kOnByDefault)
        QVX::SetBool(defaults, true, QString::fromLatin1(key));
    for (const char* key : kOffByDefault)
        QVX::SetBool(defaults, false, QString::fromLatin1(key));
    QVX::SetFont(defaults, SmallSystemFont(), QStringLiteral("PrefBrowserFont"));
    QVX::SetFont(defaults, SmallSystemFont(), QStringLiteral("PrefInspectorFont"));
    QVX::SetColor(defaults, QColor(Qt::black), QStringLiteral("PrefEditorResultColor"));
    QVX::SetInteger(defaults, 1, QStringLiteral("PrefShowResultOnScriptEnd"));
    defaults.insert(QStringLiteral("PrefConfirmAppLaunchOnOpenIgnored"),
                    QVariantList{QStringLiteral("com.apple.systemevents"), QStringLiteral("com.apple.databaseevents")});
    // An empty list and not a missing key, so the map holds a list for this preference from the
    // start.
    defaults.insert(QStringLiteral("PrefSkipVariables"), QVariantList{});
    return defaults;
}

void RegisterApplicationDefaults()
{
    // The MainController constructor calls this after its system version check, so a refused
    // system never gets here.
    Foundation::UserDefaults::standardUserDefaults().registerDefaults(MakeRegisteredDefaults());
    // The editor's defaults (the text kit's and the script editor's) and the dictionary
    // viewer's, registered at start-up so that the preference panes show them before any
    // script or dictionary window has been opened.
    TLOSAScriptTextView::initializePreferences();
    QVXFindEngine::initializePreferences();
    DictionaryViewer::registerDefaults();
}
