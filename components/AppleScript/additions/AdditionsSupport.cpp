/*
 * Carries values between Apple events and C++ types for the command handlers. Incoming, a
 * parameter is fetched into an OwnedDesc, coerced or checked for its type, and copied out; text
 * goes through TextOf, which also serves list items. Outgoing, the Reply functions put one value
 * under keyDirect, while Fail puts a message under keyErrorString and hands back the status, so a
 * handler can return the result of either directly. OwnedDesc disposes the descriptors on every
 * return path.
 */
#include "additions/AdditionsSupport.h"

#include "AppleEvents/AESend.h"
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/HexDigits.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TextEncodings.h"
#include "CarbonCore/MacMemory.h"
#include "Files/Aliases.h"
#include "Files/Files.h"

#include <cstring>

namespace StandardAdditions {

namespace {

constexpr DescType typeFileURLCode = FOUR_CHAR_CODE("furl");
constexpr DescType typeAliasCode = FOUR_CHAR_CODE("alis");
constexpr AEKeyword keyInteraction = FOUR_CHAR_CODE("inte");

template <typename T>
OSErr Scalar(const AppleEvent* event, AEKeyword key, DescType type, T& value)
{
    OwnedDesc desc;
    if (OSErr status = AEGetParamDesc(event, key, type, &desc.desc))
        return status;
    // The size must match exactly before the copy into value, so a descriptor of another length
    // fails and leaves value as the caller set it.
    if (AEGetDescDataSize(&desc.desc) != Size(sizeof(T)))
        return errAECoercionFail;
    return AEGetDescData(&desc.desc, &value, sizeof(T));
}

}  // namespace

std::u16string FromUtf8(const std::string& text)
{
    std::u16string out;
    CarbonCore::DecodeText(text, kTextEncodingUTF8, out);
    return out;
}

std::u16string Quoted(const std::string& path)
{
    return u"“" + FromUtf8(path) + u"”";
}

std::string ToUtf8(const std::u16string& text)
{
    std::string out;
    CarbonCore::EncodeText(text, kTextEncodingUTF8, out, CarbonCore::Unmappable::SubstituteLossByte);
    return out;
}

bool HasParameter(const AppleEvent* event, AEKeyword key)
{
    DescType type = 0;
    Size size = 0;
    return AESizeOfParam(event, key, &type, &size) == noErr;
}

OSErr TextOf(const AEDesc& desc, std::u16string& text)
{
    OwnedDesc utxt;
    if (OSErr status = AECoerceDesc(&desc, typeUnicodeText, &utxt.desc))
        return status;
    text.assign(std::size_t(AEGetDescDataSize(&utxt.desc)) / 2, u'\0');
    if (!text.empty())
        AEGetDescData(&utxt.desc, text.data(), Size(text.size() * 2));
    if (!text.empty() && text[0] == 0xFEFF)
        text.erase(0, 1);
    return noErr;
}

OSErr TextParameter(const AppleEvent* event, AEKeyword key, std::u16string& text)
{
    OwnedDesc desc;
    if (OSErr status = AEGetParamDesc(event, key, typeWildCard, &desc.desc))
        return status;
    return TextOf(desc.desc, text);
}

OSErr IntegerParameter(const AppleEvent* event, AEKeyword key, SInt32& value)
{
    return Scalar(event, key, typeSInt32, value);
}

OSErr RealParameter(const AppleEvent* event, AEKeyword key, double& value)
{
    return Scalar(event, key, typeIEEE64BitFloatingPoint, value);
}

OSErr BooleanParameter(const AppleEvent* event, AEKeyword key, bool& value)
{
    // Scalar compares the data size with sizeof(T), so it is given the Apple event type Boolean
    // and not a C++ bool; value changes only on success.
    Boolean b = false;
    OSErr status = Scalar(event, key, typeBoolean, b);
    if (status == noErr)
        value = b != 0;
    return status;
}

OSErr CodeParameter(const AppleEvent* event, AEKeyword key, FourCharCode& code)
{
    OwnedDesc desc;
    if (OSErr status = AEGetParamDesc(event, key, typeWildCard, &desc.desc))
        return status;
    // Read with typeWildCard, the descriptor keeps its own type, so this test turns away other
    // types, such as four-letter text, instead of coercing them to a code.
    if ((desc.desc.descriptorType != typeType && desc.desc.descriptorType != typeEnumerated)
        || AEGetDescDataSize(&desc.desc) != Size(sizeof code))
        return errAECoercionFail;
    return AEGetDescData(&desc.desc, &code, sizeof code);
}

OSErr TextListParameter(const AppleEvent* event, AEKeyword key, std::vector<std::u16string>& items)
{
    OwnedDesc list;
    if (OSErr status = AEGetParamDesc(event, key, typeAEList, &list.desc))
        return status;
    long count = 0;
    AECountItems(&list.desc, &count);
    // Descriptor lists count from 1. Items are appended to what the caller passed, and a failure
    // midway leaves the earlier ones there.
    for (long i = 1; i <= count; ++i) {
        OwnedDesc item;
        std::u16string text;
        if (OSErr status = AEGetNthDesc(&list.desc, i, typeWildCard, nullptr, &item.desc))
            return status;
        if (OSErr status = TextOf(item.desc, text))
            return status;
        items.push_back(std::move(text));
    }
    return noErr;
}

OSErr PathParameter(const AppleEvent* event, AEKeyword key, std::string& path)
{
    OwnedDesc url;
    if (OSErr status = AEGetParamDesc(event, key, typeFileURLCode, &url.desc))
        return status;
    std::string bytes(std::size_t(AEGetDescDataSize(&url.desc)), '\0');
    if (!bytes.empty())
        AEGetDescData(&url.desc, bytes.data(), Size(bytes.size()));
    constexpr std::string_view kScheme = "file://";
    if (bytes.compare(0, kScheme.size(), kScheme) != 0)
        return errAECoercionFail;
    path.clear();
    for (std::size_t i = kScheme.size(); i < bytes.size(); ++i) {
        // An escape needs two hex digits after the percent sign: %20 gives 2 * 16 + 0 = 32, a
        // space. Anything else is copied as it stands.
        if (bytes[i] == '%' && i + 2 < bytes.size() && HexDigitValue(bytes[i + 1]) >= 0 && HexDigitValue(bytes[i + 2]) >= 0) {
            path.push_back(char(HexDigitValue(bytes[i + 1]) * 16 + HexDigitValue(bytes[i + 2])));
            i += 2;
        } else {
            path.push_back(bytes[i]);
        }
    }
    // A folder's URL can end in a slash, so /tmp/a/ becomes /tmp/a; the size test keeps the root
    // path / whole.
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
        return errAECoercionFail;
    return noErr;
}

OSErr ReplyText(AppleEvent* reply, const std::u16string& text)
{
    return AEPutParamPtr(reply, keyDirect, typeUnicodeText, text.data(), Size(text.size() * 2));
}

OSErr ReplyInteger(AppleEvent* reply, SInt32 value)
{
    return AEPutParamPtr(reply, keyDirect, typeSInt32, &value, sizeof value);
}

OSErr ReplyReal(AppleEvent* reply, double value)
{
    return AEPutParamPtr(reply, keyDirect, typeIEEE64BitFloatingPoint, &value, sizeof value);
}

OSErr ReplyBoolean(AppleEvent* reply, bool value)
{
    const Boolean b = value;
    return AEPutParamPtr(reply, keyDirect, typeBoolean, &b, sizeof b);
}

OSErr ReplyDescriptor(AppleEvent* reply, const AEDesc& value)
{
    return AEPutParamDesc(reply, keyDirect, &value);
}

OSErr AliasOf(const std::string& path, OwnedDesc& alias)
{
    // An alias record rather than a file reference: it names its item by path as well, so
    // it is understood whichever copy of the file system's code reads it.
    FSRef ref;
    if (OSErr status = OSErr(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr)))
        return status;
    AliasHandle handle = nullptr;
    if (OSErr status = FSNewAliasMinimal(&ref, &handle))
        return status;
    // AECreateDesc copies the record's bytes, so the handle can be disposed straight after,
    // whether or not the call succeeded.
    OSErr status = AECreateDesc(typeAliasCode, *handle, GetHandleSize(reinterpret_cast<Handle>(handle)), &alias.desc);
    DisposeHandle(reinterpret_cast<Handle>(handle));
    return status;
}

