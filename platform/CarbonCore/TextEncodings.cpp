#include "CarbonCore/TextEncodings.h"

#include "CarbonCore/MacErrors.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <bit>
#include <limits>
#include <new>
#include <unordered_map>

namespace CarbonCore {

namespace {

enum class Form {
    Bytes,   // a byte encoding with an ICU converter table
    UTF8,
    UTF16,
    UTF32,
};

enum class ByteOrder { Big, Little };

constexpr ByteOrder kMachineOrder =
    std::endian::native == std::endian::little ? ByteOrder::Little : ByteOrder::Big;

struct EncodingInfo {
    TextEncoding number;
    Form form;
    const char* converterName;  // for UTF-16 and UTF-32 chosen by byte order instead
    ByteOrder order;
};

// The encodings this machine converts. The Mac scripts without their own ICU table use the
// closest one ICU has (the Far East Mac scripts differ from these only in a few single-byte
// codes); Mac Arabic and Mac Hebrew have no close table and stay unsupported.
constexpr EncodingInfo kEncodings[] = {
    {kTextEncodingMacRoman, Form::Bytes, "macintosh", ByteOrder::Big},
    {kTextEncodingMacJapanese, Form::Bytes, "Shift_JIS", ByteOrder::Big},
    {kTextEncodingMacChineseTrad, Form::Bytes, "Big5", ByteOrder::Big},
    {kTextEncodingMacKorean, Form::Bytes, "EUC-KR", ByteOrder::Big},
    {kTextEncodingMacGreek, Form::Bytes, "x-mac-greek", ByteOrder::Big},
    {kTextEncodingMacCyrillic, Form::Bytes, "x-mac-cyrillic", ByteOrder::Big},
    {kTextEncodingMacChineseSimp, Form::Bytes, "GB2312", ByteOrder::Big},
    {kTextEncodingMacCentralEurRoman, Form::Bytes, "x-mac-centraleurroman", ByteOrder::Big},
    {kTextEncodingMacTurkish, Form::Bytes, "x-mac-turkish", ByteOrder::Big},
    {kTextEncodingISOLatin1, Form::Bytes, "ISO-8859-1", ByteOrder::Big},
    {kTextEncodingWindowsLatin1, Form::Bytes, "windows-1252", ByteOrder::Big},
    {kTextEncodingASCII, Form::Bytes, "US-ASCII", ByteOrder::Big},
    {kTextEncodingUTF8, Form::UTF8, "UTF-8", ByteOrder::Big},
    {kTextEncodingUnicodeDefault, Form::UTF16, nullptr, kMachineOrder},
    {kTextEncodingUTF16BE, Form::UTF16, nullptr, ByteOrder::Big},
    {kTextEncodingUTF16LE, Form::UTF16, nullptr, ByteOrder::Little},
    {kTextEncodingUTF32BE, Form::UTF32, nullptr, ByteOrder::Big},
    {kTextEncodingUTF32LE, Form::UTF32, nullptr, ByteOrder::Little},
};

const EncodingInfo* FindEncoding(TextEncoding number)
{
    for (const EncodingInfo& info : kEncodings) {
        if (info.number == number)
            return &info;
    }
    return nullptr;
}

const char* ConverterName(const EncodingInfo& info, ByteOrder order)
{
    switch (info.form) {
    case Form::UTF16:
        return order == ByteOrder::Big ? "UTF-16BE" : "UTF-16LE";
    case Form::UTF32:
        return order == ByteOrder::Big ? "UTF-32BE" : "UTF-32LE";
    case Form::Bytes:
    case Form::UTF8:
        break;
    }
    return info.converterName;
}

// ICU converters hold conversion state, so each thread keeps its own, opened on first use
// and closed when the thread ends. Keys are the names above, which are string literals.
class ConverterCache {
public:
    ~ConverterCache()
    {
        for (auto& [name, converter] : mConverters)
            ucnv_close(converter);
    }

