// The script window's toolbar and menu rules, and clippings: the parts of ScriptDocumentBase
// that present the document's state in its window.

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptWindowToolbar.h"

#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/XTLOSAScriptModel.h"

#include "Application/MainController.h"
#include "Utilities/ExternalEditor/ExternalEditor.h"

#include "ScriptEditor/TLOSAScriptNavBarView.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "ScriptEditor/TLOSAScriptView.h"

#include "CocoaAdditions/QVXWindowAdditions.h"
#include "languages/ApplicationModel.h"
#include "languages/COSALanguage.h"
#include "monitors/EventLogView.h"
#include "monitors/EventLogViewer.h"
#include "ResultView.h"

#include "AppKit/Alert.h"
#include "Files/Files.h"
#include "AppKit/Application.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Sheets.h"
#include "AppKit/Window.h"
#include "AppKit/WindowController.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

namespace {

// Carries a presentation's check mark and title onto the menu item's QAction. Whether the item is
// enabled is not applied here: applyMenuValidation returns that to its caller. An item object that
// is no QAction is left as it was.
void ApplyMenuPresentation(AppKit::ValidatedItem& item, const ScriptMenuPresentation& presentation)
{
    auto* action = qobject_cast<QAction*>(item.itemObject());
    if (!action)
        return;
    // Three cases: a presentation with a check value sets it, one with checkBoxGone takes the
    // check box away, and one with neither leaves the action's check as it stands.
    if (presentation.checked) {
        // The action is made checkable first, because a check set on an uncheckable action does
        // not show.
        action->setCheckable(true);
        action->setChecked(*presentation.checked);
        if (auto* menuItem = qobject_cast<AppKit::MenuItem*>(action))
            menuItem->setItemState(*presentation.checked ? AppKit::OnState : AppKit::OffState);
    } else if (presentation.checkBoxGone && action->isCheckable()) {
        // The reverse order of the branch above: the mark is cleared while the action is still
        // checkable, and only then does the check box go, so no old check is left behind.
        if (auto* menuItem = qobject_cast<AppKit::MenuItem*>(action))
            menuItem->setItemState(AppKit::OffState);
        action->setChecked(false);
        action->setCheckable(false);
    }
    if (!presentation.titleKey.isEmpty()) {
        // A literal title is shown as given, such as one already put together from a name;
        // otherwise titleKey is looked up in titleTable.
        QString title = presentation.literalTitle ? presentation.titleKey
                                                  : ScriptWindowText(presentation.titleKey, presentation.titleTable);
        // The test is for null, not empty: an empty argument still replaces the place marker,
        // while a null one leaves the title as it is. "Open %1" with the argument "Finder" becomes
        // "Open Finder".
        if (!presentation.titleArgument.isNull())
            title = title.arg(presentation.titleArgument);
        // A lookup that yields nothing keeps the present title rather than blanking the item.
        if (!title.isEmpty() && action->text() != title)
            action->setText(title);
    }
}

}  // namespace

// --- Flags ------------------------------------------------------------------------------------------

