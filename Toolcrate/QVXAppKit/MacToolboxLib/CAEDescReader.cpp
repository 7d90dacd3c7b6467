// The read-only operations of CAEDescReader: coercion into another descriptor, raw data, and
// walking lists, records and Apple events.

#include "MacToolboxLib/CAEDesc.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"

#include <array>

namespace {

// The event attributes that CopyAttributes carries from one event (or record) to another.
constexpr std::array<AEKeyword, 9> kCopiedAttributes = {
    keySubjectAttr,       keyOptionalKeywordAttr, keyTimeoutAttr,
    keyInteractLevelAttr, keyEventSourceAttr,     keyMissedKeywordAttr,
    keyOriginalAddressAttr, keyAcceptTimeoutAttr, keyReplyRequestedAttr,
};

// Fills `out` from `self` with `fill`. When `out` is the very descriptor being read, freeing
// it first would destroy the source, so the result goes through a temporary instead.
template <class Fill>
void FillOut(const CAEDescReader& self, CAEDesc& out, Fill fill)
{
    if (static_cast<const CAEDescReader*>(&out) == &self) {
        CAEDesc temporary;
        fill(temporary);
        out.Aquire(temporary);
        return;
    }
    out.Free();
    fill(out);
}

// The nonzero status of the last Memory Manager call, or memFullErr when it left none.
long AllocationFailure()
{
    const OSErr status = MemError();
    return status != noErr ? long(status) : long(memFullErr);
}

void CopyAttributesOfEvent(const CAEDescReader& source, CAEDescReader& target)
{
    CAEDesc attribute;
    for (AEKeyword keyword : kCopiedAttributes) {
        DescType type;
        Size size;
        if (AESizeOfAttribute(&source, keyword, &type, &size) != noErr)
            continue;
        source.GetAttribute(keyword, attribute, typeWildCard);
        target.SetAttribute(keyword, attribute);
    }
}

}  // namespace

void CAEDescReader::CoerceTo(DescType type, CAEDesc& out) const
{
    FillOut(*this, out, [&](CAEDesc& result) {
        if (descriptorType == typeNull) {
            if (type == typeNull)
                return;
            throw long(errAECoercionFail);
        }
        // A value without data bytes (an empty text) is coerced like any other; one the
        // platform makes nothing of is refused with -1700.
        const OSErr status = AECoerceDesc(this, type, &result);
        if (status != noErr && dataHandle == nullptr)
            throw long(errAECoercionFail);
        FailOSErr(status);
    });
}

void CAEDescReader::GetData(void* buffer, Size size) const
{
    FailOSErr(AEGetDescData(this, buffer, size));
}

Handle CAEDescReader::CopyHandle() const
{
    if (dataHandle == nullptr || descriptorType == typeNull)
        return nullptr;
    const Size size = GetDataSize();
    OSErr status = noErr;
    Handle copy = TempNewHandle(size, &status);
    if (copy == nullptr)
        copy = NewHandle(size);
    if (copy == nullptr)
        throw AllocationFailure();
    const OSErr copied = AEGetDescData(this, *copy, size);
    if (copied != noErr) {
        DisposeHandle(copy);
        throw long(copied);
    }
    return copy;
}

Ptr CAEDescReader::CopyPtr() const
{
    const Size size = GetDataSize();
    Ptr copy = NewPtr(size);
    if (copy == nullptr)
        copy = NewPtr(size);
    if (copy == nullptr)
        throw AllocationFailure();
    const OSErr copied = AEGetDescData(this, copy, size);
    if (copied != noErr) {
        DisposePtr(copy);
        throw long(copied);
    }
    return copy;
}

long CAEDescReader::CountItems() const
{
    long count = 0;
    FailOSErr(AECountItems(this, &count));
    return count;
}

void CAEDescReader::GetItem(long index, CAEDesc& out, DescType type) const
{
    FillOut(*this, out, [&](CAEDesc& result) {
        AEKeyword keyword;
        FailOSErr(AEGetNthDesc(this, index, type, &keyword, &result));
    });
}

void CAEDescReader::AppendItem(const CAEDescReader& item)
{
    FailOSErr(AEPutDesc(this, 0, &item));
}

AEKeyword CAEDescReader::GetPropertyKeyword(long index) const
{
    AEKeyword keyword = 0;
    FailOSErr(AEGetNthPtr(this, index, typeWildCard, &keyword, nullptr, nullptr, 0, nullptr));
    return keyword;
}

void CAEDescReader::GetProperty(AEKeyword keyword, CAEDesc& out, DescType type) const
{
    FillOut(*this, out, [&](CAEDesc& result) {
        FailOSErr(AEGetKeyDesc(this, keyword, type, &result));
    });
}

void CAEDescReader::SetProperty(AEKeyword keyword, const CAEDescReader& value)
{
    FailOSErr(AEPutKeyDesc(this, keyword, &value));
}

void CAEDescReader::SetProperty(AEKeyword keyword, DescType type, const void* bytes, Size length)
{
    FailOSErr(AEPutKeyPtr(this, keyword, type, bytes, length));
}

void CAEDescReader::SetParameter(AEKeyword keyword, const CAEDescReader& value)
{
    FailOSErr(AEPutKeyDesc(this, keyword, &value));
}

void CAEDescReader::GetAttribute(AEKeyword keyword, CAEDesc& out, DescType type) const
{
    FillOut(*this, out, [&](CAEDesc& result) {
        FailOSErr(AEGetAttributeDesc(this, keyword, type, &result));
    });
}

void CAEDescReader::SetAttribute(AEKeyword keyword, const CAEDescReader& value)
{
    FailOSErr(AEPutAttributeDesc(this, keyword, &value));
}

bool CAEDescReader::EmptyList() const
{
    if (descriptorType == typeAEList || descriptorType == typeAERecord)
        return CountItems() == 0;
    if (dataHandle == nullptr)
        return true;
    return descriptorType == typeNull;
}

void CAEDescReader::CopyItems(CAEDesc& targetList) const
{
    const long count = CountItems();
    CAEDesc item;
    for (long index = 1; index <= count; ++index) {
        GetItem(index, item, typeWildCard);
        targetList.AppendItem(item);
    }
}

void CAEDescReader::CopyProperties(CAEDescReader& target) const
{
    const long count = CountItems();
    CAEDesc field;
    for (long index = 1; index <= count; ++index) {
        const AEKeyword keyword = GetPropertyKeyword(index);
        GetProperty(keyword, field, typeWildCard);
        target.SetProperty(keyword, field);
    }
}

void CAEDescReader::CopyAttributes(CAEDescReader& target) const
{
    if (descriptorType == typeAppleEvent) {
        CopyAttributesOfEvent(*this, target);
        return;
    }
    CAEDesc field;
    for (AEKeyword keyword : kCopiedAttributes) {
        DescType type;
        Size size;
        if (AESizeOfKeyDesc(this, keyword, &type, &size) != noErr)
            continue;
        GetProperty(keyword, field, typeWildCard);
        target.SetAttribute(keyword, field);
    }
}

void CAEDescReader::CopyAttributesToRecord(CAEDescReader& target) const
{
    CopyAttributesOfEvent(*this, target);
}

SInt32 CAEDescReader::GetReturnID() const
{
    CAEDesc returnID;
    GetAttribute(keyReturnIDAttr, returnID, typeWildCard);
    return returnID.GetLong();
}

void CAEDescReader::GetEventIdentifier(StringPtr identifier) const
{
    identifier[0] = 8;
    if (dataHandle != nullptr)
        GetData(identifier + 1, 8);
}
