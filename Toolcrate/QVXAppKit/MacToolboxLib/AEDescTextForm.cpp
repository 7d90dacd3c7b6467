// Writing descriptor trees as text and reading such text back.

#include "MacToolboxLib/AEDescTextForm.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/SHandleStateKeeper.h"

#include "AppleEvents/AEFlatten.h"
#include "CarbonCore/HexDigits.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"

#include <array>
#include <cstring>
#include <new>
#include <string>

namespace {

// The attributes an Apple event's text shows after its parameters, in this order.
constexpr std::array<AEKeyword, 13> kWrittenAttributes = {
    keyTransactionIDAttr, keyReturnIDAttr,       keyEventClassAttr,    keyEventIDAttr,
    keyAddressAttr,       keyOptionalKeywordAttr, keyTimeoutAttr,      keyInteractLevelAttr,
    keyEventSourceAttr,   keyMissedKeywordAttr,   keyOriginalAddressAttr,
    keyAcceptTimeoutAttr, keyReplyRequestedAttr,
};

constexpr char kHexDigits[] = "0123456789abcdef";

// --- Writing -------------------------------------------------------------------------------

// The growing handle the text is written into; it grows 1024 bytes at a time (or by what a
// longer write needs) and is cut to the used length at the end.
class OutputHandle {
public:
    OutputHandle() : mHandle(NewHandle(0))
    {
        if (mHandle == nullptr)
            throw long(MemoryStatus());
    }
    ~OutputHandle()
    {
        if (mHandle != nullptr)
            DisposeHandle(mHandle);
    }
    OutputHandle(const OutputHandle&) = delete;
    OutputHandle& operator=(const OutputHandle&) = delete;

    void Write(const char* bytes, Size length)
    {
        if (mUsed + length > mAllocated) {
            const Size needed = mUsed + length - mAllocated;
            const Size grown = mAllocated + ((needed + kGrowth - 1) / kGrowth) * kGrowth;
            SetHandleSize(mHandle, grown);
            if (MemError() != noErr)
                throw long(MemoryStatus());
            mAllocated = grown;
        }
        std::memcpy(*mHandle + mUsed, bytes, std::size_t(length));
        mUsed += length;
    }
    void Write(const char* text) { Write(text, Size(std::strlen(text))); }

    void WriteCode(UInt32 code)
    {
        char text[10] = {'0', 'x'};
        for (int digit = 0; digit < 8; ++digit)
            text[2 + digit] = kHexDigits[(code >> (28 - 4 * digit)) & 0xF];
        Write(text, sizeof(text));
    }

    // Cuts the handle to the text and hands it to the caller.
    Handle Release()
    {
        SetHandleSize(mHandle, mUsed);
        if (MemError() != noErr)
            throw long(MemoryStatus());
        return std::exchange(mHandle, nullptr);
    }

private:
    static constexpr Size kGrowth = 1024;

    static OSErr MemoryStatus()
    {
        const OSErr status = MemError();
        return status != noErr ? status : OSErr(memFullErr);
    }

