// The applet shell: the program every saved applet and droplet runs. It finds its script
// beside itself (the 'scpt' 128 resource of its own file, or Contents/Resources/Scripts/
// main.scpt when it runs inside an application package), loads it through the generic
// scripting component and runs it: the documents it was started with go to the script's
// `open` handler, otherwise the script runs. A stay-open applet then waits for Apple events
// ('odoc' to its `open` handler, 'quit', and any other event to the script's handler for it,
// answered in the reply), calling its `idle` handler meanwhile.
//
// Every applet enters itself among the running processes from its very start, before its
// start-up screen and whether it stays open or not: a program about to save over the applet's
// file then sees that it runs and asks first. A 'quit' that comes while the start-up screen is
// up ends the applet as its Quit button does; one that comes while the script runs lets the
// run end, and the applet then quits instead of staying open.
//
// Settings kept with the script: 'spsh' 0 (present: no start-up screen), 'pref' 128 (the
// stay-open choice, a big-endian 16-bit value: 2 quits, 1 or 3 stays open) and the
// description 'TEXT' 1128 shown on the start-up screen. Errors are shown in an alert.
#include "AppKit/Alert.h"
#include "Application/ScriptInteraction.h"
#include "AppleEvents/AEHandlers.h"
#include "AppleEvents/AEReceive.h"
#include "CarbonCore/MacMemory.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TextEncodings.h"
#include "Files/BundleFiles.h"
#include "Files/Files.h"
#include "Files/Resources.h"
#include "Foundation/MainThread.h"
#include "OSA/OSA.h"

#include <QApplication>
#include <QMessageBox>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr OSType kScriptType = FOUR_CHAR_CODE("scpt");
constexpr OSType kNoStartupType = FOUR_CHAR_CODE("spsh");
constexpr OSType kPreferencesType = FOUR_CHAR_CODE("pref");
constexpr OSType kTextType = FOUR_CHAR_CODE("TEXT");
constexpr ResID kDescriptionID = 1128;
constexpr quint16 kQuitsValue = 2;
constexpr int kDefaultIdleSeconds = 30;

// What the applet keeps beside its script.
struct AppletContents {
    QByteArray script;
    bool showStartup = true;
    bool stayOpen = false;
    QString description;
    QString name;
    // The application the process shows itself as: the package, or the applet file.
    std::string path;
};

// The bytes of a resource of the current resource file; nullopt when there is none.
std::optional<QByteArray> ResourceBytes(OSType type, ResID id)
{
    Handle handle = Get1Resource(type, id);
    if (!handle)
        return std::nullopt;
    QByteArray bytes(*handle, int(GetHandleSize(handle)));
    ReleaseResource(handle);
    return bytes;
}