OSErr ReplyAlias(AppleEvent* reply, const std::string& path)
{
    OwnedDesc alias;
    if (OSErr status = AliasOf(path, alias))
        return status;
    return ReplyDescriptor(reply, alias.desc);
}

OSErr Fail(AppleEvent* reply, OSErr status, const std::u16string& message)
{
    // A sender that wants no reply gives a null descriptor, which cannot hold parameters; the
    // status is still returned.
    if (reply && reply->descriptorType != typeNull)
        AEPutParamPtr(reply, keyErrorString, typeUnicodeText, message.data(), Size(message.size() * 2));
    return status;
}

bool InteractionAllowed(const AppleEvent* event)
{
    SInt32 level = kAECanInteract;
    if (AEGetAttributePtr(event, keyInteraction, typeSInt32, nullptr, &level, sizeof level, nullptr) != noErr)
        return true;
    // kAEAlwaysInteract has both bits of the interaction field set and so serves as its mask:
    // never is 0x10, can is 0x20, always is 0x30, and other flags in level are ignored.
    return (level & kAEAlwaysInteract) != kAENeverInteract;
}

OSErr InstallSystemHandlers(std::initializer_list<SystemHandler> handlers)
{
    for (const SystemHandler& entry : handlers) {
        // Packs four characters from the given offset, the first one highest: for "sysosigt",
        // part(0) is 'syso', 0x7379736F, and part(4) is 'sigt'. Going through uint8_t keeps a char
        // above 127 from sign-extending into the higher bytes.
        const auto part = [&](int at) {
            return FourCharCode(uint8_t(entry.code[at])) << 24 | FourCharCode(uint8_t(entry.code[at + 1])) << 16
                | FourCharCode(uint8_t(entry.code[at + 2])) << 8 | uint8_t(entry.code[at + 3]);
        };
        if (OSErr status = AEInstallEventHandler(part(0), part(4), entry.handler, nullptr, true))
            return status;
    }
    return noErr;
}

}  // namespace StandardAdditions
