#include "MacToolboxLib/AEDescText.h"

#include "CarbonCore/MacErrors.h"

namespace {

// Disposes of a coerced copy however the read ends.
struct DisposeOnExit {
    AEDesc desc{};
    ~DisposeOnExit() { AEDisposeDesc(&desc); }
};

}  // namespace

TCLString ToTCLString(const AEDesc* desc, DescType type)
{
    if (desc == nullptr)
        throw long(paramErr);
    DisposeOnExit coerced;
    AEInitializeDesc(&coerced.desc);
    if (desc->descriptorType != type) {
        if (const OSErr status = AECoerceDesc(desc, type, &coerced.desc); status != noErr)
            throw long(status);
        desc = &coerced.desc;
    }
    // An odd trailing byte is no code unit; it is left out rather than read past.
    const Size units = AEGetDescDataSize(desc) / Size(sizeof(UniChar));
    TCLString text(std::size_t(units), u'\0');
    if (units > 0) {
        if (const OSErr status = AEGetDescData(desc, text.data(), units * Size(sizeof(UniChar)));
            status != noErr)
            throw long(status);
    }
    return text;
}