QString SystemText(const QByteArray& bytes)
{
    std::u16string text;
    if (CarbonCore::DecodeText(std::string_view(bytes.constData(), size_t(bytes.size())),
                               CarbonCore::SystemTextEncoding(), text) != noErr)
        return QString::fromLatin1(bytes);
    QString result = QString::fromStdU16String(text);
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

// Reads the launch settings (and the description) from an open resource file.
void ReadSettings(AppletContents& contents)
{
    contents.showStartup = !ResourceBytes(kNoStartupType, 0).has_value();
    const std::optional<QByteArray> preference = ResourceBytes(kPreferencesType, 128);
    contents.stayOpen = preference && preference->size() >= 2 &&
                        ((quint8((*preference)[0]) << 8) | quint8((*preference)[1])) != kQuitsValue;
    if (const std::optional<QByteArray> description = ResourceBytes(kTextType, kDescriptionID))
        contents.description = SystemText(*description);
}

// The applet the shell runs as: the package it lies in, else its own file. Returns the
// status of the first failure.
OSStatus ReadApplet(const fs::path& executable, AppletContents& contents)
{
    const fs::path macOS = executable.parent_path();
    const fs::path package = macOS.parent_path().parent_path();
    if (macOS.filename() == "MacOS" && macOS.parent_path().filename() == "Contents" &&
        package.extension() == ".app") {
        contents.name = QString::fromStdString(package.stem().string());
        contents.path = package.string();
        std::string script;
        switch (Files::ReadBundleFile(package.string(), (package / "Contents/Resources/Scripts/main.scpt").string(),
                                      Files::BundleFileLimits::kDocument, script)) {
        case noErr:
            break;
        case fsDataTooBigErr:
            return memFullErr;
        default:
            return fnfErr;
        }
        contents.script = QByteArray::fromStdString(script);
        // The launch settings are in the resource file named after the executable.
        const fs::path resources =
            package / "Contents/Resources" / (executable.filename().string() + ".rsrc");
        FSRef ref;
        if (FSPathMakeRef(reinterpret_cast<const UInt8*>(resources.c_str()), &ref, nullptr) == noErr) {
            ResFileRefNum file = kResFileNotOpened;
            if (FSOpenResourceFile(&ref, 0, nullptr, fsRdPerm, &file) == noErr) {
                ReadSettings(contents);
                CloseResFile(file);
            }
        }
        return noErr;
    }
    contents.name = QString::fromStdString(executable.filename().string());
    contents.path = executable.string();
    FSRef ref;
    if (const OSStatus status = FSPathMakeRef(reinterpret_cast<const UInt8*>(executable.c_str()), &ref, nullptr))
        return status;
    const ResFileRefNum file = FSOpenResFile(&ref, fsRdPerm);
    if (file == kResFileNotOpened)
        return ResError() != noErr ? OSStatus(ResError()) : OSStatus(resFNotFound);
    const std::optional<QByteArray> script = ResourceBytes(kScriptType, 128);
    ReadSettings(contents);
    CloseResFile(file);
    if (!script)
        return resNotFound;
    contents.script = *script;
    return noErr;
}

class Applet {
public:
    Applet(ComponentInstance component, AppletContents contents)
        : mComponent(component), mContents(std::move(contents))
    {
    }
    ~Applet() { OSADispose(mComponent, mScript); }

    bool Load()
    {
        AEDesc stored;
        AECreateDesc(kScriptType, mContents.script.constData(), Size(mContents.script.size()), &stored);
        const OSAError status = OSALoad(mComponent, &stored, kOSAModeNull, &mScript);
        AEDisposeDesc(&stored);
        return Check(status);
    }

    // The start-up screen; false when the user chose Quit, or the applet was asked to quit.
    bool ShowStartup()
    {
        if (mQuitRequested)
            return false;
        if (!mContents.showStartup)
            return true;
        AppKit::Alert alert;
        alert.box()->setWindowTitle(mContents.name);
        alert.setAlertStyle(AppKit::Alert::Style::Informational);
        alert.setMessageText(mContents.name);
        alert.setInformativeText(mContents.description);
        alert.addButtonWithTitle(QStringLiteral("Run"));
        alert.addButtonWithTitle(QStringLiteral("Quit"));
        mStartupScreen = &alert;
        const int choice = alert.runModal();
        mStartupScreen = nullptr;
        return choice == AppKit::AlertFirstButtonReturn && !mQuitRequested;
    }

    // Asked to quit before it waits for events: the start-up screen, when it is up, ends as
    // its Quit button ends it; a script that runs runs to its end, and the applet then quits.
    void RequestQuit()
    {
        mQuitRequested = true;
        if (mStartupScreen)
            mStartupScreen->pressButton(AppKit::AlertSecondButtonReturn);
    }
    bool QuitRequested() const { return mQuitRequested; }

    // Runs the script, or its open handler with the documents.
    void Start(const QStringList& documents)
    {
        OSAID result = kOSANullScript;
        if (documents.isEmpty()) {
            Check(OSAExecute(mComponent, mScript, kOSANullScript, kOSAModeCanInteract, &result));
        } else {
            AppleEvent event;
            AEDescList list;
            AECreateAppleEvent(kCoreEventClass, kAEOpenDocuments, nullptr, kAutoGenerateReturnID, kAnyTransactionID,
                               &event);
            AECreateList(nullptr, 0, false, &list);
            for (const QString& document : documents) {
                const QByteArray url =
                    QUrl::fromLocalFile(QFileInfo(document).absoluteFilePath()).toEncoded();
                AEPutPtr(&list, 0, typeFileURL, url.constData(), Size(url.size()));
            }
            AEPutParamDesc(&event, keyDirectObject, &list);
            AEDisposeDesc(&list);
            HandleEvent(event);
            AEDisposeDesc(&event);
        }
        OSADispose(mComponent, result);
    }

    // An event for the script: its handler runs; one the script has no handler for is
    // ignored.
    void HandleEvent(const AppleEvent& event)
    {
        OSAID result = kOSANullScript;
        const OSAError status = OSAExecuteEvent(mComponent, &event, mScript, kOSAModeCanInteract, &result);
        if (status != errAEEventNotHandled)
            Check(status);
        OSADispose(mComponent, result);
    }

    // Any other event another program sends: the script's handler for it runs (a handler named
    // by the event's raw codes, one in an application's terms, or a subroutine called by name),
    // and its result or error goes back in the reply.
    OSErr DoEvent(const AppleEvent& event, AppleEvent& reply)
    {
        return OSErr(OSADoEvent(mComponent, &event, mScript, kOSAModeCanInteract, &reply));
    }

    // Calls the idle handler: the seconds until the next call.
    int Idle()
    {
        AppleEvent event;
        AECreateAppleEvent(FOUR_CHAR_CODE("misc"), FOUR_CHAR_CODE("idle"), nullptr, kAutoGenerateReturnID,
                           kAnyTransactionID, &event);
        OSAID result = kOSANullScript;
        const OSAError status = OSAExecuteEvent(mComponent, &event, mScript, kOSAModeCanInteract, &result);
        AEDisposeDesc(&event);
        int seconds = kDefaultIdleSeconds;
        if (status == noErr && result != kOSANullScript) {
            AEDesc value;
            AEInitializeDesc(&value);
            SInt32 number = 0;
            if (OSACoerceToDesc(mComponent, result, typeSInt32, kOSAModeNull, &value) == noErr &&
                AEGetDescData(&value, &number, sizeof number) == noErr && number > 0)
                seconds = number;
            AEDisposeDesc(&value);
        } else if (status != errAEEventNotHandled) {
            Check(status);
        }
        OSADispose(mComponent, result);
        return seconds;
    }

    // The quit handler, when the script has one.
    void Quit()
    {
        AppleEvent event;
        AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, nullptr, kAutoGenerateReturnID, kAnyTransactionID,
                           &event);
        HandleEvent(event);
        AEDisposeDesc(&event);
    }

    bool StaysOpen() const { return mContents.stayOpen; }
    const QString& Name() const { return mContents.name; }
    const std::string& Path() const { return mContents.path; }

private:
    // Shows a failure in an alert; true when there was none. A script that stopped with
    // userCanceledErr (error number -128) shows nothing.
    bool Check(OSAError status)
    {
        if (status == noErr)
            return true;
        QString message;
        long number = status;
        if (status == errOSAScriptError) {
            AEDesc text, code;
            AEInitializeDesc(&text);
            AEInitializeDesc(&code);
            if (OSAScriptError(mComponent, kOSAErrorMessage, typeUnicodeText, &text) == noErr) {
                std::u16string chars(size_t(AEGetDescDataSize(&text)) / 2, u'\0');
                AEGetDescData(&text, chars.data(), Size(chars.size() * 2));
                message = QString::fromStdU16String(chars);
            }
            SInt32 value = 0;
            if (OSAScriptError(mComponent, kOSAErrorNumber, typeSInt32, &code) == noErr &&
                AEGetDescData(&code, &value, sizeof value) == noErr)
                number = value;
            AEDisposeDesc(&text);
            AEDisposeDesc(&code);
        }
        if (number == userCanceledErr)
            return false;
        if (message.isEmpty())
            message = QStringLiteral("The script could not be run.");
        AppKit::Alert alert;
        alert.box()->setWindowTitle(mContents.name);
        alert.setAlertStyle(AppKit::Alert::Style::Critical);
        alert.setMessageText(QStringLiteral("%1 (%2)").arg(message).arg(number));
        alert.setInformativeText(mContents.name);
        alert.addButtonWithTitle(QStringLiteral("OK"));
        alert.runModal();
        return false;
    }

    ComponentInstance mComponent;
    AppletContents mContents;
    OSAID mScript = kOSANullScript;
    AppKit::Alert* mStartupScreen = nullptr;
    bool mQuitRequested = false;
};

