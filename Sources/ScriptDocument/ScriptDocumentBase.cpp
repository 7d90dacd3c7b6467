// The script document's core: its text, its engine, its run states and its files.

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptDocumentFile.h"

#include "Application/MainController.h"
#include "ScriptDocument/ScriptErrorSheetController.h"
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

QPointer<ScriptDocumentBase> sCurrentDocument;
QSet<QUrl> sOpeningDocumentURLs;

// The trailer every stored compiled script ends with.
constexpr unsigned char kScriptTrailer[4] = {0xFA, 0xDE, 0xDE, 0xAD};

bool IsCompiledScriptData(const QByteArray& data)
{
    return data.size() > 4 && std::equal(std::begin(kScriptTrailer), std::end(kScriptTrailer),
                                          reinterpret_cast<const unsigned char*>(data.constData()) + data.size() - 4);
}

// Text of a script file: UTF-8, else the system's 8-bit encoding; CR LF and CR become LF.
QString DecodeScriptText(const QByteArray& data)
{
    QByteArray bytes = data;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Errors the user caused or that are explained elsewhere: no alert.
bool IsQuietCompileError(long error)
{
    return error == 0 || error == userCanceledErr || error == -1711 || error == -30009;
}

// A new document speaks AppleScript; the debugging toggle switches it to the debugging
// language.
COSALanguage* DefaultLanguage()
{
    return gApplicationModel.GetLanguage(kAppleScriptSubtype);
}

// The text of a key of the "Application" table; the English text when the table has none.
QString AppText(const QString& key, const char* english)
{
    const QString fallback = QString::fromUtf8(english);
    if (const auto bundle = Foundation::Bundle::MainBundle())
        return bundle->LocalizedString(key, fallback, QStringLiteral("Application"));
    return fallback;
}

// Option is the tracing modifier of the commands that continue a paused script.
bool OptionHeld()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}

}  // namespace

ScriptDocumentBase::ScriptDocumentBase(QObject* parent) : QVXDocument(parent)
{
    m_stateMap = std::make_unique<CBrowserItemStateMap>();
    m_model = std::make_shared<ScriptModel>(this);
    m_editorModel = new XTLOSAScriptModel(this, this);
    m_editorModel->setDelegate(this);
    m_saving = new ScriptSaving(*this);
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
    m_run.label = AppText(QStringLiteral("Execute"), "Run");
    observeDocumentURLChanges();
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, TLOSAScriptModelDidEditSource, m_editorModel, [this](const Foundation::Notification& notification) {
            if (m_settingText)
                return;
            if (notification.userInfo.value(QStringLiteral("inserted")).toInt() == 0
                && notification.userInfo.value(QStringLiteral("deleted")).toInt() == 0)
                return;
            m_compiled = false;
            updateChangeCount(ChangeDone);
            followCheckSyntaxUndoRedo();
        });
    setLanguage(DefaultLanguage());
}

ScriptDocumentBase::~ScriptDocumentBase()
{
    // Observers (the documents that use this one as their parent, the log window) compare
    // the object only: the document is going.
    Foundation::NotificationCenter::defaultCenter().postNotificationName(
        QStringLiteral("ScriptDocumentDidCloseNotification"), this);
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    m_editorModel->setDelegate(nullptr);
    stopTimers();
    m_resultPanes->releaseResultPanes();
    setVariablesView(nullptr);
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

QSet<QUrl> ScriptDocumentBase::openingDocumentURLs()
{
    return sOpeningDocumentURLs;
}

void ScriptDocumentBase::becameCurrent()
{
    sCurrentDocument = this;
}

int ScriptDocumentBase::state() const
{
    return m_run.state();
}

void ScriptDocumentBase::setState(int state)
{
    if (state != kStateRefresh && m_run.state() == state)
        return;
    if (state != kStateRefresh)
        m_run.storeState(state);
    const int current = m_run.state();
    guardTextDuringRun(current == kStateStopping || (current >= kStateRunning && current <= kStatePausing));
    const bool debuggable = isDebuggable();
    if (current == kStatePaused || ((current == kStateRunning || current == kStateTraceWait) && debuggable))
        m_run.label = AppText(QStringLiteral("Resume"), "Resume");
    else
        m_run.label = AppText(QStringLiteral("Execute"), "Run");
    emit stateChanged(current);
}

QString ScriptDocumentBase::fileName() const
{
    return fileURL().isLocalFile() ? fileURL().toLocalFile() : QString();
}

bool ScriptDocumentBase::isEditable() const
{
    return true;
}

void ScriptDocumentBase::makeKeyAndOrderFront()
{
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

// The document shows line breaks as line feeds: CR LF and CR become LF.
QString WithLineFeeds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace

void ScriptDocumentBase::setSourceString(const QString& source)
{
    replaceText(WithLineFeeds(source));
    m_compiled = false;
    updateChangeCount(ChangeDone);
}

void ScriptDocumentBase::replaceText(const QString& text)
{
    if (text == m_editorModel->sourceString())
        return;
    const bool wasSetting = m_settingText;
    m_settingText = true;
    m_editorModel->setString(text);
    m_editorModel->flushPendingEdit();
    m_settingText = wasSetting;
}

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
    takeOffsetMaps();
}

void ScriptDocumentBase::displayCompiledSource()
{
    const bool wasSetting = m_settingText;
    m_settingText = true;
    // The compiler's rendering replaces the typed text as one step that Undo takes back.
    QPointer<TLOSAScriptTextView> textView = m_editorView ? m_editorView->currentTextView() : nullptr;
    if (textView)
        textView->beginUndoAction();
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
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    m_selection = {start, end - start};
    if (m_editorView && m_editorView->currentTextView()) {
        m_editorView->setSelectedRange(m_selection);
        m_editorView->scrollRangeToVisible(m_selection);
    }
}

void ScriptDocumentBase::appendSourceString(const QString& source)
{
    const QString text = WithLineFeeds(source);
    const SInt32 length = m_editorModel->length();
    m_editorModel->replaceCharacters({length, 0}, text);
    m_editorModel->flushPendingEdit();
    const int end = int(m_editorModel->length());
    setSelectedRange(end, end);
}

void ScriptDocumentBase::insertSourceString(const QString& source)
{
    const QString text = WithLineFeeds(source);
    int start = 0, end = 0;
    selectedRange(start, end);
    m_editorModel->replaceCharacters({start, end - start}, text);
    m_editorModel->flushPendingEdit();
    setSelectedRange(start + int(text.size()), start + int(text.size()));
}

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
    if (type >= kScriptTypeText && type <= kScriptTypeBundleApplet)
        m_saveSettings.scriptType = type;
}

// --- Settings saved with the script ------------------------------------------------------------

void ScriptDocumentBase::setLineEndings(int lineEndings)
{
    if (lineEndings == m_saveSettings.lineEndings)
        return;
    if (lineEndings < 1 || lineEndings > 4)
        lineEndings = 4;
    m_saveSettings.lineEndings = lineEndings;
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
    setState(kStateRefresh);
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
    return (current == kStateStopped || current == kStateRecording) && isEditable();
}

CAEDesc ScriptDocumentBase::userData() const
{
    CAEDesc value;
    if (m_userData.GetType() != typeNull) {
        value.Copy(&m_userData);
    } else {
        const DescType missing = FOUR_CHAR_CODE("msng");
        value.Set(typeType, &missing, sizeof missing);
    }
    return value;
}

void ScriptDocumentBase::setUserData(const AEDesc& value)
{
    m_userData.Free();
    if (value.descriptorType != typeNull)
        m_userData.Copy(&value);
}

// --- Description -------------------------------------------------------------------------------

namespace {

QString PlainOfHtml(const QString& html)
{
    if (html.isEmpty())
        return {};
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

}  // namespace

QString ScriptDocumentBase::attributedScriptDescription() const
{
    if (m_descriptionStorage)
        return m_descriptionStorage->isEmpty() ? QString() : m_descriptionStorage->toHtml();
    return m_description;
}

QString ScriptDocumentBase::scriptDescription() const
{
    if (m_descriptionStorage)
        return m_descriptionStorage->toPlainText();
    return PlainOfHtml(m_description);
}

void ScriptDocumentBase::setScriptDescription(const QString& text)
{
    setAttributedScriptDescription(text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpacePre));
}

void ScriptDocumentBase::setAttributedScriptDescription(const QString& html)
{
    const bool wasEmpty = scriptDescription().isEmpty();
    if (m_descriptionStorage) {
        QTextDocument* storage = m_descriptionStorage;
        m_descriptionStorage = nullptr;
        storage->disconnect(this);
        delete storage;
    }
    m_description = html;
    if (!(wasEmpty && scriptDescription().isEmpty()))
        makeDirty();
    setState(kStateRefresh);
    Foundation::NotificationCenter::defaultCenter().postNotificationName(
        QStringLiteral("ScriptDescriptionChangedNotification"), this);
}

