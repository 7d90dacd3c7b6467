// AEResolve: turns an object specifier into the process's tokens, by the rules documented in
// AEObjectModel.h.

#include "AppleEvents/AEItemAccess.h"
#include "AppleEvents/AEObjectTables.h"

#include <algorithm>
#include <random>
#include <utility>

using namespace AEInternal;

namespace {

// Specifiers nest (containers, range boundaries, test operands); a specifier from another
// process can nest deeper than anything real, so the depth is bounded.
constexpr int kMaxNesting = 64;

// How the resolver holds a descriptor: a token it made (disposed of with AEDisposeToken), a
// token someone further up owns (the element under test, the range's container, the
// application), or a plain copy (a test operand's value, a view of a list item).
enum class Hold { Token, Borrowed, Copy };

// Move-only holder of one descriptor with the class of the object it stands for. The Hold recorded
// with it decides what the destructor does, so early returns in the resolver need no cleanup of
// their own. A wrong Hold shows up as a token disposed of twice or not at all.
class Held {
public:
    Held() = default;
    Held(const AEDesc& desc, DescType objectClass, Hold hold)
        : mDesc(desc), mClass(objectClass), mHold(hold)
    {
    }
    // The source is left with a null descriptor, so its destructor has nothing of the moved token
    // to dispose of.
    Held(Held&& other) noexcept : mDesc(other.mDesc), mClass(other.mClass), mHold(other.mHold)
    {
        AEInitializeDesc(&other.mDesc);
    }
    // Swapping hands the target's old descriptor to the source, together with the Hold that says
    // how to dispose of it. It goes when the source is destroyed: at once for a temporary, at the
    // end of its scope for a named Held.
    Held& operator=(Held&& other) noexcept
    {
        std::swap(mDesc, other.mDesc);
        std::swap(mClass, other.mClass);
        std::swap(mHold, other.mHold);
        return *this;
    }
    Held(const Held&) = delete;
    ~Held() { Drop(); }

    // Shares the descriptor without taking it over, so the result must not outlive the Held it was
    // borrowed from.
    static Held Borrow(const Held& other) { return {other.mDesc, other.mClass, Hold::Borrowed}; }

    const AEDesc& Desc() const { return mDesc; }
    AEDesc& Desc() { return mDesc; }
    DescType Class() const { return mClass; }
    Hold HoldKind() const { return mHold; }
    bool IsList() const { return mDesc.descriptorType == typeAEList; }

    // Gives up the descriptor: the caller now owns it.
    AEDesc Release()
    {
        // No disposal happens here, whatever the Hold. The null descriptor left behind keeps the
        // destructor from disposing of what the caller now owns.
        AEDesc desc = mDesc;
        AEInitializeDesc(&mDesc);
        return desc;
    }

    // Disposes of the descriptor after a copy of it was taken over elsewhere (put into a
    // list): the token lives on in the copy, so only the descriptor itself goes.
    void ForgetAfterCopy()
    {
        // A borrowed descriptor still belongs to its lender, so here it is just let go of.
        if (mHold != Hold::Borrowed)
            AEDisposeDesc(&mDesc);
        // Without this, Drop would go on to call AEDisposeToken for a token that the list now
        // owns.
        AEInitializeDesc(&mDesc);
    }

private:
    void Drop()
    {
        // Borrowed matches neither branch: its owner further up does the disposing.
        if (mHold == Hold::Token)
            AEDisposeToken(&mDesc);
        else if (mHold == Hold::Copy)
            AEDisposeDesc(&mDesc);
        AEInitializeDesc(&mDesc);
    }