    // A converter reset to its initial state, or null when ICU has none by that name.
    UConverter* Get(const char* name)
    {
        auto found = mConverters.find(name);
        if (found == mConverters.end())
            found = mConverters.emplace(name, Open(name)).first;
        if (found->second)
            ucnv_reset(found->second);
        return found->second;
    }

private:
    static UConverter* Open(const char* name)
    {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(name, &status);
        if (U_FAILURE(status))
            return nullptr;
        // Invalid input must be reported, never replaced by a substitute character.
        ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                            &status);
        // Unicode forms hold every character, so only byte encodings get a loss byte.
        if (ucnv_getMinCharSize(converter) == 1)
            ucnv_setSubstChars(converter, "?", 1, &status);
        if (U_FAILURE(status)) {
            ucnv_close(converter);
            return nullptr;
        }
        return converter;
    }

    std::unordered_map<const char*, UConverter*> mConverters;
};

UConverter* ConverterFor(const char* name)
{
    thread_local ConverterCache cache;
    return cache.Get(name);
}

bool StartsWith(std::string_view bytes, std::string_view prefix)
{
    return bytes.substr(0, prefix.size()) == prefix;
}

using namespace std::string_view_literals;

// Drops a leading byte-order mark; for UTF-16 and UTF-32 it also decides the byte order.
std::string_view DropByteOrderMark(std::string_view bytes, Form form, ByteOrder& order)
{
    struct Mark {
        Form form;
        std::string_view bytes;
        ByteOrder order;
    };
    static constexpr Mark kMarks[] = {
        {Form::UTF8, "\xEF\xBB\xBF"sv, ByteOrder::Big},
        {Form::UTF16, "\xFE\xFF"sv, ByteOrder::Big},
        {Form::UTF16, "\xFF\xFE"sv, ByteOrder::Little},
        {Form::UTF32, "\x00\x00\xFE\xFF"sv, ByteOrder::Big},
        {Form::UTF32, "\xFF\xFE\x00\x00"sv, ByteOrder::Little},
    };
    for (const Mark& mark : kMarks) {
        if (mark.form == form && StartsWith(bytes, mark.bytes)) {
            if (form != Form::UTF8)
                order = mark.order;
            return bytes.substr(mark.bytes.size());
        }
    }
    return bytes;
}

std::string_view ByteOrderMark(Form form, ByteOrder order)
{
    if (form == Form::UTF16)
        return order == ByteOrder::Big ? "\xFE\xFF"sv : "\xFF\xFE"sv;
    if (form == Form::UTF32)
        return order == ByteOrder::Big ? "\x00\x00\xFE\xFF"sv : "\xFF\xFE\x00\x00"sv;
    return {};
}

bool HasUnpairedSurrogate(std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (U16_IS_LEAD(unit) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1]))
            ++i;
        else if (U16_IS_SURROGATE(unit))
            return true;
    }
    return false;
}

OSStatus StatusFor(UErrorCode status)
{
    switch (status) {
    case U_INVALID_CHAR_FOUND:       // decoding: bytes the encoding leaves undefined
    case U_ILLEGAL_CHAR_FOUND:
    case U_TRUNCATED_CHAR_FOUND:
    case U_ILLEGAL_ESCAPE_SEQUENCE:
    case U_UNSUPPORTED_ESCAPE_SEQUENCE:
        return kTextMalformedInputErr;
    case U_MEMORY_ALLOCATION_ERROR:
        return memFullErr;
    default:
        return kTECNoConversionPathErr;
    }
}

// Runs one whole conversion step of ICU (toUnicode or fromUnicode) over `input` into `out`,
// growing `out` while ICU reports that it is full.
template <typename Output, typename Input, typename Step>
UErrorCode ConvertAll(const Input* input, std::size_t inputLength, Output& out,
                      std::size_t expectedLength, Step step)
{
    out.resize(expectedLength + 16);
    const Input* source = input;
    const Input* const sourceLimit = input + inputLength;
    std::size_t written = 0;
    for (;;) {
        auto* target = out.data() + written;
        UErrorCode status = U_ZERO_ERROR;
        step(&target, out.data() + out.size(), &source, sourceLimit, &status);
        written = static_cast<std::size_t>(target - out.data());
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(out.size() * 2);
            continue;
        }
        out.resize(written);
        return status;
    }
}

}  // namespace

TextEncoding SystemTextEncoding()
{
    return kTextEncodingMacRoman;
}

