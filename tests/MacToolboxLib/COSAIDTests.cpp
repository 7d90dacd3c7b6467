// Script IDs over the AppleScript component: who disposes of what, compiling and running,
// values and their kinds, text, handlers and properties, and handlers called by name.

#include "MacToolboxLib/COSAID.h"

#include "CAEDescTestSupport.h"
#include "ComponentFixture.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ComponentTests;

namespace {

class COSAIDTest : public ComponentTest {
protected:
    // Whether the component still knows the ID (it has not been disposed of).
    bool Alive(OSAID id)
    {
        long answer = 0;
        return OSAGetScriptInfo(ci, id, kOSAScriptIsModified, &answer) != errOSAInvalidID;
    }

    void CompileInto(COSAIDReader& script, const std::string& source, long mode = kOSAModeNull)
    {
        Desc text;
        MakeText(source, &text);
        script.Compile(&text.desc, mode);
    }

    // Runs `source`; the result is owned by `result`.
    void RunInto(COSAID& result, const std::string& source)
    {
        COSAID script(ci);
        CompileInto(script, source);
        script.Execute(result, kOSAModeNull);
    }
};

using descriptors::Long;

std::u16string TextOf(const CAEDescReader& desc)
{
    std::u16string text;
    desc.GetString(text);
    return text;
}

}  // namespace

TEST_F(COSAIDTest, OwnershipMovesAndEveryReplacedIDIsDisposedOf)
{
    COSAID first(ci);
    CompileInto(first, "1");
    const OSAID firstID = first.GetOSAID();
    ASSERT_NE(firstID, kOSANullScript);

    // Aquire of another COSAID takes ID and component; the donor is left with neither.
    COSAID owner(ci);
    owner.Aquire(first);
    EXPECT_EQ(owner.GetOSAID(), firstID);
    EXPECT_EQ(first.GetOSAID(), kOSANullScript);
    EXPECT_EQ(first.GetComponent(), nullptr);

    // The pair already held disposes of nothing.
    owner.SetOSAID(ci, firstID);
    EXPECT_TRUE(Alive(firstID));

    // Taking the ID a reader names, or a bare ID, disposes of the one held before.
    COSAIDReader view;
    view.SetOSAID(ci, Compile("2"));
    owner.Aquire(view);
    EXPECT_FALSE(Alive(firstID));
    owner.Aquire(view);  // the same ID again: still held, not disposed of
    EXPECT_TRUE(Alive(view.GetOSAID()));
    const OSAID bare = Compile("3");
    owner.Aquire(bare);
    EXPECT_FALSE(Alive(view.GetOSAID()));

    // Copying the held ID makes a fresh copy and disposes of the old one; copying 0 empties.
    owner.Copy(owner.GetOSAID());
    EXPECT_NE(owner.GetOSAID(), bare);
    EXPECT_FALSE(Alive(bare));
    COSAID copy(ci);
    copy.Copy(owner);
    EXPECT_NE(copy.GetOSAID(), owner.GetOSAID());
    EXPECT_TRUE(Alive(copy.GetOSAID()));
    copy.Copy(kOSANullScript);
    EXPECT_EQ(copy.GetOSAID(), kOSANullScript);

    // A reader never disposes; the owner's destructor does.
    OSAID scopedID = kOSANullScript;
    {
        COSAID scoped(ci);
        CompileInto(scoped, "4");
        scopedID = scoped.GetOSAID();
        {
            COSAIDReader reader;
            reader.SetOSAID(ci, scopedID);
        }
        EXPECT_TRUE(Alive(scopedID));
    }
    EXPECT_FALSE(Alive(scopedID));

    // A value descriptor becomes a new ID; an empty one leaves none, the old one disposed of.
    COSAID value(ci, &CAEDesc::sTrue);
    const OSAID valueID = value.GetOSAID();
    EXPECT_EQ(value.GetType(), typeBoolean);
    value.Set(&CAEDesc::sEmpty);
    EXPECT_EQ(value.GetOSAID(), kOSANullScript);
    EXPECT_FALSE(Alive(valueID));
    COSAID none(ci, nullptr);
    EXPECT_EQ(none.GetOSAID(), kOSANullScript);

    // An empty text carries no data bytes but is no empty value: it becomes "" of the
    // component, which reads back as an empty text, not as nothing.
    CAEDesc emptyText;
    emptyText.SetString(QStringLiteral(""));
    COSAID text(ci, &emptyText);
    ASSERT_NE(text.GetOSAID(), kOSANullScript);
    EXPECT_TRUE(text.IsText());
    EXPECT_FALSE(text.IsMissingValue());
    CAEDesc back;
    text.Get(back, typeUnicodeText, kOSAModeNull);
    EXPECT_EQ(back.GetType(), typeUnicodeText);
    EXPECT_EQ(back.GetDataSize(), 0);
}

