#pragma once
// Runs compiled scripts. One interpreter holds the state of one run context: its globals,
// AppleScript's text item delimiters, the log and active procedures and a random source.
// Nothing is shared between interpreters, so two can run on two threads at once.

#include "engine/Ast.h"
#include "engine/Coercions.h"
#include "engine/Elements.h"
#include "engine/ScriptError.h"
#include "engine/ScriptObject.h"
#include "engine/TextRules.h"
#include "engine/Value.h"

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace AppleScript {

// Whether a word is one of the language's own property terms (length, class, year …).
bool IsBuiltInPropertyName(std::u16string_view foldedName);

// The field of a record that a record pattern names; "Can’t get" when it has none.
Value RecordFieldFor(const Value& source, const std::u16string& label);

class Interpreter {
public:
    // Called before every statement and every pass of a loop; a non-zero answer ends the run
    // with that status.
    using ActiveProc = std::function<OSStatus(const Node& statement)>;
    // Receives the text of each "log" command.
    using LogProc = std::function<void(const std::u16string& text)>;

    Interpreter();
    // Script objects made by this interpreter may refer to themselves ("set x to me"), and
    // lists and records may contain themselves; the interpreter empties those still alive
    // when it goes, so such cycles do not outlive it.
    // A host keeps an interpreter for as long as it keeps the scripts it loaded.
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    void setActiveProc(ActiveProc proc) { activeProc_ = std::move(proc); }
    void setLogProc(LogProc proc) { logProc_ = std::move(proc); }

    // The script object of a compiled program: its properties are evaluated, its handlers and
    // script objects defined. Throws ScriptError.
    ScriptPtr load(std::shared_ptr<const Program> program);

    // Runs the script's run handler (explicit, or its top-level statements) and answers the
    // result. Throws ScriptError, with the range of the failing construct.
    Value run(const ScriptPtr& script);

    // Sends a message to a script: open, idle, quit, or any handler by name with positional
    // arguments (a handler with labeled parameters receives the first as its direct one).
    Value call(const ScriptPtr& script, const std::u16string& handler, std::vector<Value> arguments);

    // Takes in the objects of a script loaded from stored data, so that cycles among them are
    // broken when the interpreter goes, as with the objects it made itself.
    void adopt(const ScriptPtr& script) { scripts_.push_back(script); }
    void adopt(const ListPtr& list) { cyclicLists_.insert(list); }
    void adopt(const RecordPtr& record) { cyclicRecords_.insert(record); }
    void adopt(const VariablePtr& variable) { cyclicVariables_.insert(variable); }

    const std::vector<std::u16string>& textItemDelimiters() const { return coercion_.textItemDelimiters; }

private:
    enum class Flow { Normal, Exit, Return };

    struct Frame {
        std::map<std::u16string, VariablePtr> ownLocals;
        std::map<std::u16string, VariablePtr>* locals = &ownLocals;
        std::set<std::u16string> globals;
        ScriptPtr script;  // where unqualified names are looked up
        Value me;
        std::vector<Value> tellTargets;
        Considerations considerations;
        Value result;
        Value returnValue;
    };

    struct HandlerMatch {
        const Node* definition = nullptr;
        ScriptPtr owner;
    };

    // ---- scripts and handlers
    ScriptPtr instantiate(const std::u16string& name, const std::shared_ptr<const Program>& program,
        const Node* body, const ScriptPtr& enclosing);
    Value runScript(const ScriptPtr& script);
    HandlerMatch findHandler(const ScriptPtr& script, std::u16string_view name) const;
    Value invoke(const HandlerMatch& handler, const Value& me, const std::vector<std::u16string>& labels,
        std::vector<Value> arguments, SourceRange at);
    Value callNode(const Node& node, Frame& frame, bool continuing);
    // Binds the variables of a parameter pattern ({a, b}, {name:n}) as locals of the frame.
    void bindPattern(const Node& pattern, const Value& value, Frame& frame);

    // ---- variables
    VariablePtr findVariable(Frame& frame, std::u16string_view name);
    Variable* variableNamed(Frame& frame, std::u16string_view name);  // the same, unshared
    Value readVariable(Frame& frame, const Node& node);
    void writeVariable(Frame& frame, std::u16string_view name, Value value);
    bool isGlobalIn(const Frame& frame, const std::u16string& folded) const;
    VariablePtr findProperty(const ScriptPtr& script, std::u16string_view name) const;

    // ---- statements
    Flow execBlock(const Node& block, Frame& frame);
    Flow exec(const Node& statement, Frame& frame);
    Flow execRepeat(const Node& node, Frame& frame);
    bool appendInPlace(const Node& setStatement, Frame& frame);
    void checkActive(const Node& node);
    Flow execTry(const Node& node, Frame& frame);
    [[noreturn]] void raiseErrorStatement(const Node& node, Frame& frame);

    // ---- expressions
    Value eval(const Node& node, Frame& frame);             // references resolved
    Value evalRaw(const Node& node, Frame& frame);          // a variable's reference kept
    Value evalNode(const Node& node, Frame& frame);
    Value evalBinary(const Node& node, Frame& frame);
    Value evalProperty(const Node& node, Frame& frame);
    Value evalCommand(const Node& node, Frame& frame);
    Value containerOf(const Node* containerNode, Frame& frame);
    Value resolve(const Value& value);
    Value makeReference(const Node& node, Frame& frame);
    ReferenceData elementReference(const Node& node, Frame& frame);
    Value scriptProperty(const ScriptPtr& script, std::u16string_view name, const Value& asValue);
    Value appleScriptProperty(std::u16string_view folded, SourceRange at);

    // ---- assignment
    void assign(const Node& target, const Value& value, Frame& frame);
    void assignProperty(const Node& target, const Value& value, Frame& frame);
    void writeReference(const ReferenceData& reference, const Value& value);
    void setTextItemDelimiters(const Value& value);

    ElementContext elementContext();

    CoercionContext coercion_;
    std::map<std::u16string, VariablePtr> globals_;
    ActiveProc activeProc_;
    LogProc logProc_;
    std::mt19937 random_;
    int callDepth_ = 0;
    std::vector<std::weak_ptr<ScriptObject>> scripts_;
    // Lists, records and variables that were given a value able to point back at them: only
    // these can close a cycle ("set end of L to L"), so the interpreter empties those still
    // alive when it goes, as it does with script objects.
    template <typename T>
    using WeakSet = std::set<std::weak_ptr<T>, std::owner_less<std::weak_ptr<T>>>;
    WeakSet<ListData> cyclicLists_;
    WeakSet<RecordData> cyclicRecords_;
    WeakSet<Variable> cyclicVariables_;
    void noteStored(const ListPtr& list, const Value& value);
    void noteStored(const RecordPtr& record, const Value& value);
    void noteStored(const VariablePtr& variable, const Value& value);
};

}  // namespace AppleScript
