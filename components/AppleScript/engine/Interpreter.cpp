#include "engine/Interpreter.h"

#include "engine/DateTime.h"
#include "engine/Display.h"
#include "engine/ErrorNumbers.h"
#include "engine/Operators.h"
#include "engine/StackLimit.h"
#include "engine/TypeNames.h"
#include "engine/UnicodeText.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

namespace AppleScript {

namespace {

// Chains of parents and enclosing scripts are followed at most this far, so that a script
// made its own ancestor cannot hold a run in a loop.
constexpr int kMaxParentChain = 200;

// Handler calls nest as deep as the thread's stack allows: a script that would go further
// gets a stack-overflow error, with the stack's reserve left for reporting it.
struct DepthGuard {
    int& depth;
    DepthGuard(int& d, const char* stackLimit) : depth(d)
    {
        if (StackBeyond(stackLimit))
            throw StackOverflowError();
        ++depth;
    }
    ~DepthGuard() { --depth; }
};

// A public entry point sets the stack limit of the thread it runs on, and gives back the one
// of a run it interrupts when it returns.
struct StackScope {
    const char*& limit;
    const char* const saved;
    explicit StackScope(const char*& l) : limit(l), saved(l) { limit = StackLimitOfCurrentThread(); }
    ~StackScope() { limit = saved; }
};

// A comparison of two integers; nothing for any other operator.
std::optional<bool> IntegerComparison(BinaryOp op, int32_t a, int32_t b)
{
    switch (op) {
    case BinaryOp::Equal: return a == b;
    case BinaryOp::NotEqual: return a != b;
    case BinaryOp::Less: return a < b;
    case BinaryOp::LessEqual: return a <= b;
    case BinaryOp::Greater: return a > b;
    case BinaryOp::GreaterEqual: return a >= b;
    default: return std::nullopt;
    }
}

// The labels of a positional call: none. Constant-initialized, so that a call pays no
// guard of a function's static.
const std::vector<std::u16string> kPositional;

// A handler starts with the language's default attributes, whatever its caller considers.
struct FreshConsiderations {
    Considerations& current;
    Considerations saved;
    explicit FreshConsiderations(Considerations& c) : current(c), saved(c) { current = Considerations(); }
    ~FreshConsiderations() { current = saved; }
};

// The argument values of one call, made one by one as they are evaluated: a short call keeps
// them on the stack, and no value is made beyond those the call has.
class CallArguments {
public:
    explicit CallArguments(size_t count) : items_(reinterpret_cast<Value*>(storage_))
    {
        if (count > kInPlace) {
            spilled_.emplace().reserve(count);
            items_ = nullptr;
        }
    }
    CallArguments(const CallArguments&) = delete;
    CallArguments& operator=(const CallArguments&) = delete;
    ~CallArguments()
    {
        if (items_)
            std::destroy_n(items_, made_);
    }

