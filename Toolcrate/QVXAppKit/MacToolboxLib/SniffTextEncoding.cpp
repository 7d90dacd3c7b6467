#include "MacToolboxLib/SniffTextEncoding.h"

#include "CarbonCore/TextEncodings.h"

#include <string_view>

namespace {

// The first bytes of files that are never text, whatever their other bytes are.
constexpr std::string_view kBinarySignatures[] = {
    std::string_view("\x7F" "ELF", 4),             // executables and shared libraries
    std::string_view("\xFE\xED\xFA\xCE", 4),       // other platforms' executables,
    std::string_view("\xFE\xED\xFA\xCF", 4),       // in both byte orders
    std::string_view("\xCE\xFA\xED\xFE", 4),
    std::string_view("\xCF\xFA\xED\xFE", 4),
    std::string_view("\xCA\xFE\xBA\xBE", 4),       // universal binaries and class files
    std::string_view("PK\x03\x04", 4),             // zip archives
    std::string_view("PK\x05\x06", 4),
    std::string_view("\x1F\x8B", 2),               // gzip
    std::string_view("\xFD" "7zXZ", 5),             // xz
    std::string_view("7z\xBC\xAF\x27\x1C", 6),      // 7-Zip
    std::string_view("!<arch>\n", 8),               // static libraries and Debian packages
    std::string_view("bplist0", 7),                 // binary property lists
    std::string_view("%PDF-", 5),
    std::string_view("\x89PNG", 4),
    std::string_view("\xFF\xD8\xFF", 3),            // JPEG
};

// Control characters a short text may hold by mistake and still be text.
constexpr std::size_t kStrayGremlins = 2;

bool IsGremlin(char32_t c)
{
    return c < 0x20 && c != u'\t' && c != u'\n' && c != 0x0B && c != 0x0C && c != u'\r' && c != 0x1B;
}

}  // namespace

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

bool LooksLikeText(const void* bytes, std::size_t length)
{
    if (bytes == nullptr || length == 0)
        return true;
    const std::string_view data(static_cast<const char*>(bytes), length);
    for (const std::string_view signature : kBinarySignatures)
        if (data.starts_with(signature))
            return false;

    std::size_t characters = 0;
    std::size_t gremlins = 0;
    const TextEncoding encoding = SniffTextEncoding(bytes, length);
    if (encoding == kTextEncodingUTF16LE || encoding == kTextEncodingUTF16BE) {
        const auto* b = reinterpret_cast<const unsigned char*>(data.data());
        const bool little = encoding == kTextEncodingUTF16LE;
        const bool mark = (b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF);
        for (std::size_t i = mark ? 2 : 0; i + 1 < length; i += 2, ++characters) {
            const char16_t unit = little ? char16_t(b[i] | (b[i + 1] << 8)) : char16_t((b[i] << 8) | b[i + 1]);
            if (unit == 0)
                return false;
            gremlins += IsGremlin(unit);
        }
    } else {
        for (const char c : data) {
            if (c == 0)
                return false;
            // Bytes of multi-byte characters count as characters: a share, not a count, matters.
            ++characters;
            gremlins += IsGremlin(char32_t(static_cast<unsigned char>(c)));
        }
    }
    return gremlins <= kStrayGremlins || gremlins * 32 <= characters;
}
