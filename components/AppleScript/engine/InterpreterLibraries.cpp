// The interpreter's script libraries: loading a library for the script that names it, one
// instance per top-level script, and the use statements that bind them.

#include "engine/Coercions.h"
#include "engine/ErrorNumbers.h"
#include "engine/Interpreter.h"
#include "engine/Parser.h"
#include "engine/ScriptLibraries.h"
#include "engine/ScriptStorage.h"
#include "engine/TypeNames.h"
#include "engine/UnicodeText.h"

#include <algorithm>

namespace AppleScript {

namespace {

// Libraries that use libraries nest at most this deep while they load.
constexpr size_t kMaxLibraryNesting = 32;

ScriptError LibraryError(const std::u16string& name, const std::u16string& why, OSStatus number)
{
    return ScriptError::Make(number, u"The script library “" + name + u"” " + why);
}

// Takes the file off the list of libraries loading when its load ends, however it ends.
struct LoadingMark {
    std::vector<std::string>& loading;
    LoadingMark(std::vector<std::string>& l, const std::string& path) : loading(l) { loading.push_back(path); }
    ~LoadingMark() { loading.pop_back(); }
};

}  // namespace

Value Interpreter::libraryValue(const Node& node, Frame& frame)
{
    return Value::Script(libraryFor(frame.script, node.child(0)->text, {}));
}

ScriptPtr Interpreter::libraryFor(const ScriptPtr& script, const std::u16string& name, const std::u16string& version)
{
    // Libraries belong to the top-level script: its script objects share them.
    ScriptPtr root = script;
    for (int guard = 0; root && root->enclosing() && guard < 1000; ++guard)
        root = root->enclosing();

    LibraryLocation location;
    if (!FindScriptLibrary(name, location))
        throw LibraryNotFoundError(name, version);
    ScriptPtr library;
    if (root) {
        if (auto it = root->libraries.find(location.path); it != root->libraries.end())
            library = it->second;
    }
    if (!library) {
        if (std::find(librariesLoading_.begin(), librariesLoading_.end(), location.path) != librariesLoading_.end())
            throw LibraryError(name, u"can’t be loaded: it uses itself through the libraries it uses.", errCantGet);
        if (librariesLoading_.size() >= kMaxLibraryNesting)
            throw LibraryError(name, u"can’t be loaded: its libraries use libraries too deeply.", errCantGet);
        LoadingMark mark(librariesLoading_, location.path);
        try {
            std::vector<uint8_t> compiled;
            std::u16string source;
            if (!ReadScriptLibrary(location, name, compiled, source)) {
                LoadedScript loaded;
                if (OSStatus status = LoadScript(compiled, *this, loaded))
                    throw LibraryError(name, u"is damaged or is not a compiled script.", status);
                library = loaded.script;
                bindUseStatements(library);
            } else {
                std::shared_ptr<const Program> program;
                // A bundle library's script is written in its own dictionary's terms.
                TerminologyPtr ownTerms = ReadLibraryTerminology(location, name);
                try {
                    program = CompileSource(source, bridge_, std::move(ownTerms));
                } catch (const ScriptError& e) {
                    throw LibraryError(name, u"can’t be compiled: " + e.message, e.number);
                }
                library = instantiate({}, program, program->root.get(), nullptr);
            }
        } catch (ScriptError& e) {
            // A range would be one in the library's text: the error belongs to what names it.
            e.range.reset();
            throw;
        }
        library->libraryName = name;
        if (root)
            root->libraries[location.path] = library;
    }
    // A library's initial values that wait are evaluated as it is used in a run, and otherwise
    // with those of the script that loaded it.
    if (library->initialValuesWait) {
        if (reachesOutside_)
            settleWaiting(library);
        else if (root)
            root->initialValuesWait = true;
    }
    if (!version.empty()) {
        // The library's own "version" property says which version it is.
        std::u16string own;
        if (VariablePtr property = library->ownProperty(u"version"); property && property->defined) {
            const Value& value = property->value;
            own = value.kind() == ValueKind::Text ? value.text() : Coerce(value, Codes::Text, coercion_).text();
        }
        if (own.empty() || CompareVersions(own, version) < 0)
            throw LibraryNotFoundError(name, version);
    }
    return library;
}

void Interpreter::bindUse(const Node& statement, const ScriptPtr& script, Frame& frame)
{
    const Node* versionNode = statement.child(1);
    const std::u16string version = versionNode ? versionNode->text : std::u16string();
    try {
        Value value;
        switch (UseKind(statement.op)) {
        case UseKind::AppleScript:
            if (!version.empty() && CompareVersions(version, kAppleScriptVersion) > 0)
                throw ScriptError::Make(errCantGet, u"Can’t get AppleScript version \"" + version + u"\".");
            return;
        case UseKind::ScriptingAdditions:
            return;
        case UseKind::Application:
            value = eval(*statement.child(0), frame);
            break;
        case UseKind::Library:
            value = Value::Script(libraryFor(script, statement.child(0)->child(0)->text, version));
            break;
        }
        if (!statement.name.empty())
            script->addProperty(statement.name, std::move(value));
    } catch (ScriptError& e) {
        // The error marks what the statement names: the library or the application.
        if (!e.range)
            e.range = statement.child(0) ? statement.child(0)->range : statement.range;
        throw;
    }
}

void Interpreter::bindUseStatements(const ScriptPtr& script)
{
    if (!script || script->enclosing() || !script->body())
        return;
    const Node& body = *script->body();
    bool any = false;
    for (const auto& statement : body.children)
        any = any || statement->kind == NodeKind::UseStatement;
    if (!any)
        return;
    Frame frame;
    enterBody(frame, body);
    frame.script = script;
    frame.me = Value::Script(script);
    for (const auto& statement : body.children)
        if (statement->kind == NodeKind::UseStatement)
            bindUse(*statement, script, frame);
    script->usesUnbound = false;
}

}  // namespace AppleScript