QTextDocument* ScriptDocumentBase::descriptionTextStorage()
{
    if (!m_descriptionStorage) {
        auto* storage = new QTextDocument(this);
        if (!m_description.isEmpty())
            storage->setHtml(m_description);
        connect(storage, &QTextDocument::contentsChanged, this, [this] { makeDirty(); });
        m_descriptionStorage = storage;
    }
    return m_descriptionStorage;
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
    return m_compiled && m_model->scriptID() != kOSANullScript;
}

namespace {

// Older scripts hold the raw form of the ID keyword of an element form; it compiles as "ID".
const QString& FormIDConstantText()
{
    static const QString text = QStringLiteral("%1constant kfrmID  %2").arg(QChar(0x00AB), QChar(0x00BB));
    return text;
}

}  // namespace

bool ScriptDocumentBase::askToStartApplicationForTerms()
{
    // A message that cannot be read leaves the reason out.
    const QString reason = TryOr(QString(), [&] {
        QString text;
        m_model->errorMessage().GetString(text);
        return text;
    });
    AppKit::Alert* alert = AppKit::Alert::withMessage(
        AppText(QStringLiteral("CompileLaunchesApp"), "Compiling needs an application that is not running."),
        AppText(QStringLiteral("Launch"), "Launch"), tr("Cancel"), QString(),
        reason + QStringLiteral("\n\n")
            + AppText(QStringLiteral("CompileLaunchesAppMessage"),
                      "Launching it runs its program. Launch it only if you trust it."));
    alert->setAlertStyle(AppKit::Alert::Style::Warning);
    const int answer = alert->runModal();
    alert->deleteLater();
    return answer == AppKit::AlertDefaultReturn;
}

bool ScriptDocumentBase::compile(bool mayAsk)
{
    setState(kStateCompiling);
    int selectionStart = 0, selectionEnd = 0;
    selectedRange(selectionStart, selectionEnd);
    const QString typed = sourceString();
    QString source = typed;
    source.replace(FormIDConstantText(), QStringLiteral("ID"));
    // Without a parent the script is compiled into its own context; with one, the parent's
    // script is the context of the runs.
    const SInt32 mode = m_parentScript ? kOSAModeNull : kOSAModeCompileIntoContext;
    OSAError status = m_model->Compile(source, mode);
    // Compiling starts no application: one whose terms only its running program can tell is
    // started only when the user says so.
    if (mayAsk && status == errOSAScriptError && m_model->errorNumber() == errAEEventWouldRequireUserConsent
        && askToStartApplicationForTerms())
        status = m_model->Compile(source, mode | ScriptModel::kStartApplicationsForTermsMode);
    // The libraries' properties and handlers join the new script (ScriptDocumentBase_Libraries.cpp).
    if (status == noErr)
        status = m_scriptLibraries->mergeLibraries();
    m_lastCompileStatus = status;
    if (status == noErr) {
        m_compiled = true;
        // The component's own rendering of the script, styled, replaces the text; undoing
        // it brings the typed text and its selection back.
        displayCompiledSource();
        // A rendering equal to the typed text leaves the editor nothing to undo.
        if (sourceString() != typed)
            m_checkSyntaxUndo = CheckSyntaxUndo{TLPackedText(typed), {selectionStart, selectionEnd - selectionStart}};
        else
            m_checkSyntaxUndo.reset();
        m_checkSyntaxRedo.reset();
        if (!m_changingLanguage)
            m_shouldAutoSave = true;
        if (m_editorModel->currentParagraphState() == 4)
            m_editorModel->clearCurrentParagraph();
        clearCodeCoverage();
        updateVariables();
        _updateExpressions();
    } else {
        m_compiled = false;
        // A syntax error: its range (clamped to the text) is selected and its paragraph marked.
        const OSAError error = m_model->errorNumber();
        if (status == errOSAScriptError && error != userCanceledErr && error != -1711 && error != -30003) {
            long start = 0, end = 0;
            m_model->errorRange(start, end);
            const long length = long(m_editorModel->length());
            start = std::clamp(start, 0L, length);
            end = std::clamp(end, start, length);
            setSelectedRange(int(start), int(end));
            m_editorModel->setCurrentParagraph(m_editorModel->offsetToParagraph(SInt32(start)), 4);
        }
    }
    setState(kStateStopped);
    if (status == noErr)
        autosaveIfAsked(QStringLiteral("PrefAutoSaveOnCompile"));
    // Compiling a large script parses it twice and prints it (a tree, its rendering, their
    // styles: tens of megabytes for a long script) and frees most of that again, as does the
    // autosave that follows it (the stored script and the files written); the allocator keeps
    // the freed pages among the ones still in use unless asked to give them back, so it is
    // asked once both are done.
    ::malloc_trim(0);
    return status == noErr;
}

bool ScriptDocumentBase::ensureCompiled(bool showError, bool saving)
{
    if (!isStopped())
        return isCompiled();
    if (!isCompiled()) {
        if (!compile(showError)) {
            emit resultChanged();
            if (showError && !IsQuietCompileError(m_model->errorNumber()))
                doShowScriptError(this, saving, false);
            return false;
        }
        m_runEvents->forgetCurrentEventWithoutHandler();
    }
    // The parent's script is the run's context: it must compile too (a save needs only this one).
    ScriptDocumentBase* parent = m_parentScript;
    if (!parent || saving)
        return true;
    return parent->ensureCompiled(showError, false);
}

bool ScriptDocumentBase::setParentScript(ScriptDocumentBase* parent)
{
    for (ScriptDocumentBase* above = parent; above; above = above->m_parentScript)
        if (above == this)
            return false;
    if (parent == m_parentScript)
        return true;
    auto& center = Foundation::NotificationCenter::defaultCenter();
    if (m_parentClosedObserver) {
        center.removeObserver(*m_parentClosedObserver);
        m_parentClosedObserver.reset();
    }
    m_parentScript = parent;
    if (parent)
        m_parentClosedObserver = center.addObserver(this, QStringLiteral("ScriptDocumentDidCloseNotification"), parent,
                                                    [this](const Foundation::Notification&) { setParentScript(nullptr); });
    // The compile mode depends on the parent.
    m_compiled = false;
    updateParentScriptButton();
    return true;
}

void ScriptDocumentBase::setDefaultTarget(const AEDesc& target)
{
    m_model->SetDefaultTarget(target);
}

bool ScriptDocumentBase::hasDefaultTarget() const
{
    const CAEDesc& target = m_model->defaultTarget();
    return target.GetType() != typeNull && target.HasData();
}

void ScriptDocumentBase::autosaveIfAsked(const QString& preference)
{
    if (!m_shouldAutoSave || !hasUnautosavedChanges()
        || !Foundation::UserDefaults::standardUserDefaults().boolForKey(preference))
        return;
    QString error;
    if (autosaveDocument(&error))
        m_shouldAutoSave = false;
}

bool ScriptDocumentBase::hasHandlerWithSuiteID(AEEventClass suite, AEEventID eventID)
{
    if (m_model->scriptID() == kOSANullScript)
        return false;
    try {
        const SOSAThreadLocker locker;
        return m_model->compiledScript().HasHandler(suite, eventID);
    } catch (...) {
        return false;
    }
}

void ScriptDocumentBase::setScript(const AEDesc& scriptData)
{
    m_model->LoadScript(scriptData);
    showLoadedScript();
}

void ScriptDocumentBase::setScript(COSAID& loaded)
{
    m_model->SetScript(loaded);
    showLoadedScript();
}

void ScriptDocumentBase::showLoadedScript()
{
    displayCompiledSource();
    m_compiled = true;
    updateVariables();
    _updateExpressions();
}

QString ScriptDocumentBase::debugID() const
{
    if (!m_language || !m_language->SupportsDebugging() || m_model->scriptID() == kOSANullScript)
        return {};
    const SOSAThreadLocker locker;
    alignas(long) unsigned char identity[256] = {};
    if (OSAGetScriptInfo(m_model->component().GetComponent(), m_model->scriptID(), kDebuggerDebugIdentity,
                         reinterpret_cast<long*>(identity)) != noErr)
        return {};
    return QString::fromLatin1(reinterpret_cast<const char*>(identity + 1), identity[0]);
}

// --- Runs ------------------------------------------------------------------------------------------------

void ScriptDocumentBase::setDidStopDelegate(QObject* delegate, void* context)
{
    m_didStopDelegate = delegate;
    m_didStopContext = context;
}

