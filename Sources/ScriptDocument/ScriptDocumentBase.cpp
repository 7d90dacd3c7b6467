// The script document's core: its text, its engine, its run states and its files.

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptDocumentFile.h"

#include "Application/MainController.h"
#include "ScriptDocument/ScriptErrorSheetController.h"
#include "ScriptDocument/ScriptSavingSupport.h"
#include "ScriptDocument/ScriptExporter.h"
#include "ScriptDocument/ScriptLibraries.h"
#include "ScriptDocument/ScriptWindowToolbar.h"
#include "ScriptDocument/LibrariesSheetController.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/StackFrame.h"
#include "monitors/ClosuresSheetController.h"
#include "ScriptDocument/XTLOSAScriptModel.h"

#include "ScriptEditor/TLOSAScriptTextView.h"
#include "ScriptEditor/TLOSAScriptView.h"

#include "BrowserView.h"
#include "CBrowserOSAIDItem.h"

#include "languages/ApplicationModel.h"
#include "languages/COSAComponent.h"
#include "languages/COSALanguage.h"
#include "languages/DebuggerComponentCalls.h"
#include "services/DisplayText.h"
#include "services/LineEndings.h"
#include "services/ErrorAlert.h"
#include "services/ErrorText.h"
#include "services/OSALock.h"
#include "services/SProgressDialog.h"
#include "services/FolderHelpers.h"
#include "Files/Files.h"
#include "MacToolboxLib/CFileSpec.h"
#include "services/SelfAddressing.h"

#include "MacToolboxLib/Applications.h"

#include "CarbonCore/FourCharCode.h"
#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/DisplayNameOr.h"
#include "MacToolboxLib/FailOSErr.h"

#include "AppKit/Application.h"
#include "AppKit/Alert.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Window.h"
#include "AppKit/WindowController.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TryOr.h"

#include "Foundation/Bundle.h"
#include "Foundation/CaughtFailure.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/SequentialArchive.h"
#include "Foundation/UserDefaults.h"

#include <QAction>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextDocument>
#include <QFileInfo>
#include <QKeyEvent>
#include <QApplication>
#include <QGuiApplication>
#include <QStringDecoder>
#include <QTimer>
#include <QToolButton>
#include <QMenu>

#include <cmath>
#include <limits>
#include <malloc.h>

namespace {

// A QPointer, so it turns null by itself if the current document is destroyed without having been
// closed.
QPointer<ScriptDocumentBase> sCurrentDocument;

// A new document speaks AppleScript; the debugging toggle switches it to the debugging
// language.
COSALanguage* DefaultLanguage()
{
    return gApplicationModel.GetLanguage(kAppleScriptSubtype);
}

}  // namespace

// Builds the engine model and the editor model first, then the parts, each of which receives a
// reference to this still unfinished document. A part's constructor can therefore count only on
// the members made above it. The edit observer and the language come last, when all the parts
// exist.
ScriptDocumentBase::ScriptDocumentBase(QObject* parent) : QVXDocument(parent)
{
    m_stateMap = std::make_unique<CBrowserItemStateMap>();
    m_model = std::make_shared<ScriptModel>(this);
    m_editorModel = new XTLOSAScriptModel(this, this);
    m_editorModel->setDelegate(this);
    m_saving = new ScriptSaving(*this);
    m_reading = std::make_unique<ScriptReading>(*this);
    m_windowState = std::make_unique<ScriptWindowState>(*this);
    m_exporter = new ScriptExporter(*this);
    m_scriptLibraries = new ScriptLibraries(*this);
    m_windowToolbarPart = new ScriptWindowToolbar(*this);
    m_resultPanes = std::make_unique<ScriptResultPanes>(*this);
    m_runEvents = std::make_unique<ScriptRunEvents>(*this);
    m_eventLog = std::make_unique<ScriptEventLog>(*this);
    m_runMonitors = std::make_unique<ScriptRunMonitors>(*this);
    m_tellContext = std::make_unique<ScriptTellContext>(*this);
    m_viewOptions = std::make_unique<ScriptViewOptions>(*this);
    m_resultDrawerPart = std::make_unique<ScriptResultDrawer>(*this);
    m_runControl = std::make_unique<ScriptRunControl>(*this);
    m_compiling = std::make_unique<ScriptCompiling>(*this);
    m_description = std::make_unique<ScriptDescription>(*this);
    m_variablesOutline = std::make_unique<ScriptVariablesOutline>(*this);
    m_externalEditing = std::make_unique<ScriptExternalEditing>(*this);
    m_parentScriptPart = std::make_unique<ScriptParentScript>(*this);
    m_printing = std::make_unique<ScriptPrinting>(*this);
    m_run.label = ScriptSavingSupport::Localized(QStringLiteral("Execute"), "Run");
    observeDocumentURLChanges();
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, TLOSAScriptModelDidEditSource, m_editorModel, [this](const Foundation::Notification& notification) {
            // Set while the document itself replaces or renders the text (replaceText,
            // redisplayCompiledSource, displayCompiledSource). Those methods keep the compiled
            // flag and the change count themselves.
            if (m_settingText)
                return;
            // Nothing inserted and nothing deleted means that the text is the same, so the
            // compiled script still matches it and a pending redo of a check stays valid.
            if (notification.userInfo.value(QStringLiteral("inserted")).toInt() == 0
                && notification.userInfo.value(QStringLiteral("deleted")).toInt() == 0)
                return;
            // Any real change of the text parts it from the compiled script, so isCompiled() turns
            // false until the next compile, even if the change is typed back.
            m_compiled = false;
            // The program's own changes of a script that is never edited are no user's.
            if (isEditable())
                updateChangeCount(ChangeDone);
            // The document's own renderings have returned above, so they are not taken for the
            // edit that makes a check's redo forgotten.
            m_compiling->followCheckSyntaxUndoRedo();
        });
    setLanguage(DefaultLanguage());
}

