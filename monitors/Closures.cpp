#include "monitors/Closures.h"

#include "MacToolboxLib/AEDescChecksum.h"

#include "AppleEvents/AEConstants.h"
#include "CarbonCore/FourCharCode.h"

#include <algorithm>
#include <vector>

namespace {

constexpr OSType C(const char (&code)[5])
{
    return FOUR_CHAR_CODE(code);
}

// A 'shor' becomes a 'long', so that the same number is the same resource whichever way an
// addition answered or the script wrote it.
void WidenShort(CAEDesc& desc)
{
    if (desc.GetType() == typeSInt16)
        desc.CoerceTo(typeSInt32);
}

bool IsAttributeKeyword(AEKeyword keyword)
{
    static constexpr AEKeyword kAttributes[] = {
        keyAcceptTimeoutAttr, keyAddressAttr,    keyEventSourceAttr,     keyEventClassAttr,
        keyEventIDAttr,       keyOriginalAddressAttr, keyInteractLevelAttr, keyMissedKeywordAttr,
        keyOptionalKeywordAttr, keyReturnIDAttr, keyTimeoutAttr,         keyTransactionIDAttr};
    return std::find(std::begin(kAttributes), std::end(kAttributes), keyword) != std::end(kAttributes);
}

// Whether the event belongs to a transaction: a transaction attribute other than 0 (0 is
// "no transaction", the value of every event sent outside one), read into `out`.
bool HasTransaction(const AppleEvent& event, CAEDesc& out)
{
    if (AEGetAttributeDesc(&event, keyTransactionIDAttr, typeWildCard, &out) != noErr)
        return false;
    CAEDesc number;
    if (out.GetType() == typeSInt32 || out.GetType() == typeSInt16) {
        out.CoerceTo(typeSInt32, number);
        if (number.GetLong() == kAnyTransactionID)
            return false;
    }
    return true;
}

UInt32 ChecksumOf(const CAEDesc& desc)
{
    return desc.HasData() && desc.GetType() != typeNull ? CalculateAEDescChecksum(desc, 0) : 0;
}

}  // namespace

const ClosureSpecification kClosureSpecifications[kClosureSpecificationCount] = {
    {C("rdwr"), C("open"), C("rdwr"), C("clos"), C("null"), C("null"), C("----"), C("----"), false, true,
     "open for access (Standard Additions)"},
    {C("ScTl"), C("opnR"), C("ScTl"), C("clsR"), C("null"), C("null"), C("----"), C("----"), false, true,
     "openResourceFile (QVX Scripting Additions)"},
    {C("ScTl"), C("opnF"), C("ScTl"), C("clsF"), C("null"), C("null"), C("----"), C("----"), false, true,
     "openFile (QVX Scripting Additions)"},
    {C("RMfa"), C("RMof"), C("RMfa"), C("RMcf"), C("null"), C("null"), C("----"), C("----"), false, true,
     "open resource file (Resource Access)"},
    {C("ResU"), C("odoc"), C("ResU"), C("clos"), C("null"), C("null"), C("----"), C("----"), false, true,
     "res open (Resource Utilities)"},
    {C("misc"), C("begi"), C("misc"), C("endt"), C("misc"), C("ttrm"), C("----"), C("----"), true, false,
     "transaction"},
    {C("DD#1"), C("crel"), C("DD#1"), C("delo"), C("null"), C("null"), C("----"), C("----"), false, false,
     "dd create dialog (Dialog Director)"},
};

bool SameDescriptorData(const AEDesc& a, const AEDesc& b)
{
    if (a.descriptorType != b.descriptorType)
        return false;
    const Size size = AEGetDescDataSize(&a);
    if (size != AEGetDescDataSize(&b))
        return false;
    if (size == 0)
        return true;
    std::vector<char> first(static_cast<std::size_t>(size)), second(static_cast<std::size_t>(size));
    if (AEGetDescData(&a, first.data(), size) != noErr || AEGetDescData(&b, second.data(), size) != noErr)
        return false;
    return first == second;
}

// --- One open resource ---------------------------------------------------------------------------

ClosureInstance::ClosureInstance(const ClosureSpecification* specification, CAEDesc& refCon,
                                 CAEDesc& targetApp, CAEDesc& what)
    : mSpecification(specification)
{
    mRefCon.Aquire(refCon);
    mTargetApp.Aquire(targetApp);
    mWhat.Aquire(what);
    mRefConChecksum = ChecksumOf(mRefCon);
    mWhatChecksum = ChecksumOf(mWhat);
}

ClosureInstance::~ClosureInstance() = default;

bool ClosureInstance::IsClosedBy(AEEventClass eventClass, AEEventID eventID, const AppleEvent& event) const
{
    const ClosureSpecification& kind = *mSpecification;
    const bool closes = eventClass == kind.closeClass && eventID == kind.closeID;
    const bool aborts = kind.abortClass != typeNull && eventClass == kind.abortClass && eventID == kind.abortID;
    if (!closes && !aborts)
        return false;

    CAEDesc key;
    const CAEDescReader reader(event);
    if (kind.closeByTransaction && HasTransaction(event, key)) {
        // The transaction attribute names the transaction.
    } else {
        key.Free();
        if (IsAttributeKeyword(kind.closeKey)) {
            reader.GetAttribute(kind.closeKey, key);
        } else if (kind.closeKey != typeNull) {
            if (AEGetParamDesc(&event, kind.closeKey, typeWildCard, &key) != noErr)
                key.Free();
        }
    }
    WidenShort(key);
    const UInt32 checksum = ChecksumOf(key);
    // The checksum only narrows the search: the same resource has the same type and bytes.
    // A closing event that names nothing closes nothing.
    if (checksum == 0)
        return false;
    if (checksum == mRefConChecksum && SameDescriptorData(key, mRefCon))
        return true;
    if (kind.closeByWhat && checksum == mWhatChecksum && SameDescriptorData(key, mWhat))
        return true;
    return false;
}

// --- The tracker ---------------------------------------------------------------------------------

Closures::~Closures() = default;

bool Closures::HasOpenClosures() const
{
    std::lock_guard guard(mMutex);
    return !mClosures.empty();
}

void Closures::TrackEvent(AEEventClass eventClass, AEEventID eventID, const AppleEvent& event,
                          const AppleEvent& reply)
{
    const ClosureSpecification* kind = nullptr;
    for (const ClosureSpecification& row : kClosureSpecifications)
        if (row.openClass == eventClass && row.openID == eventID) {
            kind = &row;
            break;
        }

    if (kind) {
        const CAEDescReader eventReader(event);
        CAEDesc address;
        eventReader.GetAttribute(keyAddressAttr, address);
        CAEDesc refCon;
        FailOSErr(AEGetParamDesc(&reply, keyDirectObject, typeWildCard, &refCon));
        WidenShort(refCon);
        CAEDesc what;
        if (kind->whatKey != typeNull && AEGetParamDesc(&event, kind->whatKey, typeWildCard, &what) != noErr)
            what.Free();
        auto instance = std::make_shared<ClosureInstance>(kind, refCon, address, what);
        std::lock_guard guard(mMutex);
        mClosures.push_back(std::move(instance));
        return;
    }

    std::lock_guard guard(mMutex);
    for (auto entry = mClosures.begin(); entry != mClosures.end(); ++entry)
        if ((*entry)->IsClosedBy(eventClass, eventID, event)) {
            mClosures.erase(entry);
            return;
        }
}