bool IsTextEncodingAvailable(TextEncoding encoding)
{
    const EncodingInfo* info = FindEncoding(encoding);
    return info && ConverterFor(ConverterName(*info, info->order));
}

OSStatus DecodeText(std::string_view bytes, TextEncoding encoding, std::u16string& out,
                    bool externalRepresentation)
{
    out.clear();
    const EncodingInfo* info = FindEncoding(encoding);
    if (!info)
        return kTextUnsupportedEncodingErr;
    ByteOrder order = info->order;
    if (externalRepresentation)
        bytes = DropByteOrderMark(bytes, info->form, order);
    UConverter* converter = ConverterFor(ConverterName(*info, order));
    if (!converter)
        return kTextUnsupportedEncodingErr;

    try {
        const UErrorCode status = ConvertAll(
            bytes.data(), bytes.size(), out, bytes.size(),
            [converter](char16_t** target, char16_t* targetLimit, const char** source,
                        const char* sourceLimit, UErrorCode* error) {
                ucnv_toUnicode(converter, target, targetLimit, source, sourceLimit, nullptr,
                               true, error);
            });
        if (U_FAILURE(status)) {
            out.clear();
            return StatusFor(status);
        }
    } catch (const std::bad_alloc&) {
        out.clear();
        return memFullErr;
    }
    return noErr;
}

OSStatus EncodeText(std::u16string_view text, TextEncoding encoding, std::string& out,
                    Unmappable unmappable, bool externalRepresentation)
{
    out.clear();
    const EncodingInfo* info = FindEncoding(encoding);
    if (!info)
        return kTextUnsupportedEncodingErr;
    UConverter* converter = ConverterFor(ConverterName(*info, info->order));
    if (!converter)
        return kTextUnsupportedEncodingErr;
    // Checked here because the loss-byte callback would silently replace them too.
    if (HasUnpairedSurrogate(text))
        return kTextMalformedInputErr;

    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter,
                          unmappable == Unmappable::SubstituteLossByte
                              ? UCNV_FROM_U_CALLBACK_SUBSTITUTE
                              : UCNV_FROM_U_CALLBACK_STOP,
                          nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return StatusFor(status);

    try {
        std::string encoded;
        status = ConvertAll(
            text.data(), text.size(), encoded,
            text.size() * static_cast<std::size_t>(ucnv_getMaxCharSize(converter)),
            [converter](char** target, char* targetLimit, const char16_t** source,
                        const char16_t* sourceLimit, UErrorCode* error) {
                ucnv_fromUnicode(converter, target, targetLimit, source, sourceLimit, nullptr,
                                 true, error);
            });
        if (status == U_INVALID_CHAR_FOUND)
            return kTextUndefinedElementErr;
        if (U_FAILURE(status))
            return StatusFor(status);
        if (externalRepresentation)
            out = ByteOrderMark(info->form, info->order);
        out += encoded;
    } catch (const std::bad_alloc&) {
        out.clear();
        return memFullErr;
    }
    return noErr;
}

std::u16string ReplaceUnpairedSurrogates(std::u16string_view text, char16_t replacement)
{
    std::u16string result(text);
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (U16_IS_LEAD(result[i]) && i + 1 < result.size() && U16_IS_TRAIL(result[i + 1]))
            ++i;
        else if (U16_IS_SURROGATE(result[i]))
            result[i] = replacement;
    }
    return result;
}

std::size_t MaximumSizeForEncoding(std::size_t length, TextEncoding encoding)
{
    const EncodingInfo* info = FindEncoding(encoding);
    if (!info)
        return 0;
    std::size_t perUnit = 0;
    switch (info->form) {
    case Form::UTF8:
        perUnit = 3;   // a surrogate pair takes 4 bytes for its 2 units
        break;
    case Form::UTF16:
        perUnit = 2;
        break;
    case Form::UTF32:
        perUnit = 4;
        break;
    case Form::Bytes:
        if (UConverter* converter = ConverterFor(info->converterName))
            perUnit = static_cast<std::size_t>(ucnv_getMaxCharSize(converter));
        break;
    }
    if (length > std::numeric_limits<std::size_t>::max() / 8)
        return std::numeric_limits<std::size_t>::max();
    return length * perUnit + ByteOrderMark(info->form, info->order).size();
}

}  // namespace CarbonCore
