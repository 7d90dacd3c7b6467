// Text in and out of descriptors.

#include "ScopedDesc.h"

namespace TextPad {

// On success the text is replaced. When the coercion fails it keeps its old content.
OSErr TextOf(const AEDesc& value, std::u16string& text)
{
    ScopedDesc unicode;
    if (OSErr err = AECoerceDesc(&value, typeUnicodeText, &unicode))
        return err;
    // The size is in bytes, the string in 16-bit units, so 10 bytes make 5.
    text.assign(std::size_t(AEGetDescDataSize(&unicode)) / sizeof(char16_t), u'\0');
    return AEGetDescData(&unicode, text.data(), Size(text.size() * sizeof(char16_t)));
}

OSErr MakeText(std::u16string_view text, AEDesc* result)
{
    return AECreateDesc(typeUnicodeText, text.data(), Size(text.size() * sizeof(char16_t)),
                        result);
}

}  // namespace TextPad
