#pragma once
// A script object: named properties, handlers, an optional parent it inherits from, and the
// statements of its implicit run handler. The top-level script is one too.

#include "engine/Ast.h"
#include "engine/UnicodeText.h"
#include "engine/Value.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace AppleScript {

// A handler as a value: its definition in the tree and the object that defines it.
struct HandlerData {
    std::u16string name;
    const Node* definition = nullptr;
    std::weak_ptr<ScriptObject> owner;
    std::shared_ptr<const Program> program;  // keeps the tree alive
};

// Calls `visit` with each statement a script object's body holds as its own, in the order
// written: those of the body and of its "using terms from" blocks, which may define handlers
// and properties too.
template <typename Visit>
void ForEachOwnStatement(const Node& body, Visit&& visit)
{
    for (const auto& statement : body.children) {
        if (statement->kind == NodeKind::UsingTermsFrom && statement->child(1))
            ForEachOwnStatement(*statement->child(1), visit);
        else
            visit(*statement);
    }
}

// Whether a script body holds statements of its own that run: anything but handler, property,
// script, global and local declarations, comments and use statements.
bool HasRunStatements(const Node& body);

// Handlers by name. A name written as an identifier is found whatever its case; a raw event
// handler's name, «event abcdefgh», is made of two four-character codes, and codes are
// case-sensitive: «event abcdEFGH» is another handler, found only as written.
struct HandlerNameLess {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const
    {
        const bool rawA = IsRaw(a), rawB = IsRaw(b);
        const size_t n = a.size() < b.size() ? a.size() : b.size();
        for (size_t i = 0; i < n; ++i) {
            const char16_t x = rawA ? a[i] : FoldedLess::fold(a[i]);
            const char16_t y = rawB ? b[i] : FoldedLess::fold(b[i]);
            if (x != y)
                return x < y;
        }
        return a.size() < b.size();
    }
    static bool IsRaw(std::u16string_view name) { return !name.empty() && name.front() == u'\u00AB'; }
};
// The key a handler of this name is kept under: identifiers folded, raw names as written.
std::u16string HandlerKey(std::u16string_view name);

// Variables by name; searched with a name as written, whatever its case.
using VariableMap = std::map<std::u16string, VariablePtr, FoldedLess>;

class ScriptObject {
public:
    ScriptObject(std::u16string name, std::shared_ptr<const Program> program, const Node* body,
        std::weak_ptr<ScriptObject> enclosing)
        : name_(std::move(name)), program_(std::move(program)), body_(body), enclosing_(std::move(enclosing)),
          implicitRun_(body && HasRunStatements(*body))
    {
    }

    const std::u16string& name() const { return name_; }
    const Node* body() const { return body_; }
    const std::shared_ptr<const Program>& program() const { return program_; }
    std::shared_ptr<ScriptObject> enclosing() const { return enclosing_.lock(); }

    // Own properties, in declaration order; lookups ignore case.
    VariablePtr ownProperty(std::u16string_view name) const;
    VariablePtr addProperty(const std::u16string& name, Value value);
    const std::vector<std::pair<std::u16string, VariablePtr>>& properties() const { return properties_; }

    const Node* ownHandler(std::u16string_view name) const;
    // Whether statements of the object's own top level (other than declarations) make its run
    // handler, as an explicit "on run" would.
    bool hasImplicitRun() const { return implicitRun_; }
    void addHandler(const std::u16string& name, const Node* definition);
    // A handler whose tree lives in another program (one copied in from another script): the
    // object keeps that program alive for as long as it holds the handler.
    void addHandler(const std::u16string& name, const Node* definition, std::shared_ptr<const Program> program);
    // The program a handler definition of this object lives in: its own, or the one it was
    // copied from.
    const std::shared_ptr<const Program>& handlerProgram(const Node* definition) const;
    const std::map<std::u16string, const Node*, HandlerNameLess>& handlers() const { return handlers_; }
    // A number that changes whenever the object's own handlers change and that no other
    // object ever has: a caller may keep what it found among them for as long as it holds.
    uint64_t handlersStamp() const { return handlersStamp_; }

