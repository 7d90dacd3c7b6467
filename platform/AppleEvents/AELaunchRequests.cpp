#include "AppleEvents/AELaunchRequests.h"

#include "AppleEvents/AEConstants.h"
#include "AppleEvents/AESend.h"
#include "CarbonCore/MacErrors.h"
#include "Processes/LaunchServices.h"

#include <QFileInfo>
#include <QUrl>

#include <deque>

namespace {

constexpr AEEventClass kInternetEventClass = FOUR_CHAR_CODE("GURL");
constexpr AEEventID kGetURL = FOUR_CHAR_CODE("GURL");

// An application that Launch Services started a moment ago may not take events yet; it has
// this long (in ticks) to begin before its documents are given up.
constexpr SInt32 kStartingApplicationTimeOut = 20 * 60;

// Disposes of the descriptors it holds when it goes out of scope; a descriptor added stays
// where it is.
struct Descriptors {
    std::deque<AEDesc> items;
    ~Descriptors()
    {
        for (AEDesc& item : items)
            AEDisposeDesc(&item);
    }
    AEDesc* Add()
    {
        items.push_back({typeNull, nullptr});
        return &items.back();
    }
};

// Launch Services' deliverer: its documents are absolute paths, or URLs of other schemes.
OSStatus DeliverToRunningApplication(pid_t pid, const QStringList& documents)
{
    std::vector<std::string> paths;
    std::vector<std::string> urls;
    for (const QString& document : documents) {
        if (document.startsWith(QLatin1Char('/')))
            paths.push_back(document.toStdString());
        else
            urls.push_back(document.toStdString());
    }
    if (paths.empty() && urls.empty())
        return noErr;
    return AESendLaunchRequests(pid, paths, urls, kStartingApplicationTimeOut);
}

[[maybe_unused]] const bool kDeliveryInstalled = [] {
    Processes::SetRunningApplicationDelivery(&DeliverToRunningApplication);
    return true;
}();

}  // namespace

OSErr AEMakeOpenDocumentsEvent(const std::vector<std::string>& paths, const AEAddressDesc* target,
                               AppleEvent* event)
{
    AEDescList list{typeNull, nullptr};
    OSErr err = AECreateList(nullptr, 0, false, &list);
    for (const std::string& path : paths) {
        if (err)
            break;
        const QString absolute = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
        const QByteArray url = QUrl::fromLocalFile(absolute).toEncoded();
        err = AEPutPtr(&list, 0, typeFileURL, url.constData(), url.size());
    }
    if (!err)
        err = AECreateAppleEvent(kCoreEventClass, kAEOpenDocuments, target, kAutoGenerateReturnID, kAnyTransactionID,
                                 event);
    if (!err)
        err = AEPutParamDesc(event, keyDirectObject, &list);
    AEDisposeDesc(&list);
    return err;
}

OSErr AEMakeGetURLEvent(const std::string& url, const AEAddressDesc* target, AppleEvent* event)
{
    OSErr err = AECreateAppleEvent(kInternetEventClass, kGetURL, target, kAutoGenerateReturnID, kAnyTransactionID,
                                   event);
    if (!err)
        err = AEPutParamPtr(event, keyDirectObject, typeUTF8Text, url.data(), Size(url.size()));
    return err;
}

OSErr AESendLaunchRequests(pid_t pid, const std::vector<std::string>& paths, const std::vector<std::string>& urls,
                           SInt32 timeOutInTicks)
{
    Descriptors held;
    AEAddressDesc* target = held.Add();
    const SInt32 processID = pid;
    if (OSErr err = AECreateDesc(typeKernelProcessID, &processID, sizeof processID, target))
        return err;
    // The application comes forward first, as the desktop brings it forward (back from Hide
    // too), and then opens what it is handed.
    Descriptors made;
    OSErr err = AECreateAppleEvent(FOUR_CHAR_CODE("misc"), FOUR_CHAR_CODE("actv"), target, kAutoGenerateReturnID, kAnyTransactionID,
                                   made.Add());
    const std::size_t requests = made.items.size();
    if (!err && !paths.empty())
        err = AEMakeOpenDocumentsEvent(paths, target, made.Add());
    for (const std::string& url : urls) {
        if (err)
            break;
        err = AEMakeGetURLEvent(url, target, made.Add());
    }
    // Handed nothing to open: the application reopens, as when its icon is clicked.
    if (!err && made.items.size() == requests)
        err = AECreateAppleEvent(kCoreEventClass, kAEReopenApplication, target, kAutoGenerateReturnID,
                                 kAnyTransactionID, made.Add());
    for (const AppleEvent& event : made.items) {
        if (err)
            break;
        err = OSErr(AESendMessage(&event, nullptr, kAENoReply, timeOutInTicks));
    }
    return err;
}
