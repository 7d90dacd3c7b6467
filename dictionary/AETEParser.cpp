// Walking classic terminology record by record, never past the end of its data.

#include "dictionary/AETEParser.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"

#include <cstring>

// Reads from the handle's data at a moving offset; every read first checks that the bytes it
// takes are there. The handle is dereferenced afresh for every read.
class AETEParser::Reader {
public:
    // The offset is the caller's own variable, held by reference: each read moves it on, and a
    // read that throws leaves it at the start of the item that did not fit.
    Reader(Handle data, long& offset) : mData(data), mOffset(offset)
    {
        // Later reads dereference the handle twice without testing it again, so both levels are
        // tested here, before anything is read.
        if (mData == nullptr || *mData == nullptr)
            throw long(errAECorruptData);
    }

    long Position() const { return mOffset; }

    UInt8 Byte()
    {
        UInt8 value;
        Copy(&value, 1);
        return value;
    }
    UInt16 Word()
    {
        UInt16 value;
        Copy(&value, 2);
        return value;
    }
    // Signed on purpose: a stored 0xFFFF comes back as -1, so a loop of the form i < count runs
    // zero times instead of 65535.
    SInt16 Count()
    {
        SInt16 value;
        Copy(&value, 2);
        return value;
    }
    FourCharCode Code()
    {
        FourCharCode value;
        Copy(&value, 4);
        return value;
    }
    // A Pascal string: its length byte, then that many bytes.
    void Text(Str255 text)
    {
        // Two checks are needed because the length byte must itself be in range before it can say
        // how much more to ask for.
        Need(1);
        // The cast keeps lengths above 127 positive where plain char is signed. The result lies
        // between 0 and 255, so the string and its length byte always fit the 256 bytes of a
        // Str255.
        const long length = static_cast<unsigned char>((*mData)[mOffset]);
        Need(1 + length);
        // The length byte is copied too: a string of length 5 takes 6 bytes. The rest of the
        // Str255 stays unset, so users must go by the length.
        std::memcpy(text, *mData + mOffset, std::size_t(1 + length));
        mOffset += 1 + length;
    }
    // Skips a byte when the offset is odd; at the very end of the data there is nothing to
    // skip, and the next read fails instead.
    void Pad()
    {
        if ((mOffset & 1) != 0 && mOffset < GetHandleSize(mData))
            ++mOffset;
    }

private:
    void Need(long count) const
    {
        const long size = GetHandleSize(mData);
        // The count is compared with what is left instead of being added to the offset, which
        // could overflow. The first two tests cover a bad starting offset from the caller and keep
        // the subtraction from going negative. With 10 bytes of data and offset 8, a count of 2
        // passes and a count of 4 throws.
        if (mOffset < 0 || mOffset > size || count > size - mOffset)
            throw long(errAECorruptData);
    }
    void Copy(void* out, long count)
    {
        Need(count);
        // memcpy lets a value start at any address, aligned or not.
        std::memcpy(out, *mData + mOffset, std::size_t(count));
        mOffset += count;
    }

    Handle mData;
    long& mOffset;
};

// Returns true only when the whole walk was made and no handler call, the closing one included,
// answered false.
bool AETEParser::Parse(Handle data, long& offset)
{
    Reader reader(data, offset);
    HeaderRec header;
    // Taken before the first read, so a position in any record is the offset at which that record
    // starts and can be handed back to ParseSuite, ParseClass or ParseEnumeration.
    header.position = reader.Position();
    header.majorVersion = reader.Byte();
    header.minorVersion = reader.Byte();
    header.languageCode = reader.Word();
    header.scriptCode = reader.Word();
    // A false answer to a begin call returns at once, so the handler then gets no end call for
    // that record or for the records around it.
    if (mHandler != nullptr && !mHandler->HeaderProc(*this, header, true))
        return false;
    const SInt16 suites = reader.Count();
    for (SInt16 i = 0; i < suites; ++i) {
        if (!ReadSuite(reader))
            return false;
    }
    return mHandler == nullptr || mHandler->HeaderProc(*this, header, false);
}

bool AETEParser::ParseSuite(Handle data, long& offset)
{
    Reader reader(data, offset);
    return ReadSuite(reader);
}

// The suite code is not stored in a class record. The caller supplies it, and it is only copied
// into the reported records.
bool AETEParser::ParseClass(Handle data, long& offset, FourCharCode suiteCode)
{
    Reader reader(data, offset);
    return ReadClass(reader, suiteCode);
}

bool AETEParser::ParseEnumeration(Handle data, long& offset, FourCharCode suiteCode)
{
    Reader reader(data, offset);
    return ReadEnumeration(reader, suiteCode);
}

// The four lists must be read in this order (events, classes, operators, enumerations), since each
// count is found only by reading through everything before it.
bool AETEParser::ReadSuite(Reader& reader)
{
    SuiteRec suite;
    suite.position = reader.Position();
    reader.Text(suite.name);
    // The two texts follow each other directly. Only the code after them needs an even offset, so
    // one pad serves both.
    reader.Text(suite.description);
    reader.Pad();
    suite.suiteCode = reader.Code();
    suite.level = reader.Word();
    suite.version = reader.Word();
    if (mHandler != nullptr && !mHandler->SuiteProc(*this, suite, true))
        return false;

    const SInt16 events = reader.Count();
    for (SInt16 i = 0; i < events; ++i) {
        if (!ReadEvent(reader, suite.suiteCode))
            return false;
    }
    const SInt16 classes = reader.Count();
    for (SInt16 i = 0; i < classes; ++i) {
        if (!ReadClass(reader, suite.suiteCode))
            return false;
    }
    // Operators hold no further records, so each is reported by a single call without begin and
    // end.
    const SInt16 operators = reader.Count();
    for (SInt16 i = 0; i < operators; ++i) {
        OperRec oper;
        oper.position = reader.Position();
        oper.suiteCode = suite.suiteCode;
        reader.Text(oper.name);
        reader.Pad();
        oper.operatorCode = reader.Code();
        reader.Text(oper.description);
        reader.Pad();
        if (mHandler != nullptr && !mHandler->OperProc(*this, oper))
            return false;
    }
    const SInt16 enumerations = reader.Count();
    for (SInt16 i = 0; i < enumerations; ++i) {
        if (!ReadEnumeration(reader, suite.suiteCode))
            return false;
    }
    return mHandler == nullptr || mHandler->SuiteProc(*this, suite, false);
}

