#include "Utilities/ExternalEditor/ExternalEditor.h"

#include "MacToolboxLib/Applications.h"
#include "MacToolboxLib/CFileSpec.h"

#include "AppKit/Application.h"
#include "AppleEvents/AEConstants.h"
#include "AppleEvents/AEDataModel.h"
#include "AppleEvents/AEHandlers.h"
#include "AppleEvents/AESend.h"
#include "CarbonCore/FourCharCode.h"
#include "Files/BundleFiles.h"
#include "Files/Folders.h"
#include "Foundation/Bundle.h"
#include "Foundation/MainThread.h"
#include "Foundation/SystemLog.h"
#include "Foundation/UserDefaults.h"
#include "Processes/LaunchServices.h"
#include "Processes/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

constexpr AEEventClass kODBEditorSuite = FOUR_CHAR_CODE("R*ch");
constexpr AEEventID kAEModifiedFile = FOUR_CHAR_CODE("FMod");
constexpr AEEventID kAEClosedFile = FOUR_CHAR_CODE("FCls");
constexpr AEKeyword keyFileSender = FOUR_CHAR_CODE("FSnd");
constexpr AEKeyword keyFileCustomPath = FOUR_CHAR_CODE("Burl");
constexpr AEKeyword keyPosition = FOUR_CHAR_CODE("kpos");

const QString kEditorKey = QStringLiteral("ODBEditorBundleID");

// Process-wide state; the main thread's alone.
QHash<QString, ExternalEdit>& Edits()
{
    static QHash<QString, ExternalEdit> edits;
    return edits;
}

QSet<QString>& ModifiedFiles()
{
    static QSet<QString> files;
    return files;
}

int sTempFileCounter = 0;
bool sHandlersInstalled = false;

QString OwnBundleID()
{
    const auto bundle = Foundation::Bundle::MainBundle();
    const QString identifier = bundle ? bundle->Identifier() : QString();
    return identifier.isEmpty() ? QStringLiteral("com.qvx.traceleaf") : identifier;
}

bool ApplicationExists(const QString& bundleID)
{
    CFileSpec application;
    return !bundleID.isEmpty() && FindApplicationNoThrow(bundleID, application) == noErr;
}

bool IsRunning(const QString& bundleID)
{
    for (const Processes::ProcessEntry& entry : Processes::RunningProcesses())
        if (entry.bundleIdentifier == bundleID && !entry.eventSocketPath.isEmpty())
            return true;
    return false;
}

void Beep()
{
    Foundation::PerformOnMainThread([] {
        if (AppKit::App())
            AppKit::App()->beep();
    }, false);
}

// The path an editor event names, standardized: "." and ".." resolved and a leading
// "/private" dropped when the shorter path exists. Empty when the event names no file.
QString PathOfEvent(const AppleEvent* event)
{
    AEDesc url{typeNull, nullptr};
    if (AEGetParamDesc(event, keyDirectObject, typeFileURL, &url) != noErr)
        return {};
    QByteArray bytes(AEGetDescDataSize(&url), Qt::Uninitialized);
    AEGetDescData(&url, bytes.data(), bytes.size());
    AEDisposeDesc(&url);
    const QUrl fileURL(QString::fromUtf8(bytes));
    if (!fileURL.isLocalFile())
        return {};
    QString path = QDir::cleanPath(fileURL.toLocalFile());
    const QString privatePrefix = QStringLiteral("/private/");
    if (path.startsWith(privatePrefix) && QFileInfo::exists(path.mid(8)))
        path = path.mid(8);
    return path;
}

// The edit an editor event is about; its key in the edit table goes into `key`. Answers -1708
// in the reply when there is none.
ExternalEdit* FindEdit(const AppleEvent* event, AppleEvent* reply, QString& key)
{
    const QString path = PathOfEvent(event);
    if (!path.isEmpty()) {
        key = ExternalEditor::editKey(path);
        if (auto found = Edits().find(key); found != Edits().end())
            return &found.value();
        key = QStringLiteral("/private") + path;
        if (auto found = Edits().find(key); found != Edits().end())
            return &found.value();
    }
    SInt32 notHandled = errAEEventNotHandled;
    if (reply && reply->descriptorType != typeNull)
        AEPutParamPtr(reply, keyErrorNumber, typeSInt32, &notHandled, sizeof notHandled);
    return nullptr;
}

