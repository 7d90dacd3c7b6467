// The owning descriptor: construction, setting, hand-over and in-place coercion, and the
// process-wide constant descriptors.

#include "MacToolboxLib/CAEDesc.h"

#include "MacToolboxLib/FileURLDesc.h"
#include "MacToolboxLib/SHandleStateKeeper.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "Files/FileCoercions.h"

#include <cassert>

// Built in this order when the library loads; a failure to make either Boolean is thrown out
// of the library's initialisation.
const CAEDesc CAEDesc::sTrue(true);
const CAEDesc CAEDesc::sFalse(false);
const CAEDesc CAEDesc::sEmpty;
// Every user of this library gets the file-type coercions (aliases, references, file URLs).
static const OSErr sFileCoercions = Files::InstallFileCoercionHandlers();

namespace {

// Only a 'null' descriptor is nothing. A descriptor of another type without data bytes is a
// value all the same: an empty text, an empty list's worth of bytes.
bool IsEmptyValue(const AEDesc& desc)
{
    return desc.descriptorType == typeNull;
}

// The owning coercions never fail on a value without data: the platform makes what it can of
// it (an empty text of another text type); what it cannot make leaves the result empty.
OSErr CoerceValue(const AEDesc* source, DescType type, AEDesc* result)
{
    const OSErr status = AECoerceDesc(source, type, result);
    if (status != noErr && source->dataHandle == nullptr) {
        AEInitializeDesc(result);
        return noErr;
    }
    return status;
}

}  // namespace

CAEDesc::CAEDesc(bool value)
{
    const UInt8 byte = value ? 1 : 0;
    FailOSErr(AECreateDesc(typeBoolean, &byte, 1, this));
}

CAEDesc::CAEDesc(DescType type, Handle data)
{
    Set(type, data);
}

CAEDesc::CAEDesc(const AEDesc* container, AEKeyword keyword, DescType type)
{
    if (container == nullptr)
        throw long(paramErr);
    FailOSErr(AEGetParamDesc(container, keyword, type, this));
}

CAEDesc::CAEDesc(const ProcessSerialNumber* process)
{
    if (process == nullptr)
        throw long(paramErr);
    FailOSErr(AECreateDesc(typeProcessSerialNumber, process, sizeof(ProcessSerialNumber), this));
}

CAEDesc::CAEDesc(ConstStr255Param pascal)
{
    if (pascal == nullptr)
        throw long(paramErr);
    FailOSErr(AECreateDesc(typeChar, pascal + 1, pascal[0], this));
}

CAEDesc::CAEDesc(CAEDesc&& other) noexcept
{
    Aquire(other);
}

CAEDesc& CAEDesc::operator=(CAEDesc&& other) noexcept
{
    Aquire(other);
    return *this;
}

CAEDesc::~CAEDesc()
{
    if (dataHandle != nullptr)
        AEDisposeDesc(this);
}

void CAEDesc::Free()
{
    if (dataHandle != nullptr)
        AEDisposeDesc(this);
}

void CAEDesc::Set(DescType type, const void* bytes, Size length)
{
    Free();
    FailOSErr(AECreateDesc(type, bytes, length, this));
}

void CAEDesc::Set(DescType type, Handle data)
{
    SHandleStateKeeper keeper(data);
    Free();
    if (data == nullptr)
        FailOSErr(AECreateDesc(type, nullptr, 0, this));
    else
        FailOSErr(AECreateDesc(type, *data, GetHandleSize(data), this));
}

void CAEDesc::Copy(const AEDesc* source)
{
    if (source == this)
        return;
    Free();
    AEInitializeDesc(this);
    // Only a 'null' descriptor is nothing to copy. An empty text carries no data bytes, yet its
    // copy is an empty text, not a missing value.
    if (source == nullptr || source->descriptorType == typeNull)
        return;
    FailOSErr(AEDuplicateDesc(source, this));
}

void CAEDesc::Aquire(CAEDesc& other)
{
    if (&other == this)
        return;
    Free();
    descriptorType = other.descriptorType;
    dataHandle = other.dataHandle;
    AEInitializeDesc(&other);
}

void CAEDesc::MakeList()
{
    Free();
    FailOSErr(AECreateList(nullptr, 0, false, this));
}

void CAEDesc::MakeRecord()
{
    Free();
    FailOSErr(AECreateList(nullptr, 0, true, this));
}

void CAEDesc::SetString(const QString& string)
{
    Free();
    AEInitializeDesc(this);
    if (string.isNull())
        return;
    // QString keeps its text as UTF-16 in the machine's byte order, the form 'utxt' holds.
    FailOSErr(AECreateDesc(typeUnicodeText, string.utf16(),
                           Size(string.size()) * Size(sizeof(UniChar)), this));
}

void CAEDesc::SetCFURL(const QUrl& url)
{
    Free();
    FailOSErr(FURLCreateDescFromCFURL(url, this));
}

void CAEDesc::CoerceTo(DescType type)
{
    if (descriptorType == type)
        return;
    CAEDesc coerced;
    if (!IsEmptyValue(*this))
        FailOSErr(CoerceValue(this, type, &coerced));
    Aquire(coerced);
}

void CAEDesc::CoerceTo(const AEDesc* source, DescType type)
{
    assert(source != nullptr);
    if (source == this) {
        // Freeing first would destroy the source: coerce into a temporary instead.
        CAEDesc coerced;
        coerced.CoerceTo(source, type);
        Aquire(coerced);
        return;
    }
    Free();
    AEInitializeDesc(this);
    if (IsEmptyValue(*source))
        return;
    FailOSErr(CoerceValue(source, type, this));
}