// The reply and the direct parameter belong to the fixed part of the record, so handlers have them
// at the begin call already. Only the further parameters come between begin and end.
bool AETEParser::ReadEvent(Reader& reader, FourCharCode suiteCode)
{
    EventRec event;
    event.position = reader.Position();
    event.suiteCode = suiteCode;
    reader.Text(event.name);
    reader.Text(event.description);
    reader.Pad();
    event.eventClass = reader.Code();
    event.eventID = reader.Code();
    event.replyType = reader.Code();
    reader.Text(event.replyDescription);
    reader.Pad();
    event.replyFlags = reader.Word();
    event.directParameterType = reader.Code();
    reader.Text(event.directParameterDescription);
    reader.Pad();
    event.directParameterFlags = reader.Word();
    if (mHandler != nullptr && !mHandler->EventProc(*this, event, true))
        return false;

    const SInt16 parameters = reader.Count();
    for (SInt16 i = 0; i < parameters; ++i) {
        ParamRec parameter;
        parameter.position = reader.Position();
        parameter.suiteCode = suiteCode;
        parameter.eventID = event.eventID;
        reader.Text(parameter.name);
        reader.Pad();
        parameter.keyword = reader.Code();
        parameter.type = reader.Code();
        reader.Text(parameter.description);
        reader.Pad();
        parameter.flags = reader.Word();
        if (mHandler != nullptr && !mHandler->ParamProc(*this, parameter))
            return false;
    }
    return mHandler == nullptr || mHandler->EventProc(*this, event, false);
}

bool AETEParser::ReadClass(Reader& reader, FourCharCode suiteCode)
{
    ClassRec cls;
    cls.position = reader.Position();
    cls.suiteCode = suiteCode;
    reader.Text(cls.name);
    // Here a code stands between name and description, so each text is followed by its own pad,
    // unlike in suites and events.
    reader.Pad();
    cls.classID = reader.Code();
    reader.Text(cls.description);
    reader.Pad();
    if (mHandler != nullptr && !mHandler->ClassProc(*this, cls, true))
        return false;

    const SInt16 properties = reader.Count();
    for (SInt16 i = 0; i < properties; ++i) {
        PropRec property;
        property.position = reader.Position();
        property.suiteCode = suiteCode;
        property.classID = cls.classID;
        reader.Text(property.name);
        reader.Pad();
        property.propertyCode = reader.Code();
        property.type = reader.Code();
        reader.Text(property.description);
        reader.Pad();
        property.flags = reader.Word();
        if (mHandler != nullptr && !mHandler->PropProc(*this, property))
            return false;
    }
    const SInt16 elements = reader.Count();
    for (SInt16 i = 0; i < elements; ++i) {
        if (!ReadElement(reader, suiteCode, cls.classID))
            return false;
    }
    return mHandler == nullptr || mHandler->ClassProc(*this, cls, false);
}

// An element holds no text, so nothing is padded: with two key forms it takes 4 + 2 + 2 * 4 = 14
// bytes.
bool AETEParser::ReadElement(Reader& reader, FourCharCode suiteCode, FourCharCode classID)
{
    ElementRec element;
    element.position = reader.Position();
    element.suiteCode = suiteCode;
    element.classID = classID;
    element.elementClass = reader.Code();
    if (mHandler != nullptr && !mHandler->ElemProc(*this, element, true))
        return false;
    const SInt16 keyForms = reader.Count();
    for (SInt16 i = 0; i < keyForms; ++i) {
        KeyFormRec keyForm;
        keyForm.position = reader.Position();
        keyForm.suiteCode = suiteCode;
        keyForm.classID = classID;
        keyForm.elementClass = element.elementClass;
        keyForm.keyForm = reader.Code();
        if (mHandler != nullptr && !mHandler->KeyFormProc(*this, keyForm))
            return false;
    }
    return mHandler == nullptr || mHandler->ElemProc(*this, element, false);
}

// An enumeration record carries an ID but no name of its own; only its enumerators have names.
bool AETEParser::ReadEnumeration(Reader& reader, FourCharCode suiteCode)
{
    EnumRec enumeration;
    enumeration.position = reader.Position();
    enumeration.suiteCode = suiteCode;
    enumeration.enumerationID = reader.Code();
    if (mHandler != nullptr && !mHandler->EnumProc(*this, enumeration, true))
        return false;
    const SInt16 enumerators = reader.Count();
    for (SInt16 i = 0; i < enumerators; ++i) {
        EnumrRec enumerator;
        enumerator.position = reader.Position();
        enumerator.suiteCode = suiteCode;
        enumerator.enumerationID = enumeration.enumerationID;
        reader.Text(enumerator.name);
        reader.Pad();
        enumerator.enumeratorCode = reader.Code();
        reader.Text(enumerator.description);
        reader.Pad();
        if (mHandler != nullptr && !mHandler->EnumrProc(*this, enumerator))
            return false;
    }
    return mHandler == nullptr || mHandler->EnumProc(*this, enumeration, false);
}