TEST_F(COSAIDTest, AnEmptyIDAnswersWithoutAskingTheComponent)
{
    COSAID empty(nullptr);  // any call into a component would fail
    EXPECT_EQ(empty.GetType(), typeNull);
    EXPECT_FALSE(empty.IsText());
    EXPECT_FALSE(empty.IsFile());
    EXPECT_FALSE(empty.IsMissingValue());
    EXPECT_FALSE(empty.IsUndefined());
    EXPECT_FALSE(empty.HasOpenHandler());
    EXPECT_FALSE(empty.HasHandler(kCoreEventClass, kAEOpenApplication));
    CAEDesc oapp;
    ASSERT_EQ(AECreateAppleEvent(kCoreEventClass, kAEOpenApplication, nullptr,
                                 kAutoGenerateReturnID, kAnyTransactionID, &oapp),
              noErr);
    EXPECT_FALSE(empty.HasHandler(&oapp));

    // Get gives the null descriptor; its out-parameter is filled, never read, so an
    // uninitialised one is fine.
    AEDesc held;
    std::memset(&held, 0xA5, sizeof held);
    empty.Get(&held, typeWildCard, kOSAModeNull);
    EXPECT_EQ(held.descriptorType, typeNull);
    EXPECT_EQ(held.dataHandle, nullptr);
    CAEDesc value = Long(5);
    empty.Get(value, typeSInt32, kOSAModeNull);
    EXPECT_FALSE(value.HasData());
    EXPECT_EQ(CAEDesc(empty).GetType(), typeNull);
}

TEST_F(COSAIDTest, CompilesRunsAndRunsInAContext)
{
    COSAID script(ci);
    CompileInto(script, "6 * 7");
    const OSAID compiled = script.GetOSAID();
    EXPECT_EQ(script.GetType(), typeOSAGenericStorage);
    CAEDesc result;
    script.Execute(result, kOSAModeNull);
    EXPECT_EQ(result.GetLong(), 42);

    // Compiling again replaces the script under the same ID.
    CompileInto(script, "6 + 7");
    EXPECT_EQ(script.GetOSAID(), compiled);
    COSAID value(ci);
    RunInto(value, "1");
    const OSAID oldValue = value.GetOSAID();
    script.Execute(value, kOSAModeNull);  // frees the result object first
    EXPECT_FALSE(Alive(oldValue));
    EXPECT_EQ(CAEDesc(value).GetLong(), 13);

    // A context lends its properties to the script run in it and to source compiled into it.
    Desc contextName, propertyName;
    MakeText("watch", &contextName);
    MakeText("base", &propertyName);
    COSAID context(ci);
    OSAID made = kOSANullScript;
    ASSERT_EQ(OSAMakeContext(ci, &contextName.desc, kOSANullScript, &made), noErr);
    context.Aquire(made);
    COSAID seven(ci);
    RunInto(seven, "7");
    ASSERT_EQ(OSASetProperty(ci, 0, context.GetOSAID(), &propertyName.desc, seven.GetOSAID()), noErr);
    COSAID expression(ci);
    CompileInto(expression, "base * 6");
    expression.Execute(context, result, kOSAModeNull);
    EXPECT_EQ(result.GetLong(), 42);
    CompileInto(context, "base + 1", kOSAModeCompileIntoContext);
    EXPECT_EQ(context.GetOSAID(), made);
    context.Execute(result, kOSAModeNull);
    EXPECT_EQ(result.GetLong(), 8);

    // A failing run is thrown with its status and leaves the result object empty.
    COSAID failing(ci);
    CompileInto(failing, "error number 77");
    EXPECT_THROW(failing.Execute(value, kOSAModeNull), long);
    EXPECT_EQ(value.GetOSAID(), kOSANullScript);
}

