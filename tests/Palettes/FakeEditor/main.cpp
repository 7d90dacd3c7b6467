// A stand-in for an external text editor that speaks the editor suite: it opens files handed
// to it with 'aevt'/'odoc' (recording what the event carried in "$TMPDIR/FakeEditor.log"), and
// on the test's request ('FkEd'/'save', 'FkEd'/'clos') rewrites the file and tells the file's
// sender with 'R*ch'/'FMod' or 'R*ch'/'FCls', recording the error number each reply carries.
#include "AppleEvents/AEConstants.h"
#include "AppleEvents/AEDataModel.h"
#include "AppleEvents/AEHandlers.h"
#include "AppleEvents/AEReceive.h"
#include "AppleEvents/AESend.h"
#include "CarbonCore/FourCharCode.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

namespace {

// Runs a work loop that plays the other side of an editing session. main installs the event
// handlers, opens the receive port and then runs what Post has queued until a signal sets this
// flag. HandleOpen keeps the path and sender in gPath and gSender, and the save and close requests
// use them, so an open has to come first. Those two handlers queue their work, and Tell then sends
// an event to the sender and waits for the answer.
volatile std::sig_atomic_t gTerminate = 0;
extern "C" void OnTerminate(int) { gTerminate = 1; }

std::mutex gMutex;
std::condition_variable gReady;
std::deque<std::function<void()>> gWork;

void Post(std::function<void()> work)
{
    {
        std::lock_guard lock(gMutex);
        gWork.push_back(std::move(work));
    }
    gReady.notify_one();
}

QString gPath;         // the file opened last
OSType gSender = 0;    // its sender's creator

void Log(const QString& line)
{
    const char* folder = std::getenv("TMPDIR");
    QFile log(QString::fromLocal8Bit(folder ? folder : "/tmp") + QStringLiteral("/FakeEditor.log"));
    // Opened for each line and closed on return, so a reader finds the line at once. If the file
    // can't be opened, the line is dropped.
    if (log.open(QIODevice::Append))
        log.write(line.toUtf8() + '\n');
}

QString FourCC(OSType code)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += QChar::fromLatin1(char((code >> shift) & 0xFF));
    return text;
}

QByteArray ParamBytes(const AppleEvent* event, AEKeyword key, DescType type, bool* present = nullptr)
{
    AEDesc desc{typeNull, nullptr};
    // Asks for the parameter as `type`. A missing one and an empty one both come back as empty
    // bytes; only `present` tells them apart.
    const bool found = AEGetParamDesc(event, key, type, &desc) == noErr;
    if (present)
        *present = found;
    if (!found)
        return {};
    QByteArray bytes(AEGetDescDataSize(&desc), Qt::Uninitialized);
    AEGetDescData(&desc, bytes.data(), bytes.size());
    AEDisposeDesc(&desc);
    return bytes;
}

OSErr HandleOpen(const AppleEvent* event, AppleEvent*, SRefCon)
{
    gPath = QUrl(QString::fromUtf8(ParamBytes(event, keyDirectObject, typeFileURL))).toLocalFile();
    const QByteArray sender = ParamBytes(event, FOUR_CHAR_CODE("FSnd"), typeType);
    // Cleared first, so an open without a four-byte sender doesn't keep the one before.
    gSender = 0;
    if (sender.size() == 4)
        std::memcpy(&gSender, sender.constData(), 4);
    bool hasLine = false;
    const QByteArray position = ParamBytes(event, FOUR_CHAR_CODE("kpos"), FOUR_CHAR_CODE("????"), &hasLine);
    QString line = QStringLiteral("-");
    // Only a 20-byte record is read, and from it the signed 16-bit number at offset 2; otherwise
    // the field stays "-".
    if (hasLine && position.size() == 20) {
        SInt16 value = 0;
        std::memcpy(&value, position.constData() + 2, 2);
        line = QString::number(value);
    }
    bool hasTitle = false;
    const QByteArray title = ParamBytes(event, FOUR_CHAR_CODE("Burl"), typeUnicodeText, &hasTitle);
    // One call fills all the places, so a %1 inside a path isn't replaced in turn. fromUtf16
    // counts 16-bit units, hence the halving: 10 bytes are 5 units.
    Log(QStringLiteral("open|%1|%2|%3|%4")
            .arg(gPath, FourCC(gSender), line,
                 hasTitle ? QString::fromUtf16(reinterpret_cast<const char16_t*>(title.constData()), title.size() / 2)
                          : QStringLiteral("-")));
    return noErr;
}