ScriptWindowFlags ScriptDocumentBase::windowFlags() const
{
    // Takes a snapshot of the document for the validation rules. It is built anew for each
    // validation and not kept in the document, so it describes only the moment of the call.
    ScriptWindowFlags flags;
    flags.state = state();
    flags.debuggable = isDebuggable();
    flags.compiled = isCompiled();
    QWidget* window = documentWindow();
    flags.sheetAttached = window && AppKit::AttachedSheet(window);
    // This looks at the recording document shared by the documents, so it is also set while a
    // document other than this one records.
    flags.anyDocumentRecording = gRecordingDocument != nullptr;
    flags.optionDown = m_windowToolbarPart->optionDown();
    flags.languageRecords = isRecordable();
    flags.isAppleScript = isAppleScript();
    flags.errorNumber = m_model->errorNumber();
    // Without a language the supports flags in this block keep the values that ScriptWindowFlags
    // starts with.
    if (m_language) {
        flags.supportsDefaultTarget = m_language->SupportsDefaultTarget();
        flags.supportsBreakpoints = m_language->SupportsBreakpoints();
        flags.supportsBreakOnExceptions = m_language->SupportsBreakOnExceptions();
        flags.supportsCodeCoverage = m_language->SupportsCodeCoverage();
        flags.supportsToggleDebugging = m_language->SupportsToggleDebugging();
    }
    flags.supportsRunOnly = supportsRunOnly();
    // The file kinds the script may be saved as from here (File ▸ File Kind).
    flags.canSaveAsScriptType = [this](int kind) { return ScriptDocumentBase::canSaveAsScriptType(kind); };
    flags.resultShown = resultDrawerVisible();
    flags.hasOpenClosures = m_model->closures().HasOpenClosures();
    flags.breakpointsEnabled = m_run.breakpointsEnabled;
    flags.breakOnExceptions = m_run.breakOnExceptions;
    flags.codeCoverage = m_run.codeCoverage;
    flags.showCodeCoverage = m_editorView && m_editorView->showCodeCoverage();
    flags.hasBreakpoints = m_editorModel->hasSetBreakpoints();
    flags.chevronSyntax = showInChevronSyntax();
    // The statement is read once so that both breakpoint flags speak of the same paragraph:
    // whether it can hold a breakpoint, and which one it holds.
    const SInt32 statement = m_runControl->selectedStatementParagraph();
    flags.statementCanHoldBreakpoint = m_editorModel->paragraphCanBeBP(statement);
    flags.statementBreakpoint = m_editorModel->paragraphBP(statement);
    flags.editable = isEditable();
    flags.edited = isDocumentEdited();
    // Equal ends mean a bare insertion point: 5 to 5 is no selection, 5 to 9 is one.
    int start = 0, end = 0;
    selectedRange(start, end);
    flags.hasSelection = start != end;
    flags.hasEditorView = m_editorView != nullptr;
    // The viewer is asked only if it already exists; otherwise the event log flags keep their
    // initial values.
    if (EventLogViewer::hasInstance()) {
        EventLogViewer* viewer = EventLogViewer::instance();
        flags.eventLogExists = true;
        flags.eventLogIsMain = EventLogViewer::isMainWindow();
        // A viewer can be there without its log view. Then eventLogExists is set, but format,
        // logging and appending stay at their initial values.
        if (EventLogView* view = viewer->eventLogView()) {
            flags.eventLogFormat = view->format();
            flags.eventLogLogging = view->logging();
            flags.eventLogAppends = view->appendLog();
        }
    }
    flags.hasDescription = !scriptDescription().isEmpty();
    flags.hasLibraries = !libraries().isEmpty();
    flags.stayOpen = m_saveSettings.stayOpen;
    flags.showStartup = m_saveSettings.showStartup;
    flags.is32BitOnly = m_saveSettings.only32Bit;
    flags.isBundle = isBundle();
    flags.hasFile = fileURL().isValid() && !fileURL().isEmpty();
    // hasFile says that the document has a location, fileExists that something is there now. A
    // document whose file was deleted has the first without the second.
    flags.fileExists = flags.hasFile && QFileInfo::exists(fileName());
    flags.displayName = displayName();
    flags.scriptType = m_saveSettings.scriptType;
    // The method is const, but the handler lookup below needs a document it may call non-const
    // methods on. The QPointer turns null when the document is destroyed, so a lookup made after
    // that answers false.
    auto* self = const_cast<ScriptDocumentBase*>(this);
    QPointer<ScriptDocumentBase> guard(self);
    // While a run holds the compiled script it is not asked; no handler can start then anyway.
    flags.hasHandlerForTag = [guard](int tag) { return guard && guard->isStopped() && guard->runEventsPart().hasHandlerForEventTag(tag); };
    // Called last, with the flags above already filled in, so that it can build on them or replace
    // them.
    addWindowFlags(flags);
    return flags;
}

// --- Validation -------------------------------------------------------------------------------------

ScriptToolbarPresentation ScriptDocumentBase::toolbarPresentation(const QString& identifier, const ScriptWindowFlags& flags) const
{
    // The rule receives only the identifier and the flags, so anything a new toolbar rule depends
    // on must first be put into ScriptWindowFlags.
    return ValidateScriptToolbarItem(identifier, flags);
}

ScriptMenuPresentation ScriptDocumentBase::menuPresentation(const QString& action, int tag, const ScriptWindowFlags& flags) const
{
    return ValidateScriptMenuItem(action, tag, flags);
}