ScriptDocumentBase::~ScriptDocumentBase()
{
    // Observers (the documents that use this one as their parent, the log window) compare
    // the object only: the document is going.
    Foundation::NotificationCenter::defaultCenter().postNotificationName(
        QStringLiteral("ScriptDocumentDidCloseNotification"), this);
    // The edit observer captures this and uses m_compiling, so it has to be gone before the steps
    // below touch the model and the views.
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    m_editorModel->setDelegate(nullptr);
    m_runControl->stopTimers();
    m_resultPanes->releaseResultPanes();
    m_variablesOutline->setView(nullptr);
    m_run.stack().forgetFrames();
    // A script held at a statement is let go with the stop action.
    if (m_run.holdsPausedLock())
        m_run.releasePausedScript(kDebuggerActionStop);
    // The window's panes let go of the model before it goes.
    if (m_editorView)
        m_editorView->setScriptModel(nullptr);
    // A run still going (the process is ending) is told to stop; the engine lives on with
    // its thread and no longer reaches this document.
    if (m_model && m_model->isBusy())
        m_model->Abort();
}

ScriptDocumentBase* ScriptDocumentBase::currentDocument()
{
    return sCurrentDocument;
}

void ScriptDocumentBase::becameCurrent()
{
    sCurrentDocument = this;
}

// Follows the application's main window and makes this document current when its own window
// becomes main. The window pointer is only compared, not dereferenced, and the connection ends
// with the document because the document is its context object.
void ScriptDocumentBase::becomeCurrentWithWindow(QWidget* window)
{
    if (auto* application = AppKit::Application::shared())
        connect(application, &AppKit::Application::mainWindowChanged, this, [this, window](QWidget* main) {
            if (main == window)
                becameCurrent();
        });
}

int ScriptDocumentBase::state() const
{
    return m_run.state();
}

QString ScriptDocumentBase::fileName() const
{
    // An untitled document, or one whose URL is no local file, has an empty name here.
    return fileURL().isLocalFile() ? fileURL().toLocalFile() : QString();
}

bool ScriptDocumentBase::isEditable() const
{
    return true;
}

void ScriptDocumentBase::makeKeyAndOrderFront()
{
    // Only the first controller with an AppKit::Window is brought forward; controllers without one
    // are passed over.
    for (AppKit::WindowController* controller : windowControllers())
        if (auto* window = qobject_cast<AppKit::Window*>(controller->window())) {
            window->makeKeyAndOrderFront(nullptr);
            return;
        }
}

void ScriptDocumentBase::bringToFront()
{
    ActivateThisApplicationNoThrow();
    // The desktop raises nothing for the process: the window itself comes forward and takes
    // the keyboard.
    makeKeyAndOrderFront();
}