    void add(Value value)
    {
        if (items_)
            new (items_ + made_++) Value(std::move(value));
        else
            spilled_->push_back(std::move(value));
    }
    std::span<Value> values() { return items_ ? std::span<Value>(items_, made_) : std::span<Value>(*spilled_); }

private:
    static constexpr size_t kInPlace = 4;
    alignas(Value) unsigned char storage_[kInPlace * sizeof(Value)];
    Value* items_;
    size_t made_ = 0;
    // Made only for a long call, so that a short one does not pay for destroying an empty
    // vector.
    std::optional<ValueList> spilled_;
};

std::u16string DisplayParameterList(const Node& definition)
{
    std::u16string text = u"{";
    for (size_t i = 0; i < definition.labels().size(); ++i) {
        if (definition.op == 1 && i % 2 == 0)
            continue;
        if (text.size() > 1)
            text += u", ";
        text += definition.labels()[i];
    }
    return text + u"}";
}

}  // namespace

Interpreter::Interpreter() : random_(std::random_device{}())
{
    coercion_.textItemDelimiters = {u""};
}

Interpreter::~Interpreter()
{
    // Values held by a script's own variables can keep the script alive; empty them all first
    // (outside any script's destructor), then let the shared pointers go.
    std::vector<ScriptPtr> alive;
    for (const auto& weak : scripts_)
        if (auto script = weak.lock())
            alive.push_back(std::move(script));
    for (const auto& script : alive)
        script->clear();
    globals_.clear();
    // Hold every survivor first so that emptying one cannot free another under the loop.
    std::vector<ListPtr> lists;
    for (const auto& weak : cyclicLists_)
        if (auto list = weak.lock())
            lists.push_back(std::move(list));
    std::vector<RecordPtr> records;
    for (const auto& weak : cyclicRecords_)
        if (auto record = weak.lock())
            records.push_back(std::move(record));
    std::vector<VariablePtr> variables;
    for (const auto& weak : cyclicVariables_)
        if (auto variable = weak.lock())
            variables.push_back(std::move(variable));
    ValueList released;
    for (const auto& list : lists) {
        std::move(list->items.begin(), list->items.end(), std::back_inserter(released));
        list->items.clear();
    }
    for (const auto& record : records) {
        for (auto& field : record->fields)
            released.push_back(std::move(field.value));
        record->fields.clear();
    }
    for (const auto& variable : variables)
        released.push_back(std::exchange(variable->value, Value()));
}

namespace {

// Only a value that holds other values can lead back to the container it is stored in.
bool CanFormCycle(const Value& value)
{
    switch (value.kind()) {
    case ValueKind::List:
    case ValueKind::Record:
    case ValueKind::Script:
    case ValueKind::Reference:
        return true;
    default:
        return false;
    }
}

template <typename Set, typename Pointer>
void Remember(Set& set, const Pointer& pointer)
{
    // Forget the ones already freed now and then, so a long run does not grow the set.
    if (set.size() >= 1024 && (set.size() & (set.size() - 1)) == 0)
        std::erase_if(set, [](const auto& weak) { return weak.expired(); });
    set.insert(pointer);
}

}  // namespace

void Interpreter::noteStored(const ListPtr& list, const Value& value)
{
    if (CanFormCycle(value))
        Remember(cyclicLists_, list);
}

void Interpreter::noteStored(const RecordPtr& record, const Value& value)
{
    if (CanFormCycle(value))
        Remember(cyclicRecords_, record);
}

void Interpreter::noteStored(const VariablePtr& variable, const Value& value)
{
    if (value.kind() == ValueKind::Reference && value.reference()->form == KeyForm::Variable)
        Remember(cyclicVariables_, variable);
}

ElementContext Interpreter::elementContext()
{
    return ElementContext{coercion_, [this](uint32_t n) { return uint32_t(random_() % n); }};
}

// ---- scripts and handlers

ScriptPtr Interpreter::instantiate(const std::u16string& name, const std::shared_ptr<const Program>& program,
    const Node* body, const ScriptPtr& enclosing, Frame* scope)
{
    auto script = std::make_shared<ScriptObject>(name, program, body, enclosing);
    if (scripts_.size() >= 64 && scripts_.size() == scripts_.capacity())
        std::erase_if(scripts_, [](const auto& weak) { return weak.expired(); });
    scripts_.push_back(script);
    bool explicitRun = false;
    std::vector<const Node*> statements;
    ForEachOwnStatement(*body, [&statements](const Node& statement) { statements.push_back(&statement); });
    for (const Node* statement : statements) {
        if (statement->kind == NodeKind::HandlerDefinition) {
            if (script->ownHandler(statement->name)) {
                auto e = ScriptError::Make(errDuplicateHandler,
                    u"The " + statement->name.str() + u" handler is specified more than once.");
                e.range = statement->range;
                throw e;
            }
            script->addHandler(statement->name, statement);
            explicitRun = explicitRun || FoldCase(statement->name) == u"run";
        }
    }
    if (explicitRun && script->hasImplicitRun()) {
        auto e = ScriptError::Make(errDuplicateHandler, u"The run handler is specified more than once.");
        e.range = body->range;
        throw e;
    }
    Frame frame;
    enterBody(frame, *body);
    frame.script = script;
    frame.me = Value::Script(script);
    if (scope)
        lendLocals(*scope, frame, *body);
    // Outside a run an initial value that needs the world outside waits for the first run
    // (see load). One made inside a handler (scope) is the handler's to wait for.
    const bool mayWait = !scope && !reachesOutside_;
    bool parentWaits = false;
    for (const Node* statement : statements) {
        switch (statement->kind) {
        case NodeKind::Property: {
            if (!mayWait) {
                setInitialValue(script, *statement, frame);
                break;
            }
            // Once the parent waits, what the later values inherit is not known: they wait too.
            if (!parentWaits) {
                try {
                    setInitialValue(script, *statement, frame);
                    break;
                } catch (const NeedsRun&) {
                }
            }
            script->waitingInitialValues.push_back(statement);
            script->initialValuesWait = true;
            if (EqualFolded(statement->name, u"parent")) {
                parentWaits = true;
            } else {
                const VariablePtr& variable = script->addProperty(statement->name, Value());
                variable->defined = false;
                variable->waiting = true;
            }
            break;
        }
        case NodeKind::ScriptDefinition: {
            auto child = instantiate(statement->name, program, statement->child(0), script, scope ? &frame : nullptr);
            script->addProperty(statement->name, Value::Script(child));
            script->initialValuesWait = script->initialValuesWait || child->initialValuesWait;
            break;
        }
        case NodeKind::Global:
            for (const auto& global : statement->labels())
                script->globals.insert(global);  // as written: the host lists it so
            break;
        case NodeKind::UseStatement:
            bindUse(*statement, script, frame);
            break;
        default:
            break;
        }
    }
    return script;
}

ScriptPtr Interpreter::load(std::shared_ptr<const Program> program)
{
    StackScope stack(stackLimit_);
    OutsideScope closed(*this, false);
    return instantiate({}, program, program->root.get(), nullptr);
}

void Interpreter::setInitialValue(const ScriptPtr& script, const Node& property, Frame& frame)
{
    Value value = eval(*property.child(0), frame);
    if (EqualFolded(property.name, u"parent")) {
        script->parent = std::move(value);
        ++resolutionEpoch_;  // names may now be found in the parent
    } else {
        script->addProperty(property.name, std::move(value));
    }
}

void Interpreter::settleInitialValues(const ScriptPtr& script)
{
    StackScope stack(stackLimit_);
    OutsideScope open(*this, true);
    settleWaiting(script);
}

void Interpreter::settleWaiting(const ScriptPtr& script)
{
    if (!script)
        return;
    // The whole script waits as one: the first run of any part of it is the script's first.
    ScriptPtr root = script;
    for (int guard = 0; root->enclosing() && guard < kMaxParentChain; ++guard)
        root = root->enclosing();
    if (!root->initialValuesWait && !script->initialValuesWait)
        return;
    std::set<const ScriptObject*> seen;
    settleTree(root, seen);
    settleTree(script, seen);
}

void Interpreter::settleTree(const ScriptPtr& script, std::set<const ScriptObject*>& seen)
{
    if (!script->initialValuesWait || !seen.insert(script.get()).second || !script->body())
        return;
    // A library's values never depend on the script that uses it: they come first.
    for (const auto& [path, library] : script->libraries)
        settleTree(library, seen);
    DepthGuard depth(callDepth_, stackLimit_);
    Frame frame;
    enterBody(frame, *script->body());
    frame.script = script;
    frame.me = Value::Script(script);
    // In the order written, the script objects it defines among its own values; each value
    // leaves the list once it is set, so that a failure leaves the rest for the next run.
    ForEachOwnStatement(*script->body(), [&](const Node& statement) {
        if (statement.kind == NodeKind::ScriptDefinition) {
            const VariablePtr child = script->ownProperty(statement.name);
            if (child && child->value.kind() == ValueKind::Script && child->value.script()->enclosing() == script)
                settleTree(child->value.script(), seen);
            return;
        }
        auto& waiting = script->waitingInitialValues;
        if (statement.kind != NodeKind::Property || std::find(waiting.begin(), waiting.end(), &statement) == waiting.end())
            return;
        // A property given a value meanwhile (by the script's host) keeps it.
        const VariablePtr property = EqualFolded(statement.name, u"parent") ? nullptr : script->ownProperty(statement.name);
        if (!property || !property->defined)
            setInitialValue(script, statement, frame);
        std::erase(waiting, &statement);
    });
    script->waitingInitialValues.clear();
    script->initialValuesWait = false;
}

void Interpreter::throwNotDefined(const Variable* variable, std::u16string_view name) const
{
    if (variable && variable->waiting)
        requireRun();
    throw VariableNotDefinedError(name);
}

Value Interpreter::run(const ScriptPtr& script)
{
    StackScope stack(stackLimit_);
    OutsideScope open(*this, true);
    if (script && script->usesUnbound)
        bindUseStatements(script);
    settleWaiting(script);
    return runScript(script);
}

Value Interpreter::runScript(const ScriptPtr& script)
{
    return runAs(script, Value::Script(script));
}

Value Interpreter::runAs(const ScriptPtr& script, const Value& me)
{
    ScriptPtr owner = RunHandlerOwner(script);
    if (const Node* definition = owner->ownHandler(u"run")) {
        // "on run argv" receives the (here empty) list of arguments.
        if (definition->op == 1 && !definition->labels().empty()) {
            Value argv = Value::List();
            return invoke({definition, owner}, me, {u""}, std::span<Value>(&argv, 1), definition->range);
        }
        return invoke({definition, owner}, me, {}, {}, definition->range);
    }
    DepthGuard depth(callDepth_, stackLimit_);
    FreshConsiderations considerations(coercion_.considerations);
    Frame frame;
    FrameLink link(*this, frame);
    frame.locals = &owner->runVariables;
    enterBody(frame, *owner->body());
    frame.script = owner;
    frame.me = me;
    Flow flow = execBlock(*owner->body(), frame);
    return flow == Flow::Return ? std::move(frame.returnValue) : std::move(frame.result);
}

Value Interpreter::call(const ScriptPtr& script, const std::u16string& name, ValueList arguments)
{
    StackScope stack(stackLimit_);
    OutsideScope open(*this, true);
    if (script && script->usesUnbound)
        bindUseStatements(script);
    settleWaiting(script);
    const bool run = FoldCase(name) == u"run";
    HandlerMatch handler;
    if (run) {
        ScriptPtr owner = RunHandlerOwner(script);
        if (const Node* definition = owner->ownHandler(u"run"))
            handler = {definition, std::move(owner)};
    } else {
        handler = findHandler(script, name);
    }
    if (!handler.definition) {
        if (run)
            return runScript(script);
        throw DoesNotUnderstandError(Value::Script(script), name);
    }
    std::vector<std::u16string> labels;
    if (handler.definition->op == 1 && !arguments.empty())
        labels.push_back(u"");
    return invoke(handler, Value::Script(script), labels, arguments, handler.definition->range);
}

Value Interpreter::callLabeled(const ScriptPtr& script, const std::u16string& name,
    const std::vector<std::u16string>& labels, ValueList arguments)
{
    StackScope stack(stackLimit_);
    OutsideScope open(*this, true);
    settleWaiting(script);
    auto handler = findHandler(script, name);
    if (!handler.definition)
        throw DoesNotUnderstandError(Value::Script(script), name);
    return invoke(handler, Value::Script(script), labels, arguments, handler.definition->range);
}

Interpreter::HandlerMatch Interpreter::findHandler(const ScriptPtr& script, std::u16string_view name) const
{
    int guard = 0;
    // Walks the parents through the pointers they hold, without copying them on the way.
    for (const ScriptPtr* s = &script; *s && guard < kMaxParentChain; ++guard) {
        if (const Node* definition = (*s)->ownHandler(name))
            return {definition, *s};
        const Value& parent = (*s)->parent;
        if (parent.kind() != ValueKind::Script)
            break;
        s = &parent.script();
    }
    return {};
}

// Only callNode (below) asks, and the check of what a call found before is made there in line.
[[gnu::always_inline]] inline Interpreter::HandlerMatch Interpreter::findHandlerFor(const Node& call, const ScriptPtr& script)
{
    // A call that found a handler of the object itself finds the same one while the object's
    // handlers stay as they were; inherited handlers depend on parents and are looked up.
    const ScriptObject* object = script.get();
    if (const Node* definition = rememberedHandler(call, *object))
        return {definition, nullptr};  // the object's own: invoke borrows it from the receiver
    HandlerCacheEntry& entry = handlerCache_[HandlerCacheIndex(call)];
    auto lookUp = [&]() __attribute__((noinline)) {
        const uint64_t ended = Program::Ended.load(std::memory_order_relaxed);
        HandlerMatch found = findHandler(script, call.name);
        if (found.definition && found.owner.get() == object) {
            const ScopeLayout* layout = found.definition->child(0)->slotScope;
            entry = {&call, object->handlersStamp(), ended, found.definition,
                layout && layout->plainParameters && !call.children.empty()
                    && found.definition->labels().size() == call.children.size() - 1};
        }
        return found;
    };
    return lookUp();
}

Value Interpreter::invoke(HandlerMatch handler, const Value& me, const std::vector<std::u16string>& labels,
    std::span<Value> arguments, SourceRange at)
{
    DepthGuard depth(callDepth_, stackLimit_);
    FreshConsiderations considerations(coercion_.considerations);
    const Node& definition = *handler.definition;
    Frame frame;
    FrameLink link(*this, frame);
    frame.definition = &definition;
    const Node& body = *definition.child(0);
    enterBody(frame, body);
    // The receiver, and the object that defines the handler when it is the receiver, are
    // borrowed: the caller keeps them for the length of the call.
    frame.me.borrow(me);
    if (!handler.owner || (me.kind() == ValueKind::Script && handler.owner == me.script()))
        frame.script.borrow(me.script());
    else
        frame.script = std::move(handler.owner);
    auto bind = [&](size_t label, Value value) {
        const auto* layout = body.slotScope;
        const int32_t slot = layout && label < layout->parameterSlots.size() ? layout->parameterSlots[label] : -1;
        // A handler's frame keeps its locals by slot alone (see makeLocal).
        if (slot >= 0 && size_t(slot) < frame.localSlots.size() && !frame.byName())
            frame.localSlots[size_t(slot)].place(std::move(value));
        else
            makeLocal(frame, definition.labels()[label], slot, std::move(value), true);
    };
    auto mismatch = [&]() {
        auto e = ScriptError::Make(errWrongNumberOfArguments, DisplayValue(Value::List({arguments.begin(), arguments.end()}))
                + u" doesn’t match the parameters " + DisplayParameterList(definition) + u" for " + definition.name.str() + u".");
        e.range = at;
        return e;
    };
    if (definition.op == 0) {
        if (!labels.empty() || arguments.size() != definition.labels().size())
            throw mismatch();
        for (size_t i = 0; i < arguments.size(); ++i) {
            const Node* pattern = definition.child(1 + i);
            if (pattern && pattern->kind != NodeKind::Variable)
                bindPattern(*pattern, arguments[i], frame);
            else
                bind(i, std::move(arguments[i]));
        }
    } else {
        std::vector<bool> used(arguments.size(), false);
        for (size_t i = 0; i + 1 < definition.labels().size(); i += 2) {
            const auto& label = definition.labels()[i];
            size_t found = arguments.size();
            for (size_t k = 0; k < labels.size() && k < arguments.size(); ++k)
                if (!used[k] && labels[k] == label)
                    found = k;
            if (found == arguments.size()) {
                auto e = ScriptError::Make(errMissingParameter,
                    u"The " + (label.empty() ? std::u16string(u"direct") : label) + u" parameter is missing for "
                        + definition.name.str() + u".");
                e.range = at;
                throw e;
            }
            used[found] = true;
            if (const Node* pattern = definition.child(1 + i / 2); pattern && pattern->kind != NodeKind::Variable)
                bindPattern(*pattern, arguments[found], frame);
            else
                bind(i + 1, arguments[found]);
        }
        for (size_t k = 0; k < arguments.size(); ++k)
            if (!used[k])
                throw mismatch();
    }
    if (definition.name.size() == 3 && EqualFolded(definition.name, u"run"))
        declareTopLevelLocals(frame);
    Flow flow = execBlock(*definition.child(0), frame);
    return flow == Flow::Return ? std::move(frame.returnValue) : std::move(frame.result);
}

void Interpreter::declareTopLevelLocals(Frame& frame)
{
    const Node* body = frame.script ? frame.script->body() : nullptr;
    if (!body)
        return;
    for (const auto& statement : body->children)
        if (statement->kind == NodeKind::Local)
            for (const auto& name : statement->labels())
                makeLocal(frame, name, -1);
}

Value Interpreter::invokePlain(const Node& definition, const Value& me, std::span<Value> arguments)
{
    DepthGuard depth(callDepth_, stackLimit_);
    FreshConsiderations considerations(coercion_.considerations);
    Frame frame;
    FrameLink link(*this, frame);
    frame.definition = &definition;
    const Node& body = *definition.child(0);
    enterBody(frame, body);
    frame.me.borrow(me);
    frame.script.borrow(me.script());
    const int32_t* slots = frame.layout->parameterSlots.data();
    for (size_t i = 0; i < arguments.size(); ++i)
        frame.localSlots[size_t(slots[i])].place(std::move(arguments[i]));
    Flow flow = execBlock(body, frame);
    return flow == Flow::Return ? std::move(frame.returnValue) : std::move(frame.result);
}

void Interpreter::bindPattern(const Node& pattern, const Value& value, Frame& frame)
{
    switch (pattern.kind) {
    case NodeKind::Variable:
        makeLocal(frame, pattern.name, slotIn(frame, pattern), value, true);
        return;
    case NodeKind::ListLiteral: {
        Value source = resolve(value);
        auto items = CoerceToListItems(source);
        for (size_t i = 0; i < pattern.children.size(); ++i) {
            if (i >= items.size()) {
                ReferenceData ref;
                ref.elementClass = Codes::Item;
                ref.form = KeyForm::Index;
                ref.key = Value::Integer(int32_t(i + 1));
                ref.container = source;
                throw CantGetError(Value::Reference(std::make_shared<ReferenceData>(std::move(ref))));
            }
            bindPattern(*pattern.child(i), items[i], frame);
        }
        return;
    }
    case NodeKind::RecordLiteral: {
        Value source = resolve(value);
        for (const auto& field : pattern.children)
            bindPattern(*field->child(0), RecordFieldFor(source, field->name), frame);
        return;
    }
    default:
        return;
    }
}

Value Interpreter::callNode(const Node& node, Frame& frame, bool continuing)
{
    // The commonest call, a handler of the script itself written with no target outside any
    // tell block (fib(n - 1)), goes the short way.
    if (!continuing && IsOwnCall(node, frame))
        return callOwnHandler(node, frame);
    return callWritten(node, frame, continuing);
}

Value Interpreter::callOwnMaking(const Node& node, Frame& frame)
{
    const size_t count = node.children.size() - 1;
    CallArguments made(count);
    for (size_t i = 0; i < count; ++i)
        made.add(eval(*node.children[i + 1], frame));
    return callOwnWith(node, frame, made.values());
}

Value Interpreter::callOwnWith(const Node& node, Frame& frame, std::span<Value> arguments)
{
    const Value& me = frame.me.get();
    HandlerMatch handler = findHandlerFor(node, me.script());
    // One of its own that takes its arguments into plain parameters binds them in place.
    if (handler.definition && !handler.owner && arguments.size() == handler.definition->labels().size())
        if (const ScopeLayout* layout = handler.definition->child(0)->slotScope; layout && layout->plainParameters)
            return invokePlain(*handler.definition, me, arguments);
    return dispatchCall(node, frame, false, me, arguments, std::move(handler), true);
}

[[gnu::always_inline]] inline void Interpreter::Frame::giveBack(Spares& spares, LocalSlot& local)
{
    // A local that a reference, a script's variables or another frame still holds stays.
    if (const VariablePtr& variable = local.shared(); variable && variable.use_count() == 1
        && spares.count < Spares::kCapacity) {
        VariablePtr& spare = spares.variables[spares.count++];
        spare = local.takeShared();
        spare->value = Value();
        spare->defined = false;
    }
}

void Interpreter::Frame::giveBackLocals()
{
    if (spares)
        for (auto& local : localSlots)
            giveBack(*spares, local);
}

// A plain call's frame holds its locals in slots and borrows `me` and `script`; what else it
// may hold is rare, and looked at only when one of those members is in use.
[[gnu::always_inline]] inline void Interpreter::Frame::recycle()
{
    // Each local goes back and is destroyed in one pass over the slots.
    if (spares)
        localSlots.clear([this](LocalSlot& local) __attribute__((always_inline)) { giveBack(*spares, local); });
    else
        localSlots.clear([](LocalSlot&) {});
    // `me` and `script` let go of what they borrow or hold by release, below.
    if (outer || locals || globals || !tellTargets.empty()) [[unlikely]]
        recycleRest();
    me.release();
    script.release();
    considerations = Considerations();
    result.clear();
    returnValue.clear();
    current = nullptr;
}

void Interpreter::Frame::recycleRest()
{
    outer.reset();
    outerEpoch = 0;
    ownLocals.reset();
    locals = nullptr;
    globals.reset();
    tellTargets.clear();
    me.reset();
    script.reset();
}

Value Interpreter::callPlain(const Node& node, const Node& definition, Frame& caller)
{
    // The frame is made ready before the arguments, but joins the running calls only once
    // they are.
    Frame& frame = framesInUse_ < framePool_.size() ? *framePool_[framesInUse_] : poolFrame();
    ++framesInUse_;
    struct Release {
        Interpreter& interpreter;
        Frame& frame;
        [[gnu::always_inline]] ~Release()
        {
            frame.recycle();
            --interpreter.framesInUse_;
        }
    } release{*this, frame};
    const Node& body = *definition.child(0);
    enterBody(frame, body);
    const int32_t* slots = frame.layout->parameterSlots.data();
    const size_t count = node.children.size() - 1;
    bool evaluated = false;  // whether making an argument may have run anything
    for (size_t i = 0; i < count; ++i) {
        const Node& argument = *node.children[i + 1];
        int64_t number = 0;
        if (QuickNumber(argument, caller, number)) {
            frame.localSlots[size_t(slots[i])].place(Value::Number(number));
        } else {
            frame.localSlots[size_t(slots[i])].place(eval(argument, caller));
            evaluated = true;
        }
    }
    const Value& me = caller.me.get();
    // Making the arguments may have changed what the call finds (a handler added, a program
    // gone): the call is then looked up again with the values made.
    if (evaluated && rememberedHandler(node, *me.script()) != &definition) [[unlikely]]
        return callPlainAgain(node, caller, frame);
    DepthGuard depth(callDepth_, stackLimit_);
    FreshConsiderations considerations(coercion_.considerations);
    FrameLink link(*this, frame);
    frame.definition = &definition;
    frame.me.borrow(me);
    frame.script.borrow(me.script());
    Flow flow = execBlockHere(body, frame);
    return flow == Flow::Return ? std::move(frame.returnValue) : std::move(frame.result);
}

Interpreter::Frame& Interpreter::poolFrame()
{
    return *framePool_.emplace_back(std::make_unique<Frame>());
}

Value Interpreter::callPlainAgain(const Node& node, Frame& caller, Frame& made)
{
    const size_t count = node.children.size() - 1;
    const int32_t* slots = made.layout->parameterSlots.data();
    CallArguments arguments(count);
    for (size_t i = 0; i < count; ++i)
        arguments.add(std::move(made.localSlots[size_t(slots[i])].get()->value));
    return callOwnWith(node, caller, arguments.values());
}

Value Interpreter::callWritten(const Node& node, Frame& frame, bool continuing)
{
    // A target the frame already holds (me, the tell target) is used where it is, not copied.
    Value evaluatedTarget;
    const Value* targetHeld = &frame.me.get();
    if (const Node* targetNode = node.child(0)) {
        evaluatedTarget = eval(*targetNode, frame);
        targetHeld = &evaluatedTarget;
    } else if (!frame.tellTargets.empty() && frame.tellTargets.back().kind() == ValueKind::Script) {
        targetHeld = &frame.tellTargets.back();
    }
    const size_t count = node.children.empty() ? 0 : node.children.size() - 1;
    CallArguments made(count);
    for (size_t i = 0; i < count; ++i)
        made.add(eval(*node.children[i + 1], frame));
    return dispatchCall(node, frame, continuing, *targetHeld, made.values(), {}, false);
}

Value Interpreter::dispatchCall(const Node& node, Frame& frame, bool continuing, const Value& target,
    std::span<Value> arguments, HandlerMatch handler, bool lookedUp)
{
    const auto& labels = node.kind == NodeKind::LabeledCall ? node.labels() : kPositional;
    if (!continuing && !node.child(0) && !frame.tellTargets.empty() && IsApplicationObject(frame.tellTargets.back())) {
        // Inside "tell application …", or a tell to any object of an application, a plain
        // call is a message to the application (a subroutine event) for that object, which
        // travels as the event's subject; only my f(), f() of me or tell me calls the
        // script's own handler.
        const Value& told = frame.tellTargets.back();
        Value application = ApplicationOf(told);
        auto spec = ApplicationSpecOf(application);
        if (spec && spec->by != AppCodes::Current) {
            std::vector<EventParameter> parameters;
            parameters.push_back({FOUR_CHAR_CODE("snam"), Value::Text(node.name)});
            parameters.push_back({FOUR_CHAR_CODE("----"), Value::List({arguments.begin(), arguments.end()})});
            return sendEvent(frame, application, FOUR_CHAR_CODE("ascr"), FOUR_CHAR_CODE("psbr"), std::move(parameters),
                false, IsApplication(told) ? Value() : told);
        }
    }

    if (continuing) {
        // continue: the same message, to the parent of the object that defines this handler.
        auto folded = FoldCase(node.name);
        bool parentIsScript = frame.script && frame.script->parent.kind() == ValueKind::Script;
        if (folded == u"run" && parentIsScript) {
            // The parent's run handler is its own, explicit or made of its statements, before
            // any of its parents'.
            ScriptPtr owner = RunHandlerOwner(frame.script->parent.script());
            const Node* definition = owner->ownHandler(u"run");
            if (!definition)
                return runAs(owner, frame.me.get());
            handler = {definition, std::move(owner)};
        } else if (parentIsScript) {
            handler = findHandler(frame.script->parent.script(), node.name);
        }
        if (!handler.definition) {
            // The language itself takes the application events and does nothing with them.
            if (!parentIsScript && (folded == u"run" || folded == u"open" || folded == u"quit" || folded == u"idle"
                    || folded == u"reopen"))
                return {};
            throw DoesNotUnderstandError(frame.script ? Value::Script(frame.script) : frame.me.get(), node.name);
        }
        return invoke(std::move(handler), frame.me, labels, arguments, node.range);
    }
    if (!lookedUp && target.kind() == ValueKind::Script)
        handler = findHandlerFor(node, target.script());
    if (handler.definition)
        return invoke(std::move(handler), target, labels, arguments, node.range);
    Value receiver = target;
    if (!handler.definition && !node.child(0)) {
        // A handler of an enclosing script, or a variable that holds a handler.
        for (ScriptPtr s = frame.script ? frame.script->enclosing() : nullptr; s && !handler.definition; s = s->enclosing())
            if ((handler = findHandler(s, node.name)).definition)
                receiver = Value::Script(s);
        if (!handler.definition) {
            const VariablePtr* local = findLocal(frame, node.name, -1);
            if (local && (*local)->value.kind() == ValueKind::Handler) {
                const auto& data = *(*local)->value.handler();
                if (auto owner = data.owner.lock()) {
                    handler = {data.definition, owner};
                    receiver = Value::Script(owner);
                }
            }
        }
    }
    if (!handler.definition) {
        if (target.kind() == ValueKind::Script && FoldCase(node.name) == u"run")
            return runScript(target.script());
        throw DoesNotUnderstandError(target, node.name);
    }
    return invoke(std::move(handler), receiver, labels, arguments, node.range);
}

// ---- variables

Interpreter::Frame::~Frame()
{
    giveBackLocals();
}

const VariablePtr* Interpreter::findLocalElsewhere(Frame& frame, std::u16string_view name, int32_t slot)
{
    if (slot < 0 && frame.layout)
        slot = frame.layout->slotOf(name);
    if (slot >= 0 && size_t(slot) < frame.localSlots.size()) {
        LocalSlot& local = frame.localSlots[size_t(slot)];
        if (const VariablePtr& shared = local.shared())
            return &shared;
        if (local)
            return &shareLocal(frame, local);
        if (!frame.byName())
            return nullptr;
        // A run handler's variable made by an earlier run (or another frame of the same
        // script) is taken into the slot when first used.
        auto it = frame.locals->find(name);
        if (it == frame.locals->end())
            return nullptr;
        local.hold(it->second);
        return &local.shared();
    }
    if (!frame.locals)
        return nullptr;
    auto it = frame.locals->find(name);
    return it == frame.locals->end() ? nullptr : &it->second;
}

const VariablePtr& Interpreter::shareLocal(Frame& frame, LocalSlot& local)
{
    if (local.shared() || !local)
        return local.shared();
    return local.share(frame.spares ? frame.spares->take() : VariablePtr());
}

const VariablePtr& Interpreter::makeLocal(Frame& frame, std::u16string_view name, int32_t slot, Value value, bool defined)
{
    if (slot < 0 && frame.layout)
        slot = frame.layout->slotOf(name);
    VariablePtr variable = frame.spares ? frame.spares->take() : VariablePtr();
    if (variable) {
        variable->value = std::move(value);
        variable->defined = defined;
    } else {
        variable = std::make_shared<Variable>(Variable{std::move(value), defined});
    }
    const bool inSlot = slot >= 0 && size_t(slot) < frame.localSlots.size();
    if (!inSlot || frame.byName()) {
        VariableMap& named = frame.namedLocals();
        auto it = named.find(name);
        if (it == named.end())
            it = named.emplace(FoldCase(name), nullptr).first;
        it->second = variable;
        if (!inSlot)
            return it->second;
    }
    LocalSlot& local = frame.localSlots[size_t(slot)];
    local.hold(std::move(variable));
    return local.shared();
}

bool Interpreter::isGlobalIn(const Frame& frame, std::u16string_view name) const
{
    if (frame.globals && frame.globals->count(name))
        return true;
    for (ScriptPtr s = frame.script; s; s = s->enclosing())
        if (s->globals.count(name))
            return true;
    return false;
}

VariablePtr Interpreter::findProperty(const ScriptPtr& script, std::u16string_view name) const
{
    int guard = 0;
    for (ScriptPtr s = script; s && guard < kMaxParentChain; ++guard) {
        if (auto property = s->ownProperty(name))
            return property;
        s = s->parent.kind() == ValueKind::Script ? s->parent.script() : nullptr;
    }
    return nullptr;
}

VariablePtr Interpreter::findVariable(Frame& frame, std::u16string_view name, int32_t slot)
{
    if (const VariablePtr* local = findLocal(frame, name, slot))
        return *local;
    if (isGlobalIn(frame, name)) {
        auto it = globals_.find(name);
        if (it == globals_.end())
            it = globals_.emplace(FoldCase(name), std::make_shared<Variable>()).first;
        return it->second;
    }
    for (ScriptPtr s = frame.script; s; s = s->enclosing())
        if (auto property = findProperty(s, name))
            return property;
    return nullptr;
}

Variable* Interpreter::variableNamed(Frame& frame, std::u16string_view name, int32_t slot)
{
    // Locals are looked up on every read and write of a loop: no shared pointer is copied.
    if (const VariablePtr* local = findLocal(frame, name, slot))
        return local->get();
    if (slot < 0 && frame.layout)
        slot = frame.layout->slotOf(name);
    if (slot < 0 || size_t(slot) >= frame.localSlots.size())
        return findVariable(frame, name, slot).get();
    // A global or property the frame found once it finds again without searching.
    if (frame.outer && frame.outerEpoch == resolutionEpoch_ && frame.outer[size_t(slot)])
        return frame.outer[size_t(slot)].get();
    VariablePtr found = findVariable(frame, name, slot);
    if (!found)
        return nullptr;
    if (!frame.outer)
        frame.outer = std::make_unique<VariablePtr[]>(frame.localSlots.size());
    if (frame.outerEpoch != resolutionEpoch_) {
        std::fill_n(frame.outer.get(), frame.localSlots.size(), nullptr);
        frame.outerEpoch = resolutionEpoch_;
    }
    frame.outer[size_t(slot)] = found;
    return found.get();
}

Value Interpreter::readVariable(Frame& frame, const Node& node)
{
    Variable* variable = variableNamed(frame, node.name, slotIn(frame, node));
    if (variable) {
        if (!variable->defined)
            throwNotDefined(variable, node.name);
        return variable->value;
    }
    auto folded = FoldCase(node.name);
    if (folded == u"result") {
        if (frame.result.isNothing())
            throw VariableNotDefinedError(node.name);
        return frame.result;
    }
    // Inside a tell block a property term names the target's property: tell x to get length.
    if (!frame.tellTargets.empty() && IsBuiltInPropertyName(folded)) {
        Value target = resolve(frame.tellTargets.back());
        if (target.kind() != ValueKind::Script)
            return GetValueProperty(target, folded, elementContext());
    }
    for (ScriptPtr s = frame.script; s; s = s->enclosing()) {
        auto handler = findHandler(s, folded);
        if (handler.definition) {
            auto data = std::make_shared<HandlerData>();
            data->name = handler.definition->name;
            data->definition = handler.definition;
            data->owner = handler.owner;
            data->program = handler.owner->handlerProgram(handler.definition);
            return Value::Handler(data);
        }
    }
    throw VariableNotDefinedError(node.name);
}

void Interpreter::writeVariable(Frame& frame, std::u16string_view name, Value value, int32_t slot)
{
    // A local that already has its slot takes a plain value straight away; so does a new local
    // of a handler's frame whose name means no global or property.
    if (slot >= 0 && size_t(slot) < frame.localSlots.size() && !CanFormCycle(value)) {
        LocalSlot& local = frame.localSlots[size_t(slot)];
        if (Variable* variable = local.get()) {
            variable->value = std::move(value);
            variable->defined = true;
            return;
        }
        if (!frame.byName() && !variableNamed(frame, name, slot)) {
            local.place(std::move(value));
            return;
        }
    }
    Variable* variable = variableNamed(frame, name, slot);
    if (!variable || CanFormCycle(value)) {
        auto shared = findVariable(frame, name, slot);
        if (!shared)
            shared = makeLocal(frame, name, slot);
        noteStored(shared, value);
        variable = shared.get();
    }
    variable->value = std::move(value);
    variable->defined = true;
}

// ---- statements

Interpreter::Flow Interpreter::execBlock(const Node& block, Frame& frame)
{
    return execBlockHere(block, frame);
}

[[gnu::always_inline]] inline Interpreter::Flow Interpreter::execBlockHere(const Node& block, Frame& frame)
{
    for (const auto& statement : block.children) {
        Flow flow = execHere(*statement, frame);
        if (flow != Flow::Normal)
            return flow;
    }
    return Flow::Normal;
}

namespace {

// Statements that declare rather than run: exec passes over them without asking the host.
bool IsDeclaration(NodeKind kind)
{
    switch (kind) {
    case NodeKind::CommentLine:
    case NodeKind::Property:
    case NodeKind::HandlerDefinition:
    case NodeKind::UseStatement:
        return true;
    default:
        return false;
    }
}

// Whether running the block runs at least one statement (and so asks the host at least once).
bool RunsAStatement(const Node& block)
{
    for (const auto& statement : block.children)
        if (!IsDeclaration(statement->kind))
            return true;
    return false;
}

}  // namespace

Interpreter::Flow Interpreter::exec(const Node& node, Frame& frame)
{
    return execHere(node, frame);
}

[[gnu::always_inline]] inline Interpreter::Flow Interpreter::execHere(const Node& node, Frame& frame)
{
    if (IsDeclaration(node.kind))
        return Flow::Normal;
    if (watched_) [[unlikely]]
        watchStatement(node, frame);
    try {
        if (StackBeyond(stackLimit_))
            throw StackOverflowError();
        switch (node.kind) {
        case NodeKind::ExpressionStatement:
            frame.result = evalRaw(*node.child(0), frame);
            return Flow::Normal;
        case NodeKind::Set: {
            if (appendInPlace(node, frame))
                return Flow::Normal;
            if (IsObjectNodeKind(node.child(1)->kind))
                return execSetFromObject(node, frame);
            Value value = evalRaw(*node.child(1), frame);
            assign(*node.child(0), value, frame);
            frame.result = value;
            return Flow::Normal;
        }
        case NodeKind::If: {
            size_t i = 0;
            for (; i + 1 < node.children.size(); i += 2) {
                // A comparison of integer literals and local integers is decided in place, and
                // the guard it makes (if n < 2 then return n) returns in place as well.
                const Node& test = *node.children[i];
                int32_t a = 0, b = 0;
                if (test.kind == NodeKind::Binary && IntegerOperand(*test.children[0], frame, a)
                    && IntegerOperand(*test.children[1], frame, b)) {
                    if (std::optional<bool> holds = IntegerComparison(BinaryOp(test.op), a, b)) {
                        if (*holds)
                            return execChosen(*node.children[i + 1], frame);
                        continue;
                    }
                }
                const Value condition = eval(test, frame);
                if (condition.kind() == ValueKind::Boolean ? condition.boolean() : CoerceToBoolean(condition))
                    return execBlock(*node.child(i + 1), frame);
            }
            if (i < node.children.size())
                return execBlock(*node.child(i), frame);
            return Flow::Normal;
        }
        case NodeKind::RepeatForever:
        case NodeKind::RepeatTimes:
        case NodeKind::RepeatWhile:
        case NodeKind::RepeatUntil:
        case NodeKind::RepeatFromTo:
        case NodeKind::RepeatIn:
            return execRepeat(node, frame);
        case NodeKind::ExitRepeat:
            return Flow::Exit;
        case NodeKind::Return:
            return execReturn(node, frame);
        case NodeKind::Try:
            return execTry(node, frame);
        case NodeKind::ErrorStatement:
            raiseErrorStatement(node, frame);
        default:
            return execRest(node, frame);
        }
    } catch (ScriptError& e) {
        if (!e.range)
            e.range = node.range;
        if (debugger_)
            debugger_->thrown(e, frame);
        throw;
    }
}

[[gnu::always_inline]] inline Interpreter::Flow Interpreter::execReturn(const Node& node, Frame& frame)
{
    const Node* value = node.child(0);
    if (value && value->kind == NodeKind::Binary) {
        // An operator's result is made in place (evalRaw would only pass it on),
        // its errors marked with its range as evalRaw marks them.
        try {
            frame.returnValue = evalBinary(*value, frame);
        } catch (ScriptError& e) {
            if (!e.range)
                e.range = value->range;
            throw;
        }
    } else if (const Value* held = value ? heldLocal(*value, frame) : nullptr) {
        // A local, as evalRaw gives it: copied then moved, so that a number takes
        // a few stores in line rather than a call.
        frame.returnValue = Value(*held);
    } else {
        frame.returnValue = value ? evalRaw(*value, frame) : Value();
    }
    return Flow::Return;
}

[[gnu::always_inline]] inline Interpreter::Flow Interpreter::execChosen(const Node& block, Frame& frame)
{
    if (block.children.size() != 1 || block.children[0]->kind != NodeKind::Return)
        return execBlock(block, frame);
    // A guard's lone return ("if n < 2 then return n") runs here, as execBlock would run it:
    // watched, checked for depth, and its errors marked with its range and reported.
    const Node& statement = *block.children[0];
    if (watched_) [[unlikely]]
        watchStatement(statement, frame);
    try {
        if (StackBeyond(stackLimit_))
            throw StackOverflowError();
        return execReturn(statement, frame);
    } catch (ScriptError& e) {
        if (!e.range)
            e.range = statement.range;
        if (debugger_)
            debugger_->thrown(e, frame);
        throw;
    }
}

Interpreter::Flow Interpreter::execRest(const Node& node, Frame& frame)
{
    switch (node.kind) {
    case NodeKind::Copy: {
        Value value = DeepCopy(eval(*node.child(0), frame));
        assign(*node.child(1), value, frame);
        frame.result = value;
        return Flow::Normal;
    }
    case NodeKind::Considering: {
        Considerations saved = frame.considerations;
        for (const auto& attribute : node.labels())
            frame.considerations.set(attribute, node.op == 0);
        for (const auto& attribute : node.labels2())
            frame.considerations.set(attribute, node.op != 0);
        coercion_.considerations = frame.considerations;
        struct Restore {
            Frame& f;
            Considerations& current;
            Considerations saved;
            ~Restore() { current = f.considerations = saved; }
        } restore{frame, coercion_.considerations, saved};
        return execBlock(*node.child(0), frame);
    }
    case NodeKind::Tell: {
        // An application's object is told as it is, not got.
        Value target = specifier(*node.child(0), frame);
        frame.tellTargets.push_back(target);
        struct Pop {
            Frame& f;
            ~Pop() { f.tellTargets.pop_back(); }
        } pop{frame};
        return execBlock(*node.child(1), frame);
    }
    case NodeKind::Timeout:
        return execTimeout(node, frame);
    case NodeKind::Transaction:
        return execTransaction(node, frame);
    case NodeKind::UsingTermsFrom:
        return execBlock(*node.child(1), frame);
    case NodeKind::Local:
        for (const auto& name : node.labels())
            makeLocal(frame, name, -1);
        return Flow::Normal;
    case NodeKind::Global:
        if (!frame.globals)
            frame.globals = std::make_unique<std::set<std::u16string, FoldedLess>>();
        for (const auto& name : node.labels())
            frame.globals->insert(FoldCase(name));
        ++resolutionEpoch_;
        return Flow::Normal;
    case NodeKind::ScriptDefinition: {
        // At a script's top level the object was made when the script was loaded.
        if (frame.locals == &frame.script->runVariables && frame.script->ownProperty(node.name))
            return Flow::Normal;
        // Its property initialisers are evaluated now, seeing this frame's variables.
        auto child = instantiate(node.name, frame.script->program(), node.child(0), frame.script, &frame);
        if (!node.name.empty())
            writeVariable(frame, node.name, Value::Script(child));
        frame.result = Value::Script(child);
        return Flow::Normal;
    }
    case NodeKind::Log: {
        requireRun();  // the log is the host's
        if (!node.child(0)) {
            if (logProc_)
                logProc_(node.op == 2 ? LogRequest::Stop : LogRequest::Start, Value());
            return Flow::Normal;
        }
        Value value = eval(*node.child(0), frame);
        if (logProc_)
            logProc_(LogRequest::Comment, value);
        return Flow::Normal;
    }
    case NodeKind::Continue:
        frame.result = callNode(*node.child(0), frame, true);
        return Flow::Normal;
    default:
        return Flow::Normal;
    }
}

namespace {

// An operand whose evaluation cannot change any variable.
bool IsPlainOperand(const Node& node)
{
    switch (node.kind) {
    case NodeKind::StringLiteral:
    case NodeKind::IntegerLiteral:
    case NodeKind::RealLiteral:
    case NodeKind::NamedConstant:
    case NodeKind::Variable:
        return true;
    default:
        return false;
    }
}

}  // namespace

Interpreter::Flow Interpreter::execSetFromObject(const Node& node, Frame& frame)
{
    const Node& sourceNode = *node.child(1);
    std::optional<Value> source;
    try {
        source = objectUngot(sourceNode, frame);
    } catch (ScriptError& e) {
        if (!e.range)
            e.range = sourceNode.range;
        throw;
    }
    if (!source) {
        Value value = evalRaw(sourceNode, frame);
        assign(*node.child(0), value, frame);
        frame.result = std::move(value);
        return Flow::Normal;
    }
    if (!IsUngotObject(*source)) {
        assign(*node.child(0), *source, frame);
        frame.result = std::move(*source);
        return Flow::Normal;
    }
    // An application's object: sent as it is when the target is an object of the same
    // application (set selection of d to word 2 of text of d selects that word), got first
    // for any other target.
    UngotSource ungot{&*source, std::nullopt};
    UngotSource* outer = std::exchange(ungotSource_, &ungot);
    try {
        assign(*node.child(0), *source, frame);
    } catch (...) {
        ungotSource_ = outer;
        throw;
    }
    ungotSource_ = outer;
    frame.result = ungot.got ? std::move(*ungot.got) : std::move(*source);
    return Flow::Normal;
}

bool Interpreter::appendInPlace(const Node& node, Frame& frame)
{
    // set t to t & "more": the variable's text grows where it is rather than being copied
    // whole on every pass of a loop.
    const Node& target = *node.child(0);
    const Node& value = *node.child(1);
    if (target.kind != NodeKind::Variable || value.kind != NodeKind::Binary
        || BinaryOp(value.op) != BinaryOp::Concatenate)
        return false;
    const Node& left = *value.child(0);
    const Node& right = *value.child(1);
    if (left.kind != NodeKind::Variable || !EqualFolded(left.name, target.name) || !IsPlainOperand(right))
        return false;
    Variable* variable = variableNamed(frame, target.name, slotIn(frame, target));
    if (!variable || !variable->defined || variable->value.kind() != ValueKind::Text)
        return false;
    Value more = eval(right, frame);
    if (more.kind() != ValueKind::Text)
        return false;  // the general path evaluates the plain operand again, harmlessly
    frame.result = Value();  // the previous result may share the text
    variable->value.appendText(more.text());
    frame.result = variable->value;
    return true;
}

void Interpreter::setActiveProc(ActiveProc proc)
{
    activeProc_ = std::move(proc);
    activeFunction_ = activeProc_ ? &CallActiveProc : nullptr;
    activeContext_ = activeProc_ ? this : nullptr;
    noteWatchers();
}

void Interpreter::setActiveProc(ActiveFunction function, void* context)
{
    activeProc_ = nullptr;
    activeFunction_ = function;
    activeContext_ = function ? context : nullptr;
    noteWatchers();
}

OSStatus Interpreter::CallActiveProc(void* self, const Node& node)
{
    return static_cast<Interpreter*>(self)->activeProc_(node);
}

void Interpreter::activeProcEnds(OSStatus status, const Node& node)
{
    auto e = ScriptError::Make(status, DefaultErrorMessage(status));
    e.range = node.range;
    throw e;
}

Interpreter::Flow Interpreter::execRepeat(const Node& node, Frame& frame)
{
    auto body = [&](const Node& block) -> std::optional<Flow> {
        if (debugger_)
            debugger_->pass(node, frame);
        // A pass whose body runs a statement asks the host through that statement; a loop
        // without one asks at every pass, so that it too can be stopped.
        if (!RunsAStatement(block))
            checkActive(node);
        Flow flow = execBlock(block, frame);
        if (flow == Flow::Exit)
            return Flow::Normal;
        if (flow == Flow::Return)
            return Flow::Return;
        return std::nullopt;
    };
    switch (node.kind) {
    case NodeKind::RepeatForever:
        while (true)
            if (auto flow = body(*node.child(0)))
                return *flow;
    case NodeKind::RepeatTimes: {
        int32_t times = CoerceToInteger(eval(*node.child(0), frame));
        for (int32_t i = 0; i < times; ++i)
            if (auto flow = body(*node.child(1)))
                return *flow;
        return Flow::Normal;
    }
    case NodeKind::RepeatWhile:
    case NodeKind::RepeatUntil: {
        bool whileLoop = node.kind == NodeKind::RepeatWhile;
        while (CoerceToBoolean(eval(*node.child(0), frame)) == whileLoop)
            if (auto flow = body(*node.child(1)))
                return *flow;
        return Flow::Normal;
    }
    case NodeKind::RepeatFromTo: {
        Value from = CoerceToNumber(eval(*node.child(0), frame));
        Value to = CoerceToNumber(eval(*node.child(1), frame));
        Value by = node.child(2) ? CoerceToNumber(eval(*node.child(2), frame)) : Value::Integer(1);
        bool integers = from.kind() == ValueKind::Integer && to.kind() == ValueKind::Integer
            && by.kind() == ValueKind::Integer;
        if (by.number() == 0) {
            auto e = ScriptError::Make(errCantMakeType, u"Can’t make 0 into a repeat step.");
            e.offendingObject = by;
            throw e;
        }
        if (integers) {
            for (int64_t i = from.integer(); by.integer() > 0 ? i <= to.integer() : i >= to.integer(); i += by.integer()) {
                writeVariable(frame, node.name, Value::Integer(int32_t(i)), slotIn(frame, node));
                if (auto flow = body(*node.child(3)))
                    return *flow;
            }
        } else {
            double step = by.number();
            for (double x = from.number(); step > 0 ? x <= to.number() : x >= to.number(); x += step) {
                writeVariable(frame, node.name, Value::Real(x), slotIn(frame, node));
                if (auto flow = body(*node.child(3)))
                    return *flow;
            }
        }
        return Flow::Normal;
    }
    case NodeKind::RepeatIn: {
        Value list = eval(*node.child(0), frame);
        if (list.kind() == ValueKind::Record)
            list = Value::List(CoerceToListItems(list));
        int64_t count = list.kind() == ValueKind::List ? int64_t(list.list()->items.size())
                                                       : int64_t(ElementsOf(list, Codes::Item, coercion_).size());
        for (int64_t k = 1; k <= count; ++k) {
            auto reference = std::make_shared<ReferenceData>();
            reference->elementClass = Codes::Item;
            reference->container = list;
            reference->form = KeyForm::Index;
            reference->key = Value::Integer(int32_t(k));
            writeVariable(frame, node.name, Value::Reference(reference), slotIn(frame, node));
            if (auto flow = body(*node.child(1)))
                return *flow;
        }
        return Flow::Normal;
    }
    default:
        return Flow::Normal;
    }
}

Interpreter::Flow Interpreter::execTry(const Node& node, Frame& frame)
{
    const size_t tellDepth = frame.tellTargets.size();
    ScriptError caught;
    try {
        return execBlock(*node.child(0), frame);
    } catch (ScriptError& e) {
        caught = std::move(e);
    }
    frame.tellTargets.resize(tellDepth);
    const Node* handler = node.child(1);
    if (!handler)
        return Flow::Normal;
    auto bind = [&](size_t slot, const Value& value) {
        if (!node.labels()[slot].empty() && !value.isNothing())
            writeVariable(frame, node.labels()[slot], value);
    };
    bind(0, Value::Text(caught.message));
    bind(1, Value::Integer(caught.number));
    bind(2, caught.offendingObject);
    bind(3, caught.partialResult);
    bind(4, caught.expectedType);
    return execBlock(*handler, frame);
}

void Interpreter::raiseErrorStatement(const Node& node, Frame& frame)
{
    ScriptError e;
    e.number = node.child(1) ? CoerceToInteger(eval(*node.child(1), frame)) : errGeneral;
    if (node.child(0))
        e.message = CoerceToText(eval(*node.child(0), frame), coercion_);
    else
        e.message = DefaultErrorMessage(e.number);
    if (node.child(2))
        e.offendingObject = evalRaw(*node.child(2), frame);
    if (node.child(3))
        e.partialResult = eval(*node.child(3), frame);
    if (node.child(4))
        e.expectedType = eval(*node.child(4), frame);
    e.range = node.range;
    throw e;
}

}  // namespace AppleScript
