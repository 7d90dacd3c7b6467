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

#include "ScriptEditor/TLOSAScriptView.h"

#include "AppKit/TextRange.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>

class QMenu;
class COSALanguage;
class ScriptModel;
class XTLOSAScriptModel;

// Run states. Only a stopped document accepts a run.
enum ScriptRunState {
    kStateStopped = 1,
    kStateStopping = 2,
    kStateCompiling = 3,
    kStateLoading = 4,
    kStateRunning = 5,
    kStateWaiting = 6,  // between trace steps
    kStatePaused = 7,
    kStatePausing = 8,
    kStateRecording = 9,
};

// The file kinds a document saves as.
enum ScriptType {
    kScriptTypeText = 1,
    kScriptTypeDataFork = 2,
    kScriptTypeResourceFork = 3,
    kScriptTypeBundle = 4,
    kScriptTypeApplet = 5,
    kScriptTypeBundleApplet = 6,
};

class ScriptDocumentBase : public QVXDocument {
    Q_OBJECT
public:
    explicit ScriptDocumentBase(QObject* parent = nullptr);
    ~ScriptDocumentBase() override;

    // The document that last became current (its window became main), or null.
    static ScriptDocumentBase* currentDocument();
    // File URLs whose documents are being read right now.
    static QSet<QUrl> openingDocumentURLs();

    int state() const;
    bool isStopped() const { return state() == kStateStopped; }

    // The file's POSIX path; empty while untitled.
    QString fileName() const;
    bool isEditable() const;
    // Brings the document's window to the front as key window.
    void makeKeyAndOrderFront();
    // Marks the document edited.
    void makeDirty();
    // Answers false while the application controller is quitting, so nothing asks to save then.
    bool isDocumentEdited() const;

    // The whole source; setting replaces the text and marks the document changed.
    QString sourceString() const;
    void setSourceString(const QString& source);
    // Appends at the end of the source and puts the selection there.
    void appendSourceString(const QString& text);
    // Inserts at the selection and scrolls it into view.
    void insertSourceString(const QString& text);

    COSALanguage* language() const;
    void setLanguage(COSALanguage* language);
    int scriptType() const;
    void setScriptType(int type);

    bool isCompiled() const;
    // When stopped: compiles the script if needed; when it still does not compile, shows the
    // compile error (when `showError`; not for -128, -1711 or -30009) and answers false. When
    // not stopped: whether the script is compiled.
    bool ensureCompiled(bool showError, bool saving);
    // Whether the compiled script has a handler for the event; false on any failure.
    bool hasHandlerWithSuiteID(AEEventClass suite, AEEventID eventID);
    // Loads compiled script data as the document's script and shows its source.
    void setScript(const AEDesc& scriptData);

    // Remembers `delegate` and `context`; when the current run ends, the document forgets
    // both, then invokes `documentDidStop(ScriptDocumentBase*, void*)` on the delegate when it
    // has that invokable method (on the main thread).
    void setDidStopDelegate(QObject* delegate, void* context);

    // When stopped and compiled: starts running `event` in the script on the script thread
    // (the script's handler for it runs). The caller keeps its own descriptor. Does nothing
    // when the document is not stopped or the script does not compile.
    void doExecuteEvent(const AEDesc& event, bool autoBreak, bool tracing, bool makeCurrentEvent);

    // Fills `menu` with the standard handler-event items, in this order: Run, Idle, Quit,
    // Open..., Reopen, a separator, and the Folder Actions and Digital Hub Actions submenus
    // (eight items in all). Each event item sends `action` and carries a negative tag naming
    // its event.
    static void buildEventsMenuBase(QMenu* menu, const QString& action);

    // The debug ID the debugging component keeps with the script; empty when none.
    QString debugID() const;

    // The run's engine: result and error of the last run, component, script IDs.
    ScriptModel* scriptModel() const;

    // --- Beyond the shared interface ------------------------------------------------------------

    // The engine as the script thread holds it.
    std::shared_ptr<ScriptModel> sharedScriptModel() const { return m_model; }
    // The end of a run, on the main thread: the state goes back to stopped, then the did-stop
    // delegate hears of it. Called by the engine.
    void didStop();
    // The editor's model of the script: the text every pane of the window shows, with its
    // breakpoints and styled source.
    XTLOSAScriptModel* editorModel() const { return m_editorModel; }
    // The editor view of the document's window (null before it is made).
    TLOSAScriptView* editorView() const { return m_editorView; }
    // The selection as text offsets.
    void selectedRange(int& start, int& end) const;
    void setSelectedRange(int start, int end);
    // Makes this the current document (its window became main).
    void becameCurrent();

    bool readFromURL(const QUrl& url, const QString& type, QString* error) override;
    bool readFromData(const QByteArray& data, const QString& type, QString* error) override;
    QByteArray dataOfType(const QString& type, QString* error) override;
    bool writeToURL(const QUrl& url, const QString& type, AppKit::SaveOperation operation, QString* error) override;
    // A running document stops first and closes when its run has ended.
    void close() override;
    bool validateUserInterfaceItem(AppKit::ValidatedItem& item) override;

public slots:
    void doExecute(QObject* sender);
    // Runs the handler of the event the sender's tag names (see buildEventsMenuBase).
    void doExecuteWithEvent(QObject* sender);
    void doStop(QObject* sender);
    void doCheckSyntax(QObject* sender);

signals:
    // The run state changed (main thread).
    void stateChanged(int state);
    // The run ended or a compile failed: the result pane shows the news.
    void resultChanged();

protected:
    // The editor view of the document's window, or null while it has none.
    void setEditorView(TLOSAScriptView* view);
    // Shows the kept compile error: selects its range and explains it in an alert.
    virtual void showCompileError();

private:
    void setState(int state);
    // Compiles the text; false with the error kept by the engine.
    bool compile();
    // Replaces the text without counting an edit.
    void replaceText(const QString& text);
    // Shows the compiled script's source, styled by its component.
    void displayCompiledSource();
    bool writesCompiledScript(const QUrl& url) const;

    std::shared_ptr<ScriptModel> m_model;
    COSALanguage* m_language = nullptr;
    XTLOSAScriptModel* m_editorModel = nullptr;
    QPointer<TLOSAScriptView> m_editorView;
    AppKit::TextRange m_selection;
    std::atomic<int> m_state{kStateStopped};
    int m_scriptType = kScriptTypeText;
    bool m_compiled = false;
    bool m_settingText = false;
    bool m_closeAfterStop = false;
    bool m_writingCompiled = false;
    QPointer<QObject> m_didStopDelegate;
    void* m_didStopContext = nullptr;
};

// The document on whose behalf an Apple event is being sent right now (null between sends);
// written only by the send paths, read on the main thread.
extern QPointer<ScriptDocumentBase> gSendingDocument;
// The one document that records, or null.
extern QPointer<ScriptDocumentBase> gRecordingDocument;
