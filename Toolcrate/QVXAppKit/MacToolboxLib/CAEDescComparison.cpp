// The predicates of CAEDescReader (is it text, a file, the undefined or missing value) and the
// equality of descriptors by value.

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/ToolboxCodes.h"
#include "MacToolboxLib/CAEDescReading.h"

#include "CarbonCore/MacErrors.h"

#include <cstring>
#include <string>

using namespace AEDescReading;

using namespace ToolboxCodes;

namespace {

constexpr DescType kUndefined = FOUR_CHAR_CODE("undf");
constexpr DescType kMissingValue = FOUR_CHAR_CODE("msng");

// True when the descriptor is the type code `code`; never throws.
bool IsTypeCode(const CAEDescReader& desc, DescType code)
{
    // A failure counts as "no": a coercion to typeType that throws, as it does for an empty
    // descriptor, ends in the handler and gives false.
    try {
        if (desc.GetType() == typeType)
            return desc.GetTypeType() == code;
        CAEDesc type;
        desc.CoerceTo(typeType, type);
        return type.GetTypeType() == code;
    } catch (...) {
        return false;
    }
}

// An object specifier naming a file by its name: want 'file', 'fss ' or 'alis', no container,
// key form 'name' and text (or a file URL) as the key data.
bool NamesFileByName(const CAEDescReader& specifier)
{
    // The coercion goes into a temporary, so the specifier itself stays as it was. Nothing is
    // caught here: a failure while taking it apart is thrown on through IsFile.
    CAEDesc record;
    record.CoerceTo(&specifier, typeAERecord);
    CAEDesc form, keyData, want, container;
    record.GetProperty(keyAEKeyForm, form, typeWildCard);
    record.GetProperty(keyAEKeyData, keyData, typeWildCard);
    record.GetProperty(keyAEDesiredClass, want, typeWildCard);
    record.GetProperty(keyAEContainer, container, typeWildCard);
    // The container counts as absent either when it has no data or when its type is 'null'. The
    // key form is read only after the wanted class and the container have passed.
    return IsOneOf(want.GetTypeType(), {cFile, typeFSS, typeAlias})
        && (!container.HasData() || container.GetType() == typeNull)
        && form.GetEnumeration() == formName
        && IsOneOf(keyData.GetType(), {typeChar, typeFileURL, typeIntlText, typeUTF8Text,
                                       typeStyledText, typeUnicodeText});
}

// Order matters: {1, 2} and {2, 1} already differ at index 1. Items are compared with operator==,
// so nested lists and records are followed to their full depth.
bool ListsEqual(const CAEDescReader& left, const CAEDescReader& right)
{
    const long count = left.CountItems();
    if (count != right.CountItems())
        return false;
    CAEDesc leftItem, rightItem;
    for (long index = 1; index <= count; ++index) {
        left.GetItem(index, leftItem, typeWildCard);
        right.GetItem(index, rightItem, typeWildCard);
        if (!(leftItem == rightItem))
            return false;
    }
    return true;
}

// Records are equal when they have as many fields and every field of the left one has an
// equal field of the same keyword in the right one, in whatever order.
bool RecordsEqual(const CAEDescReader& left, const CAEDescReader& right)
{
    // With equal counts and no keyword occurring twice, one pass over the left fields is enough;
    // the right record cannot hold an extra field.
    const long count = left.CountItems();
    if (count != right.CountItems())
        return false;
    CAEDesc leftField, rightField;
    for (long index = 1; index <= count; ++index) {
        const AEKeyword keyword = left.GetPropertyKeyword(index);
        DescType type;
        Size size;
        // Only the presence of the field is of interest; the type and size are not used. Asking
        // first makes a missing keyword mean "not equal", while any other failure is thrown.
        const OSErr present = AESizeOfKeyDesc(&right, keyword, &type, &size);
        if (present == errAEDescNotFound)
            return false;
        FailOSErr(present);
        left.GetProperty(keyword, leftField, typeWildCard);
        right.GetProperty(keyword, rightField, typeWildCard);
        if (!(leftField == rightField))
            return false;
    }
    return true;
}

bool DataEqual(const CAEDescReader& left, const CAEDescReader& right)
{
    const Size size = left.GetDataSize();
    if (size != right.GetDataSize())
        return false;
    // Two values without bytes are equal here, since operator== has already matched their types.
    if (size == 0)
        return true;
    std::string leftBytes(std::size_t(size), '\0'), rightBytes(std::size_t(size), '\0');
    left.GetData(leftBytes.data(), size);
    right.GetData(rightBytes.data(), size);
    return leftBytes == rightBytes;
}

// Both sides are converted to QString first, so the characters decide and not the stored bytes.
bool PlatformStringsEqual(const CAEDescReader& left, const CAEDescReader& right)
{
    QString leftString, rightString;
    left.GetString(leftString);
    right.GetString(rightString);
    return leftString == rightString;  // literal, case-sensitive
}

}  // namespace

