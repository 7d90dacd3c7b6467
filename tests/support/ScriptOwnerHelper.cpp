// An application that owns scripts and lets the program edit them, for the tests of external
// script documents. It registers with the bundle path given as its first argument (so that its
// address leads to an application file), prints "ready" once it can be reached, and answers on
// its main thread:
//   'core'/'getd'  '----' = the script text given as its third argument; with "cancel-get" as
//                  second argument it fails as its user's cancel (-128)
//   'core'/'setd'  keeps 'data' as the last saved script
//   'daDU'/'EDsv'  keeps '----' as the last saved script and 'ASid' as its identification
//   'daDU'/'EDcl'  notes the close; with "refuse-close" as second argument it fails (-1728)
//   'test'/'last'  '----' = the last saved script (when any), 'ASid' = its identification,
//                  'log ' = one line per event above ("EDsv", "EDcl", "setd", "getd")
//   'test'/'edit'  hands a script to the program as an owner does: sends 'edit'/'EDIT' to the
//                  process 'tpid' names, with the other parameters of the event, and replies
//                  with the program's answer's status in 'stat'
//   'test'/'name'  '----' = "Script Owner", for scripts that have it as their target
//   'test'/'quit'  replies, then the process ends
// With "no-save" as second argument it has no 'EDsv' handler (the event is not handled).
#include "AppleEvents/AEHandlers.h"
#include "AppleEvents/AEReceive.h"
#include "AppleEvents/AESend.h"
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"

#include <QCoreApplication>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace {

std::mutex gMutex;
std::condition_variable gChanged;
std::deque<std::function<void()>> gWork;
bool gQuit = false;

std::string gMode;
std::string gScriptText;
std::string gLog;
AEDesc gLastData{typeNull, nullptr};
AEDesc gLastID{typeNull, nullptr};

void Keep(const AppleEvent* event, AEKeyword keyword, AEDesc& into)
{
    AEDisposeDesc(&into);
    if (AEGetParamDesc(event, keyword, typeWildCard, &into) != noErr)
        AEInitializeDesc(&into);
}

OSErr GetData(const AppleEvent*, AppleEvent* reply, SRefCon)
{
    gLog += "getd\n";
    if (gMode == "cancel-get")
        return userCanceledErr;
    return AEPutParamPtr(reply, keyDirectObject, typeUTF8Text, gScriptText.data(), Size(gScriptText.size()));
}

OSErr SetData(const AppleEvent* event, AppleEvent*, SRefCon)
{
    gLog += "setd\n";
    Keep(event, keyAEData, gLastData);
    return noErr;
}

OSErr Saved(const AppleEvent* event, AppleEvent*, SRefCon)
{
    gLog += "EDsv\n";
    Keep(event, keyDirectObject, gLastData);
    Keep(event, FOUR_CHAR_CODE("ASid"), gLastID);
    return noErr;
}

OSErr Closed(const AppleEvent* event, AppleEvent*, SRefCon)
{
    gLog += "EDcl\n";
    Keep(event, FOUR_CHAR_CODE("ASid"), gLastID);
    return gMode == "refuse-close" ? -1728 : noErr;
}

OSErr Last(const AppleEvent*, AppleEvent* reply, SRefCon)
{
    if (gLastData.descriptorType != typeNull)
        AEPutParamDesc(reply, keyDirectObject, &gLastData);
    if (gLastID.descriptorType != typeNull)
        AEPutParamDesc(reply, FOUR_CHAR_CODE("ASid"), &gLastID);
    return AEPutParamPtr(reply, FOUR_CHAR_CODE("log "), typeUTF8Text, gLog.data(), Size(gLog.size()));
}