bool ScriptDocumentBase::isAppleScript() const
{
    return m_language && m_language->IsAppleScript();
}

bool ScriptDocumentBase::isDebuggable() const
{
    return m_language && m_language->SupportsDebugging();
}

SInt32 ScriptDocumentBase::editorToOSAOffset(SInt32 offset) const
{
    return m_model->EditorToScriptOffset(offset);
}

SInt32 ScriptDocumentBase::OSAToEditorOffset(SInt32 offset) const
{
    return m_model->ScriptToEditorOffset(offset);
}

void ScriptDocumentBase::takeOffsetMaps()
{
    // The editor maps its shown text to the component's styled source and back.
    const OffsetMap& editorToScript = m_editorModel->attToStylesMap();
    const OffsetMap& scriptToEditor = m_editorModel->stylesToAttMap();
    m_model->SetOffsetMaps({editorToScript.begin(), editorToScript.end()}, {scriptToEditor.begin(), scriptToEditor.end()});
}

SInt32 ScriptDocumentBase::debuggerAction() const
{
    return m_run.pausedLock()->action();
}

void ScriptDocumentBase::setStatus(const QString& text, bool error)
{
    m_run.statusText = text;
    m_run.statusIsError = error;
    emit statusChanged(text);
}

void ScriptDocumentBase::showDurationLine(const QString& key, uint64_t total, uint64_t events, uint32_t count)
{
    const uint64_t script = total > events ? total - events : 0;
    const QString format = key == QLatin1String("BreakpointStatusTemplate")
                               ? AppText(key, "Paused at breakpoint. Total %1, script %2, events %3 (%4)")
                               : AppText(key, "Total %1, script %2, events %3 (%4)");
    setStatus(format.arg(FormatElapsedTime(float(total) / 1e6f), FormatElapsedTime(float(script) / 1e6f),
                         FormatElapsedTime(float(events) / 1e6f))
                  .arg(count));
}

void ScriptDocumentBase::doExecute(QObject*)
{
    if (state() == kStatePaused) {
        continueScript(kDebuggerActionContinue, OptionHeld());
        return;
    }
    if (!isStopped())
        return;
    CAEDesc event;
    if (m_runEvents->_currentRunEvent(event, false))
        doExecuteEvent(event, false, false, false);
}

void ScriptDocumentBase::doTrace(QObject* sender)
{
    if (!isDebuggable()) {
        doExecute(sender);
        return;
    }
    if (state() == kStatePaused) {
        setShowTraceSpeed(true);
        continueScript(kDebuggerActionContinue, true);
        return;
    }
    if (!isStopped())
        return;
    setShowTraceSpeed(true);
    CAEDesc event;
    if (m_runEvents->_currentRunEvent(event, false))
        doExecuteEvent(event, false, true, false);
}

void ScriptDocumentBase::doStepInto(QObject*)
{
    if (state() == kStatePaused) {
        continueScript(kDebuggerActionStepInto, OptionHeld());
        return;
    }
    // The toolbar pop-up's chosen event when the window has one, else the current run event.
    QToolButton* popUp = m_runEvents->eventsPopUp(EventsPopUp::StepInto);
    doStepIntoWithEvent(popUp && popUp->menu() ? popUp->menu()->actions().value(ScriptRunEvents::indexOfSelectedEventsItem(popUp)) : nullptr);
}

void ScriptDocumentBase::doStepOver(QObject*)
{
    if (state() == kStatePaused) {
        continueScript(kDebuggerActionStepOver, OptionHeld());
        return;
    }
    // The toolbar pop-up's chosen event when the window has one, else the current run event.
    QToolButton* popUp = m_runEvents->eventsPopUp(EventsPopUp::StepOver);
    doStepOverWithEvent(popUp && popUp->menu() ? popUp->menu()->actions().value(ScriptRunEvents::indexOfSelectedEventsItem(popUp)) : nullptr);
}

void ScriptDocumentBase::doStepOut(QObject*)
{
    if (state() == kStatePaused)
        continueScript(kDebuggerActionStepOut, OptionHeld());
}

SInt32 ScriptDocumentBase::selectedStatementParagraph() const
{
    int start = 0, end = 0;
    selectedRange(start, end);
    const SInt32 paragraph = m_editorModel->offsetToParagraph(start);
    const NSRange statement = m_editorModel->statementRangeAtParagraph(paragraph, true);
    return m_editorModel->offsetToParagraph(SInt32(statement.location));
}

void ScriptDocumentBase::doExecuteToHere(QObject* sender)
{
    const SInt32 paragraph = selectedStatementParagraph();
    if (m_editorModel->paragraphCanBeBP(paragraph))
        m_editorModel->setParagraphBP(paragraph, kParagraphTempBP);
    doExecute(sender);
}

void ScriptDocumentBase::doTraceToHere(QObject* sender)
{
    const SInt32 paragraph = selectedStatementParagraph();
    if (m_editorModel->paragraphCanBeBP(paragraph))
        m_editorModel->setParagraphBP(paragraph, kParagraphTempBP);
    doTrace(sender);
}

void ScriptDocumentBase::doDockExecute(QObject* sender)
{
    m_run.fromDock = true;
    doExecute(sender);
}
void ScriptDocumentBase::doDockTrace(QObject* sender)
{
    m_run.fromDock = true;
    doTrace(sender);
}
void ScriptDocumentBase::doDockStepInto(QObject* sender)
{
    m_run.fromDock = true;
    doStepInto(sender);
}
void ScriptDocumentBase::doDockStepOver(QObject* sender)
{
    m_run.fromDock = true;
    doStepOver(sender);
}
void ScriptDocumentBase::doDockStepOut(QObject* sender)
{
    m_run.fromDock = true;
    doStepOut(sender);
}
void ScriptDocumentBase::doDockPause(QObject* sender)
{
    m_run.fromDock = true;
    doPause(sender);
}
void ScriptDocumentBase::doDockStop(QObject* sender)
{
    m_run.fromDock = true;
    doStop(sender);
}

void ScriptDocumentBase::doToggleDebugging(QObject*)
{
    if (!isStopped() || !m_language || !m_language->SupportsToggleDebugging())
        return;
    m_changingLanguage = true;
    try {
        const SOSAThreadLocker locker;
        m_language->ToggleDebugging(this);
    } catch (long status) {
        ShowErrorAlert(AppText(QStringLiteral("CannotChangeLanguage"), "The language could not be changed."), status,
                       windowForSheet());
    }
    m_changingLanguage = false;
    setState(kStateRefresh);
}

void ScriptDocumentBase::doExecuteEvent(const AEDesc& event, bool autoBreak, bool tracing, bool makeCurrentEvent)
{
    if (!isStopped() || !ensureCompiled(true, false))
        return;
    if (isDebuggable()) {
        const SOSAThreadLocker locker;
        FailOSErr(OSErr(OSASetScriptInfo(m_model->component().GetComponent(), m_model->scriptID(),
                                         kDebuggerBreakAtStart, autoBreak ? 1 : 0)));
    }
    m_runEvents->_addToEventHistory(event);
    if (makeCurrentEvent)
        m_runEvents->_setCurrentRunEvent(event);
    startScript(event, tracing);
}

bool ScriptDocumentBase::defaultTargetNeedsLaunch(CFileSpec& application) const
{
    const CAEDesc& target = m_model->defaultTarget();
    if (!hasDefaultTarget() || !target.IsFile())
        return false;
    try {
        target.GetFileSpec(&application);
    } catch (...) {
        return false;
    }
    // Without the kit to compare with, the target is checked.
    if (TryOr(false, [&] {
            const CFileSpec kit = GetAppleScriptKitPath();
            return FSCompareFSRefs(&kit, &application) == noErr;
        }))
        return false;
    ProcessSerialNumber psn{};
    return !GetApplicationPSN(application, psn);
}

namespace {
// A run asked for while the document cannot start one: it is not stopped, as far as the
// requester can tell.
constexpr long kRunQuestionPending = -30002;
}  // namespace

bool ScriptDocumentBase::mayStartRequestedRun(bool allowsInteraction, long& status, QString& message) const
{
    CFileSpec application;
    const bool targetNotRunning = defaultTargetNeedsLaunch(application);
    if (!m_askingToLaunch && (!targetNotRunning || allowsInteraction))
        return true;
    if (!targetNotRunning) {
        // Launched meanwhile, but the question is still up: the document is not free to run.
        status = kRunQuestionPending;
        return false;
    }
    const QString name = DisplayNameOr(application, QString());
    status = procNotFound;
    message = AppText(QStringLiteral("TellTargetNotRunningError"), "The application %1 is not running.").arg(name);
    return false;
}

