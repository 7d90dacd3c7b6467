// Resolving object specifiers against a small object tree: an application with folders, each
// with a name, an ID and notes. Tokens carry a serial number so that the tests can check that
// every token the resolver makes is disposed of exactly once, also when resolution fails.

#include "AETestSupport.h"

#include "AppleEvents/AEConstants.h"
#include "AppleEvents/AEObjectModel.h"
#include "AppleEvents/AEObjects.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace aetest;

namespace {

// The codes of the small object model. They need to agree between the accessors, the count
// callback and the specifiers built below.
constexpr DescType cFolder = FOUR_CHAR_CODE("fold");
constexpr DescType cNote = FOUR_CHAR_CODE("note");
// A kind of folder: the same folders, named as objects of a class of their own.
constexpr DescType cSharedFolder = FOUR_CHAR_CODE("shfd");
// A four-character code, so the two letters are padded with two spaces.
constexpr DescType pID = FOUR_CHAR_CODE("ID  ");
// The descriptor type of the tokens. Accessors are looked up by class and container type, so
// NoteAccessor is installed under this type.
constexpr DescType typeTestToken = FOUR_CHAR_CODE("TTok");

struct Folder {
    std::string name;
    // Far from the 1-based positions 1 to 3, so an ID taken for an index, or the reverse, cannot
    // match by accident.
    SInt32 id;
    std::vector<std::string> notes;
};

// The folders hold three notes, one note and none, which covers the middle of a list, a single
// element and an empty container. The order matters, since positions, ranges and neighbours follow
// it.
const std::vector<Folder> kFolders = {
    {"Alpha", 10, {"one x", "two", "three x"}},
    {"Beta", 20, {"four"}},
    {"Gamma", 30, {}},
};

enum Kind : SInt32 { kFolderToken, kNoteToken, kPropertyToken };

// Copied byte for byte into descriptors and back, so it may hold plain values only: objects are
// named by index, not by pointer or string.
struct TestToken {
    // Unique for each token made. Two tokens for the same object have different serials, so their
    // disposals can be told apart.
    SInt32 serial;
    SInt32 kind;
    SInt32 folder;  // 0-based
    SInt32 note;    // 0-based, -1 when the token is not about a note
    // Set for property tokens and 0 for the other kinds.
    FourCharCode property;
};

// Serials of the tokens made and not yet disposed of. MakeToken adds them and DisposeTestToken
// removes them, so an entry left at the end of a test is a token the resolver lost.
std::set<SInt32> gLiveTokens;
// Counts disposals of tokens whose serial was no longer in gLiveTokens.
int gDoubleDisposals = 0;
// Not reset between tests, so a serial is not used twice and a late disposal cannot be taken for
// that of a newer token.
SInt32 gNextSerial = 1;

// The one place where test tokens are created. An accessor that built its token elsewhere would
// escape the accounting.
OSErr MakeToken(Kind kind, SInt32 folder, SInt32 note, FourCharCode property, AEDesc* result)
{
    TestToken token{gNextSerial++, kind, folder, note, property};
    gLiveTokens.insert(token.serial);
    return AECreateDesc(typeTestToken, &token, sizeof token, result);
}

// Also serves as a type test: it returns false for null descriptors, lists and literals. Type and
// size are checked before the bytes are copied, so a true result means the whole structure was
// filled.
bool ReadToken(const AEDesc* desc, TestToken& token)
{
    return desc->descriptorType == typeTestToken &&
           AEGetDescDataSize(desc) == Size(sizeof token) &&
           AEGetDescData(desc, &token, sizeof token) == noErr;
}

// Gives an empty string when the descriptor cannot be read as text.
std::string Utf8Of(const AEDesc* desc)
{
    Desc text;
    if (AECoerceDesc(desc, typeUTF8Text, &text) != noErr)
        return {};
    return text.Bytes();
}

// Gives 0 when the descriptor is not a number. Positions start at 1 and the IDs at 10, so that 0
// matches no folder or note.
SInt32 LongOf(const AEDesc* desc)
{
    SInt32 value = 0;
    Desc number;
    if (AECoerceDesc(desc, typeSInt32, &number) == noErr)
        AEGetDescData(&number, &value, sizeof value);
    return value;
}

// Ignores the desired class, so the same function serves cFolder and cSharedFolder and yields
// identical tokens for both. The range tests use this to name a folder through another class.
OSErr FolderAccessor(DescType, const AEDesc*, DescType, DescType form, const AEDesc* keyData,
                     AEDesc* token, SRefCon)
{
    for (SInt32 i = 0; i < SInt32(kFolders.size()); ++i) {
        // Position i + 1 belongs to index i. A negative position matches nothing here: counting
        // from the end is the resolver's work and needs the count callback.
        const bool found = (form == formAbsolutePosition && LongOf(keyData) == i + 1) ||
                           (form == formName && Utf8Of(keyData) == kFolders[i].name) ||
                           (form == formUniqueID && LongOf(keyData) == kFolders[i].id);
        if (found)
            return MakeToken(kFolderToken, i, -1, 0, token);
    }
    // Separates a known form without a match, errAENoSuchObject (-1728), from a form the accessor
    // does not know, errAEBadKeyForm (-10002).
    return form == formAbsolutePosition || form == formName || form == formUniqueID
               ? OSErr(errAENoSuchObject)
               : OSErr(errAEBadKeyForm);
}

OSErr NoteAccessor(DescType, const AEDesc* container, DescType, DescType form,
                   const AEDesc* keyData, AEDesc* token, SRefCon)
{
    TestToken folder{};
    // Notes exist inside folders, so a note or property token as the container is refused.
    if (!ReadToken(container, folder) || folder.kind != kFolderToken)
        return errAEWrongDataType;
    const auto& notes = kFolders[folder.folder].notes;
    for (SInt32 i = 0; i < SInt32(notes.size()); ++i) {
        if ((form == formAbsolutePosition && LongOf(keyData) == i + 1) ||
            (form == formName && Utf8Of(keyData) == notes[i]))
            return MakeToken(kNoteToken, folder.folder, i, 0, token);
    }
    return errAENoSuchObject;
}

// Accepts any kind of test token as the owner and carries its folder and note along, so a property
// of a property works too. The deep nesting test depends on this.
OSErr PropertyAccessor(DescType, const AEDesc* container, DescType, DescType form,
                       const AEDesc* keyData, AEDesc* token, SRefCon)
{
    TestToken owner{};
    if (form != formPropertyID || !ReadToken(container, owner))
        return errAEBadKeyForm;
    FourCharCode property = 0;
    // The key data is a type code, whose four bytes are copied as they are. Whether the owner has
    // such a property is not checked.
    AEGetDescData(keyData, &property, sizeof property);
    return MakeToken(kPropertyToken, owner.folder, owner.note, property, token);
}

OSErr CountElements(DescType desiredType, DescType, const AEDesc* container, long* result)
{
    TestToken folder{};
    // Folders, under either class, are counted in the application alone, which is the null
    // container.
    if ((desiredType == cFolder || desiredType == cSharedFolder) && container->descriptorType == typeNull)
        *result = long(kFolders.size());
    else if (desiredType == cNote && ReadToken(container, folder) && folder.kind == kFolderToken)
        *result = long(kFolders[folder.folder].notes.size());
    else
        return errAECantHandleClass;
    return noErr;
}

// The text a token stands for: a folder's name, a note's text, a property's value.
std::string ValueOf(const TestToken& token)
{
    const Folder& folder = kFolders[token.folder];
    // The result for a property follows from its owner: pID gives the folder's ID as text, such as
    // "20" for Beta. Other properties give the note's text if there is a note, and otherwise the
    // folder's name.
    switch (token.kind) {
    case kFolderToken:
        return folder.name;
    case kNoteToken:
        return folder.notes[token.note];
    default:
        if (token.property == pID)
            return std::to_string(folder.id);
        return token.note >= 0 ? folder.notes[token.note] : folder.name;
    }
}

// The first operand must be a token. The second is either a token, compared by identity, or a
// literal, compared with the first one's text or number.
OSErr CompareObjects(DescType oper, const AEDesc* obj1, const AEDesc* obj2, Boolean* result)
{
    TestToken first{}, second{};
    if (!ReadToken(obj1, first))
        return errAEWrongDataType;
    // Two tokens for one object differ in their serials, so the comparison uses kind, folder and
    // note. An operator other than kAEEquals gives false here, not an error.
    if (ReadToken(obj2, second)) {
        // Two tokens: the same object?
        *result = oper == kAEEquals && first.kind == second.kind &&
                  first.folder == second.folder && first.note == second.note;
        return noErr;
    }
    const std::string left = ValueOf(first), right = Utf8Of(obj2);
    switch (oper) {
    case kAEEquals: *result = left == right; break;
    case kAEContains: *result = left.find(right) != std::string::npos; break;
    // Searching backwards from position 0 can match at the very start only, which makes this a
    // prefix test.
    case kAEBeginsWith: *result = left.rfind(right, 0) == 0; break;
    // Needs a left value that is numeric text, as the value of pID is. Compared as numbers, 20 is
    // above 15; as strings, "9" would be above "15".
    case kAEGreaterThan: *result = std::stol(left) > LongOf(obj2); break;
    default: return errAEBadTestKey;
    }
    return noErr;
}

OSErr DisposeTestToken(AEDesc* token)
{
    TestToken contents{};
    // A token whose serial is not found was already disposed of once. Descriptors that are not
    // test tokens, such as a list, are left out of the accounting but are still released below.
    if (ReadToken(token, contents) && gLiveTokens.erase(contents.serial) == 0)
        ++gDoubleDisposals;
    return AEDisposeDesc(token);
}

// What a token names, as text: "[a,b]" for a list.
std::string Describe(const AEDesc& token)
{
    // Calls itself for each item, so a list of lists prints as "[[four],[]]" and an empty list as
    // "[]".
    if (token.descriptorType == typeAEList) {
        long count = 0;
        AECountItems(&token, &count);
        std::string text = "[";
        // Descriptor lists are indexed from 1.
        for (long i = 1; i <= count; ++i) {
            Desc item;
            AEGetNthDesc(&token, i, typeWildCard, nullptr, &item);
            text += (i > 1 ? "," : "") + Describe(item);
        }
        return text + "]";
    }
    TestToken contents{};
    return ReadToken(&token, contents) ? ValueOf(contents) : "?";
}

// Specifier builders.
Desc Spec(DescType desiredClass, const AEDesc& container, DescType form, const AEDesc& keyData)
{
    Desc spec;
    // The call takes pointers to non-const, hence the casts. The false tells it not to dispose of
    // its inputs, which are the caller's and are often used again in several specifiers.
    CreateObjSpecifier(desiredClass, const_cast<AEDesc*>(&container), form,
                       const_cast<AEDesc*>(&keyData), false, &spec);
    return spec;
}
// A null descriptor as a container stands for the application, the root of every specifier here.
Desc App() { return {}; }
// Index 1 is the first element, and negative indexes count back from the last.
Desc Nth(DescType cls, const AEDesc& container, SInt32 index)
{
    return Spec(cls, container, formAbsolutePosition, Long(index));
}
// The same key form as Nth. The type of the key data tells an ordinal such as kAELast from a
// number.
Desc Ordinal(DescType cls, const AEDesc& container, DescType ordinal)
{
    return Spec(cls, container, formAbsolutePosition, Code(typeAbsoluteOrdinal, ordinal));
}
Desc Named(DescType cls, const AEDesc& container, const std::string& name)
{
    return Spec(cls, container, formName, Make(typeUTF8Text, name));
}
Desc Prop(const AEDesc& container, DescType property)
{
    return Spec(cProperty, container, formPropertyID, Code(typeType, property));
}
// The boundaries may be specifiers or plain values such as a number or a text. They are copied as
// given and not checked here, so the tests can also build ranges that must fail.
Desc RangeOf(const AEDesc& start, const AEDesc& stop)
{
    Desc range;
    CreateRangeDescriptor(const_cast<AEDesc*>(&start), const_cast<AEDesc*>(&stop), false,
                          &range);
    return range;
}
// The first operand is usually Examined() or a property of it, which the resolver replaces with
// each candidate in turn.
Desc Comparison(DescType oper, const AEDesc& obj1, const AEDesc& obj2)
{
    Desc comparison;
    CreateCompDescriptor(oper, const_cast<AEDesc*>(&obj1), const_cast<AEDesc*>(&obj2), false,
                         &comparison);
    return comparison;
}
// The terms are gathered into a list first, since the operator takes a list of any length. That
// also lets the tests build a NOT with two terms or an AND with none.
Desc Logical(DescType oper, std::initializer_list<const AEDesc*> terms)
{
    Desc list = ListOf(terms), logical;
    CreateLogicalDescriptor(&list, oper, false, &logical);
    return logical;
}
// Placeholder for the element being tested, so it has meaning inside a whose test alone.
Desc Examined() { return Make(typeObjectBeingExamined, ""); }
// Placeholder for the container in which a range is taken.
Desc Current() { return Make(typeCurrentContainer, ""); }

// Accessors and callbacks live in tables for the whole process, so the fixture installs them for
// each test and takes them out again afterwards. It also checks the token accounting.
class ObjectModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed test may leave serials behind; clearing them keeps that failure from showing up
        // again in the next test.
        gLiveTokens.clear();
        gDoubleDisposals = 0;
        // Each accessor is filed under a class and the type of the container token: folders under
        // the null application, notes under a test token, and properties under any container.
        AEInstallObjectAccessor(cFolder, typeNull, FolderAccessor, nullptr, false);
        AEInstallObjectAccessor(cSharedFolder, typeNull, FolderAccessor, nullptr, false);
        AEInstallObjectAccessor(cNote, typeTestToken, NoteAccessor, nullptr, false);
        AEInstallObjectAccessor(cProperty, typeWildCard, PropertyAccessor, nullptr, false);
        // The first three callbacks are compare, count and token disposal. The rest stay null, so
        // the resolver works without them.
        AESetObjectCallbacks(CompareObjects, CountElements, DisposeTestToken, nullptr, nullptr,
                             nullptr, nullptr);
    }
    void TearDown() override
    {
        AERemoveObjectAccessor(cFolder, typeNull, FolderAccessor, false);
        AERemoveObjectAccessor(cSharedFolder, typeNull, FolderAccessor, false);
        AERemoveObjectAccessor(cNote, typeTestToken, NoteAccessor, false);
        AERemoveObjectAccessor(cProperty, typeWildCard, PropertyAccessor, false);
        AESetObjectCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        // Checked once for every test, so those that expect an error also prove that the tokens
        // made before the failure were released.
        EXPECT_TRUE(gLiveTokens.empty()) << gLiveTokens.size() << " tokens left";
        EXPECT_EQ(gDoubleDisposals, 0);
    }

    // Resolves and describes the result, or gives the error number as text.
    std::string Resolve(const AEDesc& spec)
    {
        // A plain AEDesc, because a token must be released through AEDisposeToken, which reaches
        // DisposeTestToken. Released as an ordinary descriptor, its serial would stay in
        // gLiveTokens.
        AEDesc token;
        OSErr err = AEResolve(&spec, kAEIDoMinimum, &token);
        if (err) {
            // A failed resolution must hand back a null token, since nothing here disposes of it
            // on this path.
            EXPECT_EQ(token.descriptorType, typeNull);
            return std::to_string(err);
        }
        // The text has to be taken before the token is disposed of.
        std::string text = Describe(token);
        EXPECT_EQ(AEDisposeToken(&token), noErr);
        return text;
    }
};

