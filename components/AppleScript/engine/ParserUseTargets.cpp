// Where commands from the terms of use statements go: a used application's commands to that
// application outside a tell block, a script library's commands to the library, and a bundle
// library's own commands to the library itself.

#include "engine/ParserInternal.h"

namespace AppleScript::Parsing {

void Parser::addOwnTerms(TerminologyPtr terms)
{
    if (!terms || libraryScopes_.count(terms.get()))
        return;
    libraryScopes_.emplace(terms.get(), std::u16string());
    termScopes_.insert(termScopes_.begin(), std::move(terms));
}

void Parser::markUseTarget(Node& command, const Terminology* scope) const
{
    if (!scope || !scope->commandFor(command.code, FourCharCode(command.integer)))
        return;
    if (auto library = libraryScopes_.find(scope); library != libraryScopes_.end()) {
        command.flags |= NodeFlags::UseTarget;
        command.text = library->second;
    } else if (useApplicationScopes_.count(scope)) {
        command.flags |= NodeFlags::UseTarget;
    }
}

}  // namespace AppleScript::Parsing