void ScriptDocumentBase::makeDirty()
{
    // Loading a script or its window is no edit.
    if (state() == kStateLoading || !isEditable())
        return;
    updateChangeCount(ChangeDone);
}

bool ScriptDocumentBase::isDocumentEdited() const
{
    // During termination a document reports no edits, whatever its change count says.
    if (gMainController && gMainController->isTerminating())
        return false;
    return AppKit::Document::isDocumentEdited();
}

// --- Text ------------------------------------------------------------------------------------------

QString ScriptDocumentBase::sourceString() const
{
    return m_editorModel->sourceString();
}

namespace {

// Text put into the document (a script's, or a file's as read), its line breaks of any kind
// made the line end the document's text already has most (LF for a text without any), so that
// the document keeps its own line ends.
QString WithLineEndsOf(QStringView documentText, QString text)
{
    // The line end is measured in the document's text, not in the incoming one. With a document
    // that uses CR, the text "x\r\ny\n" first becomes "x\ny\n" and then "x\ry\r".
    QString end = PrevailingLineEnd(documentText);
    if (end.isEmpty())
        end = QStringLiteral("\n");
    // CRLF has to be reduced before lone CRs: the other way round "\r\n" would become "\n\n", two
    // breaks for one.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (end != QStringLiteral("\n"))
        text.replace(QLatin1Char('\n'), end);
    return text;
}

}  // namespace

// Replaces the whole text as a change of the document. The edit observer ignores what replaceText
// does, so the compiled flag and the change count are set here, and that also happens when the new
// text equals the old and replaceText returned early.
void ScriptDocumentBase::setSourceString(const QString& source)
{
    replaceText(WithLineEndsOf(m_editorModel->sourceString(), source));
    m_compiled = false;
    updateChangeCount(ChangeDone);
}

void ScriptDocumentBase::replaceText(const QString& text)
{
    if (text == m_editorModel->sourceString())
        return;
    // The former value is put back rather than false, so a replacement made inside another guarded
    // step does not lift the outer guard.
    const bool wasSetting = m_settingText;
    m_settingText = true;
    m_editorModel->setString(text);
    // The flush belongs inside the guard: an edit reported after it would be treated as typing,
    // clearing the compiled flag and marking the document edited.
    m_editorModel->flushPendingEdit();
    m_settingText = wasSetting;
}

// Renders the compiled script again, for instance in other styles, without opening an undo action
// as displayCompiledSource does. It does nothing when the text has changed since the compile,
// because the rendering would then overwrite what was typed.
void ScriptDocumentBase::redisplayCompiledSource()
{
    if (!isCompiled())
        return;
    // The rendering's edit of the text is the same text in other styles.
    const bool wasSetting = m_settingText;
    m_settingText = true;
    try {
        m_editorModel->displayScriptSource();
    } catch (long) {
        // The text stays as it was.
    }
    m_editorModel->flushPendingEdit();
    m_editorModel->setCompiled(true);
    m_settingText = wasSetting;
    // The offset maps belong to one rendering, so they are taken again after it; old ones would
    // place error ranges and statements wrongly.
    takeOffsetMaps();
}

// Unlike redisplayCompiledSource this does not ask isCompiled(), so showLoadedScript can call it
// before it sets m_compiled. Without a text view the rendering still happens, only with no undo
// action around it.
void ScriptDocumentBase::displayCompiledSource()
{
    const bool wasSetting = m_settingText;
    m_settingText = true;
    // The compiler's rendering replaces the typed text as one step that Undo takes back.
    QPointer<TLOSAScriptTextView> textView = m_editorView ? m_editorView->currentTextView() : nullptr;
    if (textView)
        textView->beginUndoAction();
    // The catch lies between beginUndoAction and endUndoAction, so a rendering that throws a
    // status still closes the undo action.
    try {
        m_editorModel->displayScriptSource();
    } catch (long) {
        // The text stays as it was.
    }
    if (textView)
        textView->endUndoAction();
    m_editorModel->flushPendingEdit();
    m_editorModel->setCompiled(true);
    m_settingText = wasSetting;
    takeOffsetMaps();
}

// Answers from the live view when there is one, else from the selection last set through
// setSelectedRange. The result is a start and an end, not a length: location 5 with length 3 gives
// 5 and 8.
void ScriptDocumentBase::selectedRange(int& start, int& end) const
{
    const AppKit::TextRange range = m_editorView && m_editorView->currentTextView() ? m_editorView->selectedRange()
                                                                                   : m_selection;
    start = int(range.location);
    end = int(range.end());
}

