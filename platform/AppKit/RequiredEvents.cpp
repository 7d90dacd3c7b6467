/*
 * Connects the standard Apple events (open, reopen, open documents, quit, activate) to the shared
 * Application, its delegate and its document controller. Handlers get the application as their
 * refcon and check it against the shared one before use. A program's own start takes the same
 * path: ProcessLaunchEvent() turns launch parameters or the command line into events and processes
 * them in this program, so the handlers must be installed before it is called. HandLaunchTo()
 * sorts the arguments the same way but sends the requests to a process already running.
 */
#include "AppKit/RequiredEvents.h"

#include "AppKit/Application.h"
#include "AppKit/DocumentController.h"
#include "AppleEvents/AEConstants.h"
#include "AppleEvents/AEFlatten.h"
#include "AppleEvents/AEHandlers.h"
#include "AppleEvents/AELaunchRequests.h"
#include "AppleEvents/AESend.h"
#include "CarbonCore/MacErrors.h"
#include "Files/FileCoercions.h"
#include "Processes/Processes.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaMethod>
#include <QUrl>
#include <QWidget>
#include <string>
#include <vector>

namespace AppKit {
namespace {

constexpr AEEventClass kCoreEventClass = FOUR_CHAR_CODE("aevt");
constexpr AEEventID kOpenApplication = FOUR_CHAR_CODE("oapp");
constexpr AEEventID kOpenDocuments = FOUR_CHAR_CODE("odoc");
constexpr AEEventID kReopenApplication = FOUR_CHAR_CODE("rapp");
constexpr AEEventID kQuitApplication = FOUR_CHAR_CODE("quit");
constexpr AEEventClass kMiscellaneousClass = FOUR_CHAR_CODE("misc");
constexpr AEEventID kActivate = FOUR_CHAR_CODE("actv");
constexpr AEKeyword kDirectObject = FOUR_CHAR_CODE("----");
constexpr DescType kFileURL = FOUR_CHAR_CODE("furl");
constexpr DescType kList = FOUR_CHAR_CODE("list");

std::vector<std::string> Utf8(const QStringList& texts)
{
    std::vector<std::string> bytes;
    bytes.reserve(std::size_t(texts.size()));
    for (const QString& text : texts)
        bytes.push_back(text.toStdString());
    return bytes;
}

// The pointer is only compared until it proves to be the shared application, so a refcon left from
// an earlier one is not followed; the handler then answers errAEEventNotHandled.
Application* applicationOf(SRefCon refcon)
{
    auto* application = reinterpret_cast<Application*>(refcon);
    return application == Application::shared() ? application : nullptr;
}

// Looks the method up in the meta-object, so only signals, slots and invokable methods count. The
// signature is normalised first because indexOfMethod() compares it exactly.
bool delegateHas(QObject* delegate, const char* signature)
{
    return delegate &&
           delegate->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(signature).constData()) >= 0;
}

// Opens an untitled document when the delegate agrees (or has no say).
void openUntitledFile(Application* application)
{
    QObject* delegate = application->delegate();
    bool should = true;
    if (delegateHas(delegate, "applicationShouldOpenUntitledFile(QObject*)"))
        QMetaObject::invokeMethod(delegate, "applicationShouldOpenUntitledFile", Qt::DirectConnection,
                                  Q_RETURN_ARG(bool, should), Q_ARG(QObject*, application));
    if (!should)
        return;
    // A delegate with this method takes the task over: the document controller is not tried,
    // whatever the answer. Without it, an untitled document needs a controller with a default
    // type.
    if (delegateHas(delegate, "applicationOpenUntitledFile(QObject*)")) {
        bool opened = false;
        QMetaObject::invokeMethod(delegate, "applicationOpenUntitledFile", Qt::DirectConnection,
                                  Q_RETURN_ARG(bool, opened), Q_ARG(QObject*, application));
        return;
    }
    DocumentController* documents = application->documentController();
    if (documents && !documents->defaultType().isEmpty())
        documents->openUntitledDocumentAndDisplay(true, nullptr);
}

OSErr HandleOpenApplication(const AppleEvent*, AppleEvent*, SRefCon refcon)
{
    Application* application = applicationOf(refcon);
    if (!application)
        return errAEEventNotHandled;
    if (!application->reopenedAutosavedDocuments())
        openUntitledFile(application);
    return noErr;
}

// The delegate's applicationOpenFiles: the words of a file it could not open, or empty (also
// from a delegate whose method answers nothing).
QString openFilesThroughDelegate(QObject* delegate, Application* application, const QStringList& paths)
{
    const QMetaObject* meta = delegate->metaObject();
    const QByteArray signature = QMetaObject::normalizedSignature("applicationOpenFiles(QObject*,QStringList)");
    const QMetaMethod method = meta->method(meta->indexOfMethod(signature.constData()));
    QString failure;
    // Q_RETURN_ARG must match the method's real return type or the call fails, so a delegate
    // returning anything but QString is called without one and its result counts as success. The
    // caller must have checked that the method exists, because meta->method() needs a valid index.
    if (method.returnMetaType() == QMetaType::fromType<QString>())
        QMetaObject::invokeMethod(delegate, "applicationOpenFiles", Qt::DirectConnection, Q_RETURN_ARG(QString, failure),
                                  Q_ARG(QObject*, application), Q_ARG(QStringList, paths));
    else
        QMetaObject::invokeMethod(delegate, "applicationOpenFiles", Qt::DirectConnection,
                                  Q_ARG(QObject*, application), Q_ARG(QStringList, paths));
    return failure;
}

// A request that could not open a file fails, with the words of why.
OSErr answerOpenFailure(AppleEvent* reply, const QString& failure)
{
    if (failure.isEmpty())
        return noErr;
    // Without a real reply event there is nowhere to put the words, and the result code alone
    // tells of the failure.
    if (reply && reply->descriptorType == typeAppleEvent) {
        const QByteArray words = failure.toUtf8();
        AEPutParamPtr(reply, keyErrorString, typeUTF8Text, words.constData(), Size(words.size()));
    }
    return errAEEventFailed;
}

OSErr HandleOpenDocuments(const AppleEvent* event, AppleEvent* reply, SRefCon refcon)
{
    Application* application = applicationOf(refcon);
    if (!application || !event)
        return errAEEventNotHandled;
    const QStringList paths = PathsOfOpenDocumentsEvent(*event);
    QObject* delegate = application->delegate();
    if (delegateHas(delegate, "applicationOpenFiles(QObject*,QStringList)"))
        return answerOpenFailure(reply, openFilesThroughDelegate(delegate, application, paths));
    QString failure;
    if (DocumentController* documents = application->documentController()) {
        for (const QString& path : paths) {
            QString error;
            // Every path is tried even after a failure, but only the first failure with words is
            // reported. If the second and third of three paths fail, the reply carries the words
            // for the second. A failure without words adds nothing to the reply.
            if (documents->openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true, &error) || error.isEmpty()
                || !failure.isEmpty())
                continue;
            failure = DocumentController::cannotOpenMessage(path) + QLatin1Char(' ') + error;
        }
    }
    return answerOpenFailure(reply, failure);
}

