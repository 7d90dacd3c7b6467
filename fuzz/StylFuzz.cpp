// Classic styled text from outside: the first byte says how many of the following bytes are
// the text; the rest is the 'styl' data. The reader must refuse or walk it safely, and the
// conversion to attributed text (and back) must never read outside the handles.

#include "services/StyledTextConversion.h"
#include "services/StyledTextStream.h"

#include "CarbonCore/MacMemory.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

Handle MakeHandle(const uint8_t* bytes, size_t size)
{
    Handle handle = NewHandle(Size(size));
    if (handle && size)
        std::memcpy(*handle, bytes, size);
    return handle;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t textSize = std::min<size_t>(data[0], size - 1);
    Handle text = MakeHandle(data + 1, textSize);
    Handle styles = MakeHandle(data + 1 + textSize, size - 1 - textSize);
    // A small source-style table made of the text bytes, so token indexes are exercised.
    Handle table = MakeHandle(data + 1, textSize - textSize % 18);
    try {
        OffsetMap attToStyles;
        OffsetMap stylesToAtt;
        const AttributedString plain = ToAttributedString(&text, &styles, attToStyles, stylesToAtt, nullptr, 9999);
        ToAttributedString(&text, &styles, attToStyles, stylesToAtt, table, 11);
        Handle backText = nullptr;
        Handle backStyles = nullptr;
        FromAttributedString(plain, &backText, &backStyles);
        if (backText)
            DisposeHandle(backText);
        if (backStyles)
            DisposeHandle(backStyles);

        // Edits on the sound data.
        StyledTextStream stream(text, styles, false);
        const TextStyle style{4, 0x05, 0, 12, {1, 2, 3}};
        stream.Insert("xyz", style, textSize / 2);
        stream.Insert("q", long(data[0]) - 100);
        stream.Compact();
        text = stream.GetTextHandle();
        styles = stream.GetStylesHandle();
        stream.DisposeHandles();
        DeleteStyledText(text, styles, long(data[0] % 7), long(data[0] % 13) + 1);
        StyledTextToAttributedString(&text, &styles, nullptr, 9999);
    } catch (long) {
    }
    DisposeHandle(text);
    DisposeHandle(styles);
    DisposeHandle(table);
    return 0;
}
