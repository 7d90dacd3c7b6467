#pragma once
// Small builders of descriptors for the descriptor tests, so that a table row can say
// Long(5) or List({Long(1), Text("a")}) instead of spelling out platform calls.

#include "MacToolboxLib/CAEDesc.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace descriptors {

// Runs `call` and answers the status it threw as `long`, or 0.
template <class Call>
long ThrownStatus(Call call)
{
    try {
        call();
    } catch (long status) {
        return status;
    }
    return 0;
}

inline CAEDesc Bytes(DescType type, std::string_view bytes)
{
    CAEDesc desc;
    desc.Set(type, bytes.data(), Size(bytes.size()));
    return desc;
}

template <class T>
CAEDesc Value(DescType type, const T& value)
{
    CAEDesc desc;
    desc.Set(type, &value, Size(sizeof(T)));
    return desc;
}

inline CAEDesc Long(SInt32 value) { return Value(typeSInt32, value); }
inline CAEDesc Short(SInt16 value) { return Value(typeSInt16, value); }
inline CAEDesc Code(DescType type, const char (&code)[5]) { return Value(type, FOUR_CHAR_CODE(code)); }
inline CAEDesc Text(std::string_view macRoman) { return Bytes(typeChar, macRoman); }
inline CAEDesc Unicode(std::u16string_view units)
{
    return Bytes(typeUnicodeText, std::string_view(reinterpret_cast<const char*>(units.data()),
                                                   units.size() * sizeof(char16_t)));
}

// Descriptors are move-only, so containers are built from argument packs, not brace lists.
template <class... Items>
CAEDesc List(const Items&... items)
{
    CAEDesc list;
    list.MakeList();
    (list.AppendItem(items), ...);
    return list;
}

struct Field {
    AEKeyword keyword;
    CAEDesc value;
};

template <class... Fields>
CAEDesc Record(const Fields&... fields)
{
    CAEDesc record;
    record.MakeRecord();
    (record.SetProperty(fields.keyword, fields.value), ...);
    return record;
}

// A record retyped as `type` (object specifiers and other record-shaped values).
template <class... Fields>
CAEDesc RecordShaped(DescType type, const Fields&... fields)
{
    CAEDesc record = Record(fields...);
    record.CoerceTo(type);
    return record;
}

// The descriptor's data bytes.
inline std::string DataOf(const CAEDescReader& desc)
{
    std::string bytes(std::size_t(desc.GetDataSize()), '\0');
    if (!bytes.empty())
        desc.GetData(bytes.data(), Size(bytes.size()));
    return bytes;
}

}  // namespace descriptors