void ScriptDocumentBase::setSelectedRange(int start, int end)
{
    const int length = int(m_editorModel->length());
    // The end is clamped against the start already clamped, so the range never has a negative
    // length. In a text of 10 characters, 12 to 4 becomes 10 to 10, an insertion point at the end.
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    // Remembered even without a view; setEditorView gives it to the view that comes later.
    m_selection = {start, end - start};
    if (m_editorView && m_editorView->currentTextView()) {
        m_editorView->setSelectedRange(m_selection);
        m_editorView->scrollRangeToVisible(m_selection);
    }
}

// Adds text at the end and puts the insertion point behind it. The edit is made without the
// m_settingText guard, so the observer handles it like typing: it clears the compiled flag and
// counts a change.
void ScriptDocumentBase::appendSourceString(const QString& source)
{
    if (!isEditable()) {
        QApplication::beep();
        return;
    }
    const QString text = WithLineEndsOf(m_editorModel->sourceString(), source);
    const SInt32 length = m_editorModel->length();
    // A range of length 0 at the end replaces nothing, so this is a pure insertion.
    m_editorModel->replaceCharacters({length, 0}, text);
    m_editorModel->flushPendingEdit();
    const int end = int(m_editorModel->length());
    setSelectedRange(end, end);
}

// Puts the text in place of the selection, or at the insertion point when nothing is selected.
// Like appendSourceString it runs unguarded and so counts as an edit.
void ScriptDocumentBase::insertSourceString(const QString& source)
{
    if (!isEditable()) {
        QApplication::beep();
        return;
    }
    const QString text = WithLineEndsOf(m_editorModel->sourceString(), source);
    int start = 0, end = 0;
    selectedRange(start, end);
    m_editorModel->replaceCharacters({start, end - start}, text);
    m_editorModel->flushPendingEdit();
    // The size is that of the converted text, not of the source: "a\nb" put into a CRLF document
    // takes 4 characters, and the insertion point has to land behind all of them.
    setSelectedRange(start + int(text.size()), start + int(text.size()));
}

// Attaches the editor view, or with null just forgets it. The model goes in first because the
// selection set last refers to its text.
void ScriptDocumentBase::setEditorView(TLOSAScriptView* view)
{
    m_editorView = view;
    if (view) {
        view->setScriptModel(m_editorModel);
        // The breakpoint column is there only while the language can stop at breakpoints (the
        // debugging language): with debugging off a click in the gutter sets nothing.
        const bool debuggable = m_language && m_language->SupportsBreakpoints();
        view->setShowBreakpoints(debuggable);
        view->setShowCodeCoverage(m_run.codeCoverage && m_language && m_language->SupportsCodeCoverage());
        view->setSelectedRange(m_selection);
    }
}

// --- Language and script -----------------------------------------------------------------------------

COSALanguage* ScriptDocumentBase::language() const
{
    return m_language;
}

int ScriptDocumentBase::scriptType() const
{
    return m_saveSettings.scriptType;
}

void ScriptDocumentBase::setScriptType(int type)
{
    // A value outside the range of kinds is ignored and the present kind stays. The test relies on
    // the kinds being consecutive, from text to bundle applet.
    if (type >= kScriptTypeText && type <= kScriptTypeBundleApplet)
        m_saveSettings.scriptType = type;
}

// --- Settings saved with the script ------------------------------------------------------------

void ScriptDocumentBase::setLineEndings(int lineEndings)
{
    // Setting the same value again returns before makeDirty, so it does not mark the document
    // edited.
    if (lineEndings == m_saveSettings.lineEndings)
        return;
    // The valid values are 1 to 4; anything else, such as 0 or 7, is stored as 4.
    if (lineEndings < 1 || lineEndings > 4)
        lineEndings = 4;
    m_saveSettings.lineEndings = lineEndings;
    // The copy in m_lastSavePanel is kept equal to the setting, as in the setters below.
    m_lastSavePanel.lineEndings = lineEndings;
    makeDirty();
}

void ScriptDocumentBase::setShowStartup(bool show)
{
    if (show == m_saveSettings.showStartup)
        return;
    m_saveSettings.showStartup = show;
    m_lastSavePanel.showStartup = show;
    makeDirty();
    m_runControl->setState(kStateRefresh);
}

