#pragma once
// A descriptor that is disposed of when it goes out of scope, and the text conversions TextPad
// needs between descriptors and its UTF-16 strings.

#include "AppleEvents/AEDataModel.h"

#include <string>
#include <string_view>

namespace TextPad {

struct ScopedDesc : AEDesc {
    ScopedDesc() : AEDesc{typeNull, nullptr} {}
    ScopedDesc(const ScopedDesc&) = delete;
    ScopedDesc& operator=(const ScopedDesc&) = delete;
    ~ScopedDesc() { AEDisposeDesc(this); }

    // Hands the descriptor over to the caller.
    AEDesc Release()
    {
        AEDesc desc = *this;
        AEInitializeDesc(this);
        return desc;
    }
};

// The value as UTF-16 text; errAECoercionFail when it is no text and does not coerce to it.
OSErr TextOf(const AEDesc& value, std::u16string& text);
// A new 'utxt' descriptor.
OSErr MakeText(std::u16string_view text, AEDesc* result);

}  // namespace TextPad
