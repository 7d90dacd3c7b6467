/*
 * Carries out the language's operators on two values. ApplyBinary tries the integer shortcut
 * first, then sends the operator to a helper for equality, order, containment, concatenation, date
 * sums or plain arithmetic; a negated operator is the same helper with its answer inverted. The
 * left operand's kind mostly decides how the right one is coerced. Containment in lists and
 * records rests on the same deep equality that "=" uses, so the text considerations reach into
 * nested values. Operands are only read, results are new values, and failures leave as script
 * errors.
 */
#include "engine/Operators.h"

#include "engine/ScriptError.h"
#include "engine/ScriptObject.h"
#include "engine/TypeNames.h"
#include "engine/UnicodeText.h"

#include <cmath>
#include <set>
#include <utility>

namespace AppleScript {

namespace {

// Pairs at depth 0 to 100 are compared and one at 101 is refused, which bounds the recursion and
// also ends the comparison of two lists that contain themselves.
constexpr int kMaxCompareDepth = 100;
// Lists that share their parts can be far larger than they look; comparing stops here.
constexpr size_t kMaxComparedValues = 10000000;

// One comparison: pairs of lists or records already found equal are not compared again, so
// structures that share their parts compare in the time of their distinct parts.
struct CompareState {
    size_t work = 0;
    // Addresses in the order (left, right). Only equal pairs need noting: an unequal pair ends the
    // whole comparison.
    std::set<std::pair<const void*, const void*>> equalPairs;
};

bool Equal(const Value& a, const Value& b, const Considerations& rules, int depth, CompareState& state);

bool Equal(const Value& a, const Value& b, const Considerations& rules, int depth, CompareState& state)
{
    if (depth > kMaxCompareDepth || ++state.work > kMaxComparedValues)
        throw StackOverflowError();
    // Numbers are matched before kinds, so that integer 1 equals real 1.0. Past the kind test
    // nothing is coerced: "1" = 1 is false.
    if (a.isNumber() && b.isNumber())
        return a.number() == b.number();
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case ValueKind::Nothing:
    case ValueKind::MissingValue:
        return true;
    case ValueKind::Boolean:
        return a.boolean() == b.boolean();
    case ValueKind::Text:
        return CompareText(a.text(), b.text(), rules) == 0;
    case ValueKind::List: {
        std::pair<const void*, const void*> pair{a.list().get(), b.list().get()};
        if (pair.first == pair.second || state.equalPairs.count(pair))
            return true;
        const auto& x = a.list()->items;
        const auto& y = b.list()->items;
        if (x.size() != y.size())
            return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (!Equal(x[i], y[i], rules, depth + 1, state))
                return false;
        // Noted after the loop, not before: an early entry would let a list still being compared
        // count as equal when it is met again inside itself.
        state.equalPairs.insert(pair);
        return true;
    }
    case ValueKind::Record: {
        std::pair<const void*, const void*> pair{a.record().get(), b.record().get()};
        if (pair.first == pair.second || state.equalPairs.count(pair))
            return true;
        const auto& x = a.record()->fields;
        const auto& y = b.record()->fields;
        if (x.size() != y.size())
            return false;
        // Fields are matched by label, not by place, so {a:1, b:2} equals {b:2, a:1}. The loop
        // looks only for the left record's labels; the size test above turns down a right record
        // with more fields.
        for (const auto& field : x) {
            const Value* other = b.record()->find(field.label);
            if (!other || !Equal(field.value, *other, rules, depth + 1, state))
                return false;
        }
        state.equalPairs.insert(pair);
        return true;
    }
    case ValueKind::Date:
        return a.date() == b.date();
    case ValueKind::Class:
        return a.classCode() == b.classCode();
    case ValueKind::Constant:
        return a.constantCode() == b.constantCode();
    case ValueKind::Script:
        return a.script() == b.script();
    case ValueKind::Handler:
        return a.handler()->definition == b.handler()->definition;
    case ValueKind::Reference: {
        const auto& x = *a.reference();
        const auto& y = *b.reference();
        if (x.form == KeyForm::Variable || y.form == KeyForm::Variable)
            return x.variable == y.variable;
        // References are compared as they are written, not by what they refer to. The cheap tests
        // come first, and each container in a chain adds a level to the depth.
        return x.form == y.form && x.elementClass == y.elementClass && Equal(x.key, y.key, rules, depth + 1, state)
            && Equal(x.rangeEnd, y.rangeEnd, rules, depth + 1, state)
            && Equal(x.container, y.container, rules, depth + 1, state);
    }
    case ValueKind::Alias:
    case ValueKind::File:
    case ValueKind::PosixFile:
        return a.file().path == b.file().path;
    case ValueKind::Data:
        return a.data().type == b.data().type && a.data().bytes == b.data().bytes;
    default:
        return false;
    }
}

// Integer pairs stay in integer arithmetic except for Divide and Power, which always work in
// reals: 6 / 2 gives the real 3.0. Results left in "result" all pass the finite check at the end.
Value Arithmetic(BinaryOp op, const Value& left, const Value& right)
{
    Value a = CoerceToNumber(left);
    Value b = CoerceToNumber(right);
    bool integers = a.kind() == ValueKind::Integer && b.kind() == ValueKind::Integer;
    double x = a.number(), y = b.number();
    double result = 0;
    switch (op) {
    case BinaryOp::Add:
        // Widening one operand makes the whole sum 64-bit, so 2147483647 + 1 reaches Value::Number
        // as 2147483648 instead of overflowing on the way.
        if (integers)
            return Value::Number(int64_t(a.integer()) + b.integer());
        result = x + y;
        break;
    case BinaryOp::Subtract:
        if (integers)
            return Value::Number(int64_t(a.integer()) - b.integer());
        result = x - y;
        break;
    case BinaryOp::Multiply:
        if (integers)
            return Value::Number(int64_t(a.integer()) * b.integer());
        result = x * y;
        break;
    case BinaryOp::Divide:
        // Without this test the infinity or NaN from the division would be reported below as a
        // numeric overflow.
        if (y == 0)
            throw DivideByZeroError(Value::Real(x));
        result = x / y;
        break;
    case BinaryOp::Div: {
        if (y == 0)
            throw DivideByZeroError(a);
        if (integers)
            return Value::Integer(a.integer() / b.integer());
        // Truncates towards zero: 7.5 div 2 is 3.75 and gives 3, -7.5 div 2 gives -3. The answer
        // is an integer even for real operands, so a quotient that RealToInteger refuses is an
        // overflow.
        double q = std::trunc(x / y);
        int32_t n = 0;
        if (!RealToInteger(q, n))
            throw NumericOverflowError();
        return Value::Integer(n);
    }
    case BinaryOp::Mod:
        if (y == 0)
            throw DivideByZeroError(a);
        if (integers)
            return Value::Integer(a.integer() % b.integer());
        // fmod keeps the sign of the left side: -7.5 mod 2 gives -1.5.
        result = std::fmod(x, y);
        break;
    case BinaryOp::Power:
        result = std::pow(x, y);
        break;
    default:
        break;
    }
    // Catches infinity and NaN alike: 10 ^ 400 is too large for a double, and (-8) ^ 0.5 has no
    // real value.
    if (!std::isfinite(result))
        throw NumericOverflowError();
    return Value::Real(result);
}

// Date arithmetic: date ± seconds, and date - date in seconds.
bool DateArithmetic(BinaryOp op, const Value& left, const Value& right, Value& result)
{
    // True means that result is set; false hands the operands on to Arithmetic. Date minus date
    // has to be tried before the right side is coerced to a count of seconds.
    if (left.kind() == ValueKind::Date && (op == BinaryOp::Add || op == BinaryOp::Subtract)) {
        if (right.kind() == ValueKind::Date && op == BinaryOp::Subtract) {
            result = Value::Number(left.date() - right.date());
            return true;
        }
        int32_t seconds = CoerceToInteger(right);
        result = Value::Date(left.date() + (op == BinaryOp::Add ? seconds : -int64_t(seconds)));
        return true;
    }
    // With the date on the right only addition counts, and only for a left side that is already a
    // number; 5 - date goes on to Arithmetic.
    if (right.kind() == ValueKind::Date && op == BinaryOp::Add && left.isNumber()) {
        result = Value::Date(right.date() + CoerceToInteger(left));
        return true;
    }
    return false;
}

// <, ≤, >, ≥: the right side is coerced to the class of the left.
int Order(const Value& left, const Value& right, const OperatorContext& context)
{
    // The sign of the answer gives the order. "10" < 9 compares two texts, while 9 < "10" compares
    // two numbers; a date accepts only another date.
    switch (left.kind()) {
    case ValueKind::Text: {
        auto text = right.kind() == ValueKind::Text ? right.text() : CoerceToText(right, context.coercion);
        return CompareText(left.text(), text, context.considerations);
    }
    case ValueKind::Date: {
        if (right.kind() != ValueKind::Date)
            throw CantMakeError(right, Codes::Date);
        return left.date() < right.date() ? -1 : left.date() > right.date() ? 1 : 0;
    }
    default: {
        Value a = CoerceToNumber(left);
        Value b = CoerceToNumber(right);
        return a.number() < b.number() ? -1 : a.number() > b.number() ? 1 : 0;
    }
    }
}

// The left side picks the kind of result: text grows by text, a list by items, a record by fields,
// and another value starts a new list, so 1 & 2 gives {1, 2}. Text followed by a record or a
// script is the exception and gives a list of the two.
Value Concatenate(const Value& left, const Value& right, const OperatorContext& context)
{
    switch (left.kind()) {
    case ValueKind::Text: {
        if (right.kind() == ValueKind::Record || right.kind() == ValueKind::Script)
            return Value::List({left, right});
        // Holds the coerced text that tail refers to; a right side that is text already is used in
        // place, without a copy.
        const std::u16string more = right.kind() == ValueKind::Text ? std::u16string() : CoerceToText(right, context.coercion);
        const std::u16string& tail = right.kind() == ValueKind::Text ? right.text() : more;
        if (left.text().size() + tail.size() > kMaxTextLength)
            throw OutOfMemoryError();
        std::u16string joined;
        joined.reserve(left.text().size() + tail.size());
        joined.append(left.text()).append(tail);
        return Value::Text(std::move(joined));
    }
    case ValueKind::List: {
        auto more = CoerceToListItems(right);
        if (left.list()->items.size() + more.size() > kMaxListLength)
            throw OutOfMemoryError();
        // A copy, so the left operand's own list keeps its items.
        auto items = left.list()->items;
        for (auto& item : more)
            items.push_back(std::move(item));
        return Value::List(std::move(items));
    }
    case ValueKind::Record: {
        if (right.kind() != ValueKind::Record)
            throw CantMakeError(right, Codes::Record);
        // Starts from the left record's fields, so these win: {a:1} & {a:2, b:3} gives {a:1, b:3}.
        // The label is looked up in the growing record, so one repeated on the right is added
        // once.
        auto record = std::make_shared<RecordData>(*left.record());
        for (const auto& field : right.record()->fields)
            if (!record->find(field.label))
                record->fields.push_back(field);
        return Value::Record(record);
    }
    default: {
        ValueList items{left};
        for (auto& item : CoerceToListItems(right))
            items.push_back(std::move(item));
        return Value::List(std::move(items));
    }
    }
}

// Starts a fresh count and set of pairs, so the limits apply to one comparison; a list search that
// calls this for each item begins anew each time.
bool Equal(const Value& a, const Value& b, const Considerations& rules)
{
    CompareState state;
    return Equal(a, b, rules, 0, state);
}

bool ListHasSequence(const ValueList& list, const ValueList& part, size_t at, const Considerations& rules)
{
    if (at + part.size() > list.size())
        return false;
    for (size_t i = 0; i < part.size(); ++i)
        if (!Equal(list[at + i], part[i], rules))
            return false;
    return true;
}

bool Contains(const Value& container, const Value& part, const OperatorContext& context)
{
    switch (container.kind()) {
    case ValueKind::Text:
        return TextContains(container.text(), CoerceToText(part, context.coercion), context.considerations);
    case ValueKind::List: {
        const auto& items = container.list()->items;
        auto wanted = CoerceToListItems(part);
        // An empty part is in every list. It is answered here because an empty container gives the
        // loop below no position to try.
        if (wanted.empty())
            return true;
        // The part must appear as an unbroken run: {1, 2, 3} contains {2, 3} but not {1, 3}.
        for (size_t i = 0; i < items.size(); ++i)
            if (ListHasSequence(items, wanted, i, context.considerations))
                return true;
        return false;
    }
    case ValueKind::Record: {
        if (part.kind() != ValueKind::Record)
            throw CantMakeError(part, Codes::Record);
        // Extra fields in the container don't matter: {a:1, b:2} contains {b:2}.
        for (const auto& field : part.record()->fields) {
            const Value* mine = container.record()->find(field.label);
            if (!mine || !Equal(*mine, field.value, context.considerations))
                return false;
        }
        return true;
    }
    default:
        // A single value is searched as the one-item list it coerces to.
        return Contains(Value::List({container}), part, context);
    }
}

bool StartsOrEnds(const Value& container, const Value& part, bool starts, const OperatorContext& context)
{
    if (container.kind() == ValueKind::Text) {
        auto text = CoerceToText(part, context.coercion);
        return starts ? TextStartsWith(container.text(), text, context.considerations)
                      : TextEndsWith(container.text(), text, context.considerations);
    }
    auto items = CoerceToListItems(container);
    auto wanted = CoerceToListItems(part);
    // Must come before the subtraction below, which is unsigned and would wrap for a longer part.
    // With five items and two wanted, the end test starts at index 3.
    if (wanted.size() > items.size())
        return false;
    return ListHasSequence(items, wanted, starts ? 0 : items.size() - wanted.size(), context.considerations);
}

}  // namespace

