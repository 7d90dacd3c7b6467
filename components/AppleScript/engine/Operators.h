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
Value Negate(const Value& operand);

bool ValuesEqual(const Value& a, const Value& b, const Considerations& rules);

}  // namespace AppleScript
