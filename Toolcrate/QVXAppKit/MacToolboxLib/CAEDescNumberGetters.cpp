// The typed getters of CAEDescReader that read numbers, Booleans, four-character codes,
// process serial numbers, dates, colours and QuickDraw geometry.

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/CAEDescReading.h"

#include "CarbonCore/MacErrors.h"
#include "Processes/Processes.h"

#include <optional>

using namespace AEDescReading;

void AEDescReading::CoerceCascade(const CAEDescReader& desc,
                                  std::initializer_list<DescType> types, CAEDesc& out)
{
    OSErr status = errAECoercionFail;
    for (DescType type : types) {
        out.Free();
        status = AECoerceDesc(&desc, type, &out);
        if (status != errAECoercionFail)
            break;
    }
    FailOSErr(status);
}

namespace {

std::optional<SInt32> DirectLong(const CAEDescReader& desc)
{
    switch (desc.GetType()) {
    case typeSInt32: return ReadValue<SInt32>(desc);
    case typeSInt16: return ReadValue<SInt16>(desc);
    default: return std::nullopt;
    }
}

std::optional<SInt16> DirectShort(const CAEDescReader& desc)
{
    switch (desc.GetType()) {
    case typeSInt16: return ReadValue<SInt16>(desc);
    // Callers rely on a 'long' being cut to its low 16 bits rather than refused.
    case typeSInt32: return SInt16(UInt16(UInt32(ReadValue<SInt32>(desc)) & 0xFFFF));
    default: return std::nullopt;
    }
}

std::optional<UInt32> DirectULong(const CAEDescReader& desc)
{
    switch (desc.GetType()) {
    case typeUInt32:
    case typeSInt32: return ReadValue<UInt32>(desc);
    case typeSInt16: return UInt32(SInt32(ReadValue<SInt16>(desc)));
    default: return std::nullopt;
    }
}

std::optional<UInt16> DirectUShort(const CAEDescReader& desc)
{
    switch (desc.GetType()) {
    case typeUInt32:
    case typeSInt32: return UInt16(ReadValue<UInt32>(desc) & 0xFFFF);
    case typeSInt16: return ReadValue<UInt16>(desc);
    default: return std::nullopt;
    }
}

std::optional<Fixed> DirectFixed(const CAEDescReader& desc)
{
    switch (desc.GetType()) {
    case typeFixed: return ReadValue<Fixed>(desc);
    case typeSInt32: return X2Fix(double(ReadValue<SInt32>(desc)));
    case typeSInt16: return X2Fix(double(ReadValue<SInt16>(desc)));
    case typeIEEE64BitFloatingPoint: return X2Fix(ReadValue<double>(desc));
    case typeIEEE32BitFloatingPoint: return X2Fix(double(ReadValue<float>(desc)));
    default: return std::nullopt;
    }
}

std::optional<double> DirectDouble(const CAEDescReader& desc)
{
    switch (desc.GetType()) {
    case typeIEEE64BitFloatingPoint: return ReadValue<double>(desc);
    case typeIEEE32BitFloatingPoint: return double(ReadValue<float>(desc));
    case typeFixed: return Fix2X(ReadValue<Fixed>(desc));
    case typeSInt32: return double(ReadValue<SInt32>(desc));
    case typeSInt16: return double(ReadValue<SInt16>(desc));
    default: return std::nullopt;
    }
}

std::optional<float> DirectFloat(const CAEDescReader& desc)
{
    if (desc.GetType() == typeIEEE32BitFloatingPoint)
        return ReadValue<float>(desc);
    if (auto value = DirectDouble(desc))
        return float(*value);
    return std::nullopt;
}

std::optional<bool> DirectBool(const CAEDescReader& desc)
{
    switch (desc.GetType()) {
    case typeTrue: return true;
    case typeFalse: return false;
    case typeBoolean: return ReadValue<UInt8>(desc) != 0;
    default: return std::nullopt;
    }
}

template <DescType... kTypes>
std::optional<FourCharCode> DirectCode(const CAEDescReader& desc)
{
    if (((desc.GetType() == kTypes) || ...))
        return ReadValue<FourCharCode>(desc);
    return std::nullopt;
}

// Reads `count` items of a list with GetShort into `values`, when the list has exactly that
// many items; false for anything else.
template <std::size_t count>
bool ReadShortsOfList(const CAEDescReader& desc, SInt16 (&values)[count])
{
    if (desc.GetType() != typeAEList || desc.CountItems() != long(count))
        return false;
    CAEDesc item;
    for (std::size_t index = 0; index < count; ++index) {
        desc.GetItem(long(index + 1), item, typeWildCard);
        values[index] = item.GetShort();
    }
    return true;
}

template <class T>
void ReadStruct(const CAEDescReader& desc, DescType type, T* out)
{
    if (out == nullptr)
        throw long(paramErr);
    if (desc.GetType() == type) {
        *out = ReadValue<T>(desc);
        return;
    }
    if (desc.GetType() == typeNull)
        ThrowCoercionFail();
    CAEDesc coerced;
    desc.CoerceTo(type, coerced);
    if (coerced.GetType() != type)
        ThrowCoercionFail();
    *out = ReadValue<T>(coerced);
}

}  // namespace

