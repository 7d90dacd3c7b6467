#pragma once
// The copies a script document exports without changing itself: the run-only copy and the
// flattened copy (the libraries' source and the script's compiled as one script without a
// library list). Both are written in the kind and options last chosen in the export panel,
// which starts from the document's own settings; a failing write leaves what was at the
// destination as it was.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace AppKit {
class FilePanel;
}
class QFileDialog;
class SavePanelAccessory;
class ScriptDocumentBase;
struct ScriptSaveSettings;

class ScriptExporter : public QObject {
    Q_OBJECT
public:
    explicit ScriptExporter(ScriptDocumentBase& document);

    // The name proposed for a run-only copy: "PrefRunOnlyNameFormat" (or the localised
    // template) with its placeholder "%@" replaced by the document's name without extension.
    QString runOnlyExportName() const;
    // Sets up an export panel (run-only or flattened): its accessory, the kind and options.
    bool prepareExportRunOnlyPanel(QFileDialog* panel);
    void exportRunOnlyPanelAccessoryChange(QObject* control);
    // Writes a run-only copy to `path` in the kind and options last chosen in the panel; the
    // document does not change. Throws the status.
    void exportRunOnlyTo(const QString& path, bool hideExtension);
    // A run-only copy at `path` with these settings (line endings aside) for this export only,
    // for a script: a refusal or failure comes back as its status and reason.
    bool exportRunOnlyAsScriptAsks(const QString& path, const ScriptSaveSettings& save, long* status, QString* error);
    // Writes a copy compiled from the libraries' and the script's source together, without a
    // library list, in the kind and options last chosen in the export panel. Throws the status.
    void exportFlattenedTo(const QString& path, bool hideExtension);
    // The same copy as one compiled script file at `path`, whatever kind the document is or the
    // export panel last chose: a script that flattens a document names a file, never a bundle
    // or an applet. A refusal or failure comes back as its status and reason.
    bool exportFlattenedScriptAsScriptAsks(const QString& path, long* status, QString* error);
    // The folder of the last confirmed export panel; empty until one.
    QString exportDirectory() const { return m_exportDirectory; }

    // The export panels as sheets of the document's window (the script compiled first).
    void chooseRunOnlyCopy();
    void chooseFlattenedCopy();

private:
    // Writes a copy to `path` through `write` (which throws the status) once the checks every
    // write passes allow it (ScriptSaving::mayWrite): for a script, which hears of a refusal
    // or failure through `status` and `error`, or for the user, who is asked where a check
    // asks (and the copy is written again once the answer allows it) and sees a failure in an
    // alert titled `title`.
    bool writeCopyForScript(const QString& path, long* status, QString* error, const std::function<void()>& write);
    // The checks a copy passes before it is written to `path` (links followed): never in the
    // place of the document's own file, whose script it would replace, then those of every
    // write. Arguments as ScriptSaving::mayWrite's.
    bool mayWriteCopy(const QString& path, bool forScript, const std::function<void()>& again, long* status,
                      QString* error);
    void writeCopyForUser(const QString& path, const QString& title, const std::function<void()>& write);
    // A save panel of the document's window in the last export folder, proposing `name`.
    AppKit::FilePanel* makeExportPanel(const QString& name);
    void exportRunOnlyPanelDidEnd(AppKit::FilePanel* panel, int returnCode);
    void exportFlattenedPanelDidEnd(AppKit::FilePanel* panel, int returnCode);
    // Gives the exported item at `path` the hide-extension choice of its panel. The copy is
    // already in place, so a flag that cannot be set leaves it showing its extension.
    static void applyHiddenExtension(const QString& path, bool hide);
    // Writes the flattened copy to `path` in the kind and with the settings given.
    void writeFlattened(const QString& path, const ScriptSaveSettings& settings);

    ScriptDocumentBase& m_document;
    QString m_exportDirectory;
    QPointer<QFileDialog> m_exportRunOnlyPanel;
    QPointer<SavePanelAccessory> m_exportRunOnlyPanelAdditions;
    QPointer<QFileDialog> m_exportFlattenedPanel;
    bool m_exportBundledScriptsRunOnly = false;
};
