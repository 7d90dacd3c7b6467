// Scripting definitions as the scripting component reads them for their terms (an
// application's bundle, a scripting addition, the text a running application answers): any
// bytes must be read or refused, and the terms read must answer lookups by name and by code.

#include "engine/Terminology.h"
#include "engine/TerminologySdef.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AppleScript::Terminology terms;
    if (!AppleScript::ReadSdefTerminology(std::string_view(reinterpret_cast<const char*>(data), size), terms))
        return 0;
    for (const auto& command : terms.commands()) {
        size_t length = 0;
        auto words = AppleScript::PhraseWords(command->name);
        std::vector<std::u16string_view> views(words.begin(), words.end());
        terms.findCommand(views, length);
        terms.commandFor(command->eventClass, command->eventID);
    }
    for (const auto& term : terms.classes())
        terms.classFor(term.code);
    for (const auto& [name, code] : terms.properties())
        terms.propertyName(code);
    return 0;
}