// Goes straight to applyMenuValidation and not through validateUserInterfaceItem, so checks that a
// subclass adds in its override of the latter are not run by this call.
bool ScriptDocumentBase::validateMenuItem(AppKit::ValidatedItem& item)
{
    return applyMenuValidation(item);
}

bool ScriptDocumentBase::validateUserInterfaceItem(AppKit::ValidatedItem& item)
{
    return applyMenuValidation(item);
}

// Gathers the flags, asks the rules for a presentation, shows it on the item, and then lets the
// presentation's decider say who answers for enabling: the rules themselves, one of the views, or
// the base document class.
bool ScriptDocumentBase::applyMenuValidation(AppKit::ValidatedItem& item)
{
    const QString action = item.action();
    ScriptWindowFlags flags = windowFlags();
    // These two lookups are made only for the items whose titles or rules use them, not for each
    // menu item that is validated.
    if (action == QLatin1String("doOpenViewer:"))
        flags.tellContextApplication = m_tellContext->tellContextApplicationName();
    if (action == QLatin1String("doEditWithBBEdit:")) {
        flags.externalEditorID = ExternalEditor::editorBundleID();
        flags.externalEditorName = ExternalEditor::editorDisplayNameForBundleID(flags.externalEditorID);
    }
    const ScriptMenuPresentation presentation = menuPresentation(action, item.tag(), flags);
    // Applied before the decider is consulted, so that check and title are up to date even when a
    // view or the base class decides whether the item is enabled, or when it ends up disabled.
    ApplyMenuPresentation(item, presentation);
    switch (presentation.decider) {
    case ScriptMenuDecider::Rules:
        // A handler-event item can start a run only while the document is stopped, and a
        // history item answers for the entry it names (an entry the history no longer holds
        // runs nothing).
        if (!flags.sheetAttached
            && (action == QLatin1String("doExecuteWithEvent:") || action == QLatin1String("doTraceWithEvent:")
                || action == QLatin1String("doStepOverWithEvent:") || action == QLatin1String("doStepIntoWithEvent:")))
            return m_runEvents->canRunEventItem(qobject_cast<QAction*>(item.itemObject()));
        // Handler-event items also arrive here while a sheet is attached; the presentation alone
        // then decides for them.
        return presentation.enabled;
    case ScriptMenuDecider::EditorView:
        // Without an editor view there is no setting to show and nothing to act on, so the item is
        // disabled.
        if (!m_editorView)
            return false;
        // The item shows the editor's setting.
        if (auto* menuAction = qobject_cast<QAction*>(item.itemObject())) {
            // The last branch takes whatever the named actions do not match, so it shows the tab
            // stop setting for any other action given this decider. A new editor toggle needs its
            // own branch here, or its check mark will follow the tab stops.
            const bool on = action == QLatin1String("doToggleWrapLines:")        ? m_editorView->wrapLines()
                            : action == QLatin1String("doToggleShowLineNumbers:") ? m_editorView->showLineNumbers()
                            : action == QLatin1String("doToggleShowInvisibles:")  ? m_editorView->showInvisibles()
                            : action == QLatin1String("doToggleShowSpaces:")      ? m_editorView->showSpaces()
                                                                                 : m_editorView->showTabStops();
            menuAction->setCheckable(true);
            menuAction->setChecked(on);
        }
        return m_editorView->validateUserInterfaceItem(item);
    case ScriptMenuDecider::NavBar:
        return m_editorView && m_editorView->navBar() && m_editorView->navBar()->validateMenuItem(item);
    case ScriptMenuDecider::ResultView:
        // With no result view built, the item is disabled.
        return m_resultPanes->builtResultView() && m_resultPanes->builtResultView()->validateMenuItem(item);
    case ScriptMenuDecider::Base:
        break;
    }
    // Names the base class explicitly, because the unqualified call would come back to this method
    // and recurse.
    return QVXDocument::validateUserInterfaceItem(item);
}

