// Apple events: making them, their parameters and attributes, and the check for parameters a
// handler did not read.

#include "AppleEvents/AEDataModel.h"
#include "AppleEvents/AEFlatten.h"
#include "AppleEvents/AEItemAccess.h"
#include "CarbonCore/FourCharCode.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

using namespace AEInternal;

namespace {

// Return IDs are positive and unique within the process until the counter wraps.
AEReturnID NextReturnID()
{
    // Relaxed ordering is enough because only the number itself has to be unique; no other memory
    // is published through it.
    static std::atomic<AEReturnID> next{1};
    AEReturnID id = next.load(std::memory_order_relaxed);
    AEReturnID following;
    do {
        // A failed exchange reloads id, so the successor is worked out again on each pass. After
        // 0x7FFFFFFF comes 1, which keeps 0 and negative values from being handed out.
        following = id >= 0x7FFFFFFF ? 1 : id + 1;
    } while (!next.compare_exchange_weak(id, following, std::memory_order_relaxed));
    return id;
}

// The view points at the value itself, in the machine's own byte order, so the value must outlive
// every use of the view.
template <typename T>
std::string_view RawBytes(const T& value)
{
    return {reinterpret_cast<const char*>(&value), sizeof value};
}

// The keywords an event lists as optional in its 'optk' attribute: a list of codes, or one.
std::vector<AEKeyword> OptionalKeywords(const Body& event)
{
    std::vector<AEKeyword> keywords;
    Item optional;
    // Without the attribute the list stays empty, and every unread parameter then counts as
    // missed.
    if (FindItem(event, Section::Attributes, keyOptionalKeywordAttr, optional))
        return keywords;
    auto addCode = [&keywords](std::string_view data) {
        // Data of any other length is skipped without an error. The copy through memcpy is needed
        // because the bytes inside an event need not be aligned for a keyword.
        if (data.size() == sizeof(AEKeyword)) {
            AEKeyword keyword;
            std::memcpy(&keyword, data.data(), sizeof keyword);
            keywords.push_back(keyword);
        }
    };
    Body list;
    list.bytes = optional.data;
    // A list is recognized by the tag at the start of its data, not by the item's type. The size
    // test comes first so that the tag is not loaded from data too short to hold a tag and a
    // count.
    if (optional.data.size() < 8 || CarbonCore::LoadBigEndian32(optional.data.data()) != kListTag) {
        addCode(optional.data);
        return keywords;
    }
    list.tag = kListTag;
    Item item;
    // Items are numbered from 1, and the first index that NthItem refuses ends the loop, whether
    // the list is over or the item cannot be read.
    for (long i = 1; NthItem(list, Section::Items, i, item) == noErr; ++i)
        addCode(item.data);
    return keywords;
}

// The first parameter that was not read and is not optional, or errAEDescNotFound.
OSErr MissedKeyword(const Body& event, AEKeyword& missed)
{
    SectionInfo info;
    if (OSErr err = LocateSection(event, Section::Items, info))
        return err;
    const std::vector<AEKeyword> optional = OptionalKeywords(event);
    Item item;
    for (long i = 1; i <= long(info.count); ++i) {
        Size markOffset = 0;
        if (OSErr err = NthItem(event, Section::Items, i, item))
            return err;
        if (OSErr err = MarkOffset(event, item, markOffset))
            return err;
        // Marks are written through const events by readers on other threads.
        char& mark = const_cast<char&>(event.bytes[markOffset]);
        // Relaxed is enough since the mark is a lone flag: a reader on another thread may set it
        // at the same time, and nothing else is read on the strength of it.
        const bool read = std::atomic_ref<char>(mark).load(std::memory_order_relaxed) != 0;
        if (!read && std::find(optional.begin(), optional.end(), item.keyword) == optional.end()) {
            missed = item.keyword;
            return noErr;
        }
    }
    // Here this error is the good outcome: no parameter was missed. FindAttribute passes it on, so
    // 'miss' looks like an absent attribute.
    return errAEDescNotFound;
}

// Finds an attribute; an event's 'miss' is worked out when it was not put explicitly.
OSErr FindAttribute(const AEDesc* event, AEKeyword keyword, Item& item, AEKeyword& missedStore)
{
    Body body;
    Section section;
    if (OSErr err = ResolveSection(event, Access::Attribute, body, section))
        return err;
    OSErr err = FindItem(body, section, keyword, item);
    // An explicitly stored 'miss' wins over the computed one, and a body that is not an event,
    // such as a plain record, has no computed one.
    if (err != errAEDescNotFound || keyword != keyMissedKeywordAttr || body.tag != kEventTag)
        return err;
    if (OSErr missErr = MissedKeyword(body, missedStore))
        return missErr;
    item = Item{};
    item.keyword = keyword;
    item.type = typeKeyword;
    // The item borrows the caller's missedStore, so that variable must live as long as the item is
    // used.
    item.data = RawBytes(missedStore);
    return noErr;
}

// Body and section go back to the caller along with the item because MarkRead needs all three once
// the read has succeeded.
OSErr FindParameter(const AEDesc* event, AEKeyword keyword, Body& body, Section& section,
                    Item& item)
{
    if (OSErr err = ResolveSection(event, Access::Keyed, body, section))
        return err;
    return FindItem(body, section, keyword, item);
}

}  // namespace

