#include "MacToolboxLib/MessageTemplates.h"

#include <array>
#include <span>

namespace {

// One left-to-right walk: a placeholder "^n" with n below the number of values becomes its
// value, everything else is copied.
TCLString FillTemplate(const TCLString& text, std::span<const TCLString* const> values)
{
    TCLString result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == u'^' && i + 1 < text.size()) {
            const char16_t digit = text[i + 1];
            if (digit >= u'0' && std::size_t(digit - u'0') < values.size()) {
                result += *values[digit - u'0'];
                i += 2;
                continue;
            }
        }
        result += text[i++];
    }
    return result;
}

}  // namespace

TCLString ReplaceParams(const TCLString& text, const TCLString& p0)
{
    const std::array values{&p0};
    return FillTemplate(text, values);
}

TCLString ReplaceParams(const TCLString& text, const TCLString& p0, const TCLString& p1)
{
    const std::array values{&p0, &p1};
    return FillTemplate(text, values);
}

TCLString ReplaceParams(const TCLString& text, const TCLString& p0, const TCLString& p1,
                        const TCLString& p2)
{
    const std::array values{&p0, &p1, &p2};
    return FillTemplate(text, values);
}

TCLString ReplaceParams(const TCLString& text, const TCLString& p0, const TCLString& p1,
                        const TCLString& p2, const TCLString& p3)
{
    const std::array values{&p0, &p1, &p2, &p3};
    return FillTemplate(text, values);
}

TCLString ReplaceStrings(const TCLString& text, const TCLString& key,
                         const TCLString& replacement)
{
    TCLString result = text;
    if (key.empty())
        return result;
    std::size_t found = result.find(key);
    while (found != TCLString::npos) {
        result.replace(found, key.size(), replacement);
        found = result.find(key, found + replacement.size());
    }
    return result;
}

TCLString EscapeString(const TCLString& text)
{
    TCLString result;
    result.reserve(text.size());
    for (const char16_t unit : text) {
        if (unit == u'"')
            result += u'\\';
        result += unit;
    }
    return result;
}
