/*
 * Builds object specifiers, which are chains of "item of container" ending in a root, and checks
 * the functions that rewrite, shorten and resolve them. The small makers supply roots and
 * selectors, Specifier links one level to its container, and ContainerType reads a level back to
 * see what changed. Longer chains are built from the root inwards, so the innermost item is made
 * last. Failures arrive as thrown long status codes, both from the helpers here and from the
 * functions under test.
 */
#include "services/ObjectSpecifiers.h"

#include "MacToolboxLib/CFileSpec.h"

#include "AppleEvents/AEConstants.h"
#include "AppleEvents/AEObjects.h"
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

const DescType kWindow = FOUR_CHAR_CODE("cwin");

CAEDesc Number(SInt32 value)
{
    CAEDesc desc;
    desc.Set(typeSInt32, &value, sizeof value);
    return desc;
}

CAEDesc Ordinal(DescType ordinal)
{
    CAEDesc desc;
    desc.Set(typeAbsoluteOrdinal, &ordinal, sizeof ordinal);
    return desc;
}

// The array of five takes exactly a four-character literal and its terminator, so a code of
// another length doesn't compile.
CAEDesc Signature(const char (&code)[5])
{
    const OSType signature = FOUR_CHAR_CODE(code);
    CAEDesc desc;
    desc.Set(typeApplSignature, &signature, 4);
    return desc;
}

// "item <selector> of <container>" of class `wanted` by index.
CAEDesc Specifier(DescType wanted, const AEDesc& container, CAEDesc selector)
{
    CAEDesc result;
    CAEDesc from;
    // Works on a copy, since the container comes in as const and CreateObjSpecifier wants a
    // pointer it may change.
    from.Copy(&container);
    // The false keeps CreateObjSpecifier from disposing of its inputs. Both belong to CAEDesc
    // objects here, which dispose of them themselves.
    if (OSErr status = CreateObjSpecifier(wanted, &from, formAbsolutePosition, &selector, false, &result))
        throw long(status);
    return result;
}

// The container and class of one level.
DescType ContainerType(const AEDesc& specifier, DescType* wanted = nullptr)
{
    CAEDesc record;
    // A specifier's parts are read by keyword once it is coerced to a record. The wild card type
    // takes each part as it is, so its own type can be reported.
    record.CoerceTo(&specifier, typeAERecord);
    CAEDesc from(&record, keyAEContainer, typeWildCard);
    if (wanted)
        *wanted = CAEDesc(&record, keyAEDesiredClass, typeWildCard).GetTypeType();
    return from.descriptorType;
}

CAEDesc List(std::initializer_list<SInt32> items)
{
    CAEDesc list;
    // The list has to exist before items can be appended; with no items it remains an empty list,
    // which the tests use too.
    list.MakeList();
    for (SInt32 item : items)
        list.AppendItem(Number(item));
    return list;
}

}  // namespace

TEST(ObjectSpecifiers, ReplaceRoot)
{
    const CAEDesc app = Signature("MACS");
    CAEDesc nullDesc;
    // A null descriptor counts as a root without an application, so it is replaced even without
    // the last argument.
    EXPECT_TRUE(ReplaceObjectSpecifierRoot(nullDesc, app, false));
    EXPECT_EQ(nullDesc.descriptorType, typeApplSignature);

    CAEDesc address = Signature("ttxt");
    // A root that already names an application stays unless the last argument is true. With true
    // even an empty replacement is put in, which turns the address back into null.
    EXPECT_FALSE(ReplaceObjectSpecifierRoot(address, app, false));
    EXPECT_EQ(address.GetSignature(), FOUR_CHAR_CODE("ttxt"));
    EXPECT_TRUE(ReplaceObjectSpecifierRoot(address, CAEDesc::sEmpty, true));
    EXPECT_EQ(address.descriptorType, typeNull);

    CAEDesc window = Specifier(kWindow, CAEDesc::sEmpty, Number(1));
    // Here the root is the container of the window, not the value itself, so the specifier has to
    // be rebuilt around the new root.
    EXPECT_TRUE(ReplaceObjectSpecifierRoot(window, app, false));
    EXPECT_EQ(ContainerType(window), typeApplSignature);
    CAEDesc found;
    EXPECT_TRUE(GetObjectSpecifierApplication(window, found));
    EXPECT_EQ(found.GetSignature(), FOUR_CHAR_CODE("MACS"));
}

