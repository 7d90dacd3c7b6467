#include "MacToolboxLib/TextUtilities.h"

#include "CarbonCore/PascalStrings.h"

#include <algorithm>

namespace {

// The C library's mapping in the C locale, written out so that no locale setting of the
// process can make it touch anything beyond ASCII.
template <class Unit>
Unit AsciiUpper(Unit unit)
{
    return unit >= Unit('a') && unit <= Unit('z') ? Unit(unit - 'a' + 'A') : unit;
}

template <class Unit>
Unit AsciiLower(Unit unit)
{
    return unit >= Unit('A') && unit <= Unit('Z') ? Unit(unit - 'A' + 'a') : unit;
}

}  // namespace

void Uppercase(TCLString& text)
{
    std::transform(text.begin(), text.end(), text.begin(), AsciiUpper<char16_t>);
}

void Lowercase(TCLString& text)
{
    std::transform(text.begin(), text.end(), text.begin(), AsciiLower<char16_t>);
}

void Uppercase(std::string& text)
{
    std::transform(text.begin(), text.end(), text.begin(), AsciiUpper<char>);
}

void Lowercase(std::string& text)
{
    std::transform(text.begin(), text.end(), text.begin(), AsciiLower<char>);
}

TCLString ToUppercase(const TCLString& text)
{
    TCLString copy = text;
    Uppercase(copy);
    return copy;
}

TCLString ToLowercase(const TCLString& text)
{
    TCLString copy = text;
    Lowercase(copy);
    return copy;
}

std::string ToUppercase(const std::string& text)
{
    std::string copy = text;
    Uppercase(copy);
    return copy;
}

std::string ToLowercase(const std::string& text)
{
    std::string copy = text;
    Lowercase(copy);
    return copy;
}

void ConcatPStrings(Str255 destination, ConstStr255Param source)
{
    CarbonCore::AppendPascalString(destination, source);
}