void ScriptDocumentBase::setStayOpen(bool stayOpen)
{
    if (stayOpen == m_saveSettings.stayOpen)
        return;
    m_saveSettings.stayOpen = stayOpen;
    m_lastSavePanel.stayOpen = stayOpen;
    makeDirty();
}

void ScriptDocumentBase::set32BitOnly(bool only)
{
    if (only == m_saveSettings.only32Bit)
        return;
    m_saveSettings.only32Bit = only;
    m_lastSavePanel.only32Bit = only;
    makeDirty();
}

void ScriptDocumentBase::setAppleScriptStudio(bool on)
{
    if (on)
        makeDirty();
}

void ScriptDocumentBase::setShowDescriptionRulers(bool show)
{
    m_showDescriptionRulers = show;
    makeDirty();
}

bool ScriptDocumentBase::isBundle() const
{
    return m_saveSettings.scriptType == kScriptTypeBundle || m_saveSettings.scriptType == kScriptTypeBundleApplet;
}

bool ScriptDocumentBase::isExecutable() const
{
    return m_saveSettings.scriptType == kScriptTypeApplet || m_saveSettings.scriptType == kScriptTypeBundleApplet;
}

bool ScriptDocumentBase::isRecordable() const
{
    return m_language && m_language->SupportsRecording();
}

bool ScriptDocumentBase::supportsRunOnly() const
{
    return m_language && m_language->SupportsExportRunOnly();
}

bool ScriptDocumentBase::isModifiable() const
{
    const int current = state();
    // The text may be changed while the script is stopped or recording, but not during a run, even
    // in an editable document.
    return (current == kStateStopped || current == kStateRecording) && isEditable();
}

CAEDesc ScriptDocumentBase::userData() const
{
    CAEDesc value;
    if (m_userData.GetType() != typeNull) {
        value.Copy(&m_userData);
    } else {
        // Without stored data the caller gets AppleScript's missing value, a type descriptor
        // holding 'msng', rather than a null descriptor.
        const DescType missing = FOUR_CHAR_CODE("msng");
        value.Set(typeType, &missing, sizeof missing);
    }
    return value;
}

void ScriptDocumentBase::setUserData(const AEDesc& value)
{
    // The old value is freed in either case, so passing a null descriptor clears the user data and
    // userData() answers missing value again.
    m_userData.Free();
    if (value.descriptorType != typeNull)
        m_userData.Copy(&value);
}

// --- Window state ----------------------------------------------------------------------------------

void ScriptDocumentBase::saveWindowState(QVariantMap&) const
{
}

void ScriptDocumentBase::restoreWindowState(const QVariantMap&, bool)
{
}

bool ScriptDocumentBase::loadDefaultScript()
{
    return false;
}

void ScriptDocumentBase::placeNewWindow(int, int)
{
}

ScriptModel* ScriptDocumentBase::scriptModel() const
{
    return m_model.get();
}

bool ScriptDocumentBase::isCompiled() const
{
    // Both conditions are needed: the flag says that the text has not changed since the compile,
    // the ID that the engine really holds a script.
    return m_compiled && m_model->scriptID() != kOSANullScript;
}


void ScriptDocumentBase::setDefaultTarget(const AEDesc& target)
{
    m_model->SetDefaultTarget(target);
}

// Sets the target as an edit, where setDefaultTarget only hands it to the model: the document is
// marked edited, the script has to be compiled again and the toolbar shows the new target.
void ScriptDocumentBase::changeDefaultTarget(const AEDesc& target)
{
    setDefaultTarget(target);
    makeDirty();
    m_compiled = false;
    m_windowToolbarPart->showDefaultTarget();
}

bool ScriptDocumentBase::hasDefaultTarget() const
{
    const CAEDesc& target = m_model->defaultTarget();
    return target.GetType() != typeNull && target.HasData();
}

void ScriptDocumentBase::autosaveIfAsked(const QString& preference)
{
    // Three things must hold: an autosave is due, there are changes not yet autosaved, and the
    // named preference is on.
    if (!m_shouldAutoSave || !hasUnautosavedChanges()
        || !Foundation::UserDefaults::standardUserDefaults().boolForKey(preference))
        return;
    QString error;
    // The flag falls only after a successful autosave, so a failed one is tried again at the next
    // call. The error text is not shown.
    if (autosaveDocument(&error))
        m_shouldAutoSave = false;
}

