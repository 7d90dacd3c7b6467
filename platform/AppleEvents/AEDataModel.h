#pragma once
// Apple-event descriptors: the typed values that every layer above passes around (script
// results, event parameters and replies, object specifiers, file references).
//
// A descriptor is a plain struct: a type code and a Memory Manager handle with the data (null
// for a descriptor without data). Code may copy the struct bitwise; exactly one of the copies
// is disposed of with AEDisposeDesc. A descriptor with zero bytes of data has no data: its
// handle is null, whatever its type.
//
// Lists ('list'), records ('reco') and Apple events ('aevt') keep their items inside their
// data in this layer's container form (see AEFlatten.h for the bytes). A descriptor of any
// other type whose data is in record form is "record-shaped" (object specifiers, styled
// text, range and comparison descriptors): AECheckIsRecord answers true for it, its fields
// can be read and written by keyword, and it coerces to and from 'reco' by changing the type.
//
// Every call returns a status; the ones it reports itself are in CarbonCore/MacErrors.h:
// errAECoercionFail -1700, errAEDescNotFound -1701, errAECorruptData -1702,
// errAEWrongDataType -1703, errAENotAEDesc -1704, errAENotAppleEvent -1707,
// errAEIllegalIndex -1719, errAEParamMissed -1715, errAEBufferTooSmall -1741, paramErr -50,
// memFullErr -108. Out descriptors are overwritten, never disposed of: pass an empty one or
// one already disposed of. A call that fails leaves its out descriptor empty ('null', no data).

#include "AppleEvents/AEConstants.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacTypes.h"

using AEDataStorage = Handle;   // the descriptor's data; null when it has none
using AEEventClass = FourCharCode;
using AEEventID = FourCharCode;
using AEReturnID = SInt32;
using AETransactionID = SInt32;
using SRefCon = void*;

struct AEDesc {
    DescType descriptorType;
    AEDataStorage dataHandle;
};

using AEDescList = AEDesc;     // a 'list' or a 'reco'
using AERecord = AEDesc;       // a 'reco' or any record-shaped descriptor
using AEAddressDesc = AEDesc;  // the target of an Apple event
using AppleEvent = AEDesc;     // an 'aevt'
using AEKeyDesc = AEDesc;

// Descriptors ---------------------------------------------------------------------------------

// Makes the descriptor empty without disposing of anything it held.
void AEInitializeDesc(AEDesc* desc);

// A new descriptor of the type with a copy of the bytes. For 'list', 'reco' and 'aevt' the
// bytes must be in container form (as AEGetDescData gives them), otherwise -1702.
OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result);

// Disposes of the data and leaves the descriptor empty. A null pointer is accepted.
OSErr AEDisposeDesc(AEDesc* theAEDesc);

// A deep copy; the result may be the source itself (then nothing changes).
OSErr AEDuplicateDesc(const AEDesc* theAEDesc, AEDesc* result);

// The size of the data in bytes, 0 for a descriptor without data.
Size AEGetDescDataSize(const AEDesc* theAEDesc);

// Copies at most maximumSize bytes of the data into dataPtr.
OSErr AEGetDescData(const AEDesc* theAEDesc, void* dataPtr, Size maximumSize);

// Gives the descriptor a new type and a copy of new bytes; on failure it keeps its old value.
OSErr AEReplaceDescData(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* theAEDesc);

// True when the descriptor's data is a record in container form: a 'reco' and every
// record-shaped descriptor of another type. Never true for lists or Apple events.
Boolean AECheckIsRecord(const AEDesc* theDesc);

// Lists and records -----------------------------------------------------------------------------
// Items are numbered from 1. The keyed calls work on records, on every record-shaped
// descriptor and on the parameters of an Apple event; the indexed reads also walk the fields of
// a record and the parameters of an event (with their keywords). Putting by index works on
// lists only. A descriptor that holds no items gives -1704; an index outside 1...count gives
// -1719; a keyword that is absent gives -1701. A list item's keyword reads as '****'.
// Reads take the item coerced to desiredType; '****' takes it as it is.

// A new empty list, or an empty record when isRecord is true. Factoring is not used here:
// the factoring arguments are accepted and ignored.
OSErr AECreateList(const void* factoringPtr, Size factoredSize, Boolean isRecord,
                   AEDescList* resultList);

