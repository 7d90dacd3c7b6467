#pragma once
// An error as the language reports it: number, message, and the optional offending object,
// expected type, partial result and source range. Compile errors and run-time errors share
// this shape; the engine throws it and "try … on error" catches it.

#include "engine/SourceRange.h"
#include "engine/Value.h"

#include <optional>
#include <string>

namespace AppleScript {

struct ScriptError {
    OSStatus number = 0;
    std::u16string message;
    Value offendingObject;  // Nothing when absent
    Value expectedType;     // a class value, or Nothing
    Value partialResult;    // Nothing when absent
    Value application;      // the application that reported the error, or Nothing
    std::optional<SourceRange> range;

    static ScriptError Make(OSStatus number, std::u16string message)
    {
        ScriptError e;
        e.number = number;
        e.message = std::move(message);
        return e;
    }
};

// The language's standard errors with their wording.
ScriptError CantMakeError(const Value& value, FourCharCode toClass);  // -1700
ScriptError CantGetError(const Value& reference);                      // -1728
ScriptError CantSetError(const Value& target, const Value& value);     // -10006
ScriptError VariableNotDefinedError(std::u16string_view name);         // -2753
ScriptError DoesNotUnderstandError(const Value& target, std::u16string_view message);  // -1708
ScriptError DivideByZeroError(const Value& dividend);                  // -2701
ScriptError StackOverflowError();                                      // -2706
ScriptError NumericOverflowError();                                    // -2702
ScriptError OutOfMemoryError();                                       // -108

// The message for an error statement that gave only a number.
std::u16string DefaultErrorMessage(OSStatus number);

}  // namespace AppleScript
