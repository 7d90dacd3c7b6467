// Script IDs as values: taking the value as a descriptor, its kind, and looking up handlers
// and properties of a script.

#include "MacToolboxLib/COSAID.h"
#include "MacToolboxLib/ToolboxCodes.h"

#include <array>
#include <string>

using namespace ToolboxCodes;

namespace {

// Gives `from` to `to`, which is overwritten.
void HandOver(CAEDesc& from, AEDesc* to)
{
    *to = static_cast<const AEDesc&>(from);
    AEInitializeDesc(&from);
}

// The 'evnt' name of the handler for an event: the class, then the ID.
CAEDesc EventHandlerName(AEEventClass eventClass, AEEventID eventID)
{
    const std::array<FourCharCode, 2> codes{eventClass, eventID};
    CAEDesc name;
    name.Set(typeEventHandlerName, codes.data(), Size(sizeof codes));
    return name;
}

// Looks a name up; a name the component refuses with -50 is tried again between vertical
// bars, the way identifiers are quoted, as long as the quoted name still fits in 255.
template <class Lookup>
void LookUpByName(const unsigned char* name, Lookup lookup)
{
    if (name == nullptr)
        throw long(paramErr);
    std::string text(reinterpret_cast<const char*>(name + 1), name[0]);
    for (;;) {
        CAEDesc desc;
        desc.Set(typeChar, text.data(), Size(text.size()));
        const OSErr status = OSErr(lookup(static_cast<const AEDesc*>(&desc)));
        if (status == noErr)
            return;
        if (status != paramErr || text.size() >= 254)
            throw long(status);
        text = '|' + text + '|';
    }
}

}  // namespace

// --- Values ---------------------------------------------------------------------------------

void COSAIDReader::Get(AEDesc* value, DescType type, long mode) const
{
    if (value == nullptr)
        throw long(paramErr);
    CAEDesc result;
    if (mScript != kOSANullScript) {
        const bool unicodeText = GetType() == typeUnicodeText;
        if (unicodeText && type == typeChar) {
            FailOSErr(OSACoerceToDesc(mComponent, mScript, typeStyledText, SInt32(mode), &result));
            if (result.GetType() != typeChar && result.HasData() && result.GetType() != typeNull) {
                CAEDesc plain;
                FailOSErr(AECoerceDesc(&result, typeChar, &plain));
                result = std::move(plain);
            }
        } else if (unicodeText && IsOneOf(type, {typeBestType, typeUnicodeText, typeWildCard,
                                                 typeStyledText})) {
            FailOSErr(OSADisplay(mComponent, mScript, typeUnicodeText,
                                 SInt32(mode) | kOSAModeDisplayForHumans, &result));
        } else {
            FailOSErr(OSACoerceToDesc(mComponent, mScript, type, SInt32(mode), &result));
        }
    }
    // The descriptor is an out-parameter: what it held is never read nor disposed of (callers
    // pass uninitialised ones). With no ID it becomes the null descriptor.
    HandOver(result, value);
}

void COSAIDReader::Get(CAEDesc& value, DescType type, long mode) const
{
    value.Free();
    Get(static_cast<AEDesc*>(&value), type, mode);
}

DescType COSAIDReader::GetType() const
{
    if (mScript == kOSANullScript)
        return typeNull;
    for (OSType selector : {kOSAScriptIsTypeCompiledScript, kOSAScriptIsTypeScriptContext}) {
        long answer = 0;
        if (OSAGetScriptInfo(mComponent, mScript, selector, &answer) == noErr && answer != 0)
            return typeOSAGenericStorage;
    }
    long best = 0;
    FailOSErr(OSAGetScriptInfo(mComponent, mScript, kOSAScriptBestType, &best));
    return DescType(best);
}

bool COSAIDReader::IsText() const
{
    return IsOneOf(GetType(), {typeChar, typeStyledText, typeUnicodeText, typeIntlText,
                               typeUTF8Text, typeStyledUnicodeText, typeEncodedString});
}

