// Error reports: recording them, the rule that decides which are listed, and their names.

#include "dictionary/SDEFEntries.h"

#include "MacToolboxLib/MessageTemplates.h"

void SDEFDictionary::AddError(const EntryBase* entry, SInt32 code, const TCLString& text)
{
    // The report is stored before the throw, so it is still in mErrors when the exception is
    // caught. Callers must expect that the call does not return for kSDEFError_UnsupportedFeature.
    mErrors.push_back(ErrorReport{entry, code, text, nullptr, nullptr});
    if (code == kSDEFError_UnsupportedFeature)
        throw XIncludeException(this);
}

void SDEFDictionary::AddError(const EntryBase* entry, const ClassElement* element, SInt32 code,
                              const TCLString& text)
{
    // Same order as above, with the class element at fault kept beside the entry, since an element
    // is not an entry itself.
    mErrors.push_back(ErrorReport{entry, code, text, element, nullptr});
    if (code == kSDEFError_UnsupportedFeature)
        throw XIncludeException(this);
}

void SDEFDictionary::AddError(const EntryBase* entry, const ClassRespondsTo* respondsTo,
                              SInt32 code, const TCLString& text)
{
    mErrors.push_back(ErrorReport{entry, code, text, nullptr, respondsTo});
    if (code == kSDEFError_UnsupportedFeature)
        throw XIncludeException(this);
}

// Filters when errors are listed, not when they are recorded. AddError stores every report, so
// changing either flag affects reports already made.
bool SDEFDictionary::IsErrorReportable(SInt32 code) const
{
    // Codes above 26 are reportable whatever the flags say, and a case added below for such a code
    // would have no effect. For example, 27, kError_SynonymCollision in the name table, returns
    // here.
    if (code > 26)
        return true;
    switch (code) {
    case kSDEFError_InvalidHiddenAttributeCase:
    case kSDEFError_InvalidOptionalAttributeCase:
    case kSDEFError_InvalidElementStyleAttributeCase:
    case kSDEFError_InvalidElementPlacement:
    case kSDEFError_UnexpectedElement:
        return mStrictSDEFInterpretation;
    case kError_UnusedDataType:
    case kError_DescriptionMissing:
        return mReportHarmlessErrors;
    default:
        return true;
    }
}

TCLString SDEFDictionary::GetErrorName(const ErrorReport& report)
{
    // The position in this table is the error code, so the order must match the constants.
    // Positions 10 and 11 hold the same name; dropping one would shift all later names, and code
    // 12 would no longer give kError_UndefinedSuperclass.
    static const char16_t* const kNames[] = {
        u"kSDEFError_InvalidHiddenAttributeValue",
        u"kSDEFError_InvalidHiddenAttributeCase",
        u"kSDEFError_InvalidOptionalAttributeValue",
        u"kSDEFError_InvalidOptionalAttributeCase",
        u"kSDEFError_InvalidAccessAttributeValue",
        u"kSDEFError_InvalidElementStyleAttributeValue",
        u"kSDEFError_InvalidElementStyleAttributeCase",
        u"kSDEFError_InvalidElementPlacement",
        u"kSDEFError_RequiredAttributeMissing",
        u"kSDEFError_UnexpectedElement",
        u"kSDEFError_UnsupportedFeature",
        u"kSDEFError_UnsupportedFeature",
        u"kError_UndefinedSuperclass",
        u"kError_MultipleSuperclasses",
        u"kError_CircularInheritance",
        u"kError_SuperclassIsNotAClass",
        u"kError_ElementIsNotAClass",
        u"kError_UndefinedElement",
        u"kError_UndefinedType",
        u"kError_TypeNotSpecified",
        u"kError_UndefinedRespondsTo",
        u"kError_RespondsToNotACommandOrEvent",
        u"kError_UnusedDataType",
        u"kError_UnreachableClass",
        u"kError_UnnamedEntry",
        u"kError_InvalidIdentifier",
        u"kError_DescriptionMissing",
        u"kError_SynonymCollision",
        u"kError_ExtendsUndefinedClass",
        u"kError_UndefinedSeeAlsoReference",
        u"kError_SeeAlsoNotUnique",
        u"kError_NameHasMultipleAECodes",
        u"kError_ConflictingAECodeDefinitions",
    };
    // The table has 33 names, for codes 0 to 32, and this bound must grow with it. A code outside
    // the range, such as 33 or -1, gets the generic text with its number instead of reading past
    // the array.
    if (report.mCode >= 0 && report.mCode <= 32)
        return kNames[report.mCode];
    return ReplaceParams(u"Unknown error ^0", ToTCLString(long(report.mCode)));
}