    AEDesc mDesc{typeNull, nullptr};
    DescType mClass = typeNull;
    // An unfilled Held is an empty copy, so dropping it does not involve token disposal.
    Hold mHold = Hold::Copy;
};

// A descriptor disposed of at the end of its scope.
struct OwnedDesc : AEDesc {
    // Starting as null lets the destructor run even when the call meant to fill the descriptor was
    // not reached.
    OwnedDesc() : AEDesc{typeNull, nullptr} {}
    OwnedDesc(const OwnedDesc&) = delete;
    ~OwnedDesc() { AEDisposeDesc(this); }
};

// A specifier taken apart. The container and key data are descriptors of its own, released with
// the struct, so they stay usable while nested specifiers are being resolved.
struct Specifier {
    DescType desiredClass = typeNull;
    DescType keyForm = typeNull;
    OwnedDesc container;
    OwnedDesc keyData;
};

OSErr ReadCode(const AEDesc* record, AEKeyword keyword, DescType type, DescType& code)
{
    DescType actualType = 0;
    Size size = 0;
    OSErr err = AEGetKeyPtr(record, keyword, type, &actualType, &code, sizeof code, &size);
    // A result of another size would leave the code partly written, so it counts as a failed
    // coercion. Whatever the cause, the error is the same one; callers replace it with an error
    // that fits their record.
    return err == noErr && size == Size(sizeof code) ? noErr : OSErr(errAECoercionFail);
}

// A code read from an item as ReadCode reads it from a record.
OSErr CodeOf(const Item& item, DescType type, DescType& code)
{
    DescType actualType = 0;
    Size size = 0;
    OSErr err = ItemToPtr(item, type, &actualType, &code, sizeof code, &size);
    return err == noErr && size == Size(sizeof code) ? noErr : OSErr(errAECoercionFail);
}

// The four fields of a specifier, found in one walk over its record.
OSErr ReadSpecifier(const AEDesc* spec, Specifier& out)
{
    Body body;
    Section section;
    if (spec->descriptorType != typeObjectSpecifier ||
        ResolveSection(spec, Access::Keyed, body, section))
        return errAENotAnObjSpec;
    Lookup fields[4];
    fields[0].keyword = keyAEDesiredClass;
    fields[1].keyword = keyAEKeyForm;
    fields[2].keyword = keyAEContainer;
    fields[3].keyword = keyAEKeyData;
    // One call looks up all four keywords; each Lookup carries its own result, so a single missing
    // field is enough to refuse the specifier.
    FindItems(body, section, fields);
    for (const Lookup& field : fields)
        if (field.result != noErr)
            return errAENotAnObjSpec;
    // The fields are filled from left to right and a failure stops there, so after an error the
    // output may be partly filled and must not be used.
    if (CodeOf(fields[0].item, typeType, out.desiredClass) ||
        CodeOf(fields[1].item, typeEnumerated, out.keyForm) ||
        ItemToDesc(fields[2].item, typeWildCard, &out.container) ||
        ItemToDesc(fields[3].item, typeWildCard, &out.keyData))
        return errAENotAnObjSpec;
    return noErr;
}

// A container descriptor that stands for the application: none, or the application's address.
bool IsApplicationContainer(DescType type)
{
    // Only the type is tested. The address data is not compared with this process, so any of these
    // containers resolves to the application itself.
    switch (type) {
    case typeNull:
    case typeProcessSerialNumber:
    case typeApplicationBundleID:
    case typeKernelProcessID:
    case typeApplSignature:
    case typeApplicationURL:
    case typeTargetID:
        return true;
    default:
        return false;
    }
}

// A descriptor of text, as a name travels.
bool IsText(DescType type)
{
    return type == typeUTF8Text || type == typeUnicodeText || type == typeChar ||
        type == typeIntlText || type == typeStyledText;
}

// The 1-based position that index key data names among count elements. allElements is set
// for 'all ', which names no single position.
OSErr PositionFor(const AEDesc& keyData, long count, long& position, bool& allElements)
{
    // Two kinds of key data are understood: an ordinal such as first or last, and anything that
    // coerces to a 32-bit integer. Malformed data gives errAEIllegalIndex; a well-formed position
    // outside 1 to count gives errAENoSuchObject. Whose relies on that difference, since it takes
    // the second as "no match".
    allElements = false;
    position = 0;
    if (keyData.descriptorType == typeAbsoluteOrdinal) {
        DescType ordinal = 0;
        // The size is checked before the copy so that the ordinal is known to be filled
        // completely.
        if (AEGetDescDataSize(&keyData) != Size(sizeof ordinal))
            return errAEIllegalIndex;
        AEGetDescData(&keyData, &ordinal, sizeof ordinal);
        switch (ordinal) {
        case kAEAll:
            // The position stays 0 although the result is noErr, so callers have to test
            // allElements before they use the position.
            allElements = true;
            return noErr;
        case kAEFirst:
            position = 1;
            break;
        case kAELast:
            position = count;
            break;
        case kAEMiddle:
            // Rounds down to the earlier of two middle elements: 5 elements give 3, 4 give 2. With
            // none it gives 0, which the check below turns into errAENoSuchObject.
            position = (count + 1) / 2;
            break;
        case kAEAny:
            // The distribution needs a lower bound no greater than its upper one, so an empty
            // container must not reach it. The position then stays 0 and fails the check below.
            if (count > 0) {
                // Each thread seeds its generator once and keeps it, so threads need no lock and
                // later picks continue the same sequence.
                thread_local std::minstd_rand generator{std::random_device{}()};
                position = std::uniform_int_distribution<long>(1, count)(generator);
            }
            break;
        default:
            return errAEIllegalIndex;
        }
        // Also catches first and last of nothing: with a count of 0, first gives 1, which is
        // beyond the count, and last gives 0.
        return position >= 1 && position <= count ? noErr : OSErr(errAENoSuchObject);
    }
    OwnedDesc number;
    SInt32 index = 0;
    // Positions start at 1, so an index of 0 is malformed rather than merely out of range.
    if (AECoerceDesc(&keyData, typeSInt32, &number) != noErr ||
        AEGetDescData(&number, &index, sizeof index) != noErr ||
        AEGetDescDataSize(&number) != Size(sizeof index) || index == 0)
        return errAEIllegalIndex;
    // Negative indexes count from the end: among 5 elements, -1 gives 5 + 1 - 1 = 5 and -5 gives
    // 1, while -6 gives 0 and is refused. The sum is done in long long so that it has room where
    // long is 32 bits.
    const long long resolved = index < 0 ? count + 1LL + index : index;
    if (resolved < 1 || resolved > count)
        return errAENoSuchObject;
    position = long(resolved);
    return noErr;
}

// Puts a copy of the token at the end of the list; the list takes the token over.
OSErr Append(AEDesc& list, Held& token)
{
    // Index 0 means "after the last item". On failure the token has not been given up, and the
    // caller's Held still disposes of it.
    if (OSErr err = AEPutDesc(&list, 0, &token.Desc()))
        return err;
    token.ForgetAfterCopy();
    return noErr;
}

// Resolves one specifier for one AEResolve call. ResolveSpecifier reads the fields and resolves
// the container by recursion, then Apply chooses a method by key form; in the end tokens come from
// the application's accessors through CallAccessor. What a nested specifier means can depend on
// where it stands, and mExamined and mCurrent carry that context down the recursion.
class Resolver {
public:
    explicit Resolver(const ObjectCallbacks& callbacks) : mCallbacks(callbacks) {}

