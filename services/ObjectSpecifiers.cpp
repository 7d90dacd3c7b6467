/*
 * Rewrites, reads and builds object specifiers one level at a time. The exported functions start
 * recursive walkers at depth 0; a walker opens a level, recurses into its container and acts at or
 * near the root. Level holds copies, so an edit reaches the caller's descriptor only as Close
 * rebuilds the levels on the way back out, innermost first. Building a Finder specifier goes the
 * other way, from the disk towards the file.
 */
#include "services/ObjectSpecifiers.h"

#include "MacToolboxLib/CFileSpec.h"

#include "AppleEvents/AEConstants.h"
#include "AppleEvents/AEObjects.h"
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "Files/FileHelpers.h"

#include <mutex>
#include <random>
#include <vector>

namespace {

constexpr DescType kClassDisk = FOUR_CHAR_CODE("cdis");
constexpr DescType kClassFolder = FOUR_CHAR_CODE("cfol");
constexpr DescType kClassApplicationFile = FOUR_CHAR_CODE("appf");
constexpr DescType kClassDocumentFile = FOUR_CHAR_CODE("docf");
constexpr AEKeyword kUserFields = FOUR_CHAR_CODE("usrf");

void Fail(OSErr status)
{
    if (status != noErr)
        throw long(status);
}

// Depths 0 to 64 pass and 65 throws: in ReplaceRoot, a chain of 64 objects has its root at depth
// 64 and is accepted, while one more object is refused.
void CheckDepth(int depth)
{
    if (depth > kMaxSpecifierDepth)
        throw long(errAECorruptData);
}

// Empties an output descriptor: no data, type 'null'.
void Empty(CAEDesc& desc)
{
    desc.Free();
    desc.descriptorType = typeNull;
    desc.dataHandle = nullptr;
}

bool IsNullRoot(const AEDesc& desc)
{
    return desc.descriptorType == typeNull || !desc.dataHandle;
}

void CopyInto(const AEDesc& source, CAEDesc& target)
{
    // Copying onto itself must stop here, because emptying the target would destroy the source
    // before it is duplicated.
    if (&source == static_cast<const AEDesc*>(&target))
        return;
    Empty(target);
    if (!IsNullRoot(source))
        Fail(AEDuplicateDesc(&source, &target));
}

bool IsApplicationAddress(DescType type)
{
    return type == typeApplicationURL || type == typeApplicationBundleID
        || type == typeProcessSerialNumber || type == typeApplSignature;
}

// One level of a chain: the specifier as a record, and its container.
struct Level {
    CAEDesc record;
    CAEDesc container;

    explicit Level(const AEDesc& specifier)
    {
        if (!specifier.dataHandle)
            throw long(errAECoercionFail);
        // As a record, the specifier can be read and changed by key. The wildcard keeps the
        // container's own type, on which the walkers branch.
        Fail(AECoerceDesc(&specifier, typeAERecord, &record));
        Fail(AEGetKeyDesc(&record, keyAEContainer, typeWildCard, &container));
    }