    // A new object with the same handlers and parent and copies of the properties and
    // run-handler variables, each value passed through `copyValue`: what "copy" makes of a
    // script object.
    template <typename CopyValue>
    std::shared_ptr<ScriptObject> clone(CopyValue copyValue) const
    {
        auto copy = std::make_shared<ScriptObject>(name_, program_, body_, enclosing_);
        for (const auto& [name, variable] : properties_) {
            const VariablePtr& copied = copy->addProperty(name, copyValue(variable->value));
            copied->defined = variable->defined;
            copied->waiting = variable->waiting;
        }
        copy->waitingInitialValues = waitingInitialValues;
        copy->initialValuesWait = initialValuesWait;
        copy->handlers_ = handlers_;
        copy->foreignPrograms_ = foreignPrograms_;
        copy->handlersStamp_ = NextStamp();
        copy->parent = parent;
        copy->globals = globals;
        for (const auto& [name, variable] : runVariables)
            copy->runVariables[name] = std::make_shared<Variable>(Variable{copyValue(variable->value), variable->defined});
        return copy;
    }

    // Drops every property, variable, handler and the parent, breaking reference cycles.
    void clear();

    // The object this one inherits from: a script object, or Nothing (the language itself).
    Value parent;

    // Names declared global at the object's top level.
    std::set<std::u16string, FoldedLess> globals;

    // Variables of the implicit run handler; they keep their values between runs.
    VariableMap runVariables;

    // The script libraries a top-level script has loaded, by the path of their file: every
    // reference to a library from this script (and the script objects inside it) shares one
    // instance. Never stored and never copied.
    std::map<std::string, std::shared_ptr<ScriptObject>> libraries;
    // A stored script whose use statements could not be bound where it was loaded (a library
    // missing there): they are bound, and their error reported, when it is first run or called.
    bool usesUnbound = false;
    // Initial values that need the world outside the script (a command, an event, the log)
    // are not evaluated while the script is compiled or loaded: they wait for its first run.
    // These are the property statements of this object whose values wait, in the order they
    // are written (the parent's among them); their properties are `waiting` and not defined
    // until then. Stored with the script.
    std::vector<const Node*> waitingInitialValues;
    // Whether initial values wait in this object, in a script object it defines or in a
    // library it has loaded: its next run, call or handled event evaluates them first.
    bool initialValuesWait = false;
    // The property statement of this object's own body (or of a "using terms from" block in
    // it) that declares `name`; null when there is none.
    const Node* propertyStatement(std::u16string_view name) const;

    // The name a script library was loaded by (`script "Name"`), by which messages and the
    // value's text name it; empty for every other script object. Never stored and never copied.
    std::u16string libraryName;

private:
    std::u16string name_;
    std::shared_ptr<const Program> program_;
    const Node* body_;
    std::weak_ptr<ScriptObject> enclosing_;
    bool implicitRun_;
    std::vector<std::pair<std::u16string, VariablePtr>> properties_;
    VariableMap propertyIndex_;
    std::map<std::u16string, const Node*, HandlerNameLess> handlers_;
    // The programs of the handler definitions that live in another program. Kept while the
    // object lives, even once the handler is replaced: a value made of it may still run.
    std::map<const Node*, std::shared_ptr<const Program>> foreignPrograms_;
    static uint64_t NextStamp();
    uint64_t handlersStamp_ = NextStamp();
};

// The object whose run handler answers the run command sent to `script`: the script itself when
// it has a run handler of its own, explicit or made of its top-level statements; else the
// nearest parent that has one; the script itself when none has.
ScriptPtr RunHandlerOwner(const ScriptPtr& script);

}  // namespace AppleScript