bool ScriptDocumentBase::hasHandlerWithSuiteID(AEEventClass suite, AEEventID eventID)
{
    if (m_model->scriptID() == kOSANullScript)
        return false;
    try {
        // Holds the OSA lock while the component is asked; it is released on leaving the block,
        // also by an exception. Any exception counts as "no such handler".
        const SOSAThreadLocker locker;
        return m_model->compiledScript().HasHandler(suite, eventID);
    } catch (...) {
        return false;
    }
}

void ScriptDocumentBase::setScript(const AEDesc& scriptData)
{
    // If loading throws, showLoadedScript is not reached, and the text and the compiled flag stay
    // as they were.
    m_model->LoadScript(scriptData);
    showLoadedScript();
}

// Takes over a script given as text or as compiled data. Text becomes the source and is left
// uncompiled; any other data is loaded as a script and shown in its rendering.
void ScriptDocumentBase::takeScript(const CAEDescReader& script)
{
    if (script.IsText()) {
        QString source;
        script.GetString(source);
        setSourceString(source);
    } else {
        setScript(script);
    }
    // Has to follow the branches above, since setSourceString counts a change. With the undo
    // history emptied as well, the document starts unedited and Undo cannot bring back the text it
    // had before.
    updateChangeCount(ChangeCleared);
    m_editorModel->emptyUndoHistory();
}

void ScriptDocumentBase::setScript(COSAID& loaded)
{
    m_model->SetScript(loaded);
    showLoadedScript();
}

// The common end of both setScript methods, run once the model holds the script. The flag is set
// after the rendering, and the variables and expressions are then brought up to date with the new
// script.
void ScriptDocumentBase::showLoadedScript()
{
    displayCompiledSource();
    m_compiled = true;
    m_variablesOutline->update();
    _updateExpressions();
    m_model->LetScriptRest();
}

QString ScriptDocumentBase::debugID() const
{
    if (!m_language || !m_language->SupportsDebugging() || m_model->scriptID() == kOSANullScript)
        return {};
    const SOSAThreadLocker locker;
    // The component writes a Pascal string: the first byte is the length and the characters
    // follow, so 3 'a' 'b' 'c' reads as "abc". A length byte reaches 255 at most, which fits the
    // 256 bytes. The alignment is needed because the buffer is passed as a long pointer, and the
    // zeroes make an untouched buffer read as empty.
    alignas(long) unsigned char identity[256] = {};
    if (OSAGetScriptInfo(m_model->component().GetComponent(), m_model->scriptID(), kDebuggerDebugIdentity,
                         reinterpret_cast<long*>(identity)) != noErr)
        return {};
    return QString::fromLatin1(reinterpret_cast<const char*>(identity + 1), identity[0]);
}

// --- Runs ------------------------------------------------------------------------------------------------

bool ScriptDocumentBase::isAppleScript() const
{
    return m_language && m_language->IsAppleScript();
}

bool ScriptDocumentBase::isDebuggable() const
{
    return m_language && m_language->SupportsDebugging();
}

// Valid only for the rendering whose maps takeOffsetMaps gave to the model last; after an edit the
// offsets may no longer fit the text.
SInt32 ScriptDocumentBase::editorToOSAOffset(SInt32 offset) const
{
    return m_model->EditorToScriptOffset(offset);
}

SInt32 ScriptDocumentBase::OSAToEditorOffset(SInt32 offset) const
{
    return m_model->ScriptToEditorOffset(offset);
}

// Called at the end of both rendering methods. The two directions are handed over together, so
// that converting an offset there and back uses maps of the same rendering.
void ScriptDocumentBase::takeOffsetMaps()
{
    // The editor maps its shown text to the component's styled source and back.
    const OffsetMap& editorToScript = m_editorModel->attToStylesMap();
    const OffsetMap& scriptToEditor = m_editorModel->stylesToAttMap();
    m_model->SetOffsetMaps({editorToScript.begin(), editorToScript.end()}, {scriptToEditor.begin(), scriptToEditor.end()});
}

// --- Errors -----------------------------------------------------------------------------------------------

