// An application's dictionary: its out-of-date test, the address of the running
// application, sending it events, and the built-in types.

#include "dictionary/Dictionary.h"

#include "dictionary/SDEFEntries.h"

#include "MacToolboxLib/Applications.h"
#include "MacToolboxLib/Folders.h"
#include "MacToolboxLib/LocalizedString.h"
#include "MacToolboxLib/MessageTemplates.h"

#include "AppleEvents/AEDataModel.h"
#include "AppleEvents/AESend.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TryOr.h"
#include "Files/FileHelpers.h"
#include "Foundation/CaughtFailure.h"
#include "Foundation/MainThread.h"
#include "Foundation/UserDefaults.h"

#include <QThread>

#include <cstring>
#include <fstream>
#include <set>
#include <utility>

namespace {

// The built-in host keeps the main thread's event loop turning while it waits, since that
// loop delivers the reply.
bool KeepWaiting(void*)
{
    return true;
}

Dictionary::Host gBuiltInHost;
std::atomic<Dictionary::Host*> gHost{nullptr};

// The program's text for `key`, with its own wording when the strings table has none.
TCLString Localized(const char* key, const char16_t* fallback)
{
    return TCLLocalizedString(QString::fromLatin1(key), QStringLiteral("PellamKit"), fallback);
}

// The processes found gone by a send, so that their user is told once: sends in flight
// together (the worker's and the main thread's, or two windows' dictionaries of one
// application) all fail when it quits. A process that answers again under a serial number
// found gone is a new one (its number reused), whose own end is told again.
class GoneProcesses {
public:
    // True for the first send that finds the process `event` was addressed to gone.
    static bool FirstToFind(const AEDesc& event) { return Shared().Mark(event, true); }
    static void Answered(const AEDesc& event) { Shared().Mark(event, false); }

private:
    static GoneProcesses& Shared()
    {
        static GoneProcesses shared;
        return shared;
    }

    bool Mark(const AEDesc& event, bool gone)
    {
        ProcessSerialNumber psn{0, kNoProcess};
        DescType type = 0;
        Size size = 0;
        if (AEGetAttributePtr(&event, keyAddressAttr, typeProcessSerialNumber, &type, &psn, sizeof psn, &size) != noErr
            || size != Size(sizeof psn))
            return true;
        const std::pair key{psn.highLongOfPSN, psn.lowLongOfPSN};
        std::lock_guard guard(mMutex);
        if (!gone)
            return mGone.erase(key) > 0;
        return mGone.insert(key).second;
    }

    std::mutex mMutex;
    std::set<std::pair<UInt32, UInt32>> mGone;
};

}  // namespace

// --- Host ------------------------------------------------------------------------------------

long Dictionary::Host::SendWithProgress(const AEDesc* event, AEDesc* reply, long sendMode,
                                        const TCLString&, const TCLString&)
{
    return QVX::SendAppleEvent(event, reply, sendMode, 0, kAEDefaultTimeout, KeepWaiting, nullptr);
}

void Dictionary::Host::ApplicationDied(const CFileSpec& application, const AEDesc*)
{
    qWarning("The application %s quit while it was being sent an event",
             QString::fromStdString(application.GetPath()).toLocal8Bit().constData());
}

void Dictionary::Host::ShowAlert(const TCLString& title, const TCLString& message,
                                 const TCLString&)
{
    qWarning("%s: %s", QString::fromStdU16String(title).toLocal8Bit().constData(),
             QString::fromStdU16String(message).toLocal8Bit().constData());
}

bool Dictionary::Host::MakeSDEFCacheSpec(const CFileSpec&)
{
    throw long(fnfErr);   // no application model keeps a cache
}

void Dictionary::SetHost(Host* host)
{
    gHost = host;
}

Dictionary::Host& Dictionary::GetHost()
{
    Host* host = gHost.load();
    return host != nullptr ? *host : gBuiltInHost;
}

// --- Life --------------------------------------------------------------------------------------

Dictionary::Dictionary() : mThread(this) {}

