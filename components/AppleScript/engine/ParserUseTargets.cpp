// Where commands from the terms of use statements go: a used application's commands to that
// application outside a tell block, a script library's commands to the library, and a bundle
// library's own commands to the library itself. A used library's classes and properties,
// written with no container, name objects of that library.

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
        command.text = nameOf(library->second);
    } else if (useApplicationScopes_.count(scope)) {
        command.flags |= NodeFlags::UseTarget;
    }
}

const std::u16string* Parser::libraryOfProperty(FourCharCode code) const
{
    for (auto it = termScopes_.rbegin(); it != termScopes_.rend(); ++it) {
        if ((*it)->propertyName(code).empty())
            continue;
        auto library = libraryScopes_.find(it->get());
        return library != libraryScopes_.end() && !library->second.empty() ? &library->second : nullptr;
    }
    return nullptr;
}

void Parser::markLibraryObject(Node& specifier) const
{
    const std::u16string* library = nullptr;
    switch (specifier.kind) {
    case NodeKind::AppProperty:
        library = libraryOfProperty(specifier.code);
        break;
    case NodeKind::ElementIndex:
    case NodeKind::ElementRange:
    case NodeKind::ElementEvery:
    case NodeKind::ElementOrdinal:
        for (auto it = termScopes_.rbegin(); it != termScopes_.rend() && !library; ++it) {
            if (!(*it)->classFor(specifier.code))
                continue;
            auto found = libraryScopes_.find(it->get());
            if (found == libraryScopes_.end() || found->second.empty())
                return;
            library = &found->second;
        }
        break;
    default:
        return;
    }
    if (library && !specifier.children.empty() && !specifier.children.back()) {
        specifier.flags |= NodeFlags::UseTarget;
        specifier.text = nameOf(*library);
    }
}

}  // namespace AppleScript::Parsing