// Tells the sender about the file; records the reply's error number.
void Tell(AEEventID eventID, const QString& path)
{
    AEAddressDesc address{typeNull, nullptr};
    AECreateDesc(typeApplSignature, &gSender, sizeof gSender, &address);
    AppleEvent event{typeNull, nullptr};
    AppleEvent reply{typeNull, nullptr};
    AECreateAppleEvent(FOUR_CHAR_CODE("R*ch"), eventID, &address, kAutoGenerateReturnID, kAnyTransactionID, &event);
    AEDisposeDesc(&address);
    const QByteArray url = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toUtf8();
    AEPutParamPtr(&event, keyDirectObject, typeFileURL, url.constData(), url.size());
    // Holds the work loop until the reply comes or the send gives up. The log keeps both results:
    // `sent` for the sending, `error` for the reply, 0 if it carries no number.
    const OSErr sent = AESend(&event, &reply, kAEWaitReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr);
    SInt32 error = 0;
    DescType type = 0;
    Size size = 0;
    AEGetParamPtr(&reply, keyErrorNumber, typeSInt32, &type, &error, sizeof error, &size);
    Log(QStringLiteral("reply|%1|%2|%3").arg(FourCC(eventID)).arg(sent).arg(error));
    AEDisposeDesc(&event);
    AEDisposeDesc(&reply);
}

// 'save': '----' the new text (written as UTF-16 with a byte-order mark) or 'raw ' bytes
// written as they are; 'priv' true reports the path under "/private"; 'path' another path to
// report.
OSErr HandleSave(const AppleEvent* event, AppleEvent*, SRefCon)
{
    bool hasText = false;
    const QByteArray text = ParamBytes(event, keyDirectObject, typeUnicodeText, &hasText);
    const QByteArray raw = ParamBytes(event, FOUR_CHAR_CODE("raw "), typeWildCard);
    const bool underPrivate = !ParamBytes(event, FOUR_CHAR_CODE("priv"), typeWildCard).isEmpty();
    const QString other = QString::fromUtf8(ParamBytes(event, FOUR_CHAR_CODE("path"), typeUTF8Text));
    // New text wins over raw bytes. FF FE marks little-endian UTF-16, and the text's bytes follow
    // unchanged.
    QByteArray bytes = hasText ? QByteArray("\xFF\xFE", 2) + text : raw;
    const QString path = gPath;
    // Queued so that the handler returns before Tell waits for a reply. `path` is a copy, so a
    // later open doesn't redirect this write, whereas Tell reads gSender when it runs.
    Post([=] {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
        // Closed first, which flushes the new contents before the sender hears of them.
        file.close();
        // Only the reported path varies, not the file written: a given path wins, else "/tmp/a"
        // may go out as "/private/tmp/a".
        Tell(FOUR_CHAR_CODE("FMod"), !other.isEmpty() ? other : underPrivate ? QStringLiteral("/private") + path : path);
    });
    return noErr;
}

OSErr HandleClose(const AppleEvent* event, AppleEvent*, SRefCon)
{
    const QString other = QString::fromUtf8(ParamBytes(event, FOUR_CHAR_CODE("path"), typeUTF8Text));
    const QString path = gPath;
    Post([=] { Tell(FOUR_CHAR_CODE("FCls"), other.isEmpty() ? path : other); });
    return noErr;
}

std::string BundlePath()
{
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // Three steps up from the executable: X.app/Contents/MacOS/X gives X.app. If the link can't be
    // read, the path is empty.
    return error ? std::string() : executable.parent_path().parent_path().parent_path().string();
}

}  // namespace

int main()
{
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // The handlers and the dispatcher are in place before the port opens, so no event can arrive
    // ahead of them.
    AEInstallEventHandler(kCoreEventClass, kAEOpenDocuments, HandleOpen, 0, false);
    AEInstallEventHandler(FOUR_CHAR_CODE("FkEd"), FOUR_CHAR_CODE("save"), HandleSave, 0, false);
    AEInstallEventHandler(FOUR_CHAR_CODE("FkEd"), FOUR_CHAR_CODE("clos"), HandleClose, 0, false);
    AESetMainThreadDispatcher([](std::function<void()> work) { Post(std::move(work)); });
    AEReceivePortInfo info;
    info.bundleIdentifier = "org.traceleaf.tests.FakeEditor";
    info.name = "Fake Editor";
    info.signature = FOUR_CHAR_CODE("FkEd");
    info.bundlePath = BundlePath();
    if (AEOpenReceivePort(info) != noErr)
        return 1;
    while (!gTerminate) {
        std::function<void()> work;
        {
            std::unique_lock lock(gMutex);
            // The signal handler only sets a flag and wakes nobody, so an idle wait ends after 100
            // ms to look at it again.
            if (!gReady.wait_for(lock, std::chrono::milliseconds(100), [] { return !gWork.empty(); }))
                continue;
            // Taken out under the lock but run after its release: the work may itself call Post,
            // and one thread can't lock a std::mutex twice.
            work = std::move(gWork.front());
            gWork.pop_front();
        }
        work();
    }
    AECloseReceivePort();
    AESetMainThreadDispatcher({});
    return 0;
}