OSErr AECountItems(const AEDescList* theAEDescList, long* theCount);

// Index 0 or count + 1 appends; an index of an existing item replaces it.
OSErr AEPutPtr(AEDescList* theAEDescList, long index, DescType typeCode, const void* dataPtr,
               Size dataSize);
OSErr AEPutDesc(AEDescList* theAEDescList, long index, const AEDesc* theAEDesc);

// theAEKeyword, typeCode and actualSize may be null; dataPtr may be null with maximumSize 0
// to learn the keyword, type and size alone. At most maximumSize bytes are copied.
OSErr AEGetNthPtr(const AEDescList* theAEDescList, long index, DescType desiredType,
                  AEKeyword* theAEKeyword, DescType* typeCode, void* dataPtr, Size maximumSize,
                  Size* actualSize);
OSErr AEGetNthDesc(const AEDescList* theAEDescList, long index, DescType desiredType,
                   AEKeyword* theAEKeyword, AEDesc* result);
OSErr AESizeOfNthItem(const AEDescList* theAEDescList, long index, DescType* typeCode,
                      Size* dataSize);
OSErr AEDeleteItem(AEDescList* theAEDescList, long index);

// A field that exists is replaced where it stands; a new one is added at the end.
OSErr AEPutKeyPtr(AERecord* theAERecord, AEKeyword theAEKeyword, DescType typeCode,
                  const void* dataPtr, Size dataSize);
OSErr AEPutKeyDesc(AERecord* theAERecord, AEKeyword theAEKeyword, const AEDesc* theAEDesc);
OSErr AEGetKeyPtr(const AERecord* theAERecord, AEKeyword theAEKeyword, DescType desiredType,
                  DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize);
OSErr AEGetKeyDesc(const AERecord* theAERecord, AEKeyword theAEKeyword, DescType desiredType,
                   AEDesc* result);
OSErr AESizeOfKeyDesc(const AERecord* theAERecord, AEKeyword theAEKeyword, DescType* typeCode,
                      Size* dataSize);
OSErr AEDeleteKeyDesc(AERecord* theAERecord, AEKeyword theAEKeyword);

// Apple events --------------------------------------------------------------------------------
// An event holds its attributes and its parameters. AECreateAppleEvent sets the attributes
// 'evcl' and 'evid' ('type'), 'addr' (a copy of the target, or 'null' for none), 'rtid'
// ('long') and 'tran' ('long'). The parameter calls behave as the keyed calls above and also
// work on records. On a record (or record-shaped descriptor) the attribute calls reach its
// fields, so attributes can be carried between events and records; on a list or any other
// descriptor they give -1707.
//
// Reading a parameter (AEGetParamDesc, AEGetParamPtr, AEGetKeyDesc, AEGetKeyPtr or an indexed
// read of an event) marks it as read. The attribute 'miss' then answers the first parameter
// that was not read and is not listed in the 'optk' attribute (a list of keywords), as a
// 'keyw'; when there is none it is absent (-1701), unless a 'miss' attribute was put
// explicitly. Replacing a parameter clears its mark.

// returnID kAutoGenerateReturnID (-1) asks for a new ID, unique within the process and
// positive. A null target gives an 'addr' of type 'null'.
OSErr AECreateAppleEvent(AEEventClass theAEEventClass, AEEventID theAEEventID,
                         const AEAddressDesc* target, AEReturnID returnID,
                         AETransactionID transactionID, AppleEvent* result);

OSErr AEPutParamPtr(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType typeCode,
                    const void* dataPtr, Size dataSize);
OSErr AEPutParamDesc(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, const AEDesc* theAEDesc);
OSErr AEGetParamPtr(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword,
                    DescType desiredType, DescType* typeCode, void* dataPtr, Size maximumSize,
                    Size* actualSize);
OSErr AEGetParamDesc(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword,
                     DescType desiredType, AEDesc* result);
OSErr AESizeOfParam(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType* typeCode,
                    Size* dataSize);
OSErr AEDeleteParam(AppleEvent* theAppleEvent, AEKeyword theAEKeyword);

OSErr AEPutAttributePtr(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType typeCode,
                        const void* dataPtr, Size dataSize);