void ScriptDocumentBase::doShowClosures(QObject*)
{
    QWidget* window = windowForSheet();
    if (!window)
        return;
    auto* controller = new ClosuresSheetController;
    controller->showSheet(window, this);
}

// --- Breakpoints, exceptions and coverage ------------------------------------------------------------

void ScriptDocumentBase::doClearAllBreakpoints(QObject*)
{
    m_editorModel->clearAllBreakpoints();
}

// Closing a busy document takes two steps: this call only asks the run to stop, notes the wish in
// m_closeAfterStop and returns with the document still open. The actual closing below happens on a
// call made when the model is no longer busy.
void ScriptDocumentBase::close()

{
    if (m_model->isBusy()) {
        m_closeAfterStop = true;
        // The document closes itself when the run has ended.
        m_runMonitors->keepExternalDebuggingDocumentOpen();
        // A paused script waits for its lock: stopping continues it with the stop action.
        const int current = state();
        if (current == kStateRunning || current == kStatePausing || current == kStatePaused
            || current == kStateTraceWait)
            doStop(nullptr);
        else
            m_model->Abort();
        return;
    }
    // Cleared here rather than left to the QPointer, because the object can outlive its closing
    // and would still be reported as the current document.
    if (sCurrentDocument == this)
        sCurrentDocument = nullptr;
    // The destructor makes these two calls again, so both must bear being repeated.
    m_resultPanes->releaseResultPanes();
    m_variablesOutline->setView(nullptr);
    QVXDocument::close();
}

// --- Files -----------------------------------------------------------------------------------------------

bool ScriptDocumentBase::writeToURL(const QUrl& url, const QString&, AppKit::SaveOperation operation, QString* error)
{
    return m_saving->writeScriptToURL(url, operation, error);
}

// The document's file as one block of bytes: its text, or for the compiled kinds its stored
// script. Files themselves are written by writeToURL through the script-file classes.
QByteArray ScriptDocumentBase::dataOfType(const QString&, QString* error)
{
    if (m_saveSettings.scriptType == kScriptTypeText)
        return sourceString().toUtf8();
    // The stored form needs a script that matches the text, so the text is compiled first, as for
    // a save and with errors shown. On failure the caller gets no bytes and, if it passed a
    // string, the reason.
    if (!ensureCompiled(true, true)) {
        if (error)
            *error = tr("The script does not compile.");
        return {};
    }
    try {
        CAEDesc stored;
        m_model->StoreScript(stored);
        // The bytes are left uninitialized because GetData fills the whole array, which has
        // exactly the size of the descriptor's data.
        QByteArray bytes(qsizetype(stored.GetDataSize()), Qt::Uninitialized);
        stored.GetData(bytes.data(), Size(bytes.size()));
        return bytes;
    } catch (long status) {
        // StoreScript and the descriptor calls report failure by throwing a long status; it is
        // turned into readable text here, so that it does not pass through the caller.
        if (error)
            *error = QString::fromStdU16String(GetErrorText(status));
        return {};
    }
}

// --- Libraries (ScriptLibraries.cpp) ------------------------------------------------------------------

const QList<std::shared_ptr<LibraryItem>>& ScriptDocumentBase::libraries() const
{
    return m_scriptLibraries->libraries();
}

void ScriptDocumentBase::setLibraries(const QList<std::shared_ptr<LibraryItem>>& libraries)
{
    m_scriptLibraries->setLibraries(libraries);
}

void ScriptDocumentBase::doShowLibraries(QObject*)
{
    LibrariesSheetController::showSheet(windowForSheet(), this);
}

void ScriptDocumentBase::doExportFlattened(QObject*)
{
    m_exporter->chooseFlattenedCopy();
}

void ScriptDocumentBase::doExportRunOnly(QObject*)
{
    m_exporter->chooseRunOnlyCopy();
}

// --- The run monitors' view of the document ---------------------------------------------------

AppKit::Document* ScriptDocumentBase::monitoredDocument()
{
    return this;
}

MonitoredRun* ScriptDocumentBase::monitoredRun() const
{
    // The script model is itself the monitored run, so monitors follow the same engine that
    // compiles and runs the script.
    return scriptModel();
}

const CAEDesc& ScriptDocumentBase::defaultTargetDesc() const
{
    // A reference is returned, not a copy, so it must not be kept longer than the document.
    return m_model->defaultTarget();
}

#include "moc_ScriptDocumentBase.cpp"

