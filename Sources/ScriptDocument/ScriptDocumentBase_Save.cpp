// ScriptDocumentBase: reading and writing the document's file through the script-file
// classes, the save panel's kind and options, backups, closing with a running script, revert,
// the run-only export and Save As Text.

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptExporter.h"
#include "ScriptDocument/ScriptLibraries.h"

#include "ScriptDocument/SavePanelAccessory.h"
#include "ScriptDocument/ScriptDocumentFile.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/XTLOSAScriptModel.h"

#include "storage/ScriptFile.h"
#include "storage/ScriptFileIO.h"

#include "languages/ApplicationModel.h"
#include "languages/COSALanguage.h"
#include "languages/DebuggerComponentCalls.h"
#include "services/ApplicationQueries.h"
#include "services/ApplicationResources.h"
#include "services/ErrorAlert.h"
#include "services/ErrorText.h"
#include "services/OSALock.h"
#include "services/SProgressDialog.h"
#include "MacToolboxLib/Applications.h"
#include "MacToolboxLib/MessageTemplates.h"
#include "monitors/Manifest.h"
#include "PellamKit/DictionaryViewer/ScriptingAdditionsDictionary.h"

#include "Palettes/WindowsPaletteWindow.h"

#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/FailOSErr.h"

#include "AppKit/Alert.h"
#include "AppKit/FilePanel.h"
#include "CocoaAdditions/QVXAppleEventManagerAdditions.h"
#include "AppleEvents/AEConstants.h"
#include "AppleEvents/AEDataModel.h"
#include "AppleEvents/AEHandlers.h"
#include "AppleEvents/AESend.h"
#include "OSA/OSA.h"
#include "AppKit/Sheets.h"
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TryOr.h"
#include "Files/FileHelpers.h"
#include "Files/FinderInfo.h"
#include "Files/Sidecars.h"
#include "AppKit/Window.h"
#include "AppKit/WindowController.h"
#include "Foundation/Bundle.h"
#include "Foundation/CaughtFailure.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

#include <filesystem>
#include <set>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The text of a key of the "Application" table; the English text when the table has none.
QString Localized(const QString& key, const char* english, const QString& table = QStringLiteral("Application"))
{
    const QString fallback = QString::fromUtf8(english);
    if (const auto bundle = Foundation::Bundle::MainBundle())
        return bundle->LocalizedString(key, fallback, table);
    return fallback;
}

// A localised format with "%@" placeholders filled in order; the arguments are taken as
// they are, never read as a format themselves.
QString WithArguments(const QString& format, const QStringList& arguments)
{
    QString text;
    qsizetype from = 0;
    for (const QString& argument : arguments) {
        const qsizetype at = format.indexOf(QLatin1String("%@"), from);
        if (at < 0)
            break;
        text += format.mid(from, at - from) + argument;
        from = at + 2;
    }
    return text + format.mid(from);
}

// What the script-file classes answer for a file that holds no script.
constexpr long kNotAScriptErr = 1002;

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

struct ScriptKindRow {
    int kind;
    const char* nameKey;
    const char* englishName;
    const char* extension;  // null: the text kind's, which depends on the language
};

constexpr ScriptKindRow kScriptKinds[] = {
    {kScriptTypeText, "TextFileType", "Text", nullptr},
    {kScriptTypeDataFork, "CompiledDataForkFileType", "Script", "scpt"},
    {kScriptTypeResourceFork, "CompiledResourceForkFileType", "Script (resource fork)", "scpt"},
    {kScriptTypeBundle, "CompiledBundleFileType", "Script bundle", "scptd"},
    {kScriptTypeApplet, "ApplicationCarbonFileType", "Application", "app"},
    {kScriptTypeBundleApplet, "ApplicationBundleFileType", "Application bundle", "app"},
};

