// Building and sending an event in one call, the addresses of the current process and of the
// Finder, and the check for parameters a handler left unread.

#include "MacToolboxLib/SendAppleEvent.h"
#include "MacToolboxLib/FinderStandIn.h"

#include "AppleEvents/AEAddress.h"
#include "AppleEvents/AESend.h"
#include "Foundation/Bundle.h"

#include <algorithm>
#include <mutex>

namespace {

// Builds an Apple event from a target, a class, an ID and up to six parameters, sends it and
// throws a failing status. Both SendEventToAnother overloads run through SendBuilt, which may swap
// the target for the current process, fills the event, hands it to HandleFinderEvent or
// SendAppleEvent and takes the direct object out of the reply. The program's signature and the two
// addresses are kept between calls, each behind its own mutex.
constexpr OSType kFinderSignature = FOUR_CHAR_CODE("MACS");

// The first four characters of the main bundle's "CFBundleSignature", read once a main bundle
// exists; 0 (matching no signature) without one.
OSType OwnSignature()
{
    static std::mutex mutex;
    static bool known = false;
    static OSType signature = 0;
    std::lock_guard guard(mutex);
    if (!known) {
        auto bundle = Foundation::Bundle::MainBundle();
        if (!bundle)
            return 0;
        const QByteArray text = bundle->InfoString("CFBundleSignature").toLatin1();
        // Only the first four bytes count: "ABCDE" gives 'ABCD', while "ABC" leaves the signature
        // at 0.
        if (text.size() >= 4)
            signature = CarbonCore::FourCharCodeFromBytes(std::string_view(text.constData(), 4));
        // Set only once a bundle was found, so a call made too early returns 0 and the next one
        // looks again. A missing or short signature is remembered as 0.
        known = true;
    }
    return signature;
}

bool IsSignature(const CAEDescReader& address, OSType signature)
{
    return address.GetType() == typeApplSignature && address.GetDataSize() == 4 &&
           address.GetSignature() == signature;
}

// The Finder address while no process of the Finder's signature runs: handled in-process.
bool GoesToFinderStandIn(const CAEDescReader& address)
{
    if (!IsSignature(address, kFinderSignature))
        return false;
    AEResolvedTarget target;
    return AEResolveAddress(&address, &target) == procNotFound;
}

// A cached address: built at first use and again whenever it is found without data.
const CAEDescReader& CachedAddress(CAEDesc& cache, std::mutex& mutex, DescType type,
                                   const void* bytes, Size length)
{
    std::lock_guard guard(mutex);
    if (cache.GetType() == typeNull || !cache.HasData()) {
        cache.Free();
        cache.Set(type, bytes, length);
    }
    return cache;
}

void SendBuilt(CAEDesc* result, const CAEDescReader& target, long sendMode,
               AEEventClass eventClass, AEEventID eventID,
               std::initializer_list<const QVX::CAEParameter*> parameters)
{
    // An event to the program's own signature goes to the current process by serial number.
    const OSType own = OwnSignature();
    // The test for 0 keeps a target whose signature is 0 from matching a program without one.
    // Neither branch copies the address.
    const CAEDescReader& address =
        own != 0 && IsSignature(target, own) ? QVX::GetSelfAddress() : target;
    CAEDesc event;
    FailOSErr(AECreateAppleEvent(eventClass, eventID, &address, kAutoGenerateReturnID,
                                 kAnyTransactionID, &event));
    // Unused arguments arrive as null and are skipped, not taken as the end: with p2 null, p1 and
    // p3 still go in.
    for (const QVX::CAEParameter* parameter : parameters) {
        if (!parameter || !parameter->mDesc)
            continue;
        if (parameter->IsAttribute())
            event.SetAttribute(parameter->mKeyword, *parameter->mDesc);
        else
            event.SetParameter(parameter->mKeyword, *parameter->mDesc);
    }
    CAEDesc reply;
    if (GoesToFinderStandIn(address))
        FailOSErr(QVX::HandleFinderEvent(&event));
    else
        FailOSErr(QVX::SendAppleEvent(&event, &reply, sendMode, 0, kAEDefaultTimeout, nullptr,
                                      nullptr));
    if (result) {
        // Freed first, so a reply without a direct object leaves null and not the caller's earlier
        // value. A failed send has thrown before this and leaves the result untouched.
        result->Free();
        DescType type;
        Size size;
        if (reply.HasData() && AESizeOfParam(&reply, keyDirectObject, &type, &size) == noErr)
            reply.GetProperty(keyDirectObject, *result);
    }
}

}  // namespace

namespace QVX {

// Decides between SetAttribute and SetParameter in SendBuilt; a keyword missing from this list is
// put in as a parameter.
bool CAEParameter::IsAttribute() const
{
    static constexpr AEKeyword kAttributes[] = {
        FOUR_CHAR_CODE("actm"), FOUR_CHAR_CODE("addr"), FOUR_CHAR_CODE("esrc"),
        FOUR_CHAR_CODE("evcl"), FOUR_CHAR_CODE("evid"), FOUR_CHAR_CODE("from"),
        FOUR_CHAR_CODE("inte"), FOUR_CHAR_CODE("miss"), FOUR_CHAR_CODE("optk"),
        FOUR_CHAR_CODE("rtid"), FOUR_CHAR_CODE("subj"), FOUR_CHAR_CODE("timo"),
        FOUR_CHAR_CODE("tran"),
    };
    return std::find(std::begin(kAttributes), std::end(kAttributes), mKeyword) !=
           std::end(kAttributes);
}

const CAEDescReader& GetSelfAddress()
{
    static CAEDesc cache;
    static std::mutex mutex;
    const UInt32 current[2] = {0, 2};
    return CachedAddress(cache, mutex, typeProcessSerialNumber, current, sizeof current);
}

void SendEventToAnother(const CAEDescReader& target, long sendMode, AEEventClass eventClass,
                        AEEventID eventID, const CAEParameter* p1, const CAEParameter* p2,
                        const CAEParameter* p3, const CAEParameter* p4, const CAEParameter* p5,
                        const CAEParameter* p6)
{
    SendBuilt(nullptr, target, sendMode, eventClass, eventID, {p1, p2, p3, p4, p5, p6});
}

void SendEventToAnother(CAEDesc& result, const CAEDescReader& target, long sendMode,
                        AEEventClass eventClass, AEEventID eventID, const CAEParameter* p1,
                        const CAEParameter* p2, const CAEParameter* p3, const CAEParameter* p4,
                        const CAEParameter* p5, const CAEParameter* p6)
{
    SendBuilt(&result, target, sendMode, eventClass, eventID, {p1, p2, p3, p4, p5, p6});
}

const CAEDescReader& GetFinderAddress()
{
    static CAEDesc cache;
    static std::mutex mutex;
    const OSType finder = kFinderSignature;
    return CachedAddress(cache, mutex, typeApplSignature, &finder, sizeof finder);
}

}  // namespace QVX

void CheckForRequiredParams(const CAEDescReader& event)
{
    DescType type;
    Size size;
    // Finding the attribute is the failure here, and an error from the size call means nothing was
    // missed. Call this after the handler has read its parameters.
    if (AESizeOfAttribute(&event, keyMissedKeywordAttr, &type, &size) == noErr)
        throw long(errAEParamMissed);
}
