#pragma once
// Runs compiled scripts. One interpreter holds the state of one run context: its globals,
// AppleScript's text item delimiters, the log and active procedures and a random source.
// Nothing is shared between interpreters, so two can run on two threads at once.

#include "engine/ApplicationBridge.h"
#include "engine/Ast.h"
#include "engine/Coercions.h"
#include "engine/Elements.h"
#include "engine/FrameSlots.h"
#include "engine/Held.h"
#include "engine/ScriptError.h"
#include "engine/ScriptObject.h"
#include "engine/TextRules.h"
#include "engine/Value.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <utility>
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
    // The same as a plain function and its context: what a host that is asked at every
    // statement installs, so that each question is one direct call.
    using ActiveFunction = OSStatus (*)(void* context, const Node& statement);
    // Receives what a script writes to its log: the value of each "log" command, and its
    // "start log" and "stop log" commands (with no value).
    enum class LogRequest { Comment, Start, Stop };
    using LogProc = std::function<void(LogRequest request, const Value& value)>;

    Interpreter();
    // Script objects made by this interpreter may refer to themselves ("set x to me"), and
    // lists and records may contain themselves; the interpreter empties those still alive
    // when it goes, so such cycles do not outlive it.
    // A host keeps an interpreter for as long as it keeps the scripts it loaded.
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    void setActiveProc(ActiveProc proc);
    void setActiveProc(ActiveFunction function, void* context);
    void setLogProc(LogProc proc) { logProc_ = std::move(proc); }

    // The script object of a compiled program: its properties are evaluated, its handlers and
    // script objects defined. Throws ScriptError.
    //
    // Loading runs nothing outside the script: an initial value that needs a command, an event
    // or the log (do shell script, open location, load script, an application's property …),
    // or another property whose value waits, is not evaluated now. It waits for the script's
    // first run, call or handled event, which evaluates the waiting values first, in the order
    // they are written; until then the property is not defined. Values that only compute
    // (literals, operators, coercions, constants, other properties, handlers that only
    // compute) are evaluated here. The same holds for the script objects the program defines
    // and for the libraries it uses.
    ScriptPtr load(std::shared_ptr<const Program> program);

    // Evaluates now the initial values that wait in the tree of the script's top-level object
    // (its script objects and the libraries it has loaded), as its first run does before
    // anything else: for a host that is about to run the script in a context of its own (the
    // values and the parent are the script's, not the context's). Throws ScriptError; the
    // values not yet evaluated then wait for the next run.
    void settleInitialValues(const ScriptPtr& script);

    // Runs the script's run handler (explicit, or its top-level statements) and answers the
    // result. Throws ScriptError, with the range of the failing construct.
    Value run(const ScriptPtr& script);

    // Sends a message to a script: open, idle, quit, or any handler by name with positional
    // arguments (a handler with labeled parameters receives the first as its direct one).
    Value call(const ScriptPtr& script, const std::u16string& handler, ValueList arguments);
    // A handler with labeled parameters, each argument under its label ("" the direct one).
    Value callLabeled(const ScriptPtr& script, const std::u16string& handler, const std::vector<std::u16string>& labels,
        ValueList arguments);

    // Binds the properties of a top-level script's use statements afresh: a stored script
    // keeps no library, and gets the one installed where it is loaded. Throws ScriptError.
    void bindUseStatements(const ScriptPtr& script);

    // Takes in the objects of a script loaded from stored data, so that cycles among them are
    // broken when the interpreter goes, as with the objects it made itself.
    void adopt(const ScriptPtr& script) { scripts_.push_back(script); }
    void adopt(const ListPtr& list) { cyclicLists_.insert(list); }
    void adopt(const RecordPtr& record) { cyclicRecords_.insert(record); }
    void adopt(const VariablePtr& variable) { cyclicVariables_.insert(variable); }

    const std::vector<std::u16string>& textItemDelimiters() const { return coercion_.textItemDelimiters; }
    // The global variable of that name as the runs so far have left it; null when no run has
    // used it.
    VariablePtr globalVariable(std::u16string_view name) const
    {
        auto it = globals_.find(name);
        return it == globals_.end() ? nullptr : it->second;
    }

    // Applications (InterpreterEvents.cpp): the bridge that sends commands to them; without
    // one, a command to an application fails as if nothing answered it.
    void setApplicationBridge(ApplicationBridge* bridge) { bridge_ = bridge; }
    // The application commands outside any tell go to; Nothing: the current application.
    void setDefaultTarget(Value application) { defaultTarget_ = std::move(application); }
    // How commands may interact with the user: the send modes' 0x10 never, 0x20 can, 0x30 always.
    void setInteraction(int32_t level) { interaction_ = level; }

