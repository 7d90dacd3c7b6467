#pragma once
// How a script document goes to its file and leaves the screen: the kinds it can be saved as,
// the save panel's kind and options, the write itself (through the script-file classes, with
// its backup), the questions asked before a save (stay open, 32-bit mode, an applet that runs),
// a save a script asks for, Save As Text, revert, and a close that stops a running script
// first.
//
// A save compiles first (except text); Save and autosave write the document's own kind and
// options, Save As and Save To those chosen in the save panel, which Save As adopts. A failing
// write leaves the old file as it was and explains itself in an alert (an autosave stays
// silent).
#include "AppKit/Document.h"
#include "CarbonCore/MacTypes.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class CAEDesc;
class CFileSpec;
class QFileDialog;
class SavePanelAccessory;
class ScriptDocumentBase;
struct SaveQuestion;
struct ScriptSaveSettings;

class ScriptSaving : public QObject {
    Q_OBJECT
public:
    explicit ScriptSaving(ScriptDocumentBase& document);

    // --- Kinds ----------------------------------------------------------------------------------
    // The localised name and the file extension of a kind.
    static QString nameForScriptType(int type);
    QString extensionForScriptType(int type) const;
    // Whether the document's file may be saved again as `type`: no file, no extension, or the
    // kind's extension (in any case).
    bool canSaveAsScriptType(int type) const;
    // The kind is a package (script bundle or bundle applet).
    bool supportsResources() const;
    // "PrefKeepBackupFiles": the previous file is kept beside the new one as "Name~.ext".
    bool keepBackupFile() const;

    // --- Save panel -----------------------------------------------------------------------------
    bool prepareSavePanel(QFileDialog* panel);
    // The save panel's accessory control `control` changed: remembers the choices, enables the
    // controls for the kind and gives the name field the kind's extension.
    void savePanelAccessoryChange(QObject* control);
    // A save panel's applet box was changed: its choice is kept (false for another control).
    bool rememberAppletChoice(SavePanelAccessory* accessory, QObject* control);
    // The kind and the applet boxes are kept; the panel's extension follows the kind.
    void rememberKindChoice(SavePanelAccessory* accessory, QFileDialog* panel);

    // --- What every write of the document's file or a copy of it passes ------------------------
    // The file a write to `url` changes: a link there is followed to the file it names (which
    // need not exist yet), so that the link stays a link. Empty for a URL of no local file.
    static QString writtenPath(const QUrl& url);
    // Whether the file at `path` is the document's own file, links followed.
    bool isOwnFile(const QString& path) const;
    // The checks before anything is written to `path` (links followed already). A save of the
    // document's own file that no save panel chose (`ownFileSave`) writes over neither a file
    // that holds no script any more nor, when a script asks for it, one that is read-only or
    // that another program changed since it was read or saved (the user has been asked about
    // those by then). No
    // write replaces an applet that runs. False when nothing may be written now: a script's
    // request (`forScript`) gets the status and the reason; the user gets the question, whose
    // answer calls `again` to write after all, and the reason alreadyReportedError(), or a
    // reason to show.
    bool mayWrite(const QString& path, bool ownFileSave, bool forScript, const std::function<void()>& again,
                  long* status, QString* error);

    // --- Writing --------------------------------------------------------------------------------
    bool writeScriptToURL(const QUrl& url, AppKit::SaveOperation operation, QString* error);
    // Type and creator of the file the last write made.
    OSType lastSaveFileType() const { return m_lastSaveFileType; }
    OSType lastSaveCreator() const { return m_lastSaveCreator; }
    // Saves to `url` with these settings (they stand in for the save panel's choices for that
    // save only; 32-bit only keeps its remembered value), which become the document's own, and
    // gives the remembered panel choices back afterwards. A save of the document's own file is
    // a Save, with a Save's checks; any other file is saved as by Save As. A refusal or failure
    // puts nothing on the screen: it comes back as its status and text, for the script to
    // report.
    bool saveAsScriptAsks(const QUrl& url, const ScriptSaveSettings& save, long* status, QString* error);
    // Save As with the text kind chosen; cancelled, the document keeps its kind.
    void saveAsText();
    // The compiled script as stored data for reading what it uses: for a debugging language
    // the plain script inside the debugging one. `modeFlags` 1 leaves the source out. Throws
    // the status.
    void compiledScriptData(CAEDesc& data, SInt32 modeFlags) const;
    // Whether the compiled script uses a scripting addition that has 32-bit code only (the
    // program's own standard additions aside). No for an uncompiled script and on any failure.
    bool uses32BitScriptingAdditions();

    // --- Closing and revert ---------------------------------------------------------------------
    // Stops a running or paused script and waits for its thread, then asks about unsaved
    // changes; a cancelled close leaves the document as not closing.
    void canCloseDocument(std::function<void(bool shouldClose)> done);
    bool isClosingDocument() const { return m_closingDocument; }
    void setClosingDocument(bool closing) { m_closingDocument = closing; }
    // Stops the script for a close and waits for its thread on the event loop.
    void stopScriptForClose();
    // Reverts only when the run state allows it (stopped and editable, or loading).
    void revertDocumentToSaved(QObject* sender);

private:
    // Asks, before an applet with an idle handler is saved without stay open, whether it
    // should stay open; the answer's handler repeats the save and a close it was part of.
    void askStayOpenBeforeSaving(const QUrl& url, AppKit::SaveOperation operation);
    void saveAgain(const QUrl& url, AppKit::SaveOperation operation);
    // Saving over an applet that runs: cancel, bring it to the front, or quit it and save.
    // `again` writes after all, once the applet has quit.
    void askAboutRunningApplet(const CFileSpec& applet, const std::function<void()>& again);
    // Tells the applet to quit and waits, with a Stop button, until it is gone. Throws the
    // status.
    void quitApplet(const CFileSpec& applet);
    // Asks, before a bundle applet using 32-bit-only scripting additions is saved without the
    // 32-bit setting, whether to turn it on.
    void askFor32BitBeforeSaving(const QUrl& url, AppKit::SaveOperation operation);
    void askBeforeSaving(const SaveQuestion& question, const QUrl& url, AppKit::SaveOperation operation,
                         std::function<void(bool turnOn)> answer);

    ScriptDocumentBase& m_document;
    bool m_closingDocument = false;
    // The user chose to save without stay open once: not asked again.
    bool m_stayOpenWarningIssued = false;
    bool m_32BitOnlyWarningIssued = false;
    OSType m_lastSaveFileType = 0;
    OSType m_lastSaveCreator = 0;
    QPointer<QFileDialog> m_savePanel;
    QPointer<SavePanelAccessory> m_savePanelAccessory;
    // Set while a script's save runs: failures go back to the script, not onto the screen.
    bool m_savingForScript = false;
    long m_scriptedSaveStatus = 0;
};