OSErr AECreateAppleEvent(AEEventClass theAEEventClass, AEEventID theAEEventID,
                         const AEAddressDesc* target, AEReturnID returnID,
                         AETransactionID transactionID, AppleEvent* result)
{
    if (!result)
        return paramErr;
    // Clearing the result before the checks means that an early error leaves a null descriptor
    // rather than stray values.
    AEInitializeDesc(result);
    // An event without a target still gets an address attribute, of type typeNull, so the
    // attribute count stays at 5.
    const DescType targetType = target ? target->descriptorType : typeNull;
    const std::string_view targetData = DataOf(target);
    // The target's data will sit one level down inside the event, so it may use one level less
    // than the maximum.
    if (OSErr err = ValidateData(targetType, targetData, kAEMaximumNestingDepth - 1))
        return err;
    if (returnID == kAutoGenerateReturnID)
        returnID = NextReturnID();

    // Tag and attribute count, the attributes, then a parameter count of 0 and no read marks,
    // written straight into the new event's data.
    const Size size = 8 + 5 * kItemHeaderSize + 4 * Size(sizeof(UInt32)) + Size(targetData.size()) + 4;
    // The size has to match what is written below byte for byte. With an empty target it is 8 + 16
    // + 4 = 28 bytes plus five item headers, the 16 being the four 4-byte values; an 8-byte target
    // makes that 36 plus the headers.
    char* bytes = nullptr;
    if (OSErr err = NewDescToFill(typeAppleEvent, size, result, bytes))
        return err;
    auto putItem = [&bytes](AEKeyword keyword, DescType type, std::string_view data) {
        StoreItemHeader(bytes, keyword, type, Size(data.size()));
        // An empty view may hold a null pointer, which memcpy must not be given even for a length
        // of 0.
        if (!data.empty())
            std::memcpy(bytes + kItemHeaderSize, data.data(), data.size());
        // bytes is captured by reference, so each call moves the shared write position and the
        // items lie end to end without padding.
        bytes += kItemHeaderSize + data.size();
    };
    CarbonCore::StoreBigEndian32(kEventTag, bytes);
    // This count must equal the number of putItem calls below; adding an attribute means changing
    // both, and the size above.
    CarbonCore::StoreBigEndian32(5, bytes + 4);
    bytes += 8;
    putItem(keyEventClassAttr, typeType, RawBytes(theAEEventClass));
    putItem(keyEventIDAttr, typeType, RawBytes(theAEEventID));
    putItem(keyAddressAttr, targetType, targetData);
    putItem(keyReturnIDAttr, typeSInt32, RawBytes(returnID));
    putItem(keyTransactionIDAttr, typeSInt32, RawBytes(transactionID));
    CarbonCore::StoreBigEndian32(0, bytes);
    return noErr;
}

OSErr AEPutParamPtr(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType typeCode,
                    const void* dataPtr, Size dataSize)
{
    // The pointer and size are checked before BytesOf makes a view of them.
    if (BadBytes(dataPtr, dataSize))
        return paramErr;
    return PutKeyed(theAppleEvent, Access::Keyed, theAEKeyword, typeCode,
                    BytesOf(dataPtr, dataSize));
}

OSErr AEPutParamDesc(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, const AEDesc* theAEDesc)
{
    if (!theAEDesc)
        return paramErr;
    return PutKeyed(theAppleEvent, Access::Keyed, theAEKeyword, theAEDesc->descriptorType,
                    DataOf(theAEDesc));
}