TEST(ObjectSpecifiers, ReplaceRootsInValue)
{
    ProcessSerialNumber psn{0, 77};
    CAEDesc process(&psn);
    CAEDesc ofProcess = Specifier(kWindow, process, Number(1));
    CAEDesc list;
    list.MakeList();
    list.AppendItem(ofProcess);
    list.AppendItem(Number(3));
    // True doesn't mean that anything was rewritten: the list holds a specifier, but its root is a
    // process and is kept. The plain number beside it is passed over.
    EXPECT_TRUE(ReplaceObjectSpecifierRootsInValue(list, Signature("MACS")));
    CAEDesc first;
    list.GetItem(1, first);
    EXPECT_EQ(ContainerType(first), typeProcessSerialNumber);  // left unchanged, answered true

    // User fields: only the values (even positions) are walked.
    CAEDesc fields;
    // Names and values alternate: "ref", window 2, "ref", 5. Only window 2 has a null root to fill
    // in.
    fields.MakeList();
    CAEDesc name;
    name.SetString("ref");
    fields.AppendItem(name);
    fields.AppendItem(Specifier(kWindow, CAEDesc::sEmpty, Number(2)));
    fields.AppendItem(name);
    fields.AppendItem(Number(5));
    CAEDesc record;
    record.MakeRecord();
    record.SetProperty(FOUR_CHAR_CODE("usrf"), fields);
    EXPECT_TRUE(ReplaceObjectSpecifierRootsInValue(record, Signature("MACS")));
    // Read back from the record, to show that the rewritten list was stored there and not just
    // changed in a copy.
    CAEDesc rewritten(&record, FOUR_CHAR_CODE("usrf"), typeWildCard);
    CAEDesc reference;
    rewritten.GetItem(2, reference);
    EXPECT_EQ(ContainerType(reference), typeApplSignature);
    // The assignment yields the variable itself, which lets the empty list be passed as a value
    // that may be changed. With no specifier in it the answer is false.
    EXPECT_FALSE(ReplaceObjectSpecifierRootsInValue(fields = List({}), Signature("MACS")));
}

TEST(ObjectSpecifiers, OutermostContainer)
{
    // window 1 of document 2 of application "MACS".
    CAEDesc document = Specifier(FOUR_CHAR_CODE("docu"), Signature("MACS"), Number(2));
    CAEDesc window = Specifier(kWindow, document, Number(1));
    CAEDesc outer;
    GetOutermostContainer(window, outer);
    EXPECT_EQ(outer.descriptorType, typeApplSignature);

    // Cuts the application off and leaves a null root in its place, so the chain is one level
    // shorter.
    RemoveOutermostContainer(window);  // window 1 of document 2
    DescType wanted = 0;
    EXPECT_EQ(ContainerType(window, &wanted), typeObjectSpecifier);
    // The outermost container is now the last specifier before the null root, hence document 2.
    GetOutermostContainer(window, outer);  // document 2 (null root)
    EXPECT_EQ(ContainerType(outer, &wanted), typeNull);
    EXPECT_EQ(wanted, FOUR_CHAR_CODE("docu"));

    // Removes document 2 in turn, and the window itself is left with a null root.
    RemoveOutermostContainer(window);  // window 1
    EXPECT_EQ(ContainerType(window, &wanted), typeNull);
    EXPECT_EQ(wanted, kWindow);

    // A value that is no specifier has no container to cut off and becomes null as a whole.
    CAEDesc plain = Number(4);
    RemoveOutermostContainer(plain);
    EXPECT_EQ(plain.descriptorType, typeNull);
}