    OSErr ResolveSpecifier(const AEDesc& spec, Held& out);

private:
    OSErr ResolveObject(const AEDesc& desc, Held& out);
    OSErr Apply(DescType desiredClass, Held& container, DescType keyForm, const AEDesc& keyData,
                Held& out);
    OSErr ApplyToEach(DescType desiredClass, const Held& list, DescType keyForm,
                      const AEDesc& keyData, Held& out);
    OSErr PickFromList(Held& list, DescType keyForm, const AEDesc& keyData, Held& out);
    OSErr ByIndex(DescType desiredClass, const Held& container, const AEDesc& keyData,
                  Held& out);
    OSErr Range(DescType desiredClass, Held& container, const AEDesc& keyData, Held& out);
    OSErr BoundaryPosition(DescType desiredClass, Held& container, long count,
                           const AEDesc& boundary, long& position);
    OSErr Whose(DescType desiredClass, const Held& container, const AEDesc& test, Held& out);
    OSErr Evaluate(const AEDesc& test, bool& holds);
    OSErr Compare(const AEDesc& comparison, bool& holds);
    OSErr Operand(const AEDesc& desc, Held& out);
    OSErr Relative(const Specifier& spec, Held& out);

    OSErr Count(DescType desiredClass, const Held& container, long& count);
    OSErr Element(DescType desiredClass, const Held& container, long position, Held& out);
    OSErr Elements(DescType desiredClass, const Held& container, long first, long last,
                   Held& out);
    OSErr PositionOf(DescType desiredClass, const Held& container, long count,
                     const Held& token, long& position);
    OSErr CallAccessor(DescType desiredClass, const Held& container, DescType keyForm,
                       const AEDesc& keyData, Held& out);

    // Counts the nesting of specifiers and tests while it lives.
    class Nesting {
    public:
        // Specifiers and tests share one counter, so nesting that alternates between the two is
        // bounded as well. Counting down in the destructor covers the early returns.
        explicit Nesting(int& depth) : mDepth(depth) { ++mDepth; }
        ~Nesting() { --mDepth; }
        bool TooDeep() const { return mDepth > kMaxNesting; }

    private:
        int& mDepth;
    };