OSErr AEPutAttributeDesc(AppleEvent* theAppleEvent, AEKeyword theAEKeyword,
                         const AEDesc* theAEDesc);
OSErr AEGetAttributePtr(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword,
                        DescType desiredType, DescType* typeCode, void* dataPtr,
                        Size maximumSize, Size* actualSize);
OSErr AEGetAttributeDesc(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword,
                         DescType desiredType, AEDesc* result);
OSErr AESizeOfAttribute(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword,
                        DescType* typeCode, Size* dataSize);

// The check a handler makes after reading the parameters it knows: -1715 when a parameter
// that is not optional was left unread (see 'miss' above), noErr otherwise.
OSErr AECheckRequiredParameters(const AppleEvent* theAppleEvent);

// Coercion ------------------------------------------------------------------------------------
// AECoerceDesc and AECoercePtr turn a value into another type. A descriptor already of the
// type, or a request for '****', gives a copy. Otherwise the handlers installed for the pair
// are asked first (the application's table, then the system table; within a table an exact
// pair, then ('****', to), then (from, '****')), then the built-in table documented in
// AEBuiltInCoercions.cpp. A pair nobody converts gives -1700.
//
// File types ('alis', 'fss ', 'file', 'furl', 'fsrf', 'psxf') have no built-in coercions:
// the file-system layer supplies them by installing handlers in the system table
// (isSysHandler true) when it starts. That table is the registration point for every
// conversion that needs a service above this layer.

// A handler that takes the source as a descriptor.
using AECoerceDescProcPtr = OSErr (*)(const AEDesc* fromDesc, DescType toType,
                                      SRefCon handlerRefcon, AEDesc* toDesc);
// A handler that takes the source as a type and bytes.
using AECoercePtrProcPtr = OSErr (*)(DescType typeCode, const void* dataPtr, Size dataSize,
                                     DescType toType, SRefCon handlerRefcon, AEDesc* result);
using AECoerceDescUPP = AECoerceDescProcPtr;
using AECoercePtrUPP = AECoercePtrProcPtr;

inline AECoerceDescUPP NewAECoerceDescUPP(AECoerceDescProcPtr proc) { return proc; }
inline AECoercePtrUPP NewAECoercePtrUPP(AECoercePtrProcPtr proc) { return proc; }
inline void DisposeAECoerceDescUPP(AECoerceDescUPP) {}
inline void DisposeAECoercePtrUPP(AECoercePtrUPP) {}

// A handler of either form. fromTypeIsDesc at installation must match the form it holds.
struct AECoercionHandlerUPP {
    AECoerceDescProcPtr descProc = nullptr;
    AECoercePtrProcPtr ptrProc = nullptr;

    AECoercionHandlerUPP() = default;
    AECoercionHandlerUPP(AECoerceDescProcPtr proc) : descProc(proc) {}
    AECoercionHandlerUPP(AECoercePtrProcPtr proc) : ptrProc(proc) {}
    explicit operator bool() const { return descProc || ptrProc; }
    friend bool operator==(const AECoercionHandlerUPP&, const AECoercionHandlerUPP&) = default;
};

// Installs (or replaces) the handler for the pair in the application's table or the system
// table. -50 when the handler is null or its form does not match fromTypeIsDesc.
OSErr AEInstallCoercionHandler(DescType fromType, DescType toType, AECoercionHandlerUPP handler,
                               SRefCon handlerRefcon, Boolean fromTypeIsDesc,
                               Boolean isSysHandler);
// Removes the pair's handler when it is the given one; otherwise errAEHandlerNotFound.
OSErr AERemoveCoercionHandler(DescType fromType, DescType toType, AECoercionHandlerUPP handler,
                              Boolean isSysHandler);
// The handler installed for exactly that pair in the table; errAEHandlerNotFound when none.
// Every out pointer may be null.
OSErr AEGetCoercionHandler(DescType fromType, DescType toType, AECoercionHandlerUPP* handler,
                           SRefCon* handlerRefcon, Boolean* fromTypeIsDesc,
                           Boolean isSysHandler);

OSErr AECoercePtr(DescType typeCode, const void* dataPtr, Size dataSize, DescType toType,
                  AEDesc* result);
OSErr AECoerceDesc(const AEDesc* theAEDesc, DescType toType, AEDesc* result);
