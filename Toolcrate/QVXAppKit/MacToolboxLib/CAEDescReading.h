#pragma once
// Helpers the typed getters of CAEDescReader share: reading a fixed-size value out of a
// descriptor's data and the coercions the getters fall back on. Private to this library.

#include "MacToolboxLib/CAEDesc.h"

#include "CarbonCore/MacErrors.h"

#include <initializer_list>
#include <optional>

namespace AEDescReading {

[[noreturn]] inline void ThrowCoercionFail()
{
    throw long(errAECoercionFail);
}

// The first sizeof(T) data bytes as a T in the machine's byte order; shorter data leave the
// remaining bytes 0.
template <class T>
T ReadValue(const CAEDescReader& desc)
{
    T value{};
    desc.GetData(&value, Size(sizeof(T)));
    return value;
}

// Asks the platform to coerce `desc` to each type in turn; the next type is tried only when
// the previous one answered -1700. The first other answer, or the last one, is thrown.
void CoerceCascade(const CAEDescReader& desc, std::initializer_list<DescType> types,
                   CAEDesc& out);

// The usual shape of a getter: `direct` reads the types it knows (nullopt for the others);
// anything else except 'null' is coerced to `type` (form 1) and the copy read directly.
template <class Direct>
auto ReadCoercing(const CAEDescReader& desc, DescType type, Direct direct)
{
    if (auto value = direct(desc))
        return *value;
    if (desc.GetType() == typeNull)
        ThrowCoercionFail();
    CAEDesc coerced;
    desc.CoerceTo(type, coerced);
    if (auto value = direct(coerced))
        return *value;
    ThrowCoercionFail();
}

// As ReadCoercing, with a cascade of coercions in place of a single one.
template <class Direct>
auto ReadCascading(const CAEDescReader& desc, std::initializer_list<DescType> types,
                   Direct direct)
{
    if (auto value = direct(desc))
        return *value;
    if (desc.GetType() == typeNull)
        ThrowCoercionFail();
    CAEDesc coerced;
    CoerceCascade(desc, types, coerced);
    if (auto value = direct(coerced))
        return *value;
    ThrowCoercionFail();
}

// `desc` coerced to the text type `type` (form 1) into `out`. When that answers one of
// `fallbackOn` and `desc` is not styled text already, `desc` is coerced to styled text and
// that copy to `type` instead, so text the platform cannot convert directly still arrives.
void CoerceTextWithStyledFallback(const CAEDescReader& desc, DescType type,
                                  std::initializer_list<long> fallbackOn, CAEDesc& out);

}  // namespace AEDescReading