// The whole file as UTF-16 (its byte-order mark honoured, big-endian without one); none when
// it cannot be read or is not UTF-16.
std::optional<QString> ReadUTF16File(const QString& path)
{
    std::string read;
    if (Files::ReadRegularFile(QFile::encodeName(path).toStdString(), Files::BundleFileLimits::kDocument, read) != noErr)
        return std::nullopt;
    const QByteArray bytes = QByteArray::fromStdString(read);
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    QStringDecoder::Encoding encoding = QStringDecoder::Utf16BE;
    if (bytes.startsWith("\xFF\xFE"))
        encoding = QStringDecoder::Utf16LE;
    QStringDecoder decoder(encoding, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

OSErr HandleModifiedFileEvent(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    QString key;
    ExternalEdit* edit = FindEdit(event, reply, key);
    if (!edit)
        return noErr;
    QObject* delegate = edit->delegate;
    const QString fileName = edit->fileName;
    std::optional<QString> text;
    const bool takes = delegate &&
                       delegate->metaObject()->indexOfMethod("editorEditorDidModifyString(QString,QVariant)") >= 0;
    if (takes)
        text = ReadUTF16File(fileName);
    if (takes && text) {
        ModifiedFiles().remove(key);
        QMetaObject::invokeMethod(delegate, "editorEditorDidModifyString", Qt::DirectConnection, Q_ARG(QString, *text),
                                  Q_ARG(QVariant, edit->context));
    } else {
        // Nobody took the change: the file stays when the editor closes it.
        ModifiedFiles().insert(key);
        if (AppKit::App())
            AppKit::App()->beep();
    }
    return noErr;
}

OSErr HandleClosedFileEvent(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    QString key;
    ExternalEdit* edit = FindEdit(event, reply, key);
    if (!edit)
        return noErr;
    const ExternalEdit ended = *edit;
    // The edit leaves the table before its client hears of the close, so that the client may
    // start another at once.
    Edits().remove(key);
    if (Edits().isEmpty())
        ExternalEditor::removeODBEventHandlers();
    if (ended.delegate && ended.delegate->metaObject()->indexOfMethod("externalEditorDidClose(QVariant)") >= 0)
        QMetaObject::invokeMethod(ended.delegate, "externalEditorDidClose", Qt::DirectConnection,
                                  Q_ARG(QVariant, ended.context));
    if (!ModifiedFiles().contains(key)) {
        QFile::remove(ended.fileName);
        // Coming to the front is a courtesy.
        ActivateThisApplicationNoThrow();
    } else {
        if (QFileInfo::exists(ended.fileName))
            Processes::OpenWithSystemOpener(QUrl::fromLocalFile(QFileInfo(ended.fileName).absolutePath()));
        ModifiedFiles().remove(key);
    }
    return noErr;
}

}  // namespace

const QStringList& ExternalEditor::knownEditorBundleIDs()
{
    static const QStringList identifiers = {QStringLiteral("com.barebones.bbedit"), QStringLiteral("com.barebones.textwrangler"),
                                            QStringLiteral("com.macromates.textmate")};
    return identifiers;
}

QString ExternalEditor::editKey(const QString& path)
{
    return path.normalized(QString::NormalizationForm_C);
}

bool ExternalEditor::externalEditString(const QString& text, const QString& title, int startingLine, QObject* delegate,
                                        const QVariant& context)
{
    assert(delegate && "externalEditString: no view specified");
    if (!delegate)
        return false;
    const QString fileName = tempFileForEditingString(text);
    if (fileName.isEmpty())
        return false;
    ExternalEdit edit;
    edit.string = text;
    edit.delegate = delegate;
    edit.fileName = fileName;
    edit.line = startingLine;
    edit.title = title.isNull() ? QString(QLatin1String("")) : title;
    edit.context = context;
    Edits().insert(editKey(fileName), edit);
    if (Edits().size() == 1)
        setODBEventHandlers();
    std::thread([edit] { asyncEditStringWithOptions(edit); }).detach();
    return true;
}

void ExternalEditor::abortExternalEditorForDelegate(QObject* delegate)
{
    Edits().removeIf([delegate](const auto& entry) { return entry.value().delegate == delegate; });
    if (Edits().isEmpty())
        removeODBEventHandlers();
}

QString ExternalEditor::editorBundleID()
{
    QString candidate = Foundation::UserDefaults::standardUserDefaults().stringForKey(kEditorKey);
    if (candidate.isEmpty()) {
        const std::vector<Processes::ProcessEntry> running = Processes::RunningProcesses();
        for (auto entry = running.rbegin(); entry != running.rend() && candidate.isEmpty(); ++entry)
            if (knownEditorBundleIDs().contains(entry->bundleIdentifier))
                candidate = entry->bundleIdentifier;
    }
    if (!candidate.isEmpty() && ApplicationExists(candidate))
        return candidate;
    for (const QString& known : knownEditorBundleIDs())
        if (ApplicationExists(known))
            return known;
    return {};
}

QString ExternalEditor::editorDisplayName()
{
    return editorDisplayNameForBundleID(editorBundleID());
}

QString ExternalEditor::editorDisplayNameForBundleID(const QString& bundleID)
{
    if (bundleID.isEmpty())
        return QStringLiteral("External Editor");
    CFileSpec application;
    QString name;
    if (FindApplicationNoThrow(bundleID, application) != noErr || LSCopyDisplayNameForRef(&application, &name) != noErr)
        return QStringLiteral("External Editor");
    return name;
}

QString ExternalEditor::launchEditor()
{
    const QString bundleID = editorBundleID();
    if (bundleID.isEmpty())
        return {};
    if (IsRunning(bundleID) && ActivateAnApplication(bundleID))
        return bundleID;
    try {
        LaunchAnApplication(bundleID, true, false);
    } catch (...) {
        return {};
    }
    // The editor takes events once it has registered its port.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!IsRunning(bundleID)) {
        if (std::chrono::steady_clock::now() > deadline)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return bundleID;
}

QString ExternalEditor::tempFileForEditingString(const QString& text)
{
    // The user's private temporary folder (made 0700 when missing; refused when it is not a
    // folder of ours). Names are never reused: an existing file (or link) of the name makes
    // the next number be tried, and nothing is written through a link.
    FSRef folderRef;
    if (FSFindFolder(kUserDomain, kTemporaryFolderType, true, &folderRef) != noErr)
        return {};
    const QString folder = QString::fromStdString(CFileSpec(folderRef).GetPath());
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        ++sTempFileCounter;
        const QString name = QStringLiteral("ODBEditor-%1-%2.txt").arg(OwnBundleID()).arg(sTempFileCounter, 6, 10, QLatin1Char('0'));
        const QString path = folder + QLatin1Char('/') + name;
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        qsizetype written = 0;
        while (written < bytes.size()) {
            const ssize_t count = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            written += count;
        }
        const bool ok = written == bytes.size() && ::close(fd) == 0;
        if (!ok) {
            ::unlink(QFile::encodeName(path).constData());
            return {};
        }
        return path;
    }
    return {};
}