    // Kept by value, so the whole resolution works with the set it started with.
    ObjectCallbacks mCallbacks;
    // Points at a local of Whose and is set only while that element's test is evaluated; null
    // means no test is running.
    const Held* mExamined = nullptr;  // the element a whose test is looking at
    // Set by Range while it works out the two boundaries, then put back to the outer range's
    // container.
    const Held* mCurrent = nullptr;   // the container of the range being resolved
    int mDepth = 0;
};

// Containers are resolved before what they contain. For "word 3 of document 1" the outer specifier
// asks for the word; the recursion first gets a token for document 1 from the application, and
// that token is then the container in which word 3 is looked up.
OSErr Resolver::ResolveSpecifier(const AEDesc& spec, Held& out)
{
    Nesting nesting(mDepth);
    if (nesting.TooDeep())
        return errAENotAnObjSpec;
    Specifier fields;
    if (OSErr err = ReadSpecifier(&spec, fields))
        return err;
    // Has to come before the container is resolved: in a relative specifier that field holds the
    // object whose neighbour is wanted, not the object that contains it.
    if (fields.keyForm == formRelativePosition)
        return Relative(fields, out);
    Held container;
    if (OSErr err = ResolveObject(fields.container, container))
        return err;
    // The error is kept, because if the second attempt at the application fails too, the caller
    // gets the reason of this first one.
    const OSErr err = Apply(fields.desiredClass, container, fields.keyForm, fields.keyData, out);
    // A script writes every object it names inside a whose test as an element of the object
    // under test ("every document whose parent script is document 2" sends "document 2 of
    // it"); an element the object under test does not give is the application's.
    if (err != noErr && fields.container.descriptorType == typeObjectBeingExamined) {
        Held application(AEDesc{typeNull, nullptr}, typeNull, Hold::Borrowed);
        if (Apply(fields.desiredClass, application, fields.keyForm, fields.keyData, out) == noErr)
            return noErr;
    }
    return err;
}

// Turns a container field or a test operand into a held object. The application becomes a null
// descriptor, and the two placeholder types become borrowed views of the objects they stand for at
// this point of the recursion.
OSErr Resolver::ResolveObject(const AEDesc& desc, Held& out)
{
    if (IsApplicationContainer(desc.descriptorType)) {
        out = Held(AEDesc{typeNull, nullptr}, typeNull, Hold::Borrowed);
        return noErr;
    }
    switch (desc.descriptorType) {
    case typeObjectSpecifier:
        return ResolveSpecifier(desc, out);
    case typeObjectBeingExamined:
        // Outside a whose test there is no object under test, so the placeholder has nothing to
        // stand for.
        if (!mExamined)
            return errAENotAnObjSpec;
        out = Held::Borrow(*mExamined);
        return noErr;
    case typeCurrentContainer:
        if (!mCurrent)
            return errAENotAnObjSpec;
        out = Held::Borrow(*mCurrent);
        return noErr;
    default:
        return errAENotAnObjSpec;
    }
}

// Chooses how a key is applied. It may empty the container: a list passed in can have its tokens
// moved into the result, so a caller must not count on a list container afterwards.
OSErr Resolver::Apply(DescType desiredClass, Held& container, DescType keyForm,
                      const AEDesc& keyData, Held& out)
{
    if (container.IsList()) {
        // In "document 2 of (every document whose ...)" the key picks among the documents already
        // found, while in "word 2 of every document" it applies inside each one. The comparison of
        // classes tells the two apart.
        const bool sameClass = desiredClass == container.Class() || desiredClass == cObject;
        // Picking moves tokens out of the list, which is allowed only if this Held owns them. A
        // borrowed or copied list takes the other path, which leaves its tokens alone.
        if (sameClass && container.HoldKind() == Hold::Token &&
            (keyForm == formAbsolutePosition || keyForm == formRange))
            return PickFromList(container, keyForm, keyData, out);
        return ApplyToEach(desiredClass, container, keyForm, keyData, out);
    }
    // Index, range and test keys are worked out here by counting elements. The others, names among
    // them, go to the accessor as they are.
    switch (keyForm) {
    case formAbsolutePosition:
        return ByIndex(desiredClass, container, keyData, out);
    case formRange:
        return Range(desiredClass, container, keyData, out);
    case formTest:
        return Whose(desiredClass, container, keyData, out);
    default:
        return CallAccessor(desiredClass, container, keyForm, keyData, out);
    }
}

// Applies the key inside each element and collects the results in list order. Results are not
// flattened: "every word of every document" with two documents gives a list of two lists. An empty
// list gives an empty list, and the first failing element fails the whole call.
OSErr Resolver::ApplyToEach(DescType desiredClass, const Held& list, DescType keyForm,
                            const AEDesc& keyData, Held& out)
{
    long count = 0;
    if (OSErr err = AECountItems(&list.Desc(), &count))
        return err;
    AEDesc results;
    if (OSErr err = AECreateList(nullptr, 0, false, &results))
        return err;
    // Held as a token so that, if a later element fails, the tokens collected so far are disposed
    // of along with the list.
    Held collected(results, desiredClass, Hold::Token);
    for (long index = 1; index <= count; ++index) {
        AEDesc item;
        if (OSErr err = AEGetNthDesc(&list.Desc(), index, typeWildCard, nullptr, &item))
            return err;
        // A view of a token the list still owns: only the copy's bytes are ours.
        Held view(item, list.Class(), Hold::Copy);
        Held result;
        if (OSErr err = Apply(desiredClass, view, keyForm, keyData, result))
            return err;
        if (OSErr err = Append(collected.Desc(), result))
            return err;
    }
    out = std::move(collected);
    return noErr;
}

// Positions count within the list itself, and the application is not asked again. With matches A,
// B and C, index 2 gives B alone, and the range 2 thru 3 gives the list B, C.
OSErr Resolver::PickFromList(Held& list, DescType keyForm, const AEDesc& keyData, Held& out)
{
    long count = 0;
    if (OSErr err = AECountItems(&list.Desc(), &count))
        return err;
    long first = 0;
    long last = 0;
    bool allElements = false;
    if (keyForm == formAbsolutePosition) {
        if (OSErr err = PositionFor(keyData, count, first, allElements))
            return err;
        if (allElements) {
            // Every element is wanted, so the list itself becomes the result and no token has to
            // be copied.
            out = std::move(list);
            return noErr;
        }
        last = first;
    } else {
        OwnedDesc bounds[2];
        if (!AECheckIsRecord(&keyData) ||
            AEGetKeyDesc(&keyData, keyAERangeStart, typeWildCard, &bounds[0]) ||
            AEGetKeyDesc(&keyData, keyAERangeStop, typeWildCard, &bounds[1]))
            return errAEImpossibleRange;
        long positions[2] = {0, 0};
        for (int which = 0; which < 2; ++which) {
            const AEDesc* bound = &bounds[which];
            Specifier fields;
            // A boundary may be a bare index or a specifier holding one. From a specifier only the
            // key form and key data count here; its class and container are not consulted.
            if (bound->descriptorType == typeObjectSpecifier) {
                if (ReadSpecifier(bound, fields) || fields.keyForm != formAbsolutePosition)
                    return errAEImpossibleRange;
                bound = &fields.keyData;
            }
            if (OSErr err = PositionFor(*bound, count, positions[which], allElements))
                return err;
            if (allElements)
                return errAEImpossibleRange;
        }
        // Boundaries may come in either order: 4 thru 2 picks the same elements as 2 thru 4.
        first = std::min(positions[0], positions[1]);
        last = std::max(positions[0], positions[1]);
    }

    // The picked tokens move into the result and leave the list, which disposes of the others.
    // Until they have left it the result only holds copies, so a failure disposes of nothing
    // twice.
    AEDesc picked;
    if (OSErr err = AECreateList(nullptr, 0, false, &picked))
        return err;
    Held copies(picked, list.Class(), Hold::Copy);
    for (long index = first; index <= last; ++index) {
        AEDesc item;
        if (OSErr err = AEGetNthDesc(&list.Desc(), index, typeWildCard, nullptr, &item))
            return err;
        // The list takes a copy of the descriptor, so the item is disposed of whether or not the
        // call succeeded.
        OSErr err = AEPutDesc(&copies.Desc(), 0, &item);
        AEDisposeDesc(&item);
        if (err)
            return err;
    }
    // Deleting from the back keeps the remaining indexes valid, since removing an item moves the
    // later ones down by one.
    for (long index = last; index >= first; --index)
        AEDeleteItem(&list.Desc(), index);
    // A single position gives the bare token, while a range gives a list even when it covers one
    // element. Callers use IsList to tell one object from several.
    if (keyForm == formAbsolutePosition) {
        AEDesc single;
        if (OSErr err = AEGetNthDesc(&copies.Desc(), 1, typeWildCard, nullptr, &single))
            return err;
        out = Held(single, list.Class(), Hold::Token);
        return noErr;
    }
    // Only the Hold changes here: the same list, released as a copy, is now responsible for its
    // tokens.
    out = Held(copies.Release(), list.Class(), Hold::Token);
    return noErr;
}

OSErr Resolver::ByIndex(DescType desiredClass, const Held& container, const AEDesc& keyData,
                        Held& out)
{
    // Without a count callback an index cannot be turned into a position, so the accessor gets the
    // key data untouched and has to deal with ordinals and negative indexes itself.
    if (!mCallbacks.count)
        return CallAccessor(desiredClass, container, formAbsolutePosition, keyData, out);
    long count = 0;
    if (OSErr err = Count(desiredClass, container, count))
        return err;
    long position = 0;
    bool allElements = false;
    if (OSErr err = PositionFor(keyData, count, position, allElements))
        return err;
    // With a count of 0 this asks for 1 to 0, which gives an empty list and not an error.
    if (allElements)
        return Elements(desiredClass, container, 1, count, out);
    // By now the position lies within 1 to count, so the accessor does not see "last" or -1 but
    // the number it stands for.
    return Element(desiredClass, container, position, out);
}

// Reduces both boundaries to positions in the container and then makes a token for each element
// between them. Apply has already dealt with list containers, so this container is a single object
// and can be used repeatedly.
OSErr Resolver::Range(DescType desiredClass, Held& container, const AEDesc& keyData, Held& out)
{
    if (!mCallbacks.count)
        return errAEHandlerNotFound;
    OwnedDesc start;
    OwnedDesc stop;
    if (!AECheckIsRecord(&keyData) ||
        AEGetKeyDesc(&keyData, keyAERangeStart, typeWildCard, &start) ||
        AEGetKeyDesc(&keyData, keyAERangeStop, typeWildCard, &stop))
        return errAEImpossibleRange;
    long count = 0;
    if (OSErr err = Count(desiredClass, container, count))
        return err;
    // A boundary may contain a range of its own. Saving the outer container, and returning errors
    // only after it is back, keeps mCurrent from pointing at the wrong or a destroyed object.
    const Held* outerCurrent = mCurrent;
    mCurrent = &container;
    long first = 0;
    long last = 0;
    OSErr err = BoundaryPosition(desiredClass, container, count, start, first);
    if (err == noErr)
        err = BoundaryPosition(desiredClass, container, count, stop, last);
    mCurrent = outerCurrent;
    if (err)
        return err;
    // Reversed boundaries are accepted: with positions 5 and 2, elements 2 to 5 come back in
    // container order.
    return Elements(desiredClass, container, std::min(first, last), std::max(first, last), out);
}

// Finds the position of one end of a range. A number or ordinal gives it directly; a name or any
// other specifier has to be made into a token first and then looked for among the elements by
// comparison. A boundary that names several objects is refused.
OSErr Resolver::BoundaryPosition(DescType desiredClass, Held& container, long count,
                                 const AEDesc& boundary, long& position)
{
    bool allElements = false;
    if (IsText(boundary.descriptorType)) {
        // A text names its element by name: documents "a" thru "b".
        Held token;
        if (OSErr err = Apply(desiredClass, container, formName, boundary, token))
            return err;
        if (token.IsList())
            return errAEImpossibleRange;
        return PositionOf(desiredClass, container, count, token, position);
    }
    if (boundary.descriptorType != typeObjectSpecifier) {
        OSErr err = PositionFor(boundary, count, position, allElements);
        return err == noErr && allElements ? OSErr(errAEImpossibleRange) : err;
    }
    Specifier fields;
    if (OSErr err = ReadSpecifier(&boundary, fields))
        return err;
    const bool sameClass = fields.desiredClass == desiredClass || fields.desiredClass == cObject ||
        desiredClass == cObject;
    const DescType containerType = fields.container.descriptorType;
    // Here a null container means the range's own container, unlike in ResolveObject, where null
    // means the application.
    const bool inRangeContainer = containerType == typeNull || containerType == typeCurrentContainer;
    // The usual "documents 2 thru 4" ends here: the position follows from the count, without
    // making a token or comparing.
    if (sameClass && inRangeContainer && fields.keyForm == formAbsolutePosition) {
        OSErr err = PositionFor(fields.keyData, count, position, allElements);
        return err == noErr && allElements ? OSErr(errAEImpossibleRange) : err;
    }
    Held token;
    // A boundary directly in the range's container is applied to the object already held. One with
    // another container is resolved from its own specifier, which can still reach this container
    // through mCurrent.
    OSErr err = inRangeContainer
        ? Apply(sameClass ? desiredClass : fields.desiredClass, container, fields.keyForm,
                fields.keyData, token)
        : ResolveSpecifier(boundary, token);
    if (err == noErr && token.IsList())
        err = errAEImpossibleRange;
    if (err == noErr)
        err = PositionOf(desiredClass, container, count, token, position);
    // A boundary of another class counts only when it is one of the range's elements (a
    // script window among windows, as the object it names): anything else is no boundary.
    return err != noErr && !sameClass ? OSErr(errAEImpossibleRange) : err;
}

// Makes a token for each element in turn, evaluates the test with that element as the object under
// test, and keeps the tokens for which it holds. The others are disposed of as they go out of
// scope. No match gives an empty list with noErr.
OSErr Resolver::Whose(DescType desiredClass, const Held& container, const AEDesc& test,
                      Held& out)
{
    if (!mCallbacks.count)
        return errAEHandlerNotFound;
    long count = 0;
    if (OSErr err = Count(desiredClass, container, count))
        return err;
    AEDesc matches;
    if (OSErr err = AECreateList(nullptr, 0, false, &matches))
        return err;
    Held collected(matches, desiredClass, Hold::Token);
    for (long position = 1; position <= count; ++position) {
        Held element;
        if (OSErr err = Element(desiredClass, container, position, element))
            return err;
        // A test can contain a whose specifier with elements of its own, so the outer element is
        // put back before any result is looked at.
        const Held* outerExamined = mExamined;
        mExamined = &element;
        bool holds = false;
        OSErr err = Evaluate(test, holds);
        mExamined = outerExamined;
        if (err == errAENoSuchObject)
            holds = false;  // the test names something this element lacks
        else if (err)
            return err;
        if (holds) {
            // Appending empties the Held, so the end of the loop body does not dispose of a token
            // that now belongs to the list.
            if (OSErr appendErr = Append(collected.Desc(), element))
                return appendErr;
        }
    }
    out = std::move(collected);
    return noErr;
}

// Walks the tree of a test: comparisons are the leaves, and logical descriptors combine the
// results of their terms, which may be logical descriptors themselves.
OSErr Resolver::Evaluate(const AEDesc& test, bool& holds)
{
    Nesting nesting(mDepth);
    if (nesting.TooDeep())
        return errAEBadTestKey;
    holds = false;
    if (test.descriptorType == typeCompDescriptor)
        return Compare(test, holds);
    if (test.descriptorType != typeLogicalDescriptor)
        return errAEBadTestKey;

    DescType logic = 0;
    OwnedDesc terms;
    long count = 0;
    if (ReadCode(&test, keyAELogicalOperator, typeEnumerated, logic) ||
        AEGetKeyDesc(&test, keyAELogicalTerms, typeAEList, &terms) ||
        AECountItems(&terms, &count))
        return errAEBadTestKey;
    if (logic != kAEAND && logic != kAEOR && logic != kAENOT)
        return errAENoSuchLogical;
    // An empty list of terms has no defined result here, and NOT takes exactly one.
    if (count == 0 || (logic == kAENOT && count != 1))
        return errAEWrongNumberArgs;
    // The starting value is the answer if no term decides earlier: AND holds unless a term fails,
    // OR fails unless a term holds.
    holds = logic == kAEAND;
    for (long index = 1; index <= count; ++index) {
        OwnedDesc term;
        bool termHolds = false;
        if (AEGetNthDesc(&terms, index, typeWildCard, nullptr, &term))
            return errAEBadTestKey;
        // An error ends the whole test, even under NOT or OR. If a term names something the
        // element lacks, Whose therefore drops the element, also for a test of the form "not
        // (...)".
        if (OSErr err = Evaluate(term, termHolds))
            return err;
        if (logic == kAENOT) {
            holds = !termHolds;
        } else if (logic == kAEAND && !termHolds) {
            // Terms after the deciding one are not evaluated, so an object they name that does not
            // exist causes no error.
            holds = false;
            break;
        } else if (logic == kAEOR && termHolds) {
            holds = true;
            break;
        }
    }
    return noErr;
}

// Resolves both operands and leaves the comparison to the application's callback, which may get a
// token or a plain value on either side.
OSErr Resolver::Compare(const AEDesc& comparison, bool& holds)
{
    DescType relation = 0;
    OwnedDesc operands[2];
    if (ReadCode(&comparison, keyAECompOperator, typeEnumerated, relation) ||
        AEGetKeyDesc(&comparison, keyAEObject1, typeWildCard, &operands[0]) ||
        AEGetKeyDesc(&comparison, keyAEObject2, typeWildCard, &operands[1]))
        return errAEBadTestKey;
    if (!mCallbacks.compare)
        return errAEHandlerNotFound;
    Held first;
    Held second;
    if (OSErr err = Operand(operands[0], first))
        return err;
    if (OSErr err = Operand(operands[1], second))
        return err;
    Boolean result = false;
    if (OSErr err = mCallbacks.compare(relation, &first.Desc(), &second.Desc(), &result))
        return err;
    holds = result != 0;
    return noErr;
}

OSErr Resolver::Operand(const AEDesc& desc, Held& out)
{
    switch (desc.descriptorType) {
    case typeObjectSpecifier:
    case typeObjectBeingExamined:
    case typeCurrentContainer:
        return ResolveObject(desc, out);
    default: {
        AEDesc value;
        // The value is duplicated because the Held disposes of what it holds, while the original
        // belongs to the caller.
        if (OSErr err = AEDuplicateDesc(&desc, &value))
            return err;
        out = Held(value, desc.descriptorType, Hold::Copy);
        return noErr;
    }
    }
}

// Finds the object next to another one. Where the base can be located among its siblings, the
// neighbour is simply the position before or after it; otherwise the application's accessor gets
// the base object and the direction.
OSErr Resolver::Relative(const Specifier& spec, Held& out)
{
    Specifier base;
    // Stepping by position works only if the neighbour has the base's class, as in "document after
    // document 3", or any class is accepted. "Word after document 3" has no shared numbering, so
    // it goes to the accessor, as does a base that is itself relative.
    const bool positional = ReadSpecifier(&spec.container, base) == noErr &&
        base.keyForm != formRelativePosition &&
        (spec.desiredClass == base.desiredClass || spec.desiredClass == cObject);
    if (!positional) {
        // The accessor works out the neighbour of the base object itself.
        Held baseToken;
        if (OSErr err = ResolveObject(spec.container, baseToken))
            return err;
        if (baseToken.IsList())
            return errAENotASingleObject;
        return CallAccessor(spec.desiredClass, baseToken, formRelativePosition, spec.keyData,
                            out);
    }

    DescType direction = 0;
    if (spec.keyData.descriptorType != typeEnumerated ||
        AEGetDescDataSize(&spec.keyData) != Size(sizeof direction))
        return errAEBadKeyForm;
    AEGetDescData(&spec.keyData, &direction, sizeof direction);
    if (direction != kAENext && direction != kAEPrevious)
        return errAEBadKeyForm;
    if (!mCallbacks.count)
        return errAEHandlerNotFound;

    // When the specifier asks for any class, neighbours are still counted among elements of the
    // base's class, since the base's position is only meaningful there.
    const DescType elementClass = base.desiredClass;
    Held container;
    if (OSErr err = ResolveObject(base.container, container))
        return err;
    // With several containers there is no single sequence in which to step.
    if (container.IsList())
        return errAENotASingleObject;
    long count = 0;
    if (OSErr err = Count(elementClass, container, count))
        return err;
    long position = 0;
    bool allElements = false;
    // An index gives the position by arithmetic. Other forms need the base as a token, which is
    // then searched for among the elements.
    if (base.keyForm == formAbsolutePosition) {
        if (OSErr err = PositionFor(base.keyData, count, position, allElements))
            return err;
        if (allElements)
            return errAENotASingleObject;
    } else {
        Held baseToken;
        if (OSErr err = Apply(elementClass, container, base.keyForm, base.keyData, baseToken))
            return err;
        if (baseToken.IsList())
            return errAENotASingleObject;
        if (OSErr err = PositionOf(elementClass, container, count, baseToken, position))
            return err;
    }
    // With 5 documents, the one before document 2 is 1, while the one after document 5 would be 6
    // and gives errAENoSuchObject; stepping does not wrap around.
    const long neighbour = direction == kAENext ? position + 1 : position - 1;
    if (neighbour < 1 || neighbour > count)
        return errAENoSuchObject;
    return Element(elementClass, container, neighbour, out);
}

// The callback must be installed, which callers check first. A negative answer becomes an error
// here, so the loops and position arithmetic can rely on a count of 0 or more.
OSErr Resolver::Count(DescType desiredClass, const Held& container, long& count)
{
    count = 0;
    if (OSErr err = mCallbacks.count(desiredClass, container.Class(), &container.Desc(), &count))
        return err;
    return count < 0 ? OSErr(errAENegativeCount) : noErr;
}

// Asks the accessor for one element by its 1-based position, written as typeSInt32 key data that
// lives just for the call.
OSErr Resolver::Element(DescType desiredClass, const Held& container, long position, Held& out)
{
    const SInt32 index = SInt32(position);
    AEDesc keyData;
    if (OSErr err = AECreateDesc(typeSInt32, &index, sizeof index, &keyData))
        return err;
    OSErr err = CallAccessor(desiredClass, container, formAbsolutePosition, keyData, out);
    AEDisposeDesc(&keyData);
    return err;
}

// Both ends are included, and the result is a list even for one element. If first is greater than
// last, the list is empty.
OSErr Resolver::Elements(DescType desiredClass, const Held& container, long first, long last,
                         Held& out)
{
    AEDesc list;
    if (OSErr err = AECreateList(nullptr, 0, false, &list))
        return err;
    Held collected(list, desiredClass, Hold::Token);
    for (long position = first; position <= last; ++position) {
        Held element;
        if (OSErr err = Element(desiredClass, container, position, element))
            return err;
        if (OSErr err = Append(collected.Desc(), element))
            return err;
    }
    out = std::move(collected);
    return noErr;
}

// Searches from the front, making a token for each element and asking the application whether it
// equals the given one; finding the fourth element takes four accessor and four compare calls. The
// first equal element wins. The position is meaningful only with noErr.
OSErr Resolver::PositionOf(DescType desiredClass, const Held& container, long count,
                           const Held& token, long& position)
{
    if (!mCallbacks.compare)
        return errAEHandlerNotFound;
    for (position = 1; position <= count; ++position) {
        Held element;
        if (OSErr err = Element(desiredClass, container, position, element))
            return err;
        Boolean same = false;
        if (OSErr err = mCallbacks.compare(kAEEquals, &element.Desc(), &token.Desc(), &same))
            return err;
        if (same)
            return noErr;
    }
    position = 0;
    return errAENoSuchObject;
}

// The single place where accessors are called and new tokens enter the resolver.
OSErr Resolver::CallAccessor(DescType desiredClass, const Held& container, DescType keyForm,
                             const AEDesc& keyData, Held& out)
{
    // The accessor is chosen by the type of the container's token, not by its object class; the
    // class is passed along as an argument. A null descriptor thus finds the accessors for
    // elements of the application.
    auto installed = AccessorFor(desiredClass, container.Desc().descriptorType);
    if (!installed)
        return errAEAccessorNotFound;
    AEDesc token{typeNull, nullptr};
    OSErr err = installed->accessor(desiredClass, &container.Desc(), container.Class(), keyForm,
                                    &keyData, &token, installed->refcon);
    // After an error, whatever the accessor left in the descriptor is released as plain data and
    // not as a token.
    if (err) {
        AEDisposeDesc(&token);
        return err;
    }
    out = Held(token, desiredClass, Hold::Token);
    return noErr;
}

}  // namespace

// Entry point: runs a new Resolver over the specifier and hands the resulting token to the caller,
// who then has to dispose of it. The result may be a list of tokens.
OSErr AEResolve(const AEDesc* objectSpecifier, short /*callbackFlags*/, AEDesc* theToken)
{
    if (!objectSpecifier || !theToken)
        return paramErr;
    // Cleared before the first check that can fail on the specifier, so from here on an error
    // leaves the caller with a null descriptor.
    AEInitializeDesc(theToken);
    // A null descriptor for the application is accepted as a container further in, but not as the
    // specifier itself.
    if (objectSpecifier->descriptorType != typeObjectSpecifier)
        return errAENotAnObjSpec;
    Resolver resolver(CurrentObjectCallbacks());
    Held token;
    if (OSErr err = resolver.ResolveSpecifier(*objectSpecifier, token))
        return err;
    *theToken = token.Release();
    return noErr;
}