    Handle mHandle;
    Size mAllocated = 0;
    Size mUsed = 0;
};

void WriteValue(const CAEDescReader& desc, OutputHandle& out);

void WriteHexData(const CAEDescReader& desc, OutputHandle& out)
{
    out.Write("0x");
    const Size size = desc.GetDataSize();
    if (size == 0)
        return;
    std::string bytes(std::size_t(size), '\0');
    desc.GetData(bytes.data(), size);
    char chunk[1024];
    std::size_t used = 0;
    for (unsigned char byte : bytes) {
        chunk[used++] = kHexDigits[byte >> 4];
        chunk[used++] = kHexDigits[byte & 0xF];
        if (used == sizeof(chunk)) {
            out.Write(chunk, Size(used));
            used = 0;
        }
    }
    out.Write(chunk, Size(used));
}

void WriteList(const CAEDescReader& list, OutputHandle& out)
{
    out.Write("[");
    const long count = list.CountItems();
    CAEDesc item;
    for (long index = 1; index <= count; ++index) {
        if (index > 1)
            out.Write(", ");
        list.GetItem(index, item, typeWildCard);
        WriteValue(item, out);
    }
    out.Write("]");
}

// The fields of a record or the parameters of an event, without the closing brace.
void WriteFields(const CAEDescReader& record, OutputHandle& out)
{
    out.Write("{");
    const long count = record.CountItems();
    CAEDesc field;
    for (long index = 1; index <= count; ++index) {
        if (index > 1)
            out.Write(", ");
        AEKeyword keyword = 0;
        field.Free();
        FailOSErr(AEGetNthDesc(&record, index, typeWildCard, &keyword, &field));
        out.WriteCode(keyword);
        out.Write(":");
        WriteValue(field, out);
    }
}

void WriteRawCode(const CAEDescReader& event, AEKeyword attribute, OutputHandle& out)
{
    DescType code = 0;
    DescType actualType;
    Size actualSize;
    FailOSErr(AEGetAttributePtr(&event, attribute, typeType, &actualType, &code, sizeof(code),
                                &actualSize));
    const char characters[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    out.Write(characters, 4);
}

void WriteEvent(const CAEDescReader& event, OutputHandle& out)
{
    WriteRawCode(event, keyEventClassAttr, out);
    out.Write("/");
    WriteRawCode(event, keyEventIDAttr, out);
    WriteFields(event, out);
    bool anythingWritten = event.CountItems() > 0;
    CAEDesc attribute;
    for (AEKeyword keyword : kWrittenAttributes) {
        DescType type;
        Size size;
        if (AESizeOfAttribute(&event, keyword, &type, &size) != noErr)
            continue;
        event.GetAttribute(keyword, attribute, typeWildCard);
        if (anythingWritten)
            out.Write(", ");
        out.WriteCode(keyword);
        out.Write("$");
        WriteValue(attribute, out);
        anythingWritten = true;
    }
    out.Write("}");
}

void WriteValue(const CAEDescReader& desc, OutputHandle& out)
{
    switch (desc.GetType()) {
    case typeAEList:
        WriteList(desc, out);
        return;
    case typeAERecord:
        WriteFields(desc, out);
        out.Write("}");
        return;
    case typeAppleEvent:
        WriteEvent(desc, out);
        return;
    default:
        out.WriteCode(desc.GetType());
        out.Write("(");
        WriteHexData(desc, out);
        out.Write(")");
        return;
    }
}

// --- Reading -------------------------------------------------------------------------------

class TextReader {
public:
    TextReader(const char* text, long length) : mNext(text), mEnd(text + length) {}

    // Reads one value into `result`. False when no value began or a typed value lacked its
    // "(": the result is then unchanged.
    bool ReadValue(CAEDesc& result, bool addToRecord, int depth)
    {
        // Containers nest no deeper than descriptors may; deeper text is not well formed.
        if (depth > kAEMaximumNestingDepth)
            throw long(errAECoercionFail);
        SkipBlanks();
        if (AtEnd())
            return false;
        if (Consume('[')) {
            ReadList(result, depth);
            return true;
        }
        if (Consume('{')) {
            ReadRecord(result, addToRecord, depth);
            return true;
        }
        return ReadTypedValue(result);
    }

private:
    bool AtEnd() const { return mNext >= mEnd; }

    void SkipBlanks()
    {
        while (!AtEnd() && (*mNext == ' ' || *mNext == '\t'))
            ++mNext;
    }

    bool Consume(char token)
    {
        SkipBlanks();
        if (AtEnd() || *mNext != token)
            return false;
        ++mNext;
        return true;
    }

    // "0x" after optional blanks.
    bool ConsumeHexPrefix()
    {
        SkipBlanks();
        if (mEnd - mNext >= 2 && mNext[0] == '0' && mNext[1] == 'x') {
            mNext += 2;
            return true;
        }
        return false;
    }

    // The next hexadecimal digit after optional blanks, or -1 (nothing consumed but blanks).
    int NextDigit()
    {
        SkipBlanks();
        if (AtEnd())
            return -1;
        const int value = HexDigitValue(*mNext);
        if (value >= 0)
            ++mNext;
        return value;
    }

    // A code: "0x" and digits, of which the last eight count. Without "0x" it is 0 and
    // nothing is consumed.
    UInt32 ReadCode()
    {
        if (!ConsumeHexPrefix())
            return 0;
        UInt32 value = 0;
        for (int digit = NextDigit(); digit >= 0; digit = NextDigit())
            value = (value << 4) | UInt32(digit);
        return value;
    }

    // Items share one temporary; an item whose text is no value is refused rather than
    // repeating the previous item.
    void ReadItem(CAEDesc& item, int depth)
    {
        if (!ReadValue(item, false, depth + 1))
            throw long(errAECoercionFail);
    }

    void ReadList(CAEDesc& result, int depth)
    {
        result.MakeList();
        if (Consume(']'))
            return;
        CAEDesc item;
        for (;;) {
            ReadItem(item, depth);
            result.AppendItem(item);
            if (!Consume(','))
                break;
            SkipBlanks();
            if (AtEnd())
                break;
        }
        Consume(']');
    }

    void ReadRecord(CAEDesc& result, bool addToRecord, int depth)
    {
        const bool keep = addToRecord
            && (result.GetType() == typeAERecord || result.GetType() == typeAppleEvent);
        if (!keep)
            result.MakeRecord();
        if (Consume('}'))
            return;
        CAEDesc value;
        for (;;) {
            const AEKeyword keyword = ReadCode();
            bool isAttribute = false;
            if (Consume('$'))
                isAttribute = true;
            else
                Consume(':');
            ReadItem(value, depth);
            if (isAttribute)
                result.SetAttribute(keyword, value);
            else
                result.SetProperty(keyword, value);
            if (!Consume(','))
                break;
            SkipBlanks();
            if (AtEnd())
                break;
        }
        Consume('}');
    }

    bool ReadTypedValue(CAEDesc& result)
    {
        const DescType type = ReadCode();
        if (!Consume('('))
            return false;
        std::string bytes;
        if (ConsumeHexPrefix()) {
            for (;;) {
                const int high = NextDigit();
                if (high < 0)
                    break;
                const int low = NextDigit();
                if (low < 0)
                    break;  // an unpaired last digit is dropped
                bytes.push_back(char((high << 4) | low));
            }
        }
        Consume(')');
        result.Set(type, bytes.data(), Size(bytes.size()));
        return true;
    }

    const char* mNext;
    const char* mEnd;
};

}  // namespace

Handle FlattenAEDesc(const CAEDescReader& desc)
{
    try {
        OutputHandle out;
        WriteValue(desc, out);
        return out.Release();
    } catch (const std::bad_alloc&) {
        throw long(memFullErr);
    }
}

void InflateAEDesc(const char* text, long length, CAEDesc& result, bool addToRecord)
{
    if (length <= 0)
        return;
    if (text == nullptr)
        throw long(paramErr);
    try {
        TextReader(text, length).ReadValue(result, addToRecord, 0);
    } catch (const std::bad_alloc&) {
        throw long(memFullErr);
    }
}

void InflateAEDesc(Handle text, CAEDesc& result, bool addToRecord)
{
    if (text == nullptr)
        throw long(paramErr);
    SHandleStateKeeper keeper(text);
    InflateAEDesc(*text, long(GetHandleSize(text)), result, addToRecord);
}