TEST_F(ObjectModel, AbsolutePositionsAndOrdinals)
{
    const Desc app = App();
    // With three folders, -1 becomes position 3 and -3 position 1, while 4 and -4 fall outside and
    // give -1728. Index 0 is illegal in itself and gives -1719, as does text that is not a number.
    // In the empty folder kAEAll yields an empty list, while the ordinals that need one element
    // fail.
    struct Case {
        Desc spec;
        std::string expected;
    } cases[] = {
        {Nth(cFolder, app, 1), "Alpha"},
        {Nth(cFolder, app, 3), "Gamma"},
        {Nth(cFolder, app, -1), "Gamma"},
        {Nth(cFolder, app, -3), "Alpha"},
        {Nth(cFolder, app, 0), "-1719"},
        {Nth(cFolder, app, 4), "-1728"},
        {Nth(cFolder, app, -4), "-1728"},
        {Spec(cFolder, app, formAbsolutePosition, Text("2")), "Beta"},
        {Spec(cFolder, app, formAbsolutePosition, Text("two")), "-1719"},
        {Ordinal(cFolder, app, kAEFirst), "Alpha"},
        {Ordinal(cFolder, app, kAELast), "Gamma"},
        {Ordinal(cFolder, app, kAEMiddle), "Beta"},
        {Ordinal(cFolder, app, kAEAll), "[Alpha,Beta,Gamma]"},
        {Ordinal(cFolder, app, FOUR_CHAR_CODE("zzzz")), "-1719"},
        {Ordinal(cNote, Nth(cFolder, app, 1), kAEMiddle), "two"},
        {Ordinal(cNote, Nth(cFolder, app, 3), kAEAll), "[]"},
        {Ordinal(cNote, Nth(cFolder, app, 3), kAEFirst), "-1728"},
        {Ordinal(cNote, Nth(cFolder, app, 3), kAEAny), "-1728"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Resolve(c.spec), c.expected) << c.spec.Print();

    // The choice is random, so any folder is right. It is resolved once, because a second call
    // could pick another.
    const std::string any = Resolve(Ordinal(cFolder, app, kAEAny));
    EXPECT_TRUE(any == "Alpha" || any == "Beta" || any == "Gamma") << any;
}

TEST_F(ObjectModel, NameIDAndPropertyGoToTheAccessor)
{
    const Desc app = App();
    EXPECT_EQ(Resolve(Named(cFolder, app, "Beta")), "Beta");
    EXPECT_EQ(Resolve(Named(cFolder, app, "Delta")), "-1728");
    EXPECT_EQ(Resolve(Spec(cFolder, app, formUniqueID, Long(30))), "Gamma");
    // The container is resolved first, and the folder token it gives is what NoteAccessor
    // receives.
    EXPECT_EQ(Resolve(Named(cNote, Named(cFolder, app, "Alpha"), "two")), "two");
    EXPECT_EQ(Resolve(Prop(Spec(cFolder, app, formUniqueID, Long(20)), pID)), "20");
    // The resolver passes on a form it does not handle itself, and the -10002 is FolderAccessor's
    // own answer.
    EXPECT_EQ(Resolve(Spec(cFolder, app, formUserPropertyID, Text("x"))), "-10002");
}

TEST_F(ObjectModel, SpecifiersAppliedToEveryTokenOfAList)
{
    const Desc app = App();
    // Resolves to a list of three tokens. A specifier with this container is then applied to each
    // token, and the results keep the list's order.
    const Desc everyFolder = Ordinal(cFolder, app, kAEAll);
    EXPECT_EQ(Resolve(Prop(everyFolder, pName)), "[Alpha,Beta,Gamma]");
    // A list per container, nested and not joined together, so the folder without notes still
    // shows as an empty list.
    EXPECT_EQ(Resolve(Ordinal(cNote, everyFolder, kAEAll)), "[[one x,two,three x],[four],[]]");
    // An index of the list's own class picks from the list.
    EXPECT_EQ(Resolve(Nth(cFolder, everyFolder, -1)), "Gamma");
    // The general class cObject picks from the list in the same way as the list's own class.
    EXPECT_EQ(Resolve(Nth(cObject, everyFolder, 2)), "Beta");
    EXPECT_EQ(Resolve(Nth(cFolder, everyFolder, 5)), "-1728");
    // The boundaries refer to positions in the list and may come in either order: 3 and 2 select
    // items 2 to 3.
    EXPECT_EQ(Resolve(Spec(cFolder, everyFolder, formRange,
                           RangeOf(Nth(cFolder, Current(), 3), Nth(cFolder, Current(), 2)))),
              "[Beta,Gamma]");
    // An element that is missing in one of the containers fails the whole specifier.
    EXPECT_EQ(Resolve(Nth(cNote, everyFolder, 1)), "-1728");
}

TEST_F(ObjectModel, Ranges)
{
    const Desc app = App();
    const Desc folder1 = Nth(cFolder, app, 1);
    // Wraps a pair of boundaries into a range specifier for the container and resolves it.
    auto range = [&](const AEDesc& container, DescType cls, const AEDesc& start,
                     const AEDesc& stop) {
        return Resolve(Spec(cls, container, formRange, RangeOf(start, stop)));
    };
    EXPECT_EQ(range(app, cFolder, Nth(cFolder, Current(), 1), Nth(cFolder, Current(), 2)),
              "[Alpha,Beta]");
    // Boundaries with a null container, given backwards, by name, and as plain indexes.
    EXPECT_EQ(range(app, cFolder, Nth(cFolder, App(), 3), Nth(cFolder, App(), 2)),
              "[Beta,Gamma]");
    // Gamma is position 3 and the first folder position 1, so the reversed pair spans all three.
    EXPECT_EQ(range(app, cFolder, Named(cFolder, Current(), "Gamma"), Ordinal(cFolder, App(), kAEFirst)),
              "[Alpha,Beta,Gamma]");
    // Counted from the end of three notes, -2 and -1 are positions 2 and 3.
    EXPECT_EQ(range(folder1, cNote, Long(-2), Long(-1)), "[two,three x]");
    // Equal boundaries give a list with one item, not a bare token.
    EXPECT_EQ(range(folder1, cNote, Nth(cObject, Current(), 2), Nth(cObject, Current(), 2)),
              "[two]");
    // Texts name their boundaries; a boundary of another class counts when it is one of the
    // elements, whatever its form.
    EXPECT_EQ(range(app, cFolder, Text("Gamma"), Text("Beta")), "[Beta,Gamma]");
    // The text finds the note "two" at position 2 and the number means position 1, so the range
    // covers notes 1 to 2.
    EXPECT_EQ(range(folder1, cNote, Text("two"), Long(1)), "[one x,two]");
    EXPECT_EQ(range(app, cFolder, Nth(cSharedFolder, App(), 2), Nth(cFolder, Current(), 3)),
              "[Beta,Gamma]");
    // Both boundaries are of the other class. Each is matched to an element by comparing tokens:
    // the name gives Alpha and the ID 20 gives Beta.
    EXPECT_EQ(range(app, cFolder, Named(cSharedFolder, App(), "Alpha"),
                    Spec(cSharedFolder, App(), formUniqueID, Long(20))),
              "[Alpha,Beta]");
    // Failures.
    EXPECT_EQ(range(app, cFolder, Nth(cFolder, Current(), 1), Nth(cFolder, Current(), 9)),
              "-1728");
    EXPECT_EQ(range(app, cFolder, Named(cFolder, Current(), "Nope"), Nth(cFolder, Current(), 1)),
              "-1728");
    EXPECT_EQ(range(app, cFolder, Text("Delta"), Nth(cFolder, Current(), 1)), "-1728");
    // A boundary that is missing keeps its own error, -1728. One that cannot serve as a boundary
    // at all gives -1720: a note among folders, here and in the next line, or kAEAll, which names
    // several objects.
    EXPECT_EQ(range(app, cFolder, Nth(cNote, Current(), 1), Nth(cFolder, Current(), 1)), "-1720");
    EXPECT_EQ(range(app, cFolder, Nth(cNote, folder1, 1), Nth(cFolder, Current(), 1)), "-1720");
    EXPECT_EQ(range(app, cFolder, Ordinal(cFolder, Current(), kAEAll), Long(1)), "-1720");
    // The range form needs a range descriptor as its key data, and a bare number is not one.
    EXPECT_EQ(Resolve(Spec(cFolder, app, formRange, Long(1))), "-1720");
}

TEST_F(ObjectModel, WhoseTests)
{
    const Desc app = App();
    const Desc folder1 = Nth(cFolder, app, 1);
    const Desc nameIsBeta = Comparison(kAEEquals, Prop(Examined(), pName), Text("Beta"));
    const Desc nameStartsG = Comparison(kAEBeginsWith, Prop(Examined(), pName), Text("G"));
    const Desc idAbove15 = Comparison(kAEGreaterThan, Prop(Examined(), pID), Long(15));
    // Wraps a test into a formTest specifier for the container and resolves it.
    auto whose = [&](const AEDesc& container, DescType cls, const AEDesc& test) {
        return Resolve(Spec(cls, container, formTest, test));
    };
    // The examined object is compared directly, so its token's own text counts: "one x" and "three
    // x" contain an x and "two" does not.
    EXPECT_EQ(whose(folder1, cNote, Comparison(kAEContains, Examined(), Text("x"))),
              "[one x,three x]");
    // A test yields a list even for a single match, and an empty list, not an error, when nothing
    // matches.
    EXPECT_EQ(whose(app, cFolder, nameIsBeta), "[Beta]");
    EXPECT_EQ(whose(app, cFolder, Logical(kAEOR, {&nameIsBeta, &nameStartsG})), "[Beta,Gamma]");
    // IDs 20 and 30 pass the first term and only Gamma starts with G, so one folder passes both.
    EXPECT_EQ(whose(app, cFolder, Logical(kAEAND, {&idAbove15, &nameStartsG})), "[Gamma]");
    EXPECT_EQ(whose(app, cFolder, Logical(kAENOT, {&nameIsBeta})), "[Alpha,Gamma]");
    EXPECT_EQ(whose(app, cFolder, Comparison(kAEEquals, Prop(Examined(), pName), Text("Zeta"))),
              "[]");
    // A whose list as a container: its first item, and a property of each item.
    const Desc matching = Spec(cFolder, app, formTest, idAbove15);
    // The test gives Beta and Gamma, with IDs 20 and 30. The ordinal picks the first of these
    // matches, not the first folder.
    EXPECT_EQ(Resolve(Ordinal(cFolder, matching, kAEFirst)), "Beta");
    EXPECT_EQ(Resolve(Prop(matching, pID)), "[20,30]");
    // Nested: folders whose first note containing "x" is "one x". A folder without such a
    // note (an element missing while testing) does not match; it is no error.
    const Desc notesWithX = Spec(cNote, Examined(), formTest,
                                 Comparison(kAEContains, Examined(), Text("x")));
    // Alpha's matching notes are "one x" and "three x", and the first equals the text. Beta's
    // "four" has no x and Gamma has no notes, so item 1 is missing for both.
    EXPECT_EQ(whose(app, cFolder, Comparison(kAEEquals, Nth(cNote, notesWithX, 1), Text("one x"))),
              "[Alpha]");

    // Malformed tests.
    EXPECT_EQ(whose(app, cFolder, Text("name is Beta")), "-1726");
    // Each fault has its own number: an unknown logical operator gives -1725, and a wrong number
    // of terms gives -1721, whether NOT has two or AND has none.
    EXPECT_EQ(whose(app, cFolder, Logical(FOUR_CHAR_CODE("XOR "), {&nameIsBeta})), "-1725");
    EXPECT_EQ(whose(app, cFolder, Logical(kAENOT, {&nameIsBeta, &nameStartsG})), "-1721");
    EXPECT_EQ(whose(app, cFolder, Logical(kAEAND, {})), "-1721");
    EXPECT_EQ(whose(app, cFolder, Comparison(FOUR_CHAR_CODE("????"), Examined(), Text("x"))),
              "-1726");  // the compare callback's own refusal
    EXPECT_EQ(Resolve(Prop(Examined(), pName)), "-1727");  // 'exmn' outside a test
}

TEST_F(ObjectModel, RelativePositions)
{
    const Desc app = App();
    // The key data is an enumerated value. A number in its place is refused with -10002 further
    // down.
    const Desc next = Code(typeEnumerated, kAENext), previous = Code(typeEnumerated, kAEPrevious);
    // The container here is the starting object itself, and the result is its neighbour among the
    // elements of that object's own container.
    EXPECT_EQ(Resolve(Spec(cFolder, Nth(cFolder, app, 1), formRelativePosition, next)), "Beta");
    EXPECT_EQ(Resolve(Spec(cFolder, Named(cFolder, app, "Gamma"), formRelativePosition, previous)),
              "Beta");
    // Positions do not wrap around: nothing precedes the first folder, and nothing follows the
    // last.
    EXPECT_EQ(Resolve(Spec(cFolder, Named(cFolder, app, "Alpha"), formRelativePosition, previous)),
              "-1728");
    EXPECT_EQ(Resolve(Spec(cFolder, Nth(cFolder, app, -1), formRelativePosition, next)), "-1728");
    // The class cObject takes the neighbour whatever its class. From note 2 of Alpha the next one
    // is note 3.
    EXPECT_EQ(Resolve(Spec(cObject, Nth(cNote, Nth(cFolder, app, 1), 2), formRelativePosition,
                           next)),
              "three x");
    EXPECT_EQ(Resolve(Spec(cFolder, Nth(cFolder, app, 1), formRelativePosition, Long(1))),
              "-10002");
    // A neighbour needs one starting object, so a list of folders gives -10014.
    EXPECT_EQ(Resolve(Spec(cFolder, Ordinal(cFolder, app, kAEAll), formRelativePosition, next)),
              "-10014");
}

TEST_F(ObjectModel, MalformedSpecifiersAndMissingAccessors)
{
    const Desc app = App();
    // The top of the tree must be a specifier. A bare value is refused, and so is the null
    // descriptor, although it is valid as a container.
    EXPECT_EQ(Resolve(Long(1)), "-1727");
    EXPECT_EQ(Resolve(app), "-1727");
    Desc noForm = Nth(cFolder, app, 1);
    // Takes the key form out of an otherwise good specifier, so the missing field is the one thing
    // wrong with it.
    AEDeleteKeyDesc(&noForm, keyAEKeyForm);
    EXPECT_EQ(Resolve(noForm), "-1727");
    EXPECT_EQ(Resolve(Nth(cFolder, Text("not a container"), 1)), "-1727");
    // An index needs the number of elements, so CountElements is asked first and refuses the
    // unknown class. The name on the next line needs no count and fails later, for lack of an
    // accessor (-1723).
    EXPECT_EQ(Resolve(Nth(FOUR_CHAR_CODE("wind"), app, 1)), "-10010");  // the count refuses
    EXPECT_EQ(Resolve(Named(FOUR_CHAR_CODE("wind"), app, "w")), "-1723");
    // Tokens made before a failure are disposed of (checked in TearDown).
    EXPECT_EQ(Resolve(Prop(Named(cNote, Ordinal(cFolder, app, kAEAll), "two"), pName)), "-1728");

    // A specifier nested far deeper than any real one fails cleanly.
    Desc deep = Nth(cFolder, app, 1);
    for (int i = 0; i < 100; ++i)
        deep = Prop(deep, pName);
    // A failed build would leave a null descriptor, which resolves to -1727 as well. This check
    // makes sure that the error below comes from the depth.
    ASSERT_EQ(deep.descriptorType, typeObjectSpecifier);
    EXPECT_EQ(Resolve(deep), "-1727");

    // Without a count callback the accessor gets the index data as it came.
    AESetObjectCallbacks(CompareObjects, nullptr, DisposeTestToken, nullptr, nullptr, nullptr,
                         nullptr);
    // The index 2 reaches FolderAccessor unchanged and matches. On the next line -1 arrives
    // unchanged too and matches no folder, as there is no count to turn it into a position.
    EXPECT_EQ(Resolve(Nth(cFolder, app, 2)), "Beta");
    EXPECT_EQ(Resolve(Nth(cFolder, app, -1)), "-1728");
    // A test has to go through the elements one by one, which cannot be done without a count
    // callback.
    EXPECT_EQ(Resolve(Spec(cFolder, app, formTest, Comparison(kAEEquals, Examined(), Text("x")))),
              "-1717");
}

TEST(ObjectAccessors, InstallLookUpAndRemove)
{
    const DescType cls = FOUR_CHAR_CODE("wxyz"), container = FOUR_CHAR_CODE("ctnr");
    // Only its address matters: the lookup must return the same pointer that was installed.
    int refcon = 0;
    OSLAccessorUPP accessor = nullptr;
    SRefCon found = nullptr;
    EXPECT_EQ(AEInstallObjectAccessor(cls, container, nullptr, nullptr, false), paramErr);
    EXPECT_EQ(AEGetObjectAccessor(cls, container, &accessor, &found, false), errAEAccessorNotFound);
    ASSERT_EQ(AEInstallObjectAccessor(cls, container, FolderAccessor, &refcon, true), noErr);
    // The accessor went into the system table, so the application's table must still be empty for
    // this pair.
    EXPECT_EQ(AEGetObjectAccessor(cls, container, &accessor, &found, false), errAEAccessorNotFound);
    ASSERT_EQ(AEGetObjectAccessor(cls, container, &accessor, &found, true), noErr);
    EXPECT_EQ(accessor, FolderAccessor);
    EXPECT_EQ(found, &refcon);
    // As with event handlers, removal must name the installed function, and a mismatch leaves the
    // entry in place for the next line.
    EXPECT_EQ(AERemoveObjectAccessor(cls, container, NoteAccessor, true), errAEAccessorNotFound);
    EXPECT_EQ(AERemoveObjectAccessor(cls, container, FolderAccessor, true), noErr);
    EXPECT_EQ(AEGetObjectAccessor(cls, container, nullptr, nullptr, true), errAEAccessorNotFound);
}

// The application's table serves before the system's, and an exact pair before a wildcard.
TEST(ObjectAccessors, LookupOrder)
{
    // Static because the accessor lambda may not capture anything if it is to become a plain
    // function pointer.
    static std::string called;
    const DescType cls = FOUR_CHAR_CODE("look");
    auto accessorNamed = [](DescType, const AEDesc*, DescType, DescType, const AEDesc*,
                            AEDesc*, SRefCon refcon) -> OSErr {
        // One function serves every entry, and the refcon text tells which entry was chosen.
        called = static_cast<const char*>(refcon);
        return errAENoSuchObject;
    };
    // Kept in a variable, so installation and removal use the same function pointer.
    OSLAccessorUPP accessor = accessorNamed;
    AEInstallObjectAccessor(cls, typeNull, accessor, const_cast<char*>("system exact"), true);
    AEInstallObjectAccessor(cls, typeWildCard, accessor, const_cast<char*>("app wildcard"), false);
    Desc app, spec = Named(cls, app, "x"), token;
    // The application's wildcard entry wins although the system table has an exact match. Its
    // refusal also ends the search: had the system accessor been tried next, called would hold
    // that name.
    EXPECT_EQ(AEResolve(&spec, kAEIDoMinimum, &token), errAENoSuchObject);
    EXPECT_EQ(called, "app wildcard");
    AEInstallObjectAccessor(cls, typeNull, accessor, const_cast<char*>("app exact"), false);
    // Within the application's table the exact pair now goes before the wildcard.
    EXPECT_EQ(AEResolve(&spec, kAEIDoMinimum, &token), errAENoSuchObject);
    EXPECT_EQ(called, "app exact");
    AERemoveObjectAccessor(cls, typeNull, accessor, false);
    AERemoveObjectAccessor(cls, typeWildCard, accessor, false);
    // With both application entries gone, the lookup falls through to the system table.
    EXPECT_EQ(AEResolve(&spec, kAEIDoMinimum, &token), errAENoSuchObject);
    EXPECT_EQ(called, "system exact");
    // This test does not use the fixture, so it has to remove its last entry itself.
    AERemoveObjectAccessor(cls, typeNull, accessor, true);
}

}  // namespace
