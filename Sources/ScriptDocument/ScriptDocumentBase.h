#pragma once
// A script document: a script's source, its compiled form in the document's scripting
// component, and its runs on a script thread of its own. `ScriptDocument` is the editable
// kind; `ExternalScriptDocument` holds a script owned by another application.
//
// Everything here is called on the main thread unless a comment says otherwise. The run
// itself happens on the document's script thread under the scripting lock; its end reaches
// the main thread, which sets the state back to stopped and tells the did-stop delegate.
#include "Application/QVXDocument.h"

#include "AppleEvents/AEDataModel.h"
#include "MacToolboxLib/CAEDesc.h"

#include "ScriptEditor/TLOSAScriptView.h"

#include "AppKit/TextRange.h"
#include "AppKit/Toolbar.h"
#include "ScriptDocument/ScriptDocumentMenus.h"
#include "ScriptDocument/ScriptRun.h"
#include "ScriptDocument/ScriptRunControl.h"
#include "ScriptDocument/ScriptCompiling.h"
#include "ScriptDocument/ScriptDescription.h"
#include "ScriptDocument/ScriptEventLog.h"
#include "ScriptDocument/ScriptExternalEditing.h"
#include "ScriptDocument/ScriptParentScript.h"
#include "ScriptDocument/ScriptPrinting.h"
#include "ScriptDocument/ScriptResultDrawer.h"
#include "ScriptDocument/ScriptResultPanes.h"
#include "ScriptDocument/ScriptRunEvents.h"
#include "ScriptDocument/ScriptRunMonitors.h"
#include "ScriptDocument/ScriptSaveSettings.h"
#include "ScriptDocument/ScriptReading.h"
#include "ScriptDocument/ScriptSaving.h"
#include "ScriptDocument/ScriptTellContext.h"
#include "ScriptDocument/ScriptVariablesOutline.h"
#include "ScriptDocument/ScriptViewOptions.h"
#include "ScriptDocument/ScriptWindowState.h"

#include "EventLogViewer.h"
#include "monitors/MonitoredDocument.h"
#include "storage/ScriptFileDocument.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class CBrowserItemStateMap;
class COSAID;
class COSALanguage;
class ExternalDebuggingTask;
class LibraryItem;
class QFileDialog;
class QMenu;
class QTextDocument;
class ScriptExporter;
class ScriptLibraries;
class ScriptModel;
class ScriptWindowToolbar;
class XTLOSAScriptModel;