Applet* gApplet = nullptr;
// Set while a stay-open applet, its script run, waits for events.
bool gServing = false;
// Documents sent to a stay-open applet before it waits for events: they go to its open
// handler once it does, in the order they came.
std::vector<AppleEvent> gHeldOpenEvents;

void HandleHeldOpenEvents()
{
    std::vector<AppleEvent> held;
    held.swap(gHeldOpenEvents);
    for (AppleEvent& event : held) {
        if (gApplet)
            gApplet->HandleEvent(event);
        AEDisposeDesc(&event);
    }
}

void DisposeHeldOpenEvents()
{
    for (AppleEvent& event : gHeldOpenEvents)
        AEDisposeDesc(&event);
    gHeldOpenEvents.clear();
}

OSErr HandleOpenDocuments(const AppleEvent* event, AppleEvent*, SRefCon)
{
    if (!gApplet)
        return errAEEventNotHandled;
    if (gServing) {
        gApplet->HandleEvent(*event);
        return noErr;
    }
    // An applet that quits after its run takes no documents once it has started.
    if (!gApplet->StaysOpen())
        return errAEEventNotHandled;
    AppleEvent held;
    if (const OSErr status = AEDuplicateDesc(event, &held))
        return status;
    gHeldOpenEvents.push_back(held);
    return noErr;
}

