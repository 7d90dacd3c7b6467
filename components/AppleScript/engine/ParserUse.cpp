// The parser's use statements (use AppleScript, use scripting additions, use application,
// use script) and the script "Name" form that names a script library.

#include "engine/Keywords.h"
#include "engine/ParserInternal.h"
#include "engine/ScriptLibraries.h"
#include "engine/UnicodeText.h"

namespace AppleScript::Parsing {

namespace {

// Words that may follow "use" directly.
bool BeginsUseForm(const Token& t)
{
    if (t.kind != TokenKind::Word)
        return false;
    return t.folded == u"applescript" || t.folded == u"scripting" || t.folded == u"application" || t.folded == u"app"
        || t.folded == u"script" || t.folded == u"framework";
}

// A name a use statement can give its property when it names none: the application's or the
// library's name when that is an identifier as written.
bool IsPlainIdentifier(std::u16string_view text)
{
    if (text.empty() || !IsIdentifierStart(text.front()))
        return false;
    for (char16_t c : text)
        if (!IsIdentifierPart(c))
            return false;
    return !IsReservedWord(FoldCase(text));
}

}  // namespace

bool Parser::atUseStatement() const
{
    if (!atWord(u"use"))
        return false;
    if (BeginsUseForm(look(1)))
        return true;
    // use name : …
    const Token& name = look(1);
    return (name.kind == TokenKind::Word || name.kind == TokenKind::Identifier) && atSymbol(u":", 2);
}

void Parser::applyUseRules()
{
    bool anyUse = false;
    bool additions = false;
    for (size_t i = 0; i + 1 < tokens_.size(); ++i) {
        const bool lineStart = i == 0 || tokens_[i - 1].kind == TokenKind::LineEnd;
        if (!lineStart || !isWord(tokens_[i], u"use"))
            continue;
        const Token& next = tokens_[i + 1];
        const bool named = (next.kind == TokenKind::Word || next.kind == TokenKind::Identifier) && i + 2 < tokens_.size()
            && tokens_[i + 2].kind == TokenKind::Symbol && tokens_[i + 2].text == u":";
        if (!BeginsUseForm(next) && !named)
            continue;
        anyUse = true;
        if (isWord(next, u"scripting") && i + 2 < tokens_.size() && isWord(tokens_[i + 2], u"additions"))
            additions = true;
    }
    if (anyUse && !additions)
        additionTerms_.clear();
}

NodePtr Parser::parseUse()
{
    auto node = make(NodeKind::UseStatement);
    // Use statements belong to the script itself: not to a handler, a script object or a block.
    if (depth_ != 1)
        fail(u"A use statement can only appear at the top level of a script.", cur().range);
    advance();
    if (!BeginsUseForm(cur())) {
        node->name = nameOf(parseVariableName());
        node->flags |= NodeFlags::NamedUse;
        expectSymbol(u":");
    }
    auto parseVersion = [&] {
        if (!acceptWord(u"version"))
            return;
        if (cur().kind != TokenKind::String)
            expected(u"version text");
        auto version = make(NodeKind::StringLiteral);
        version->text = nameOf(cur().text);
        advance();
        node->children.resize(1);
        node->children.push_back(std::move(version));
    };
    const bool named = !node->name.empty();
    if (atWord(u"applescript") && !named) {
        node->op = int(UseKind::AppleScript);
        advance();
        parseVersion();
        // A version is checked where the script is compiled, and again where it is loaded.
        if (const Node* version = node->child(1); version && CompareVersions(version->text, kAppleScriptVersion) > 0)
            fail(u"Can’t get AppleScript version \"" + version->text.str() + u"\".", Span(node->range, previous().range),
                errCantGet);
    } else if (atWord(u"scripting") && atWord(u"additions", 1) && !named) {
        node->op = int(UseKind::ScriptingAdditions);
        advance();
        advance();
    } else if (atWord(u"framework")) {
        fail(u"Frameworks can’t be used: this AppleScript has no bridge to Objective-C.",
            Span(node->range, look(1).range));
    } else if (atWord(u"application") || atWord(u"app")) {
        node->op = int(UseKind::Application);
        auto application = parseApplicationRef(cur().range);
        if (!application)
            expected(u"application name");
        // The application's terms hold for the rest of the script, as in a tell block.
        if (TerminologyPtr terms = lookUpApplication(*application, true)) {
            useApplicationScopes_.insert(terms.get());
            termScopes_.insert(termScopes_.begin(), std::move(terms));
        }
        if (!named && application->op == 0 && application->child(0)->kind == NodeKind::StringLiteral
            && IsPlainIdentifier(application->child(0)->text.str()))
            node->name = nameOf(application->child(0)->text);
        node->children.push_back(std::move(application));
        parseVersion();
    } else if (atWord(u"script") && look(1).kind == TokenKind::String) {
        node->op = int(UseKind::Library);
        auto library = parseScriptLibrary(cur().range);
        // A library a use statement names must be there when the script is compiled.
        LibraryLocation location;
        const std::u16string& libraryName = library->child(0)->text;
        if (!FindScriptLibrary(libraryName, location))
            fail(LibraryNotFoundError(libraryName).message, library->range, errCantGet);
        if (!named && IsPlainIdentifier(libraryName))
            node->name = nameOf(libraryName);
        // A bundle library's dictionary: its terms hold for the rest of the script, and its
        // commands go to the library.
        TerminologyPtr terms;
        try {
            terms = ReadLibraryTerminology(location, libraryName);
        } catch (const ScriptError& e) {
            fail(e.message, library->range, e.number);
        }
        if (terms) {
            libraryScopes_.emplace(terms.get(), libraryName);
            termScopes_.insert(termScopes_.begin(), std::move(terms));
        }
        node->children.push_back(std::move(library));
        parseVersion();
    } else {
        expected(u"“AppleScript”, “scripting additions”, “application” or “script”");
    }
    node->children.resize(2);
    finish(*node);
    return node;
}

NodePtr Parser::parseScriptLibrary(SourceRange start)
{
    auto node = make(NodeKind::ScriptLibrary, start);
    advance();
    auto name = make(NodeKind::StringLiteral);
    name->text = nameOf(cur().text);
    advance();
    node->children.push_back(std::move(name));
    finish(*node);
    return node;
}

}  // namespace AppleScript::Parsing