bool ScriptDocumentBase::validateToolbarItem(AppKit::ValidatedItem& item)
{
    // The toolbar takes a fresh snapshot of its own, so its items and the menus follow the same
    // flags.
    const ScriptToolbarPresentation presentation = toolbarPresentation(item.identifier(), windowFlags());
    if (auto* toolbarItem = qobject_cast<AppKit::ToolbarItem*>(item.itemObject())) {
        if (!presentation.labelKey.isEmpty()) {
            const QString label = presentation.literalLabel ? presentation.labelKey : ScriptWindowText(presentation.labelKey);
            if (toolbarItem->label() != label)
                toolbarItem->setLabel(label);
        }
        // The name of the last image is kept as a property on the item, so repeated validation
        // loads an image only when the name changes.
        if (!presentation.image.isEmpty() && toolbarItem->property("imageName").toString() != presentation.image) {
            toolbarItem->setProperty("imageName", presentation.image);
            const QIcon image = ScriptWindowImage(presentation.image);
            // If no image is found, the item keeps its old picture. The new name is already
            // recorded, so the same name is not looked up again at the next validation.
            if (!image.isNull()) {
                toolbarItem->setImage(image);
                // An item shown as a button of its own shows the image on that button.
                if (QToolButton* button = ScriptToolbarButton(toolbarItem))
                    button->setIcon(image);
            }
        }
    }
    return presentation.enabled;
}

// --- Toolbar ----------------------------------------------------------------------------------------

QString ScriptDocumentBase::toolbarID() const
{
    return ScriptToolbarID::Toolbar;
}

QStringList ScriptDocumentBase::toolbarAllowedItemIdentifiers(AppKit::Toolbar*)
{
    // Works on a copy of the shared list; the removals below affect only what this document
    // offers.
    QStringList allowed = ScriptDocumentAllowedToolbarItems();
    // The base document makes no description, libraries or applet items.
    for (const QString& own : {ScriptToolbarID::Description, ScriptToolbarID::Libraries, ScriptToolbarID::StayOpen,
                               ScriptToolbarID::ShowStartup})
        allowed.removeAll(own);
    return allowed;
}

QStringList ScriptDocumentBase::toolbarDefaultItemIdentifiers(AppKit::Toolbar*)
{
    return ScriptDocumentDefaultToolbarItems();
}

AppKit::ToolbarItem* ScriptDocumentBase::toolbarItemForItemIdentifier(AppKit::Toolbar*, const QString& identifier, bool)
{
    AppKit::ToolbarItem* item = MakeScriptToolbarItem(identifier, this);
    // Validating at creation gives the item its label, image and enabled state before the next
    // validation round. An identifier that yields no item returns null, and the two break items
    // are left out of this first validation.
    if (item && identifier != ScriptToolbarID::BreakOnBreakpoints && identifier != ScriptToolbarID::BreakOnExceptions)
        item->validate();
    return item;
}

void ScriptDocumentBase::toolbarWillAddItem(AppKit::Toolbar*, AppKit::ToolbarItem* item)
{
    // Adding and removing are both passed to the toolbar part, which also tracks the Option key
    // that windowFlags reads.
    m_windowToolbarPart->willAddItem(item);
}

void ScriptDocumentBase::toolbarDidRemoveItem(AppKit::Toolbar*, AppKit::ToolbarItem* item)
{
    m_windowToolbarPart->didRemoveItem(item);
}

void ScriptDocumentBase::flagsChanged(Qt::KeyboardModifiers modifiers)
{
    // The part takes in the new modifiers here; windowFlags later reads optionDown from it, which
    // lets rules differ while Option is held.
    m_windowToolbarPart->flagsChanged(modifiers);
}

void ScriptDocumentBase::_sheetDidClose()
{
    // An attached sheet is one of the window flags, so what was validated while it was up no
    // longer holds once it closes.
    m_runControl->setState(kStateRefresh);
}

void ScriptDocumentBase::doToolbarExecute(QObject* sender)
{
    doExecute(sender);
}

// The result pane shows the result as text: there is no other view to switch to yet.
void ScriptDocumentBase::doShowBestView(QObject*) {}
void ScriptDocumentBase::doShowSourceView(QObject*) {}
void ScriptDocumentBase::doShowAEPrintView(QObject*) {}

// --- Clippings -------------------------------------------------------------------------------------

void ScriptDocumentBase::insertClipping(const QString& clipping)
{
    // Clippings go to the current text view. A document that cannot be modified, or one without a
    // text view, beeps and stays unchanged.
    TLOSAScriptTextView* textView = m_editorView ? m_editorView->currentTextView() : nullptr;
    if (!isModifiable() || !textView) {
        if (AppKit::App())
            AppKit::App()->beep();
        return;
    }
    textView->insertClipping(clipping);
}
