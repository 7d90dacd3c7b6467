/*
 * Writes copies of a script document, either run-only or flattened into one script without
 * libraries, for the user through a save panel or for a script that asks. The user's path compiles
 * the document, opens a panel as a sheet, and passes the chosen path to writeCopyForUser; a
 * script's request goes through writeCopyForScript. Both ask mayWriteCopy first, then run a
 * closure that does the writing, and turn what it throws into an alert or into a status and text.
 * Format and options come from the document's m_lastSavePanel, which must hold the choices before
 * the closure runs.
 */
#include "ScriptDocument/ScriptExporter.h"

#include "ScriptDocument/LibraryItem.h"
#include "ScriptDocument/SavePanelAccessory.h"
#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptDocumentFile.h"
#include "ScriptDocument/ScriptLibraries.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/ScriptSaving.h"
#include "ScriptDocument/ScriptSavingSupport.h"

#include "storage/ScriptFileIO.h"

#include "services/ErrorAlert.h"
#include "services/ErrorText.h"
#include "services/OSALock.h"
#include "services/SProgressDialog.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/COSAID.h"
#include "MacToolboxLib/FailOSErr.h"

#include "AppKit/FilePanel.h"
#include "AppKit/Sheets.h"
#include "AppleEvents/AEDataModel.h"
#include "CarbonCore/MacErrors.h"
#include "Foundation/Bundle.h"
#include "Foundation/UserDefaults.h"
#include "OSA/OSA.h"
#include "Processes/HiddenExtension.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUrl>

#include <optional>

namespace {

using ScriptSavingSupport::Localized;

// A document of one script file written as a flattened copy: the document's settings with
// the flattened script in place of its own and no library list.
class FlattenedScriptFile : public ScriptDocumentFile {
public:
    // The script is borrowed, not copied: it must outlive this object, so writeFlattened declares
    // it first.
    FlattenedScriptFile(ScriptDocumentBase& document, const COSAID& script) : ScriptDocumentFile(document), m_script(script)
    {
    }
    QString sourceString() const override
    {
        QString source;
        m_script.GetSource(source);
        return source;
    }
    // The flag is turned round: runOnly true passes false to Store.
    void storeScript(CAEDesc& stored, bool runOnly) override { m_script.Store(stored, !runOnly); }
    bool hasOpenHandler() override { return m_script.HasOpenHandler(); }

private:
    const COSAID& m_script;
};

}  // namespace

// The document is also the QObject parent, so the exporter does not outlive it and a plain
// reference is enough.
ScriptExporter::ScriptExporter(ScriptDocumentBase& document) : QObject(&document), m_document(document) {}

// --- Run-only export -------------------------------------------------------------------------------------

QString ScriptExporter::runOnlyExportName() const
{
    const QString path = m_document.fileName();
    // Only the last suffix goes: "Report.v2.scpt" gives "Report.v2" and, with the default format,
    // "Report.v2 (run-only)". A document without a file goes by its display name, treated the same
    // way.
    const QString base =
        QFileInfo(path.isEmpty() ? m_document.displayName() : QFileInfo(path).fileName()).completeBaseName();
    QString format = Foundation::UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("PrefRunOnlyNameFormat"));
    if (format.isNull())
        format = Localized(QStringLiteral("ExportRunOnlyNameTemplate"), "%@ (run-only)");
    // The format is the user's text: its one placeholder is replaced, nothing else in it is
    // read as a directive.
    const qsizetype at = format.indexOf(QLatin1String("%@"));
    // Replaced by position and once, so a "%@" inside the document's own name stays as it is. A
    // format without the placeholder is used unchanged, and the name then lacks the document's.
    if (at >= 0)
        format.replace(at, 2, base);
    return format;
}

