#pragma once
// The script window's toolbar: the identifiers of its items, the item factory, and the rules
// that enable, relabel and re-image the items by the document's run state.
//
// The rules are a pure function of a snapshot of the document (ScriptWindowFlags), so that
// every combination of state and settings can be checked without a window; the document
// takes the snapshot and applies the answer to the real item.
#include <QIcon>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QToolButton;

namespace AppKit {
class ToolbarItem;
}

namespace ScriptToolbarID {
inline const QString Toolbar = QStringLiteral("scriptDocument.toolbar");
inline const QString Record = QStringLiteral("scriptDocumentToolbar.record");
inline const QString Stop = QStringLiteral("scriptDocumentToolbar.stop");
inline const QString Run = QStringLiteral("scriptDocumentToolbar.run");
inline const QString Trace = QStringLiteral("scriptDocumentToolbar.trace");  // defined, never made
inline const QString Manifest = QStringLiteral("scriptDocumentToolbar.manfiest");
inline const QString EventLog = QStringLiteral("scriptDocumentToolbar.eventLog");
inline const QString ShowLastError = QStringLiteral("scriptDocumentToolbar.showLastError");
inline const QString Closures = QStringLiteral("scriptDocumentToolbar.closures");
inline const QString ToggleResult = QStringLiteral("scriptDocumentToolbar.toggleResult");
inline const QString CheckSyntax = QStringLiteral("scriptDocumentToolbar.checksyntax");
inline const QString ExportRunOnly = QStringLiteral("scriptDocumentToolbar.exportRunOnly");
inline const QString DefaultTarget = QStringLiteral("scriptDocumentToolbar.defaultTarget");
inline const QString ParentScript = QStringLiteral("scriptDocumentToolbar.parentScript");
inline const QString Pause = QStringLiteral("scriptDocumentToolbar.pause");
inline const QString StepOver = QStringLiteral("scriptDocumentToolbar.stepOver");
inline const QString StepInto = QStringLiteral("scriptDocumentToolbar.stepInto");
inline const QString StepOut = QStringLiteral("scriptDocumentToolbar.stepOut");
inline const QString ShiftLeft = QStringLiteral("scriptDocumentToolbar.shiftLeft");
inline const QString ShiftRight = QStringLiteral("scriptDocumentToolbar.shiftRight");
inline const QString Comment = QStringLiteral("scriptDocumentToolbar.comment");
inline const QString Uncomment = QStringLiteral("scriptDocumentToolbar.uncomment");
inline const QString Entab = QStringLiteral("scriptDocumentToolbar.entab");
inline const QString Detab = QStringLiteral("scriptDocumentToolbar.detab");
inline const QString BreakOnBreakpoints = QStringLiteral("scriptDocumentToolbar.breakOnBreakpoints");
inline const QString BreakOnExceptions = QStringLiteral("scriptDocumentToolbar.breakOnExceptions");
// The editable document's own items.
inline const QString Description = QStringLiteral("scriptDocumentToolbar.description");
inline const QString Libraries = QStringLiteral("scriptDocumentToolbar.libraries");
inline const QString ShowStartup = QStringLiteral("scriptDocumentToolbar.showStartup");
inline const QString StayOpen = QStringLiteral("scriptDocumentToolbar.stayOpen");
inline const QString Bundle = QStringLiteral("scriptDocumentToolbar.bundle");  // validated, never made
}  // namespace ScriptToolbarID

