// Builders of object specifiers and of the range, comparison and logical descriptors inside
// them.

#include "AppleEvents/AEObjects.h"

#include <initializer_list>

namespace {

struct Field {
    AEKeyword keyword;
    const AEDesc* value;
};

// A record of the fields, then given its own type. The result is written only by Finish, after
// the inputs are disposed of, because callers commonly pass one of the inputs as the result
// when they nest specifiers.
OSErr MakeRecordShaped(DescType type, std::initializer_list<Field> fields, AEDesc* result)
{
    AERecord record;
    AEInitializeDesc(result);
    if (OSErr err = AECreateList(nullptr, 0, true, &record))
        return err;
    const AEDesc none{typeNull, nullptr};
    for (const Field& field : fields) {
        if (OSErr err = AEPutKeyDesc(&record, field.keyword, field.value ? field.value : &none)) {
            AEDisposeDesc(&record);
            return err;
        }
    }
    record.descriptorType = type;
    *result = record;
    return noErr;
}

OSErr Finish(OSErr err, AEDesc& built, Boolean disposeInputs,
             std::initializer_list<AEDesc*> inputs, AEDesc* result)
{
    if (disposeInputs) {
        for (AEDesc* input : inputs)
            AEDisposeDesc(input);
    }
    if (!result) {
        AEDisposeDesc(&built);
        return paramErr;
    }
    *result = built;
    return err;
}

template <typename T>
AEDesc CodeDesc(DescType type, const T& value, OSErr& err)
{
    AEDesc desc;
    err = AECreateDesc(type, &value, sizeof value, &desc);
    return desc;
}

}  // namespace

OSErr CreateObjSpecifier(DescType desiredClass, AEDesc* theContainer, DescType keyForm,
                         AEDesc* keyData, Boolean disposeInputs, AEDesc* objSpecifier)
{
    OSErr err = noErr;
    AEDesc want = CodeDesc(typeType, desiredClass, err);
    AEDesc form = err ? AEDesc{typeNull, nullptr} : CodeDesc(typeEnumerated, keyForm, err);
    if (err == noErr && !keyData)
        err = paramErr;
    AEDesc built{typeNull, nullptr};
    if (err == noErr)
        err = MakeRecordShaped(typeObjectSpecifier,
                               {{keyAEDesiredClass, &want}, {keyAEContainer, theContainer},
                                {keyAEKeyForm, &form}, {keyAEKeyData, keyData}},
                               &built);
    AEDisposeDesc(&want);
    AEDisposeDesc(&form);
    return Finish(err, built, disposeInputs, {theContainer, keyData}, objSpecifier);
}

OSErr CreateRangeDescriptor(AEDesc* rangeStart, AEDesc* rangeStop, Boolean disposeInputs,
                            AEDesc* theDescriptor)
{
    AEDesc built{typeNull, nullptr};
    OSErr err = rangeStart && rangeStop
        ? MakeRecordShaped(typeRangeDescriptor,
                           {{keyAERangeStart, rangeStart}, {keyAERangeStop, rangeStop}}, &built)
        : OSErr(paramErr);
    return Finish(err, built, disposeInputs, {rangeStart, rangeStop}, theDescriptor);
}

OSErr CreateCompDescriptor(DescType comparisonOperator, AEDesc* operand1, AEDesc* operand2,
                           Boolean disposeInputs, AEDesc* theDescriptor)
{
    OSErr err = noErr;
    AEDesc relation = CodeDesc(typeEnumerated, comparisonOperator, err);
    if (err == noErr && (!operand1 || !operand2))
        err = paramErr;
    AEDesc built{typeNull, nullptr};
    if (err == noErr)
        err = MakeRecordShaped(typeCompDescriptor,
                               {{keyAECompOperator, &relation}, {keyAEObject1, operand1},
                                {keyAEObject2, operand2}},
                               &built);
    AEDisposeDesc(&relation);
    return Finish(err, built, disposeInputs, {operand1, operand2}, theDescriptor);
}

OSErr CreateLogicalDescriptor(AEDescList* theLogicalTerms, DescType theLogicOperator,
                              Boolean disposeInputs, AEDesc* theDescriptor)
{
    OSErr err = noErr;
    AEDesc logic = CodeDesc(typeEnumerated, theLogicOperator, err);
    if (err == noErr && (!theLogicalTerms || theLogicalTerms->descriptorType != typeAEList))
        err = errAEWrongDataType;
    AEDesc built{typeNull, nullptr};
    if (err == noErr)
        err = MakeRecordShaped(typeLogicalDescriptor,
                               {{keyAELogicalOperator, &logic},
                                {keyAELogicalTerms, theLogicalTerms}},
                               &built);
    AEDisposeDesc(&logic);
    return Finish(err, built, disposeInputs, {theLogicalTerms}, theDescriptor);
}

OSErr CreateOffsetDescriptor(long theOffset, AEDesc* theDescriptor)
{
    if (!theDescriptor)
        return paramErr;
    const SInt32 offset = SInt32(theOffset);
    if (offset != theOffset)
        return paramErr;
    return AECreateDesc(typeSInt32, &offset, sizeof offset, theDescriptor);
}