TEST(ObjectSpecifiers, ResolveInValue)
{
    // Positions count from 1, and 0 means that nothing was found. The middle of an even count is
    // the lower one: 4 items give 2 and 6 give 3. Any is tried with a single item because the
    // choice would otherwise be random.
    const struct {
        CAEDesc list;
        CAEDesc selector;
        SInt32 index;
    } cases[] = {
        {List({10}), Ordinal(kAEMiddle), 1},
        {List({10, 20}), Ordinal(kAEMiddle), 1},
        {List({10, 20, 30}), Ordinal(kAEMiddle), 2},
        {List({10, 20, 30, 40}), Ordinal(kAEMiddle), 2},
        {List({10, 20, 30, 40, 50}), Ordinal(kAEMiddle), 3},
        {List({10, 20, 30, 40, 50, 60}), Ordinal(kAEMiddle), 3},
        {List({}), Ordinal(kAELast), 0},
        {List({10, 20}), Number(0), 0},
        {List({10, 20}), Number(3), 0},
        {List({10, 20}), Number(-1), 0},
        {List({10, 20}), Ordinal(kAEAll), 1},
        {List({10}), Ordinal(kAEAny), 1},
        {List({10, 20, 30}), Ordinal(kAELast), 3},
    };
    for (const auto& c : cases) {
        // The row is const and Specifier takes its selector by value, so a copy is made and moved
        // in.
        CAEDesc selector;
        selector.Copy(&c.selector);
        const CAEDesc specifier = Specifier(cObject, c.list, std::move(selector));
        CAEDesc result;
        // A start value that no row expects, which shows that index is written on failure too.
        SInt32 index = -9;
        EXPECT_EQ(ResolveObjectSpecifierInValue(specifier, result, index), c.index != 0);
        EXPECT_EQ(index, c.index);
        if (c.index)
            EXPECT_EQ(result.GetLong(), 10 * c.index);
        else
            EXPECT_EQ(result.descriptorType, typeObjectSpecifier);
    }
    // A list in place of the container is resolved for cObject; asking it for windows throws
    // instead of answering false.
    CAEDesc wrongClass = Specifier(kWindow, List({1}), Number(1));
    CAEDesc result;
    SInt32 index = 0;
    EXPECT_THROW(ResolveObjectSpecifierInValue(wrongClass, result, index), long);
}

TEST(ObjectSpecifiers, DeepChainsFromOutsideAreBounded)
{
    CAEDesc chain = Specifier(kWindow, CAEDesc::sEmpty, Number(1));
    // Goes a little past kMaxSpecifierDepth, enough to reach the limit while the chain can still
    // be built.
    for (int i = 0; i < kMaxSpecifierDepth + 5; ++i)
        chain = Specifier(kWindow, chain, Number(1));
    // The Apple Event Manager itself refuses descriptors nested much deeper.
    try {
        ReplaceObjectSpecifierRoot(chain, Signature("MACS"), false);
        FAIL();
    } catch (long error) {
        EXPECT_EQ(error, errAECorruptData);
    }
    // The same chain makes the version for whole values answer false, where the direct call above
    // throws.
    EXPECT_FALSE(ReplaceObjectSpecifierRootsInValue(chain, Signature("MACS")));
}

TEST(ObjectSpecifiers, RandomInRange)
{
    for (int i = 0; i < 50; ++i) {
        // Both bounds belong to the range, so equal bounds leave one possible result. The draws
        // below check the limits only, not that each value turns up.
        EXPECT_EQ(RandomInRange(5, 5), 5);
        const UInt16 r = RandomInRange(1, 3);
        EXPECT_GE(r, 1);
        EXPECT_LE(r, 3);
    }
}

TEST(ObjectSpecifiers, FinderSpecifierOfAFile)
{
    const auto folder = testsupport::MakeScratchFolder("finder");
    testsupport::WriteFileBytes(folder / "notes.txt", "x");
    CFileSpec file(QUrl::fromLocalFile(QString::fromStdString((folder / "notes.txt").string())));
    CAEDesc specifier;
    MakeFinderObjectSpecifier(file, specifier);
    DescType wanted = 0;
    ContainerType(specifier, &wanted);
    EXPECT_EQ(wanted, FOUR_CHAR_CODE("docf"));
    // Walk out to the disk.
    int levels = 1;
    CAEDesc level;
    level.Copy(&specifier);
    for (;;) {
        CAEDesc record;
        record.CoerceTo(&level, typeAERecord);
        CAEDesc from(&record, keyAEContainer, typeWildCard);
        // Read before the loop can end, so wanted is left with the class of the outermost level,
        // the disk.
        wanted = CAEDesc(&record, keyAEDesiredClass, typeWildCard).GetTypeType();
        if (from.descriptorType == typeNull)
            break;
        EXPECT_EQ(from.descriptorType, typeObjectSpecifier);
        // The container becomes the next level to look at. The check above makes sure it is a
        // specifier, which the coercion to a record relies on.
        level = std::move(from);
        ++levels;
    }
    EXPECT_EQ(wanted, FOUR_CHAR_CODE("cdis"));
    // The folder's path counts its root as one element, which stands for the disk, and the file
    // adds one more. A folder /a/b has three elements, giving four levels: file, b, a and disk.
    EXPECT_EQ(levels, int(std::distance(folder.begin(), folder.end())) + 1);
}
