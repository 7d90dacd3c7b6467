// Script values as descriptors and back, through OSACoerceToDesc and OSACoerceFromDesc.

#include "ComponentFixture.h"

#include "support/ScratchFolder.h"

#include <cstring>
#include <filesystem>

using namespace ComponentTests;

namespace {

// The two conversions each test builds on: ValueDesc runs a script and takes its value out as a
// descriptor, and Shown brings a descriptor back in and displays it. Used one after the other they
// make a round trip.
class ValueDescriptorTest : public ComponentTest {
protected:
    // The descriptor of the value the source evaluates to.
    void ValueDesc(const std::string& source, AEDesc* desc)
    {
        OSAID script = Compile(source);
        OSAID value = kOSANullScript;
        OSAError status = OSAExecute(ci, script, 0, 0, &value);
        // A failed assertion leaves only this helper, not the test that called it, so the test
        // goes on with the descriptor as it was.
        ASSERT_EQ(status, noErr) << Describe(status);
        // The wildcard leaves the type to the component, which is how the tests see the natural
        // type of each value.
        ASSERT_EQ(OSACoerceToDesc(ci, value, typeWildCard, 0, desc), noErr);
        // The value and script go away here while the descriptor lives on, so the tests also rely
        // on it standing by itself.
        OSADispose(ci, value);
        OSADispose(ci, script);
    }

    // How a descriptor shows as a value of the component.
    std::string Shown(const AEDesc& desc)
    {
        OSAID value = kOSANullScript;
        OSAError status = OSACoerceFromDesc(ci, &desc, 0, &value);
        // Returned as text rather than failing, so that a test can expect a refusal in the same
        // way as a value.
        if (status != noErr)
            return "status " + std::to_string(status);
        std::string shown = Display(value);
        OSADispose(ci, value);
        return shown;
    }

    template <typename T>
    T Scalar(const AEDesc& desc)
    {
        T value{};
        // The size is checked because the read below would fill a larger T only in part; the rest
        // would stay zero and could pass for a real value.
        EXPECT_EQ(AEGetDescDataSize(&desc), Size(sizeof(T)));
        AEGetDescData(&desc, &value, sizeof value);
        return value;
    }
};

}  // namespace