bool COSAIDReader::IsFile() const
{
    const DescType type = GetType();
    if (IsOneOf(type, {typeFSS, typePOSIXFile, typeFileURL, typeFile, typeFSRef, typeAlias}))
        return true;
    if (type != typeObjectSpecifier)
        return false;
    CAEDesc value;
    Get(value, typeWildCard, kOSAModeNull);
    return value.IsFile();
}

bool COSAIDReader::IsMissingValue() const
{
    try {
        if (GetType() != typeType)
            return false;
        CAEDesc value;
        Get(value, typeWildCard, kOSAModeNull);
        return value.IsMissingValue();
    } catch (...) {
        return false;
    }
}

bool COSAIDReader::IsUndefined() const
{
    try {
        if (GetType() != typeType)
            return false;
        CAEDesc value;
        Get(value, typeWildCard, kOSAModeNull);
        return value.IsUndefined();
    } catch (...) {
        return false;
    }
}

// --- Handlers and properties --------------------------------------------------------------------

bool COSAIDReader::HasHandler(AEEventClass eventClass, AEEventID eventID) const
{
    if (mScript == kOSANullScript)
        return false;
    // Every script runs: without an explicit run handler its top-level statements are one.
    if (eventClass == kCoreEventClass && eventID == kAEOpenApplication)
        return true;
    try {
        const CAEDesc name = EventHandlerName(eventClass, eventID);
        OSAID handler = kOSANullScript;
        if (OSAGetHandler(mComponent, kOSAModeNull, mScript, &name, &handler) != noErr)
            return false;
        OSADispose(mComponent, handler);
        return true;
    } catch (...) {
        return false;
    }
}

bool COSAIDReader::HasHandler(const AEDesc* event) const
{
    if (mScript == kOSANullScript || event == nullptr)
        return false;
    DescType type;
    Size size;
    AEEventClass eventClass = 0;
    AEEventID eventID = 0;
    if (AEGetAttributePtr(event, keyEventClassAttr, typeType, &type, &eventClass, sizeof eventClass,
                          &size) != noErr ||
        AEGetAttributePtr(event, keyEventIDAttr, typeType, &type, &eventID, sizeof eventID, &size) !=
            noErr)
        return false;

    CAEDesc name;
    if (eventClass == kASAppleScriptSuite && eventID == kASSubroutineEvent) {
        name = CAEDesc(event, keyASSubroutineName, typeWildCard);
    } else if (eventClass == kCoreEventClass && eventID == kAEOpenApplication) {
        return true;
    } else if (eventClass == kCoreEventClass && eventID == kAEOpenDocuments) {
        return HasOpenHandler();
    } else {
        name = EventHandlerName(eventClass, eventID);
    }
    OSAID handler = kOSANullScript;
    if (OSAGetHandler(mComponent, kOSAModeNull, mScript, &name, &handler) != noErr)
        return false;
    OSADispose(mComponent, handler);
    return true;
}

void COSAIDReader::GetHandler(const unsigned char* name, OSAID* handler) const
{
    LookUpByName(name, [this, handler](const AEDesc* desc) {
        return OSAGetHandler(mComponent, kOSAModeNull, mScript, desc, handler);
    });
}

void COSAIDReader::GetProperty(const unsigned char* name, OSAID* property) const
{
    LookUpByName(name, [this, property](const AEDesc* desc) {
        return OSAGetProperty(mComponent, kOSAModeNull, mScript, desc, property);
    });
}

void COSAIDReader::GetProperty(const AEDesc* name, OSAID* property) const
{
    if (name == nullptr)
        throw long(paramErr);
    const OSAError status = OSAGetProperty(mComponent, kOSAModeNull, mScript, name, property);
    if (status == noErr)
        return;
    if (status != paramErr || name->descriptorType != typeChar)
        throw long(status);
    Str255 text;
    CAEDescReader(*name).GetStr255(text);
    GetProperty(text, property);
}

// --- Descriptors made from script IDs ---------------------------------------------------------

CAEDesc::CAEDesc(const COSAIDReader& script)
{
    script.Get(static_cast<AEDesc*>(this), typeWildCard, kOSAModeNull);
}

CAEDesc& CAEDesc::operator=(const COSAIDReader& script)
{
    Free();
    script.Get(static_cast<AEDesc*>(this), typeWildCard, kOSAModeNull);
    return *this;
}