TEST_F(COSAIDTest, ValuesAndTheirKinds)
{
    COSAID text(ci);
    RunInto(text, "\"caf\u00e9\"");
    EXPECT_EQ(text.GetType(), typeUnicodeText);
    EXPECT_TRUE(text.IsText());
    EXPECT_FALSE(text.IsFile());
    // Unicode text comes in its display form for people, as 'utxt' (no quotes).
    for (DescType asked : {DescType(typeWildCard), DescType(typeUnicodeText), DescType(typeStyledText),
                           FOUR_CHAR_CODE("best")}) {
        CAEDesc value;
        text.Get(value, asked, kOSAModeNull);
        EXPECT_EQ(value.GetType(), typeUnicodeText);
        EXPECT_EQ(TextOf(value), u"caf\u00e9");
    }
    CAEDesc roman;
    text.Get(roman, typeChar, kOSAModeNull);
    EXPECT_EQ(roman.GetType(), typeChar);
    std::string bytes(std::size_t(roman.GetDataSize()), '\0');
    roman.GetData(bytes.data(), Size(bytes.size()));
    EXPECT_EQ(bytes, "caf\x8E");

    COSAID number(ci);
    RunInto(number, "40 + 2");
    EXPECT_EQ(number.GetType(), typeSInt32);
    EXPECT_FALSE(number.IsText());
    AEDesc uninitialised;
    std::memset(&uninitialised, 0xA5, sizeof uninitialised);
    number.Get(&uninitialised, typeWildCard, kOSAModeNull);
    EXPECT_EQ(CAEDescReader(uninitialised).GetLong(), 42);
    AEDisposeDesc(&uninitialised);
    CAEDesc real;
    number.Get(real, typeIEEE64BitFloatingPoint, kOSAModeNull);
    EXPECT_EQ(real.GetType(), typeIEEE64BitFloatingPoint);
    CAEDesc assigned = Long(1);
    assigned = number;
    EXPECT_EQ(assigned.GetLong(), 42);

    COSAID missing(ci);
    RunInto(missing, "missing value");
    EXPECT_TRUE(missing.IsMissingValue());
    EXPECT_FALSE(missing.IsUndefined());
    EXPECT_FALSE(number.IsMissingValue());

    COSAID file(ci);
    RunInto(file, "POSIX file \"/tmp/x\"");
    EXPECT_TRUE(file.IsFile());
}

TEST_F(COSAIDTest, DisplayAndSourceText)
{
    COSAID script(ci);
    CompileInto(script, "if 1<2 then\nreturn \"x\"\nend");
    std::u16string source;
    script.GetSource(source);
    EXPECT_EQ(source, u"if 1 < 2 then\n\treturn \"x\"\nend if\n");
    QString qSource;
    script.GetSource(qSource);
    EXPECT_EQ(qSource.toStdU16String(), source);
    CAEDesc best;
    script.GetSource(best, FOUR_CHAR_CODE("best"));
    EXPECT_EQ(best.GetType(), typeStyledText);
    OSAAttributedString attributed;
    script.GetSource(attributed, kOSAModeNull);
    EXPECT_EQ(attributed.text, source);

    COSAID text(ci);
    RunInto(text, "\"caf\u00e9\"");
    std::u16string shown;
    text.Display(shown, kOSAModeNull);
    EXPECT_EQ(shown, u"\"caf\u00e9\"");
    text.Display(shown, kOSAModeDisplayForHumans);
    EXPECT_EQ(shown, u"caf\u00e9");
    std::string roman;
    text.Display(roman, kOSAModeNull);
    EXPECT_EQ(roman, "\"caf\x8E\"");  // in the system encoding
    QString qShown;
    text.Display(qShown, kOSAModeNull);
    EXPECT_EQ(qShown, QString::fromUtf8("\"caf\u00e9\""));
    CAEDesc styled;
    text.Display(styled, typeStyledText, kOSAModeNull);
    EXPECT_EQ(styled.GetType(), typeStyledText);

    // A value has no source: its display form stands in for it.
    COSAID number(ci);
    RunInto(number, "42");
    std::u16string numberSource;
    number.GetSource(numberSource);
    EXPECT_EQ(numberSource, u"42");

    // A script kept without its source cannot give it back.
    CAEDesc stored;
    script.Store(stored, false);
    COSAID runOnly(ci);
    runOnly.Load(&stored, kOSAModeNull);
    try {
        runOnly.GetSource(source);
        ADD_FAILURE() << "a run-only script gave its source";
    } catch (long status) {
        EXPECT_EQ(status, errOSASourceNotAvailable);
    }
}

