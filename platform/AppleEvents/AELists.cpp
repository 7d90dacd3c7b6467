// Lists and records: counting, reading, putting and deleting items by position and by keyword.

#include "AppleEvents/AEDataModel.h"
#include "AppleEvents/AEItemAccess.h"

using namespace AEInternal;

namespace {

// The item at the index of a list, record or event (its parameters).
OSErr ReadNth(const AEDescList* list, long index, Item& item)
{
    // Every positional read with data goes through here: the descriptor is resolved for indexed
    // access, the item is looked up, and only then marked as read. A failure at either step
    // returns before MarkRead, so an index that finds nothing leaves no mark.
    Body body;
    Section section;
    if (OSErr err = ResolveSection(list, Access::Indexed, body, section))
        return err;
    if (OSErr err = NthItem(body, section, index, item))
        return err;
    MarkRead(list, body, section, item);
    return noErr;
}

}  // namespace

// Builds the tagged body of an empty record or list and wraps it in a descriptor of the matching
// type. The two choices on isRecord must agree, since the tag inside the body and the descriptor
// type describe the same thing. The factoring pointer and size are accepted but ignored.
OSErr AECreateList(const void*, Size, Boolean isRecord, AEDescList* resultList)
{
    if (!resultList)
        return paramErr;
    const std::string body = EmptyBody(isRecord ? kRecordTag : kListTag);
    return NewDesc(isRecord ? typeAERecord : typeAEList, body.data(), Size(body.size()),
                   resultList);
}

OSErr AECountItems(const AEDescList* theAEDescList, long* theCount)
{
    // The count is zeroed before anything can fail, so a caller that ignores the status loops over
    // no items rather than over an uninitialised number.
    if (!theCount)
        return paramErr;
    *theCount = 0;
    Body body;
    Section section;
    SectionInfo info;
    if (OSErr err = ResolveSection(theAEDescList, Access::Indexed, body, section))
        return err;
    if (OSErr err = LocateSection(body, section, info))
        return err;
    *theCount = long(info.count);
    return noErr;
}

OSErr AEPutPtr(AEDescList* theAEDescList, long index, DescType typeCode, const void* dataPtr,
               Size dataSize)
{
    // The pointer and size are checked together before BytesOf turns them into a byte range, so a
    // bad pair never reaches the list.
    if (BadBytes(dataPtr, dataSize))
        return paramErr;
    return PutIndexed(theAEDescList, index, typeCode, BytesOf(dataPtr, dataSize));
}

OSErr AEPutDesc(AEDescList* theAEDescList, long index, const AEDesc* theAEDesc)
{
    if (!theAEDesc)
        return paramErr;
    // The item takes its type and bytes from the descriptor itself, with no coercion; the caller
    // keeps its descriptor, which is const here.
    return PutIndexed(theAEDescList, index, theAEDesc->descriptorType, DataOf(theAEDesc));
}

OSErr AEGetNthPtr(const AEDescList* theAEDescList, long index, DescType desiredType,
                  AEKeyword* theAEKeyword, DescType* typeCode, void* dataPtr, Size maximumSize,
                  Size* actualSize)
{
    Item item;
    if (OSErr err = ReadNth(theAEDescList, index, item))
        return err;
    // The item is marked as read by now, even if the conversion to the desired type fails.
    if (OSErr err = ItemToPtr(item, desiredType, typeCode, dataPtr, maximumSize, actualSize))
        return err;
    // The keyword is written last, so after any failure the caller's variable still holds its
    // former value.
    if (theAEKeyword)
        *theAEKeyword = item.keyword;
    return noErr;
}

OSErr AEGetNthDesc(const AEDescList* theAEDescList, long index, DescType desiredType,
                   AEKeyword* theAEKeyword, AEDesc* result)
{
    if (!result)
        return paramErr;
    // Resetting the result first means a failed lookup leaves a null descriptor instead of stale
    // fields. It also means that result must not be the list being read, nor a descriptor that
    // still owns data: its old contents are dropped here, not disposed of.
    AEInitializeDesc(result);
    Item item;
    if (OSErr err = ReadNth(theAEDescList, index, item))
        return err;
    if (OSErr err = ItemToDesc(item, desiredType, result))
        return err;
    if (theAEKeyword)
        *theAEKeyword = item.keyword;
    return noErr;
}

// Reports the item as it is stored, without coercion, so the size need not match what AEGetNthPtr
// delivers for another desired type. It repeats the lookup of ReadNth but leaves out MarkRead:
// asking for the size does not count as reading the item.
OSErr AESizeOfNthItem(const AEDescList* theAEDescList, long index, DescType* typeCode,
                      Size* dataSize)
{
    Body body;
    Section section;
    Item item;
    if (OSErr err = ResolveSection(theAEDescList, Access::Indexed, body, section))
        return err;
    if (OSErr err = NthItem(body, section, index, item))
        return err;
    // Both outputs are optional, and neither is touched unless the item was found.
    if (typeCode)
        *typeCode = item.type;
    if (dataSize)
        *dataSize = Size(item.data.size());
    return noErr;
}

OSErr AEDeleteItem(AEDescList* theAEDescList, long index)
{
    return DeleteIndexed(theAEDescList, index);
}

// A record's fields and an event's parameters are the same keyed items: one implementation.
OSErr AEPutKeyPtr(AERecord* theAERecord, AEKeyword theAEKeyword, DescType typeCode,
                  const void* dataPtr, Size dataSize)
{
    return AEPutParamPtr(theAERecord, theAEKeyword, typeCode, dataPtr, dataSize);
}

OSErr AEPutKeyDesc(AERecord* theAERecord, AEKeyword theAEKeyword, const AEDesc* theAEDesc)
{
    return AEPutParamDesc(theAERecord, theAEKeyword, theAEDesc);
}

// The keyed calls add no checks of their own: null arguments, missing keywords and short buffers
// get whatever status the parameter functions give.
OSErr AEGetKeyPtr(const AERecord* theAERecord, AEKeyword theAEKeyword, DescType desiredType,
                  DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize)
{
    return AEGetParamPtr(theAERecord, theAEKeyword, desiredType, typeCode, dataPtr, maximumSize,
                         actualSize);
}

OSErr AEGetKeyDesc(const AERecord* theAERecord, AEKeyword theAEKeyword, DescType desiredType,
                   AEDesc* result)
{
    return AEGetParamDesc(theAERecord, theAEKeyword, desiredType, result);
}

OSErr AESizeOfKeyDesc(const AERecord* theAERecord, AEKeyword theAEKeyword, DescType* typeCode,
                      Size* dataSize)
{
    return AESizeOfParam(theAERecord, theAEKeyword, typeCode, dataSize);
}

OSErr AEDeleteKeyDesc(AERecord* theAERecord, AEKeyword theAEKeyword)
{
    return AEDeleteParam(theAERecord, theAEKeyword);
}