Dictionary::~Dictionary()
{
    // The worker may be sending through this dictionary: it stops before anything goes.
    mThread.Stop();
}

bool Dictionary::IsOutOfDate()
{
    try {
        if (!mCached)
            return SDEFDictionary::IsOutOfDate();
        if (!Foundation::UserDefaults::standardUserDefaults().boolForKey(
                QStringLiteral("PrefDictCacheSdefs4.5")))
            return SDEFDictionary::IsOutOfDate();
        const CFileSpec file = GetFileSpec();
        if (!FSRefValid(&file) || file.IsInTrash())
            return SDEFDictionary::IsOutOfDate();
        if (GetHost().MakeSDEFCacheSpec(file))
            return SDEFDictionary::IsOutOfDate();
        return true;
    } catch (...) {
        return false;
    }
}

// --- The target ------------------------------------------------------------------------------

const CAEDescReader& Dictionary::GetTargetAddress()
{
    std::lock_guard guard(mTargetMutex);
    if (mTargetValid)
        return *mTargetAddresses.back();
    // An application that does not run gets no process, so a send to it fails with -600.
    ProcessSerialNumber psn{0, kNoProcess};
    try {
        GetApplicationPSN(GetFileSpec(), psn);
    } catch (long) {
        psn = {0, kNoProcess};
    }
    auto address = std::make_unique<CAEDesc>();
    FailOSErr(AECreateDesc(typeProcessSerialNumber, &psn, sizeof psn, address.get()));
    mTargetAddresses.push_back(std::move(address));
    mTargetValid = true;
    return *mTargetAddresses.back();
}

void Dictionary::DropTargetAddress()
{
    std::lock_guard guard(mTargetMutex);
    mTargetValid = false;
}

// --- Sending ---------------------------------------------------------------------------------

long Dictionary::Send(const CAEDesc& event, CAEDesc& reply, long sendMode)
{
    reply.Free();
    if (!Foundation::IsMainThread())
        return QVX::SendAppleEvent(&event, &reply, sendMode, 0, kAEDefaultTimeout, nullptr, nullptr);
    TCLString title, message;
    title = Localized("Dictionary", u"Dictionary");
    try {
        message = ReplaceParams(u"Communicating with ^0", GetFileSpec().GetDisplayName());
    } catch (long) {
        message = ReplaceParams(u"Communicating with ^0", GetTitle());
    }
    return GetHost().SendWithProgress(&event, &reply, sendMode, title, message);
}

