// ScriptDocumentBase: reading the document's file through the script-file classes, following
// the file when it moves, and the breakpoints kept with it. Saving and closing are the saving
// part's (ScriptSaving).

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptLibraries.h"

#include "ScriptDocument/ScriptDocumentFile.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/ScriptSavingSupport.h"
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
#include "MacToolboxLib/Applications.h"
#include "MacToolboxLib/MessageTemplates.h"
#include "monitors/Manifest.h"
#include "PellamKit/DictionaryViewer/ScriptingAdditionsDictionary.h"

#include "Palettes/WindowsPaletteWindow.h"

#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/FailOSErr.h"

#include "AppKit/Alert.h"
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
#include "AppKit/Window.h"
#include "AppKit/WindowController.h"
#include "Foundation/Bundle.h"
#include "Foundation/CaughtFailure.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

#include <set>

namespace {

using ScriptSavingSupport::Localized;
using ScriptSavingSupport::kNotAScriptErr;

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

}  // namespace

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
        m_runControl->setBreakpointsEnabled(read.settings.breakpointsEnabled);
        m_runControl->setBreakOnExceptions(read.settings.breakOnExceptions);
        if (read.settings.libraries)
            m_scriptLibraries->takeLibrariesFromFile(*read.settings.libraries);
        setExpressions(read.settings.expressions);
        if (!read.settings.windowState.isEmpty())
            setWindowState(read.settings.windowState, true);
        // The applet options the file runs with win over those its window state recorded.
        setShowStartup(read.settings.showStartup);
        setStayOpen(read.settings.stayOpen);
        std::optional<QVariantMap>& pending = m_windowState->pendingWindowState();
        if (pending) {
            pending->insert(QStringLiteral("showStartup"), read.settings.showStartup);
            pending->insert(QStringLiteral("stayOpen"), read.settings.stayOpen);
        }
        // The source range an open request named is what the window shows selected. Its
        // offsets are the component's: they become editor offsets now that the source shows.
        if (errorRange) {
            const int start = OSAToEditorOffset(errorRange->first);
            const int end = OSAToEditorOffset(errorRange->second);
            m_sourceErrorStart = start;
            m_sourceErrorLength = start < end ? end - start : 0;
            if (pending) {
                pending->insert(QStringLiteral("selectionLocation"), m_sourceErrorStart);
                pending->insert(QStringLiteral("selectionLength"), m_sourceErrorLength);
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