OSErr HandleReopenApplication(const AppleEvent*, AppleEvent*, SRefCon refcon)
{
    Application* application = applicationOf(refcon);
    if (!application)
        return errAEEventNotHandled;
    // Windows that Hide put away are the program's windows: they come back, and no untitled
    // document is made in their place.
    application->unhide(nullptr);
    // Worked out after unhide(), so windows just brought back are included. Minimized ones are
    // not: with every window minimized this stays false and, unless the delegate declines, an
    // untitled document is asked for.
    bool hasVisibleWindows = false;
    for (QWidget* window : application->orderedWindows()) {
        if (window->isVisible() && !window->isMinimized())
            hasVisibleWindows = true;
    }
    QObject* delegate = application->delegate();
    bool handle = true;
    if (delegateHas(delegate, "applicationShouldHandleReopen(QObject*,bool)"))
        QMetaObject::invokeMethod(delegate, "applicationShouldHandleReopen", Qt::DirectConnection,
                                  Q_RETURN_ARG(bool, handle), Q_ARG(QObject*, application),
                                  Q_ARG(bool, hasVisibleWindows));
    if (handle && !hasVisibleWindows)
        openUntitledFile(application);
    // Reopened while it shows windows (started again from the desktop): its front window comes
    // forward.
    if (hasVisibleWindows) {
        for (QWidget* window : application->orderedWindows()) {
            if (window->isVisible() && !window->isMinimized()) {
                window->raise();
                window->activateWindow();
                break;
            }
        }
    }
    return noErr;
}