    // Writes the (changed) container back and makes `specifier` the level again.
    void Close(CAEDesc& specifier)
    {
        Fail(AEPutKeyDesc(&record, keyAEContainer, &container));
        if (!record.dataHandle)
            throw long(errAECoercionFail);
        // The new specifier is finished before the old one is emptied, so a failed coercion throws
        // with the caller's descriptor intact.
        CAEDesc rebuilt;
        Fail(AECoerceDesc(&record, typeObjectSpecifier, &rebuilt));
        Empty(specifier);
        specifier.Aquire(rebuilt);
    }
};

// Recurses to the root, replaces it there, and rebuilds the enclosing levels as the calls return.
// False means that nothing was replaced, and then no level is closed.
bool ReplaceRoot(CAEDesc& specifier, const AEDesc& root, bool replaceApplication, int depth)
{
    CheckDepth(depth);
    const DescType type = specifier.descriptorType;
    if (type == typeNull) {
        CopyInto(root, specifier);
        return true;
    }
    if (IsApplicationAddress(type) || type == FOUR_CHAR_CODE("scpt")) {
        if (!replaceApplication)
            return false;
        CopyInto(root, specifier);
        return true;
    }
    if (type != typeObjectSpecifier)
        return false;
    Level level(specifier);
    if (!ReplaceRoot(level.container, root, replaceApplication, depth + 1))
        return false;
    level.Close(specifier);
    return true;
}

bool ReplaceRootsInValue(CAEDesc& value, const AEDesc& root, int depth);

// Walks the items of a list; true when one changed (and was written back).
bool ReplaceRootsInListItems(CAEDesc& list, const AEDesc& root, int depth, long step)
{
    long count = 0;
    Fail(AECountItems(&list, &count));
    bool changed = false;
    // The step is also the first index: step 1 visits items 1, 2, 3 and so on, while step 2 on a
    // list of four visits items 2 and 4 only.
    for (long i = step; i <= count; i += step) {
        CAEDesc item;
        Fail(AEGetNthDesc(&list, i, typeWildCard, nullptr, &item));
        if (ReplaceRootsInValue(item, root, depth + 1)) {
            // Putting at an existing index replaces that item, so the count read before the loop
            // stays right.
            Fail(AEPutDesc(&list, i, &item));
            changed = true;
        }
    }
    return changed;
}

// Items come out as copies, so a changed one must be put back here; true tells the caller to do
// the same one level up.
bool ReplaceRootsInValue(CAEDesc& value, const AEDesc& root, int depth)
{
    CheckDepth(depth);
    switch (value.descriptorType) {
    case typeObjectSpecifier:
        ReplaceRoot(value, root, false, depth);
        return true;
    case typeAEList: {
        long count = 0;
        Fail(AECountItems(&value, &count));
        return count >= 1 && ReplaceRootsInListItems(value, root, depth, 1);
    }
    case typeAERecord:
    case typeAppleEvent: {
        long count = 0;
        Fail(AECountItems(&value, &count));
        if (count < 1)
            return false;
        bool changed = false;
        for (long i = 1; i <= count; ++i) {
            AEKeyword keyword = 0;
            DescType actualType = 0;
            Size actualSize = 0;
            Fail(AEGetNthPtr(&value, i, typeWildCard, &keyword, &actualType, nullptr, 0, &actualSize));
            CAEDesc item;
            // In a user-field list only the even-numbered items are walked. A value under this
            // keyword that is not a list is skipped.
            if (keyword == kUserFields) {
                Fail(AEGetParamDesc(&value, keyword, typeWildCard, &item));
                if (item.descriptorType == typeAEList && ReplaceRootsInListItems(item, root, depth, 2)) {
                    Fail(AEPutParamDesc(&value, keyword, &item));
                    changed = true;
                }
                continue;
            }
            Fail(AEGetParamDesc(&value, keyword, typeWildCard, &item));
            if (ReplaceRootsInValue(item, root, depth + 1)) {
                Fail(AEPutParamDesc(&value, keyword, &item));
                changed = true;
            }
        }
        return changed;
    }
    default:
        return false;
    }
}

// Follows the containers without closing a level, so the specifier is only read. When the root is
// something else, such as null or a script, the address is left as it was.
bool GetApplication(const AEDesc& specifier, CAEDesc& address, int depth)
{
    CheckDepth(depth);
    if (IsApplicationAddress(specifier.descriptorType)) {
        CopyInto(specifier, address);
        return true;
    }
    if (specifier.descriptorType != typeObjectSpecifier)
        return false;
    Level level(specifier);
    return GetApplication(level.container, address, depth + 1);
}

// With a null root, 'a of b' becomes 'a': the call for b finds a null container and empties b, and
// a is closed around that null. With an application root, only the application is emptied and both
// objects stay.
void RemoveOutermost(CAEDesc& specifier, int depth)
{
    CheckDepth(depth);
    if (specifier.descriptorType != typeObjectSpecifier) {
        Empty(specifier);
        return;
    }
    Level level(specifier);
    if (!IsNullRoot(level.container)) {
        RemoveOutermost(level.container, depth + 1);
        level.Close(specifier);
    } else {
        Empty(specifier);
    }
}

void GetOutermost(const AEDesc& specifier, CAEDesc& container, int depth)
{
    CheckDepth(depth);
    if (specifier.descriptorType == typeObjectSpecifier) {
        Level level(specifier);
        if (!IsNullRoot(level.container)) {
            GetOutermost(level.container, container, depth + 1);
            return;
        }
    }
    CopyInto(specifier, container);
}

// Works from the inside out: the container is evaluated first and becomes the value this level
// picks from. For item 2 of item 3 of a list, the inner call picks item 3 and the outer one item 2
// of that. The outer level overwrites the inner index.
bool Resolve(const AEDesc& specifier, CAEDesc& result, SInt32& index, int depth)
{
    CheckDepth(depth);
    if (specifier.descriptorType != typeObjectSpecifier) {
        CopyInto(specifier, result);
        index = 0;
        return false;
    }
    Level level(specifier);
    CAEDesc value;
    Resolve(level.container, value, index, depth + 1);

    CAEDesc want;
    Fail(AEGetKeyDesc(&level.record, keyAEDesiredClass, typeWildCard, &want));
    if (want.GetTypeType() != cObject)
        throw long(errAEWrongDataType);
    CAEDesc form;
    Fail(AEGetKeyDesc(&level.record, keyAEKeyForm, typeWildCard, &form));
    const DescType keyForm = form.GetTypeType();
    CAEDesc selector;
    Fail(AEGetKeyDesc(&level.record, keyAEKeyData, typeWildCard, &selector));
    long count = 0;
    Fail(AECountItems(&value, &count));
    if (keyForm != formAbsolutePosition)
        throw long(errAEWrongDataType);

    long wanted = 0;
    bool known = true;
    if (selector.descriptorType == typeSInt32 || selector.descriptorType == typeSInt16) {
        wanted = selector.GetLong();
    } else if (selector.descriptorType == typeAbsoluteOrdinal) {
        switch (selector.GetTypeType()) {
        case kAEFirst:
        case kAEAll: wanted = 1; break;
        case kAELast: wanted = count; break;
        case kAEMiddle: wanted = (count + 1) / 2; break; // as the language counts: 3 of 5, 2 of 4
        // An empty list gives 1, which is beyond the count and so fails the range test;
        // RandomInRange is not asked for a range from 1 to 0.
        case kAEAny: wanted = count <= 0 ? 1 : RandomInRange(1, UInt16(count)); break;
        default: known = false; break;
        }
    } else {
        known = false;
    }
    // Unknown ordinals, other selector types and negative indexes end up below as unresolved
    // rather than as errors.
    if (known && wanted >= 1 && wanted <= count) {
        Empty(result);
        Fail(AEGetNthDesc(&value, wanted, typeWildCard, nullptr, &result));
        index = SInt32(wanted);
        return true;
    }
    CopyInto(specifier, result);
    index = 0;
    return false;
}

}  // namespace

