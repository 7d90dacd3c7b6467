// The script document's write: a save through the script-file classes in the kind and
// options of the save or of the save panel, the backup of the file it replaces, the file's
// type, creator and icon, and what the compiled script uses (its scripting additions).

#include "ScriptDocument/ScriptSaving.h"

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptDocumentFile.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/ScriptSavingSupport.h"

#include "storage/SafeReplace.h"
#include "storage/ScriptFile.h"
#include "storage/ScriptFileIO.h"

#include "languages/COSALanguage.h"
#include "languages/DebuggerComponentCalls.h"
#include "services/ApplicationQueries.h"
#include "services/ApplicationResources.h"
#include "services/ErrorAlert.h"
#include "services/ErrorText.h"
#include "services/OSALock.h"
#include "MacToolboxLib/Applications.h"
#include "MacToolboxLib/MessageTemplates.h"
#include "monitors/Manifest.h"
#include "PellamKit/DictionaryViewer/ScriptingAdditionsDictionary.h"

#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/FailOSErr.h"

#include "OSA/OSA.h"
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TryOr.h"
#include "Files/FileHelpers.h"
#include "Files/FinderInfo.h"
#include "Files/Sidecars.h"
#include "Foundation/CaughtFailure.h"
#include "Foundation/UserDefaults.h"

#include <QFileInfo>
#include <QPointer>

#include <filesystem>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

using ScriptSavingSupport::Localized;
using ScriptSavingSupport::kNotAScriptErr;

// Whether the item holds no script the program reads; an item that cannot be classified is
// left to the save to report.
bool ItemIsNoScript(const QUrl& url)
{
    try {
        return GetScriptFileKind(CFileSpec(url)) == kNotAScript;
    } catch (...) {
        return false;
    }
}

// The folder's path of a file path, and the name in it.
void SplitPath(const QString& path, QString& folder, QString& name)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    folder = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    name = path.mid(slash + 1);
}

QString SidecarPath(const QString& path)
{
    return QString::fromStdString(Files::SidecarPath(path.toStdString()));
}

void RemoveQuietly(const QString& path)
{
    std::error_code ignored;
    fs::remove_all(fs::path(path.toStdString()), ignored);
}

