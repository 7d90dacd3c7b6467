#include "MacToolboxLib/SniffTextEncoding.h"

#include "CarbonCore/TextEncodings.h"

TextEncoding SniffTextEncoding(const void* bytes, std::size_t length)
{
    const auto* b = static_cast<const unsigned char*>(bytes);
    if (b == nullptr)
        return kTextEncodingUTF8;
    if (length >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return kTextEncodingUTF8;
    if (length < 2)
        return kTextEncodingUTF8;
    if (b[0] == 0xFF && b[1] == 0xFE)
        return kTextEncodingUTF16LE;
    if ((b[0] == 0xFE && b[1] == 0xFF) || b[0] == 0x00)
        return kTextEncodingUTF16BE;
    // An ASCII character in little-endian UTF-16 leaves its zero byte second.
    return b[1] == 0x00 ? kTextEncodingUTF16LE : kTextEncodingUTF8;
}

TextEncoding SniffTextEncoding(const std::string& bytes)
{
    return SniffTextEncoding(bytes.data(), bytes.size());
}

TextEncoding SniffTextEncoding(const TCLString& text)
{
    return SniffTextEncoding(text.data(), text.size() * sizeof(char16_t));
}

TextEncoding SniffTextEncoding(const SHandle& handle)
{
    const Handle h = handle.Get();
    if (h == nullptr || *h == nullptr)
        return kTextEncodingUTF8;
    return SniffTextEncoding(*h, std::size_t(GetHandleSize(h)));
}