bool ReplaceObjectSpecifierRoot(CAEDesc& specifier, const AEDesc& root, bool replaceApplication)
{
    return ReplaceRoot(specifier, root, replaceApplication, 0);
}

bool ReplaceObjectSpecifierRootsInValue(CAEDesc& value, const AEDesc& root)
{
    try {
        return ReplaceRootsInValue(value, root, 0);
    } catch (...) {
        return false;
    }
}

bool GetObjectSpecifierApplication(const AEDesc& specifier, CAEDesc& address)
{
    return GetApplication(specifier, address, 0);
}

void RemoveOutermostContainer(CAEDesc& specifier)
{
    RemoveOutermost(specifier, 0);
}

void GetOutermostContainer(const AEDesc& specifier, CAEDesc& container)
{
    GetOutermost(specifier, container, 0);
}

bool ResolveObjectSpecifierInValue(const AEDesc& specifier, CAEDesc& result, SInt32& index)
{
    return Resolve(specifier, result, index, 0);
}

void MakeFinderObjectSpecifier(CFileSpec file, CAEDesc& result)
{
    std::vector<CFileSpec> chain;
    CFileSpec item = file;
    for (;;) {
        chain.insert(chain.begin(), item);
        FSRef parent{};
        Fail(FSGetParentRef(&item, &parent));
        if (!FSRefValid(&parent))
            break;
        item = parent;
    }
    Empty(result);
    bool first = true;
    for (const CFileSpec& level : chain) {
        // The document class is the fallback, so a bundle that is not an application gets it as
        // well.
        DescType itemClass = kClassDocumentFile;
        if (first)
            itemClass = kClassDisk;
        else if (level.IsApplication())
            itemClass = kClassApplicationFile;
        else if (level.IsFolder() && !level.IsBundle())
            itemClass = kClassFolder;
        first = false;

        CAEDesc container;
        // The specifier built so far becomes the container of the next one; the first pass starts
        // from null. A disk, a folder and a file take three passes.
        container.Aquire(result);
        Empty(result);
        const TCLString name = level.GetDisplayName();
        CAEDesc nameDesc;
        Fail(AECreateDesc(typeUnicodeText, name.data(), Size(name.size() * sizeof(char16_t)), &nameDesc));
        Fail(CreateObjSpecifier(itemClass, &container, formName, &nameDesc, false, &result));
    }
}

UInt16 RandomInRange(UInt16 low, UInt16 high)
{
    static std::mutex mutex;
    static std::minstd_rand generator(std::random_device{}());
    UInt32 r;
    {
        std::lock_guard guard(mutex);
        r = UInt32(generator()) & 0xFFFF;
    }
    const long span = long(high) - long(low) + 1;
    // Scales the 16-bit number to the span. From 1 to 6 the span is 6: 0 gives 1, and 65535 gives
    // 1 + 393210 / 65536 = 1 + 5 = 6, so the upper end is reached but not passed.
    return UInt16(long(low) + long(r) * span / 65536);
}