private:
    enum class Flow { Normal, Exit, Return };

    struct Spares;

    // One activation of a handler or of a script's run handler. Its locals are kept by slot
    // (see ScopeLayout and LocalSlot): enterBody sizes `slots` to the body's layout, and a name
    // the layout does not know lives in `locals` alone. A run handler keeps its variables in the script
    // between runs: there `locals` is the script's runVariables and holds every local by name,
    // the slots mirroring it. A handler's frame borrows `me` and, when the handler is the
    // receiver's own, `script` from its caller (see Held).
    struct Frame {
        Frame() = default;
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;
        ~Frame();
        // Makes the frame as a new one is, for another call: its locals go back as the
        // destructor gives them back, and everything it held is let go.
        void recycle();
        void recycleRest();  // the rare members (see recycle)
        // Gives the shared variables of locals nothing else holds to `spares`.
        void giveBackLocals();
        static void giveBack(Spares& spares, LocalSlot& local);
        const ScopeLayout* layout = nullptr;
        FrameSlots localSlots;
        // Where the locals nothing else refers to go back for the next frame when this one
        // ends, sparing an allocation per local on every call.
        Spares* spares = nullptr;
        // Globals and properties that names of the layout were found to be, by slot, while
        // `outerEpoch` is the interpreter's resolution epoch (made on first use).
        std::unique_ptr<VariablePtr[]> outer;
        uint64_t outerEpoch = 0;
        // The frame's own locals by name, for names its layout does not know. Few handlers
        // have any, so the map is made when the first comes (see namedLocals) rather than on
        // every call.
        std::unique_ptr<VariableMap> ownLocals;
        // Where the names the layout does not know live: ownLocals, or a run handler's
        // runVariables; null while a handler's frame has none.
        VariableMap* locals = nullptr;
        // The names the handler declared global; made by its first global declaration.
        std::unique_ptr<std::set<std::u16string, FoldedLess>> globals;
        Held<ScriptPtr> script;  // where unqualified names are looked up
        Held<Value> me;
        ValueList tellTargets;
        Considerations considerations;
        Value result;
        Value returnValue;
        // For a debugger: the calling frame, a number no other frame of the interpreter had,
        // the handler's definition (null for a run of a script's statements) and the
        // statement being run (kept only while a debugger watches).
        Frame* caller = nullptr;
        uint32_t id = 0;
        const Node* definition = nullptr;
        const Node* current = nullptr;

        // Whether every local is kept by name as well as by slot (a run handler's frame).
        bool byName() const { return locals && locals != ownLocals.get(); }
        VariableMap& namedLocals()
        {
            if (!locals) {
                ownLocals = std::make_unique<VariableMap>();
                locals = ownLocals.get();
            }
            return *locals;
        }
    };

public:
    using CallFrame = Frame;

    // Watches runs: told before every statement and every pass of a loop, and of every error
    // where it is thrown, before any try handler sees it. It may throw a ScriptError to end
    // the run. Without one the interpreter pays one test per statement.
    class Debugger {
    public:
        virtual ~Debugger() = default;
        virtual void statement(const Node& statement, CallFrame& frame) = 0;
        virtual void pass(const Node& loop, CallFrame& frame) = 0;
        virtual void thrown(const ScriptError& error, CallFrame& frame) = 0;
    };
    void setDebugger(Debugger* debugger)
    {
        debugger_ = debugger;
        noteWatchers();
    }
    Debugger* debugger() const { return debugger_; }
    // The frame of the call running now (its callers through `caller`); null between runs.
    const CallFrame* innermostFrame() const { return innermost_; }