// Serves the flattened export too: makeExportPanel calls this for both, and chooseFlattenedCopy
// puts its own title and labels over these afterwards.
bool ScriptExporter::prepareExportRunOnlyPanel(QFileDialog* panel)
{
    panel->setWindowTitle(Localized(QStringLiteral("ExportRunOnly"), "Export Run-Only"));
    panel->setLabelText(QFileDialog::FileName, Localized(QStringLiteral("ExportRunOnlyLabel"), "Export As:"));
    panel->setLabelText(QFileDialog::Accept, Localized(QStringLiteral("ExportRunOnlyPrompt"), "Export"));
    auto* accessory = new SavePanelAccessory(SavePanelAccessory::Mode::ExportRunOnly, panel);
    SavePanelAccessory::attach(panel, accessory);
    {
        const ScriptSaveSettings& own = m_document.m_saveSettings;
        // The controls start from the document's settings. With the signals blocked here, and
        // changed connected only further down, filling them in does not pass for a choice of the
        // user's.
        const QSignalBlocker blocker(accessory);
        // Plain text is nothing but source, which a run-only copy must not carry, so a text
        // document starts with the data-fork script format.
        accessory->selectKind(own.scriptType == kScriptTypeText ? kScriptTypeDataFork : own.scriptType);
        accessory->showStartup()->setChecked(own.showStartup);
        accessory->stayOpen()->setChecked(own.stayOpen);
        accessory->only32Bit()->setChecked(own.only32Bit);
        accessory->bundledScriptsRunOnly()->setChecked(m_exportBundledScriptsRunOnly);
    }
    m_exportRunOnlyPanel = panel;
    m_exportRunOnlyPanelAdditions = accessory;
    connect(accessory, &SavePanelAccessory::changed, this, &ScriptExporter::exportRunOnlyPanelAccessoryChange);
    // Called once by hand, so that the starting format is remembered even if the user touches
    // nothing. Both members must be set before this, as the handler returns at once without an
    // accessory.
    exportRunOnlyPanelAccessoryChange(accessory->format());
    return true;
}

void ScriptExporter::exportRunOnlyPanelAccessoryChange(QObject* control)
{
    SavePanelAccessory* accessory = m_exportRunOnlyPanelAdditions;
    if (!accessory)
        return;
    // This choice belongs to the exporter and not to the document's saving: it is kept for the
    // next panel and read by exportRunOnlyTo. Every other control is offered to
    // rememberAppletChoice first, and to rememberKindChoice only if that does not take it.
    if (control == accessory->bundledScriptsRunOnly()) {
        m_exportBundledScriptsRunOnly = accessory->bundledScriptsRunOnly()->isChecked();
        return;
    }
    if (!m_document.saving().rememberAppletChoice(accessory, control))
        m_document.saving().rememberKindChoice(accessory, m_exportRunOnlyPanel);
}

// Expects the path to have passed mayWriteCopy and m_lastSavePanel to hold the choices. Failures
// leave as exceptions for the caller to report.
void ScriptExporter::exportRunOnlyTo(const QString& path, bool hideExtension)
{
    const ScriptSaveSettings& chosen = m_document.m_lastSavePanel;
    const SOSAThreadLocker locker;
    ScriptDocumentFile file(m_document);
    // Must come before the assignments below, which lay the chosen options over the document's
    // own. They change this file object only, so the document keeps its settings.
    file.takeSettingsFromDocument();
    file.settings.showStartup = chosen.showStartup;
    file.settings.stayOpen = chosen.stayOpen;
    file.settings.only32Bit = chosen.only32Bit;
    const unsigned flags = kWriteContents | kWriteDescription | kWriteLibraries | kWriteExpressions |
                           (m_exportBundledScriptsRunOnly ? kWriteInnerScriptsRunOnly : 0u) |
                           (chosen.only32Bit ? kWrite32BitOnly : 0u);
    // The document's file is the copy's original: a bundle's other files, its own property
    // list keys and the scripts inside it go into the copy (made run-only when asked).
    std::optional<CFileSpec> original;
    if (const QString own = m_document.fileName(); !own.isEmpty() && QFileInfo::exists(own)) {
        try {
            original.emplace(QUrl::fromLocalFile(own));
        } catch (long) {
            // A document file that cannot be referred to does not stop the export: the copy is
            // written without an original, as for a document never saved.
            original.reset();
        }
    }
    // The written path can differ from the one asked for, so the same result serves both the
    // export and the hidden extension.
    const QString destination = ScriptSaving::writtenPath(QUrl::fromLocalFile(path));
    ExportRunOnly(file, destination, chosen.scriptType, chosen.lineEndings, chosen.showStartup, chosen.stayOpen, flags,
                  original ? &*original : nullptr);
    applyHiddenExtension(destination, hideExtension);
}