void ScriptDocumentBase::runDidNotStart(long status)
{
    QPointer<QObject> delegate = m_didStopDelegate;
    void* context = m_didStopContext;
    m_didStopDelegate = nullptr;
    m_didStopContext = nullptr;
    static const QByteArray signature =
        QMetaObject::normalizedSignature("documentDidNotStart(ScriptDocumentBase*,void*,long)");
    if (delegate && delegate->metaObject()->indexOfMethod(signature.constData()) >= 0)
        QMetaObject::invokeMethod(delegate, "documentDidNotStart", Qt::DirectConnection,
                                  Q_ARG(ScriptDocumentBase*, this), Q_ARG(void*, context), Q_ARG(long, status));
}

void ScriptDocumentBase::askToLaunchTellTarget(const CFileSpec& application, const AEDesc& event, bool tracing)
{
    // The sheet keeps its own copy of the event (a null event or one without data is not kept).
    auto kept = std::make_shared<CAEDesc>();
    if (event.descriptorType != typeNull && event.dataHandle)
        kept->Copy(&event);
    const QString name = DisplayNameOr(application, QString());
    auto* alert = AppKit::Alert::withMessage(
        AppText(QStringLiteral("TellTargetNotRunning"), "The script's target is not running."),
        AppText(QStringLiteral("Launch"), "Launch"), tr("Cancel"),
        AppText(QStringLiteral("ClearImplicitTell"), "Clear Target"),
        AppText(QStringLiteral("TellTargetNotRunningMessage"),
                "The application %1 is not running. Launch %2, or run the script without it?")
            .arg(name, name));
    QPointer<ScriptDocumentBase> guarded = this;
    const CFileSpec target = application;
    // One question at a time: runs asked for meanwhile are refused (mayStartRequestedRun) or,
    // from the menus, not started.
    m_askingToLaunch = true;
    const auto didEnd = [guarded, alert, kept, target, tracing](int returnCode) {
        alert->deleteLater();
        ScriptDocumentBase* document = guarded;
        if (!document)
            return;
        document->m_askingToLaunch = false;
        if (!document->isStopped()) {
            document->runDidNotStart(kRunQuestionPending);
            return;
        }
        if (returnCode == AppKit::AlertOtherReturn) {
            CAEDesc none;
            document->setDefaultTarget(none);
            document->startScript(*kept, tracing);
        } else if (returnCode == AppKit::AlertDefaultReturn) {
            try {
                LaunchAnApplication(target, false, false);
            } catch (long status) {
                const QString name = DisplayNameOr(target, QString());
                ShowErrorAlert(AppText(QStringLiteral("CannotLaunch"), "%1 could not be launched.").arg(name),
                               status, document->windowForSheet());
                document->runDidNotStart(status);
                return;
            }
            // The application is on its way: the run starts without asking again (its first
            // event waits for the application, as any launch does).
            document->beginRun(*kept, tracing);
        } else {
            document->runDidNotStart(userCanceledErr);
            return;
        }
        // The run did not start after all (its start failed and was shown).
        if (document->isStopped())
            document->runDidNotStart(-10000);
    };
    if (QWidget* window = windowForSheet())
        alert->beginSheetModalForWindow(window, didEnd);
    else
        didEnd(alert->runModal());
}

void ScriptDocumentBase::startScript(const AEDesc& event, bool tracing)
{
    if (m_askingToLaunch)
        return;
    CFileSpec application;
    if (defaultTargetNeedsLaunch(application)) {
        askToLaunchTellTarget(application, event, tracing);
        return;
    }
    beginRun(event, tracing);
}

void ScriptDocumentBase::beginRun(const AEDesc& event, bool tracing)
{
    autosaveIfAsked(QStringLiteral("PrefAutoSaveOnExecute"));
    COSAID context(m_model->component().GetComponent());
    try {
        const SOSAThreadLocker locker;
        SProgressDialog progress(AppText(QStringLiteral("Running"), "Running"), m_model->component(), 0);
        progress.SetMessage1(AppText(QStringLiteral("PreparingToExecuteStatus"), "Preparing to run…"));
        progress.FailIfInterrupted();
        clearCodeCoverage();
        setState(kStateRunning);
        setStatus(AppText(QStringLiteral("RunningStatus"), "Running…"));
        m_run.starting = true;
        COSALanguage* language = m_language;
        const COSAID& script = m_model->compiledScript();
        if (language && language->SupportsBreakpoints()) {
            progress.SetMessage1(AppText(QStringLiteral("EstablishingBreakpointsStatus"), "Setting breakpoints…"));
            progress.FailIfInterrupted();
            language->ClearAllBreakpoints(script);
            language->SetBreakpointsEnabled(script, m_run.breakpointsEnabled);
            for (const auto& breakpoint : m_editorModel->breakpointSet()) {
                if (!m_editorModel->paragraphCanBeBP(breakpoint.paragraph))
                    continue;
                const SInt32 offset = editorToOSAOffset(m_editorModel->paragraphToOffset(breakpoint.paragraph));
                language->SetBreakpoint(script, offset, breakpoint.temporary ? CAEDesc::sTrue : CAEDesc::sFalse);
            }
        }
        if (language && language->SupportsBreakOnExceptions())
            language->SetBreakOnExceptions(script, m_run.breakOnExceptions);
        if (language && language->SupportsCodeCoverage())
            language->SetCodeCoverage(script, m_run.codeCoverage);
        if (language)
            language->SetTracing(script, tracing);
        // The run's context is a copy of the parent's script, stored without its source.
        if (ScriptDocumentBase* parent = m_parentScript) {
            progress.SetMessage1(AppText(QStringLiteral("EstablishingParentScriptStatus"), "Setting up the parent script…"));
            progress.FailIfInterrupted();
            if (parent->m_model->scriptID() == kOSANullScript)
                throw long(errOSAInvalidID);
            CAEDesc stored;
            {
                SProgressDialog parentScope(parent->m_model->component(), 0);
                FailOSErr(OSErr(OSAStore(parent->m_model->component().GetComponent(), parent->m_model->scriptID(),
                                         typeOSAGenericStorage, kOSAModePreventGetSource, &stored)));
            }
            context.Load(&stored, kOSAModeNull);
        }
    } catch (long status) {
        if (status != userCanceledErr && status != -1711)
            ShowErrorAlert(AppText(QStringLiteral("CannotExecute"), "The script could not be run."), status,
                           windowForSheet());
        setState(kStateStopped);
        setStatus(AppText(QStringLiteral("ErrorStatus"), "Error"), true);
        m_run.starting = false;
        const SOSAThreadLocker locker;
        context.Free();
        return;
    }
    m_eventLog->logRunStarted(event);
    try {
        m_model->Start(event, &context);
    } catch (long status) {
        // No script thread runs: the document is stopped again.
        ShowErrorAlert(AppText(QStringLiteral("CannotExecute"), "The script could not be run."), status,
                       windowForSheet());
        setState(kStateStopped);
        setStatus(AppText(QStringLiteral("ErrorStatus"), "Error"), true);
        m_run.starting = false;
        return;
    }
    if (!m_run.runTimer) {
        m_run.runTimer = new QTimer(this);
        m_run.runTimer->setInterval(50);
        connect(m_run.runTimer, &QTimer::timeout, this, &ScriptDocumentBase::didFireRunTimer);
    }
    m_run.runTimer->start();
}

void ScriptDocumentBase::didFireRunTimer()
{
    if (state() != kStateRunning && state() != kStatePausing)
        return;
    // A reading that fails shows nothing new this time.
    TryOr(false, [&] {
        const ScriptModel::Timing timing = m_model->ReadTiming();
        const uint64_t paused = timing.paused + timing.pauseSoFar;
        const uint64_t total = timing.running > paused ? timing.running - paused : 0;
        showDurationLine(QStringLiteral("DurationStatusTemplate"), total, timing.events + timing.waitSoFar,
                         timing.eventCount);
        return true;
    });
}

void ScriptDocumentBase::setShowTraceSpeed(bool show)
{
    if (m_run.showTraceSpeed == show)
        return;
    m_run.showTraceSpeed = show;
    emit traceSpeedShown(show);
}

void ScriptDocumentBase::armTraceTimer(double delay)
{
    if (!m_run.traceTimer) {
        m_run.traceTimer = new QTimer(this);
        m_run.traceTimer->setSingleShot(true);
        connect(m_run.traceTimer, &QTimer::timeout, this, &ScriptDocumentBase::traceTimerDidFire);
    }
    m_run.traceTimer->start(int(std::max(0.0, delay) * 1000));
}

