// ScriptDocument: the commands that choose the file kind and the applet options, revealing
// the file, and the rules that enable and check their menu items.

#include "ScriptDocument/ScriptDocument.h"

#include "Application/PellamApplication.h"
#include "languages/COSALanguage.h"

#include "MacToolboxLib/CFileSpec.h"

#include "AppKit/Application.h"
#include "AppKit/MainMenu.h"

#include <QFileInfo>

namespace {

// The kind commands in the order of the kinds they choose (1 to 6).
const char* const kKindActions[] = {"doSetTextFile:",      "doSetCompiledDataForkFile:", "doSetCompiledRsrcForkFile:",
                                    "doSetCompiledBundleFile:", "doSetCarbonApplicationFile:",
                                    "doSetBundleApplicationFile:"};

// Sets the state in both forms: a MenuItem has its own item state, while a QAction has a check
// that shows only once it is checkable. An object that is neither is left alone.
void CheckItem(AppKit::ValidatedItem& item, bool on)
{
    if (auto* menuItem = qobject_cast<AppKit::MenuItem*>(item.itemObject()))
        menuItem->setItemState(on ? AppKit::OnState : AppKit::OffState);
    if (auto* action = qobject_cast<QAction*>(item.itemObject())) {
        action->setCheckable(true);
        action->setChecked(on);
    }
}

void TitleItem(AppKit::ValidatedItem& item, const QString& title)
{
    if (auto* action = qobject_cast<QAction*>(item.itemObject()))
        action->setText(title);
}

}  // namespace

// Lets the extension of the present file limit the kinds offered: with "Main.SCPT" the two
// compiled file kinds are allowed, and text, bundle and applet are refused. A document without a
// file, or with a name that has no extension, may take any kind.
bool ScriptDocument::canSaveAsScriptType(int kind) const
{
    const QString name = fileName();
    if (name.isEmpty())
        return true;
    // Only the part after the last dot counts, in lower case: "a.b.scptd" gives "scptd".
    const QString extension = QFileInfo(name).suffix().toLower();
    if (extension.isEmpty())
        return true;
    switch (kind) {
    case kScriptTypeText:
        return extension == (isAppleScript() ? QLatin1String("applescript") : QLatin1String("txt"));
    case kScriptTypeBundle:
        return extension == QLatin1String("scptd");
    case kScriptTypeApplet:
    case kScriptTypeBundleApplet:
        return extension == QLatin1String("app");
    default:
        // The data fork and resource fork kinds land here; they share one extension, so it cannot
        // tell them apart.
        return extension == QLatin1String("scpt");
    }
}

void ScriptDocument::doSetTextFile(QObject*)
{
    // None of the six kind commands checks the extension itself. That test is made in
    // validateUserInterfaceItem, which disables the items of kinds that do not fit.
    setScriptType(kScriptTypeText);
}

void ScriptDocument::doSetCompiledDataForkFile(QObject*)
{
    setScriptType(kScriptTypeDataFork);
}

void ScriptDocument::doSetCompiledRsrcForkFile(QObject*)
{
    setScriptType(kScriptTypeResourceFork);
}

void ScriptDocument::doSetCompiledBundleFile(QObject*)
{
    setScriptType(kScriptTypeBundle);
}

void ScriptDocument::doSetCarbonApplicationFile(QObject*)
{
    setScriptType(kScriptTypeApplet);
}

void ScriptDocument::doSetBundleApplicationFile(QObject*)
{
    setScriptType(kScriptTypeBundleApplet);
}

void ScriptDocument::doToggle32BitOnly(QObject*)
{
    set32BitOnly(!is32BitOnly());
}

void ScriptDocument::doToggleStayOpen(QObject*)
{
    setStayOpen(!stayOpen());
}

void ScriptDocument::doToggleShowStartup(QObject*)
{
    setShowStartup(!showStartup());
}

void ScriptDocument::doRevealInFinder(QObject*)
{
    // A document without a file does nothing, silently; the beep below is for a location that
    // could not be revealed.
    if (fileURL().isEmpty())
        return;
    try {
        // A URL that names no file that exists fails here (-43).
        CFileSpec(fileURL()).RevealInFinder();
    } catch (...) {
        if (AppKit::App())
            AppKit::App()->beep();
    }
}

// Answers for the file kinds, the reveal command, the default size command and the result toggle,
// and sets their checks or titles on the way. Other actions go on to the base class and its menu
// rules.
bool ScriptDocument::validateUserInterfaceItem(AppKit::ValidatedItem& item)
{
    const QString action = item.action();
    // Kind values start at 1 and array positions at 0, so kind 1 uses entry 0 and kind 6 entry 5.
    // A new kind needs its action at the matching place in kKindActions.
    for (int kind = kScriptTypeText; kind <= kScriptTypeBundleApplet; ++kind) {
        if (action == QLatin1String(kKindActions[kind - 1])) {
            CheckItem(item, scriptType() == kind);
            // The present kind stays enabled even if the extension does not fit it: a text script
            // named "a.scpt" keeps its text item checked and enabled.
            return scriptType() == kind || canSaveAsScriptType(kind);
        }
    }
    if (action == QLatin1String("doRevealInFinder:")) {
        const QString kitTable = QStringLiteral("PellamKit");
        // With no file there is no name to show, so the item gets the general title and is
        // disabled.
        if (fileURL().isEmpty()) {
            TitleItem(item, PellamLocalizedString(QStringLiteral("RevealInFinder"), kitTable,
                                                  QStringLiteral("Show in File Manager")));
            return false;
        }
        QString title = PellamLocalizedString(QStringLiteral("RevealXInFinder"), kitTable,
                                              QStringLiteral("Show “%@” in File Manager"));
        // Both marker styles are filled in, so a localized title may use either one.
        title.replace(QStringLiteral("%@"), displayName());
        title.replace(QStringLiteral("%1"), displayName());
        TitleItem(item, title);
        return true;
    }
    // The applet options follow the menu rules (checked by their flag, enabled in the kinds
    // that save them).
    if (action == QLatin1String("doSetDefaultWindowSizeAndState:")) {
        TitleItem(item, QStringLiteral("Set Default Script Size & State..."));
        return true;
    }
    if (action == QLatin1String("doToggleResult:")) {
        // The title names what the command will do next: an open drawer gives "Hide Result", a
        // closed one "Show Result".
        const bool open = resultDrawerVisible();
        TitleItem(item, PellamLocalizedString(open ? QStringLiteral("HideResult") : QStringLiteral("ShowResult"),
                                              QStringLiteral("Application"),
                                              open ? QStringLiteral("Hide Result") : QStringLiteral("Show Result")));
        return true;
    }
    return ScriptDocumentBase::validateUserInterfaceItem(item);
}
