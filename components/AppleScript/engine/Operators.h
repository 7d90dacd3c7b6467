#pragma once
// The language's operators on values that are already evaluated (references resolved, except
// where equality compares them as they are).

#include "engine/Ast.h"
#include "engine/Coercions.h"
#include "engine/TextRules.h"
#include "engine/Value.h"

namespace AppleScript {

struct OperatorContext {
    const Considerations& considerations;
    const CoercionContext& coercion;
};

// Every binary operator except "and" and "or", which evaluate their right side only when
// needed and are done by the interpreter.
Value ApplyBinary(BinaryOp op, const Value& left, const Value& right, const OperatorContext& context);

// Integer operands take the short way, without coercion: false for an operator that needs
// the general one (a division by zero, a power, a text operator).
inline bool ApplyIntegerBinary(BinaryOp op, int32_t a, int32_t b, Value& result)
{
    switch (op) {
    case BinaryOp::Add: result = Value::Number(int64_t(a) + b); return true;
    case BinaryOp::Subtract: result = Value::Number(int64_t(a) - b); return true;
    case BinaryOp::Multiply: result = Value::Number(int64_t(a) * b); return true;
    case BinaryOp::Div:
        if (b == 0)
            return false;
        result = Value::Integer(a / b);
        return true;
    case BinaryOp::Mod:
        if (b == 0)
            return false;
        result = Value::Integer(a % b);
        return true;
    case BinaryOp::Equal: result = Value::Boolean(a == b); return true;
    case BinaryOp::NotEqual: result = Value::Boolean(a != b); return true;
    case BinaryOp::Less: result = Value::Boolean(a < b); return true;
    case BinaryOp::LessEqual: result = Value::Boolean(a <= b); return true;
    case BinaryOp::Greater: result = Value::Boolean(a > b); return true;
    case BinaryOp::GreaterEqual: result = Value::Boolean(a >= b); return true;
    default: return false;
    }
}
Value Negate(const Value& operand);

bool ValuesEqual(const Value& a, const Value& b, const Considerations& rules);

}  // namespace AppleScript