// activate: the program becomes the front process and shows itself (after Hide too).
OSErr HandleActivate(const AppleEvent*, AppleEvent*, SRefCon refcon)
{
    if (!applicationOf(refcon))
        return errAEEventNotHandled;
    ProcessSerialNumber self{0, kCurrentProcess};
    // If the process can't be brought to the front, the application is at least unhidden.
    if (SetFrontProcess(&self) != noErr)
        applicationOf(refcon)->unhide(nullptr);
    return noErr;
}

OSErr HandleQuitApplication(const AppleEvent*, AppleEvent*, SRefCon refcon)
{
    Application* application = applicationOf(refcon);
    if (!application)
        return errAEEventNotHandled;
    // Quitting goes through the terminate: action, and the sender gets noErr whatever comes of it.
    application->sendAction(QStringLiteral("terminate:"), application, application);
    return noErr;
}

// Installing and removing both walk this table, so an event added here is covered by both.
// Activate belongs to another event class and is handled beside it.
const struct {
    AEEventID id;
    AEEventHandlerProcPtr handler;
} kHandlers[] = {
    {kOpenApplication, HandleOpenApplication},
    {kOpenDocuments, HandleOpenDocuments},
    {kReopenApplication, HandleReopenApplication},
    {kQuitApplication, HandleQuitApplication},
};

}  // namespace

void RemoveRequiredEventHandlers()
{
    for (const auto& entry : kHandlers)
        AERemoveEventHandler(kCoreEventClass, entry.id, NewAEEventHandlerUPP(entry.handler), false);
    AERemoveEventHandler(kMiscellaneousClass, kActivate, NewAEEventHandlerUPP(HandleActivate), false);
}

// The application pointer travels as the refcon of each handler, which is how applicationOf() gets
// it back. The first failing installation ends the work with its error; handlers installed before
// it stay.
OSErr InstallRequiredEventHandlers(Application* application)
{
    Files::InstallFileCoercionHandlers();
    const auto refcon = reinterpret_cast<SRefCon>(application);
    for (const auto& entry : kHandlers) {
        if (OSErr err = AEInstallEventHandler(kCoreEventClass, entry.id, NewAEEventHandlerUPP(entry.handler), refcon, false))
            return err;
    }
    return AEInstallEventHandler(kMiscellaneousClass, kActivate, NewAEEventHandlerUPP(HandleActivate), refcon, false);
}

// Asking for a list also turns a single object into a list of one, so both forms of the event are
// read alike. Items that can't be read as file URLs are left out, and a missing direct object
// gives an empty result.
QStringList PathsOfOpenDocumentsEvent(const AppleEvent& event)
{
    QStringList paths;
    AEDescList list{};
    if (AEGetParamDesc(&event, kDirectObject, kList, &list) != noErr)
        return paths;
    long count = 0;
    AECountItems(&list, &count);
    for (long index = 1; index <= count; ++index) {
        AEKeyword keyword = 0;
        AEDesc url{};
        if (AEGetNthDesc(&list, index, kFileURL, &keyword, &url) != noErr)
            continue;
        QByteArray bytes(int(AEGetDescDataSize(&url)), '\0');
        AEGetDescData(&url, bytes.data(), bytes.size());
        AEDisposeDesc(&url);
        const QUrl fileURL = QUrl::fromEncoded(bytes);
        if (fileURL.isLocalFile()) {
            QString path = fileURL.toLocalFile();
            // /tmp/Folder/ becomes /tmp/Folder, while the length check keeps the root directory /
            // as it is.
            if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
                path.chop(1);
            paths.append(path);
        }
    }
    AEDisposeDesc(&list);
    return paths;
}

OSErr MakeOpenDocumentsEvent(const QStringList& paths, AppleEvent* event)
{
    return MakeOpenDocumentsEventTo(paths, nullptr, event);
}

OSErr MakeOpenDocumentsEventTo(const QStringList& paths, const AEAddressDesc* target, AppleEvent* event)
{
    return AEMakeOpenDocumentsEvent(Utf8(paths), target, event);
}