void Dictionary::SendEvent(CAEDesc& reply, long sendMode, AEEventClass eventClass,
                           AEEventID eventID, const QVX::CAEParameter* p1,
                           const QVX::CAEParameter* p2, const QVX::CAEParameter* p3,
                           const QVX::CAEParameter* p4, const QVX::CAEParameter* p5,
                           const QVX::CAEParameter* p6)
{
    // Only the worker's event is ever aborted from outside; the main thread's is kept apart
    // so that neither send can hide the other's.
    std::atomic<SInt32>& returnID = Foundation::IsMainThread() ? mMainThreadReturnID : mCurrentReturnID;
    CAEDesc event;
    CAEDesc localReply;
    SInt32 ownID = 0;
    auto clearReturnID = [&] {
        SInt32 expected = ownID;
        returnID.compare_exchange_strong(expected, 0);
    };
    try {
        FailOSErr(AECreateAppleEvent(eventClass, eventID, &GetTargetAddress(),
                                     kAutoGenerateReturnID, kAnyTransactionID, &event));
        ownID = event.GetReturnID();
        returnID = ownID;
        for (const QVX::CAEParameter* parameter : {p1, p2, p3, p4, p5, p6}) {
            if (parameter == nullptr)
                continue;
            const AEDesc* value = parameter->mDesc != nullptr ? parameter->mDesc : &CAEDesc::sEmpty;
            if (parameter->IsAttribute())
                FailOSErr(AEPutAttributeDesc(&event, parameter->mKeyword, value));
            else
                FailOSErr(AEPutParamDesc(&event, parameter->mKeyword, value));
        }
        long status = Send(event, localReply, sendMode);
        if (status == procNotFound) {
            // The process is gone (quit, perhaps started anew): look it up again and send the
            // event once more, to the process found now.
            DropTargetAddress();
            FailOSErr(AEPutAttributeDesc(&event, keyAddressAttr, &GetTargetAddress()));
            status = Send(event, localReply, sendMode);
        }
        FailOSErr(status);
        GoneProcesses::Answered(event);

        reply.Free();
        DescType type;
        Size size;
        if (localReply.HasData() && localReply.GetType() != typeNull
            && AESizeOfParam(&localReply, keyDirectObject, &type, &size) == noErr)
            FailOSErr(AEGetParamDesc(&localReply, keyDirectObject, typeWildCard, &reply));
        clearReturnID();
    } catch (long status) {
        clearReturnID();
        if (status == connectionInvalid && GoneProcesses::FirstToFind(event)) {
            try {
                GetHost().ApplicationDied(GetFileSpec(), &event);
            } catch (...) {
                Foundation::LogCaughtFailure(QStringLiteral("The application host was not told that the dictionary's application has died"));
            }
        }
        TCLString message;
        DescType type;
        Size size;
        if (localReply.HasData() && localReply.GetType() != typeNull
            && AESizeOfParam(&localReply, keyErrorString, &type, &size) == noErr) {
            try {
                CAEDesc(&localReply, keyErrorString, typeWildCard).GetString(message);
            } catch (long) {
                message.clear();
            }
        }
        throw AEException(this, SInt32(status), message);
    } catch (...) {
        clearReturnID();
        throw;
    }
}

void Dictionary::SendEventIgnoreReply(long sendMode, AEEventClass eventClass, AEEventID eventID,
                                      const QVX::CAEParameter* p1, const QVX::CAEParameter* p2,
                                      const QVX::CAEParameter* p3, const QVX::CAEParameter* p4,
                                      const QVX::CAEParameter* p5, const QVX::CAEParameter* p6)
{
    CAEDesc reply;
    SendEvent(reply, sendMode, eventClass, eventID, p1, p2, p3, p4, p5, p6);
}

// --- Built-in types --------------------------------------------------------------------------

void Dictionary::LoadStandardTypes()
{
    auto hideUnused = [this] {
        if (SuiteEntry* types = FindSuiteByCode(FOUR_CHAR_CODE("QVX ")))
            types->HideUnusedTypes();
    };
    // Without the file the dictionary stays as its terminology made it.
    const std::string path = TryOr(std::string(), [] { return FindInSupportFolder(u"sdefTypes.sdef").GetPath(); });
    try {
        std::ifstream stream(path, std::ios::binary);
        if (!path.empty() && stream.good()) {
            QVX::XML::Parser parser;
            DictionaryXMLProc root(this);
            parser.Parse(&root, stream);
            hideUnused();
        }
    } catch (const QVX::XML::Exception& error) {
        const TCLString title = Localized("ScriptingDescriptionDamagedError", u"Damaged Scripting Definition");
        const TCLString message =
            ReplaceParams(Localized("ScriptingDescriptionDamagedXMLMessage",
                                    u"The scripting definition of \u201C^0\u201D is damaged: ^1 (line ^2, column ^3)."),
                          u"sdefTypes.sdef",
                          ToTCLString(error.message, std::strlen(error.message), 0),
                          ToTCLString(error.line), ToTCLString(error.column));
        const TCLString button = Localized("OK", u"OK");
        // The alert belongs to the main thread, whichever thread loads the types.
        Foundation::PerformOnMainThread([&] { GetHost().ShowAlert(title, message, button); },
                                        true);
        throw;
    } catch (...) {
        // An unreadable file leaves the dictionary as its terminology made it.
        Foundation::LogCaughtFailure(QStringLiteral("The dictionary's extra types were not read"));
    }
    hideUnused();
}
