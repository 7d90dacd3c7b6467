#include "CarbonCore/PascalStrings.h"

#include <algorithm>
#include <cstring>

namespace CarbonCore {

namespace {

// How many text bytes a buffer of `bufferSize` bytes holds after its length byte.
std::size_t TextCapacity(std::size_t bufferSize)
{
    return bufferSize == 0 ? 0 : std::min(bufferSize - 1, kPascalStringMaxLength);
}

}  // namespace

std::string_view PascalStringView(ConstStringPtr pascal)
{
    if (!pascal)
        return {};
    return {reinterpret_cast<const char*>(pascal + 1), pascal[0]};
}

bool SetPascalString(StringPtr pascal, std::string_view bytes, std::size_t bufferSize)
{
    if (!pascal || bufferSize == 0)
        return bytes.empty();
    const std::size_t length = std::min(bytes.size(), TextCapacity(bufferSize));
    // memmove: `bytes` may view this very buffer.
    std::memmove(pascal + 1, bytes.data(), length);
    pascal[0] = static_cast<unsigned char>(length);
    return length == bytes.size();
}

bool CopyPascalString(ConstStringPtr source, StringPtr destination, std::size_t bufferSize)
{
    return SetPascalString(destination, PascalStringView(source), bufferSize);
}

bool CopyCStringToPascal(const char* cString, StringPtr pascal, std::size_t bufferSize)
{
    // Reads no further than the 256th byte, so an unterminated source is not overread past
    // what could ever be stored.
    const std::size_t length = cString ? strnlen(cString, kPascalStringMaxLength + 1) : 0;
    return SetPascalString(pascal, std::string_view(cString ? cString : "", length), bufferSize);
}

bool CopyPascalStringToC(ConstStringPtr pascal, char* cString, std::size_t bufferSize)
{
    const std::string_view text = PascalStringView(pascal);
    if (!cString || bufferSize == 0)
        return text.empty();
    const std::size_t length = std::min(text.size(), bufferSize - 1);
    std::memmove(cString, text.data(), length);
    cString[length] = '\0';
    return length == text.size();
}

bool AppendPascalString(StringPtr destination, std::string_view bytes, std::size_t bufferSize)
{
    if (!destination || bufferSize == 0)
        return bytes.empty();
    const std::size_t capacity = TextCapacity(bufferSize);
    // A length byte larger than the buffer is damage; treat the text as filling the buffer.
    const std::size_t current = std::min<std::size_t>(destination[0], capacity);
    const std::size_t added = std::min(bytes.size(), capacity - current);
    std::memmove(destination + 1 + current, bytes.data(), added);
    destination[0] = static_cast<unsigned char>(current + added);
    return added == bytes.size();
}

bool AppendPascalString(StringPtr destination, ConstStringPtr source, std::size_t bufferSize)
{
    return AppendPascalString(destination, PascalStringView(source), bufferSize);
}

int ComparePascalStrings(ConstStringPtr a, ConstStringPtr b)
{
    // string_view<char> compares through char_traits<char>, which orders bytes as unsigned.
    const int order = PascalStringView(a).compare(PascalStringView(b));
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

bool EqualPascalStrings(ConstStringPtr a, ConstStringPtr b)
{
    return PascalStringView(a) == PascalStringView(b);
}

}  // namespace CarbonCore