bool CAEDescReader::IsText() const
{
    // The last two types count as text here but have no case in operator==, which compares them
    // through its general path.
    return IsOneOf(descriptorType, {typeChar, typeUnicodeText, typeUTF8Text, typeStyledText,
                                    typeIntlText, typeStyledUnicodeText, typeEncodedString});
}

bool CAEDescReader::IsFile() const
{
    // These types are settled by the type code alone; only an object specifier has to be taken
    // apart.
    if (IsOneOf(descriptorType, {typeFSS, typeFile, typeFSRef, typeAlias, typePOSIXFile,
                                 typeFileURL}))
        return true;
    return descriptorType == typeObjectSpecifier && NamesFileByName(*this);
}

bool CAEDescReader::IsUndefined() const
{
    return IsTypeCode(*this, kUndefined);
}

bool CAEDescReader::IsMissingValue() const
{
    return IsTypeCode(*this, kMissingValue);
}

bool CAEDescReader::operator==(const CAEDescReader& other) const
{
    // No coercion bridges different types: a typeSInt16 1 and a typeSInt32 1 are unequal, also as
    // items of lists or fields of records.
    if (descriptorType != other.descriptorType)
        return false;
    switch (descriptorType) {
    case typeSInt32:
    case typeSInt16: return GetLong() == other.GetLong();
    // Floating-point values follow the numeric rules and not their bit patterns: 0.0 equals -0.0,
    // and a NaN does not equal itself.
    case typeIEEE32BitFloatingPoint: return GetFloat() == other.GetFloat();
    case typeIEEE64BitFloatingPoint: return GetDouble() == other.GetDouble();
    case typeFixed: return GetFixed() == other.GetFixed();
    case typeType: return GetTypeType() == other.GetTypeType();
    case typeEnumerated: return GetEnumeration() == other.GetEnumeration();
    case typeApplSignature: return GetSignature() == other.GetSignature();
    case typeProcessSerialNumber: return GetPSN() == other.GetPSN();
    case typeBoolean:
    case typeTrue:
    case typeFalse: return GetBool() == other.GetBool();
    case typeChar:
    case typeStyledText:
    case typeIntlText:
    case typeUTF8Text:
    case typeUnicodeText: return PlatformStringsEqual(*this, other);
    case typeAEList: return ListsEqual(*this, other);
    case typeAERecord: return RecordsEqual(*this, other);
    default:
        break;
    }
    // Other types built like records are compared as plain records, because a comparison of their
    // bytes would make the order of the fields count.
    if (AECheckIsRecord(this) && AECheckIsRecord(&other)) {
        CAEDesc left, right;
        CoerceTo(typeAERecord, left);
        other.CoerceTo(typeAERecord, right);
        return RecordsEqual(left, right);
    }
    // Everything else is equal only byte for byte. File references and aliases end here too,
    // without a look at the items they lead to.
    return DataEqual(*this, other);
}