void ScriptDocumentBase::setTraceSpeed(double speed)
{
    m_run.traceSpeed = std::clamp(speed, 0.0, 1.0);
    if (!m_run.traceTimer || !m_run.traceTimer->isActive() || state() != kStateTraceWait)
        return;
    m_run.traceTimer->stop();
    const double elapsed = double(QDateTime::currentMSecsSinceEpoch() - m_run.traceDate) / 1000.0;
    const double delay = (1.0 - m_run.traceSpeed) * 1.5;
    if (delay <= elapsed)
        traceTimerDidFire();
    else
        armTraceTimer(delay - elapsed);
}

void ScriptDocumentBase::traceTimerDidFire()
{
    if (state() != kStateTraceWait)
        return;
    try {
        continueScript(kDebuggerActionContinue, true);
    } catch (...) {
        Foundation::LogCaughtFailure(QStringLiteral("The traced script was not continued"));
    }
}

void ScriptDocumentBase::stopTimers()
{
    if (m_run.runTimer)
        m_run.runTimer->stop();
    if (m_run.traceTimer)
        m_run.traceTimer->stop();
}

void ScriptDocumentBase::clearStack()
{
    setStackFrame(nullptr, false);
    m_run.stack().clear(*m_editorModel);
}

void ScriptDocumentBase::didPause(SInt32 reason)
{
    m_run.stoppingOrPausing = true;
    m_run.holdPausedScript();
    const auto continueAtOnce = [this] { m_run.releasePausedScript(kDebuggerActionContinue); };
    // A run asked to stop does not pause on its way out.
    if (m_model->isAborting()) {
        m_run.releasePausedScript(kDebuggerActionStop);
        m_run.stoppingOrPausing = false;
        return;
    }
    const SInt32 oldState = state();
    SInt32 paragraph = 0;
    bool exception = false;
    try {
        SProgressDialog progress(AppText(QStringLiteral("Pause"), "Pause"), m_model->component(), 0);
        const SOSAThreadLocker locker;
        ComponentInstance instance = m_model->component().GetComponent();
        const OSAID script = m_model->scriptID();
        long current = 0;
        FailOSErr(OSErr(OSAGetScriptInfo(instance, script, kDebuggerCurrentOffset, &current)));
        const SInt32 length = m_editorModel->length();
        const auto editorOffset = [&](long scriptOffset) {
            return std::clamp(OSAToEditorOffset(SInt32(scriptOffset)), SInt32(0), length);
        };
        paragraph = m_editorModel->offsetToParagraph(editorOffset(current));

        m_run.stack().readFrames(instance, m_model.get(), *m_editorModel, editorOffset);

        const COSAID& compiled = m_model->compiledScript();
        if (m_language && m_language->ExceptionThrown(compiled)) {
            try {
                m_model->HandleRuntimeError();
                m_language->ResetExceptionThrown(compiled);
            } catch (...) {
                Foundation::LogCaughtFailure(QStringLiteral("The script's run-time error was not handled"));
            }
            exception = true;
        }
        if (reason == 4 || (reason == 1 && !(m_language && m_language->GetBreakOnExceptions(compiled)))) {
            continueAtOnce();
            return;
        }
    } catch (...) {
        // Without the statement or the stack the document cannot show a pause: the script goes
        // on at once and the thread never waits on a document that is not paused.
        clearStack();
        if (oldState == kStatePausing)
            setState(kStateRunning);
        continueAtOnce();
        m_run.stoppingOrPausing = false;
        return;
    }

    const auto selectStatement = [&] {
        const NSRange statement = m_editorModel->statementRangeAtParagraph(paragraph, false);
        setSelectedRange(int(statement.location), int(statement.location + statement.length));
    };
    const auto exceptionLine = [&] {
        QString message = TryOr(QString(), [&] {
            QString text;
            m_model->errorMessage().GetString(text);
            return text;
        });
        if (message.isEmpty())
            message = QStringLiteral("unknown");
        setStatus(AppText(QStringLiteral("ExceptionStatusTemplate"), "Exception: %1").arg(message), true);
    };
    const ScriptModel::Timing timing = m_model->ReadTiming();
    const uint64_t notRunning = timing.paused + timing.pauseSoFar;
    const uint64_t total = timing.running > notRunning ? timing.running - notRunning : 0;
    if (reason == 2) {
        setShowTraceSpeed(false);
        setState(kStatePaused);
        m_editorModel->setCurrentParagraph(paragraph, 1);
        selectStatement();
        showDurationLine(QStringLiteral("BreakpointStatusTemplate"), total, timing.events, timing.eventCount);
    } else if (reason == 1) {
        setShowTraceSpeed(false);
        setState(kStatePaused);
        m_editorModel->setCurrentParagraph(paragraph, 3);
        selectStatement();
        exceptionLine();
    } else {
        if (reason == 0) {
            setShowTraceSpeed(false);
            setState(kStatePaused);
        } else {
            setShowTraceSpeed(true);
            setState(kStateTraceWait);
            m_run.traceDate = QDateTime::currentMSecsSinceEpoch();
            armTraceTimer((1.0 - m_run.traceSpeed) * 1.5);
        }
        m_editorModel->setCurrentParagraph(paragraph, 1);
        selectStatement();
        if (exception)
            exceptionLine();
        else
            showDurationLine(QStringLiteral("DurationStatusTemplate"), total, timing.events, timing.eventCount);
    }
    if (m_editorModel->paragraphBP(paragraph) == kParagraphTempBP)
        m_editorModel->setParagraphBP(paragraph, 0);

    setStackFrame(stack().empty() ? nullptr : stack().back().get(), false);
    try {
        m_resultPanes->_updateResult();
    } catch (long) {
        // No result so far (the call has not given one yet): the panes keep the last one.
    }
    _updateExpressions();
    // The variables: the current frame reads its locals again when they may have changed.
    updateVariables();
    try {
        updateCodeCoverage();
    } catch (...) {
        Foundation::LogCaughtFailure(QStringLiteral("The code coverage was not brought up to date at the pause"));
    }
    if (m_run.starting && reason != 3) {
        m_resultPanes->revealResultAtFirstPause();
        m_run.starting = false;
    }
    if (reason != 3) {
        // While the user works in Traceleaf the paused script's window comes forward. While
        // they work in another program it comes, with the keyboard, only when they asked for
        // that; otherwise the other program stays in front.
        if (QApplication::activeWindow())
            makeKeyAndOrderFront();
        else if (!m_run.fromDock
                 && Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrefActivateOnScriptPause")))
            bringToFront();
    }
    m_run.fromDock = false;
    m_run.stoppingOrPausing = false;
    emit paused(int(reason));
    // The paused lock stays taken: the script thread waits for a continue, a step or a stop.
}

void ScriptDocumentBase::continueScript(SInt32 action, bool tracing)
{
    setState(kStateRunning);
    m_run.pausedLock()->setAction(action);
    try {
        const SOSAThreadLocker locker;
        if (m_language) {
            m_language->SetTracing(m_model->compiledScript(), tracing);
            if (m_language->SupportsCodeCoverage())
                m_language->SetCodeCoverage(m_model->compiledScript(), m_run.codeCoverage);
        }
    } catch (...) {
        // The script goes on with the settings it had.
        Foundation::LogCaughtFailure(QStringLiteral("The script's tracing and coverage settings were not changed; it goes on with those it had"));
    }
    m_editorModel->setCurrentParagraph(m_editorModel->currentParagraph(), 2);
    m_run.releasePausedScript();
}

void ScriptDocumentBase::doPause(QObject*)
{
    if (state() == kStateRunning) {
        if (!isDebuggable())
            return;
        {
            const SOSAThreadLocker locker;
            FailOSErr(OSErr(OSASetScriptInfo(m_model->component().GetComponent(), m_model->scriptID(),
                                             kDebuggerPauseRequest, 1)));
        }
        setShowTraceSpeed(false);
        setState(kStatePausing);
    } else if (state() == kStateTraceWait) {
        {
            const SOSAThreadLocker locker;
            if (m_language)
                m_language->SetTracing(m_model->compiledScript(), false);
        }
        setShowTraceSpeed(false);
        setState(kStatePausing);
        m_run.releasePausedScript(kDebuggerActionPause);
    }
}

void ScriptDocumentBase::doStop(QObject*)
{
    switch (state()) {
    case kStateRunning:
    case kStatePausing:
        m_model->Abort();
        break;
    case kStateTraceWait:
    case kStatePaused:
        continueScript(kDebuggerActionStop, false);
        // A script that does not stop at its next statement is stopped all the same.
        m_model->Abort();
        break;
    case kStateRecording:
        stopRecording();
        return;
    default:
        return;
    }
    setShowTraceSpeed(false);
    setState(kStateStopping);
    setStatus(AppText(QStringLiteral("StoppingStatus"), "Stopping…"));
}

void ScriptDocumentBase::doCheckSyntax(QObject* sender)
{
    if (!isStopped())
        return;
    // The document's own check (a script's compile command) asks nothing, as it shows nothing.
    if (!compile(sender != this)) {
        emit resultChanged();
        reportCheckSyntaxFailure(sender, m_lastCompileStatus);
    }
}

void ScriptDocumentBase::didStop()
{
    stopTimers();
    setShowTraceSpeed(false);
    m_run.stoppingOrPausing = true;
    // A paused lock still held (the run ended while paused) is given back.
    m_run.releasePausedScript();
    setState(kStateStopped);
    // Records still unshown (a send that failed keeps its record without a reply) go to the log.
    m_eventLog->_updateEventLog();
    m_eventLog->logRunStopped();
    m_editorModel->clearCurrentParagraph();
    setStatus(AppText(QStringLiteral("StoppedStatus"), "Stopped"));
    clearStack();
    _updateExpressions();
    updateVariables();
    try {
        updateCodeCoverage();
    } catch (...) {
        Foundation::LogCaughtFailure(QStringLiteral("The code coverage was not brought up to date at the end of the run"));
    }
    const OSAError error = m_model->errorNumber();
    if (error == noErr || error == userCanceledErr || error == -1711 || error == -30003) {
        const ScriptModel::Timing timing = m_model->ReadTiming();
        const uint64_t total = timing.running > timing.paused ? timing.running - timing.paused : 0;
        showDurationLine(QStringLiteral("DurationStatusTemplate"), total, timing.events, timing.eventCount);
    }
    // Temporary breakpoints last one run.
    std::vector<SInt32> temporary;
    for (const auto& breakpoint : m_editorModel->breakpointSet())
        if (breakpoint.temporary)
            temporary.push_back(breakpoint.paragraph);
    for (const SInt32 paragraph : temporary)
        m_editorModel->setParagraphBP(paragraph, 0);

    if (error == noErr) {
        m_resultPanes->revealResultAtRunEnd();
        if (!m_run.fromDock && !QApplication::activeWindow()
            && Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrefActivateOnScriptEnd")))
            bringToFront();
    }
    if (error == noErr || error == userCanceledErr || error == -1711 || error == -30003) {
        // What the run left open is shown after a success as after a cancel.
        if (m_model->closures().HasOpenClosures()) {
            m_runMonitors->keepExternalDebuggingDocumentOpen();
            doShowClosures(nullptr);
        }
    } else {
        long start = 0, end = 0;
        m_model->errorRange(start, end);
        const SInt32 length = m_editorModel->length();
        start = std::clamp(start, 0L, long(length));
        end = std::clamp(end, 0L, long(length));
        if (m_model->isRuntimeError()) {
            m_editorModel->setCurrentParagraph(m_editorModel->offsetToStatement(SInt32(start)), 3);
            if (start != 0 || end != 0)
                setSelectedRange(int(std::min(start, end)), int(std::max(start, end)));
        }
        if (Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrefBeepOnScriptError")))
            QApplication::beep();
        // The user, busy in another program while the script ran, is shown the error when they
        // asked for it; otherwise the error sheet waits behind and the window asks for attention.
        const bool bringForward =
            Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrefActivateOnScriptError"));
        if (bringForward)
            bringToFront();
        m_runMonitors->keepExternalDebuggingDocumentOpen();
        doShowScriptError(nullptr, false, true, !bringForward);
    }
    m_run.fromDock = false;
    m_run.stoppingOrPausing = false;
    emit resultChanged();

    m_runMonitors->tellExternalDebuggingTaskDidStop();

    QPointer<QObject> delegate = m_didStopDelegate;
    void* context = m_didStopContext;
    m_didStopDelegate = nullptr;
    m_didStopContext = nullptr;
    if (delegate) {
        static const QByteArray signature = QMetaObject::normalizedSignature("documentDidStop(ScriptDocumentBase*,void*)");
        if (delegate->metaObject()->indexOfMethod(signature.constData()) >= 0)
            QMetaObject::invokeMethod(delegate, "documentDidStop", Qt::DirectConnection,
                                      Q_ARG(ScriptDocumentBase*, this), Q_ARG(void*, context));
    }
    if (m_closeAfterStop) {
        m_closeAfterStop = false;
        close();
    }
}

// --- Stack ----------------------------------------------------------------------------------------------

void ScriptDocumentBase::setStackFrame(StackFrame* frame, bool selectStatement)
{
    ScriptStackModel& stack = m_run.stack();
    if (frame == stack.currentFrame())
        return;
    CBrowserAbstractItem* root = m_variablesView ? m_variablesView->rootItem() : nullptr;
    if (stack.currentFrame()) {
        stack.currentFrame()->hideLocals(root);
        stack.setCurrentFrame(nullptr);
        if (m_variablesView)
            m_variablesView->reloadData();
    }
    if (!frame)
        return;
    stack.setCurrentFrame(frame);
    if (!stack.currentFrame())
        return;
    if (root)
        stack.currentFrame()->showLocals(root);
    if (selectStatement) {
        const SInt32 paragraph = m_editorModel->offsetToParagraph(SInt32(frame->currOffset()));
        const NSRange statement = m_editorModel->statementRangeAtParagraph(paragraph, false);
        setSelectedRange(int(statement.location), int(statement.location + statement.length));
    }
}

BrowserView* ScriptDocumentBase::variablesView() const
{
    m_resultPanes->ensureResultPanes();
    return m_variablesView;
}

void ScriptDocumentBase::setVariablesView(BrowserView* view)
{
    if (view == m_variablesView)
        return;
    if (m_variablesView) {
        // The current frame's rows leave the outline before its root goes; the frame keeps
        // them (detached) and deletes them itself.
        if (currentStackFrame())
            currentStackFrame()->hideLocals(m_variablesView->rootItem());
        m_variablesView->setRootItem(nullptr);
        m_variablesView->setItemStateMap(nullptr, QString());
        m_variablesView->setOSAComponent(nullptr);
    }
    m_variablesView = view;
    if (view) {
        view->setItemStateMap(m_stateMap.get(), QStringLiteral("variables"));
        view->setOSAComponent(&m_model->component());
        // The script's properties are set here while it is paused (their values edited, a
        // boolean's true/false chosen from its pop-up); the locals' rows refuse it themselves.
        view->setEditable(true);
        view->setOwnerController(this);
        // A value the user sets while the script waits is what the script holds from then on:
        // the outline and the watch expressions show it at once.
        connect(view, &BrowserView::itemValueSet, this, [this] {
            if (state() != kStatePaused)
                return;
            // Every frame's `me` and locals are read again: they may show the value changed.
            m_run.stack().refreshAllLocals();
            updateVariables();
            _updateExpressions();
        });
        updateVariables();
    }
}

void ScriptDocumentBase::updateVariables()
{
    if (!m_variablesView) {
        // Without a window the current frame still reads its locals into the stack model.
        if (StackFrame* frame = currentStackFrame())
            frame->refreshLocals(nullptr);
        return;
    }
    const SOSAThreadLocker locker;
    m_variablesView->setAppleScript(isAppleScript());
    try {
        const COSAIDReader& script = m_model->compiledScript();
        CBrowserAbstractItem* root = m_variablesView->rootItem();
        if (script.GetOSAID() == kOSANullScript) {
            // Nothing compiled (or a new language): no outline; the frame keeps its rows.
            if (currentStackFrame())
                currentStackFrame()->hideLocals(root);
            m_variablesView->setRootItem(nullptr);
            return;
        }
        if (auto* scriptRow = dynamic_cast<CBrowserOSAIDItem*>(root)) {
            // The root keeps the marks of the frames' rows: they belong to their frame.
            scriptRow->ClearChanged();
            scriptRow->SetValueID(script, true);
        } else {
            auto* made = new CBrowserOSAIDRootItem(m_variablesView, script);
            made->SetExpanded(true, false);
            m_variablesView->setRootItem(made);
            root = made;
            // A frame current before the root existed shows its rows under the new one.
            if (currentStackFrame())
                currentStackFrame()->showLocals(root);
        }
        if (currentStackFrame())
            currentStackFrame()->refreshLocals(root);
        else if (auto* scriptRow = dynamic_cast<CBrowserOSAIDItem*>(root))
            scriptRow->RemovePropertyItem(FOUR_CHAR_CODE("me  "), true);
    } catch (...) {
        // The outline keeps what it showed.
        Foundation::LogCaughtFailure(QStringLiteral("The variables were not read again; the outline keeps what it showed"));
    }
}

void ScriptDocumentBase::doGotoCurrentLine(QObject*)
{
    if (state() != kStatePaused || !currentStackFrame())
        return;
    const NSRange range =
        m_editorModel->paragraphRange(m_editorModel->offsetToParagraph(SInt32(currentStackFrame()->currOffset())));
    setSelectedRange(int(range.location), int(range.location + range.length));
}

// --- Editing during a run ---------------------------------------------------------------------------------

void ScriptDocumentBase::guardTextDuringRun(bool running)
{
    if (running == m_guardingText)
        return;
    m_guardingText = running;
    if (running) {
        m_editableBeforeRun = m_editorModel->isEditable();
        m_editorModel->setEditable(false);
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
        m_editorModel->setEditable(m_editableBeforeRun);
    }
}

bool ScriptDocumentBase::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !m_editorView || !watched->isWidgetType())
        return false;
    if (!m_editorView->isAncestorOf(static_cast<QWidget*>(watched)))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool edits = (!key->text().isEmpty() && key->text().at(0).isPrint()) || key->key() == Qt::Key_Backspace
                       || key->key() == Qt::Key_Delete || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter
                       || key->key() == Qt::Key_Tab;
    if (!edits || key->modifiers().testFlag(Qt::ControlModifier))
        return false;
    if (state() == kStateRunning || state() == kStatePaused)
        askToStopForEdit();
    return true;
}

void ScriptDocumentBase::askToStopForEdit()
{
    if (m_askingToStop)
        return;
    m_askingToStop = true;
    ActivateThisApplicationNoThrow();
    auto* alert = new AppKit::Alert;
    alert->setMessageText(AppText(QStringLiteral("EditRunningScript"), "The script is running."));
    alert->setInformativeText(AppText(QStringLiteral("EditRunningScriptMessage"),
                                      "The script cannot be edited while it runs. Stop it?"));
    alert->addButtonWithTitle(AppText(QStringLiteral("Stop"), "Stop"));
    alert->addButtonWithTitle(tr("Cancel"));
    QPointer<ScriptDocumentBase> self = this;
    const auto ended = [self, alert](int code) {
        alert->deleteLater();
        if (!self)
            return;
        self->m_askingToStop = false;
        if (code == AppKit::AlertFirstButtonReturn)
            self->doStop(self);
    };
    if (QWidget* window = windowForSheet())
        alert->beginSheetModalForWindow(window, ended);
    else
        ended(alert->runModal());
}

// --- Errors -----------------------------------------------------------------------------------------------

void ScriptDocumentBase::setOSAErrorRangeStart(long start, long end)
{
    if (!isStopped())
        return;
    const long length = m_editorModel->length();
    start = std::clamp(start, 0L, length);
    end = std::clamp(end, 0L, length);
    const long extent = start < end ? end - start : 0;
    if (start == 0 && extent == 0)
        return;
    m_editorModel->setCurrentParagraph(m_editorModel->offsetToStatement(SInt32(start)), 3);
    setSelectedRange(int(start), int(start + extent));
}

void ScriptDocumentBase::doGotoLastError(QObject*)
{
    if (m_model->errorNumber() == -30009)
        return;
    long start = 0, end = 0;
    m_model->errorRange(start, end);
    setSelectedRange(int(start), int(std::max(start, end)));
}

void ScriptDocumentBase::doShowScriptError(QObject* sender)
{
    QWidget* window = windowForSheet();
    if (ScriptErrorSheetController::attachedTo(window))
        return;
    const CAEDesc& message = m_model->errorMessage();
    if (m_model->errorNumber() != 0 || (message.GetType() != typeNull && message.HasData())) {
        doShowScriptError(sender, false, false);
        return;
    }
    auto* alert = new AppKit::Alert;
    alert->setAlertStyle(AppKit::Alert::Style::Informational);
    alert->setMessageText(AppText(QStringLiteral("RuntimeError"), "Script Error"));
    alert->setInformativeText(AppText(QStringLiteral("UnknownRuntimeErrorMessage"), "The script stopped for an unknown reason."));
    if (window)
        alert->beginSheetModalForWindow(window, [alert](int) { alert->deleteLater(); });
    else {
        alert->runModal();
        alert->deleteLater();
    }
}

void ScriptDocumentBase::doShowScriptError(QObject*, bool saving, bool showLeaks, bool mayWait)
{
    QWidget* window = windowForSheet();
    if (!window || ScriptErrorSheetController::attachedTo(window))
        return;
    const OSAError number = m_model->errorNumber();
    const CAEDesc& message = m_model->errorMessage();
    if (number == -30009 || (number == errAEEventNotHandled && (message.GetType() == typeNull || !message.HasData())))
        return;
    ScriptErrorSheetController::showSheet(window, this, saving, showLeaks, mayWait);
}

void ScriptDocumentBase::doShowClosures(QObject*)
{
    QWidget* window = windowForSheet();
    if (!window)
        return;
    auto* controller = new ClosuresSheetController;
    controller->showSheet(window, this);
}

// --- Breakpoints, exceptions and coverage ------------------------------------------------------------

bool ScriptDocumentBase::runsLive() const
{
    const int current = state();
    return current == kStateRunning || current == kStateTraceWait || current == kStatePaused;
}

void ScriptDocumentBase::sendBreakpoint(SInt32 paragraph, bool set)
{
    const SOSAThreadLocker locker;
    const SInt32 offset = editorToOSAOffset(m_editorModel->paragraphToOffset(paragraph));
    if (set)
        m_language->SetBreakpoint(m_model->compiledScript(), offset,
                                  m_editorModel->paragraphBP(paragraph) == kParagraphTempBP ? CAEDesc::sTrue
                                                                                            : CAEDesc::sFalse);
    else
        m_language->ClearBreakpoint(m_model->compiledScript(), offset);
}

void ScriptDocumentBase::scriptModelDidSetBreakpoint(TLOSAScriptModel*, SInt32 paragraph)
{
    if (!m_language || !m_language->SupportsBreakpoints())
        return;
    if (isStopped()) {
        makeDirty();
    } else if (runsLive()) {
        try {
            sendBreakpoint(paragraph, true);
        } catch (long status) {
            ShowErrorAlert(AppText(QStringLiteral("CannotSetBreakpoint"), "The breakpoint could not be set."), status,
                           windowForSheet());
        }
        makeDirty();
    }
}

void ScriptDocumentBase::scriptModelWillClearBreakpoint(TLOSAScriptModel*, SInt32 paragraph)
{
    if (!m_language || !m_language->SupportsBreakpoints())
        return;
    if (isStopped()) {
        makeDirty();
    } else if (runsLive()) {
        try {
            sendBreakpoint(paragraph, false);
        } catch (long status) {
            ShowErrorAlert(AppText(QStringLiteral("CannotClearBreakpoint"), "The breakpoint could not be cleared."),
                           status, windowForSheet());
        }
        makeDirty();
    }
}

void ScriptDocumentBase::scriptModelWillClearAllBreakpoints(TLOSAScriptModel*)
{
    if (!m_language || !m_language->SupportsBreakpoints())
        return;
    if (isStopped()) {
        makeDirty();
    } else if (runsLive()) {
        try {
            const SOSAThreadLocker locker;
            m_language->ClearAllBreakpoints(m_model->compiledScript());
        } catch (long) {
        }
        makeDirty();
    }
}

void ScriptDocumentBase::setBreakpointsEnabled(bool enabled)
{
    if (m_run.breakpointsEnabled == enabled)
        return;
    try {
        const SOSAThreadLocker locker;
        if (m_language && m_model->scriptID() != kOSANullScript
            && m_language->GetBreakpointsEnabled(m_model->compiledScript()) != enabled)
            m_language->SetBreakpointsEnabled(m_model->compiledScript(), enabled);
        m_run.breakpointsEnabled = enabled;
        makeDirty();
    } catch (long status) {
        ShowErrorAlert(AppText(QStringLiteral("CannotEnableDisableBreakpoints"), "Breakpoints could not be switched."),
                       status, windowForSheet());
    }
}

void ScriptDocumentBase::setBreakOnExceptions(bool breakOnExceptions)
{
    if (m_run.breakOnExceptions == breakOnExceptions)
        return;
    try {
        const SOSAThreadLocker locker;
        if (m_language && m_model->scriptID() != kOSANullScript
            && m_language->GetBreakOnExceptions(m_model->compiledScript()) != breakOnExceptions)
            m_language->SetBreakOnExceptions(m_model->compiledScript(), breakOnExceptions);
        m_run.breakOnExceptions = breakOnExceptions;
        makeDirty();
    } catch (long status) {
        ShowErrorAlert(AppText(QStringLiteral("CannotEnableDisableBreakOnExceptions"),
                               "Break on exceptions could not be switched."),
                       status, windowForSheet());
    }
}

void ScriptDocumentBase::setCodeCoverage(bool coverage)
{
    if (m_run.codeCoverage == coverage)
        return;
    const SOSAThreadLocker locker;
    if (!coverage)
        clearCodeCoverage();
    m_run.codeCoverage = coverage;
    if (m_language && m_model->scriptID() != kOSANullScript)
        m_language->SetCodeCoverage(m_model->compiledScript(), coverage);
    if (m_editorView)
        m_editorView->setShowCodeCoverage(coverage && m_language && m_language->SupportsCodeCoverage());
    makeDirty();
}

void ScriptDocumentBase::updateCodeCoverage()
{
    if (!m_language || !m_language->SupportsCodeCoverage() || m_model->scriptID() == kOSANullScript)
        return;
    const SOSAThreadLocker locker;
    ComponentInstance instance = m_model->component().GetComponent();
    CAEDesc counts;
    FailOSErr(OSErr(DebuggerComponentCall2100(instance, m_model->scriptID(), &counts)));
    if (counts.GetType() == typeNull || !counts.HasData())
        return;
    const long pairs = counts.CountItems() / 2;
    const SInt32 length = m_editorModel->length();
    for (long k = 1; k <= pairs; ++k) {
        CAEDesc item;
        counts.GetItem(2 * k - 1, item);
        const long offset = item.GetLong();
        counts.GetItem(2 * k, item);
        const long runs = item.GetLong();
        const SInt32 editorOffset = std::clamp(OSAToEditorOffset(SInt32(offset)), SInt32(0), length);
        m_editorModel->incrementParagraphHits(m_editorModel->offsetToParagraph(editorOffset), SInt32(runs));
    }
    if (pairs > 0)
        FailOSErr(OSErr(DebuggerComponentCall2101(instance, m_model->scriptID())));
}

void ScriptDocumentBase::clearCodeCoverage()
{
    const int current = state();
    if (current != kStateStopped && current != kStatePaused && current != kStateCompiling)
        return;
    if (!m_run.codeCoverage)
        return;
    const SOSAThreadLocker locker;
    m_editorModel->clearHits();
    if (m_language && m_model->scriptID() != kOSANullScript)
        m_language->ClearCodeCoverage(m_model->compiledScript());
}

void ScriptDocumentBase::doToggleBreakpoint(QObject*)
{
    const SInt32 paragraph = selectedStatementParagraph();
    if (!m_editorModel->paragraphCanBeBP(paragraph))
        return;
    m_editorModel->setParagraphBP(paragraph, m_editorModel->paragraphBP(paragraph) == 0 ? 1 : 0);
}

void ScriptDocumentBase::doToggleTempBreakpoint(QObject*)
{
    const SInt32 paragraph = selectedStatementParagraph();
    if (!m_editorModel->paragraphCanBeBP(paragraph))
        return;
    m_editorModel->setParagraphBP(paragraph, m_editorModel->paragraphBP(paragraph) == kParagraphTempBP ? 0 : kParagraphTempBP);
}

void ScriptDocumentBase::doClearAllBreakpoints(QObject*)
{
    m_editorModel->clearAllBreakpoints();
}

void ScriptDocumentBase::doToggleEnableBreakpoints(QObject*)
{
    setBreakpointsEnabled(!m_run.breakpointsEnabled);
}

void ScriptDocumentBase::doToggleBreakOnExceptions(QObject*)
{
    setBreakOnExceptions(!m_run.breakOnExceptions);
}

void ScriptDocumentBase::doToggleCodeCoverage(QObject*)
{
    setCodeCoverage(!m_run.codeCoverage);
}

void ScriptDocumentBase::doClearCodeCoverage(QObject*)
{
    clearCodeCoverage();
}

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
    if (sCurrentDocument == this)
        sCurrentDocument = nullptr;
    m_resultPanes->releaseResultPanes();
    setVariablesView(nullptr);
    QVXDocument::close();
}