class ScriptDocumentBase : public QVXDocument,
                           public TLOSAScriptModelDelegate,
                           public EventLogScriptDocument,
                           public MonitoredDocument,
                           public AppKit::ToolbarDelegate {
    Q_OBJECT
public:
    explicit ScriptDocumentBase(QObject* parent = nullptr);
    ~ScriptDocumentBase() override;

    // The document that last became current (its window became main), or null.
    static ScriptDocumentBase* currentDocument();
    // Makes this the current document (its window became main).
    void becameCurrent();
    // Makes the document current whenever `window`, one of its windows, becomes main.
    void becomeCurrentWithWindow(QWidget* window);
    // File URLs whose documents are being read right now.
    static QSet<QUrl> openingDocumentURLs() { return ScriptReading::openingDocumentURLs(); }

    // Invokable: palette windows of the kit read it through the meta-object.
    Q_INVOKABLE int state() const;
    bool isStopped() const override { return state() == kStateStopped; }

    // The file's POSIX path; empty while untitled.
    QString fileName() const;
    // Whether the user may change the script (a script handed over for debugging may not).
    virtual bool isEditable() const;
    // Brings the document's window to the front as key window.
    void makeKeyAndOrderFront() override;
    // Brings the program to the front with the document's window, as the settings that
    // activate it on a script's error, end or pause ask.
    void bringToFront();
    // Marks the document edited.
    void makeDirty();
    // Answers false while the application controller is quitting, so nothing asks to save then.
    bool isDocumentEdited() const override;

    // --- Text -----------------------------------------------------------------------------------
    // The whole source; setting replaces the text and marks the document changed.
    QString sourceString() const;
    void setSourceString(const QString& source);
    // Appends at the end of the source and puts the selection there.
    void appendSourceString(const QString& text);
    // Inserts at the selection and scrolls it into view.
    void insertSourceString(const QString& text);
    // The selection as text offsets.
    void selectedRange(int& start, int& end) const;
    void setSelectedRange(int start, int end);
    // The editor's model of the script: the text every pane of the window shows, with its
    // breakpoints and styled source.
    XTLOSAScriptModel* editorModel() const { return m_editorModel; }
    // The editor view of the document's window (null before it is made).
    TLOSAScriptView* editorView() const override { return m_editorView; }
    // Offsets between the editor's text and the component's source.
    SInt32 editorToOSAOffset(SInt32 offset) const;
    SInt32 OSAToEditorOffset(SInt32 offset) const;

    // --- Language -------------------------------------------------------------------------------
    COSALanguage* language() const;
    void setLanguage(COSALanguage* language);
    bool isAppleScript() const;
    // The language runs scripts under the debugger (breakpoints, stepping, the stack).
    bool isDebuggable() const;
    // Whether the compiled source shows applications' terms in raw chevron form (AppleScript
    // only; the editor model asks when it fetches the source). Setting it while stopped or
    // loading shows the source again in the new form, or offers to compile first.
    bool showInChevronSyntax() const { return m_showInChevronSyntax; }
    void setShowInChevronSyntax(bool flag);

    // --- Settings saved with the script (each marks the document edited when it changes) -----
    int scriptType() const override;
    void setScriptType(int type);
    // Line-ending codes: 1 CR, 2 LF, 3 CR LF, 4 mixed or unchanged; anything else becomes 4.
    int lineEndings() const { return m_saveSettings.lineEndings; }
    void setLineEndings(int lineEndings);
    bool showStartup() const { return m_saveSettings.showStartup; }
    void setShowStartup(bool show);
    bool stayOpen() const { return m_saveSettings.stayOpen; }
    void setStayOpen(bool stayOpen);
    bool is32BitOnly() const { return m_saveSettings.only32Bit; }
    void set32BitOnly(bool only);
    // Never on; asking for it only marks the document edited.
    bool appleScriptStudio() const { return false; }
    void setAppleScriptStudio(bool on);
    // Marks the document edited even when unchanged.
    bool showDescriptionRulers() const { return m_showDescriptionRulers; }
    void setShowDescriptionRulers(bool show);
    // The choices the save panel starts from next time.
    const ScriptSaveSettings& lastSavePanel() const { return m_lastSavePanel; }
    bool isBundle() const;
    bool isExecutable() const;
    bool isRecordable() const;
    bool supportsRunOnly() const;
    // Stopped or recording, and editable.
    bool isModifiable() const;
    // A value scripts keep with the document for the session: neither saved nor an edit.
    // Without one, a missing-value descriptor.
    CAEDesc userData() const;
    void setUserData(const AEDesc& value);

    // --- What the script talks to: the default target, the tell context, the parent script ----
    // The application the script talks to when it names none: a file, 'psn ' or 'sign'
    // descriptor; a null descriptor clears it.
    void setDefaultTarget(const AEDesc& target) override;
    // The default target as the user or a script chooses it: set as above, and then the
    // document is edited and compiles again (the script's terms come from its target), and
    // the toolbar item and its menu forms show the target's icon.
    void changeDefaultTarget(const AEDesc& target);
    bool hasDefaultTarget() const override;
    // The default target's descriptor as the engine holds it (a null descriptor for none).
    const CAEDesc& defaultTargetDesc() const override;
    void tellContextApplication(CAEDesc& application, CAEDesc& object) { m_tellContext->tellContextApplication(application, object); }
    void tellContextApplication(CAEDesc& application, CAEDesc& object, int start, int end) { m_tellContext->tellContextApplication(application, object, start, end); }
    ScriptDocumentBase* parentScript() const { return m_parentScriptPart->parentScript(); }
    bool setParentScript(ScriptDocumentBase* parent) { return m_parentScriptPart->setParentScript(parent); }
    void parentsSheetDidEnd(int returnCode) { m_parentScriptPart->parentsSheetDidEnd(returnCode); }

    // --- The compiled script ----------------------------------------------------------------
    // The run's engine: result and error of the last run, component, script IDs.
    ScriptModel* scriptModel() const;
    // The engine as the script thread holds it.
    std::shared_ptr<ScriptModel> sharedScriptModel() const { return m_model; }
    bool isCompiled() const;
    // When stopped: compiles the script if needed; when it still does not compile, shows the
    // compile error (when `showError`; not for -128, -1711 or -30009) and answers false. When
    // not stopped: whether the script is compiled.
    bool ensureCompiled(bool showError, bool saving) override { return m_compiling->ensureCompiled(showError, saving); }
    void setOSAErrorRangeStart(long start, long end) { m_compiling->setOSAErrorRangeStart(start, end); }
    // Whether the compiled script has a handler for the event; false on any failure.
    bool hasHandlerWithSuiteID(AEEventClass suite, AEEventID eventID);
    // Loads compiled script data as the document's script and shows its source.
    void setScript(const AEDesc& scriptData);
    // Takes a script another program gives (source text, or compiled data) as where the
    // user's editing starts: the document unchanged, with nothing to undo.
    void takeScript(const CAEDescReader& script) override;
    // A document of the program's own has no owner to take: nothing changes.
    void setRequester(const CAEDescReader&, const QString&) override {}
    // Takes over a script already loaded into the document's own component instance as the
    // document's script, and shows its source (the caller holds the scripting lock).
    void setScript(COSAID& loaded);
    // Shows the compiled source again after the source styles changed; no edit of the script,
    // so the document stays as modified as it was.
    void redisplayCompiledSource();
    // The debug ID the debugging component keeps with the script; empty when none.
    QString debugID() const;
    // The library scripts, in the order their names are merged into a compile.
    const QList<std::shared_ptr<LibraryItem>>& libraries() const;
    // Replaces the list: the document is edited and its script no longer compiled.
    void setLibraries(const QList<std::shared_ptr<LibraryItem>>& libraries);

    // --- The parts the document owns ------------------------------------------------------------
    ScriptCompiling& compiling() const { return *m_compiling; }
    ScriptDescription& description() const { return *m_description; }
    ScriptEventLog& eventLogPart() const { return *m_eventLog; }
    ScriptExporter& exporter() const { return *m_exporter; }
    ScriptExternalEditing& externalEditing() const { return *m_externalEditing; }
    ScriptParentScript& parentScriptPart() const { return *m_parentScriptPart; }
    ScriptPrinting& printing() const { return *m_printing; }
    ScriptReading& reading() const { return *m_reading; }
    ScriptResultDrawer& resultDrawerPart() const { return *m_resultDrawerPart; }
    ScriptResultPanes& resultPanes() const { return *m_resultPanes; }
    const ScriptRun& run() const { return m_run; }
    ScriptRunControl& runControl() const { return *m_runControl; }
    ScriptRunEvents& runEventsPart() const { return *m_runEvents; }
    ScriptRunMonitors& runMonitors() const { return *m_runMonitors; }
    ScriptSaving& saving() const { return *m_saving; }
    ScriptLibraries& scriptLibraries() const { return *m_scriptLibraries; }
    ScriptTellContext& tellContext() const { return *m_tellContext; }
    ScriptVariablesOutline& variablesOutline() const { return *m_variablesOutline; }
    ScriptViewOptions& viewOptions() const { return *m_viewOptions; }
    ScriptWindowState& windowStatePart() const { return *m_windowState; }
    ScriptWindowToolbar& windowToolbarPart() const { return *m_windowToolbarPart; }
    // The expansion state of the document's outlines, kept for the document's life.
    CBrowserItemStateMap* stateMap() const { return m_stateMap.get(); }

    // --- Description ----------------------------------------------------------------------------
    QString scriptDescription() const { return m_description->scriptDescription(); }
    QString attributedScriptDescription() const { return m_description->attributedScriptDescription(); }
    void setScriptDescription(const QString& text) { m_description->setScriptDescription(text); }
    void setAttributedScriptDescription(const QString& html) { m_description->setAttributedScriptDescription(html); }
    QTextDocument* descriptionTextStorage() { return m_description->descriptionTextStorage(); }

    // --- Window state ---------------------------------------------------------------------------
    QVariantMap windowStateDictionary() const { return m_windowState->windowStateDictionary(); }
    void setWindowStateDictionary(const QVariantMap& state, bool position) { m_windowState->setWindowStateDictionary(state, position); }
    QByteArray windowState() const { return m_windowState->windowState(); }
    bool setWindowState(const QByteArray& data, bool positionWindows) { return m_windowState->setWindowState(data, positionWindows); }
    void windowControllerDidLoadNib() { m_windowState->windowControllerDidLoadNib(); }
    // The saved state of the result's viewer window.
    QVariantMap resultInViewerState() const { return m_resultPanes->resultInViewerState(); }

    // --- Runs -----------------------------------------------------------------------------------
    // When stopped and compiled: runs `event` in the script on the script thread (the script's
    // handler for it runs); the caller keeps its descriptor. Otherwise it does nothing.
    void doExecuteEvent(const AEDesc& event, bool autoBreak, bool tracing, bool current) override { m_runControl->doExecuteEvent(event, autoBreak, tracing, current); }
    void setDidStopDelegate(QObject* delegate, void* context) { m_runControl->setDidStopDelegate(delegate, context); }
    std::shared_ptr<ScriptPausedLock> pausedLock() const { return m_run.pausedLock(); }
    SInt32 debuggerAction() const { return m_runControl->debuggerAction(); }
    void didPause(SInt32 reason) { m_runControl->didPause(reason); }
    void continueScript(SInt32 action, bool tracing) { m_runControl->continueScript(action, tracing); }
    void didStop() { m_runControl->didStop(); }
    bool showTraceSpeed() const { return m_run.showTraceSpeed; }
    void setShowTraceSpeed(bool show) { m_runControl->setShowTraceSpeed(show); }
    bool breakpointsEnabled() const { return m_run.breakpointsEnabled; }
    void setBreakpointsEnabled(bool enabled) { m_runControl->setBreakpointsEnabled(enabled); }
    bool breakOnExceptions() const { return m_run.breakOnExceptions; }
    void setBreakOnExceptions(bool on) { m_runControl->setBreakOnExceptions(on); }
    bool codeCoverage() const { return m_run.codeCoverage; }
    void setCodeCoverage(bool coverage) { m_runControl->setCodeCoverage(coverage); }
    void scriptModelDidSetBreakpoint(TLOSAScriptModel*, SInt32 paragraph) override { m_runControl->didSetBreakpoint(paragraph); }
    void scriptModelWillClearBreakpoint(TLOSAScriptModel*, SInt32 paragraph) override { m_runControl->willClearBreakpoint(paragraph); }
    void scriptModelWillClearAllBreakpoints(TLOSAScriptModel*) override { m_runControl->willClearAllBreakpoints(); }
    void _updateEventLog() { m_eventLog->_updateEventLog(); }
    void setExternalDebuggingTask(ExternalDebuggingTask* task) override { m_runMonitors->setExternalDebuggingTask(task); }
    AppKit::Document* monitoredDocument() override;
    MonitoredRun* monitoredRun() const override;

    // --- Run events -----------------------------------------------------------------------------
    using enum ScriptRunEvents::EventMenuTag;
    using EventsPopUp = ScriptRunEvents::EventsPopUp;
    static void buildEventsMenuBase(QMenu* menu, const QString& action) { ScriptRunEvents::buildEventsMenuBase(menu, action); }
    bool hasHandlerForEvent(const AEDesc& event) { return m_runEvents->hasHandlerForEvent(event); }
    bool hasOpenHandler() { return m_runEvents->hasOpenHandler(); }
    bool hasQuitHandler() { return m_runEvents->hasQuitHandler(); }
    bool hasIdleHandler() { return m_runEvents->hasIdleHandler(); }

    // --- The stack, the result and the watch expressions -----------------------------------------
    void _setStackFrame(StackFrame* frame, bool selectStatement) { m_variablesOutline->setStackFrame(frame, selectStatement); }
    void _updateVariables() { m_variablesOutline->update(); }
    void _updateExpressions() { m_resultPanes->_updateExpressions(); }
    void setExpressions(const QStringList& texts) { m_resultPanes->setExpressions(texts); }
    void getExpressions(QStringList& texts) const { m_resultPanes->getExpressions(texts); }
    bool hasExpressions() const { return m_resultPanes->hasExpressions(); }
    void makeEvaluationID(COSAID& context, bool includeHandlers) { m_resultPanes->makeEvaluationID(context, includeHandlers); }
    void evaluate(const CAEDescReader& expression, DescType type, bool interact, CAEDesc& result, const QString& title, long limits)
    { m_resultPanes->evaluate(expression, type, interact, result, title, limits); }
    bool resultDrawerVisible() const { return m_resultDrawerPart->resultDrawerVisible(); }

    // --- The event log window's side of the document --------------------------------------------
    QObject* documentObject() override { return this; }
    // The document's name; the viewer windows of its rows ask for it by name for their titles.
    Q_INVOKABLE QString displayName() const override { return QVXDocument::displayName(); }
    EventLogView* eventLogView() const override { return m_eventLog->eventLogView(); }
    void setEventLogView(EventLogView* view) override { m_eventLog->setEventLogView(view); }
    QWidget* documentWindow() const override { return windowForSheet(); }

    // --- Files, saving and closing --------------------------------------------------------------
    bool readFromURL(const QUrl& url, const QString&, QString* error) override { return m_reading->readFromURL(url, error); }
    bool readAutosavedContents(const QUrl& autosaved, const QString& type, QString* error) override
    { return m_reading->readAutosavedContents(autosaved, type, error); }
    bool readFromData(const QByteArray& data, const QString&, QString* error) override { return m_reading->readFromData(data, error); }
    QByteArray dataOfType(const QString& type, QString* error) override;
    bool writeToURL(const QUrl& url, const QString& type, AppKit::SaveOperation operation, QString* error) override;
    static QString nameForScriptType(int type) { return ScriptSaving::nameForScriptType(type); }
    bool canSaveAsScriptType(int type) const { return m_saving->canSaveAsScriptType(type); }
    bool supportsResources() const { return m_saving->supportsResources(); }
    bool keepBackupFile() const { return m_saving->keepBackupFile(); }
    bool prepareSavePanel(QFileDialog* panel, AppKit::SaveOperation) override { return m_saving->prepareSavePanel(panel); }
    void savePanelAccessoryChange(QObject* control) { m_saving->savePanelAccessoryChange(control); }
    void canCloseDocument(std::function<void(bool shouldClose)> done) override { m_saving->canCloseDocument(std::move(done)); }
    // Retitles the windows and their palette entries, then posts
    // "ScriptDocumentURLChangedNotification" (user info "oldURL" when there was one).
    void setFileURL(const QUrl& url) override;
    // A running document stops first and closes when its run has ended.
    void close() override;

    // --- The window: toolbar, menu rules, view options ------------------------------------------
    // The document as the toolbar and menu rules see it now.
    ScriptWindowFlags windowFlags() const;
    bool validateMenuItem(AppKit::ValidatedItem& item) override;
    bool validateToolbarItem(AppKit::ValidatedItem& item) override;
    bool validateUserInterfaceItem(AppKit::ValidatedItem& item) override;
    // Toolbar delegate: the base items; the subclass names which a toolbar holds.
    QStringList toolbarAllowedItemIdentifiers(AppKit::Toolbar* toolbar) override;
    QStringList toolbarDefaultItemIdentifiers(AppKit::Toolbar* toolbar) override;
    AppKit::ToolbarItem* toolbarItemForItemIdentifier(AppKit::Toolbar* toolbar, const QString& identifier,
                                                      bool willBeInserted) override;
    void toolbarWillAddItem(AppKit::Toolbar* toolbar, AppKit::ToolbarItem* item) override;
    void toolbarDidRemoveItem(AppKit::Toolbar* toolbar, AppKit::ToolbarItem* item) override;
    // The toolbar's identifier for this kind of document.
    virtual QString toolbarID() const;
    void flagsChanged(Qt::KeyboardModifiers modifiers);
    // The window became or resigned main: the compile item goes back to "Compile".
    void _windowDidBecomeKey() { flagsChanged(Qt::NoModifier); }
    // A sheet left the window: its controls follow the state again.
    void _sheetDidClose();
    Q_INVOKABLE QRect windowWillUseStandardFrame(QWidget* window, QRect defaultFrame) const
    { return m_windowState->standardFrame(window, defaultFrame); }
    bool showLineNumbers() const { return m_viewOptions->displayOption(&TextDisplayOptions::showLineNumbers); }
    void setShowLineNumbers(bool show) { m_viewOptions->setDisplayOption(&TextDisplayOptions::showLineNumbers, show); }
    bool showSpaces() const { return m_viewOptions->displayOption(&TextDisplayOptions::showSpaces); }
    void setShowSpaces(bool show) { m_viewOptions->setDisplayOption(&TextDisplayOptions::showSpaces, show); }
    bool showInvisibles() const { return m_viewOptions->displayOption(&TextDisplayOptions::showInvisibles); }
    void setShowInvisibles(bool show) { m_viewOptions->setDisplayOption(&TextDisplayOptions::showInvisibles, show); }
    bool showTabStops() const { return m_viewOptions->displayOption(&TextDisplayOptions::showTabStops); }
    void setShowTabStops(bool show) { m_viewOptions->setDisplayOption(&TextDisplayOptions::showTabStops, show); }
    bool wrapLines() const { return m_viewOptions->displayOption(&TextDisplayOptions::wrapLines); }
    void setWrapLines(bool wrap) { m_viewOptions->setDisplayOption(&TextDisplayOptions::wrapLines, wrap); }
    bool showNavigationBar() const { return m_viewOptions->showNavigationBar(); }
    void setShowNavigationBar(bool show) { m_viewOptions->setShowNavigationBar(show); }
    Q_INVOKABLE void printShowingPrintPanel(bool showPanels) { m_printing->printShowingPrintPanel(showPanels); }

public slots:
    // The run commands; the Dock menu's forms leave the program where it is at pauses and the
    // end.
    void doExecute(QObject*) { m_runControl->doExecute(); }
    void doTrace(QObject*) { m_runControl->doTrace(); }
    void doExecuteWithEvent(QObject* sender) { m_runEvents->doExecuteWithEvent(sender); }
    void doStepInto(QObject*) { m_runControl->doStepInto(); }
    void doStepOver(QObject*) { m_runControl->doStepOver(); }
    void doStepOut(QObject*) { m_runControl->doStepOut(); }
    void doExecuteToHere(QObject*) { m_runControl->doExecuteToHere(); }
    void doTraceToHere(QObject*) { m_runControl->doTraceToHere(); }
    void doPause(QObject*) { m_runControl->doPause(); }
    void doStop(QObject*) { m_runControl->doStop(); }
    void doDockExecute(QObject* sender) { m_run.fromDock = true; doExecute(sender); }
    void doDockTrace(QObject* sender) { m_run.fromDock = true; doTrace(sender); }
    void doDockStepInto(QObject* sender) { m_run.fromDock = true; doStepInto(sender); }
    void doDockStepOver(QObject* sender) { m_run.fromDock = true; doStepOver(sender); }
    void doDockStepOut(QObject* sender) { m_run.fromDock = true; doStepOut(sender); }
    void doDockPause(QObject* sender) { m_run.fromDock = true; doPause(sender); }
    void doDockStop(QObject* sender) { m_run.fromDock = true; doStop(sender); }
    void doTraceWithEvent(QObject* sender) { m_runEvents->doTraceWithEvent(sender); }
    void doStepIntoWithEvent(QObject* sender) { m_runEvents->doStepIntoWithEvent(sender); }
    void doStepOverWithEvent(QObject* sender) { m_runEvents->doStepOverWithEvent(sender); }
    void doClearEventHistory(QObject*) { m_runEvents->doClearEventHistory(); }
    void doToggleDebugging(QObject*) { m_runControl->doToggleDebugging(); }
    void doToggleBreakpoint(QObject*) { m_runControl->doToggleBreakpoint(); }
    void doToggleTempBreakpoint(QObject*) { m_runControl->doToggleTempBreakpoint(); }
    void doClearAllBreakpoints(QObject*);
    void doToggleEnableBreakpoints(QObject*) { m_runControl->setBreakpointsEnabled(!m_run.breakpointsEnabled); }
    void doToggleBreakOnExceptions(QObject*) { m_runControl->setBreakOnExceptions(!m_run.breakOnExceptions); }
    void doToggleCodeCoverage(QObject*) { m_runControl->setCodeCoverage(!m_run.codeCoverage); }
    void doClearCodeCoverage(QObject*) { m_runControl->clearCodeCoverage(); }
    void doCheckSyntax(QObject* sender) { m_compiling->doCheckSyntax(sender); }
    void doGotoCurrentLine(QObject*) { m_variablesOutline->gotoCurrentLine(); }
    void doGotoLastError(QObject*) { m_compiling->doGotoLastError(); }
    void doShowScriptError(QObject*) { m_compiling->doShowScriptError(); }
    // Shows the resources the runs left open.
    void doShowClosures(QObject* sender);
    void doShowManifest(QObject*) { m_runMonitors->doShowManifest(); }

    // The result and the watch expressions.
    void doShowResultInViewer(QObject*) { m_resultPanes->doShowResultInViewer(); }
    void doNewExpression(QObject*) { m_resultPanes->doNewExpression(); }
    void doCopyToExpression(QObject*) { m_resultPanes->doCopyToExpression(); }
    void doDeleteExpression(QObject*) { m_resultPanes->doDeleteExpression(); }
    void doDeleteAllExpressions(QObject*) { m_resultPanes->doDeleteAllExpressions(); }
    void doRefreshExpression(QObject*) { m_resultPanes->doRefreshExpression(); }
    void doToggleResult(QObject*) { m_resultDrawerPart->toggle(); }

    // The event log.
    void doToggleAppleEventLog(QObject*) { m_eventLog->doToggleAppleEventLog(); }
    void doToggleAppendLog(QObject* sender) { m_eventLog->doToggleAppendLog(sender); }
    void doLogFormatChange(QObject* sender) { m_eventLog->doLogFormatChange(sender); }
    void doLogLoggingChange(QObject* sender) { m_eventLog->doLogLoggingChange(sender); }

    // The language pop-up (or one of its items; the chosen item carries its language as data).
    void doChangeLanguage(QObject* sender);
    void doToggleChevronSyntax(QObject* sender);
    // Starts recording the user's actions into the script (stopped, and nobody else records).
    void doRecord(QObject* sender);
    void doOpenViewer(QObject*) { m_tellContext->doOpenViewer(); }
    void doChangeDefaultTarget(QObject* sender) { m_tellContext->doChangeDefaultTarget(sender); }
    void doChangeParentScript(QObject* sender) { m_parentScriptPart->doChangeParentScript(sender); }
    void doClearParentScript(QObject*) { m_parentScriptPart->doClearParentScript(); }
    void doShowDescription(QObject*) { m_description->doShowDescription(); }
    // The libraries sheet on the document's window.
    void doShowLibraries(QObject* sender);

    // Files, exports and printing.
    void doSaveAsText(QObject*) { m_saving->saveAsText(); }
    void revertDocumentToSaved(QObject* sender) { m_saving->revertDocumentToSaved(sender); }
    void doExportRunOnly(QObject* sender);
    void doExportFlattened(QObject* sender);
    void printDocument(QObject*) { m_printing->printShowingPrintPanel(true); }
    void runPageLayout(QObject*) { m_printing->runPageLayout(); }

    // The window and its editor.
    void doToolbarExecute(QObject* sender);
    void doToggleWrapLines(QObject*) { m_viewOptions->toggleDisplayOption(&TextDisplayOptions::wrapLines); }
    void doToggleShowLineNumbers(QObject*) { m_viewOptions->toggleDisplayOption(&TextDisplayOptions::showLineNumbers); }
    void doToggleShowInvisibles(QObject*) { m_viewOptions->toggleDisplayOption(&TextDisplayOptions::showInvisibles); }
    void doToggleShowSpaces(QObject*) { m_viewOptions->toggleDisplayOption(&TextDisplayOptions::showSpaces); }
    void doToggleShowTabStops(QObject*) { m_viewOptions->toggleDisplayOption(&TextDisplayOptions::showTabStops); }
    void doToggleNavBar(QObject* sender) { m_viewOptions->doToggleNavBar(sender); }
    void doShowBestView(QObject* sender);
    void doShowSourceView(QObject* sender);
    void doShowAEPrintView(QObject* sender);
    void doEditWithBBEdit(QObject*) { m_externalEditing->doEditWithBBEdit(); }
    // Inserts a clipping's text at the selection (beeps when the script cannot be changed).
    void insertClipping(const QString& clipping);
    Q_INVOKABLE void editorEditorDidModifyString(const QString& text, const QVariant&) { m_externalEditing->editorDidModifyString(text); }
    Q_INVOKABLE void externalEditorDidClose(const QVariant&) { m_externalEditing->editorDidClose(); }

signals:
    // The run state changed (main thread).
    void stateChanged(int state);
    // The run ended or a compile failed: the result pane shows the news.
    void resultChanged();
    // The status line changed.
    void statusChanged(const QString& text);
    // The script paused; the stack and current line are up to date.
    void paused(int reason);
    // New records entered the event log.
    void eventLogChanged();
    // The trace-speed bar was shown or hidden.
    void traceSpeedShown(bool shown);

protected:
    // Fills a new document from the stored defaults; false (the default) when it did not.
    virtual bool loadDefaultScript();
    // Gives the window a new window's size; it is placed as a new window when first shown
    // (a window shown already keeps its place).
    virtual void placeNewWindow(int width, int height);
    // The editor view of the document's window, or null while it has none.
    void setEditorView(TLOSAScriptView* view);
    // The window's part of the window-state dictionary: written into `state`, applied from
    // it (values already checked for their kind by the caller's helpers).
    virtual void saveWindowState(QVariantMap& state) const;
    virtual void restoreWindowState(const QVariantMap& state, bool positionWindows);
    // The toolbar and menu rules of this kind of document (the editable document adds its own).
    virtual ScriptToolbarPresentation toolbarPresentation(const QString& identifier, const ScriptWindowFlags& flags) const;
    virtual ScriptMenuPresentation menuPresentation(const QString& action, int tag, const ScriptWindowFlags& flags) const;
    // Fills the subclass's part of the flags.
    virtual void addWindowFlags(ScriptWindowFlags& flags) const { (void)flags; }

private:
    // Replaces the text without counting an edit.
    void replaceText(const QString& text);
    // Shows the compiled script's source, styled by its component.
    void displayCompiledSource();
    // After a script was loaded or taken over: its source shown, its variables and watch
    // expressions brought up to date.
    void showLoadedScript();
    // Copies the offset maps of the editor's latest display of the source into the engine.
    void takeOffsetMaps();
    // Autosaves when compiled since the last autosave, edited since, and `preference` is on.
    void autosaveIfAsked(const QString& preference);
    // The rows whose viewer windows show the document's name take its new one.
    void retitleValueViewers();
    // Another document's file moved: this one follows when its file lay inside that bundle
    // and is now found at the same place inside the bundle's new place.
    void observeDocumentURLChanges();
    void documentURLDidChange(const ScriptDocumentBase* other, const QUrl& oldURL);
    bool applyMenuValidation(AppKit::ValidatedItem& item);
    void compileForChevronSyntaxDidEnd(int returnCode);
    // Ends a recording: the component stops, nobody records, the document is stopped.
    void stopRecording();
    // The chevron-syntax flag of a restored window state, taken without marking the document
    // edited; a compiled script is shown again in the new form.
    void applyChevronSyntax(bool chevron);

private:
    // === The document's own state =============================================================
    // Declared in this order so that they go in the reverse one: the outlines record their rows'
    // state into the state map while they are taken down, the panes' rows go before the engine
    // and the state map, the drawer's connections before the panes.
    ScriptSaving* m_saving = nullptr;
    ScriptExporter* m_exporter = nullptr;
    std::unique_ptr<ScriptReading> m_reading;
    ScriptWindowToolbar* m_windowToolbarPart = nullptr;
    std::unique_ptr<ScriptExternalEditing> m_externalEditing;
    std::unique_ptr<CBrowserItemStateMap> m_stateMap;
    std::shared_ptr<ScriptModel> m_model;
    COSALanguage* m_language = nullptr;
    XTLOSAScriptModel* m_editorModel = nullptr;
    QPointer<TLOSAScriptView> m_editorView;
    // The run state, the paused lock and the stack: the debugger's view of the run.
    ScriptRun m_run{this};
    std::unique_ptr<ScriptRunControl> m_runControl;
    std::unique_ptr<ScriptCompiling> m_compiling;
    std::unique_ptr<ScriptVariablesOutline> m_variablesOutline;
    AppKit::TextRange m_selection;
    bool m_compiled = false;
    bool m_settingText = false;
    bool m_closeAfterStop = false;

    // What Save and autosave write, and what the save panel chose last.
    ScriptSaveSettings m_saveSettings;
    ScriptSaveSettings m_lastSavePanel;
    bool m_showDescriptionRulers = true;
    // The encoding the text script was read in, kept for its next save; none: UTF-8. And
    // whether its text followed a byte order mark (a file read without one is saved without).
    std::optional<TextEncoding> m_textEncoding;
    bool m_textByteOrderMark = true;
    // A text script whose lines end in more than one way, as its file holds it: a save that
    // keeps line ends gives the lines the user left as they were their own ends.
    QString m_textAsRead;
    // The range to select once the script shows (start, length), from an open request.
    int m_sourceErrorStart = 0;
    int m_sourceErrorLength = 0;
    CAEDesc m_userData;
    std::unique_ptr<ScriptDescription> m_description;
    std::unique_ptr<ScriptWindowState> m_windowState;

    bool m_changingLanguage = false;
    std::unique_ptr<ScriptParentScript> m_parentScriptPart;
    std::unique_ptr<ScriptPrinting> m_printing;
    // Compiled since the last autosave: a run or a check may autosave the document.
    bool m_shouldAutoSave = false;
    std::unique_ptr<ScriptResultPanes> m_resultPanes;
    std::unique_ptr<ScriptResultDrawer> m_resultDrawerPart;
    bool m_showInChevronSyntax = false;
    std::unique_ptr<ScriptRunEvents> m_runEvents;
    std::unique_ptr<ScriptEventLog> m_eventLog;
    std::unique_ptr<ScriptRunMonitors> m_runMonitors;
    std::unique_ptr<ScriptTellContext> m_tellContext;
    std::unique_ptr<ScriptViewOptions> m_viewOptions;
    ScriptLibraries* m_scriptLibraries = nullptr;

    // The parts read and write the document's own state; so do the script-file classes, and
    // scripts owned by another application close, save and stop through the document's own
    // closing state and stop-and-wait.
    friend class ScriptSaving;
    friend class ScriptReading;
    friend class ScriptExporter;
    friend class ScriptDocumentFile;
    friend class ScriptWindowToolbar;
    friend class ScriptExternalEditing;
    friend class ScriptRunControl;
    friend class ScriptVariablesOutline;
    friend class ScriptCompiling;
    friend class ScriptDescription;
    friend class ScriptWindowState;
    friend class ScriptResultPanes;
    friend class ScriptResultDrawer;
    friend class ExternalScriptDocument;
    friend class ScriptRunEvents;
    friend class ScriptEventLog;
    friend class ScriptRunMonitors;
    friend class ScriptTellContext;
    friend class ScriptViewOptions;
    friend class ScriptTextGuard;
    friend class ScriptLibraries;
    friend class ScriptParentScript;
};

// The document on whose behalf an Apple event is being sent right now (null between sends);
// written only by the send paths, read on the main thread.
extern QPointer<ScriptDocumentBase> gSendingDocument;
// The one document that records, or null.
extern QPointer<ScriptDocumentBase> gRecordingDocument;
