// The print form of descriptors (described in AEPrinting.h).

#include "AppleEvents/AEPrinting.h"

#include "AppleEvents/AEContainerFormat.h"
#include "AppleEvents/AEFlatten.h"
#include "AppleEvents/AETextValues.h"
#include "CarbonCore/MacMemory.h"
#include "CarbonCore/TextEncodings.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

using namespace AEInternal;

namespace {

class Printer {
public:
    explicit Printer(std::string& out) : mOut(out) {}

    OSStatus Value(DescType type, std::string_view data, int depth);

private:
    OSStatus Container(const Body& body, Section section, bool keyed, const char* separator,
                       int depth);
    OSStatus Event(std::string_view data, int depth);
    void Code(FourCharCode code);
    void Quoted(std::string_view romanBytes);
    bool UnicodeQuoted(DescType type, std::string_view data);
    void Hex(DescType type, std::string_view data);
    bool Number(DescType type, std::string_view data);

    std::string& mOut;
};

template <typename T>
bool Read(std::string_view data, T& value)
{
    if (data.size() != sizeof(T))
        return false;
    std::memcpy(&value, data.data(), sizeof(T));
    return true;
}

// Mac OS Roman as a table from UTF-16 unit to byte, made once.
const std::unordered_map<char16_t, char>& RomanBytes()
{
    static const std::unordered_map<char16_t, char> table = [] {
        std::unordered_map<char16_t, char> map;
        for (int byte = 0; byte < 256; ++byte) {
            const char c = char(byte);
            std::u16string unit;
            if (CarbonCore::DecodeText({&c, 1}, kTextEncodingMacRoman, unit) == noErr
                && unit.size() == 1)
                map.emplace(unit[0], c);
        }
        return map;
    }();
    return table;
}

void Printer::Code(FourCharCode code)
{
    const std::string bytes = CarbonCore::FourCharCodeToBytes(code);
    bool plain = true;
    for (char c : bytes)
        plain = plain && c >= 0x20 && c <= 0x7E && c != '\'' && c != '\\';
    if (plain) {
        mOut += '\'';
        mOut += bytes;
        mOut += '\'';
        return;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", unsigned(code));
    mOut += hex;
}

void Printer::Quoted(std::string_view romanBytes)
{
    mOut += '"';
    for (char c : romanBytes) {
        switch (c) {
        case '"': mOut += "\\\""; break;
        case '\\': mOut += "\\\\"; break;
        case '\r': mOut += "\\r"; break;
        case '\n': mOut += "\\n"; break;
        case '\t': mOut += "\\t"; break;
        default: mOut += c; break;
        }
    }
    mOut += '"';
}

bool Printer::UnicodeQuoted(DescType type, std::string_view data)
{
    std::u16string text;
    if (TextOf(type, data, text))
        return false;
    const auto& roman = RomanBytes();
    Code(type);
    mOut += "(\"";
    for (char16_t unit : text) {
        switch (unit) {
        case '"': mOut += "\\\""; continue;
        case '\\': mOut += "\\\\"; continue;
        case '\r': mOut += "\\r"; continue;
        case '\n': mOut += "\\n"; continue;
        case '\t': mOut += "\\t"; continue;
        }
        auto found = roman.find(unit);
        if (found != roman.end() && unit >= 0x20) {
            mOut += found->second;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04X", unsigned(unit));
            mOut += hex;
        }
    }
    mOut += "\")";
    return true;
}

void Printer::Hex(DescType type, std::string_view data)
{
    static const char kDigits[] = "0123456789ABCDEF";
    Code(type);
    mOut += '(';
    if (!data.empty()) {
        mOut += '$';
        for (unsigned char byte : data) {
            mOut += kDigits[byte >> 4];
            mOut += kDigits[byte & 0xF];
        }
        mOut += '$';
    }
    mOut += ')';
}

bool Printer::Number(DescType type, std::string_view data)
{
    std::string text;
    switch (type) {
    case typeSInt32: {
        SInt32 v;
        if (!Read(data, v))
            return false;
        mOut += std::to_string(v);
        return true;
    }
    case typeIEEE64BitFloatingPoint: {
        double v;
        if (!Read(data, v))
            return false;
        mOut += FormatReal(v);
        return true;
    }
    case typeSInt16: {
        SInt16 v;
        if (!Read(data, v))
            return false;
        text = std::to_string(v);
        break;
    }
    case typeUInt32: {
        UInt32 v;
        if (!Read(data, v))
            return false;
        text = std::to_string(v);
        break;
    }
    case typeSInt64: {
        SInt64 v;
        if (!Read(data, v))
            return false;
        text = std::to_string(v);
        break;
    }
    case typeIEEE32BitFloatingPoint: {
        float v;
        if (!Read(data, v))
            return false;
        text = FormatReal(v, true);
        break;
    }
    case typeFixed: {
        SInt32 v;
        if (!Read(data, v))
            return false;
        text = FormatReal(v / 65536.0);
        break;
    }
    default:
        return false;
    }
    Code(type);
    mOut += '(' + text + ')';
    return true;
}

OSStatus Printer::Container(const Body& body, Section section, bool keyed,
                            const char* separator, int depth)
{
    SectionInfo info;
    if (OSErr err = LocateSection(body, section, info))
        return err;
    Item item;
    for (long i = 1; i <= long(info.count); ++i) {
        if (OSErr err = NthItem(body, section, i, item))
            return err;
        if (i > 1)
            mOut += ", ";
        if (keyed) {
            Code(item.keyword);
            mOut += separator;
        }
        if (OSStatus err = Value(item.type, item.data, depth + 1))
            return err;
    }
    return noErr;
}

OSStatus Printer::Event(std::string_view data, int depth)
{
    Body body;
    body.bytes = data;
    body.tag = kEventTag;
    Item item;
    FourCharCode eventClass = 0, eventID = 0;
    if (FindItem(body, Section::Attributes, keyEventClassAttr, item) == noErr)
        Read(item.data, eventClass);
    if (FindItem(body, Section::Attributes, keyEventIDAttr, item) == noErr)
        Read(item.data, eventID);
    Code(eventClass);
    mOut += '\\';
    Code(eventID);
    mOut += '{';
    if (OSStatus err = Container(body, Section::Items, true, ":", depth))
        return err;
    SectionInfo parameters;
    LocateSection(body, Section::Items, parameters);
    bool first = parameters.count == 0;
    SectionInfo attributes;
    if (OSErr err = LocateSection(body, Section::Attributes, attributes))
        return err;
    for (long i = 1; i <= long(attributes.count); ++i) {
        if (OSErr err = NthItem(body, Section::Attributes, i, item))
            return err;
        switch (item.keyword) {
        case keyEventClassAttr: case keyEventIDAttr: case keyReturnIDAttr:
        case keyTransactionIDAttr:
            continue;
        }
        if (!first)
            mOut += ", ";
        first = false;
        mOut += '&';
        Code(item.keyword);
        mOut += ':';
        if (OSStatus err = Value(item.type, item.data, depth + 1))
            return err;
    }
    mOut += '}';
    return noErr;
}

OSStatus Printer::Value(DescType type, std::string_view data, int depth)
{
    if (depth > kAEMaximumNestingDepth)
        return errAECorruptData;
    if (data.empty()) {
        Hex(type, data);
        return noErr;
    }
    Body body;
    body.bytes = data;
    switch (type) {
    case typeAEList:
        if (data.size() < 8 || CarbonCore::LoadBigEndian32(data.data()) != kListTag)
            return errAECorruptData;
        body.tag = kListTag;
        mOut += '[';
        if (OSStatus err = Container(body, Section::Items, false, "", depth))
            return err;
        mOut += ']';
        return noErr;
    case typeAERecord:
        if (data.size() < 8 || CarbonCore::LoadBigEndian32(data.data()) != kRecordTag)
            return errAECorruptData;
        body.tag = kRecordTag;
        mOut += '{';
        if (OSStatus err = Container(body, Section::Items, true, ":", depth))
            return err;
        mOut += '}';
        return noErr;
    case typeAppleEvent:
        if (data.size() < 12 || CarbonCore::LoadBigEndian32(data.data()) != kEventTag)
            return errAECorruptData;
        return Event(data, depth);
    case typeChar:
        Quoted(data);
        return noErr;
    case typeUnicodeText:
    case typeUTF8Text:
        if (!UnicodeQuoted(type, data))
            Hex(type, data);
        return noErr;
    case typeBoolean:
        if (data.size() == 1) {
            mOut += data[0] ? "true" : "false";
            return noErr;
        }
        break;
    case typeType: case typeEnumerated: case typeKeyword: case typeProperty:
    case typeAbsoluteOrdinal: {
        FourCharCode code;
        if (Read(data, code)) {
            Code(code);
            return noErr;
        }
        break;
    }
    default:
        if (Number(type, data))
            return noErr;
        break;
    }
    // Data in record form under another type prints as a record behind its type; data that
    // only look like one print as bytes.
    if (data.size() >= 8 && CarbonCore::LoadBigEndian32(data.data()) == kRecordTag) {
        const std::size_t mark = mOut.size();
        Code(type);
        mOut += '{';
        body.tag = kRecordTag;
        if (Container(body, Section::Items, true, ":", depth) == noErr) {
            mOut += '}';
            return noErr;
        }
        mOut.resize(mark);
    }
    Hex(type, data);
    return noErr;
}

}  // namespace

OSStatus AEPrintDescToString(const AEDesc* desc, std::string& result)
{
    result.clear();
    if (!desc)
        return paramErr;
    Printer printer(result);
    OSStatus err = printer.Value(desc->descriptorType, DataOf(desc), 1);
    if (err)
        result.clear();
    return err;
}

OSStatus AEPrintDescToHandle(const AEDesc* desc, Handle* result)
{
    if (!result)
        return paramErr;
    *result = nullptr;
    std::string text;
    if (OSStatus err = AEPrintDescToString(desc, text))
        return err;
    Handle h = NewHandle(Size(text.size()));
    if (!h)
        return memFullErr;
    if (!text.empty())
        std::memcpy(*h, text.data(), text.size());
    *result = h;
    return noErr;
}