// --- Files -----------------------------------------------------------------------------------------------

bool ScriptDocumentBase::readFromURL(const QUrl& url, const QString&, QString* error)
{
    sOpeningDocumentURLs.insert(url);
    struct Forget {
        QUrl url;
        ~Forget() { sOpeningDocumentURLs.remove(url); }
    } forget{url};
    if (!readScriptFromURL(url, error))
        return false;
    // The editor took the text in while the file loaded, which leaves its compiled state alone:
    // it shows the script as read, compiled or not.
    m_editorModel->setCompiled(m_compiled);
    return true;
}

// An autosave keeps an uncompiled script as text whatever its kind, so the document's own file,
// when it has one, is read first for its kind and how it is written (format, text encoding and
// line endings); the autosaved contents then take the place of its script.
bool ScriptDocumentBase::readAutosavedContents(const QUrl& autosaved, const QString& type, QString* error)
{
    // A file that cannot be read first leaves the autosaved copy's settings as they are read.
    const bool readFile = TryOr(false, [&] {
        const QString file = fileURL().toLocalFile();
        return !file.isEmpty() && QFileInfo::exists(file) && !CFileSpec(fileURL()).IsInTrash()
            && readFromURL(fileURL(), type, nullptr);
    });
    const int kind = m_saveSettings.scriptType;
    const std::optional<TextEncoding> encoding = m_textEncoding;
    const bool byteOrderMark = m_textByteOrderMark;
    const QString textAsRead = m_textAsRead;
    const int lineEndings = m_saveSettings.lineEndings;
    if (!readFromURL(autosaved, type, error))
        return false;
    if (readFile) {
        m_saveSettings.scriptType = kind;
        m_textEncoding = encoding;
        m_textByteOrderMark = byteOrderMark;
        m_textAsRead = textAsRead;
        setLineEndings(lineEndings);
    }
    return true;
}