SInt32 CAEDescReader::GetLong() const
{
    return ReadCoercing(*this, typeSInt32, DirectLong);
}

SInt16 CAEDescReader::GetShort() const
{
    return ReadCoercing(*this, typeSInt16, DirectShort);
}

UInt32 CAEDescReader::GetULong() const
{
    return ReadCascading(*this, {typeUInt32, typeSInt32, typeSInt16}, DirectULong);
}

UInt16 CAEDescReader::GetUShort() const
{
    return ReadCascading(*this, {typeUInt32, typeSInt32, typeSInt16}, DirectUShort);
}

SInt64 CAEDescReader::GetLongLong() const
{
    if (descriptorType == typeSInt64)
        return ReadValue<SInt64>(*this);
    return GetLong();
}

Fixed CAEDescReader::GetFixed() const
{
    return ReadCascading(*this,
                         {typeFixed, typeIEEE64BitFloatingPoint, typeIEEE32BitFloatingPoint,
                          typeSInt32, typeSInt16},
                         DirectFixed);
}

double CAEDescReader::GetDouble() const
{
    return ReadCascading(*this,
                         {typeIEEE64BitFloatingPoint, typeIEEE32BitFloatingPoint, typeFixed,
                          typeSInt32, typeSInt16},
                         DirectDouble);
}

float CAEDescReader::GetFloat() const
{
    return ReadCascading(*this,
                         {typeIEEE32BitFloatingPoint, typeIEEE64BitFloatingPoint, typeFixed,
                          typeSInt32, typeSInt16},
                         DirectFloat);
}

bool CAEDescReader::GetBool() const
{
    return ReadCoercing(*this, typeBoolean, DirectBool);
}

DescType CAEDescReader::GetTypeType() const
{
    return ReadCoercing(*this, typeType,
                        DirectCode<typeType, typeEnumerated, typeAbsoluteOrdinal, typeProperty>);
}

DescType CAEDescReader::GetEnumeration() const
{
    return ReadCoercing(*this, typeEnumerated,
                        DirectCode<typeEnumerated, typeAbsoluteOrdinal, typeType>);
}

OSType CAEDescReader::GetSignature() const
{
    if (descriptorType == typeApplSignature)
        return ReadValue<OSType>(*this);
    CAEDesc coerced;
    try {
        CoerceTo(typeApplSignature, coerced);
    } catch (long status) {
        // A file reference may know the signature of the application it names; the file
        // layer's coercion decides. A file reference itself is not asked twice.
        if (status != errAECoercionFail || descriptorType == typeFSRef)
            throw;
        CAEDesc fileReference;
        CoerceTo(typeFSRef, fileReference);
        return fileReference.GetSignature();
    }
    if (coerced.GetType() != typeApplSignature)
        ThrowCoercionFail();
    return ReadValue<OSType>(coerced);
}

ProcessSerialNumber CAEDescReader::GetPSN() const
{
    ProcessSerialNumber process{};
    if (descriptorType == typeApplSignature) {
        // The first running process of that signature, in the Process Manager's order.
        const OSType signature = GetSignature();
        process = {0, kNoProcess};
        while (GetNextProcess(&process) == noErr) {
            ProcessInfoRec info{};
            info.processInfoLength = sizeof info;
            if (GetProcessInformation(&process, &info) == noErr && info.processSignature == signature)
                return process;
        }
        throw long(procNotFound);
    }
    ReadStruct(*this, typeProcessSerialNumber, &process);
    return process;
}

LongDateTime CAEDescReader::GetLongDateTime() const
{
    LongDateTime date = 0;
    ReadStruct(*this, typeLongDateTime, &date);
    return date;
}

void CAEDescReader::GetRGBColor(RGBColor* color) const
{
    if (color == nullptr)
        throw long(paramErr);
    SInt16 components[3];
    if (ReadShortsOfList(*this, components)) {
        *color = RGBColor{UInt16(components[0]), UInt16(components[1]), UInt16(components[2])};
        return;
    }
    ReadStruct(*this, typeRGBColor, color);
}

void CAEDescReader::GetQDRect(Rect* rect) const
{
    if (rect == nullptr)
        throw long(paramErr);
    SInt16 edges[4];  // left, top, right, bottom
    if (ReadShortsOfList(*this, edges)) {
        *rect = Rect{edges[1], edges[0], edges[3], edges[2]};
        return;
    }
    ReadStruct(*this, typeQDRectangle, rect);
}

void CAEDescReader::GetQDPoint(Point* point) const
{
    if (point == nullptr)
        throw long(paramErr);
    SInt16 coordinates[2];  // horizontal, vertical
    if (ReadShortsOfList(*this, coordinates)) {
        *point = Point{coordinates[1], coordinates[0]};
        return;
    }
    ReadStruct(*this, typeQDPoint, point);
}
