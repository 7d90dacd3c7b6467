// The interpreter's expressions, references and assignments.

#include "CarbonCore/FourCharCode.h"
#include "engine/ApplicationObjects.h"
#include "engine/DateTime.h"
#include "engine/Display.h"
#include "engine/ErrorNumbers.h"
#include "engine/Interpreter.h"
#include "engine/Operators.h"
#include "engine/StackLimit.h"
#include "engine/TypeNames.h"
#include "engine/UnicodeText.h"

#include <cmath>

namespace AppleScript {

namespace {

// The nodes `get … as` may send to an application with the requested type.
bool IsElementOrPropertyNode(const Node& node)
{
    switch (node.kind) {
    case NodeKind::ElementIndex:
    case NodeKind::ElementRange:
    case NodeKind::ElementEvery:
    case NodeKind::ElementOrdinal:
    case NodeKind::AppProperty:
    case NodeKind::PropertyRef:
        return true;
    // A get qualifies when its argument does. The argument may not be a command itself, so the
    // recursion goes one level deep at most: get of item 1 answers true, get of (get item 1)
    // answers false.
    case NodeKind::Command:
        // get x as y
        return node.name == u"get" && node.child(0) && node.child(0)->kind != NodeKind::Command
            && IsElementOrPropertyNode(*node.child(0));
    default:
        return false;
    }
}


// This constant stands for the AppleScript object as a value. evalProperty and assignProperty
// recognise a container by this code, and scriptProperty gives it as the parent of a script that
// has none.
constexpr FourCharCode kAppleScriptObject = FOUR_CHAR_CODE("ascr");
// A chain of references to references is followed at most this far.
constexpr int kMaxReferenceChain = 100;

// Takes one digit, 0 to 9 or lower-case a to f, and checks nothing: "c" gives 99 - 97 + 10 = 12.
// The caller must hand it digits of that form.
int HexDigit(char16_t c)
{
    return IsDigit(c) ? c - u'0' : c - u'a' + 10;
}

// character id 65 is "A"; character id {72, 105} is "Hi".
Value CharactersById(const Value& ids)
{
    // A single id is handled as a list of one, so the loop below serves both forms. An empty list
    // gives an empty text.
    ValueList codes = ids.kind() == ValueKind::List ? ids.list()->items : ValueList{ids};
    std::u16string text;
    for (const auto& code : codes) {
        int32_t cp = CoerceToInteger(code);
        // Code points end at 0x10FFFF, and 0xD800 to 0xDFFF are the halves of UTF-16 pairs, not
        // characters in their own right. One bad code fails the whole request, and the error names
        // that code rather than the list.
        if (cp < 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
            throw ScriptError::Make(errCantGet, u"Can’t get character id " + DisplayValue(code) + u".");
        // Beyond 0xFFFF a character takes two UTF-16 units, each carrying ten bits of what is left
        // after subtracting 0x10000. For 0x1F600 that is 0xF600: the high bits 0x3D give 0xD83D
        // and the low bits 0x200 give 0xDE00.
        if (cp >= 0x10000) {
            text.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            text.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            text.push_back(char16_t(cp));
        }
    }
    return Value::Text(std::move(text));
}

// What an operator makes of two integers, as ApplyIntegerBinary answers it, told as a number
// rather than a value so that the caller makes the value where it is returned: a number, a
// boolean (n is 0 or 1), or None where the general operator decides (division by zero, and
// operators that are not arithmetic or comparisons).
enum class Quick { None, Number, Boolean };

// Operands are widened to 64 bits before adding, subtracting or multiplying, so those results are
// exact: 2147483647 + 1 gives 2147483648, and the largest product, 2 to the 62nd, still fits. On
// None n is left as it was and must not be read.
inline Quick IntegerResult(BinaryOp op, int32_t a, int32_t b, int64_t& n)
{
    switch (op) {
    case BinaryOp::Add: n = int64_t(a) + b; return Quick::Number;
    case BinaryOp::Subtract: n = int64_t(a) - b; return Quick::Number;
    case BinaryOp::Multiply: n = int64_t(a) * b; return Quick::Number;
    case BinaryOp::Div:
        if (b == 0)
            return Quick::None;
        n = a / b;
        return Quick::Number;
    case BinaryOp::Mod:
        if (b == 0)
            return Quick::None;
        n = a % b;
        return Quick::Number;
    case BinaryOp::Equal: n = a == b; return Quick::Boolean;
    case BinaryOp::NotEqual: n = a != b; return Quick::Boolean;
    case BinaryOp::Less: n = a < b; return Quick::Boolean;
    case BinaryOp::LessEqual: n = a <= b; return Quick::Boolean;
    case BinaryOp::Greater: n = a > b; return Quick::Boolean;
    case BinaryOp::GreaterEqual: n = a >= b; return Quick::Boolean;
    default: return Quick::None;
    }
}

}  // namespace

// The name must already be case-folded, since the comparison is exact: "length" is found, "Length"
// is not.
bool IsBuiltInPropertyName(std::u16string_view folded)
{
    static constexpr std::u16string_view kNames[] = {u"length", u"rest", u"reverse", u"class", u"contents",
        u"id", u"year", u"month", u"day", u"weekday", u"hours", u"minutes", u"seconds", u"time", u"number"};
    for (auto name : kNames)
        if (name == folded)
            return true;
    return false;
}

// The ordinary way to get a node's value, with references followed. The work is in evalHere, which
// is forced inline so that evalBinary can expand it in place for its operands while other callers
// share this one copy.
Value Interpreter::eval(const Node& node, Frame& frame)
{
    return evalHere(node, frame);
}

// Gives a value that is not a reference, with one exception: resolve leaves an application's
// object as it is. A caller that needs the reference itself, such as a list item or an equality
// test, must use evalRaw instead.
[[gnu::always_inline]] inline Value Interpreter::evalHere(const Node& node, Frame& frame)
{
    // The commonest operands take the short way: an integer literal, and a local variable
    // that holds a value other than a reference.
    if (node.kind == NodeKind::IntegerLiteral)
        return Value::Integer(node.integer);
    if (const Value* held = peekLocal(node, frame))
        return *held;
    // Operators and handler calls go straight to their work; an operator's result is never
    // a reference.
    if (node.kind == NodeKind::Binary || node.kind == NodeKind::HandlerCall) {
        try {
            // Deeply nested expressions (of a stored script) end the run before the stack does.
            if (StackBeyond(stackLimit_))
                throw StackOverflowError();
            if (node.kind == NodeKind::Binary)
                return evalBinary(node, frame);
            // A handler may return a reference, so its result goes through resolve before it
            // counts as a value. This happens inside the try, so a failure to follow the reference
            // is placed at the call.
            Value value = callAny(node, frame);
            if (!value.isReference())
                return value;
            return resolve(value);
        } catch (ScriptError& e) {
            // The range is filled in only when empty. As the error passes outward through nested
            // expressions, the innermost node that catches it first therefore keeps its place, and
            // the whole statement is not marked instead.
            if (!e.range)
                e.range = node.range;
            throw;
        }
    }
    Value value = evalRaw(node, frame);
    if (value.kind() != ValueKind::Reference)
        return value;
    return resolve(value);
}

// Like eval, but a reference comes back as a reference. makeReference, list and record literals,
// equality and "contents of" depend on this; with eval they would see the value behind the
// reference and lose the link to its source.
Value Interpreter::evalRaw(const Node& node, Frame& frame)
{
    try {
        // A local variable gives what it holds, a reference included; operators and handler
        // calls, the commonest inner nodes, go straight to their work.
        if (const Value* value = heldLocal(node, frame))
            return *value;
        if (node.kind == NodeKind::Binary)
            return evalBinary(node, frame);
        if (node.kind == NodeKind::HandlerCall)
            return callAny(node, frame);
        return evalNode(node, frame);
    } catch (ScriptError& e) {
        if (!e.range)
            e.range = node.range;
        throw;
    }
}

// Follows a reference until something else turns up. Each round replaces current by what the
// reference leads to, which may be another reference. Containers are resolved by a recursive call,
// which counts its own steps.
Value Interpreter::resolve(const Value& value)
{
    Value current = value;
    for (int step = 0; current.kind() == ValueKind::Reference; ++step) {
        // Without this limit a variable that comes to hold a reference to itself would keep the
        // loop going for good. It ends as a stack overflow, as endless recursion would.
        if (step > kMaxReferenceChain)
            throw StackOverflowError();
        // An application's object stays a reference: only a command gets its value.
        if (IsApplicationObject(current))
            return current;
        const ReferenceData& ref = *current.reference();
        switch (ref.form) {
        // A reference can name a variable that has not been set yet, so being defined is checked
        // at each reading and not when the reference is made. The name for the error comes from
        // the key, which makeReference fills with the variable's name.
        case KeyForm::Variable:
            if (!ref.variable || !ref.variable->defined)
                throwNotDefined(ref.variable.get(), ref.key.kind() == ValueKind::Text ? ref.key.text() : u"");
            current = ref.variable->value;
            break;
        case KeyForm::Property: {
            // The container is settled first because a property is looked up differently in a
            // script than in other values. It is also passed on as a value so that an error can
            // say what the property was asked of.
            Value container = resolve(ref.container);
            auto name = FoldCase(ref.key.text());
            if (container.kind() == ValueKind::Script)
                current = scriptProperty(container.script(), name, container);
            else
                current = GetValueProperty(container, name, elementContext());
            break;
        }
        // "beginning of x" and "end of x" mark a place to insert, not something that can be read
        // here. evalNode has its own reading for them when they are written directly as an
        // expression.
        case KeyForm::Insertion:
            throw CantGetError(current);
        default: {
            // Only this working copy gets the resolved container. The reference itself keeps the
            // unresolved one, so the next time it is followed the container is worked out afresh
            // and changes to it are seen.
            ReferenceData resolved = ref;
            resolved.container = resolve(ref.container);
            current = GetElement(resolved, elementContext());
            break;
        }
        }
    }
    return current;
}

// Finds what an element or property belongs to when the script may not say: the written container
// first, then the innermost tell target, then the current script. A tell target is resolved on
// each use, not when the tell block is entered.
Value Interpreter::containerOf(const Node* containerNode, Frame& frame)
{
    if (containerNode)
        return specifier(*containerNode, frame);
    if (!frame.tellTargets.empty())
        return resolve(frame.tellTargets.back());
    return frame.me;
}

// Tells a bare bound, such as "text item -2" in a range, from an ordinary expression. It must have
// no container of its own and no parentheses: "(item 2)" or "item 2 of y" is evaluated by itself
// and its value becomes the bound. An index node holds its key and then its container; an ordinal
// node holds only a container.
static bool IsRangeBoundElement(const Node& bound)
{
    if (bound.flags & NodeFlags::Parenthesized)
        return false;
    if (bound.kind == NodeKind::ElementIndex)
        return !(bound.flags & (NodeFlags::ById | NodeFlags::UniqueID | NodeFlags::Named)) && bound.children.size() == 2
            && !bound.child(1);
    return bound.kind == NodeKind::ElementOrdinal && bound.children.size() == 1 && !bound.child(0);
}

Value Interpreter::rangeBound(const Node& bound, Frame& frame)
{
    if (!IsRangeBoundElement(bound))
        return eval(bound, frame);
    ReferenceData ref;
    ref.elementClass = bound.code;
    if (bound.kind == NodeKind::ElementIndex) {
        ref.form = KeyForm::Index;
        ref.key = eval(*bound.child(0), frame);
    } else {
        // elementReference is used here just to turn the ordinal into a form and key, "last" for
        // example into Ordinal with the Last constant. The container it also works out is dropped.
        ReferenceData ordinal = elementReference(bound, frame);
        ref.form = ordinal.form;
        ref.key = ordinal.key;
    }
    // The bound keeps no container of its own: the range supplies it (and names it once in
    // an error).
    return ReferenceValue(std::move(ref));
}

// Turns an element node into a reference without reading the element. The children sit in a fixed
// order: an index has key then container, a range has start, end, container, and every and the
// ordinals have the container alone. An absent container is left to containerOf.
ReferenceData Interpreter::elementReference(const Node& node, Frame& frame)
{
    ReferenceData ref;
    ref.elementClass = node.code;
    switch (node.kind) {
    case NodeKind::ElementIndex:
        ref.form = KeyForm::Index;
        ref.key = eval(*node.child(0), frame);
        ref.container = containerOf(node.child(1), frame);
        break;
    case NodeKind::ElementRange:
        ref.form = KeyForm::Range;
        if (IsRangeBoundElement(*node.child(0)) || IsRangeBoundElement(*node.child(1))) {
            // text 1 thru text item -2 of p: a bound written as an element is one of the
            // range's container.
            ref.container = containerOf(node.child(2), frame);
            ref.key = rangeBound(*node.child(0), frame);
            ref.rangeEnd = rangeBound(*node.child(1), frame);
            break;
        }
        // With plain bounds the order is start, end, container; when either bound is an element,
        // the container comes first. Side effects in these expressions follow that order.
        ref.key = eval(*node.child(0), frame);
        ref.rangeEnd = eval(*node.child(1), frame);
        ref.container = containerOf(node.child(2), frame);
        break;
    case NodeKind::ElementEvery:
        ref.form = KeyForm::Every;
        ref.container = containerOf(node.child(0), frame);
        break;
    case NodeKind::ElementOrdinal: {
        auto ordinal = Ordinal(node.op);
        ref.container = containerOf(node.child(0), frame);
        switch (ordinal) {
        case Ordinal::First:
            // First, last, middle and some stay symbolic, because the position depends on how many
            // elements the container has when the reference is used. After an item is added to a
            // list, a reference to its last item means the new one.
            ref.form = KeyForm::Ordinal;
            ref.key = Value::Constant(Codes::First);
            break;
        case Ordinal::Last:
            ref.form = KeyForm::Ordinal;
            ref.key = Value::Constant(Codes::Last);
            break;
        case Ordinal::Middle:
            ref.form = KeyForm::Ordinal;
            ref.key = Value::Constant(Codes::Middle);
            break;
        case Ordinal::Some:
            ref.form = KeyForm::Ordinal;
            ref.key = Value::Constant(Codes::Some);
            break;
        default:
            // The remaining ordinals are fixed positions, stored one below the number they mean:
            // an ordinal with the value 4 becomes index 5.
            ref.form = KeyForm::Index;
            ref.key = Value::Integer(int(ordinal) + 1);
            break;
        }
        break;
    }
    default:
        break;
    }
    // An element of a used library's class: the library's.
    if (ref.container.kind() == ValueKind::Script)
        if (Value library = libraryForObject(node, frame); !library.isNothing())
            ref.container = std::move(library);
    // document 1 after "use application": an element of the used application.
    if (ref.container.kind() == ValueKind::Script)
        if (Value used = usedApplicationForElement(node, frame); !used.isNothing())
            ref.container = std::move(used);
    return ref;
}

// Looks a name up in a set order: the script's properties, then parent, class and name, then its
// handlers. A property the script declares as "name" therefore hides the built-in one, and a
// handler is found only if nothing before it matches.
Value Interpreter::scriptProperty(const ScriptPtr& script, std::u16string_view name, const Value& asValue)
{
    auto folded = FoldCase(name);
    if (auto property = findProperty(script, folded)) {
        if (!property->defined)
            throwNotDefined(property.get(), name);
        return property->value;
    }
    if (folded == u"parent")
        return script->parent.isNothing() ? Value::Constant(kAppleScriptObject) : script->parent;
    if (folded == u"class")
        return Value::Class(Codes::Script);
    if (folded == u"name")
        return Value::Text(script->name());
    auto handler = findHandler(script, folded);
    // A handler read like a property becomes a value that can be kept and called later. It carries
    // the owner that findHandler reports, and the program is taken from that owner, which need not
    // be the script that was asked.
    if (handler.definition) {
        auto data = std::make_shared<HandlerData>();
        data->name = handler.definition->name;
        data->definition = handler.definition;
        data->owner = handler.owner;
        data->program = handler.owner->handlerProgram(handler.definition);
        return Value::Handler(data);
    }
    ReferenceData ref;
    ref.form = KeyForm::Property;
    ref.key = Value::Text(std::u16string(name));
    ref.container = asValue;
    throw CantGetError(ReferenceValue(ref));
}

// Expects a folded name. The delimiters come back as a newly built list, even when there is just
// one, so changing that list does not change the delimiters; only setTextItemDelimiters does.
Value Interpreter::appleScriptProperty(std::u16string_view folded, SourceRange at)
{
    if (folded == u"text item delimiters") {
        ValueList items;
        for (const auto& d : coercion_.textItemDelimiters)
            items.push_back(Value::Text(d));
        return Value::List(std::move(items));
    }
    if (folded == u"version")
        return Value::Text(u"2.8");
    ReferenceData ref;
    ref.form = KeyForm::Property;
    ref.key = Value::Text(std::u16string(folded));
    ref.container = Value::Constant(kAppleScriptObject);
    auto e = CantGetError(ReferenceValue(ref));
    // The place is set here from the caller's range, so the error points at the property and the
    // outer handlers, which fill only an empty range, leave it alone.
    e.range = at;
    throw e;
}

// The flag get is passed on to propertyOf and matters for application objects alone: evalNode asks
// for the value, while makeReference calls propertyOf itself with false to obtain just the
// specifier.
Value Interpreter::evalProperty(const Node& node, Frame& frame, bool get)
{
    const Node* containerNode = node.child(0);
    // A field of a record held in a local variable is read where it is.
    if (const Value* held = containerNode ? peekLocal(*containerNode, frame) : nullptr;
        held && held->kind() == ValueKind::Record)
        if (const Value* field = held->record()->find(node.name))
            return *field;
    // Reached also when a record in a local variable lacks the field. The general path then gets
    // its turn, so a property that is not a stored field can still be answered or reported as
    // missing.
    auto name = FoldCase(node.name);
    if (containerNode && containerNode->kind == NodeKind::AppleScriptObject)
        return appleScriptProperty(name, node.range);
    Value container = containerOf(containerNode, frame);
    if (IsApplicationObject(container))
        return propertyOf(node, container, frame, get);
    if (container.kind() == ValueKind::Script)
        return scriptProperty(container.script(), name, container);
    // The AppleScript object need not be written out in the expression. It can arrive as a value,
    // from a variable or as the target of a tell, and must answer the same properties then.
    if (container.kind() == ValueKind::Constant && container.constantCode() == kAppleScriptObject)
        return appleScriptProperty(name, node.range);
    return GetValueProperty(container, name, elementContext());
}

// Handles get, run and count; a name that is neither of the first two is treated as count. A bare
// get gives the frame's latest result.
Value Interpreter::evalCommand(const Node& node, Frame& frame)
{
    const Node* argument = node.child(0);
    if (node.name == u"get")
        return argument ? eval(*argument, frame) : frame.result;
    if (node.name == u"run") {
        // run, inside a tell to an application or to a script object, or run application "X":
        // the application, or the told script, runs.
        const bool toldTarget = !frame.tellTargets.empty()
            && (IsApplicationObject(frame.tellTargets.back()) || frame.tellTargets.back().kind() == ValueKind::Script);
        // A written argument comes first, then the tell target if it can be run, then the current
        // script. A tell to something else, a list for instance, is passed over, so a bare run in
        // it runs the current script.
        Value target = argument ? specifier(*argument, frame) : toldTarget ? frame.tellTargets.back() : frame.me.get();
        if (IsApplicationObject(target)) {
            // An object of an application (run document "x") is named in the event: the
            // application runs that object.
            Value application = ApplicationOf(target);
            std::vector<EventParameter> parameters;
            // When the target is the application as a whole, the event's address already says
            // everything. An object inside it must go along as the direct parameter, or the
            // application would not learn which object was meant.
            if (!IsApplication(target) && !application.isNothing())
                parameters.push_back({FOUR_CHAR_CODE("----"), target});
            return sendEvent(frame, application, FOUR_CHAR_CODE("aevt"), FOUR_CHAR_CODE("oapp"), std::move(parameters));
        }
        if (target.kind() != ValueKind::Script)
            throw DoesNotUnderstandError(target, u"run");
        return runScript(target.script());
    }
    // count
    Value value = argument ? specifier(*argument, frame) : containerOf(nullptr, frame);
    // This test comes before resolve because an application counts its own objects. Other
    // references are followed below to a value that can be counted here.
    if (IsApplicationObject(value))
        return countObjects(value, frame);
    value = resolve(value);
    switch (value.kind()) {
    case ValueKind::List:
    case ValueKind::Record:
    case ValueKind::Text:
        return Value::Number(CountElements(value, coercion_));
    default:
        throw DoesNotUnderstandError(value, u"count");
    }
}

Value Interpreter::evalBinary(const Node& node, Frame& frame)
{
    auto op = BinaryOp(node.op);
    // The right side is evaluated only when the left does not settle the answer: in "false and
    // f()" the handler f is not called, nor is it in "true or f()". Both sides are coerced, so the
    // result is a boolean whatever the operands were.
    if (op == BinaryOp::And || op == BinaryOp::Or) {
        bool left = CoerceToBoolean(eval(*node.child(0), frame));
        if (op == BinaryOp::And && !left)
            return Value::Boolean(false);
        if (op == BinaryOp::Or && left)
            return Value::Boolean(true);
        return Value::Boolean(CoerceToBoolean(eval(*node.child(1), frame)));
    }
    // Integer literals and local variables that hold integers are taken as they are.
    int32_t a = 0, b = 0;
    int64_t n = 0;
    // Trying this first is harmless when it fails: it takes only literals and local variables, so
    // an operand evaluated again below has had no side effect yet.
    if (IntegerOperand(*node.children[0], frame, a) && IntegerOperand(*node.children[1], frame, b)) {
        switch (IntegerResult(op, a, b, n)) {
        // Value::Number is used instead of Value::Integer because n can lie outside 32 bits:
        // 2000000000 + 2000000000 gives 4000000000.
        case Quick::Number: return Value::Number(n);
        case Quick::Boolean: return Value::Boolean(n != 0);
        case Quick::None: break;
        }
    }
    // Equality compares a reference held in a variable as the reference itself.
    const bool asWritten = op == BinaryOp::Equal || op == BinaryOp::NotEqual;
    // The left operand is evaluated before the right, which matters when both call handlers. For
    // equality, two variables holding references are thus compared as references and not by the
    // values they lead to.
    Value left = asWritten ? evalRaw(*node.children[0], frame) : evalHere(*node.children[0], frame);
    Value right = asWritten ? evalRaw(*node.children[1], frame) : evalHere(*node.children[1], frame);
    // A second chance for the quick way, now that the operands are worked out: in (a + b) * c the
    // left side was no literal or variable, yet may have turned out an integer. Unlike the attempt
    // above, this one has real values to pass on if the answer is None.
    if (left.isInteger() && right.isInteger()) {
        switch (IntegerResult(op, left.integer(), right.integer(), n)) {
        case Quick::Number: return Value::Number(n);
        case Quick::Boolean: return Value::Boolean(n != 0);
        case Quick::None: break;
        }
    }
    return ApplyBinary(op, left, right, OperatorContext{frame.considerations, coercion_});
}

// Builds a reference to what the node names instead of its value. Kinds that cannot be referred to
// fall to the last case and give their value, so a reference to (1 + 2) is simply 3.
Value Interpreter::makeReference(const Node& node, Frame& frame)
{
    switch (node.kind) {
    case NodeKind::Variable: {
        const int32_t slot = slotIn(frame, node);
        auto variable = findVariable(frame, node.name, slot);
        // An unknown name gets a local variable at once, so there is something to point at. It can
        // be assigned later, directly or through this reference, and reading it before then is
        // reported by resolve.
        if (!variable)
            variable = makeLocal(frame, node.name, slot);
        ReferenceData ref;
        ref.form = KeyForm::Variable;
        ref.key = Value::Text(node.name);
        ref.variable = variable;
        return ReferenceValue(std::move(ref));
    }
    case NodeKind::ElementIndex:
    case NodeKind::ElementRange:
    case NodeKind::ElementEvery:
    case NodeKind::ElementOrdinal: {
        // A character by its id has no container to point into, so it is evaluated to its text at
        // once.
        if (node.flags & NodeFlags::ById)
            return evalRaw(node, frame);
        ReferenceData ref = elementReference(node, frame);
        if (IsApplicationObject(ref.container))
            return elementOf(std::move(ref), node, frame, false);
        return ReferenceValue(std::move(ref));
    }
    case NodeKind::AppProperty:
    case NodeKind::Filter:
    case NodeKind::RelativeElement:
        return specifier(node, frame);
    case NodeKind::Insertion: {
        ReferenceData ref;
        ref.form = KeyForm::Insertion;
        ref.key = Value::Constant(node.op == 0 ? Codes::Beginning : Codes::End);
        ref.container = containerOf(node.child(0), frame);
        return ReferenceValue(std::move(ref));
    }
    case NodeKind::PropertyRef: {
        // A property of the AppleScript object is given as its present value, not as a reference
        // that could be followed later.
        if (node.child(0) && node.child(0)->kind == NodeKind::AppleScriptObject)
            return evalProperty(node, frame);
        Value container = containerOf(node.child(0), frame);
        if (IsApplicationObject(container))
            return propertyOf(node, container, frame, false);
        if (container.kind() == ValueKind::Script) {
            // A script's property is referred to by its variable, not by name and script. Reading
            // or writing through the reference then reaches that variable directly, without
            // another search of the script.
            if (auto property = findProperty(container.script(), node.name)) {
                ReferenceData ref;
                ref.form = KeyForm::Variable;
                ref.key = Value::Text(node.name);
                ref.variable = property;
                return ReferenceValue(std::move(ref));
            }
        }
        // Here nothing is checked: whether the container has such a property is found out when the
        // reference is read or written.
        ReferenceData ref;
        ref.form = KeyForm::Property;
        ref.key = Value::Text(node.name);
        ref.container = container;
        return ReferenceValue(std::move(ref));
    }
    default:
        return evalRaw(node, frame);
    }
}

Value Interpreter::evalNode(const Node& node, Frame& frame)
{
    // Deeply nested lists, records and references (of a stored script) end the run before
    // the stack does.
    if (StackBeyond(stackLimit_))
        throw StackOverflowError();
    switch (node.kind) {
    case NodeKind::IntegerLiteral:
        return Value::Integer(node.integer);
    case NodeKind::RealLiteral:
        return Value::Real(node.real);
    case NodeKind::StringLiteral:
        return Value::Text(node.text);
    case NodeKind::BooleanLiteral:
        return Value::Boolean(node.op != 0);
    case NodeKind::MissingValue:
        return Value::Missing();
    case NodeKind::ClassName:
        return Value::Class(node.code);
    case NodeKind::ConstantName:
        return Value::Constant(node.code);
    case NodeKind::RawData: {
        std::vector<uint8_t> bytes;
        // Two digits make one byte: "4a6f" gives 4 * 16 + 10 = 74 and then 6 * 16 + 15 = 111. A
        // single digit left at the end is ignored.
        for (size_t i = 0; i + 1 < node.text.size(); i += 2)
            bytes.push_back(uint8_t(HexDigit(node.text[i]) * 16 + HexDigit(node.text[i + 1])));
        return Value::Data(node.code, std::move(bytes));
    }
    case NodeKind::NamedConstant: {
        const auto& n = node.name;
        if (n == u"pi")
            return Value::Real(M_PI);
        if (n == u"return")
            return Value::Text(u"\r");
        if (n == u"tab")
            return Value::Text(u"\t");
        if (n == u"linefeed")
            return Value::Text(u"\n");
        if (n == u"space")
            return Value::Text(u" ");
        if (n == u"quote")
            return Value::Text(u"\"");
        if (n == u"minutes")
            return Value::Integer(60);
        if (n == u"hours")
            return Value::Integer(3600);
        if (n == u"days")
            return Value::Integer(86400);
        return Value::Integer(604800);  // weeks
    }
    case NodeKind::Variable:
        return readVariable(frame, node);
    case NodeKind::Me:
        return frame.me;
    case NodeKind::It:
        return frame.tellTargets.empty() ? frame.me.get() : frame.tellTargets.back();
    case NodeKind::AppleScriptObject:
        return Value::Constant(kAppleScriptObject);
    case NodeKind::ListLiteral: {
        if ((node.flags & NodeFlags::OfContainer) && node.children.size() > 1) {
            // {text returned, button returned} of x: each property of x, got as a tell block
            // to x would get it, with x worked out once.
            Value target = specifier(*node.children.back(), frame);
            // The target is pushed so that containerOf finds x for each property, which has no
            // container of its own. The guard takes it off again even when a property fails;
            // otherwise later statements in this frame would still be addressed to x.
            frame.tellTargets.push_back(target);
            struct Pop {
                Frame& f;
                ~Pop() { f.tellTargets.pop_back(); }
            } pop{frame};
            ValueList items;
            // The last child is the container, so the loop stops one short of it. Each item is
            // evaluated with references followed, unlike the items of a plain list below.
            for (size_t i = 0; i + 1 < node.children.size(); ++i)
                items.push_back(eval(*node.children[i], frame));
            return Value::List(std::move(items));
        }
        ValueList items;
        items.reserve(node.children.size());
        // Items keep references as they are, as a variable does.
        for (const auto& child : node.children)
            items.push_back(evalRaw(*child, frame));
        return Value::List(std::move(items));
    }
    case NodeKind::RecordLiteral: {
        auto record = std::make_shared<RecordData>();
        for (const auto& field : node.children) {
            Value value = evalRaw(*field->child(0), frame);
            // A label given twice keeps its first position and its last value: {a:1, b:2, a:3}
            // becomes {a:3, b:2}. Labels in a record built here are therefore unique.
            if (Value* existing = record->find(field->name))
                *existing = value;
            else
                record->fields.push_back({field->name, value});
        }
        return Value::Record(record);
    }
    case NodeKind::Unary: {
        Value operand = eval(*node.child(0), frame);
        switch (UnaryOp(node.op)) {
        case UnaryOp::Negate:
            return Negate(operand);
        case UnaryOp::Plus:
            return CoerceToNumber(operand);
        case UnaryOp::Not:
            return Value::Boolean(!CoerceToBoolean(operand));
        }
        return {};
    }
    case NodeKind::Binary:
        return evalBinary(node, frame);
    case NodeKind::Coerce: {
        // An element or property of an application is asked for in the type wanted ('rtyp');
        // whatever it answers is then coerced as any value is.
        const bool reference = IsElementOrPropertyNode(*node.child(0));
        std::optional<Value> value;
        if (!reference)
            value = eval(*node.child(0), frame);
        Value type = eval(*node.child(1), frame);
        if (type.kind() != ValueKind::Class)
            throw CantMakeError(type, Codes::Class);
        if (!value)
            value = getAsRequested(*node.child(0), frame, type.classCode());
        // getAsRequested gives nothing when it did not make the request, and the operand is then
        // evaluated in the usual way. The coercion below runs in either case, since an application
        // may answer in another type than the one asked for.
        if (!value)
            value = eval(*node.child(0), frame);
        return Coerce(*value, type.classCode(), coercion_);
    }
    case NodeKind::PropertyRef:
        return evalProperty(node, frame);
    case NodeKind::ElementIndex:
        if (node.flags & NodeFlags::ById)
            return CharactersById(eval(*node.child(0), frame));
        [[fallthrough]];
    case NodeKind::ElementRange:
    case NodeKind::ElementEvery:
    case NodeKind::ElementOrdinal: {
        ReferenceData ref = elementReference(node, frame);
        // Elements given by unique id or by name take this way even when the container is no
        // application's object; the others are looked up among the container's own elements below.
        if (IsApplicationObject(ref.container) || (node.flags & (NodeFlags::UniqueID | NodeFlags::Named)))
            return elementOf(std::move(ref), node, frame, true);
        // Scripts and constants have no elements to look through, so the request fails here with
        // an error that names the whole reference.
        if (ref.container.kind() == ValueKind::Script || ref.container.kind() == ValueKind::Constant)
            throw CantGetError(ReferenceValue(ref));
        return GetElement(ref, elementContext());
    }
    case NodeKind::Insertion: {
        // Got as a value rather than written to, the beginning of a list is its first item
        // and its end its last (of a text, its first and last characters).
        Value reference = makeReference(node, frame);
        // makeReference answers an insertion node with a reference in every case, so it can be
        // taken apart without a check.
        const ReferenceData& ref = *reference.reference();
        if (ref.container.kind() == ValueKind::List || ref.container.kind() == ValueKind::Text) {
            ReferenceData item;
            item.elementClass = Codes::Item;
            item.form = KeyForm::Ordinal;
            item.key = Value::Constant(node.op == 0 ? Codes::First : Codes::Last);
            item.container = ref.container;
            // An empty list has no first or last item. The error from that lookup is replaced so
            // that the message speaks of the beginning or end the script asked for, not of an item
            // it never mentioned.
            try {
                return GetElement(item, elementContext());
            } catch (const ScriptError&) {
                throw CantGetError(reference);
            }
        }
        throw CantGetError(reference);
    }
    case NodeKind::Filter:
        // Only an application's objects answer a filter (see filterOf).
        return getObject(filterOf(node, frame), frame);
    case NodeKind::ApplicationRef:
    case NodeKind::CurrentApplication:
    case NodeKind::AppCommand:
    case NodeKind::AppProperty:
    case NodeKind::RelativeElement:
        return evalApplicationNode(node, frame);
    case NodeKind::HandlerCall:
    case NodeKind::LabeledCall:
        return callNode(node, frame, false);
    case NodeKind::ScriptLibrary:
        return libraryValue(node, frame);
    case NodeKind::Continue:
        // "return continue f(x)": the parent's handler, as a value.
        return callNode(*node.child(0), frame, true);
    case NodeKind::ReferenceTo:
        return makeReference(*node.child(0), frame);
    case NodeKind::ClassPrefixed: {
        Value value = eval(*node.child(0), frame);
        // A date may be made from whatever Coerce accepts for that class. The other prefixes
        // insist on text and refuse other values, even ones that could be coerced.
        if (node.code == Codes::Date)
            return Coerce(value, Codes::Date, coercion_);
        if (value.kind() != ValueKind::Text)
            throw CantMakeError(value, node.code);
        return Coerce(value, node.code, coercion_);
    }
    case NodeKind::CurrentDate:
        return Value::Date(CurrentLocalSeconds());
    case NodeKind::Command:
        return evalCommand(node, frame);
    default:
        throw ScriptError::Make(errSyntax, u"This construct can’t be evaluated.");
    }
}

// ---- assignment

Value RecordFieldFor(const Value& source, const std::u16string& label)
{
    if (source.kind() == ValueKind::Record)
        if (const Value* field = source.record()->find(label))
            return *field;
    // Reached both when the label is missing and when the source is no record, so a record pattern
    // fails with the same kind of error in either case.
    ReferenceData ref;
    ref.form = KeyForm::Property;
    ref.key = Value::Text(label);
    ref.container = source;
    throw CantGetError(ReferenceValue(std::move(ref)));
}

void Interpreter::setTextItemDelimiters(const Value& value)
{
    // The new delimiters are collected apart and put in place only when all of them have been
    // coerced. If one cannot become text, the old set stays whole; the coercions themselves also
    // still run under the old set.
    std::vector<std::u16string> delimiters;
    if (value.kind() == ValueKind::List) {
        for (const auto& item : value.list()->items)
            delimiters.push_back(CoerceToText(resolve(item), coercion_));
    } else {
        delimiters.push_back(CoerceToText(value, coercion_));
    }
    coercion_.textItemDelimiters = std::move(delimiters);
}

// Stores through a reference that makeReference or elementReference built. Its container is
// resolved now, and containers are changed in place, so others that share the same list or record
// see the change.
void Interpreter::writeReference(const ReferenceData& reference, const Value& value)
{
    // This throws in every case, and the code after each call relies on it: the lines that follow
    // use a variable or list that would not be there if it came back.
    auto fail = [&]() { throw CantSetError(ReferenceValue(reference), value); };
    switch (reference.form) {
    case KeyForm::Variable:
        if (!reference.variable)
            fail();
        noteStored(reference.variable, value);
        reference.variable->value = value;
        // Assigning also defines, so a variable that makeReference had only created can be read
        // from here on.
        reference.variable->defined = true;
        return;
    case KeyForm::Property: {
        Value container = resolve(reference.container);
        auto name = reference.key.text();
        if (container.kind() == ValueKind::Record) {
            // Only a field that exists can be set. An unknown label fails and does not add a field
            // to the record.
            if (Value* field = container.record()->find(name)) {
                noteStored(container.record(), value);
                *field = value;
                return;
            }
        } else if (container.kind() == ValueKind::Script) {
            if (auto property = findProperty(container.script(), name)) {
                property->value = value;
                property->defined = true;
                return;
            }
        }
        fail();
        return;
    }
    case KeyForm::Insertion: {
        Value container = resolve(reference.container);
        if (container.kind() != ValueKind::List)
            fail();
        noteStored(container.list(), value);
        auto& items = container.list()->items;
        // A key other than the Beginning constant means the end.
        if (reference.key.kind() == ValueKind::Constant && reference.key.constantCode() == Codes::Beginning)
            items.insert(items.begin(), value);
        else
            items.push_back(value);
        return;
    }
    case KeyForm::Index:
    case KeyForm::Ordinal: {
        Value container = resolve(reference.container);
        // Only "item" names a place in a list that can be overwritten. Narrower classes, and parts
        // of a text, are refused.
        if (container.kind() != ValueKind::List || (reference.elementClass != Codes::Item))
            fail();
        auto& items = container.list()->items;
        const auto count = int64_t(items.size());
        int64_t i = 0;
        if (reference.key.kind() == ValueKind::Integer) {
            // ResolveIndex gives a position counted from one, with 0 for no such item. The value i
            // keeps that meaning for the ordinals too, hence the single test below and the
            // subtraction when storing.
            i = ResolveIndex(reference.key.integer(), count);
        } else if (reference.key.kind() == ValueKind::Constant && count > 0) {
            FourCharCode which = reference.key.constantCode();
            // Middle rounds down for an even count: 5 items give 3, 4 items give 2. A constant
            // that is not first, last or middle picks at random, 1 plus a remainder from 0 to
            // count - 1. The test that count is above zero keeps the remainder from dividing by
            // zero and leaves i at 0 for an empty list.
            i = which == Codes::First ? 1 : which == Codes::Last ? count : which == Codes::Middle ? (count + 1) / 2
                                                                                                 : 1 + int64_t(random_() % uint64_t(count));
        }
        if (i == 0)
            fail();
        noteStored(container.list(), value);
        items[size_t(i - 1)] = value;
        return;
    }
    default:
        fail();
    }
}

// The source is settled only once the target is known not to belong to an application. For an
// application's object it goes to setObject as it came, so each branch here must make that choice
// for itself.
void Interpreter::assignProperty(const Node& target, const Value& source, Frame& frame)
{
    const Node* containerNode = target.child(0);
    auto name = FoldCase(target.name);
    if (containerNode && containerNode->kind == NodeKind::AppleScriptObject) {
        const Value value = settleSource(source, frame);
        if (name != u"text item delimiters")
            throw CantSetError(appleScriptProperty(name, target.range), value);
        setTextItemDelimiters(resolve(value));
        return;
    }
    if (name == u"contents" && containerNode) {
        // The container is read raw, because "contents of r" means what r refers to. If r holds a
        // reference to x, setting its contents to 5 writes x and leaves r alone; if r holds a
        // plain value, its contents are r itself and the assignment goes there.
        Value raw = evalRaw(*containerNode, frame);
        if (IsApplicationObject(raw)) {
            setObject(raw, source, frame);
            return;
        }
        if (raw.kind() == ValueKind::Reference)
            writeReference(*raw.reference(), settleSource(source, frame));
        else
            assign(*containerNode, source, frame);
        return;
    }
    Value container = containerOf(containerNode, frame);
    if (IsApplicationObject(container)) {
        setObject(propertyOf(target, container, frame, false), source, frame);
        return;
    }
    const Value value = settleSource(source, frame);
    if (container.kind() == ValueKind::Script) {
        if (name == u"parent") {
            container.script()->parent = value;
            ++resolutionEpoch_;
            return;
        }
        if (auto property = findProperty(container.script(), name)) {
            property->value = value;
            property->defined = true;
            return;
        }
    } else if (container.kind() == ValueKind::Constant && container.constantCode() == kAppleScriptObject) {
        if (name == u"text item delimiters") {
            setTextItemDelimiters(resolve(value));
            return;
        }
    } else if (container.kind() == ValueKind::Record) {
        // As with a reference, only a field the record already has can be set; otherwise control
        // runs on to the error at the end.
        if (Value* field = container.record()->find(name)) {
            noteStored(container.record(), value);
            *field = value;
            return;
        }
    } else if (container.kind() == ValueKind::Date) {
        // The date is split into its parts, one property replaces its part, and the whole is put
        // together again, so the parts that were not named keep their values.
        auto date = CivilFromSeconds(container.date());
        Value v = resolve(value);
        if (name == u"year")
            date.year = CoerceToInteger(v);
        else if (name == u"month")
            date.month = (v.kind() == ValueKind::Constant && MonthNumber(v.constantCode())) ? MonthNumber(v.constantCode()) : CoerceToInteger(v);
        else if (name == u"day")
            date.day = CoerceToInteger(v);
        else if (name == u"hours")
            date.hours = CoerceToInteger(v);
        else if (name == u"minutes")
            date.minutes = CoerceToInteger(v);
        else if (name == u"seconds")
            date.seconds = CoerceToInteger(v);
        else if (name == u"time") {
            // The time is a count of seconds since midnight and replaces three parts at once: 3725
            // gives 3725 / 3600 = 1 hour, 62 % 60 = 2 minutes and 3725 % 60 = 5 seconds.
            int32_t t = CoerceToInteger(v);
            date.hours = t / 3600;
            date.minutes = t / 60 % 60;
            date.seconds = t % 60;
        } else {
            goto cannot;
        }
        // Checked before the date object is touched, so a refused year leaves the date as it was.
        if (date.year < 1 || date.year > 9999)
            goto cannot;
        // The date object changes in place: every variable that shares it sees the change.
        container.setDate(SecondsFromCivil(date));
        return;
    }
cannot:
    // Each target that found no place for the value ends here, with the property's name as the
    // script spelled it and not in its folded form.
    ReferenceData ref;
    ref.form = KeyForm::Property;
    ref.key = Value::Text(target.name);
    ref.container = container;
    throw CantSetError(ReferenceValue(ref), value);
}

// Stores a value in whatever the target node describes. List and record patterns call it again for
// each part, so patterns can be nested to any depth the parser gives.
void Interpreter::assign(const Node& target, const Value& value, Frame& frame)
{
    try {
        switch (target.kind) {
        case NodeKind::Variable:
            writeVariable(frame, target.name, settleSource(value, frame), slotIn(frame, target));
            return;
        case NodeKind::ListLiteral: {
            Value source = resolve(settleSource(value, frame));
            // The items are copied out before the first target is written. In "set {a, b} to {b,
            // a}" the second target therefore still gets the old value of a, and the two are
            // swapped.
            auto items = CoerceToListItems(source);
            for (size_t i = 0; i < target.children.size(); ++i) {
                // Surplus items are ignored, but too few is an error at the first one missing.
                // With "set {a, b, c} to {1, 2}" a and b are already set when item 3 fails, and
                // they stay set.
                if (i >= items.size()) {
                    ReferenceData ref;
                    ref.elementClass = Codes::Item;
                    ref.form = KeyForm::Index;
                    ref.key = Value::Integer(int32_t(i + 1));
                    ref.container = Value::List(items);
                    throw CantGetError(ReferenceValue(ref));
                }
                assign(*target.child(i), items[i], frame);
            }
            return;
        }
        case NodeKind::RecordLiteral: {
            // set {name:n, age:a} to someRecord
            Value source = resolve(settleSource(value, frame));
            // Fields are matched by label, not by position, and labels the pattern does not
            // mention are ignored. Each part is looked up just before it is stored, so a missing
            // label leaves the earlier targets assigned.
            for (const auto& field : target.children)
                assign(*field->child(0), RecordFieldFor(source, field->name), frame);
            return;
        }
        case NodeKind::PropertyRef:
            assignProperty(target, value, frame);
            return;
        case NodeKind::ElementIndex:
        case NodeKind::ElementOrdinal:
        case NodeKind::ElementRange:
        case NodeKind::ElementEvery: {
            ReferenceData ref = elementReference(target, frame);
            // An application's element is passed on as a specifier, with the source still
            // unsettled. Only a container held by the interpreter itself is written here.
            if (IsApplicationObject(ref.container)) {
                setObject(elementOf(std::move(ref), target, frame, false), value, frame);
                return;
            }
            writeReference(ref, settleSource(value, frame));
            return;
        }
        case NodeKind::AppProperty: {
            // A word can be both an application's term and a variable of the script. The variable
            // is tried first, so the application is not asked to change anything in that case.
            if (ownsVariable(target, frame)) {
                writeVariable(frame, target.name, settleSource(value, frame));
                return;
            }
            // A property term of a script object (a library's own, say): its property of
            // that name.
            if (Value container = propertyContainer(target, frame); container.kind() == ValueKind::Script) {
                // A term may be known by its code alone, without a name. There is nothing to
                // search the script for then, and the error below describes the property by its
                // code.
                VariablePtr property = target.name.empty() ? nullptr : findProperty(container.script(), target.name);
                if (!property) {
                    ReferenceData ref;
                    ref.form = KeyForm::Property;
                    ref.key = target.name.empty() ? PropertyKey(target.code) : Value::Text(target.name);
                    ref.container = container;
                    throw CantSetError(Value::Reference(std::make_shared<const ReferenceData>(std::move(ref))),
                        settleSource(value, frame));
                }
                const Value settled = settleSource(value, frame);
                noteStored(property, settled);
                property->value = settled;
                property->defined = true;
                return;
            }
            setObject(specifier(target, frame), value, frame);
            return;
        }
        case NodeKind::Filter:
        case NodeKind::RelativeElement:
            setObject(specifier(target, frame), value, frame);
            return;
        case NodeKind::Insertion: {
            const Value& settled = settleSource(value, frame);
            // set end of L to x, with L a list in a local variable: added where it is.
            if (const Value* held = target.child(0) ? peekLocal(*target.child(0), frame) : nullptr;
                held && held->kind() == ValueKind::List) {
                noteStored(held->list(), settled);
                auto& items = held->list()->items;
                if (target.op == 0)
                    items.insert(items.begin(), settled);
                else
                    items.push_back(settled);
                return;
            }
            // Other containers, such as a list inside a record or one reached through a reference,
            // are worked out first and then changed by writeReference, which applies the same rule
            // for beginning and end.
            ReferenceData ref;
            ref.form = KeyForm::Insertion;
            ref.key = Value::Constant(target.op == 0 ? Codes::Beginning : Codes::End);
            ref.container = containerOf(target.child(0), frame);
            writeReference(ref, settled);
            return;
        }
        default:
            // Such a target cannot be stored into. It is evaluated only so that the error can show
            // what it stands for, and if that evaluation fails, its own error is reported instead.
            throw CantSetError(evalRaw(target, frame), settleSource(value, frame));
        }
    } catch (ScriptError& e) {
        // In a nested pattern the part that failed has already set the range, so the error points
        // at that part and not at the whole pattern.
        if (!e.range)
            e.range = target.range;
        throw;
    }
}

}  // namespace AppleScript