OSErr HandleQuit(const AppleEvent*, AppleEvent*, SRefCon)
{
    if (!gServing) {
        if (gApplet)
            gApplet->RequestQuit();
        return noErr;
    }
    // The reply goes out before the loop ends.
    QTimer::singleShot(0, qApp, [] {
        if (gApplet)
            gApplet->Quit();
        QApplication::quit();
    });
    return noErr;
}

OSErr HandleIgnored(const AppleEvent*, AppleEvent*, SRefCon)
{
    return noErr;
}

// Events of the script's own handlers reach it once a stay-open applet waits for events.
OSErr HandleScriptEvent(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    if (!gApplet || !gServing)
        return errAEEventNotHandled;
    return gApplet->DoEvent(*event, *reply);
}


}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // Alerts logged and answered when the environment asks for it, as the program does.
    AppKit::Alert::installLogHookFromEnvironment();
    // The script's questions are asked in the applet's own windows, as the program asks them.
    InstallScriptInteraction();
    AESetMainThreadDispatcher(
        [](std::function<void()> work) { Foundation::PerformOnMainThread(std::move(work), false); });

    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    AppletContents contents;
    OSStatus status = error ? OSStatus(fnfErr) : ReadApplet(executable, contents);
    // Every window of the applet is titled with its name, not with the shell's file name.
    if (!contents.name.isEmpty())
        QGuiApplication::setApplicationDisplayName(contents.name);
    ComponentInstance component = nullptr;
    if (status == noErr) {
        component = OpenDefaultComponent(kOSAComponentType, kOSAGenericScriptingComponentSubtype);
        if (!component)
            status = errOSACantOpenComponent;
    }
    if (status != noErr) {
        AppKit::Alert alert;
        alert.box()->setWindowTitle(contents.name);
        alert.setAlertStyle(AppKit::Alert::Style::Critical);
        alert.setMessageText(QStringLiteral("The applet's script could not be read (%1).").arg(status));
        alert.setInformativeText(contents.name);
        alert.addButtonWithTitle(QStringLiteral("OK"));
        alert.runModal();
        AESetMainThreadDispatcher({});
        return 1;
    }

    QStringList documents;
    for (int i = 1; i < argc; ++i)
        documents.append(QString::fromLocal8Bit(argv[i]));

    int result = 0;
    {
        Applet applet(component, std::move(contents));
        gApplet = &applet;
        // Known as running from here on, whatever its kind (see the top of this file).
        AEInstallEventHandler(kCoreEventClass, kAEOpenDocuments, HandleOpenDocuments, 0, false);
        AEInstallEventHandler(kCoreEventClass, kAEQuitApplication, HandleQuit, 0, false);
        AEInstallEventHandler(kCoreEventClass, kAEOpenApplication, HandleIgnored, 0, false);
        AEInstallEventHandler(kCoreEventClass, kAEReopenApplication, HandleIgnored, 0, false);
        AEInstallEventHandler(typeWildCard, typeWildCard, HandleScriptEvent, 0, false);
        AEReceivePortInfo info;
        info.name = applet.Name().toStdString();
        info.signature = FOUR_CHAR_CODE("aplt");
        info.bundlePath = applet.Path();
        const bool receivesEvents = AEOpenReceivePort(info) == noErr;
        if (applet.Load() && applet.ShowStartup()) {
            applet.Start(documents);
            // A stay-open applet that could not be told to quit does not stay open.
            if (applet.StaysOpen() && !receivesEvents)
                result = 1;
            if (applet.StaysOpen() && receivesEvents && !applet.QuitRequested()) {
                gServing = true;
                HandleHeldOpenEvents();
                QTimer idle;
                idle.setSingleShot(true);
                QObject::connect(&idle, &QTimer::timeout, [&] { idle.start(applet.Idle() * 1000); });
                idle.start(0);
                result = application.exec();
                gServing = false;
            } else {
                applet.Quit();
            }
        }
        AECloseReceivePort();
        DisposeHeldOpenEvents();
        gApplet = nullptr;
    }
    AESetMainThreadDispatcher({});
    CloseComponent(component);
    return result;
}