OSErr AEGetParamPtr(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword,
                    DescType desiredType, DescType* typeCode, void* dataPtr, Size maximumSize,
                    Size* actualSize)
{
    Body body;
    Section section;
    Item item;
    if (OSErr err = FindParameter(theAppleEvent, theAEKeyword, body, section, item))
        return err;
    if (OSErr err = ItemToPtr(item, desiredType, typeCode, dataPtr, maximumSize, actualSize))
        return err;
    // The mark is set only after the data was delivered. A failed coercion leaves the parameter
    // unread, so AECheckRequiredParameters still reports it.
    MarkRead(theAppleEvent, body, section, item);
    return noErr;
}

OSErr AEGetParamDesc(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword,
                     DescType desiredType, AEDesc* result)
{
    if (!result)
        return paramErr;
    AEInitializeDesc(result);
    Body body;
    Section section;
    Item item;
    if (OSErr err = FindParameter(theAppleEvent, theAEKeyword, body, section, item))
        return err;
    // As in AEGetParamPtr, a failure here returns before the parameter is marked as read.
    if (OSErr err = ItemToDesc(item, desiredType, result))
        return err;
    MarkRead(theAppleEvent, body, section, item);
    return noErr;
}

// Asking for the size does not mark the parameter as read, so a handler that only measures it has
// still missed it. The type and size are those stored in the event, before any coercion.
OSErr AESizeOfParam(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType* typeCode,
                    Size* dataSize)
{
    Body body;
    Section section;
    Item item;
    if (OSErr err = FindParameter(theAppleEvent, theAEKeyword, body, section, item))
        return err;
    if (typeCode)
        *typeCode = item.type;
    if (dataSize)
        *dataSize = Size(item.data.size());
    return noErr;
}

OSErr AEDeleteParam(AppleEvent* theAppleEvent, AEKeyword theAEKeyword)
{
    return DeleteKeyed(theAppleEvent, Access::Keyed, theAEKeyword);
}

OSErr AEPutAttributePtr(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType typeCode,
                        const void* dataPtr, Size dataSize)
{
    if (BadBytes(dataPtr, dataSize))
        return paramErr;
    return PutKeyed(theAppleEvent, Access::Attribute, theAEKeyword, typeCode,
                    BytesOf(dataPtr, dataSize));
}

OSErr AEPutAttributeDesc(AppleEvent* theAppleEvent, AEKeyword theAEKeyword,
                         const AEDesc* theAEDesc)
{
    if (!theAEDesc)
        return paramErr;
    return PutKeyed(theAppleEvent, Access::Attribute, theAEKeyword, theAEDesc->descriptorType,
                    DataOf(theAEDesc));
}

OSErr AEGetAttributePtr(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword,
                        DescType desiredType, DescType* typeCode, void* dataPtr,
                        Size maximumSize, Size* actualSize)
{
    Item item;
    // Backs the item's data when 'miss' is computed, so it must stay in scope until ItemToPtr has
    // finished with the item.
    AEKeyword missed = 0;
    if (OSErr err = FindAttribute(theAppleEvent, theAEKeyword, item, missed))
        return err;
    return ItemToPtr(item, desiredType, typeCode, dataPtr, maximumSize, actualSize);
}

OSErr AEGetAttributeDesc(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword,
                         DescType desiredType, AEDesc* result)
{
    if (!result)
        return paramErr;
    // Done before the lookup, so the result is a null descriptor when the attribute is not found.
    AEInitializeDesc(result);
    Item item;
    AEKeyword missed = 0;
    if (OSErr err = FindAttribute(theAppleEvent, theAEKeyword, item, missed))
        return err;
    return ItemToDesc(item, desiredType, result);
}

OSErr AESizeOfAttribute(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword,
                        DescType* typeCode, Size* dataSize)
{
    Item item;
    AEKeyword missed = 0;
    if (OSErr err = FindAttribute(theAppleEvent, theAEKeyword, item, missed))
        return err;
    if (typeCode)
        *typeCode = item.type;
    if (dataSize)
        *dataSize = Size(item.data.size());
    return noErr;
}

OSErr AECheckRequiredParameters(const AppleEvent* theAppleEvent)
{
    // Only the existence of 'miss' matters, not its value. With two parameters, one read and the
    // other neither read nor optional, the lookup succeeds and the check fails with
    // errAEParamMissed.
    OSErr err = AESizeOfAttribute(theAppleEvent, keyMissedKeywordAttr, nullptr, nullptr);
    if (err == noErr)
        return errAEParamMissed;
    // Not found means that each parameter was read or is optional, which is success. Other errors,
    // such as a descriptor that cannot be resolved, go back to the caller unchanged.
    return err == errAEDescNotFound ? noErr : err;
}
