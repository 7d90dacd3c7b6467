/*
 * Keeps one script error and hands out the piece a selector asks for as a descriptor. Each piece
 * is first built in its natural type, then passed through a single conversion step that gives the
 * caller the type it wants. The result starts out as a null descriptor, so it is defined even when
 * the piece is absent.
 */
#include "component/ScriptErrorInfo.h"
#include "component/DescriptorHelpers.h"

#include "OSA/OSA.h"
#include "component/DescriptorText.h"

namespace AppleScript {

namespace {

// Takes over `made`: it is either handed to the caller as it is or disposed of after the coercion,
// so the caller of this function must not dispose of it again.
OSErr InDesiredType(AEDesc& made, DescType desiredType, AEDesc* result)
{
    if (desiredType == typeWildCard || desiredType == typeBest || desiredType == made.descriptorType) {
        *result = made;
        return noErr;
    }
    OSErr status = AECoerceDesc(&made, desiredType, result);
    AEDisposeDesc(&made);
    return status;
}

// Builds a keyed record of the two offsets and reshapes it to the range type; the first failure
// skips the remaining steps and is what gets returned.
OSErr MakeRange(int32_t start, int32_t end, AEDesc* result)
{
    AEDesc record;
    OSErr status = AECreateList(nullptr, 0, true, &record);
    if (status == noErr)
        status = AEPutKeyPtr(&record, keyOSASourceStart, typeSInt32, &start, sizeof start);
    if (status == noErr)
        status = AEPutKeyPtr(&record, keyOSASourceEnd, typeSInt32, &end, sizeof end);
    if (status == noErr)
        status = MakeRecordShaped(record, typeOSAErrorRange, result);
    AEDisposeDesc(&record);
    return status;
}

}  // namespace

// Replaces the whole error, so no range or object of an earlier one remains.
void ScriptErrorInfo::setStatus(OSStatus number, std::u16string message)
{
    error_ = ScriptError::Make(number, std::move(message));
}

OSErr ScriptErrorInfo::describe(OSType selector, DescType desiredType, ScriptDescriptorCodec* codec,
                                AEDesc* result) const
{
    AEInitializeDesc(result);
    AEDesc made;
    AEInitializeDesc(&made);
    OSErr status = noErr;
    // The objects of the application that reported the error are rooted in 'null'; 'erap'
    // names the application, for the host to put back at their root.
    ObjectRoots roots;
    roots.application = error_.application;
    auto valueOrAbsent = [&](const Value& value) -> OSErr {
        // Tells a piece the error lacks from one that could not be converted, which returns the
        // codec's own status.
        if (value.isNothing())
            return errAEDescNotFound;
        return ValueToDescriptor(value, codec, &made, roots);
    };
    switch (selector) {
    case kOSAErrorNumber: {
        SInt32 number = error_.number;
        status = AECreateDesc(typeSInt32, &number, sizeof number, &made);
        break;
    }
    case kOSAErrorMessage:
    case kOSAErrorBriefMessage:
        status = MakeText(error_.message, &made);
        break;
    case kOSAErrorRange:
        // An error without a range answers 0 to 0 rather than errAEDescNotFound, unlike the object
        // pieces below.
        status = error_.range ? MakeRange(error_.range->start, error_.range->end, &made) : MakeRange(0, 0, &made);
        break;
    case kOSAErrorOffendingObject:
        status = valueOrAbsent(error_.offendingObject);
        break;
    case kOSAErrorExpectedType:
        status = valueOrAbsent(error_.expectedType);
        break;
    case kOSAErrorPartialResult:
        status = valueOrAbsent(error_.partialResult);
        break;
    case kOSAErrorApp:
        if (error_.application.isNothing())
            return errAEDescNotFound;
        // Converted without `roots`, since this is the application that the other pieces leave out
        // of their objects.
        status = ValueToDescriptor(error_.application, codec, &made);
        break;
    default:
        return errOSABadSelector;
    }
    if (status != noErr) {
        AEDisposeDesc(&made);
        return status;
    }
    return InDesiredType(made, desiredType, result);
}

}  // namespace AppleScript