OSErr Edit(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    SInt32 pid = 0;
    DescType type = 0;
    Size size = 0;
    if (OSErr status = AEGetParamPtr(event, FOUR_CHAR_CODE("tpid"), typeSInt32, &type, &pid, sizeof pid, &size))
        return status;
    AEDesc program{typeNull, nullptr};
    AECreateDesc(typeKernelProcessID, &pid, sizeof pid, &program);
    AppleEvent request{typeNull, nullptr};
    OSErr status = AECreateAppleEvent(FOUR_CHAR_CODE("edit"), FOUR_CHAR_CODE("EDIT"), &program, kAutoGenerateReturnID,
                                      kAnyTransactionID, &request);
    AEDisposeDesc(&program);
    if (status != noErr)
        return status;
    for (const AEKeyword keyword : {AEKeyword(keyDirectObject), FOUR_CHAR_CODE("ASid"), FOUR_CHAR_CODE("ASnc"),
                                    FOUR_CHAR_CODE("ASct"), FOUR_CHAR_CODE("ASna"), FOUR_CHAR_CODE("ASwt")}) {
        AEDesc value{typeNull, nullptr};
        if (AEGetParamDesc(event, keyword, typeWildCard, &value) == noErr)
            AEPutParamDesc(&request, keyword, &value);
        AEDisposeDesc(&value);
    }
    AppleEvent answer{typeNull, nullptr};
    status = AESendMessage(&request, &answer, kAEWaitReply, 60 * 60);
    SInt32 error = 0;
    if (status == noErr
        && AEGetParamPtr(&answer, keyErrorNumber, typeSInt32, &type, &error, sizeof error, &size) == noErr)
        status = OSErr(error);
    AEDisposeDesc(&request);
    AEDisposeDesc(&answer);
    const SInt32 answered = status;
    return AEPutParamPtr(reply, FOUR_CHAR_CODE("stat"), typeSInt32, &answered, sizeof answered);
}

OSErr Name(const AppleEvent*, AppleEvent* reply, SRefCon)
{
    static const std::string name = "Script Owner";
    return AEPutParamPtr(reply, keyDirectObject, typeUTF8Text, name.data(), Size(name.size()));
}

OSErr Quit(const AppleEvent*, AppleEvent*, SRefCon)
{
    gQuit = true;
    return noErr;
}

}  // namespace

int main(int argc, char** argv)
{
    // The process registry reads the main bundle through Qt.
    QCoreApplication application(argc, argv);
    gMode = argc > 2 ? argv[2] : "";
    gScriptText = argc > 3 ? argv[3] : "";

    AESetMainThreadDispatcher([](std::function<void()> work) {
        {
            std::lock_guard lock(gMutex);
            gWork.push_back(std::move(work));
        }
        gChanged.notify_one();
    });
    AEInstallEventHandler(kAECoreSuite, kAEGetData, GetData, nullptr, false);
    AEInstallEventHandler(kAECoreSuite, kAESetData, SetData, nullptr, false);
    if (gMode != "no-save")
        AEInstallEventHandler(FOUR_CHAR_CODE("daDU"), FOUR_CHAR_CODE("EDsv"), Saved, nullptr, false);
    AEInstallEventHandler(FOUR_CHAR_CODE("daDU"), FOUR_CHAR_CODE("EDcl"), Closed, nullptr, false);
    AEInstallEventHandler(FOUR_CHAR_CODE("test"), FOUR_CHAR_CODE("last"), Last, nullptr, false);
    AEInstallEventHandler(FOUR_CHAR_CODE("test"), FOUR_CHAR_CODE("edit"), Edit, nullptr, false);
    AEInstallEventHandler(FOUR_CHAR_CODE("test"), FOUR_CHAR_CODE("name"), Name, nullptr, false);
    AEInstallEventHandler(FOUR_CHAR_CODE("test"), FOUR_CHAR_CODE("quit"), Quit, nullptr, false);

    AEReceivePortInfo info;
    info.signature = FOUR_CHAR_CODE("TlOw");
    info.name = "ScriptOwner";
    info.bundleIdentifier = "test.scriptowner";
    if (argc > 1)
        info.bundlePath = argv[1];
    if (OSStatus status = AEOpenReceivePort(info); status != noErr) {
        std::fprintf(stderr, "ScriptOwnerHelper: cannot open the receive port (%d)\n", int(status));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    while (!gQuit) {
        std::function<void()> work;
        {
            std::unique_lock lock(gMutex);
            gChanged.wait(lock, [] { return !gWork.empty(); });
            work = std::move(gWork.front());
            gWork.pop_front();
        }
        work();
    }
    AECloseReceivePort();
    return 0;
}
