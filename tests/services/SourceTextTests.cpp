// What the scripting component makes of Apple-event values: type names, the source text of an
// event and of a subroutine call, a reference to a user property, the Finder's reference to a
// file; copying script properties; descriptors as shared objects.

#include "ScriptingTestSupport.h"

#include "services/AppleEventDescriptorObject.h"
#include "services/ApplicationServices.h"
#include "services/DisplayText.h"
#include "services/EventSourceTexts.h"
#include "services/ScriptProperties.h"
#include "services/StyledTextConversion.h"

#include "MacToolboxLib/COSAID.h"

#include "CarbonCore/FourCharCode.h"
#include "languages/COSAComponent.h"
#include "support/ScratchFolder.h"

#include "../Processes/FakeApplications.h"

#include <QFont>
#include <QRegularExpression>
#include <QVariant>

#include <gtest/gtest.h>

using namespace scriptingtests;

namespace {

class SourceTexts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallAppleScriptComponent(); }

    static CAEDesc Text(const std::u16string& text)
    {
        CAEDesc desc;
        desc.Set(typeUnicodeText, text.data(), Size(text.size() * 2));
        return desc;
    }
    static bool IsRawData(const TCLString& text) { return text.starts_with(u"\u00ABdata "); }

    CAppleScriptComponent appleScript;
};

}  // namespace

TEST_F(SourceTexts, TypeNamesReadAsTheScriptingComponentShowsThem)
{
    InitApplicationServices();
    EXPECT_EQ(GetDescTypeDisplayName(nullptr, FOUR_CHAR_CODE("doub"), true), u"real ('doub')");
    EXPECT_EQ(GetDescTypeDisplayName(&appleScript, FOUR_CHAR_CODE("reco"), false), u"record");
    EXPECT_EQ(GetDescTypeDisplayName(&appleScript, FOUR_CHAR_CODE("alis"), false), u"alias");
    EXPECT_EQ(GetDescTypeDisplayName(nullptr, FOUR_CHAR_CODE("zQzQ"), false), u"\u00ABclass zQzQ\u00BB");
    EXPECT_EQ(GetDescTypeDisplayName(nullptr, FOUR_CHAR_CODE("utxt"), true), u"Unicode (UTF-16) text");
}

TEST_F(SourceTexts, AnEventReadsAsTheCommandItIs)
{
    const FourCharCode getData[2] = {FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("getd")};
    CAEDesc handler;
    handler.Set(FOUR_CHAR_CODE("evnt"), getData, sizeof getData);
    const TCLString text = GetEventSourceText(handler, appleScript);
    if (IsRawData(text))
        GTEST_SKIP() << "the AppleScript component does not put events into words yet";
    EXPECT_EQ(QString::fromStdU16String(text).trimmed(), "get");
}

TEST_F(SourceTexts, ASubroutineNameReadsAsACallOfIt)
{
    const TCLString text = GetEventSourceText(Text(u"tidyUp"), appleScript);
    if (IsRawData(text))
        GTEST_SKIP() << "the AppleScript component does not put events into words yet";
    EXPECT_NE(text.find(u"tidyUp"), TCLString::npos) << QString::fromStdU16String(text).toStdString();
}

TEST_F(SourceTexts, AMalformedEventNameIsRefused)
{
    const FourCharCode onlyAClass = FOUR_CHAR_CODE("core");
    CAEDesc handler;
    handler.Set(FOUR_CHAR_CODE("evnt"), &onlyAClass, sizeof onlyAClass);
    EXPECT_THROW(GetEventSourceText(handler, appleScript), long);
}

TEST_F(SourceTexts, AUserPropertyReadsAsAReferenceToIt)
{
    const TCLString text = GetPropertyReferenceText(Text(u"savedCount"), appleScript);
    EXPECT_NE(text.find(u"savedCount"), TCLString::npos) << QString::fromStdU16String(text).toStdString();
}