COSALanguage* ScriptDocumentBase::languageOfStoredScript(const QByteArray& data)
{
    if (data.size() < 8)
        return nullptr;
    const auto* trailer = reinterpret_cast<const unsigned char*>(data.constData()) + data.size() - 8;
    const OSType subtype = OSType(trailer[0]) << 24 | OSType(trailer[1]) << 16 | OSType(trailer[2]) << 8 | trailer[3];
    return gApplicationModel.GetLanguage(subtype);
}

bool ScriptDocumentBase::readFromData(const QByteArray& data, const QString&, QString* error)
{
    if (IsCompiledScriptData(data)) {
        try {
            // The script speaks the language of the component that stored it.
            if (COSALanguage* stored = languageOfStoredScript(data))
                setLanguage(stored);
            CAEDesc stored;
            stored.Set(FOUR_CHAR_CODE("scpt"), data.constData(), Size(data.size()));
            setScript(stored);
        } catch (long status) {
            if (error)
                *error = QString::fromStdU16String(GetErrorText(status));
            return false;
        }
        m_saveSettings.scriptType = kScriptTypeDataFork;
        return true;
    }
    replaceText(DecodeScriptText(data));
    m_compiled = false;
    m_saveSettings.scriptType = kScriptTypeText;
    return true;
}