private:
    // Links a frame into the chain of running calls for as long as it lives.
    struct FrameLink {
        Interpreter& interpreter;
        Frame& frame;
        FrameLink(Interpreter& i, Frame& f) : interpreter(i), frame(f)
        {
            f.caller = i.innermost_;
            f.id = ++i.frameSerial_;
            i.innermost_ = &f;
        }
        ~FrameLink() { interpreter.innermost_ = frame.caller; }
    };

    struct HandlerMatch {
        const Node* definition = nullptr;
        ScriptPtr owner;  // null from findHandlerFor: the receiver itself (see invoke)
    };

    // ---- the world outside the script
    // Thrown where a script would reach outside itself (a command or event, the log) while it
    // may not: while it is compiled or loaded rather than run. The property initial value that
    // meets it waits for the first run (instantiate); no try block of a script sees it.
    struct NeedsRun {};
    // Whether the script may reach outside itself: only inside a run, a call or a handled event.
    bool reachesOutside_ = false;
    void requireRun() const
    {
        if (!reachesOutside_) [[unlikely]]
            throw NeedsRun{};
    }
    // Sets reachesOutside_ for as long as it lives.
    class OutsideScope {
    public:
        OutsideScope(Interpreter& interpreter, bool reaches)
            : interpreter_(interpreter), saved_(std::exchange(interpreter.reachesOutside_, reaches))
        {
        }
        ~OutsideScope() { interpreter_.reachesOutside_ = saved_; }
        OutsideScope(const OutsideScope&) = delete;
        OutsideScope& operator=(const OutsideScope&) = delete;

    private:
        Interpreter& interpreter_;
        bool saved_;
    };
    // A read of a variable that holds no value: a property whose initial value waits makes a
    // reader outside a run wait too (NeedsRun); anything else is not defined.
    [[noreturn]] void throwNotDefined(const Variable* variable, std::u16string_view name) const;
    // Evaluates a property statement's initial value into the object: its parent, or the
    // property.
    void setInitialValue(const ScriptPtr& script, const Node& property, Frame& frame);
    // settleInitialValues inside a run: the first run, call or handled event of a script, a
    // script object a command answers (load script), a library loaded during a run.
    void settleWaiting(const ScriptPtr& script);
    // The waiting values of the script and of what it holds, in the order they are written;
    // `seen` keeps a library or script met twice from being visited again.
    void settleTree(const ScriptPtr& script, std::set<const ScriptObject*>& seen);

    // ---- scripts and handlers
    // `scope`: the frame of the handler whose script statement makes the object, whose
    // parameters and locals the property initialisers may use.
    ScriptPtr instantiate(const std::u16string& name, const std::shared_ptr<const Program>& program,
        const Node* body, const ScriptPtr& enclosing, Frame* scope = nullptr);
    // Lends a handler frame's locals to the frame that evaluates a script object's property
    // initialisers (InterpreterScriptScope.cpp); the object's own property names stay its own.
    static void lendLocals(Frame& from, Frame& to, const Node& scriptBody);
    Value runScript(const ScriptPtr& script);
    // Runs the script's run handler (see RunHandlerOwner) with `me` as the object it runs for.
    Value runAs(const ScriptPtr& script, const Value& me);
    HandlerMatch findHandler(const ScriptPtr& script, std::u16string_view name) const;
    // The same for a call node, remembering what it found.
    HandlerMatch findHandlerFor(const Node& call, const ScriptPtr& script);
    Value invoke(HandlerMatch handler, const Value& me, const std::vector<std::u16string>& labels,
        std::span<Value> arguments, SourceRange at);
    // Makes the locals that the top level of the frame's script declares beside a run handler
    // it writes out: they belong to that handler.
    void declareTopLevelLocals(Frame& frame);
    // The receiver's own handler whose layout has plainParameters, called with as many
    // arguments by position as it has parameters.
    Value invokePlain(const Node& definition, const Value& me, std::span<Value> arguments);
    Value callNode(const Node& node, Frame& frame, bool continuing);
    // Whether a call (not a continue) goes the short way: a handler of the script itself,
    // written with no target outside any tell block (fib(n - 1)), or sent to the script itself
    // anywhere (my fib(n - 1), fib(n - 1) of me, tell me to fib(n - 1)). A deep recursion
    // through any of these spellings then nests as deep as the plain one.
    [[gnu::always_inline]] static bool IsOwnCall(const Node& node, const Frame& frame)
    {
        if (node.kind != NodeKind::HandlerCall || !frame.me.get().isScript())
            return false;
        if (const Node* target = node.children.empty() ? nullptr : node.children[0].get())
            return target->kind == NodeKind::Me;
        return frame.tellTargets.empty() || IsToldMe(frame);
    }
    static bool IsToldMe(const Frame& frame)
    {
        const Value& told = frame.tellTargets.back();
        return told.isScript() && told.script() == frame.me.get().script();
    }
    // A call that is not a continue, made the short way when it is one of the script's own.
    [[gnu::always_inline]] Value callAny(const Node& node, Frame& frame)
    {
        return IsOwnCall(node, frame) ? callOwnHandler(node, frame) : callWritten(node, frame, false);
    }
    // The parts of callNode: a call with no target outside any tell block to a script, one
    // with its target written or told, and what both do once their arguments are made
    // (`lookedUp`: the target's handler was looked for, and `handler` is what was found).
    // ---- the short way of a call to the script's own handler
    // A call that found one of the receiver's own handlers before, one that takes its
    // arguments into plain parameters, makes them straight in the new frame's slots; any
    // other makes them first (callOwnMaking).
    [[gnu::always_inline]] Value callOwnHandler(const Node& node, Frame& frame)
    {
        const ScriptObject& object = *frame.me.get().script();
        const HandlerCacheEntry& entry = handlerCache_[HandlerCacheIndex(node)];
        if (entry.plainCall && Remembers(entry, node, object))
            return callPlain(node, *entry.definition, frame);
        return callOwnMaking(node, frame);
    }
    [[gnu::noinline]] Value callOwnMaking(const Node& node, Frame& frame);
    // What the call found among the object's own handlers while they stay as they were and no
    // program has gone since; null when it has found nothing to remember (see findHandlerFor).
    [[gnu::always_inline]] const Node* rememberedHandler(const Node& call, const ScriptObject& object) const
    {
        const HandlerCacheEntry& entry = handlerCache_[HandlerCacheIndex(call)];
        return Remembers(entry, call, object) ? entry.definition : nullptr;
    }
    struct HandlerCacheEntry;
    // Whether the entry holds what the call found, and still holds.
    [[gnu::always_inline]] static bool Remembers(const HandlerCacheEntry& entry, const Node& call, const ScriptObject& object)
    {
        // No two objects ever have the same stamp: an equal one is the same object, unchanged.
        return entry.call == &call && entry.stamp == object.handlersStamp()
            && entry.programsEnded == Program::Ended.load(std::memory_order_relaxed);
    }
    static size_t HandlerCacheIndex(const Node& call) { return (reinterpret_cast<uintptr_t>(&call) >> 4) % kHandlerCacheSize; }
    // A call of `definition`, a handler with plain parameters that the call found before:
    // its arguments are made in the new frame's slots.
    Value callPlain(const Node& call, const Node& definition, Frame& frame);
    // The same call looked up again with the arguments `made` holds in its parameters' slots,
    // when making them changed what the call finds.
    [[gnu::noinline]] Value callPlainAgain(const Node& call, Frame& caller, Frame& made);
    // Finds the handler of a call with no target, whose arguments are made, and calls it.
    [[gnu::noinline]] Value callOwnWith(const Node& call, Frame& frame, std::span<Value> arguments);
    // Frames of such calls, made once for each depth of calls and kept for the next call at
    // that depth, so that a call neither builds nor tears down a whole frame.
    std::vector<std::unique_ptr<Frame>> framePool_;
    // A frame for the first call at a depth no call has reached before.
    [[gnu::noinline]] Frame& poolFrame();
    size_t framesInUse_ = 0;
    // ----
    [[gnu::noinline]] Value callWritten(const Node& node, Frame& frame, bool continuing);
    [[gnu::noinline]] Value dispatchCall(const Node& node, Frame& frame, bool continuing, const Value& target,
        std::span<Value> arguments, HandlerMatch handler, bool lookedUp);
    // Binds the variables of a parameter pattern ({a, b}, {name:n}) as locals of the frame.
    void bindPattern(const Node& pattern, const Value& value, Frame& frame);

    // ---- variables
    // Each takes the name's slot in the frame's layout when the caller knows it (slotIn), or -1.
    void enterBody(Frame& frame, const Node& body)
    {
        frame.layout = body.slotScope;
        frame.spares = &spares_;
        if (const size_t count = frame.layout ? frame.layout->names.size() : 0)
            frame.localSlots.reset(count);
    }
    static int32_t slotIn(const Frame& frame, const Node& variableNode)
    {
        // A node without a layout has no slot (-1), so a frame without one finds none either.
        return variableNode.slotScope == frame.layout ? variableNode.slot : -1;
    }
    // The local's variable, made shared first when the slot held it in place. A variable
    // already shared in its slot is found in line; the rest is findLocalElsewhere.
    static const VariablePtr* findLocal(Frame& frame, std::u16string_view name, int32_t slot)
    {
        // A slot of -1 (none) is past every frame's end as a size_t.
        if (size_t(slot) < frame.localSlots.size())
            if (const VariablePtr& shared = frame.localSlots[size_t(slot)].shared())
                return &shared;
        return findLocalElsewhere(frame, name, slot);
    }
    static const VariablePtr* findLocalElsewhere(Frame& frame, std::u16string_view name, int32_t slot);
    static const VariablePtr& shareLocal(Frame& frame, LocalSlot& local);
    // The value of a local variable that `node` names, where the variable holds it, when it is
    // defined, a reference included; null otherwise (and for any other node).
    [[gnu::always_inline]] static const Value* heldLocal(const Node& node, const Frame& frame)
    {
        if (node.kind != NodeKind::Variable)
            return nullptr;
        const int32_t slot = slotIn(frame, node);
        if (size_t(slot) >= frame.localSlots.size())  // -1 (none) included
            return nullptr;
        return frame.localSlots[size_t(slot)].definedValue();
    }
    // The value of a local variable that `node` names, where the variable holds it, when it is
    // defined and no reference; null otherwise (and for any other node).
    [[gnu::always_inline]] static const Value* peekLocal(const Node& node, const Frame& frame)
    {
        const Value* value = heldLocal(node, frame);
        return value && !value->isReference() ? value : nullptr;
    }
    static const VariablePtr& makeLocal(Frame& frame, std::u16string_view name, int32_t slot, Value value = {}, bool defined = false);
    VariablePtr findVariable(Frame& frame, std::u16string_view name, int32_t slot = -1);
    Variable* variableNamed(Frame& frame, std::u16string_view name, int32_t slot = -1);  // the same, unshared
    Value readVariable(Frame& frame, const Node& node);
    void writeVariable(Frame& frame, std::u16string_view name, Value value, int32_t slot = -1);
    bool isGlobalIn(const Frame& frame, std::u16string_view name) const;
    VariablePtr findProperty(const ScriptPtr& script, std::u16string_view name) const;

    // ---- statements
    Flow execBlock(const Node& block, Frame& frame);
    // The same made where it is used: a plain call runs its handler's body in place.
    Flow execBlockHere(const Node& block, Frame& frame);
    // The block an integer comparison chose: one that only returns is run in place.
    Flow execChosen(const Node& block, Frame& frame);
    Flow execReturn(const Node& statement, Frame& frame);
    Flow exec(const Node& statement, Frame& frame);
    // The same made where it is used: a block runs its statements without a call for each.
    Flow execHere(const Node& statement, Frame& frame);
    // The statements exec runs less often, apart so that its commonest ones stay short; exec
    // has checked the statement may run and marks its errors.
    [[gnu::noinline]] Flow execRest(const Node& statement, Frame& frame);
    Flow execRepeat(const Node& node, Frame& frame);
    bool appendInPlace(const Node& setStatement, Frame& frame);
    // set … to an element or property: the source is an application's object or a value.
    [[gnu::noinline]] Flow execSetFromObject(const Node& setStatement, Frame& frame);
    static bool IsObjectNodeKind(NodeKind kind)
    {
        return kind == NodeKind::ElementIndex || kind == NodeKind::ElementRange || kind == NodeKind::ElementEvery
            || kind == NodeKind::ElementOrdinal || kind == NodeKind::AppProperty || kind == NodeKind::PropertyRef;
    }
    // Tells the debugger and the host of a statement about to run (see watched_).
    [[gnu::always_inline]] void watchStatement(const Node& node, Frame& frame)
    {
        if (debugger_)
            debugger_->statement(node, frame);
        checkActive(node);
    }
    void checkActive(const Node& node)
    {
        if (activeFunction_)
            if (const OSStatus status = activeFunction_(activeContext_, node)) [[unlikely]]
                activeProcEnds(status, node);
    }
    [[noreturn, gnu::noinline]] static void activeProcEnds(OSStatus status, const Node& node);
    static OSStatus CallActiveProc(void* self, const Node& node);
    Flow execTry(const Node& node, Frame& frame);
    [[noreturn]] void raiseErrorStatement(const Node& node, Frame& frame);

    // ---- expressions
    Value eval(const Node& node, Frame& frame);             // references resolved
    // The same made where it is used: an operator makes its operands without a call for each.
    Value evalHere(const Node& node, Frame& frame);
    Value evalRaw(const Node& node, Frame& frame);          // a variable's reference kept
    Value evalNode(const Node& node, Frame& frame);
    Value evalBinary(const Node& node, Frame& frame);
    // An integer literal, or a local variable that holds an integer: its number.
    [[gnu::always_inline]] static bool IntegerOperand(const Node& node, const Frame& frame, int32_t& value)
    {
        if (node.kind == NodeKind::IntegerLiteral) {
            value = node.integer;
            return true;
        }
        // A local's value, tested for an integer alone (which no reference is).
        if (node.kind != NodeKind::Variable)
            return false;
        const int32_t slot = slotIn(frame, node);
        if (size_t(slot) >= frame.localSlots.size())  // -1 (none) included
            return false;
        const Value* held = frame.localSlots[size_t(slot)].definedValue();
        return held && held->integerIf(value);
    }
    // An integer operand (see IntegerOperand), or the sum, difference or product of two:
    // its number, worked out in line as the operator would, since making it can change
    // nothing. False for any other node.
    [[gnu::always_inline]] static bool QuickNumber(const Node& node, const Frame& frame, int64_t& number)
    {
        int32_t a = 0, b = 0;
        if (node.kind != NodeKind::Binary) {
            if (!IntegerOperand(node, frame, a))
                return false;
            number = a;
            return true;
        }
        if (!IntegerOperand(*node.children[0], frame, a) || !IntegerOperand(*node.children[1], frame, b))
            return false;
        switch (BinaryOp(node.op)) {
        case BinaryOp::Add: number = int64_t(a) + b; return true;
        case BinaryOp::Subtract: number = int64_t(a) - b; return true;
        case BinaryOp::Multiply: number = int64_t(a) * b; return true;
        default: return false;
        }
    }
    Value evalProperty(const Node& node, Frame& frame, bool get = true);
    Value evalCommand(const Node& node, Frame& frame);
    Value containerOf(const Node* containerNode, Frame& frame);
    Value resolve(const Value& value);
    Value makeReference(const Node& node, Frame& frame);
    // A bound of a range: an element written without a container (text item -2) is a
    // reference to one of the range's container, which the range supplies; anything else is
    // its value.
    Value rangeBound(const Node& bound, Frame& frame);
    ReferenceData elementReference(const Node& node, Frame& frame);
    Value scriptProperty(const ScriptPtr& script, std::u16string_view name, const Value& asValue);
    Value appleScriptProperty(std::u16string_view folded, SourceRange at);

    // ---- assignment
    void assign(const Node& target, const Value& value, Frame& frame);
    void assignProperty(const Node& target, const Value& value, Frame& frame);
    void writeReference(const ReferenceData& reference, const Value& value);
    void setTextItemDelimiters(const Value& value);

    ElementContext elementContext();

    // ---- script libraries (InterpreterLibraries.cpp)
    // script "Name": the instance of the library that the running script's top-level object
    // shares among all its references to it.
    Value libraryValue(const Node& node, Frame& frame);
    ScriptPtr libraryFor(const ScriptPtr& script, const std::u16string& name, const std::u16string& version);
    // A use statement of a script being made: checks what it asks for and binds its property.
    void bindUse(const Node& statement, const ScriptPtr& script, Frame& frame);
    // The files of the libraries being loaded, outermost first: a library met again while it
    // is loading uses itself.
    std::vector<std::string> librariesLoading_;

    // ---- applications (InterpreterEvents.cpp)
    Value evalApplicationNode(const Node& node, Frame& frame);
    // A node as an object: a reference to an application's object is not got, as a container,
    // a tell target, a command's parameter or `a reference to` want it.
    Value specifier(const Node& node, Frame& frame);
    // An element or property reference whose container is known: an application's object
    // stays a reference; anything else is got as the language gets it.
    Value elementOf(ReferenceData reference, const Node& node, const Frame& frame, bool get);
    Value propertyOf(const Node& node, const Value& container, const Frame& frame, bool get);
    // The container of a property term: the one written, else the tell target, a used
    // application whose terms have it, or the script.
    Value propertyContainer(const Node& property, Frame& frame);
    Value filterOf(const Node& node, Frame& frame);
    Value buildTest(const Node& test, Frame& frame);
    Value testOperand(const Node& node, Frame& frame);
    // The object commands go to: the innermost tell target's application, else the default.
    Value commandTarget(const Frame& frame) const;
    Value sendEvent(const Frame& frame, Value target, FourCharCode eventClass, FourCharCode eventID,
        std::vector<EventParameter> parameters, bool addition = false, Value subject = {});
    // Gets the object; a non-zero `requestedType` asks the application for that type of answer
    // ('rtyp'), as `get … as` does.
    Value getObject(const Value& object, const Frame& frame, FourCharCode requestedType = 0);
    // An element or property node's value as `get … as` wants it: an application's object is
    // asked for in `requestedType` ('rtyp'), the language's own objects are evaluated as usual;
    // nothing (the node not evaluated) for any other node.
    std::optional<Value> getAsRequested(const Node& node, Frame& frame, FourCharCode requestedType);
    // An element or property node as a reference to an application's object, not got, or the
    // language's own value it names; nothing (the node not evaluated) for any other node.
    std::optional<Value> objectUngot(const Node& node, Frame& frame);
    static bool IsUngotObject(const Value& value);
    // The source of a set statement that names an application's object stays ungot until the
    // target is known: a set of that application's own object sends it as it is, every other
    // target gets it first (settleSource, which also keeps the value got for the result).
    struct UngotSource {
        const Value* value;        // the reference, until it is sent or got
        std::optional<Value> got;  // its value, once got
    };
    UngotSource* ungotSource_ = nullptr;
    const Value& settleSource(const Value& value, const Frame& frame);
    void setObject(const Value& object, const Value& value, const Frame& frame);
    Value applicationCommand(const Node& node, Frame& frame);
    Value countObjects(const Value& object, const Frame& frame);
    Flow execTransaction(const Node& node, Frame& frame);
    // ---- commands to script objects and to used applications (InterpreterUse.cpp)
    // The handler a script (or a parent) defines for an event, written in a dictionary's terms.
    HandlerMatch findEventHandler(const ScriptPtr& script, FourCharCode eventClass, FourCharCode eventID) const;
    // Runs that handler with the parameters matched by keyword; false when there is none.
    bool sendToScript(const ScriptPtr& script, FourCharCode eventClass, FourCharCode eventID,
        const std::vector<EventParameter>& parameters, SourceRange at, Value& result);
    // Where a command from the terms of a use statement goes (see NodeFlags::UseTarget): the
    // library, the used application, or the script whose dictionary it is; Nothing inside an
    // application's tell block, where the tell's target takes it.
    Value useTarget(const Node& command, Frame& frame);
    // An element written with no container outside any tell block, of a class a used
    // application knows: that application is its container (Nothing otherwise).
    Value usedApplicationForElement(const Node& element, const Frame& frame) const;
    // The same for a property written alone (name, modified), unless the script has a
    // variable or property of that name, which keeps it.
    Value usedApplicationForProperty(const Node& property, Frame& frame) const;
    // Whether a name is a local, a global or a property (of the script or those enclosing it)
    // where the frame runs.
    bool definesName(Frame& frame, std::u16string_view name) const;
    // Whether a property term written alone, outside any tell block, names a local or a
    // declared global of the frame ("on f(version)"): the variable is meant, not the property.
    bool ownsVariable(const Node& property, Frame& frame) const;
    // Whether a property term written alone outside any tell block shares its name and code
    // with a class of the language (text): there it stands for the class.
    bool namesClass(const Node& property, const Frame& frame) const;
    // The library instance a used library's class or property written with no container
    // belongs to (see NodeFlags::UseTarget); Nothing for any other.
    Value libraryForObject(const Node& specifier, Frame& frame);
    Flow execTimeout(const Node& node, Frame& frame);
    ApplicationBridge* bridge_ = nullptr;
    Value defaultTarget_;
    int32_t interaction_ = 0x20;
    int32_t timeoutTicks_ = kDefaultTimeoutTicks;
    int32_t transactionID_ = 0;

    CoercionContext coercion_;
    VariableMap globals_;
    // Changes whenever a name may come to mean another global or property than before (a
    // global declaration, a new parent): frames then look their outer names up again.
    uint64_t resolutionEpoch_ = 1;
    // What calls found among their targets' own handlers, by call node (see findHandlerFor),
    // while no program has gone since (Program::Ended).
    struct HandlerCacheEntry {
        const Node* call = nullptr;
        uint64_t stamp = 0;  // the handlers stamp of the object the call was made to
        uint64_t programsEnded = 0;
        const Node* definition = nullptr;
        // Whether the handler has plain parameters and the call gives it as many arguments
        // by position: the call then goes by callPlain.
        bool plainCall = false;
    };
    static constexpr size_t kHandlerCacheSize = 64;
    std::array<HandlerCacheEntry, kHandlerCacheSize> handlerCache_{};
    // Local variables that frames reuse instead of allocating again; a deep recursion leaves
    // at most kCapacity spare.
    struct Spares {
        static constexpr size_t kCapacity = 256;
        std::array<VariablePtr, kCapacity> variables;
        size_t count = 0;

        // A spare variable, or null.
        VariablePtr take() { return count ? std::move(variables[--count]) : VariablePtr(); }
        // Keeps an emptied variable nothing else refers to, while there is room.
        void give(VariablePtr& variable)
        {
            if (count < kCapacity) {
                variable->value = Value();
                variable->defined = false;
                variables[count++] = std::move(variable);
            }
        }
    };
    Spares spares_;
    ActiveFunction activeFunction_ = nullptr;
    void* activeContext_ = nullptr;
    ActiveProc activeProc_;  // behind activeFunction_ when the host set a std::function
    LogProc logProc_;
    Debugger* debugger_ = nullptr;
    // Whether a debugger or the host watches statements: one test per statement while
    // neither does.
    bool watched_ = false;
    void noteWatchers() { watched_ = debugger_ || activeFunction_; }
    Frame* innermost_ = nullptr;
    uint32_t frameSerial_ = 0;
    std::mt19937 random_;
    int callDepth_ = 0;
    // Below this address on the stack a run ends with a stack-overflow error (see StackLimit.h).
    const char* stackLimit_ = nullptr;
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
