/*
 * Builds ready-to-throw errors, pairing a number with a finished English sentence. Each builder
 * goes through ScriptError::Make, which sets the number and message alone; those that are handed a
 * value or reference then attach it as the offending object. Range, application and partial result
 * stay empty here, so a caller that knows them has to fill them in.
 */
#include "engine/ScriptError.h"

#include "engine/Display.h"
#include "engine/ErrorNumbers.h"
#include "engine/TypeNames.h"
#include "engine/UnicodeText.h"

namespace AppleScript {

namespace {

std::u16string TypeName(FourCharCode code)
{
    auto name = ClassName(code);
    // A class without a name in the tables still gets a readable form, its raw code inside «class
    // …».
    return name.empty() ? u"«class " + RawCodeText(code) + u"»" : name;
}

}  // namespace

ScriptError CantMakeError(const Value& value, FourCharCode toClass)
{
    auto e = ScriptError::Make(errCantMakeType,
        u"Can’t make " + DisplayValue(value) + u" into type " + TypeName(toClass) + u".");
    e.offendingObject = value;
    e.expectedType = Value::Class(toClass);
    return e;
}

ScriptError CantGetError(const Value& reference)
{
    auto e = ScriptError::Make(errCantGet, u"Can’t get " + DisplayValue(reference) + u".");
    e.offendingObject = reference;
    return e;
}

ScriptError CantSetError(const Value& target, const Value& value)
{
    auto e = ScriptError::Make(errCantSet,
        u"Can’t set " + DisplayValue(target) + u" to " + DisplayValue(value) + u".");
    // Only the target is kept as an object; the value that was refused survives just as text in
    // the message.
    e.offendingObject = target;
    return e;
}

ScriptError VariableNotDefinedError(std::u16string_view name)
{
    return ScriptError::Make(errVariableNotDefined,
        u"The variable " + std::u16string(name) + u" is not defined.");
}

ScriptError DoesNotUnderstandError(const Value& target, std::u16string_view message)
{
    auto e = ScriptError::Make(errMessageNotUnderstood,
        DisplayValue(target) + u" doesn’t understand the “" + std::u16string(message) + u"” message.");
    e.offendingObject = target;
    return e;
}

ScriptError DivideByZeroError(const Value& dividend)
{
    auto e = ScriptError::Make(errDivideByZero, u"Can’t divide " + DisplayValue(dividend) + u" by zero.");
    e.offendingObject = dividend;
    return e;
}

ScriptError StackOverflowError()
{
    // DefaultErrorMessage repeats this wording for the same number, so change both together.
    return ScriptError::Make(errStackOverflow, u"Stack overflow.");
}

ScriptError OutOfMemoryError()
{
    return ScriptError::Make(-108, u"Out of memory.");
}

ScriptError NumericOverflowError()
{
    return ScriptError::Make(errNumericOverflow, u"The result of a numeric operation was too large.");
}

std::u16string DefaultErrorMessage(OSStatus number)
{
    switch (number) {
    case errUserCanceled:
        return u"User canceled.";
    case errStackOverflow:
        return u"Stack overflow.";
    default:
        // Other numbers get the generic sentence even when a builder above has better wording:
        // -2701 gives “An error of type -2701 has occurred.”
        return u"An error of type " + FromUtf8(std::to_string(number)) + u" has occurred.";
    }
}

}  // namespace AppleScript