// What the toolbar and menu rules look at: the document's state at one moment.
struct ScriptWindowFlags {
    int state = 1;                     // run state (1 stopped ... 9 recording)
    bool debuggable = false;           // the language runs under the debugger
    bool compiled = false;
    bool sheetAttached = false;        // a sheet is on the document's window
    bool anyDocumentRecording = false; // some script document records now
    bool optionDown = false;           // the Option (Alt) key, as the last modifier change left it
    bool languageRecords = false;
    bool isAppleScript = false;
    long errorNumber = 0;              // the engine's last error
    bool supportsDefaultTarget = false;
    bool supportsRunOnly = false;
    bool supportsBreakpoints = false;
    bool supportsBreakOnExceptions = false;
    bool supportsCodeCoverage = false;
    bool supportsToggleDebugging = false;
    bool resultShown = false;          // the result drawer is open or opening
    bool hasOpenClosures = false;      // the runs left resources open
    bool breakpointsEnabled = true;
    bool breakOnExceptions = false;
    bool codeCoverage = false;
    bool showCodeCoverage = false;     // the editor view shows coverage
    bool hasBreakpoints = false;
    bool chevronSyntax = false;
    // The statement at the selection: whether it can hold a breakpoint, and the kind it holds
    // (0 none, 1 breakpoint, 2 temporary).
    bool statementCanHoldBreakpoint = false;
    int statementBreakpoint = 0;
    bool editable = true;              // the document is editable (revert)
    bool edited = false;               // it has changes its file does not hold yet (revert)
    bool hasLibraries = false;
    bool hasSelection = false;         // the editor selection is not empty
    bool expressionSelected = false;
    bool hasEditorView = false;        // the window exists with its editor
    // The shared Apple-event log window: whether it exists, is main, and its settings.
    bool eventLogExists = false;
    bool eventLogIsMain = false;
    int eventLogFormat = 0;
    int eventLogLogging = 0;
    bool eventLogAppends = false;
    QString externalEditorID;          // the configured external editor; empty: none
    QString externalEditorName;
    QString tellContextApplication;    // the application of the tell block at the selection
    // The editable document's settings.
    bool hasDescription = false;
    bool stayOpen = false;
    bool showStartup = false;
    bool is32BitOnly = false;
    bool isBundle = false;
    bool hasFile = false;
    bool fileExists = false;           // the file is still there to read (revert)
    QString displayName;
    int scriptType = 2;
    // Whether the document can be saved as the file kind (1 to 6).
    std::function<bool(int kind)> canSaveAsScriptType;
    // Whether the compiled script has a handler for the handler-event item's tag.
    std::function<bool(int tag)> hasHandlerForTag;
};

// How a toolbar item is to look and whether it works now. An empty key or image name leaves
// that part of the item as it is.
struct ScriptToolbarPresentation {
    bool enabled = true;
    QString labelKey;
    QString image;
    // The label is a literal text, not a key of the "Application" table.
    bool literalLabel = false;
};

// The base document's rules, first match wins; unknown identifiers are enabled.
ScriptToolbarPresentation ValidateScriptToolbarItem(const QString& identifier, const ScriptWindowFlags& flags);
// The editable document's rules for its own items, then the base's.
ScriptToolbarPresentation ValidateScriptDocumentToolbarItem(const QString& identifier, const ScriptWindowFlags& flags);

// The items the editable document's toolbar may hold, and those it starts with.
QStringList ScriptDocumentAllowedToolbarItems();
QStringList ScriptDocumentDefaultToolbarItems();

// The text behind a key of the "Application" string table: the bundle's text when it has
// one, else the English text kept here, else the key's text empty.
QString ScriptWindowText(const QString& key, const QString& table = QStringLiteral("Application"));
// An image by name among the application's images (with a desktop-theme stand-in for the
// common commands); a null icon when there is none.
QIcon ScriptWindowImage(const QString& name);

// Makes the base document's item for `identifier` (null for an unknown one and for the trace
// item), sending its action to `document` (or down the responder chain for the editing
// commands and the event log). Items with a pop-up button carry it as their view.
AppKit::ToolbarItem* MakeScriptToolbarItem(const QString& identifier, QObject* document);
// The editable document's own items (description, libraries, show startup, stay open).
AppKit::ToolbarItem* MakeScriptDocumentToolbarItem(const QString& identifier, QObject* document);

// The pop-up button of an item made with one (run, step over, step into, default target,
// parent script, libraries); null for other items.
QToolButton* ScriptToolbarButton(AppKit::ToolbarItem* item);