void ExternalEditor::setODBEventHandlers()
{
    AEInstallEventHandler(kODBEditorSuite, kAEModifiedFile, NewAEEventHandlerUPP(HandleModifiedFileEvent), 0, false);
    AEInstallEventHandler(kODBEditorSuite, kAEClosedFile, NewAEEventHandlerUPP(HandleClosedFileEvent), 0, false);
    sHandlersInstalled = true;
}

void ExternalEditor::removeODBEventHandlers()
{
    AERemoveEventHandler(kODBEditorSuite, kAEModifiedFile, NewAEEventHandlerUPP(HandleModifiedFileEvent), false);
    AERemoveEventHandler(kODBEditorSuite, kAEClosedFile, NewAEEventHandlerUPP(HandleClosedFileEvent), false);
    sHandlersInstalled = false;
}

bool ExternalEditor::handlersInstalled()
{
    return sHandlersInstalled;
}

int ExternalEditor::editCount()
{
    return int(Edits().size());
}

void ExternalEditor::asyncEditStringWithOptions(const ExternalEdit& edit)
{
    const QString bundleID = launchEditor();
    if (bundleID.isEmpty())
        return;
    const QByteArray target = bundleID.toUtf8();
    AEAddressDesc address{typeNull, nullptr};
    AppleEvent event{typeNull, nullptr};
    AppleEvent reply{typeNull, nullptr};
    if (AECreateDesc(typeApplicationBundleID, target.constData(), target.size(), &address) != noErr)
        return;
    OSErr status = AECreateAppleEvent(kCoreEventClass, kAEOpenDocuments, &address, kAutoGenerateReturnID,
                                      kAnyTransactionID, &event);
    AEDisposeDesc(&address);
    if (status != noErr)
        return;
    const QByteArray url = QUrl::fromLocalFile(edit.fileName).toString(QUrl::FullyEncoded).toUtf8();
    AEPutParamPtr(&event, keyDirectObject, typeFileURL, url.constData(), url.size());
    OSType type = 0;
    OSType creator = 0;
    if (const auto bundle = Foundation::Bundle::MainBundle())
        bundle->GetPackageInfo(type, creator);
    AEPutParamPtr(&event, keyFileSender, typeType, &creator, sizeof creator);
    if (edit.line != 0) {
        // The suite's selection record: the line (clamped to what it holds) in bytes 2-3.
        unsigned char position[20] = {};
        const SInt16 line = SInt16(std::clamp(edit.line, -32768, 32767));
        std::memcpy(position + 2, &line, sizeof line);
        AEPutParamPtr(&event, keyPosition, FOUR_CHAR_CODE("????"), position, sizeof position);
    }
    if (!edit.title.isEmpty())
        AEPutParamPtr(&event, keyFileCustomPath, typeUnicodeText, edit.title.utf16(), edit.title.size() * 2);
    status = AESend(&event, &reply, kAEWaitReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr);
    if (status == noErr) {
        SInt32 error = 0;
        DescType actual = 0;
        Size size = 0;
        if (AEGetParamPtr(&reply, keyErrorNumber, typeSInt32, &actual, &error, sizeof error, &size) == noErr && error != 0) {
            Foundation::SystemLog("%s error %d", "asyncEditStringWithOptions:", int(error));
            Beep();
        }
    }
    AEDisposeDesc(&event);
    AEDisposeDesc(&reply);
}
