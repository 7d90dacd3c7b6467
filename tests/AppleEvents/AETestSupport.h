#pragma once
// Small helpers for the descriptor tests: an owning descriptor, value builders and the byte
// forms of values.

#include "AppleEvents/AEDataModel.h"
#include "AppleEvents/AEPrinting.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

namespace aetest {

// A descriptor that is disposed of at the end of its scope.
struct Desc : AEDesc {
    Desc() : AEDesc{typeNull, nullptr} {}
    Desc(Desc&& other) noexcept : AEDesc(other) { AEInitializeDesc(&other); }
    Desc& operator=(Desc&& other) noexcept
    {
        std::swap(static_cast<AEDesc&>(*this), static_cast<AEDesc&>(other));
        return *this;
    }
    Desc(const Desc&) = delete;
    ~Desc() { AEDisposeDesc(this); }

    // For a descriptor used as the out value of several calls: calls overwrite their out
    // descriptor without disposing of it.
    AEDesc* Out()
    {
        AEDisposeDesc(this);
        return this;
    }

    std::string Bytes() const
    {
        std::string bytes(std::size_t(AEGetDescDataSize(this)), '\0');
        AEGetDescData(this, bytes.data(), Size(bytes.size()));
        return bytes;
    }
    std::string Print() const
    {
        std::string text;
        AEPrintDescToString(this, text);
        return text;
    }
};

// The bytes of a plain value as they lie in memory.
template <typename T>
std::string Bin(T value)
{
    return {reinterpret_cast<const char*>(&value), sizeof value};
}

inline std::string U16(std::u16string_view text)
{
    return {reinterpret_cast<const char*>(text.data()), text.size() * 2};
}

inline Desc Make(DescType type, const std::string& bytes)
{
    Desc desc;
    AECreateDesc(type, bytes.data(), Size(bytes.size()), &desc);
    return desc;
}

inline Desc Long(SInt32 value) { return Make(typeSInt32, Bin(value)); }
inline Desc Text(const std::string& roman) { return Make(typeChar, roman); }
inline Desc Code(DescType type, FourCharCode code) { return Make(type, Bin(code)); }

// A list of the values, in order.
inline Desc ListOf(std::initializer_list<const AEDesc*> items)
{
    Desc list;
    AECreateList(nullptr, 0, false, &list);
    for (const AEDesc* item : items)
        AEPutDesc(&list, 0, item);
    return list;
}

// A record of the fields, in order.
inline Desc RecordOf(std::initializer_list<std::pair<AEKeyword, const AEDesc*>> fields)
{
    Desc record;
    AECreateList(nullptr, 0, true, &record);
    for (const auto& [keyword, value] : fields)
        AEPutKeyDesc(&record, keyword, value);
    return record;
}

}  // namespace aetest