const ScriptKindRow* RowForKind(int kind)
{
    for (const ScriptKindRow& row : kScriptKinds)
        if (row.kind == kind)
            return &row;
    return nullptr;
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

// Serves events for up to `milliseconds`, sleeping while there are none.
void SleepOnEvents(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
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

// --- Kinds -----------------------------------------------------------------------------------------------

QString ScriptDocumentBase::nameForScriptType(int type)
{
    const ScriptKindRow* row = RowForKind(type);
    if (!row)
        row = RowForKind(kScriptTypeDataFork);
    return Localized(QLatin1String(row->nameKey), row->englishName);
}

QString ScriptDocumentBase::extensionForScriptType(int type) const
{
    // The old debugger's files (not a script) take the text kind's extension.
    constexpr int kNoScript = 9;
    if (type == kScriptTypeText || type == kNoScript)
        return isAppleScript() ? QStringLiteral("applescript") : QStringLiteral("txt");
    const ScriptKindRow* row = RowForKind(type);
    return QLatin1String(row ? row->extension : "scpt");
}

bool ScriptDocumentBase::canSaveAsScriptType(int type) const
{
    const QString name = fileName();
    if (name.isEmpty())
        return true;
    const QString suffix = QFileInfo(name).suffix();
    return suffix.isEmpty() || suffix.toLower() == extensionForScriptType(type);
}

bool ScriptDocumentBase::supportsResources() const
{
    return m_saveSettings.scriptType == kScriptTypeBundle || m_saveSettings.scriptType == kScriptTypeBundleApplet;
}

bool ScriptDocumentBase::keepBackupFile() const
{
    return Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrefKeepBackupFiles"));
}

// --- Reading ---------------------------------------------------------------------------------------------

bool ScriptDocumentBase::readScriptFromURL(const QUrl& url, QString* error)
{
    const bool wasEdited = AppKit::Document::isDocumentEdited();
    setUntitledAfterRead(false);
    try {
        const CFileSpec file(url);
        // A file in the Trash is not opened: the user is told, and nothing is read. The
        // scripting lock is not held while the alert waits for the user.
        if (file.IsInTrash()) {
            AppKit::Alert* alert = AppKit::Alert::withMessage(
                Localized(QStringLiteral("FileIsInTheTrash"), "The file is in the Trash."), QString(), QString(),
                QString(),
                QString::fromStdU16String(ReplaceParams(
                    Localized(QStringLiteral("FileIsInTheTrashMessage"),
                              "Move “^0” out of the Trash to open it.")
                        .toStdU16String(),
                    file.GetDisplayName())));
            alert->setAlertStyle(AppKit::Alert::Style::Critical);
            alert->runModal();
            alert->deleteLater();
            throw long(userCanceledErr);
        }
        const SOSAThreadLocker locker;
        m_sourceErrorStart = 0;
        m_sourceErrorLength = 0;
        const std::optional<std::pair<SInt32, SInt32>> errorRange = sourceErrorRangeOfEvent();
        ScriptDocumentFile read(*this);
        ScriptFileKind fileKind = kNotAScript;
        ScriptFileKind kind = ReadScriptFile(file, read, true, &fileKind);
        // A classic applet is saved as a Carbon applet from now on.
        if (kind == kClassicApplet)
            kind = kCarbonApplet;
        const bool converted = fileKind == kClassicApplet || fileKind == kOldDebuggerScript;
        const bool compiled = !read.readScript().isEmpty();
        const int previousState = state();
        m_run.storeState(kStateLoading);
        struct RestoreState {
            ScriptDocumentBase* document;
            int state;
            ~RestoreState() { document->m_run.storeState(state); }
        } restore{this, previousState};
        // Text goes the way of any text the document reads (its line breaks made uniform);
        // stored script data becomes the script.
        if (!compiled && read.settings.languageID)
            if (COSALanguage* language = gApplicationModel.GetLanguage(*read.settings.languageID))
                setLanguage(language);
        QString dataError;
        if (!takeWhatWasRead(read, &dataError)) {
            if (error)
                *error = dataError;
            return false;
        }
        m_saveSettings.scriptType = std::clamp(int(kind), int(kScriptTypeText), int(kScriptTypeBundleApplet));
        // A text script is saved again in the encoding and with the line ends it was read with.
        if (kind == kTextScript) {
            m_textEncoding = read.settings.textEncoding;
            m_textByteOrderMark = read.settings.byteOrderMark;
            m_textAsRead = read.settings.textAsRead;
            setLineEndings(read.settings.lineEndings == kLineEndingsMixed ? 4 : int(read.settings.lineEndings));
        } else {
            m_textEncoding.reset();
            m_textByteOrderMark = true;
            m_textAsRead.clear();
        }
        setScriptDescription(read.settings.description);
        setShowStartup(read.settings.showStartup);
        setStayOpen(read.settings.stayOpen);
        set32BitOnly(read.settings.only32Bit);
        setBreakpointsEnabled(read.settings.breakpointsEnabled);
        setBreakOnExceptions(read.settings.breakOnExceptions);
        if (read.settings.libraries)
            m_scriptLibraries->takeLibrariesFromFile(*read.settings.libraries);
        setExpressions(read.settings.expressions);
        if (!read.settings.windowState.isEmpty())
            setWindowState(read.settings.windowState, true);
        // The applet options the file runs with win over those its window state recorded.
        setShowStartup(read.settings.showStartup);
        setStayOpen(read.settings.stayOpen);
        if (m_pendingWindowState) {
            m_pendingWindowState->insert(QStringLiteral("showStartup"), read.settings.showStartup);
            m_pendingWindowState->insert(QStringLiteral("stayOpen"), read.settings.stayOpen);
        }
        // The source range an open request named is what the window shows selected. Its
        // offsets are the component's: they become editor offsets now that the source shows.
        if (errorRange) {
            const int start = OSAToEditorOffset(errorRange->first);
            const int end = OSAToEditorOffset(errorRange->second);
            m_sourceErrorStart = start;
            m_sourceErrorLength = start < end ? end - start : 0;
            if (m_pendingWindowState) {
                m_pendingWindowState->insert(QStringLiteral("selectionLocation"), m_sourceErrorStart);
                m_pendingWindowState->insert(QStringLiteral("selectionLength"), m_sourceErrorLength);
            }
            setSelectedRange(m_sourceErrorStart, m_sourceErrorStart + m_sourceErrorLength);
        }
        if (!wasEdited)
            updateChangeCount(ChangeCleared);
        // Recovered or converted source is a change the user has yet to save; a converted
        // file is never written over in the format it no longer has, and a script whose
        // source was recovered (perhaps out of date) never over the script it came from
        // unasked: the first Save of either asks for a file.
        if (read.dirty || converted) {
            updateChangeCount(ChangeDone);
            setUntitledAfterRead(true);
        }

        if (compiled && isAppleScript() && QVX::CurrentAppleEventAllowsUI() &&
            Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrefConfirmAppLaunchOnOpen"))) {
            switch (askBeforeLaunchingApplications(url, read.readScript())) {
            case LaunchAnswer::Continue:
                break;
            case LaunchAnswer::Cancel:
                throw long(userCanceledErr);
            case LaunchAnswer::OpenAsText:
                break;
            }
        }
        return true;
    } catch (long status) {
        // The user cancelled (an alert said why, or the user chose so): nothing more is shown.
        if (status == userCanceledErr) {
            if (error)
                *error = alreadyReportedError();
            return false;
        }
        // A file that holds no script (an application's bare executable, any other file)
        // is refused: opened as text, one Save would write text over it.
        if (error) {
            const QString name = QFileInfo(url.path()).fileName();
            if (status == kNotAScriptErr)
                *error = tr("The file “%1” is not a script.").arg(name);
            else if (status == errOSABadStorageType || status == errOSACorruptData)
                *error = tr("The script “%1” is damaged and cannot be read (error %2).").arg(name).arg(status);
            else
                *error = QString::fromStdU16String(GetErrorText(status));
        }
        return false;
    } catch (...) {
        if (error)
            *error = tr("The file could not be read.");
        return false;
    }
}

ScriptDocumentBase::LaunchAnswer ScriptDocumentBase::askBeforeLaunchingApplications(const QUrl& url,
                                                                                     const QByteArray& stored)
{
    try {
        const auto& defaults = Foundation::UserDefaults::standardUserDefaults();
        QStringList ignored;
        const QVariant listed = defaults.objectForKey(QStringLiteral("PrefConfirmAppLaunchOnOpenIgnored"));
        if (listed.typeId() == QMetaType::QVariantList || listed.typeId() == QMetaType::QStringList)
            ignored = listed.toStringList();
        else if (listed.isValid())
            ignored << listed.toString();

        // The applications are found in the script's bytes as the file holds them, which the
        // script just loaded from them would store again; the commands it sends don't matter.
        CAEDesc data;
        data.Set(typeOSAGenericStorage, stored.constData(), Size(stored.size()));
        Manifest manifest;
        manifest.SetLoadOSAXDictionaries(false);
        manifest.Generate(data, false);
        std::set<CFileSpec> launched;
        for (const auto& [application, events] : manifest.GetApplications()) {
            // An application without a readable identifier cannot be among the ignored ones.
            const QString bundleID =
                TryOr(QString(), [&file = application] { return QString::fromStdU16String(file.GetBundleID()); });
            if ((!bundleID.isEmpty() && ignored.contains(bundleID)) || IsApplicationRunning(application) ||
                !AcceptsAppleEvents(application))
                continue;
            launched.insert(application);
        }
        if (launched.empty())
            return LaunchAnswer::Continue;
        QString list;
        for (const CFileSpec& application : launched) {
            const QString name = QString::fromStdU16String(application.GetDisplayName());
            list += list.isEmpty() ? name : QLatin1Char('\n') + name;
        }

        // The saved source a compiled script keeps beside it, for the offer to open it as text.
        // A file whose saved source cannot be read offers none.
        const QString recovered = TryOr(QString(), [&] {
            const CFileSpec file(url);
            ScriptDocumentFile probe(*this);
            if (std::unique_ptr<CScriptFile> reader = ScriptFileReaderForKind(GetScriptFileKind(file), probe)) {
                reader->Specify(file, true);
                return reader->RecoveredSource();
            }
            return QString();
        });

        const bool one = launched.size() == 1;
        const bool offerText = !recovered.isEmpty();
        const QString messageKey = QStringLiteral("OpenLaunchesAppsMessage%1%2")
                                       .arg(offerText ? 2 : 1)
                                       .arg(one ? QString() : QStringLiteral("Plural"));
        const char* english =
            offerText ? (one ? "Showing “%@” starts this application:\n%@\n\nYou can open its saved source as text instead."
                             : "Showing “%@” starts these applications:\n%@\n\nYou can open its saved source as text instead.")
                      : (one ? "Showing “%@” starts this application:\n%@" : "Showing “%@” starts these applications:\n%@");
        // The document is not titled yet while it reads: it is named as its file will name it.
        const QString name = QString::fromStdU16String(CFileSpec(url).GetDisplayName());
        const QString message = WithArguments(Localized(messageKey, english), {name, list});
        AppKit::Alert* alert = AppKit::Alert::withMessage(
            Localized(QStringLiteral("OpenLaunchesApps"), "Opening the script starts applications."),
            Localized(QStringLiteral("Continue"), "Continue", QStringLiteral("PellamKit")),
            Localized(QStringLiteral("Cancel"), "Cancel", QStringLiteral("PellamKit")),
            offerText ? Localized(QStringLiteral("OpenAsText"), "Open As Text") : QString(), message);
        alert->setAlertStyle(AppKit::Alert::Style::Informational);
        const int answer = alert->runModal();
        alert->deleteLater();
        if (answer == AppKit::AlertAlternateReturn)
            return LaunchAnswer::Cancel;
        if (answer == AppKit::AlertOtherReturn && offerText) {
            m_model->ForgetScript();
            setSourceString(recovered);
            m_compiled = false;
            return LaunchAnswer::OpenAsText;
        }
        return LaunchAnswer::Continue;
    } catch (...) {
        // The check never stands in the way of an open.
        return LaunchAnswer::Continue;
    }
}

std::optional<std::pair<SInt32, SInt32>> ScriptDocumentBase::sourceErrorRangeOfEvent()
{
    AppleEvent event{typeNull, nullptr};
    if (AEGetTheCurrentEvent(&event) != noErr || event.descriptorType == typeNull)
        return std::nullopt;
    DescType classValue = 0, idValue = 0;
    DescType actual = 0;
    Size size = 0;
    if (AEGetAttributePtr(&event, keyEventClassAttr, typeType, &actual, &classValue, sizeof classValue, &size) != noErr ||
        AEGetAttributePtr(&event, keyEventIDAttr, typeType, &actual, &idValue, sizeof idValue, &size) != noErr ||
        classValue != kCoreEventClass || idValue != kAEOpenDocuments)
        return std::nullopt;
    CAEDesc range;
    if (AEGetParamDesc(&event, kOSAErrorRange, typeWildCard, &range) != noErr)
        return std::nullopt;
    CAEDesc record;
    if (range.GetType() == typeAERecord) {
        record.Copy(&range);
    } else if (range.GetType() != typeNull && range.GetDataSize() > 0) {
        FailOSErr(AECoerceDesc(&range, typeAERecord, &record));
    }
    // A null range, or one without data, names no start or end: reading them fails.
    SInt32 start = 0, end = 0;
    FailOSErr(AEGetKeyPtr(&record, keyOSASourceStart, typeSInt32, &actual, &start, sizeof start, &size));
    FailOSErr(AEGetKeyPtr(&record, keyOSASourceEnd, typeSInt32, &actual, &end, sizeof end, &size));
    return std::make_pair(start, end);
}

// --- Writing ---------------------------------------------------------------------------------------------

bool ScriptDocumentBase::writeScriptToURL(const QUrl& url, AppKit::SaveOperation operation, QString* error)
{
    using Operation = AppKit::SaveOperation;
    if (operation == Operation::Save && fileURL().isEmpty())
        operation = Operation::SaveAs;
    const bool autosave = operation == Operation::Autosave;
    const bool fromPanel = operation == Operation::SaveAs || operation == Operation::SaveTo;
    int kind = fromPanel ? m_lastSavePanel.scriptType : m_saveSettings.scriptType;
    int lineEndings = fromPanel ? m_lastSavePanel.lineEndings : m_saveSettings.lineEndings;
    const bool showStartup = fromPanel ? m_lastSavePanel.showStartup : m_saveSettings.showStartup;
    const bool stayOpen = fromPanel ? m_lastSavePanel.stayOpen : m_saveSettings.stayOpen;
    const bool only32Bit = fromPanel ? m_lastSavePanel.only32Bit : m_saveSettings.only32Bit;

    // A text file is written as it stands, compiled or not. An autosave never compiles: an
    // uncompiled script is kept as its text, so that no edit is lost.
    if (kind != kScriptTypeText) {
        if (autosave) {
            if (!isCompiled()) {
                kind = kScriptTypeText;
                lineEndings = 4;
            }
        } else if (!ensureCompiled(!m_savingForScript, true)) {
            // The compile error has been shown, or goes back to the script that saves.
            if (m_savingForScript) {
                m_scriptedSaveStatus = errOSAScriptError;
                if (error)
                    *error = tr("The script does not compile.");
            } else if (error) {
                *error = alreadyReportedError();
            }
            return false;
        }
    }

    // The file to be replaced is an applet that runs now: the user decides first. A
    // destination that cannot be tested counts as not running.
    if (!autosave) {
        const QString destination = localPath(url);
        if (!destination.isEmpty() && QFileInfo::exists(destination)) {
            try {
                const CFileSpec applet(url);
                if (IsApplicationRunning(applet)) {
                    // A script's save is not turned into a question on the screen.
                    if (m_savingForScript) {
                        m_scriptedSaveStatus = fBsyErr;
                        if (error)
                            *error = QString::fromStdU16String(ReplaceParams(
                                Localized(QStringLiteral("AppletRunningMessage"),
                                          "The application “^0” is running. Quit it to save over it.")
                                    .toStdU16String(),
                                applet.GetDisplayName()));
                        return false;
                    }
                    askAboutRunningApplet(applet, url, operation);
                    if (error)
                        *error = alreadyReportedError();
                    return false;
                }
            } catch (...) {
                Foundation::LogCaughtFailure(QStringLiteral("Whether the applet being replaced runs was not tested; it counts as not running"));
            }
        }
    }

    // An applet with an idle handler that would quit after its run: the user decides first,
    // unless a script saves, which has said whether the applet stays open.
    if (!autosave && !m_savingForScript && (kind == kScriptTypeApplet || kind == kScriptTypeBundleApplet) && !stayOpen &&
        !m_stayOpenWarningIssued &&
        Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrefFixStayOpenApplets")) &&
        hasHandlerWithSuiteID(FOUR_CHAR_CODE("misc"), FOUR_CHAR_CODE("idle"))) {
        askStayOpenBeforeSaving(url, operation);
        if (error)
            *error = alreadyReportedError();
        return false;
    }

    if (!autosave && !m_savingForScript && kind == kScriptTypeBundleApplet && !only32Bit && !m_32BitOnlyWarningIssued &&
        Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrefFix32BitApplets")) &&
        uses32BitScriptingAdditions()) {
        askFor32BitBeforeSaving(url, operation);
        if (error)
            *error = alreadyReportedError();
        return false;
    }

    const QString path = localPath(url);
    QString folderPath, name;
    SplitPath(path, folderPath, name);
    const bool debuggable = kind != kScriptTypeText && isDebuggable() && isCompiled();
    alignas(long) unsigned char identity[256] = {};
    long status = noErr;
    // The text as a text save wrote it: what the document's file holds from now on.
    QString textWritten;

    // The previous file, kept aside until the new one is in place.
    QString backupCopy;
    const bool replacing = !path.isEmpty() && QFileInfo::exists(path);
    if (replacing && !autosave && operation != Operation::SaveTo && keepBackupFile()) {
        backupCopy = folderPath + QStringLiteral("/.") + name + QStringLiteral(".backup-") + QString::number(::getpid());
        if (!CopyItem(path, backupCopy))
            backupCopy.clear();
    }

    // A plain save replaces only a script: a file that is none now (another program put
    // something else in its place) is never written over, whatever the user then chose.
    if (operation == Operation::Save && replacing && QFileInfo(path).isFile() && ItemIsNoScript(url)) {
        if (m_savingForScript)
            m_scriptedSaveStatus = kNotAScriptErr;
        if (error)
            *error = tr("The file “%1” is not a script any more. Save the script in another file with Save As.")
                         .arg(QFileInfo(path).fileName());
        return false;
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
        if (fromPanel && debuggable) {
            const ComponentInstance component = m_model->component().GetComponent();
            if (OSAGetScriptInfo(component, m_model->scriptID(), kDebuggerDebugIdentity,
                                 reinterpret_cast<long*>(identity)) != noErr)
                identity[0] = 0;
            OSASetScriptInfo(component, m_model->scriptID(), kDebuggerNewDebugIdentity, 1);
        }
        std::optional<CFileSpec> original;
        if (replacing)
            original.emplace(url);
        ScriptDocumentFile file(*this);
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
        OSASetScriptInfo(m_model->component().GetComponent(), m_model->scriptID(), kDebuggerDebugIdentity,
                         reinterpret_cast<long>(identity));
    }

    if (status != noErr) {
        if (!backupCopy.isEmpty()) {
            RemoveQuietly(backupCopy);
            RemoveQuietly(SidecarPath(backupCopy));
        }
        if (autosave || m_savingForScript) {
            m_scriptedSaveStatus = status;
            if (error)
                *error = QString::fromStdU16String(GetErrorText(status));
            return false;
        }
        // Every failing write is explained, whatever failed: the kit adds no second alert.
        ShowErrorAlert(Localized(QStringLiteral("CannotWriteDocument"), "The document could not be saved."),
                       status, windowForSheet());
        if (error)
            *error = alreadyReportedError();
        return false;
    }

    if (!backupCopy.isEmpty())
        MoveItem(backupCopy, BackupPath(path));

    // What the file classes made the file; the Finder information says it too.
    m_lastSaveFileType = 0;
    m_lastSaveCreator = 0;
    try {
        const CFileSpec written(url);
        GetFileTypeAndCreator(&written, &m_lastSaveFileType, &m_lastSaveCreator);
        if (m_lastSaveFileType || m_lastSaveCreator)
            ApplyTypeAndCreator(written, m_lastSaveFileType, m_lastSaveCreator);
        if (!autosave)
            SetCustomScriptIcon(written, isDebuggable());
    } catch (...) {
        // The file is written; what follows only decorates it.
        Foundation::LogCaughtFailure(QStringLiteral("The saved file's type, creator or icon was not set"));
    }

    if (!autosave && operation != Operation::SaveTo)
        m_textAsRead = kind == kScriptTypeText ? textWritten : QString();
    if (operation == Operation::SaveAs) {
        setScriptType(kind);
        setLineEndings(lineEndings);
        setShowStartup(showStartup);
        setStayOpen(stayOpen);
        set32BitOnly(only32Bit);
    }
    if (autosave)
        m_shouldAutoSave = false;
    return true;
}

// One of the questions asked before a save: default button turns the setting on and saves,
// alternate saves as it is (and the question is not asked again), other cancels.
struct SaveQuestion {
    const char* titleKey;
    const char* title;
    const char* defaultKey;
    const char* defaultTitle;
    const char* messageKey;
    const char* message;
};

namespace {

const SaveQuestion kStayOpenQuestion{"CreatingStayOpenScript", "The script has an idle handler.",
                                     "EnableStayOpenAndSave", "Stay Open and Save", "CreatingStayOpenScriptMessage",
                                     "An applet runs its idle handler only when it stays open after its run."};
const SaveQuestion k32BitQuestion{"Creating32BitScript", "The script uses scripting additions with 32-bit code only.",
                                  "Enable32BitAndSave", "Run in 32-bit Mode and Save", "Creating32BitScriptMessage",
                                  "The applet can use them only when it runs in 32-bit mode."};

}  // namespace

void ScriptDocumentBase::askStayOpenBeforeSaving(const QUrl& url, AppKit::SaveOperation operation)
{
    askBeforeSaving(kStayOpenQuestion, url, operation, [this](bool turnOn) {
        if (turnOn)
            setStayOpen(true);
        else
            m_stayOpenWarningIssued = true;
    });
}

void ScriptDocumentBase::askFor32BitBeforeSaving(const QUrl& url, AppKit::SaveOperation operation)
{
    askBeforeSaving(k32BitQuestion, url, operation, [this](bool turnOn) {
        if (turnOn)
            set32BitOnly(true);
        else
            m_32BitOnlyWarningIssued = true;
    });
}

void ScriptDocumentBase::askBeforeSaving(const SaveQuestion& question, const QUrl& url,
                                         AppKit::SaveOperation operation, std::function<void(bool turnOn)> answer)
{
    AppKit::Alert* alert = AppKit::Alert::withMessage(
        Localized(QLatin1String(question.titleKey), question.title),
        Localized(QLatin1String(question.defaultKey), question.defaultTitle), Localized(QStringLiteral("Save"), "Save"),
        Localized(QStringLiteral("Cancel"), "Cancel", QStringLiteral("PellamKit")),
        Localized(QLatin1String(question.messageKey), question.message));
    const bool closing = m_closingDocument;
    QPointer<ScriptDocumentBase> self(this);
    alert->beginSheetModalForWindow(windowForSheet(), [self, alert, url, operation, closing, answer](int code) {
        alert->deleteLater();
        if (!self)
            return;
        bool resumeClose = closing;
        if (code == AppKit::AlertDefaultReturn || code == AppKit::AlertAlternateReturn) {
            answer(code == AppKit::AlertDefaultReturn);
            self->saveAgain(url, operation);
        } else {
            // Cancelled: a close this save belonged to is dropped.
            self->m_closingDocument = false;
            resumeClose = false;
        }
        if (resumeClose && self->m_closingDocument)
            QTimer::singleShot(0, self, [self] {
                if (self)
                    if (auto* window = qobject_cast<AppKit::Window*>(self->windowForSheet()))
                        window->performClose(self);
            });
    });
}

void ScriptDocumentBase::askAboutRunningApplet(const CFileSpec& applet, const QUrl& url, AppKit::SaveOperation operation)
{
    const TCLString name = applet.GetDisplayName();
    const QString message = QString::fromStdU16String(ReplaceParams(
        Localized(QStringLiteral("AppletRunningMessage"), "The application “^0” is running. Quit it to save over it.")
            .toStdU16String(),
        name));
    AppKit::Alert* alert = AppKit::Alert::withMessage(
        Localized(QStringLiteral("AppletRunning"), "The application is running."),
        Localized(QStringLiteral("Cancel"), "Cancel", QStringLiteral("PellamKit")),
        Localized(QStringLiteral("ActivateApplet"), "Activate"), Localized(QStringLiteral("QuitAppletAndSave"), "Quit and Save"),
        message);
    const bool closing = m_closingDocument;
    QPointer<ScriptDocumentBase> self(this);
    alert->beginSheetModalForWindow(windowForSheet(), [self, alert, applet, name, url, operation, closing](int code) {
        alert->deleteLater();
        if (!self)
            return;
        bool resumeClose = closing;
        if (code == AppKit::AlertAlternateReturn) {
            ActivateAnApplication(applet);
        } else if (code == AppKit::AlertOtherReturn) {
            try {
                self->quitApplet(applet);
                self->saveAgain(url, operation);
            } catch (long status) {
                if (status == -600 || status == -609) {
                    // The applet went away by itself: nothing is said, nothing saved.
                } else if (status == -1708 || status == -1712) {
                    self->m_closingDocument = false;
                    resumeClose = false;
                    AppKit::Alert* notResponding = AppKit::Alert::withMessage(
                        Localized(QStringLiteral("AppletNotResponding"), "The application does not respond."),
                        QString(), QString(), QString(),
                        QString::fromStdU16String(ReplaceParams(
                            Localized(QStringLiteral("AppletNotRespondingMessage"), "“^0” did not quit.").toStdU16String(),
                            name)));
                    notResponding->setAlertStyle(AppKit::Alert::Style::Critical);
                    notResponding->beginSheetModalForWindow(self->windowForSheet(),
                                                            [notResponding](int) { notResponding->deleteLater(); });
                } else {
                    self->m_closingDocument = false;
                    resumeClose = false;
                    ShowErrorAlert(Localized(QStringLiteral("CannotQuitApplet"), "The application could not be quit."),
                                   status, self->windowForSheet());
                }
            }
        } else {
            self->m_closingDocument = false;
            resumeClose = false;
        }
        if (resumeClose && self->m_closingDocument)
            QTimer::singleShot(0, self, [self] {
                if (self)
                    if (auto* window = qobject_cast<AppKit::Window*>(self->windowForSheet()))
                        window->performClose(self);
            });
    });
}

void ScriptDocumentBase::quitApplet(const CFileSpec& applet)
{
    const TCLString name = applet.GetDisplayName();
    SProgressDialog progress(Localized(QStringLiteral("Saving"), "Saving"));
    progress.SetMessage1(ReplaceParams(u"Telling ^0 to quit...", name));
    progress.SetIndeterminate();
    ProcessSerialNumber psn{};
    if (!GetApplicationPSN(applet, psn))
        throw long(-600);
    CAEDesc target;
    target.Set(typeProcessSerialNumber, &psn, Size(sizeof psn));
    progress.SendEventToAnother(target, kAEWaitReply, kCoreEventClass, kAEQuitApplication);
    progress.SetMessage1(ReplaceParams(u"Waiting for ^0 to quit...", name));
    while (IsApplicationRunning(applet)) {
        progress.Run();
        if (progress.IsInterrupted())
            throw long(userCanceledErr);
        SleepOnEvents(200);
    }
}

void ScriptDocumentBase::saveAgain(const QUrl& url, AppKit::SaveOperation operation)
{
    if (operation == AppKit::SaveOperation::Save && !fileName().isEmpty()) {
        saveDocumentWithCompletion({});
        return;
    }
    QString error;
    if (!saveToURL(url, fileType(), operation, &error))
        presentError(tr("The document “%1” could not be saved.").arg(displayName()), error);
}

// --- What the compiled script uses ------------------------------------------------------------------------

void ScriptDocumentBase::compiledScriptData(CAEDesc& data, SInt32 modeFlags) const
{
    const SOSAThreadLocker locker;
    if (m_language && m_language->SupportsDebugging()) {
        const ComponentInstance component = m_model->component().GetComponent();
        long plainInstance = 0, plainScript = 0;
        FailOSErr(OSAGetScriptInfo(component, m_model->scriptID(), kDebuggerPlainInstance, &plainInstance));
        FailOSErr(OSAGetScriptInfo(component, m_model->scriptID(), kDebuggerPlainScriptID, &plainScript));
        data.Free();
        FailOSErr(OSAStore(reinterpret_cast<ComponentInstance>(plainInstance), OSAID(plainScript),
                           typeOSAGenericStorage, modeFlags, &data));
        return;
    }
    m_model->compiledScript().Store(data, (modeFlags & kOSAModePreventGetSource) == 0);
}

bool ScriptDocumentBase::uses32BitScriptingAdditions()
{
    // A script that is not compiled (a text document saved as an applet) names no addition.
    if (!isCompiled())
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

// --- Save panel ------------------------------------------------------------------------------------------

bool ScriptDocumentBase::prepareSavePanel(QFileDialog* panel, AppKit::SaveOperation)
{
    auto* accessory = new SavePanelAccessory(SavePanelAccessory::Mode::Save, panel);
    SavePanelAccessory::attach(panel, accessory);
    {
        const QSignalBlocker blocker(accessory);
        accessory->selectKind(m_saveSettings.scriptType);
        accessory->selectLineEndings(m_lastSavePanel.lineEndings);
        accessory->showStartup()->setChecked(m_saveSettings.showStartup);
        accessory->stayOpen()->setChecked(m_saveSettings.stayOpen);
        accessory->only32Bit()->setChecked(m_saveSettings.only32Bit);
    }
    m_savePanel = panel;
    m_savePanelAccessory = accessory;
    connect(accessory, &SavePanelAccessory::changed, this, &ScriptDocumentBase::savePanelAccessoryChange);
    savePanelAccessoryChange(accessory->format());
    return true;
}

bool ScriptDocumentBase::rememberAppletChoice(SavePanelAccessory* accessory, QObject* control)
{
    if (control == accessory->showStartup())
        m_lastSavePanel.showStartup = accessory->showStartup()->isChecked();
    else if (control == accessory->stayOpen())
        m_lastSavePanel.stayOpen = accessory->stayOpen()->isChecked();
    else if (control == accessory->only32Bit())
        m_lastSavePanel.only32Bit = accessory->only32Bit()->isChecked();
    else
        return false;
    return true;
}

void ScriptDocumentBase::rememberKindChoice(SavePanelAccessory* accessory, QFileDialog* panel)
{
    m_lastSavePanel.scriptType = accessory->selectedKind();
    m_lastSavePanel.showStartup = accessory->showStartup()->isChecked();
    m_lastSavePanel.stayOpen = accessory->stayOpen()->isChecked();
    m_lastSavePanel.only32Bit = accessory->only32Bit()->isChecked();
    accessory->updateEnabling();
    if (panel)
        SavePanelAccessory::setRequiredExtension(panel, extensionForScriptType(m_lastSavePanel.scriptType));
}

void ScriptDocumentBase::savePanelAccessoryChange(QObject* control)
{
    SavePanelAccessory* accessory = m_savePanelAccessory;
    if (!accessory || rememberAppletChoice(accessory, control))
        return;
    m_lastSavePanel.lineEndings = accessory->selectedLineEndings();
    rememberKindChoice(accessory, m_savePanel);
}

// --- Closing ---------------------------------------------------------------------------------------------

void ScriptDocumentBase::stopScriptForClose()
{
    if (!m_model->isBusy())
        return;
    doStop(nullptr);
    // The script thread's last call reaches the main thread and waits for it: the loop serves
    // it, sleeping on events between passes. A script that does not end in time is closed
    // when its run ends (close() waits for that).
    constexpr int kPassMilliseconds = 50;
    constexpr int kPasses = 200;
    for (int pass = 0; pass < kPasses && m_model->isBusy(); ++pass) {
        QEventLoop loop;
        QTimer::singleShot(kPassMilliseconds, &loop, &QEventLoop::quit);
        const QMetaObject::Connection stopped =
            connect(this, &ScriptDocumentBase::stateChanged, &loop, [&loop](int state) {
                if (state == kStateStopped)
                    loop.quit();
            });
        loop.exec();
        disconnect(stopped);
    }
}

void ScriptDocumentBase::canCloseDocument(std::function<void(bool shouldClose)> done)
{
    if (askBeforeClosingParent(done))
        return;
    stopScriptForClose();
    m_closingDocument = true;
    QPointer<ScriptDocumentBase> self(this);
    QVXDocument::canCloseDocument([self, done = std::move(done)](bool shouldClose) {
        // A close the user cancelled is no longer pending.
        if (self && !shouldClose)
            self->m_closingDocument = false;
        if (done)
            done(shouldClose);
    });
}

// --- File URL ---------------------------------------------------------------------------------------------

void ScriptDocumentBase::setFileURL(const QUrl& url)
{
    const QUrl old = fileURL();
    QVXDocument::setFileURL(url);
    for (AppKit::WindowController* controller : windowControllers()) {
        if (!controller->isWindowLoaded())
            continue;
        QWidget* window = controller->window();
        window->setWindowFilePath(QString());
        window->setWindowFilePath(url.isLocalFile() ? url.toLocalFile() : QString());
        if (auto* listed = qobject_cast<WindowsPaletteWindow*>(window))
            listed->refreshPaletteEntry();
    }
    QVariantMap userInfo;
    if (!old.isEmpty())
        userInfo.insert(QStringLiteral("oldURL"), old);
    Foundation::NotificationCenter::defaultCenter().postNotificationName(
        QStringLiteral("ScriptDocumentURLChangedNotification"), this, userInfo);
}

void ScriptDocumentBase::observeDocumentURLChanges()
{
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, QStringLiteral("ScriptDocumentURLChangedNotification"), nullptr,
        [this](const Foundation::Notification& notification) {
            const QVariant oldURL = notification.userInfo.value(QStringLiteral("oldURL"));
            if (notification.object == this || !oldURL.isValid())
                return;
            // Only script documents post this notification.
            documentURLDidChange(static_cast<const ScriptDocumentBase*>(notification.object), oldURL.toUrl());
        });
}

void ScriptDocumentBase::documentURLDidChange(const ScriptDocumentBase* other, const QUrl& oldURL)
{
    const QString path = fileName();
    if (!other || path.isEmpty() || !oldURL.isLocalFile())
        return;
    const QString oldBundle = oldURL.toLocalFile() + QStringLiteral("/Contents/");
    if (!path.startsWith(oldBundle))
        return;
    // A Save As leaves the old bundle where it was: the file is followed only once it is gone
    // from its old place and stands at the same place in the bundle's new one.
    const QString moved = other->fileName() + QStringLiteral("/Contents/") + path.mid(oldBundle.size());
    if (other->fileName().isEmpty() || QFileInfo::exists(path) || !QFileInfo::exists(moved))
        return;
    setFileURL(QUrl::fromLocalFile(moved));
}

// --- Revert ----------------------------------------------------------------------------------------------

void ScriptDocumentBase::revertDocumentToSaved(QObject* sender)
{
    switch (state()) {
    case kStateStopped:
    case kStateRecording:
        if (isEditable())
            AppKit::Document::revertDocumentToSaved(sender);
        else
            QApplication::beep();
        return;
    case kStateLoading:
        AppKit::Document::revertDocumentToSaved(sender);
        return;
    case kStateRunning:
    case kStatePaused: {
        auto* alert = new AppKit::Alert;
        alert->setMessageText(Localized(QStringLiteral("RevertRunning"), "The script is running."));
        alert->setInformativeText(
            Localized(QStringLiteral("RevertRunningMessage"), "Stop the script before reverting to the saved version."));
        alert->addButtonWithTitle(Localized(QStringLiteral("Stop"), "Stop"));
        alert->addButtonWithTitle(Localized(QStringLiteral("Cancel"), "Cancel", QStringLiteral("PellamKit")));
        QPointer<ScriptDocumentBase> self(this);
        alert->beginSheetModalForWindow(windowForSheet(), [self, alert](int code) {
            alert->deleteLater();
            if (self && code == AppKit::AlertFirstButtonReturn)
                self->doStop(nullptr);
        });
        QApplication::beep();
        return;
    }
    default:
        QApplication::beep();
        return;
    }
}

// --- Run-only export (ScriptExporter.cpp) ----------------------------------------------------------------

bool ScriptDocumentBase::saveAsScriptAsks(const QUrl& url, const ScriptedSave& save, long* status, QString* error)
{
    const ScriptedSave remembered{m_lastSavePanel.scriptType, m_lastSavePanel.lineEndings, m_lastSavePanel.showStartup,
                                  m_lastSavePanel.stayOpen};
    m_lastSavePanel.scriptType = save.scriptType;
    m_lastSavePanel.lineEndings = save.lineEndings;
    m_lastSavePanel.showStartup = save.showStartup;
    m_lastSavePanel.stayOpen = save.stayOpen;
    m_savingForScript = true;
    m_scriptedSaveStatus = noErr;
    QString reason;
    const bool saved = saveToURL(url, QString(), AppKit::SaveOperation::SaveAs, &reason);
    m_savingForScript = false;
    m_lastSavePanel.scriptType = remembered.scriptType;
    m_lastSavePanel.lineEndings = remembered.lineEndings;
    m_lastSavePanel.showStartup = remembered.showStartup;
    m_lastSavePanel.stayOpen = remembered.stayOpen;
    if (!saved) {
        if (status)
            *status = m_scriptedSaveStatus != noErr ? m_scriptedSaveStatus : -10000;
        if (error)
            *error = reason;
    }
    return saved;
}

void ScriptDocumentBase::doExportRunOnly(QObject*)
{
    m_exporter->chooseRunOnlyCopy();
}

// --- Save As Text ----------------------------------------------------------------------------------------

void ScriptDocumentBase::doSaveAsText(QObject*)
{
    const int previous = m_saveSettings.scriptType;
    m_saveSettings.scriptType = kScriptTypeText;
    QPointer<ScriptDocumentBase> self(this);
    runSavePanel(AppKit::SaveOperation::SaveAs, [self, previous](bool saved) {
        // Cancelled or failed: the next Save must not write text over the compiled file.
        if (self && !saved)
            self->m_saveSettings.scriptType = previous;
    });
}

// --- Breakpoints kept with the file -----------------------------------------------------------------

QVariantList ScriptDocumentBase::savedBreakpoints() const
{
    QVariantList saved;
    for (const auto& breakpoint : m_editorModel->breakpointSet())
        if (!breakpoint.temporary)
            saved.append(QVariantMap{{QStringLiteral("paraNo"), QVariant(int(breakpoint.paragraph))}});
    return saved;
}

void ScriptDocumentBase::restoreSavedBreakpoints(const QVariant& saved)
{
    if (saved.typeId() != QMetaType::QVariantList)
        return;
    const SInt32 lastParagraph = m_editorModel->offsetToParagraph(SInt32(sourceString().size()));
    m_editorModel->clearAllBreakpoints();
    for (const QVariant& entry : saved.toList()) {
        const QVariant number = entry.toMap().value(QStringLiteral("paraNo"));
        bool ok = false;
        const int paragraph = number.toInt(&ok);
        if (ok && paragraph >= 0 && paragraph <= lastParagraph)
            m_editorModel->setParagraphBP(paragraph, kParagraphBP);
    }
}