namespace {

// A launch argument that is a URL of another scheme than file (an "applescript:" link the
// desktop hands over); one letter before the colon is no scheme.
bool IsNonFileURL(const QString& argument)
{
    const QUrl url(argument, QUrl::StrictMode);
    return url.isValid() && url.scheme().size() > 1 && url.scheme() != QLatin1String("file");
}

// The files and links named on a command line (options beginning with "-" left out): the
// desktop passes files as paths or file URLs, and links as their URLs.
struct LaunchArguments {
    QStringList paths;
    QStringList urls;
};

// An argument such as --debug is dropped, and notes.txt, which has no scheme, stays a path as
// given. The test for file: comes first so that such URLs are decoded into paths, where %20
// becomes a space.
LaunchArguments SortLaunchArguments(const QStringList& arguments)
{
    LaunchArguments sorted;
    for (const QString& argument : arguments) {
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')))
            continue;
        if (argument.startsWith(QLatin1String("file:")))
            sorted.paths.append(QUrl(argument).toLocalFile());
        else if (IsNonFileURL(argument))
            sorted.urls.append(argument);
        else
            sorted.paths.append(argument);
    }
    return sorted;
}

// The reply is dropped, so a failure shows only in the result code and any words a handler put
// into the reply are lost. The caller keeps the event and disposes of it.
OSErr ProcessEvent(const AppleEvent& event)
{
    AppleEvent reply{};
    const OSErr err = AEProcessAppleEvent(&event, &reply);
    AEDisposeDesc(&reply);
    return err;
}

}  // namespace

OSErr ProcessLaunchEvent(const QStringList& arguments)
{
    AppleEvent event{};
    OSErr err = noErr;
    UInt32 eventClass = 0, eventID = 0;
    QByteArray message;
    QStringList urls;
    bool namedSomething = true;  // files or links, rather than a plain start
    // Launch parameters win over the command line, which is then not read at all. A message holds
    // a whole flattened event; without one, a bare event is made from the class and ID.
    if (Processes::GetLaunchParameters(eventClass, eventID, message)) {
        namedSomething = !(eventClass == kCoreEventClass && eventID == kOpenApplication);
        if (!message.isEmpty())
            err = AEUnflattenDesc(message.constData(), message.size(), &event);
        else
            err = AECreateAppleEvent(eventClass, eventID, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &event);
    } else {
        const LaunchArguments sorted = SortLaunchArguments(arguments);
        const QStringList& paths = sorted.paths;
        urls = sorted.urls;
        // Files and links can come together: the open documents event is processed first, then one
        // event for each link. With links alone no event is made here, dataHandle stays null, and
        // the check below skips processing. With neither, it is a plain start.
        if (!paths.isEmpty())
            err = MakeOpenDocumentsEvent(paths, &event);
        else if (urls.isEmpty()) {
            namedSomething = false;
            err = AECreateAppleEvent(kCoreEventClass, kOpenApplication, nullptr, kAutoGenerateReturnID,
                                     kAnyTransactionID, &event);
        }
    }
    if (err)
        return err;
    if (event.dataHandle) {
        err = ProcessEvent(event);
        AEDisposeDesc(&event);
    }
    // A link the program was started for arrives as the event a running program gets for it.
    for (const QString& url : urls) {
        AppleEvent getURL{};
        if (AEMakeGetURLEvent(url.toStdString(), nullptr, &getURL) == noErr)
            err = ProcessEvent(getURL);
        AEDisposeDesc(&getURL);
    }
    // Files or links that could not be opened leave nothing on screen, and a program without a
    // window cannot be reached: it starts as it does with nothing to open.
    Application* application = Application::shared();
    // A plain start is left out because its open application event has already dealt with the
    // untitled document.
    if (namedSomething && application && !application->showsWorkingWindow())
        openUntitledFile(application);
    return err;
}

// Uses the same sorting as a fresh start, so both treat an argument alike.
OSErr HandLaunchTo(pid_t running, const QStringList& arguments)
{
    const LaunchArguments sorted = SortLaunchArguments(arguments);
    return AESendLaunchRequests(running, Utf8(sorted.paths), Utf8(sorted.urls), kAEDefaultTimeout);
}

}  // namespace AppKit
