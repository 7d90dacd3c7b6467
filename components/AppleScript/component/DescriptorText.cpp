/*
 * Carries text between UTF-16 strings and descriptors. Unicode text is the hub: incoming
 * descriptors are coerced to it, and outgoing text starts from it unless Mac OS Roman or styled
 * text is asked for, which are encoded here. Styled text is built as an ordinary record first and
 * then copied under its own type by MakeRecordShaped.
 */
#include "component/DescriptorText.h"
#include "component/DescriptorHelpers.h"

#include "CarbonCore/TextEncodings.h"

#include <cstring>

namespace AppleScript {

namespace {

// The classic style scrap is big-endian whatever the machine's own order: 0x0102 is written as the
// bytes 01 02.
void PutBigEndian16(std::string& out, UInt16 value)
{
    out.push_back(char(value >> 8));
    out.push_back(char(value & 0xFF));
}

void PutBigEndian32(std::string& out, UInt32 value)
{
    PutBigEndian16(out, UInt16(value >> 16));
    PutBigEndian16(out, UInt16(value & 0xFFFF));
}

// Encoding does not fail on a character that Mac OS Roman lacks; a substitute byte stands in its
// place.
std::string MacRoman(std::u16string_view text)
{
    std::string bytes;
    CarbonCore::EncodeText(text, kTextEncodingMacRoman, bytes, CarbonCore::Unmappable::SubstituteLossByte);
    return bytes;
}

// Styled text: {'ktxt': the Mac OS Roman text, 'ksty': the classic style scrap}. Each run's
// start is a byte offset into the text, so every run is encoded on its own.
OSErr MakeStyledText(std::u16string_view text, const std::vector<StyleRun>& runs,
                     const std::vector<StyledRunAttributes>& styles, AEDesc* result)
{
    // Without runs, one run covers the whole text, so the scrap still describes a style.
    std::vector<StyleRun> pieces = runs;
    if (pieces.empty())
        pieces.push_back({0, int32_t(text.size()), SourceStyle::Normal});
    std::string bytes, scrap;
    PutBigEndian16(scrap, UInt16(pieces.size()));
    for (const auto& run : pieces) {
        const auto start = std::size_t(std::max(0, run.start));
        if (start > text.size())
            break;
        const StyledRunAttributes plain;
        // The run's style value is the index into styles, so the caller must order that vector by
        // the values of SourceStyle. An index past its end gets the default attributes.
        const auto index = std::size_t(run.style);
        const StyledRunAttributes& style = index < styles.size() ? styles[index] : plain;
        // The offset is the number of bytes encoded so far, so it must be written before this
        // run's text is appended.
        PutBigEndian32(scrap, UInt32(bytes.size()));
        // A quarter is added for the space between lines: size 12 gives a line height of 15.
        PutBigEndian16(scrap, UInt16(style.size + style.size / 4));  // line height
        PutBigEndian16(scrap, style.size);                           // ascent
        PutBigEndian16(scrap, 0);                                    // font family: the system font
        scrap.push_back(char(style.face));
        scrap.push_back(0);
        PutBigEndian16(scrap, style.size);
        PutBigEndian16(scrap, style.red);
        PutBigEndian16(scrap, style.green);
        PutBigEndian16(scrap, style.blue);
        bytes += MacRoman(text.substr(start, std::size_t(std::max(0, run.length))));
    }
    AEDesc record;
    OSErr status = AECreateList(nullptr, 0, true, &record);
    if (status == noErr)
        status = AEPutKeyPtr(&record, keyAEText, typeChar, bytes.data(), Size(bytes.size()));
    if (status == noErr)
        status = AEPutKeyPtr(&record, keyAEStyles, typeScrapStyles, scrap.data(), Size(scrap.size()));
    if (status == noErr)
        status = MakeRecordShaped(record, typeStyledText, result);
    AEDisposeDesc(&record);
    return status;
}

}  // namespace

// Copies the record's bytes unchanged under the new type, with no coercion. The caller still owns
// the record and also owns the new descriptor.
OSErr MakeRecordShaped(const AEDesc& record, DescType type, AEDesc* result)
{
    std::string bytes(std::size_t(AEGetDescDataSize(&record)), '\0');
    if (!bytes.empty()) {
        if (OSErr status = AEGetDescData(&record, bytes.data(), Size(bytes.size())))
            return status;
    }
    return AECreateDesc(type, bytes.data(), Size(bytes.size()), result);
}

OSErr TextFromDescriptor(const AEDesc& desc, std::u16string& text)
{
    AEDesc utxt;
    OSErr status = AECoerceDesc(&desc, typeUnicodeText, &utxt);
    if (status != noErr)
        return status;
    Size size = AEGetDescDataSize(&utxt);
    // The size is in bytes and the text in 16-bit units, so an odd last byte is dropped: 7 bytes
    // give 3 units.
    text.assign(std::size_t(size) / 2, u'\0');
    if (!text.empty())
        AEGetDescData(&utxt, text.data(), Size(text.size() * 2));
    AEDisposeDesc(&utxt);
    if (!text.empty() && text[0] == 0xFEFF)
        text.erase(0, 1);
    return noErr;
}

OSErr MakeTextDescriptor(std::u16string_view text, DescType desiredType, AEDesc* result,
                         const std::vector<StyleRun>& runs, const std::vector<StyledRunAttributes>& styles)
{
    // The result starts as a null descriptor, so an early return below leaves the caller something
    // that can be disposed.
    AEInitializeDesc(result);
    switch (desiredType) {
    case typeBest:
    case typeWildCard:
    case typeUnicodeText:
        return AECreateDesc(typeUnicodeText, text.data(), Size(text.size() * sizeof(char16_t)), result);
    case typeChar: {
        std::string bytes = MacRoman(text);
        return AECreateDesc(typeChar, bytes.data(), Size(bytes.size()), result);
    }
    case typeStyledText:
        return MakeStyledText(text, runs, styles, result);
    default: {
        // Other types are reached by coercion from Unicode text; the intermediate descriptor is
        // disposed whether or not the coercion succeeds.
        AEDesc utxt;
        OSErr status = AECreateDesc(typeUnicodeText, text.data(), Size(text.size() * sizeof(char16_t)), &utxt);
        if (status != noErr)
            return status;
        status = AECoerceDesc(&utxt, desiredType, result);
        AEDisposeDesc(&utxt);
        return status;
    }
    }
}

}  // namespace AppleScript
