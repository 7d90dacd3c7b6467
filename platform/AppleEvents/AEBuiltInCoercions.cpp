// The built-in coercion table: what AECoerceDesc does when no installed handler serves a pair.
// A descriptor already of the requested type, or a request for '****', is copied before this
// table is consulted. The rules are tried in this order; the first whose types match decides,
// and every pair no rule matches fails with errAECoercionFail (-1700).
//
//  from                                 to                        result
//  ------------------------------------ ------------------------- -------------------------------
//  'list' of 3 items                    'cRGB'                    red, green, blue: each item as
//                                                                 an integer 0...65535
//  'list' of 4 items                    'qdrt'                    items left, top, right, bottom,
//                                                                 each a 16-bit integer
//  'list' of 2 items                    'QDpt'                    items horizontal, vertical
//  'list' of 1 item                     any type but 'list'       the item coerced to the type
//                                                                 (also for 'cRGB', 'qdrt',
//                                                                 'QDpt' when the count differs)
//  'cRGB', 'qdrt', 'QDpt'               'list'                    'long' items in the orders above
//  any other type but 'aevt', 'null'    'list'                    a list of that one item
//  'shor' 'long' 'magn' 'comp'          each other and            by value; -1700 when the value
//  'sing' 'doub' 'fixd'                 'bool'                    does not fit the type. Reals go
//  'bool' 'true' 'fals'                                           to integers rounded to the
//                                                                 nearest (halves away from zero);
//                                                                 NaN and infinities fail; a
//                                                                 Boolean is 0 or 1, and only 0
//                                                                 and 1 become a 'bool'
//  numbers                              text types                decimal: "42", "-1.5", "2.0",
//                                                                 "1.0E+20"
//  'bool' 'true' 'fals'                 text types                "true", "false"
//  text types                           'bool'                    "true" or "false" in any letter
//                                                                 case, blanks around allowed
//  text types                           numbers                   decimal text with an optional
//                                                                 sign, fraction and exponent,
//                                                                 blanks around allowed; then as
//                                                                 numbers above
//  'type' 'enum' 'keyw' 'prop' 'abso'   each other                the same code
//  'type' 'enum' 'keyw' 'prop' 'abso'   text types                the code's four characters
//  text types                           'type' 'enum' 'keyw'      text of exactly four Mac OS
//                                       'prop' 'abso'             Roman characters
//  text types                           text types                the same characters; -1700 when
//                                                                 the target's encoding lacks one
//  record-shaped data                   'reco', and every type    the same data under the new
//                                       this table does not       type (so 'obj ' <-> 'reco',
//                                       name as a value type      'STXT' -> 'reco')
//
// Text types: 'TEXT' (Mac OS Roman), 'utxt' (UTF-16, machine order; a byte-order mark is
// honoured and dropped), 'utf8', 'itxt' (script and language code, then the text in the
// script's encoding; made with script 0, Roman), 'STXT' (record: 'ktxt' Mac OS Roman text,
// 'ksty' style runs), 'sutx' and 'encs' (record: 'ktxt' 'utxt').
// Value types (never the target of a record retype): 'null', 'list', 'aevt', the numbers,
// Booleans, codes and text types above, 'cRGB', 'qdrt', 'QDpt', 'ldt ', 'psn ', 'sign',
// 'bund', 'kpid', 'targ', 'scpt' and the file types 'alis', 'fss ', 'fsrf', 'furl', 'file',
// 'psxf', 'aprl' (whose coercions the file-system layer installs as handlers).

#include "AppleEvents/AEBuiltInCoercions.h"

#include "AppleEvents/AEContainerFormat.h"
#include "AppleEvents/AETextValues.h"
#include "AppleEvents/AETextTypes.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