TEST_F(ValueDescriptorTest, ValuesTakeTheirDescriptorTypes)
{
    const struct {
        const char* source;
        DescType type;
    } cases[] = {
        {"42", typeSInt32},
        {"2.5", typeIEEE64BitFloatingPoint},
        {"true", typeBoolean},
        {"\"text\"", typeUnicodeText},
        {"{1, 2}", typeAEList},
        {"{a:1}", typeAERecord},
        {"date \"Saturday, December 12, 2026 at 16:00:00\"", typeLongDateTime},
        {"integer", typeType},
        {"missing value", typeType},
        {"ask", typeEnumerated},
        {"«data abcd0102»", FOUR_CHAR_CODE("abcd")},
        {"POSIX file \"/tmp/a b\"", typeFileURL},
        {"script s\nend script\ns", typeOSAGenericStorage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        Desc desc;
        ValueDesc(c.source, &desc);
        EXPECT_EQ(desc.desc.descriptorType, c.type);
    }
    Desc number, missing, data, url;
    ValueDesc("42", &number);
    EXPECT_EQ(Scalar<SInt32>(number.desc), 42);
    ValueDesc("missing value", &missing);
    // "integer" and "missing value" share one descriptor type, so only the code inside tells them
    // apart.
    EXPECT_EQ(Scalar<FourCharCode>(missing.desc), FOUR_CHAR_CODE("msng"));
    ValueDesc("«data abcd0102»", &data);
    // The four letters of the literal become the descriptor's type, leaving just the two bytes 01
    // 02 as its data.
    EXPECT_EQ(BytesOf(data.desc), std::string("\x01\x02", 2));
    ValueDesc("POSIX file \"/tmp/a b\"", &url);
    // A file travels as the text of its URL, with the space in "a b" escaped as %20.
    EXPECT_EQ(BytesOf(url.desc), "file:///tmp/a%20b");
}

TEST_F(ValueDescriptorTest, ValuesComeBackAsTheyWere)
{
    const char* cases[] = {
        "-7",
        "1.0E+20",
        "false",
        "\"caf\u00e9 \U0001F600\"",
        "{1, {2, {3}}, \"x\"}",
        "{}",
        "{name:\"n\", foo:1, |two words|:{2}}",
        "date \"Saturday, December 12, 2026 at 16:00:00\"",
        "text",
        "missing value",
        "yes",
        "«data abcd0102»",
        "file \"Macintosh HD:tmp:a b.txt\"",
    };
    for (const char* source : cases) {
        SCOPED_TRACE(source);
        Desc desc;
        ValueDesc(source, &desc);
        // Compared with the display of the value itself, not with the source text, so a case may
        // be written in any spelling that evaluates.
        EXPECT_EQ(Shown(desc.desc), Run(source));
    }
}

TEST_F(ValueDescriptorTest, RecordsKeepTermFieldsUnderCodesAndUserFieldsUnderUsrf)
{
    Desc record;
    ValueDesc("{name:\"n\", foo:1}", &record);
    Desc name, userFields;
    ASSERT_EQ(AEGetKeyDesc(&record.desc, FOUR_CHAR_CODE("pnam"), typeUnicodeText, &name), noErr);
    EXPECT_EQ(U8(TextOf(name.desc)), "n");
    ASSERT_EQ(AEGetKeyDesc(&record.desc, keyAEUserFields, typeAEList, &userFields), noErr);
    long count = 0;
    AECountItems(&userFields.desc, &count);
    // User fields lie in one flat list, label then value, so the single field foo:1 makes two
    // items: "foo" and 1. The name field is not among them, since it has a code of its own.
    ASSERT_EQ(count, 2);
    Desc label;
    AEGetNthDesc(&userFields.desc, 1, typeUnicodeText, nullptr, &label);
    EXPECT_EQ(U8(TextOf(label.desc)), "foo");

    // A field under a code without a term keeps its code.
    Desc foreign;
    AECreateList(nullptr, 0, true, &foreign);
    SInt32 one = 1;
    AEPutKeyPtr(&foreign.desc, FOUR_CHAR_CODE("zyxw"), typeSInt32, &one, sizeof one);
    EXPECT_EQ(Shown(foreign.desc), "{«class zyxw»:1}");
}

// A record of a type of its own (an application's record class, a manifest) is a record to
// the script, its type as its class unless it has a class field; data of another type stays data.
TEST_F(ValueDescriptorTest, RecordsOfAnyTypeAreRecords)
{
    Desc typed, list;
    AECreateList(nullptr, 0, true, &typed.desc);
    AECreateList(nullptr, 0, false, &list.desc);
    SInt32 one = 1;
    AEPutPtr(&list.desc, 0, typeSInt32, &one, sizeof one);
    AEPutKeyDesc(&typed.desc, FOUR_CHAR_CODE("__Ap"), &list.desc);
    const std::u16string name = u"n";
    AEPutKeyPtr(&typed.desc, FOUR_CHAR_CODE("pnam"), typeUnicodeText, name.data(), Size(name.size() * 2));
    // Changed only after the fields are in, because the list is created as a plain record. The
    // check that follows makes sure it still counts as one under its new type.
    typed.desc.descriptorType = FOUR_CHAR_CODE("__MF");
    ASSERT_TRUE(AECheckIsRecord(&typed.desc));
    // The class field at the front is made from the descriptor's type; no such field was put in.
    EXPECT_EQ(Shown(typed.desc), "{class:«class __MF», «class __Ap»:{1}, name:\"n\"}");

    const FourCharCode ownClass = FOUR_CHAR_CODE("docu");
    AEPutKeyPtr(&typed.desc, FOUR_CHAR_CODE("pcls"), typeType, &ownClass, sizeof ownClass);
    // With a class field of its own the record shows that one, where it was added, and the type no
    // longer appears.
    EXPECT_EQ(Shown(typed.desc), "{«class __Ap»:{1}, name:\"n\", class:document}");

    // A file reference this process cannot follow stays data inside such a record, rather
    // than failing the whole of it.
    Desc lost;
    FSRef nowhere{};
    AECreateDesc(typeFSRef, nowhere.hidden, Size(sizeof nowhere.hidden), &lost.desc);
    // Makes sure the reference really is refused when it stands alone; otherwise the next check
    // would prove nothing.
    ASSERT_NE(Shown(lost.desc).rfind("status ", 0), std::string::npos);
    AEPutKeyDesc(&typed.desc, FOUR_CHAR_CODE("fil "), &lost.desc);
    // Only the beginning is compared, which leaves out the long run of data bytes in the
    // reference.
    EXPECT_EQ(Shown(typed.desc).rfind("{«class __Ap»:{1}, name:\"n\", class:document, «class fil »:«data fsrf", 0), 0u);

    Desc data;
    AECreateDesc(FOUR_CHAR_CODE("abcd"), "xyz", 3, &data.desc);
    // The bytes show in hexadecimal: x, y and z are 78, 79 and 7A.
    EXPECT_EQ(Shown(data.desc), "«data abcd78797A»");
}

TEST_F(ValueDescriptorTest, ReferencesBecomeObjectSpecifiers)
{
    Desc reference;
    ValueDesc("set L to {1, 2, 3}\nset r to a reference to item 2 of L\nr", &reference);
    ASSERT_EQ(reference.desc.descriptorType, typeObjectSpecifier);
    DescType form = 0;
    SInt32 index = 0;
    ASSERT_EQ(AEGetKeyPtr(&reference.desc, keyAEKeyForm, typeEnumerated, nullptr, &form, sizeof form, nullptr), noErr);
    EXPECT_EQ(form, formAbsolutePosition);
    ASSERT_EQ(AEGetKeyPtr(&reference.desc, keyAEKeyData, typeSInt32, nullptr, &index, sizeof index, nullptr), noErr);
    EXPECT_EQ(index, 2);
    // The variable's name is not carried along: the container comes back as the list it held, so
    // "item 2 of L" shows with {1, 2, 3} in place of L.
    EXPECT_EQ(Shown(reference.desc), "item 2 of {1, 2, 3}");

    // Every key form the language writes comes back as it was.
    for (const char* form : {"items 1 thru 2 of L", "end of L", "beginning of L", "last item of L",
                             "every item of L", "length of L", "text 1 thru word 2 of T", "text word 2 thru -1 of T"}) {
        SCOPED_TRACE(form);
        // Both L and T are set in every script, so a form may use either the list or the text.
        const std::string source = std::string("set L to {1, 2, 3}\nset T to \"ab cd ef\"\na reference to ") + form;
        Desc desc;
        ValueDesc(source, &desc);
        EXPECT_EQ(Shown(desc.desc), Run(source));
    }
}

TEST_F(ValueDescriptorTest, AliasesNameExistingItemsAndComeBackAsAliases)
{
    const auto folder = testsupport::MakeScratchFolder("alias");
    // The file has to exist before the script runs, since making an alias looks up the item.
    testsupport::WriteFileBytes(folder / "target.txt", "x");
    const std::string posix = (folder / "target.txt").string();
    Desc alias;
    ValueDesc("POSIX file \"" + posix + "\" as alias", &alias);
    ASSERT_EQ(alias.desc.descriptorType, typeAlias);
    const std::string shown = Shown(alias.desc);
    // Only the start and the end are checked, because the scratch folder in between differs from
    // run to run.
    EXPECT_EQ(shown.rfind("alias \"Macintosh HD:", 0), 0u) << shown;
    EXPECT_NE(shown.find(":target.txt\""), std::string::npos) << shown;

    // An alias whose item is gone fails to resolve instead of naming something else.
    std::filesystem::remove(folder / "target.txt");
    EXPECT_EQ(Shown(alias.desc), "status " + std::to_string(fnfErr));
}

TEST_F(ValueDescriptorTest, ScriptObjectsTravelAsStoredScripts)
{
    Desc stored;
    ValueDesc("script counter\nproperty n : 41\non bump()\nset n to n + 1\nend bump\nend script\ncounter", &stored);
    ASSERT_EQ(stored.desc.descriptorType, typeOSAGenericStorage);
    OSAID loaded = kOSANullScript;
    ASSERT_EQ(OSACoerceFromDesc(ci, &stored.desc, 0, &loaded), noErr);
    Desc bump, event;
    MakeText("bump", &bump);
    // The event needs no target: it is not sent anywhere but handed straight to the loaded script.
    // It is a subroutine call, with the handler's name under snam.
    AECreateAppleEvent(kASAppleScriptSuite, FOUR_CHAR_CODE("psbr"), nullptr, kAutoGenerateReturnID, 0, &event);
    AEPutParamDesc(&event.desc, FOUR_CHAR_CODE("snam"), &bump.desc);
    OSAID result = kOSANullScript;
    ASSERT_EQ(OSAExecuteEvent(ci, &event.desc, loaded, 0, &result), noErr);
    // The property arrived as 41 and bump made it 42, so both the state and the handlers survived
    // the trip.
    EXPECT_EQ(Display(result), "42");
}

TEST_F(ValueDescriptorTest, MalformedDescriptorsAreRefused)
{
    Desc shortNumber, shortDate, badSpecifier, badUserFields;
    // Three bytes are too few for either type: a 32-bit integer takes four and a long date eight.
    AECreateDesc(typeSInt32, "abc", 3, &shortNumber);
    AECreateDesc(typeLongDateTime, "abc", 3, &shortDate);
    {
        // An object specifier without its fields.
        Desc empty;
        AECreateList(nullptr, 0, true, &empty);
        const std::string bytes = BytesOf(empty.desc);
        // The bytes of an empty record under a specifier's type: well formed as a record, but with
        // none of the fields a specifier needs.
        ASSERT_EQ(AECreateDesc(typeObjectSpecifier, bytes.data(), Size(bytes.size()), &badSpecifier), noErr);
    }
    AECreateList(nullptr, 0, true, &badUserFields);
    Desc pairs;
    AECreateList(nullptr, 0, false, &pairs);
    SInt32 one = 1;
    // Two items make a complete pair, so the count is right and only the label is wrong: it is the
    // number 1 where text belongs.
    AEPutPtr(&pairs.desc, 0, typeSInt32, &one, sizeof one);
    AEPutPtr(&pairs.desc, 0, typeSInt32, &one, sizeof one);
    AEPutKeyDesc(&badUserFields.desc, keyAEUserFields, &pairs.desc);
    for (const AEDesc* desc : {&shortNumber.desc, &shortDate.desc, &badSpecifier.desc, &badUserFields.desc})
        EXPECT_EQ(Shown(*desc), "status " + std::to_string(errAECorruptData));

}