// Copies a file or package with its sidecar; false (and nothing left behind) on failure.
bool CopyItem(const QString& from, const QString& to)
{
    std::error_code error;
    fs::copy(from.toStdString(), to.toStdString(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (!error && fs::exists(SidecarPath(from).toStdString()))
        fs::copy(SidecarPath(from).toStdString(), SidecarPath(to).toStdString(), error);
    if (error) {
        RemoveQuietly(to);
        RemoveQuietly(SidecarPath(to));
        return false;
    }
    return true;
}

// Moves a file or package with its sidecar over whatever lies at `to`.
void MoveItem(const QString& from, const QString& to)
{
    RemoveQuietly(to);
    RemoveQuietly(SidecarPath(to));
    std::error_code ignored;
    fs::rename(from.toStdString(), to.toStdString(), ignored);
    if (fs::exists(SidecarPath(from).toStdString()))
        fs::rename(SidecarPath(from).toStdString(), SidecarPath(to).toStdString(), ignored);
}

// The backup's name: "Name~.ext" beside the file.
QString BackupPath(const QString& path)
{
    QString folder, name;
    SplitPath(path, folder, name);
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? name : info.completeBaseName();
    return folder + QLatin1Char('/') + base + QLatin1Char('~') + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

// Puts the written file's type and creator into its Finder information, where other programs
// look for them; packages carry theirs in their own files.
void ApplyTypeAndCreator(const CFileSpec& file, OSType type, OSType creator)
{
    FinderInfo info{};
    Boolean isFolder = false;
    if (FSGetFinderInfo(&file, &info, nullptr, &isFolder) != noErr || isFolder)
        return;
    auto* fileInfo = reinterpret_cast<FileInfo*>(&info);
    if (fileInfo->fileType == type && fileInfo->fileCreator == creator)
        return;
    fileInfo->fileType = type;
    fileInfo->fileCreator = creator;
    FSSetFinderInfo(&file, &info, nullptr);
}

}  // namespace

// --- What every write passes ----------------------------------------------------------------------------

QString ScriptSaving::writtenPath(const QUrl& url)
{
    QString path = ScriptDocumentBase::localPath(url);
    // A link to a link is followed in turn; a loop of links is left for the write to refuse.
    constexpr int kMostLinks = 40;
    for (int hop = 0; hop < kMostLinks && !path.isEmpty(); ++hop) {
        const QFileInfo item(path);
        if (!item.isSymLink())
            break;
        path = item.symLinkTarget();
    }
    return path;
}

bool ScriptSaving::isOwnFile(const QString& path) const
{
    const QString own = writtenPath(m_document.fileURL());
    if (own.isEmpty() || path.isEmpty())
        return false;
    const QFileInfo ownFile(own), other(path);
    if (ownFile.exists() && other.exists())
        return ownFile.canonicalFilePath() == other.canonicalFilePath();
    return ownFile.absoluteFilePath() == other.absoluteFilePath();
}

bool ScriptSaving::mayWrite(const QString& path, bool ownFileSave, bool forScript, const std::function<void()>& again,
                            long* status, QString* error)
{
    const auto refuse = [&](long refusal, const QString& reason) {
        if (status)
            *status = refusal;
        if (error)
            *error = reason;
        return false;
    };
    const QFileInfo destination(path);
    const QUrl url = QUrl::fromLocalFile(path);

    // Another program put something else in the place of the document's file: it is never
    // written over, whatever the user then chose.
    if (ownFileSave && destination.isFile() && ItemIsNoScript(url))
        return refuse(kNotAScriptErr,
                      ScriptDocumentBase::tr("The file “%1” is not a script any more. Save the script in another file with Save As.")
                          .arg(destination.fileName()));
    if (ownFileSave && forScript && m_document.fileIsReadOnly())
        return refuse(wrPermErr, ScriptDocumentBase::tr("The file “%1” is read-only. Save the script in another file.")
                                     .arg(destination.fileName()));
    if (ownFileSave && forScript && m_document.fileChangedElsewhere())
        return refuse(errAEEventFailed,
                      ScriptDocumentBase::tr("The file “%1” has been changed by another application since it was opened or saved. "
                                             "Save the script in another file, or open the file again.")
                          .arg(destination.fileName()));

    // The file to be replaced is an applet that runs now. A destination that cannot be tested
    // counts as not running.
    if (destination.exists()) {
        try {
            const CFileSpec applet(url);
            if (IsApplicationRunning(applet)) {
                if (forScript)
                    return refuse(fBsyErr, QString::fromStdU16String(ReplaceParams(
                                               Localized(QStringLiteral("AppletRunningMessage"),
                                                         "The application “^0” is running. Quit it to save over it.")
                                                   .toStdU16String(),
                                               applet.GetDisplayName())));
                askAboutRunningApplet(applet, again);
                return refuse(noErr, AppKit::Document::alreadyReportedError());
            }
        } catch (...) {
            Foundation::LogCaughtFailure(QStringLiteral("Whether the applet being replaced runs was not tested; it counts as not running"));
        }
    }
    return true;
}

// --- Writing ---------------------------------------------------------------------------------------------

bool ScriptSaving::writeScriptToURL(const QUrl& url, AppKit::SaveOperation operation, QString* error)
{
    using Operation = AppKit::SaveOperation;
    if (operation == Operation::Save && m_document.fileURL().isEmpty())
        operation = Operation::SaveAs;
    const bool autosave = operation == Operation::Autosave;
    // A script's save uses its own settings, put in the place of the save panel's.
    const bool fromPanel = operation == Operation::SaveAs || operation == Operation::SaveTo || m_savingForScript;
    const ScriptSaveSettings& chosen = fromPanel ? m_document.m_lastSavePanel : m_document.m_saveSettings;
    int kind = chosen.scriptType;
    int lineEndings = chosen.lineEndings;
    const bool showStartup = chosen.showStartup;
    const bool stayOpen = chosen.stayOpen;
    const bool only32Bit = chosen.only32Bit;

    // A text file is written as it stands, compiled or not. An autosave never compiles: an
    // uncompiled script is kept as its text, so that no edit is lost.
    if (kind != kScriptTypeText) {
        if (autosave) {
            if (!m_document.isCompiled()) {
                kind = kScriptTypeText;
                lineEndings = 4;
            }
        } else if (!m_document.ensureCompiled(!m_savingForScript, true)) {
            // The compile error has been shown, or goes back to the script that saves.
            if (m_savingForScript) {
                m_scriptedSaveStatus = errOSAScriptError;
                if (error)
                    *error = ScriptDocumentBase::tr("The script does not compile.");
            } else if (error) {
                *error = AppKit::Document::alreadyReportedError();
            }
            return false;
        }
    }

    // The file the save changes: the one a link names, so that the link stays.
    const QString path = writtenPath(url);
    const QUrl target = QUrl::fromLocalFile(path);
    if (!autosave) {
        const bool ownFileSave = operation == Operation::Save;
        QPointer<ScriptSaving> self(this);
        long refusal = noErr;
        if (!mayWrite(path, ownFileSave, m_savingForScript,
                      [self, url, operation] {
                          if (self)
                              self->saveAgain(url, operation);
                      },
                      &refusal, error)) {
            if (m_savingForScript)
                m_scriptedSaveStatus = refusal;
            return false;
        }
    }

    // An applet with an idle handler that would quit after its run: the user decides first,
    // unless a script saves, which has said whether the applet stays open.
    if (!autosave && !m_savingForScript && (kind == kScriptTypeApplet || kind == kScriptTypeBundleApplet) && !stayOpen &&
        !m_stayOpenWarningIssued &&
        Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrefFixStayOpenApplets")) &&
        m_document.hasHandlerWithSuiteID(FOUR_CHAR_CODE("misc"), FOUR_CHAR_CODE("idle"))) {
        askStayOpenBeforeSaving(url, operation);
        if (error)
            *error = AppKit::Document::alreadyReportedError();
        return false;
    }

    if (!autosave && !m_savingForScript && kind == kScriptTypeBundleApplet && !only32Bit && !m_32BitOnlyWarningIssued &&
        Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrefFix32BitApplets")) &&
        uses32BitScriptingAdditions()) {
        askFor32BitBeforeSaving(url, operation);
        if (error)
            *error = AppKit::Document::alreadyReportedError();
        return false;
    }

    QString folderPath, name;
    SplitPath(path, folderPath, name);
    const bool newIdentity = operation == Operation::SaveAs || operation == Operation::SaveTo;
    const bool debuggable = kind != kScriptTypeText && m_document.isDebuggable() && m_document.isCompiled();
    alignas(long) unsigned char identity[256] = {};
    long status = noErr;
    // The text as a text save wrote it: what the document's file holds from now on.
    QString textWritten;

    // The previous file, kept aside in a folder of the save's own until the new one is in
    // place.
    std::optional<ScriptStorage::ReplacementFolder> backupFolder;
    QString backupCopy;
    const bool replacing = !path.isEmpty() && QFileInfo::exists(path);
    if (replacing && !autosave && operation != Operation::SaveTo && keepBackupFile()) {
        try {
            backupFolder.emplace(path.toStdString());
            backupCopy = QString::fromStdString(backupFolder->itemPath());
            if (!CopyItem(path, backupCopy))
                backupCopy.clear();
        } catch (long) {
            // No backup can be made: the save goes on without one.
            backupFolder.reset();
        }
    }

    try {
        if (path.isEmpty() || !QFileInfo(folderPath).isDir())
            throw long(dirNFErr);
        // Only a package is replaced by a package: a folder in the way of a file, or one
        // that is no package, stays as it is.
        const QFileInfo destination(path);
        if (destination.isDir() && !destination.isSymLink()) {
            const bool package = kind == kScriptTypeBundle || kind == kScriptTypeBundleApplet;
            if (!package || !QFileInfo(path + QStringLiteral("/Contents")).isDir())
                throw long(dupFNErr);
        }
        const SOSAThreadLocker locker;
        CFileSpec folder;
        try {
            folder = CFileSpec(QUrl::fromLocalFile(folderPath));
        } catch (...) {
            throw long(dirNFErr);
        }
        // A copy for a new place gets a debugging identity of its own; a Save To gives the
        // document its identity back afterwards.
        if (newIdentity && debuggable) {
            const ComponentInstance component = m_document.m_model->component().GetComponent();
            if (OSAGetScriptInfo(component, m_document.m_model->scriptID(), kDebuggerDebugIdentity,
                                 reinterpret_cast<long*>(identity)) != noErr)
                identity[0] = 0;
            OSASetScriptInfo(component, m_document.m_model->scriptID(), kDebuggerNewDebugIdentity, 1);
        }
        std::optional<CFileSpec> original;
        if (replacing)
            original.emplace(target);
        ScriptDocumentFile file(m_document);
        file.takeSettingsFromDocument();
        file.settings.showStartup = showStartup;
        file.settings.stayOpen = stayOpen;
        file.settings.only32Bit = only32Bit;
        const unsigned flags = kWriteContents | kWriteDescription | kWriteLibraries | kWriteExpressions |
                               (only32Bit ? kWrite32BitOnly : 0u);
        if (!WriteScriptFile(file, folder, name, kind, lineEndings, showStartup, stayOpen, flags,
                             original ? &*original : nullptr))
            status = fnfErr;
        textWritten = file.settings.textAsRead;
    } catch (long thrown) {
        status = thrown;
    } catch (...) {
        status = ioErr;
    }

    if (operation == Operation::SaveTo && debuggable && identity[0] != 0) {
        const SOSAThreadLocker locker;
        ScriptModel& model = *m_document.m_model;
        OSASetScriptInfo(model.component().GetComponent(), model.scriptID(), kDebuggerDebugIdentity,
                         reinterpret_cast<long>(identity));
    }

    if (status != noErr) {
        if (autosave || m_savingForScript) {
            m_scriptedSaveStatus = status;
            if (error)
                *error = QString::fromStdU16String(GetErrorText(status));
            return false;
        }
        // Every failing write is explained, whatever failed: the kit adds no second alert.
        ShowErrorAlert(Localized(QStringLiteral("CannotWriteDocument"), "The document could not be saved."),
                       status, m_document.windowForSheet());
        if (error)
            *error = AppKit::Document::alreadyReportedError();
        return false;
    }

    if (!backupCopy.isEmpty())
        MoveItem(backupCopy, BackupPath(path));

    // What the file classes made the file; the Finder information says it too.
    m_lastSaveFileType = 0;
    m_lastSaveCreator = 0;
    try {
        const CFileSpec written(target);
        GetFileTypeAndCreator(&written, &m_lastSaveFileType, &m_lastSaveCreator);
        if (m_lastSaveFileType || m_lastSaveCreator)
            ApplyTypeAndCreator(written, m_lastSaveFileType, m_lastSaveCreator);
        if (!autosave)
            SetCustomScriptIcon(written, m_document.isDebuggable());
    } catch (...) {
        // The file is written; what follows only decorates it.
        Foundation::LogCaughtFailure(QStringLiteral("The saved file's type, creator or icon was not set"));
    }

    if (!autosave && operation != Operation::SaveTo)
        m_document.m_textAsRead = kind == kScriptTypeText ? textWritten : QString();
    // A Save As, and a script's save, make their settings the document's own.
    if (operation == Operation::SaveAs || (m_savingForScript && operation == Operation::Save)) {
        m_document.setScriptType(kind);
        m_document.setLineEndings(lineEndings);
        m_document.setShowStartup(showStartup);
        m_document.setStayOpen(stayOpen);
        m_document.set32BitOnly(only32Bit);
    }
    if (autosave)
        m_document.m_shouldAutoSave = false;
    return true;
}

// --- What the compiled script uses ------------------------------------------------------------------------

void ScriptSaving::compiledScriptData(CAEDesc& data, SInt32 modeFlags) const
{
    const SOSAThreadLocker locker;
    if (m_document.m_language && m_document.m_language->SupportsDebugging()) {
        const ComponentInstance component = m_document.m_model->component().GetComponent();
        long plainInstance = 0, plainScript = 0;
        FailOSErr(OSAGetScriptInfo(component, m_document.m_model->scriptID(), kDebuggerPlainInstance, &plainInstance));
        FailOSErr(OSAGetScriptInfo(component, m_document.m_model->scriptID(), kDebuggerPlainScriptID, &plainScript));
        data.Free();
        FailOSErr(OSAStore(reinterpret_cast<ComponentInstance>(plainInstance), OSAID(plainScript),
                           typeOSAGenericStorage, modeFlags, &data));
        return;
    }
    m_document.m_model->compiledScript().Store(data, (modeFlags & kOSAModePreventGetSource) == 0);
}

bool ScriptSaving::uses32BitScriptingAdditions()
{
    // A script that is not compiled (a text document saved as an applet) names no addition.
    if (!m_document.isCompiled())
        return false;
    const TCLString ownStandardAdditions = u"com.traceleaf.osax.StandardAdditions";
    try {
        CAEDesc data;
        compiledScriptData(data, kOSAModePreventGetSource);
        Manifest manifest;
        manifest.SetLoadOSAXDictionaries(true);
        manifest.Generate(data, true);
        for (const auto& [dictionary, events] : manifest.GetScriptingAdditions()) {
            if (!dictionary)
                continue;
            const CFileSpec addition = dictionary->GetFileSpec();
            const UInt32 architectures = GetExecutableArchitectures(addition);
            if (!(architectures & ScriptingAdditionsDictionary::kArchI386) ||
                (architectures & ScriptingAdditionsDictionary::kArchX86_64))
                continue;
            const TCLString bundleID = TryOr(TCLString(), [&] { return addition.GetBundleID(); });
            if (bundleID != ownStandardAdditions)
                return true;
        }
    } catch (...) {
        // A save is never stopped by a failure of this test.
        Foundation::LogCaughtFailure(QStringLiteral("The test for scripting additions of the wrong architecture failed; the save goes on"));
    }
    return false;
}