TEST_F(SourceTexts, AFileReadsAsTheFindersReferenceWithoutChangingTheCallersTarget)
{
    const auto folder = testsupport::MakeScratchFolder("finder-reference");
    testsupport::WriteFileBytes(folder / "note.txt", "note");
    const CFileSpec file = fakeapps::RefOf(folder / "note.txt");

    // Without a Finder application the text cannot be made, and nothing is remembered.
    if (!std::filesystem::exists(fakeapps::ApplicationsFolder() / "Finder.app")) {
        EXPECT_THROW(GetFinderReferenceText(file, appleScript), long);
        fakeapps::Spec finder;
        finder.name = "Finder";
        finder.bundleIdentifier = "com.apple.finder";
        finder.signature = "MACS";
        fakeapps::MakeApplication(fakeapps::ApplicationsFolder(), finder);
    }

    const QString text = QString::fromStdU16String(GetFinderReferenceText(file, appleScript));
    static const QRegularExpression shape(
        QStringLiteral("^(document file|\u00ABclass docf\u00BB) \"note\\.txt\" of "
                       "(folder|\u00ABclass cfol\u00BB) \"finder-reference[^\"]*\" of .*"
                       "(disk|\u00ABclass cdis\u00BB) \"[^\"]+\""
                       "( of application \"Finder\")?$"));
    EXPECT_TRUE(shape.match(text).hasMatch()) << text.toStdString();

    // The text comes from another instance of the same component, which has the Finder as its
    // default target; the caller's instance is not touched.
    const ComponentInstance caller = OpenRecordingComponent();
    {
        const COSAComponent callers(caller);
        EXPECT_EQ(GetFinderReferenceText(file, callers), u"recorded source");
        EXPECT_EQ(RecordingStateOf(caller)->defaultTargetsSet, 0);
        bool finderTargeted = false;
        for (ComponentInstance other : OtherRecordingInstances(caller))
            finderTargeted |= RecordingStateOf(other)->lastDefaultTargetType == typeFSRef;
        EXPECT_TRUE(finderTargeted);
    }
    CloseComponent(caller);
}

TEST_F(SourceTexts, ScriptPropertiesAreCopiedButTheComponentsOwnAreNot)
{
    const ComponentInstance instance = appleScript.mComponent;
    COSAID source(instance), destination(instance);
    CAEDesc text;
    text.SetString("property a : 1\nproperty |_&x| : 2\nproperty |_&| : 3\nproperty |b c| : 4\n");
    source.Compile(&text, kOSAModeNull);
    text.SetString("property a : 0\n");
    destination.Compile(&text, kOSAModeNull);

    CopyScriptProperties(destination, source, kOSAModeAugmentContext);

    auto valueOf = [&](const char* name) -> std::string {
        CAEDesc barred;
        barred.Set(typeChar, name, Size(std::strlen(name)));
        COSAID value(instance);
        OSAID id = kOSANullScript;
        if (OSAGetProperty(instance, kOSAModeNull, destination.GetOSAID(), &barred, &id) != noErr)
            return "missing";
        value.Aquire(id);
        std::string shown;
        value.Display(shown, kOSAModeNull);
        return shown;
    };
    EXPECT_EQ(valueOf("a"), "1");
    EXPECT_EQ(valueOf("|b c|"), "4");
    EXPECT_EQ(valueOf("|_&|"), "3");
    EXPECT_EQ(valueOf("|_&x|"), "missing");
}

TEST_F(SourceTexts, ADescriptorObjectOwnsACopy)
{
    NSAppleEventDescriptor object;
    {
        const CAEDesc original = Text(u"kept");
        object = ToNSAppleEventDescriptor(original);
    }
    const QVariant carried = QVariant::fromValue(object);
    QString text;
    carried.value<NSAppleEventDescriptor>()->GetString(text);
    EXPECT_EQ(text, "kept");
}

// Styled text the scripting component and the platform make reads back as the text it holds,
// with the component's bold source styles kept.
TEST_F(SourceTexts, StyledTextOfTheComponentAndThePlatformConverts)
{
    const std::u16string source = u"set total to 6 * 7\nreturn total";
    CAEDesc text = Text(source);
    OSAID script = kOSANullScript;
    ASSERT_EQ(OSACompile(appleScript.GetComponent(), &text, kOSAModeNull, &script), noErr);
    CAEDesc best;
    ASSERT_EQ(OSAGetSource(appleScript.GetComponent(), script, kOSAScriptBestType, &best), noErr);
    OSADispose(appleScript.GetComponent(), script);
    ASSERT_EQ(best.descriptorType, typeStyledText);

    OffsetMap attToStyles;
    OffsetMap stylesToAtt;
    const AttributedString styled = ConvertStyledTextDesc(&best, attToStyles, stylesToAtt, nullptr, 9999);
    EXPECT_EQ(styled.string().simplified(), "set total to 6 * 7 return total");
    ASSERT_GT(styled.runs().size(), 1u);
    bool anyBold = false;
    for (const AttributedString::Run& run : styled.runs())
        anyBold = anyBold || run.attributes.value(NSFontAttributeName).value<QFont>().bold();
    EXPECT_TRUE(anyBold) << "the component shows its keywords in bold";

    CAEDesc coerced;
    ASSERT_EQ(AECoerceDesc(&text, typeStyledText, &coerced), noErr);
    const AttributedString plain = StyledDescToAttributedString(&coerced, nullptr, 9999);
    EXPECT_EQ(plain.string().simplified(), "set total to 6 * 7 return total");
    ASSERT_EQ(plain.runs().size(), 1u);
    EXPECT_EQ(plain.runs()[0].attributes.value(NSFontAttributeName).value<QFont>().pointSize(), 12);
}
