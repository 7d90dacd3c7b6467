// A small process that receives Apple events, for the tests and the benchmark that cross
// processes. It registers under the signature given as its first argument, with the bundle
// identifier "test.aehelper.<signature>" and the bundle path given as its second argument
// (if any), prints "ready" on
// its standard output once it can be reached, and handles on its main thread (which reads the
// events itself when AE_HELPER_SERVES is set, else the listener thread hands them over):
//   'test'/'echo'  reply '----' = the event's '----', 'sndr' = the sender address it was given,
//                  'inte' = the interaction level it was given
//   'test'/'slow'  suspends the event and never answers it; with a path (text) as its '----',
//                  first creates that file, so that a test knows the event has arrived
//   'test'/'fail'  answers -1728 with 'errs' "no such object"
//   'test'/'back'  sends 'test'/'ping' back to its sender, waits, and replies with the answer's
//                  '----'
//   'test'/'quit'  replies, then the process ends
//   'misc'/'begi'  begins a transaction: reply '----' = its number (101, 102, ...)
//   'misc'/'endt'  ends, and 'misc'/'ttrm' aborts, the transaction its 'tran' attribute (or
//                  else its '----') names; -1728 for a number that is not open
//   'test'/'tlog'  reply '----' = the transaction log as text, one line per 'endt' or 'ttrm'
//                  received: "endt 101"
//   'aevt'/'odoc', 'GURL'/'GURL'  noted in the request log: a line with the event ID and the
//                  bytes of each item of its '----' ("odoc file:///a.txt file:///b.txt")
//   'test'/'rlog'  reply '----' = the request log as text

#include "AppleEvents/AEHandlers.h"
#include "AppleEvents/AEReceive.h"
#include "AppleEvents/AESend.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex gMutex;
std::condition_variable gChanged;
std::deque<std::function<void()>> gWork;
bool gQuit = false;

OSErr Echo(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    AEDesc value{typeNull, nullptr};
    if (AEGetParamDesc(event, keyDirectObject, typeWildCard, &value) == noErr)
        AEPutParamDesc(reply, keyDirectObject, &value);
    AEDisposeDesc(&value);
    if (AEGetAttributeDesc(event, keyOriginalAddressAttr, typeWildCard, &value) == noErr)
        AEPutParamDesc(reply, FOUR_CHAR_CODE("sndr"), &value);
    AEDisposeDesc(&value);
    if (AEGetAttributeDesc(event, keyInteractLevelAttr, typeWildCard, &value) == noErr)
        AEPutParamDesc(reply, keyInteractLevelAttr, &value);
    AEDisposeDesc(&value);
    return noErr;
}

OSErr Slow(const AppleEvent* event, AppleEvent*, SRefCon)
{
    char path[1024];
    Size size = 0;
    if (AEGetParamPtr(event, keyDirectObject, typeUTF8Text, nullptr, path, sizeof path - 1, &size) == noErr
        && size > 0 && size < Size(sizeof path)) {
        path[size] = '\0';
        if (std::FILE* file = std::fopen(path, "w"))
            std::fclose(file);
    }
    return AESuspendTheCurrentEvent(event);
}

OSErr Fail(const AppleEvent*, AppleEvent* reply, SRefCon)
{
    const char text[] = "no such object";
    AEPutParamPtr(reply, keyErrorString, typeUTF8Text, text, Size(std::strlen(text)));
    return -1728;
}

OSErr Back(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    AEAddressDesc sender{typeNull, nullptr};
    AppleEvent ping{typeNull, nullptr};
    AppleEvent answer{typeNull, nullptr};
    OSErr err = AEGetAttributeDesc(event, keyOriginalAddressAttr, typeWildCard, &sender);
    if (err == noErr)
        err = AECreateAppleEvent(FOUR_CHAR_CODE("test"), FOUR_CHAR_CODE("ping"), &sender,
                                 kAutoGenerateReturnID, kAnyTransactionID, &ping);
    if (err == noErr)
        err = AESendMessage(&ping, &answer, kAEWaitReply, 60 * 30);
    AEDesc value{typeNull, nullptr};
    if (err == noErr && AEGetParamDesc(&answer, keyDirectObject, typeWildCard, &value) == noErr)
        AEPutParamDesc(reply, keyDirectObject, &value);
    for (AEDesc* desc : {&sender, &ping, &answer, &value})
        AEDisposeDesc(desc);
    return err;
}

SInt32 gNextTransaction = 101;
std::vector<SInt32> gOpenTransactions;
std::string gTransactionLog;

OSErr BeginTransaction(const AppleEvent*, AppleEvent* reply, SRefCon)
{
    const SInt32 number = gNextTransaction++;
    gOpenTransactions.push_back(number);
    return AEPutParamPtr(reply, keyDirectObject, typeSInt32, &number, sizeof number);
}

