#pragma once
// The status numbers the language reports, by the names scripts and hosts know them under.
// Apple-event and OSA numbers come from the platform's list; the rest belong to the language.

#include "CarbonCore/MacErrors.h"

namespace AppleScript {

enum : OSStatus {
    errUserCanceled = -128,
    errCantMakeType = errAECoercionFail,            // -1700 Can’t make … into type …
    errMissingParameter = errAEDescNotFound,        // -1701
    errMessageNotUnderstood = errAEEventNotHandled, // -1708 … doesn’t understand the … message
    errHandlerNotFound = errAEHandlerNotFound,      // -1717
    errWrongNumberOfArguments = errAEWrongNumberArgs, // -1721
    errCantGet = errAENoSuchObject,                 // -1728 Can’t get …
    errDivideByZero = errOSADivideByZero,           // -2701
    errNumericOverflow = errOSANumericOverflow,     // -2702
    errStackOverflow = errOSAStackOverflow,         // -2706
    errGeneral = errOSAGeneralError,                // -2700, the number of a plain error statement
    errCantSet = errAEWriteDenied,                  // -10006 Can’t set … to …
    errSyntax = -2740,                              // a compile error without a better class
    errSyntaxExpected = -2741,                      // Expected … but found …
    errDuplicateParameter = -2750,
    errDuplicateProperty = -2751,
    errDuplicateHandler = -2752,
    errVariableNotDefined = -2753,                  // The variable … is not defined.
    errControlFlow = -2755,
    errNoResult = -2763,
    errInvalidDate = -30720,
};

}  // namespace AppleScript