bool ScriptDocumentBase::takeWhatWasRead(ScriptDocumentFile& read, QString* error)
{
    const bool compiled = !read.readScript().isEmpty();
    COSAID& loaded = read.loadedScript();
    if (!compiled || loaded.GetOSAID() == kOSANullScript || loaded.GetComponent() != m_model->component().mComponent)
        return readFromData(compiled ? read.readScript() : read.readSource().toUtf8(), QString(), error);
    try {
        setScript(loaded);
    } catch (long status) {
        if (error)
            *error = QString::fromStdU16String(GetErrorText(status));
        return false;
    }
    m_saveSettings.scriptType = kScriptTypeDataFork;
    return true;
}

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
    if (!ensureCompiled(true, true)) {
        if (error)
            *error = tr("The script does not compile.");
        return {};
    }
    try {
        CAEDesc stored;
        m_model->StoreScript(stored);
        QByteArray bytes(qsizetype(stored.GetDataSize()), Qt::Uninitialized);
        stored.GetData(bytes.data(), Size(bytes.size()));
        return bytes;
    } catch (long status) {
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

void ScriptDocumentBase::addLibrary(const CFileSpec& file, int relativeTo)
{
    m_scriptLibraries->addLibrary(file, relativeTo);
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
    return scriptModel();
}

const CAEDesc& ScriptDocumentBase::defaultTargetDesc() const
{
    return m_model->defaultTarget();
}

#include "moc_ScriptDocumentBase.cpp"