// 'endt' and 'ttrm': the refcon is the event ID's text.
OSErr FinishTransaction(const AppleEvent* event, AppleEvent*, SRefCon refcon)
{
    SInt32 number = 0;
    if (AEGetAttributePtr(event, keyTransactionIDAttr, typeSInt32, nullptr, &number, sizeof number, nullptr) != noErr
        && AEGetParamPtr(event, keyDirectObject, typeSInt32, nullptr, &number, sizeof number, nullptr) != noErr)
        return errAEDescNotFound;
    const auto open = std::find(gOpenTransactions.begin(), gOpenTransactions.end(), number);
    if (open == gOpenTransactions.end())
        return -1728;
    gOpenTransactions.erase(open);
    gTransactionLog += static_cast<const char*>(refcon) + (" " + std::to_string(number)) + "\n";
    return noErr;
}

OSErr TransactionLog(const AppleEvent*, AppleEvent* reply, SRefCon)
{
    return AEPutParamPtr(reply, keyDirectObject, typeUTF8Text, gTransactionLog.data(), Size(gTransactionLog.size()));
}

std::string gRequestLog;

// 'odoc' and 'GURL': the refcon is the event ID's text.
OSErr NoteRequest(const AppleEvent* event, AppleEvent*, SRefCon refcon)
{
    AEDescList items{typeNull, nullptr};
    if (OSErr err = AEGetParamDesc(event, keyDirectObject, typeAEList, &items))
        return err;
    std::string line = static_cast<const char*>(refcon);
    long count = 0;
    AECountItems(&items, &count);
    for (long index = 1; index <= count; ++index) {
        AEDesc item{typeNull, nullptr};
        if (AEGetNthDesc(&items, index, typeWildCard, nullptr, &item) == noErr) {
            std::string bytes(std::size_t(AEGetDescDataSize(&item)), '\0');
            AEGetDescData(&item, bytes.data(), Size(bytes.size()));
            line += " " + bytes;
        }
        AEDisposeDesc(&item);
    }
    AEDisposeDesc(&items);
    gRequestLog += line + "\n";
    return noErr;
}

OSErr RequestLog(const AppleEvent*, AppleEvent* reply, SRefCon)
{
    return AEPutParamPtr(reply, keyDirectObject, typeUTF8Text, gRequestLog.data(), Size(gRequestLog.size()));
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
    OSType signature = FOUR_CHAR_CODE("TlHp");
    if (argc > 1 && std::strlen(argv[1]) == 4)
        signature = CarbonCore::FourCharCodeFromBytes(argv[1]);

    const bool serves = std::getenv("AE_HELPER_SERVES") != nullptr;
    if (serves) {
        AEServeEventsOnThisThread();
    } else {
        AESetMainThreadDispatcher([](std::function<void()> work) {
            {
                std::lock_guard lock(gMutex);
                gWork.push_back(std::move(work));
            }
            gChanged.notify_one();
        });
    }
    const FourCharCode testClass = FOUR_CHAR_CODE("test");
    AEInstallEventHandler(testClass, FOUR_CHAR_CODE("echo"), Echo, nullptr, false);
    AEInstallEventHandler(testClass, FOUR_CHAR_CODE("slow"), Slow, nullptr, false);
    AEInstallEventHandler(testClass, FOUR_CHAR_CODE("fail"), Fail, nullptr, false);
    AEInstallEventHandler(testClass, FOUR_CHAR_CODE("back"), Back, nullptr, false);
    AEInstallEventHandler(testClass, FOUR_CHAR_CODE("quit"), Quit, nullptr, false);
    AEInstallEventHandler(testClass, FOUR_CHAR_CODE("tlog"), TransactionLog, nullptr, false);
    AEInstallEventHandler(testClass, FOUR_CHAR_CODE("rlog"), RequestLog, nullptr, false);
    static char openName[] = "odoc";
    static char urlName[] = "GURL";
    AEInstallEventHandler(kCoreEventClass, kAEOpenDocuments, NoteRequest, openName, false);
    AEInstallEventHandler(FOUR_CHAR_CODE("GURL"), FOUR_CHAR_CODE("GURL"), NoteRequest, urlName, false);
    static char endName[] = "endt";
    static char abortName[] = "ttrm";
    const FourCharCode miscClass = FOUR_CHAR_CODE("misc");
    AEInstallEventHandler(miscClass, FOUR_CHAR_CODE("begi"), BeginTransaction, nullptr, false);
    AEInstallEventHandler(miscClass, FOUR_CHAR_CODE("endt"), FinishTransaction, endName, false);
    AEInstallEventHandler(miscClass, FOUR_CHAR_CODE("ttrm"), FinishTransaction, abortName, false);

    AEReceivePortInfo info;
    info.signature = signature;
    info.name = "AEHelperProcess";
    info.bundleIdentifier = std::string("test.aehelper.") + (argc > 1 ? argv[1] : "TlHp");
    if (argc > 2)
        info.bundlePath = argv[2];
    if (OSStatus status = AEOpenReceivePort(info); status != noErr) {
        std::fprintf(stderr, "AEHelperProcess: cannot open the receive port (%d)\n", int(status));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    while (serves && !gQuit)
        AEWaitForEvents(std::chrono::milliseconds(-1));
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