TEST_F(COSAIDTest, HandlersAndPropertiesByName)
{
    COSAID script(ci);
    CompileInto(script, "property greeting : \"hi\"\nproperty |two words| : 2\n"
                        "on add(a, b)\nreturn a + b\nend add\non open x\nreturn x\nend open");
    EXPECT_TRUE(script.HasOpenHandler());
    EXPECT_TRUE(script.HasHandler(kCoreEventClass, kAEOpenDocuments));
    EXPECT_FALSE(script.HasHandler(kCoreEventClass, kAEQuitApplication));
    COSAID plain(ci);
    CompileInto(plain, "1");
    EXPECT_FALSE(plain.HasOpenHandler());

    auto event = [](AEEventClass eventClass, AEEventID eventID, const char* name) {
        CAEDesc made;
        FailOSErr(AECreateAppleEvent(eventClass, eventID, nullptr, kAutoGenerateReturnID,
                                     kAnyTransactionID, &made));
        if (name)
            FailOSErr(AEPutParamPtr(&made, FOUR_CHAR_CODE("snam"), typeChar, name, Size(strlen(name))));
        return made;
    };
    const CAEDesc oapp = event(kCoreEventClass, kAEOpenApplication, nullptr);
    const CAEDesc odoc = event(kCoreEventClass, kAEOpenDocuments, nullptr);
    const CAEDesc quit = event(kCoreEventClass, kAEQuitApplication, nullptr);
    const CAEDesc add = event(kASAppleScriptSuite, FOUR_CHAR_CODE("psbr"), "add");
    const CAEDesc subtract = event(kASAppleScriptSuite, FOUR_CHAR_CODE("psbr"), "subtract");
    const CAEDesc unnamed = event(kASAppleScriptSuite, FOUR_CHAR_CODE("psbr"), nullptr);
    EXPECT_TRUE(plain.HasHandler(&oapp));  // every script runs
    EXPECT_TRUE(plain.HasHandler(kCoreEventClass, kAEOpenApplication));
    EXPECT_TRUE(script.HasHandler(&odoc));
    EXPECT_FALSE(plain.HasHandler(&odoc));
    EXPECT_FALSE(script.HasHandler(&quit));
    EXPECT_TRUE(script.HasHandler(&add));
    EXPECT_FALSE(script.HasHandler(&subtract));
    EXPECT_THROW(script.HasHandler(&unnamed), long);

    // Names the component refuses as they stand are tried again between bars.
    auto valueOf = [this](OSAID id) {
        COSAID owned(ci);
        owned.Aquire(id);
        return CAEDesc(owned);
    };
    OSAID id = kOSANullScript;
    script.GetProperty(reinterpret_cast<const unsigned char*>("\x08greeting"), &id);
    EXPECT_EQ(TextOf(valueOf(id)), u"hi");
    script.GetProperty(reinterpret_cast<const unsigned char*>("\x09two words"), &id);
    EXPECT_EQ(valueOf(id).GetLong(), 2);
    CAEDesc name;
    name.Set(typeChar, "two words", 9);
    script.GetProperty(&name, &id);
    EXPECT_EQ(valueOf(id).GetLong(), 2);
    CAEDesc unicodeName;
    unicodeName.SetString(QStringLiteral("two words"));
    try {
        script.GetProperty(&unicodeName, &id);  // only 'TEXT' names are retried
        ADD_FAILURE() << "found without bars";
    } catch (long status) {
        EXPECT_EQ(status, paramErr);
    }
    script.GetHandler(reinterpret_cast<const unsigned char*>("\x03" "add"), &id);
    OSADispose(ci, id);
    EXPECT_THROW(script.GetHandler(reinterpret_cast<const unsigned char*>("\x07nothing"), &id), long);
}

TEST_F(COSAIDTest, HandlersAreCalledByNameWithTheirArgumentsInOrder)
{
    COSAID script(ci);
    CompileInto(script, "property calls : 0\n"
                        "on add(a, b)\nset calls to calls + 1\nreturn a + b\nend add\n"
                        "on three(a, b, c)\nreturn {a, b, c}\nend three\n"
                        "on ping()\nreturn \"pong\"\nend ping");
    CAEDesc result;
    script.CallFunction("add", result, Long(40), Long(2), kOSAModeNull);
    EXPECT_EQ(result.GetLong(), 42);

    COSAID owned(ci);
    script.CallFunction("three", owned, Long(1), Long(2), Long(3), kOSAModeNull);
    CAEDesc list(owned);
    ASSERT_EQ(list.CountItems(), 3);
    for (long i = 1; i <= 3; ++i) {
        CAEDesc item;
        list.GetItem(i, item);
        EXPECT_EQ(item.GetLong(), i);
    }

    script.CallFunction("ping", result, kOSAModeNull);
    EXPECT_EQ(TextOf(result), u"pong");

    CAEDesc name, arguments;
    name.Set(typeChar, "add", 3);
    arguments.MakeList();
    arguments.AppendItem(Long(5));
    arguments.AppendItem(Long(6));
    script.CallFunctionParamList(name, result, arguments, kOSAModeNull);
    EXPECT_EQ(result.GetLong(), 11);

    script.Call("add", Long(1), Long(1), kOSAModeNull);
    OSAID calls = kOSANullScript;
    script.GetProperty(reinterpret_cast<const unsigned char*>("\x05" "calls"), &calls);
    COSAID callCount(ci);
    callCount.Aquire(calls);
    EXPECT_EQ(CAEDesc(callCount).GetLong(), 3);

    EXPECT_THROW(script.CallFunction("missing", result, kOSAModeNull), long);
}