namespace AEInternal {
namespace {

// Type groups ---------------------------------------------------------------------------------

bool IsInteger(DescType t)
{
    return t == typeSInt16 || t == typeSInt32 || t == typeUInt32 || t == typeSInt64;
}
bool IsReal(DescType t)
{
    return t == typeIEEE32BitFloatingPoint || t == typeIEEE64BitFloatingPoint || t == typeFixed;
}
bool IsNumber(DescType t) { return IsInteger(t) || IsReal(t); }
bool IsBooleanSource(DescType t) { return t == typeBoolean || t == typeTrue || t == typeFalse; }
bool IsNumeric(DescType t) { return IsNumber(t) || IsBooleanSource(t); }
bool IsNumericTarget(DescType t) { return IsNumber(t) || t == typeBoolean; }
bool IsCode(DescType t)
{
    return t == typeType || t == typeEnumerated || t == typeKeyword || t == typeProperty
        || t == typeAbsoluteOrdinal;
}
bool IsText(DescType t) { return AEIsTextType(t); }
bool IsGeometry(DescType t) { return t == typeRGBColor || t == typeQDRectangle || t == typeQDPoint; }
bool IsList(DescType t) { return t == typeAEList; }
bool IsNotList(DescType t) { return t != typeAEList; }
bool IsWrappable(DescType t) { return t != typeAEList && t != typeAppleEvent && t != typeNull; }
bool IsAny(DescType) { return true; }

bool IsValueType(DescType t)
{
    switch (t) {
    case typeNull: case typeAEList: case typeAppleEvent:
    case typeLongDateTime: case typeProcessSerialNumber: case typeApplSignature:
    case typeApplicationBundleID: case typeKernelProcessID: case typeTargetID:
    case typeOSAGenericStorage:
    case typeAlias: case typeFSS: case typeFSRef: case typeFileURL: case typeFile:
    case typePOSIXFile: case typeApplicationURL:
        return true;
    default:
        return IsNumeric(t) || IsCode(t) || IsText(t) || IsGeometry(t);
    }
}
bool IsRetypeTarget(DescType t) { return t == typeAERecord || !IsValueType(t); }

template <typename T>
bool Read(std::string_view data, T& value)
{
    if (data.size() != sizeof(T))
        return false;
    std::memcpy(&value, data.data(), sizeof(T));
    return true;
}

template <typename T>
OSErr Make(DescType type, const T& value, AEDesc* result)
{
    return NewDesc(type, &value, sizeof(T), result);
}

// Numbers and Booleans --------------------------------------------------------------------------

OSErr NumberOf(const AEDesc* from, Number& number)
{
    std::string_view data = DataOf(from);
    number = Number{};
    switch (from->descriptorType) {
    case typeTrue: number.integer = 1; return noErr;
    case typeFalse: number.integer = 0; return noErr;
    case typeBoolean:
        if (data.size() != 1)
            return errAECoercionFail;
        number.integer = data[0] != 0;
        return noErr;
    case typeSInt16: {
        SInt16 v;
        if (!Read(data, v))
            return errAECoercionFail;
        number.integer = v;
        return noErr;
    }
    case typeSInt32: {
        SInt32 v;
        if (!Read(data, v))
            return errAECoercionFail;
        number.integer = v;
        return noErr;
    }
    case typeUInt32: {
        UInt32 v;
        if (!Read(data, v))
            return errAECoercionFail;
        number.integer = v;
        return noErr;
    }
    case typeSInt64:
        return Read(data, number.integer) ? noErr : errAECoercionFail;
    case typeIEEE32BitFloatingPoint: {
        float v;
        if (!Read(data, v))
            return errAECoercionFail;
        number.isReal = true;
        number.real = v;
        return noErr;
    }
    case typeIEEE64BitFloatingPoint:
        number.isReal = true;
        return Read(data, number.real) ? noErr : errAECoercionFail;
    case typeFixed: {
        SInt32 v;
        if (!Read(data, v))
            return errAECoercionFail;
        number.isReal = true;
        number.real = v / 65536.0;
        return noErr;
    }
    default:
        return errAECoercionFail;
    }
}

// The number as an integer: reals rounded to the nearest, halves away from zero.
bool IntegerOf(const Number& number, SInt64& value)
{
    if (!number.isReal) {
        value = number.integer;
        return true;
    }
    const double rounded = std::round(number.real);
    if (!std::isfinite(rounded) || rounded < -9223372036854775808.0
        || rounded >= 9223372036854775808.0)
        return false;
    value = SInt64(rounded);
    return true;
}

OSErr MakeNumber(const Number& number, DescType type, AEDesc* result)
{
    const double real = number.isReal ? number.real : double(number.integer);
    SInt64 integer = 0;
    switch (type) {
    case typeSInt16:
        if (!IntegerOf(number, integer) || integer < -32768 || integer > 32767)
            return errAECoercionFail;
        return Make(type, SInt16(integer), result);
    case typeSInt32:
        if (!IntegerOf(number, integer) || integer < INT32_MIN || integer > INT32_MAX)
            return errAECoercionFail;
        return Make(type, SInt32(integer), result);
    case typeUInt32:
        if (!IntegerOf(number, integer) || integer < 0 || integer > UINT32_MAX)
            return errAECoercionFail;
        return Make(type, UInt32(integer), result);
    case typeSInt64:
        if (!IntegerOf(number, integer))
            return errAECoercionFail;
        return Make(type, integer, result);
    case typeBoolean:
        if (real != 0 && real != 1)
            return errAECoercionFail;
        return Make(type, UInt8(real == 1), result);
    case typeIEEE32BitFloatingPoint:
        if (std::isfinite(real) && std::fabs(real) > FLT_MAX)
            return errAECoercionFail;
        return Make(type, float(real), result);
    case typeIEEE64BitFloatingPoint:
        return Make(type, real, result);
    case typeFixed: {
        const double scaled = std::round(real * 65536.0);
        if (!std::isfinite(scaled) || scaled < INT32_MIN || scaled > INT32_MAX)
            return errAECoercionFail;
        return Make(type, SInt32(scaled), result);
    }
    default:
        return errAECoercionFail;
    }
}

OSErr NumberToNumber(const AEDesc* from, DescType to, AEDesc* result)
{
    Number number;
    if (OSErr err = NumberOf(from, number))
        return err;
    return MakeNumber(number, to, result);
}

std::u16string Widen(std::string_view ascii)
{
    return {ascii.begin(), ascii.end()};
}

OSErr NumberToText(const AEDesc* from, DescType to, AEDesc* result)
{
    Number number;
    if (OSErr err = NumberOf(from, number))
        return err;
    const std::string text = !number.isReal ? std::to_string(number.integer)
        : FormatReal(number.real, from->descriptorType == typeIEEE32BitFloatingPoint);
    return MakeText(Widen(text), to, result);
}

OSErr BooleanToText(const AEDesc* from, DescType to, AEDesc* result)
{
    Number number;
    if (OSErr err = NumberOf(from, number))
        return err;
    return MakeText(number.integer ? u"true" : u"false", to, result);
}

OSErr TextOfDesc(const AEDesc* from, std::u16string& text)
{
    return TextOf(from->descriptorType, DataOf(from), text);
}

OSErr TextToNumber(const AEDesc* from, DescType to, AEDesc* result)
{
    std::u16string text;
    Number number;
    if (OSErr err = TextOfDesc(from, text))
        return err;
    if (!ParseNumber(text, number))
        return errAECoercionFail;
    return MakeNumber(number, to, result);
}

OSErr TextToBoolean(const AEDesc* from, DescType to, AEDesc* result)
{
    std::u16string text;
    if (OSErr err = TextOfDesc(from, text))
        return err;
    auto blank = [](char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::u16string_view trimmed(text);
    while (!trimmed.empty() && blank(trimmed.front()))
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && blank(trimmed.back()))
        trimmed.remove_suffix(1);
    std::string word;
    for (char16_t c : trimmed)
        word += c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c < 0x80 ? char(c) : '?';
    if (word != "true" && word != "false")
        return errAECoercionFail;
    return Make(to, UInt8(word == "true"), result);
}

// Codes ---------------------------------------------------------------------------------------

OSErr CodeToCode(const AEDesc* from, DescType to, AEDesc* result)
{
    FourCharCode code;
    if (!Read(DataOf(from), code))
        return errAECoercionFail;
    return Make(to, code, result);
}

OSErr CodeToText(const AEDesc* from, DescType to, AEDesc* result)
{
    FourCharCode code;
    std::u16string text;
    if (!Read(DataOf(from), code))
        return errAECoercionFail;
    if (TextOf(typeChar, CarbonCore::FourCharCodeToBytes(code), text))
        return errAECoercionFail;
    return MakeText(text, to, result);
}

OSErr TextToCode(const AEDesc* from, DescType to, AEDesc* result)
{
    std::u16string text;
    AEDesc roman;
    if (OSErr err = TextOfDesc(from, text))
        return err;
    if (OSErr err = MakeText(text, typeChar, &roman))
        return err;
    std::string_view bytes = DataOf(&roman);
    OSErr err = bytes.size() == 4 ? Make(to, CarbonCore::FourCharCodeFromBytes(bytes), result)
                                  : OSErr(errAECoercionFail);
    AEDisposeDesc(&roman);
    return err;
}

OSErr TextToText(const AEDesc* from, DescType to, AEDesc* result)
{
    std::u16string text;
    if (OSErr err = TextOfDesc(from, text))
        return err;
    return MakeText(text, to, result);
}

// Lists, geometry and records ---------------------------------------------------------------------

long GeometryCount(DescType type)
{
    switch (type) {
    case typeRGBColor: return 3;
    case typeQDRectangle: return 4;
    case typeQDPoint: return 2;
    default: return 0;
    }
}

OSErr SingleItem(const AEDesc* from, DescType to, AEDesc* result)
{
    long count = 0;
    if (AECountItems(from, &count) || count != 1)
        return errAECoercionFail;
    return AEGetNthDesc(from, 1, to, nullptr, result);
}

OSErr ListToGeometry(const AEDesc* from, DescType to, AEDesc* result)
{
    long count = 0;
    if (OSErr err = AECountItems(from, &count))
        return err;
    if (count != GeometryCount(to))
        return SingleItem(from, to, result);
    SInt32 values[4] = {};
    for (long i = 0; i < count; ++i) {
        if (AEGetNthPtr(from, i + 1, typeSInt32, nullptr, nullptr, &values[i], sizeof values[i],
                        nullptr))
            return errAECoercionFail;
        const bool fits = to == typeRGBColor ? values[i] >= 0 && values[i] <= 65535
                                             : values[i] >= -32768 && values[i] <= 32767;
        if (!fits)
            return errAECoercionFail;
    }
    if (to == typeRGBColor) {
        const UInt16 rgb[3] = {UInt16(values[0]), UInt16(values[1]), UInt16(values[2])};
        return Make(to, rgb, result);
    }
    if (to == typeQDRectangle) {  // stored top, left, bottom, right
        const SInt16 rect[4] = {SInt16(values[1]), SInt16(values[0]), SInt16(values[3]),
                                SInt16(values[2])};
        return Make(to, rect, result);
    }
    const SInt16 point[2] = {SInt16(values[1]), SInt16(values[0])};  // stored v, h
    return Make(to, point, result);
}

OSErr GeometryToList(const AEDesc* from, DescType, AEDesc* result)
{
    std::string_view data = DataOf(from);
    const long count = GeometryCount(from->descriptorType);
    if (data.size() != std::size_t(count) * 2)
        return errAECoercionFail;
    SInt32 values[4] = {};
    if (from->descriptorType == typeRGBColor) {
        UInt16 rgb[3];
        std::memcpy(rgb, data.data(), sizeof rgb);
        for (int i = 0; i < 3; ++i)
            values[i] = rgb[i];
    } else {
        SInt16 stored[4] = {};
        std::memcpy(stored, data.data(), data.size());
        if (from->descriptorType == typeQDRectangle) {  // top, left, bottom, right
            values[0] = stored[1];
            values[1] = stored[0];
            values[2] = stored[3];
            values[3] = stored[2];
        } else {  // v, h
            values[0] = stored[1];
            values[1] = stored[0];
        }
    }
    if (OSErr err = AECreateList(nullptr, 0, false, result))
        return err;
    for (long i = 0; i < count; ++i) {
        if (OSErr err = AEPutPtr(result, 0, typeSInt32, &values[i], sizeof values[i])) {
            AEDisposeDesc(result);
            return err;
        }
    }
    return noErr;
}

OSErr WrapInList(const AEDesc* from, DescType, AEDesc* result)
{
    if (OSErr err = AECreateList(nullptr, 0, false, result))
        return err;
    OSErr err = AEPutDesc(result, 0, from);
    if (err)
        AEDisposeDesc(result);
    return err;
}

OSErr Retype(const AEDesc* from, DescType to, AEDesc* result)
{
    if (!AECheckIsRecord(from))
        return errAECoercionFail;
    std::string_view data = DataOf(from);
    return NewDesc(to, data.data(), Size(data.size()), result);
}

// The table ------------------------------------------------------------------------------------

struct Rule {
    bool (*from)(DescType);
    bool (*to)(DescType);
    OSErr (*convert)(const AEDesc* from, DescType to, AEDesc* result);
};

constexpr Rule kRules[] = {
    {IsList, IsGeometry, ListToGeometry},
    {IsList, IsNotList, SingleItem},
    {IsGeometry, IsList, GeometryToList},
    {IsWrappable, IsList, WrapInList},
    {IsNumeric, IsNumericTarget, NumberToNumber},
    {IsNumber, IsText, NumberToText},
    {IsBooleanSource, IsText, BooleanToText},
    {IsText, [](DescType t) { return t == typeBoolean; }, TextToBoolean},
    {IsText, IsNumber, TextToNumber},
    {IsCode, IsCode, CodeToCode},
    {IsCode, IsText, CodeToText},
    {IsText, IsCode, TextToCode},
    {IsText, IsText, TextToText},
    {IsAny, IsRetypeTarget, Retype},
};

}  // namespace

OSErr BuiltInCoerce(const AEDesc* from, DescType toType, AEDesc* result)
{
    AEInitializeDesc(result);
    for (const Rule& rule : kRules) {
        if (rule.from(from->descriptorType) && rule.to(toType)) {
            OSErr err = rule.convert(from, toType, result);
            if (err != noErr)
                AEDisposeDesc(result);
            return err;
        }
    }
    return errAECoercionFail;
}

}  // namespace AEInternal
