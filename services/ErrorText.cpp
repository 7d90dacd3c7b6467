/*
 * Looks a status code up in a table of descriptions and a table of names, then fills the message
 * template that fits what was found.
 */
#include "services/ErrorText.h"

#include "services/ErrorTables.h"

#include "MacToolboxLib/MessageTemplates.h"

#include "CarbonCore/TextEncodings.h"

#include <cstring>

namespace {

TCLString FromUTF8(const char* text)
{
    return ToTCLString(text, std::strlen(text), kCFStringEncodingUTF8);
}

TCLString SourceWord(long error)
{
    return error >= 1000 && error <= 9999 ? u"Application" : u"Mac OS";
}

}  // namespace

TCLString GetErrorText(long error)
{
    const auto& names = ErrorTables::Names();
    const auto& descriptions = ErrorTables::Descriptions();
    const TCLString number = ToTCLString(error);

    const auto description = descriptions.find(error);
    const auto name = names.find(error);
    // Both entries are needed here: a code with a description but no name falls through to the
    // last form, which shows only the number.
    if (description != descriptions.end() && name != names.end())
        return ReplaceParams(u"^0 (^1:^2)", FromUTF8(description->second), FromUTF8(name->second), number);
    if (name != names.end())
        return ReplaceParams(u"^0 error ^1:^2", SourceWord(error), number, FromUTF8(name->second));
    return ReplaceParams(u"^0 error ^1", SourceWord(error), number);
}
