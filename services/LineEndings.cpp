#include "services/LineEndings.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"

#include <cstring>

namespace {

constexpr char16_t kCR = 13;
constexpr char16_t kLF = 10;
constexpr char16_t kParagraphSeparator = 0x2029;

template <typename Units, typename Index>
LineEndings Detect(const Units& text, Index* firstMismatch)
{
    int result = 0;  // 0: no line end seen yet
    for (Index i = 0; i < Index(text.size()); ++i) {
        int kind;
        Index position = i;
        if (text[i] == kCR) {
            if (i + 1 < Index(text.size()) && text[i + 1] == kLF) {
                kind = kLineEndingsCRLF;
                position = ++i;
            } else {
                kind = kLineEndingsCR;
            }
        } else if (text[i] == kLF) {
            kind = kLineEndingsLF;
        } else {
            continue;
        }
        if (result == 0) {
            result = kind;
        } else if (kind != result) {
            if (firstMismatch)
                *firstMismatch = position;
            return kLineEndingsMixed;
        }
    }
    return result == 0 ? kLineEndingsCR : LineEndings(result);
}

// Rebuilds the text with every line end as `ending`. CR LF pairs count as one line end, so
// text that already uses CR LF keeps one pair per line.
template <typename String>
void Convert(String& text, LineEndings style, bool paragraphSeparators)
{
    using Unit = typename String::value_type;
    String ending;
    switch (style) {
    case kLineEndingsCR: ending = String(1, Unit(kCR)); break;
    case kLineEndingsLF: ending = String(1, Unit(kLF)); break;
    case kLineEndingsCRLF: ending = String{Unit(kCR), Unit(kLF)}; break;
    case kLineEndingsMixed: return;
    default: throw long(paramErr);
    }
    String converted;
    converted.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = char16_t(std::make_unsigned_t<Unit>(text[i]));
        if (unit == kCR) {
            if (i + 1 < text.size() && text[i + 1] == Unit(kLF))
                ++i;
            converted += ending;
        } else if (unit == kLF || (paragraphSeparators && unit == kParagraphSeparator)) {
            converted += ending;
        } else {
            converted += text[i];
        }
    }
    text = std::move(converted);
}

}  // namespace

LineEndings DetectLineEndings(const QString& text, qsizetype* firstMismatch)
{
    return Detect(text, firstMismatch);
}

LineEndings DetectLineEndings(const std::string& text, size_t* firstMismatch)
{
    return Detect(text, firstMismatch);
}

void NormalizeLineEndings(Handle text, LineEndings* style)
{
    if (!text)
        return;
    LineEndings ignored = kLineEndingsCR;
    if (!style)
        style = &ignored;
    const long size = GetHandleSize(text);
    char* bytes = *text;
    long out = 0;
    for (long i = 0; i < size; ++i) {
        if (bytes[i] == '\r') {
            if (i + 1 < size && bytes[i + 1] == '\n') {
                ++i;
                *style = kLineEndingsCRLF;
            } else {
                *style = kLineEndingsCR;
            }
            bytes[out++] = '\r';
        } else if (bytes[i] == '\n') {
            *style = kLineEndingsLF;
            bytes[out++] = '\r';
        } else {
            bytes[out++] = bytes[i];
        }
    }
    if (out != size)
        SetHandleSize(text, out);
}

void ConvertLineEndings(Handle* text, LineEndings style)
{
    if (style != kLineEndingsCR && style != kLineEndingsLF && style != kLineEndingsCRLF)
        throw long(paramErr);
    if (!text || !*text)
        throw long(nilHandleErr);
    if (style == kLineEndingsCR)
        return;
    const long size = GetHandleSize(*text);
    if (style == kLineEndingsLF) {
        for (long i = 0; i < size; ++i) {
            if ((**text)[i] == '\r')
                (**text)[i] = '\n';
        }
        return;
    }
    std::string converted(**text, size_t(size));
    ConvertLineEndings(converted, kLineEndingsCRLF);
    SetHandleSize(*text, long(converted.size()));
    if (MemError() != noErr || GetHandleSize(*text) != long(converted.size())) {
        const OSErr error = MemError();
        throw long(error != noErr ? long(error) : long(memFullErr));
    }
    std::memcpy(**text, converted.data(), converted.size());
}

void ConvertLineEndings(std::string& text, LineEndings style)
{
    Convert(text, style, false);
}

void ConvertLineEndings(std::u16string& text, LineEndings style)
{
    Convert(text, style, true);
}