bool ScriptExporter::exportRunOnlyAsScriptAsks(const QString& path, const ScriptSaveSettings& save, long* status,
                                               QString* error)
{
    ScriptSaveSettings& chosen = m_document.m_lastSavePanel;
    const ScriptSaveSettings remembered = chosen;
    // exportRunOnlyTo reads its choices from the document's last panel, so the script's are lent
    // to it for this call. The guard puts the three fields back however the call ends, a refusal
    // included, and the next panel does not show the script's choices as the user's.
    const auto giveBack = qScopeGuard([&chosen, remembered] {
        chosen.scriptType = remembered.scriptType;
        chosen.showStartup = remembered.showStartup;
        chosen.stayOpen = remembered.stayOpen;
    });
    chosen.scriptType = save.scriptType;
    chosen.showStartup = save.showStartup;
    chosen.stayOpen = save.stayOpen;
    // Capturing path by reference is fine because the closure is run before this call returns.
    return writeCopyForScript(path, status, error, [this, &path] { exportRunOnlyTo(path, false); });
}

bool ScriptExporter::mayWriteCopy(const QString& path, bool forScript, const std::function<void()>& again,
                                  long* status, QString* error)
{
    // Made absolute first, so a relative path that leads to the document's file is still
    // recognized as its own.
    const QString destination = ScriptSaving::writtenPath(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    if (m_document.saving().isOwnFile(destination)) {
        if (status)
            *status = dupFNErr;
        if (error)
            *error = ScriptDocumentBase::tr("A copy cannot take the place of the script's own file “%1”. Choose another file.")
                         .arg(QFileInfo(destination).fileName());
        return false;
    }
    // The closure again goes along for callers that can start over later; a script's request
    // passes an empty one.
    return m_document.saving().mayWrite(destination, false, forScript, again, status, error);
}

// Returns true once written, leaving status and error untouched. Otherwise it returns false and
// fills whichever of the two is not null.
bool ScriptExporter::writeCopyForScript(const QString& path, long* status, QString* error,
                                        const std::function<void()>& write)
{
    if (!mayWriteCopy(path, true, {}, status, error))
        return false;
    long failure = noErr;
    QString told;
    // Empties a record left from earlier work, so one found after the write belongs to this write.
    m_document.scriptLibraries().takeToldFailure();
    try {
        write();
        return true;
    } catch (long thrown) {
        failure = thrown;
        // A library the user was told about in an alert: the script hears why, not a cancel.
        if (const ScriptLibraries::ToldFailure library = m_document.scriptLibraries().takeToldFailure();
            thrown == userCanceledErr && library.status != 0) {
            // For example, if the user dismissed the alert about a missing library, the write
            // throws userCanceledErr (-128), while the record may hold fnfErr (-43): the script
            // then gets -43 and the library's text.
            failure = library.status;
            told = library.text;
        }
    } catch (...) {
        // Anything thrown that is not a status number has no code to pass on and is reported as a
        // general I/O error.
        failure = ioErr;
    }
    if (status)
        *status = failure;
    if (error)
        *error = told.isEmpty() ? QString::fromStdU16String(GetErrorText(failure)) : told;
    return false;
}

void ScriptExporter::writeCopyForUser(const QString& path, const QString& title, const std::function<void()>& write)
{
    QPointer<ScriptExporter> self(this);
    // May run after this call has returned, so it holds copies of its arguments and a guarded
    // pointer. It repeats the whole method, and the path is checked anew before anything is
    // written.
    const auto again = [self, path, title, write] {
        if (self)
            self->writeCopyForUser(path, title, write);
    };
    long refusal = noErr;
    QString reason;
    if (!mayWriteCopy(path, false, again, &refusal, &reason)) {
        m_document.presentError(title, reason);
        return;
    }
    long failure = noErr;
    try {
        write();
        return;
    } catch (long thrown) {
        failure = thrown;
    } catch (...) {
        failure = ioErr;
    }
    ShowErrorAlert(title, failure, m_document.windowForSheet());
}

AppKit::FilePanel* ScriptExporter::makeExportPanel(const QString& name)
{
    const QString own = m_document.fileName();
    auto* panel = new AppKit::FilePanel(m_document.windowForSheet());
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    // The panel deletes itself when closed; callers must not delete it or keep a bare pointer to
    // it past the sheet.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // The folder of the last export of either kind comes first, then that of the document's file,
    // and the home folder for a document never saved.
    QString folder = m_exportDirectory;
    if (folder.isEmpty())
        folder = own.isEmpty() ? QDir::homePath() : QFileInfo(own).absolutePath();
    panel->setDirectory(folder);
    panel->selectFile(name);
    prepareExportRunOnlyPanel(panel);
    return panel;
}

void ScriptExporter::chooseRunOnlyCopy()
{
    // Without a compiled script there is nothing to export, so no panel opens.
    if (!m_document.ensureCompiled(true, false))
        return;
    // A run-only copy may be a bundle: saving over one replaces it once the user agrees.
    AppKit::FilePanel* panel = makeExportPanel(runOnlyExportName());
    // The sheet can end after the document and its exporter are gone; the callback then does
    // nothing.
    QPointer<ScriptExporter> self(this);
    AppKit::BeginSheet(panel, m_document.windowForSheet(), [self, panel](int code) {
        if (self)
            self->exportRunOnlyPanelDidEnd(panel, code);
    });
}

void ScriptExporter::exportRunOnlyPanelDidEnd(AppKit::FilePanel* panel, int returnCode)
{
    if (returnCode != AppKit::SheetOK || panel->chosenFiles().isEmpty())
        return;
    // Remembered before the write, so a failed export also reopens in the folder the user chose.
    m_exportDirectory = panel->directory().absolutePath();
    const QString path = panel->chosenFiles().constFirst();
    // Everything needed is read from the panel here, and the closure below holds only these
    // values: a later retry does not depend on the panel still existing.
    const bool hideExtension = SavePanelAccessory::hideExtensionChosen(panel);
    panel->hide();
    writeCopyForUser(path, Localized(QStringLiteral("CannotExportRunOnly"), "The run-only copy could not be written."),
                     [this, path, hideExtension] { exportRunOnlyTo(path, hideExtension); });
}

// --- Flattened export ------------------------------------------------------------------------------------

void ScriptExporter::exportFlattenedTo(const QString& path, bool hideExtension)
{
    // Worked out as in mayWriteCopy, so the file that was checked is the file that is written.
    const QString destination = ScriptSaving::writtenPath(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    writeFlattened(destination, m_document.m_lastSavePanel);
    applyHiddenExtension(destination, hideExtension);
}

bool ScriptExporter::exportFlattenedScriptAsScriptAsks(const QString& path, long* status, QString* error)
{
    return writeCopyForScript(path, status, error, [this, &path] {
        // A copy of the settings is enough here: writeFlattened takes them as an argument, so
        // nothing in the document has to be changed and given back as in the run-only export.
        ScriptSaveSettings flat = m_document.m_lastSavePanel;
        flat.scriptType = kScriptTypeDataFork;
        flat.lineEndings = 4;
        const QString destination = ScriptSaving::writtenPath(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        writeFlattened(destination, flat);
        applyHiddenExtension(destination, false);
    });
}

// Builds one text from the document and its libraries, compiles it into a new script, and writes
// that under the document's other settings. A failure at any step is thrown to the caller.
void ScriptExporter::writeFlattened(const QString& path, const ScriptSaveSettings& chosen)
{
    const QFileInfo target(path);
    const QString name = target.fileName();
    const QString folderPath = target.absolutePath();
    FileSpecOfPath(folderPath);  // the folder must be there
    std::optional<CFileSpec> ownFile;
    if (!m_document.fileName().isEmpty())
        ownFile = FileSpecOfPath(m_document.fileName());

    // Held from here to the end, since the compiling and the file object's later answers all use
    // the scripting component.
    const SOSAThreadLocker locker;
    const ComponentInstance component = m_document.scriptModel()->component().GetComponent();
    SProgressDialog progress(Localized(QStringLiteral("FlattenScript"), "Flatten Script"), component, 0);
    const QString combined = m_document.scriptLibraries().flattenedText();

    progress.SetMessage1(Localized(QStringLiteral("CompilingFlattenedScriptStatus"), "Compiling the flattened script…"));
    // An interruption here or before the saving below throws while the destination is still
    // untouched.
    progress.FailIfInterrupted();
    CAEDesc text;
    const std::u16string units = combined.toStdU16String();
    // The length is in bytes and leaves out the terminator: "abc" is three units and 6 bytes.
    FailOSErr(AECreateDesc(typeUnicodeText, units.data(), Size(units.size() * sizeof(char16_t)), &text));
    COSAID flattened(component);
    flattened.Compile(&text, kOSAModeCompileIntoContext);

    progress.SetMessage1(Localized(QStringLiteral("SavingFlattenedScriptStatus"), "Saving the flattened script…"));
    progress.FailIfInterrupted();
    // The document itself is left alone: the copy is written from a file object that answers
    // with the flattened script and an empty library list.
    FlattenedScriptFile file(m_document, flattened);
    file.takeSettingsFromDocument();
    // Has to follow takeSettingsFromDocument, which would bring the document's list back.
    // kWriteLibraries stays among the flags, so it is this empty list that is offered for writing;
    // the libraries' code is already in the script.
    file.settings.libraries = QList<LibraryReference>{};
    file.settings.showStartup = chosen.showStartup;
    file.settings.stayOpen = chosen.stayOpen;
    file.settings.only32Bit = chosen.only32Bit;
    const unsigned flags = kWriteContents | kWriteDescription | kWriteLibraries | kWriteExpressions |
                           (chosen.only32Bit ? kWrite32BitOnly : 0u);
    // Saved as the document itself is: built beside the destination and exchanged with it, so a
    // failing write leaves whatever was there as it was.
    if (!WriteScriptFile(file, FileSpecOfPath(folderPath), name, chosen.scriptType, chosen.lineEndings,
                         chosen.showStartup, chosen.stayOpen, flags, ownFile ? &*ownFile : nullptr))
        throw long(fnfErr);
}

void ScriptExporter::chooseFlattenedCopy()
{
    if (!m_document.ensureCompiled(true, false))
        return;
    const QString own = m_document.fileName();
    AppKit::FilePanel* panel = makeExportPanel(own.isEmpty() ? m_document.displayName() : QFileInfo(own).fileName());
    // makeExportPanel has set the run-only wording, so these must come after it.
    panel->setWindowTitle(Localized(QStringLiteral("ExportFlattened"), "Export Flattened"));
    panel->setLabelText(QFileDialog::FileName, Localized(QStringLiteral("ExportFlattenedLabel"), "Export As:"));
    panel->setLabelText(QFileDialog::Accept, Localized(QStringLiteral("ExportFlattenedPrompt"), "Export"));
    m_exportFlattenedPanel = panel;
    QPointer<ScriptExporter> self(this);
    AppKit::BeginSheet(panel, m_document.windowForSheet(), [self, panel](int code) {
        if (self)
            self->exportFlattenedPanelDidEnd(panel, code);
    });
}

void ScriptExporter::exportFlattenedPanelDidEnd(AppKit::FilePanel* panel, int returnCode)
{
    if (returnCode != AppKit::SheetOK || panel->chosenFiles().isEmpty())
        return;
    // Shared with the run-only export: a folder chosen here is where that panel opens next.
    m_exportDirectory = panel->directory().absolutePath();
    const QString path = panel->chosenFiles().constFirst();
    const bool hideExtension = SavePanelAccessory::hideExtensionChosen(panel);
    panel->hide();
    writeCopyForUser(path, Localized(QStringLiteral("CannotExportFlattened"), "The flattened copy could not be written."),
                     [this, path, hideExtension] { exportFlattenedTo(path, hideExtension); });
}

// --- What the export panels decide about the written copy beyond its contents ----------------------------

void ScriptExporter::applyHiddenExtension(const QString& path, bool hide)
{
    // Called after the write, because the flag is set on a file that must exist. Neither an
    // exception nor the status returned by the call is passed on, so a finished copy is not
    // reported as failed.
    try {
        const CFileSpec item(QUrl::fromLocalFile(path));
        LSSetExtensionHiddenForRef(&item, hide);
    } catch (long) {
        // The copy is written; it only keeps showing its extension.
    }
}

#include "moc_ScriptExporter.cpp"