bool ValuesEqual(const Value& a, const Value& b, const Considerations& rules)
{
    return Equal(a, b, rules);
}

Value Negate(const Value& operand)
{
    Value number = CoerceToNumber(operand);
    // Negated in 64 bits, since 2147483648, the negative of the lowest integer, doesn't fit in 32.
    if (number.kind() == ValueKind::Integer)
        return Value::Number(-int64_t(number.integer()));
    return Value::Real(-number.real());
}

Value ApplyBinary(BinaryOp op, const Value& left, const Value& right, const OperatorContext& context)
{
    // A false answer is no error: 7 / 2 and 7 div 0 go on to Arithmetic, which computes the first
    // in reals and raises the division error for the second.
    if (left.kind() == ValueKind::Integer && right.kind() == ValueKind::Integer) {
        Value result;
        if (ApplyIntegerBinary(op, left.integer(), right.integer(), result))
            return result;
    }
    switch (op) {
    case BinaryOp::Equal:
        return Value::Boolean(Equal(left, right, context.considerations));
    case BinaryOp::NotEqual:
        return Value::Boolean(!Equal(left, right, context.considerations));
    case BinaryOp::Less:
        return Value::Boolean(Order(left, right, context) < 0);
    case BinaryOp::LessEqual:
        return Value::Boolean(Order(left, right, context) <= 0);
    case BinaryOp::Greater:
        return Value::Boolean(Order(left, right, context) > 0);
    case BinaryOp::GreaterEqual:
        return Value::Boolean(Order(left, right, context) >= 0);
    case BinaryOp::Contains:
        return Value::Boolean(Contains(left, right, context));
    case BinaryOp::NotContains:
        return Value::Boolean(!Contains(left, right, context));
    case BinaryOp::IsIn:
        return Value::Boolean(Contains(right, left, context));
    case BinaryOp::IsNotIn:
        return Value::Boolean(!Contains(right, left, context));
    case BinaryOp::StartsWith:
        return Value::Boolean(StartsOrEnds(left, right, true, context));
    case BinaryOp::EndsWith:
        return Value::Boolean(StartsOrEnds(left, right, false, context));
    case BinaryOp::NotStartsWith:
        return Value::Boolean(!StartsOrEnds(left, right, true, context));
    case BinaryOp::NotEndsWith:
        return Value::Boolean(!StartsOrEnds(left, right, false, context));
    case BinaryOp::Concatenate:
        return Concatenate(left, right, context);
    case BinaryOp::Add:
    case BinaryOp::Subtract: {
        // Dates are tried first, because Arithmetic would coerce both sides to numbers.
        Value result;
        if (DateArithmetic(op, left, right, result))
            return result;
        return Arithmetic(op, left, right);
    }
    case BinaryOp::Multiply:
    case BinaryOp::Divide:
    case BinaryOp::Div:
    case BinaryOp::Mod:
    case BinaryOp::Power:
        return Arithmetic(op, left, right);
    case BinaryOp::And:
    case BinaryOp::Or:
        return Value::Boolean(CoerceToBoolean(left) && CoerceToBoolean(right));
    }
    return {};
}

}  // namespace AppleScript
