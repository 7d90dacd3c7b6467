// Reading a script document's file: through the script-file classes, an autosaved copy, or
// plain bytes.
#include "ScriptDocument/ScriptReading.h"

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
#include <QStringDecoder>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

#include <set>

namespace {

using ScriptSavingSupport::Localized;
using ScriptSavingSupport::kNotAScriptErr;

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

ScriptReading::ScriptReading(ScriptDocumentBase& document) : m_document(document) {}

QSet<QUrl> ScriptReading::openingDocumentURLs()
{
    return sOpeningDocumentURLs;
}

bool ScriptReading::readFromURL(const QUrl& url, QString* error)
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
    m_document.m_editorModel->setCompiled(m_document.m_compiled);
    // What was read (opening, reverting) is where the user's editing starts: Undo cannot
    // take the file's text away again, nor bring back the text it replaced.
    m_document.m_editorModel->emptyUndoHistory();
    return true;
}

// An autosave keeps an uncompiled script as text whatever its kind, so the document's own file,
// when it has one, is read first for its kind and how it is written (format, text encoding and
// line endings); the autosaved contents then take the place of its script.
bool ScriptReading::readAutosavedContents(const QUrl& autosaved, const QString& type, QString* error)
{
    // A file that cannot be read first leaves the autosaved copy's settings as they are read.
    const bool readFile = TryOr(false, [&] {
        const QString file = m_document.fileURL().toLocalFile();
        return !file.isEmpty() && QFileInfo::exists(file) && !CFileSpec(m_document.fileURL()).IsInTrash()
            && m_document.readFromURL(m_document.fileURL(), type, nullptr);
    });
    const int kind = m_document.m_saveSettings.scriptType;
    const std::optional<TextEncoding> encoding = m_document.m_textEncoding;
    const bool byteOrderMark = m_document.m_textByteOrderMark;
    const QString textAsRead = m_document.m_textAsRead;
    const int lineEndings = m_document.m_saveSettings.lineEndings;
    if (!m_document.readFromURL(autosaved, type, error))
        return false;
    if (readFile) {
        m_document.m_saveSettings.scriptType = kind;
        m_document.m_textEncoding = encoding;
        m_document.m_textByteOrderMark = byteOrderMark;
        m_document.m_textAsRead = textAsRead;
        m_document.setLineEndings(lineEndings);
    }
    return true;
}

COSALanguage* ScriptReading::languageOfStoredScript(const QByteArray& data)
{
    if (data.size() < 8)
        return nullptr;
    const auto* trailer = reinterpret_cast<const unsigned char*>(data.constData()) + data.size() - 8;
    const OSType subtype = OSType(trailer[0]) << 24 | OSType(trailer[1]) << 16 | OSType(trailer[2]) << 8 | trailer[3];
    return gApplicationModel.GetLanguage(subtype);
}

bool ScriptReading::readFromData(const QByteArray& data, QString* error)
{
    if (IsCompiledScriptData(data)) {
        try {
            // The script speaks the language of the component that stored it.
            if (COSALanguage* stored = languageOfStoredScript(data))
                m_document.setLanguage(stored);
            CAEDesc stored;
            stored.Set(FOUR_CHAR_CODE("scpt"), data.constData(), Size(data.size()));
            m_document.setScript(stored);
        } catch (long status) {
            if (error)
                *error = QString::fromStdU16String(GetErrorText(status));
            return false;
        }
        m_document.m_saveSettings.scriptType = kScriptTypeDataFork;
        return true;
    }
    m_document.replaceText(DecodeScriptText(data));
    m_document.m_compiled = false;
    m_document.m_saveSettings.scriptType = kScriptTypeText;
    return true;
}

bool ScriptReading::takeWhatWasRead(ScriptDocumentFile& read, QString* error)
{
    const bool compiled = !read.readScript().isEmpty();
    COSAID& loaded = read.loadedScript();
    if (!compiled || loaded.GetOSAID() == kOSANullScript || loaded.GetComponent() != m_document.m_model->component().mComponent)
        return m_document.readFromData(compiled ? read.readScript() : read.readSource().toUtf8(), QString(), error);
    try {
        m_document.setScript(loaded);
    } catch (long status) {
        if (error)
            *error = QString::fromStdU16String(GetErrorText(status));
        return false;
    }
    m_document.m_saveSettings.scriptType = kScriptTypeDataFork;
    return true;
}

bool ScriptReading::readScriptFromURL(const QUrl& url, QString* error)
{
    const bool wasEdited = m_document.AppKit::Document::isDocumentEdited();
    m_document.setUntitledAfterRead(false);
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
        m_document.m_sourceErrorStart = 0;
        m_document.m_sourceErrorLength = 0;
        const std::optional<std::pair<SInt32, SInt32>> errorRange = sourceErrorRangeOfEvent();
        ScriptDocumentFile read(m_document);
        ScriptFileKind fileKind = kNotAScript;
        ScriptFileKind kind = ReadScriptFile(file, read, true, &fileKind);
        // A classic applet is saved as a Carbon applet from now on.
        if (kind == kClassicApplet)
            kind = kCarbonApplet;
        const bool converted = fileKind == kClassicApplet || fileKind == kOldDebuggerScript;
        const bool compiled = !read.readScript().isEmpty();
        const int previousState = m_document.state();
        m_document.m_run.storeState(kStateLoading);
        struct RestoreState {
            ScriptDocumentBase* document;
            int state;
            ~RestoreState() { document->m_run.storeState(state); }
        } restore{&m_document, previousState};
        // Text goes the way of any text the document reads (its line breaks made uniform);
        // stored script data becomes the script.
        if (!compiled && read.settings.languageID)
            if (COSALanguage* language = gApplicationModel.GetLanguage(*read.settings.languageID))
                m_document.setLanguage(language);
        QString dataError;
        if (!takeWhatWasRead(read, &dataError)) {
            if (error)
                *error = dataError;
            return false;
        }
        m_document.m_saveSettings.scriptType = std::clamp(int(kind), int(kScriptTypeText), int(kScriptTypeBundleApplet));
        // A text script is saved again in the encoding and with the line ends it was read with.
        if (kind == kTextScript) {
            m_document.m_textEncoding = read.settings.textEncoding;
            m_document.m_textByteOrderMark = read.settings.byteOrderMark;
            m_document.m_textAsRead = read.settings.textAsRead;
            m_document.setLineEndings(read.settings.lineEndings == kLineEndingsMixed ? 4 : int(read.settings.lineEndings));
        } else {
            m_document.m_textEncoding.reset();
            m_document.m_textByteOrderMark = true;
            m_document.m_textAsRead.clear();
        }
        m_document.setScriptDescription(read.settings.description);
        m_document.setShowStartup(read.settings.showStartup);
        m_document.setStayOpen(read.settings.stayOpen);
        m_document.set32BitOnly(read.settings.only32Bit);
        m_document.m_runControl->setBreakpointsEnabled(read.settings.breakpointsEnabled);
        m_document.m_runControl->setBreakOnExceptions(read.settings.breakOnExceptions);
        if (read.settings.libraries)
            m_document.m_scriptLibraries->takeLibrariesFromFile(*read.settings.libraries);
        m_document.setExpressions(read.settings.expressions);
        if (!read.settings.windowState.isEmpty())
            m_document.setWindowState(read.settings.windowState, true);
        // The applet options the file runs with win over those its window state recorded.
        m_document.setShowStartup(read.settings.showStartup);
        m_document.setStayOpen(read.settings.stayOpen);
        std::optional<QVariantMap>& pending = m_document.m_windowState->pendingWindowState();
        if (pending) {
            pending->insert(QStringLiteral("showStartup"), read.settings.showStartup);
            pending->insert(QStringLiteral("stayOpen"), read.settings.stayOpen);
        }
        // The source range an open request named is what the window shows selected. Its
        // offsets are the component's: they become editor offsets now that the source shows.
        if (errorRange) {
            const int start = m_document.OSAToEditorOffset(errorRange->first);
            const int end = m_document.OSAToEditorOffset(errorRange->second);
            m_document.m_sourceErrorStart = start;
            m_document.m_sourceErrorLength = start < end ? end - start : 0;
            if (pending) {
                pending->insert(QStringLiteral("selectionLocation"), m_document.m_sourceErrorStart);
                pending->insert(QStringLiteral("selectionLength"), m_document.m_sourceErrorLength);
            }
            m_document.setSelectedRange(m_document.m_sourceErrorStart, m_document.m_sourceErrorStart + m_document.m_sourceErrorLength);
        }
        if (!wasEdited)
            m_document.updateChangeCount(ScriptDocumentBase::ChangeCleared);
        // Recovered or converted source is a change the user has yet to save; a converted
        // file is never written over in the format it no longer has, and a script whose
        // source was recovered (perhaps out of date) never over the script it came from
        // unasked: the first Save of either asks for a file.
        if (read.dirty || converted) {
            m_document.updateChangeCount(ScriptDocumentBase::ChangeDone);
            m_document.setUntitledAfterRead(true);
        }

        if (compiled && m_document.isAppleScript() && QVX::CurrentAppleEventAllowsUI() &&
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
                *error = AppKit::Document::alreadyReportedError();
            return false;
        }
        // A file that holds no script (an application's bare executable, any other file)
        // is refused: opened as text, one Save would write text over it.
        if (error) {
            const QString name = QFileInfo(url.path()).fileName();
            if (status == kNotAScriptErr)
                *error = ScriptDocumentBase::tr("The file “%1” is not a script.").arg(name);
            else if (status == errOSABadStorageType || status == errOSACorruptData)
                *error = ScriptDocumentBase::tr("The script “%1” is damaged and cannot be read (error %2).").arg(name).arg(status);
            else
                *error = QString::fromStdU16String(GetErrorText(status));
        }
        return false;
    } catch (...) {
        if (error)
            *error = ScriptDocumentBase::tr("The file could not be read.");
        return false;
    }
}

ScriptReading::LaunchAnswer ScriptReading::askBeforeLaunchingApplications(const QUrl& url, const QByteArray& stored)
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
            ScriptDocumentFile probe(m_document);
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
            m_document.m_model->ForgetScript();
            m_document.setSourceString(recovered);
            m_document.m_compiled = false;
            return LaunchAnswer::OpenAsText;
        }
        return LaunchAnswer::Continue;
    } catch (...) {
        // The check never stands in the way of an open.
        return LaunchAnswer::Continue;
    }
}

std::optional<std::pair<SInt32, SInt32>> ScriptReading::sourceErrorRangeOfEvent()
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
