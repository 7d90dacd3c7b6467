// The object model: the program's scripting definition, its documents resolved by index,
// name and unique ID through the resolver, and the property reads the raw dispatch answers.
#include "Scripting/Scripting.h"

#include "AppleEvents/AEHandlers.h"
#include "CarbonCore/FourCharCode.h"
#include "AppleEvents/AEObjects.h"
#include "Foundation/Bundle.h"
#include "Foundation/PropertyList.h"
#include "support/ScratchFolder.h"

#include <QObject>
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace Scripting;

namespace {

// The path is joined at compile time from adjacent string literals, so TRACELEAF_TEST_DATA must
// expand to a literal itself. It leads to the definition in the source tree, so a change to that
// file can change what these tests find.
const QString kProgramDefinition =
    QStringLiteral(TRACELEAF_TEST_DATA "/../../Sources/Resources/Traceleaf.sdef");

// Stands in for a program document. It has no meta-object of its own, so the provider's functions
// get back from QObject with static_cast, which holds as long as the provider lists nothing but
// Doc objects.
struct Doc : QObject {
    Doc(const QString& n, SInt32 i) : docName(n), id(i) {}
    QString docName;
    SInt32 id;
};

// Gives each test two documents behind the key "orderedDocuments". The registry and the provider
// table outlive a single test, so SetUp fills both again and doesn't rely on what an earlier test
// left.
class ObjectModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loaded for each test because the registry is shared and another test here clears it. A
        // failed ASSERT leaves SetUp before a provider is registered.
        ASSERT_TRUE(SuiteRegistry::shared().loadDefinition(kProgramDefinition));
        InstallObjectModel();
        // The key has to equal the element key that the definition gives for documents, or the
        // resolver finds no provider for them. The three functions give the list, an object's name
        // and its unique ID.
        SetApplicationElementProvider(QStringLiteral("orderedDocuments"),
            {[this] { return QList<QObject*>{&first, &second}; },
             [](QObject* o) { return static_cast<Doc*>(o)->docName; },
             [](QObject* o) { return static_cast<Doc*>(o)->id; }});
    }
    // The provider's list function captures this fixture, so it has to go before the fixture and
    // its two documents are destroyed.
    void TearDown() override { RemoveApplicationElementProvider(QStringLiteral("orderedDocuments")); }

    // The IDs 7 and 12 differ from the positions 1 and 2, so a look-up that confuses an ID with an
    // index can't pass.
    Doc first{QStringLiteral("Untitled"), 7};
    Doc second{QStringLiteral("Backup.scpt"), 12};
};

// Builds an object specifier from raw key data. The true passed to CreateObjSpecifier makes it
// dispose of its inputs, so neither app nor key is disposed of here; the caller owns the returned
// descriptor.
AEDesc Specifier(DescType cls, DescType form, DescType keyType, const void* data, Size size)
{
    // A null descriptor as the container stands for the application itself, the root in which the
    // elements are looked up.
    AEDesc app{typeNull, nullptr}, key{typeNull, nullptr}, spec{typeNull, nullptr};
    EXPECT_EQ(AECreateDesc(keyType, data, size, &key), noErr);
    EXPECT_EQ(CreateObjSpecifier(cls, &app, form, &key, true, &spec), noErr);
    return spec;
}

// Positions count from 1, and negative ones count from the end: with two documents, 2 and -1 both
// mean the second.
AEDesc Index(DescType cls, SInt32 index)
{
    return Specifier(cls, formAbsolutePosition, typeSInt32, &index, sizeof index);
}

AEDesc Named(DescType cls, const char* name)
{
    // The length leaves out the terminating zero, since a text descriptor carries its size
    // separately.
    return Specifier(cls, formName, typeUTF8Text, name, Size(std::strlen(name)));
}

// Takes over the specifier: the parameter is a copy of the descriptor, but both refer to the same
// data, which is disposed of here on success and failure alike. A caller must not use or dispose
// of its own copy afterwards.
OSErr Evaluate(AEDesc spec, QList<QObject*>& objects)
{
    const OSErr err = ObjectsByEvaluatingSpecifier(spec, objects);
    AEDisposeDesc(&spec);
    return err;
}

}  // namespace

TEST(SuiteRegistry, ReadsTheProgramsDefinitionAndKeepsItWhenAnotherFileIsDamaged)
{
    SuiteRegistry& registry = SuiteRegistry::shared();
    ASSERT_TRUE(registry.loadDefinition(kProgramDefinition));
    const ClassDescription* app = registry.applicationClass();
    ASSERT_NE(app, nullptr);
    // Documents first, then the program's windows of each kind.
    ASSERT_GE(app->elements.size(), 2);
    EXPECT_EQ(app->elements[0].type, QStringLiteral("document"));
    EXPECT_TRUE(std::any_of(app->elements.begin(), app->elements.end(),
                            [](const auto& element) { return element.type == QStringLiteral("window"); }));
    // This is the key under which the fixture registers its provider; the definition and the
    // provider meet in this string.
    EXPECT_EQ(app->elements[0].key, QStringLiteral("orderedDocuments"));
    const ClassDescription* doc = registry.classWithCode(FOUR_CHAR_CODE("docu"));
    ASSERT_NE(doc, nullptr);
    EXPECT_NE(registry.propertyWithCode(*doc, FOUR_CHAR_CODE("pnam")), nullptr);
    EXPECT_NE(registry.propertyWithCode(*doc, FOUR_CHAR_CODE("pidx")), nullptr);
    EXPECT_EQ(registry.propertyWithCode(*doc, FOUR_CHAR_CODE("zzzz")), nullptr);
    EXPECT_NE(registry.classWithName(QStringLiteral("window")), nullptr);

    const auto folder = testsupport::MakeScratchFolder("sdef");
    // The cases fail in different ways: a class code of seven characters where four are needed,
    // elements left unclosed, XML that is well formed but has another root, and an empty file.
    const struct {
        const char* text;
    } damaged[] = {
        {"<dictionary><suite><class name=\"x\" code=\"toolong\"/></suite></dictionary>"},
        {"<dictionary><suite><class name=\"x\" code=\"abcd\">"},
        {"<plist/>"},
        {""},
    };
    int n = 0;
    for (const auto& c : damaged) {
        const auto path = folder / ("d" + std::to_string(n++) + ".sdef");
        testsupport::WriteFileBytes(path, c.text);
        QString error;
        EXPECT_FALSE(registry.loadDefinition(QString::fromStdString(path.string()), &error)) << c.text;
        EXPECT_FALSE(error.isEmpty());
        EXPECT_NE(registry.classWithCode(FOUR_CHAR_CODE("docu")), nullptr) << "the loaded definition stays";
    }
    // The error argument is optional: a missing file is refused without one too.
    EXPECT_FALSE(registry.loadDefinition(QString::fromStdString((folder / "missing.sdef").string())));
}

// The program's own definition is read when the registry is first asked about a class, not when
// it is set up: the file as it is then counts. One that cannot be read then is reported once
// and leaves the registry as it was; a definition loaded before the first question wins.
TEST(SuiteRegistry, TheMainBundlesDefinitionIsReadWhenFirstAskedFor)
{
    const auto bundle = testsupport::MakeScratchFolder("bundle") / "Program.app";
    const auto definition = bundle / "Contents/Resources/Program.sdef";
    // Creating Contents/Resources also creates Contents, which has to exist before Info.plist is
    // written into it.
    std::filesystem::create_directories(definition.parent_path());
    ASSERT_EQ(Foundation::WritePropertyListFile(QString::fromStdString((bundle / "Contents/Info.plist").string()),
                                                QVariantMap{{"OSAScriptingDefinition", "Program.sdef"}}),
              noErr);
    // The main bundle is shared by the whole process, so the earlier one is kept for the last line
    // of the test to put back.
    const auto previousBundle = Foundation::Bundle::MainBundle();
    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QString::fromStdString(bundle.string())));
    const auto useDefinition = [&definition](const QString& source) {
        // copy_file refuses to replace an existing file, so the old definition goes first;
        // removing one that isn't there is no error.
        std::filesystem::remove(definition);
        std::filesystem::copy_file(source.toStdString(), definition);
    };
    const auto damage = [&definition] { testsupport::WriteFileBytes(definition, "<dictionary><suite><class"); };
    SuiteRegistry& registry = SuiteRegistry::shared();
    QStringList reports;
    const auto report = [&reports](const QString& error) { reports.append(error); };

    // First round: the file is damaged at set-up and good by the first question. Success without a
    // report shows that set-up did not read it.
    registry.clear();
    damage();
    registry.loadMainBundleDefinitionWhenFirstAsked(report);
    useDefinition(kProgramDefinition);
    EXPECT_NE(registry.applicationClass(), nullptr);
    EXPECT_TRUE(reports.isEmpty());

    // Second round, the other way about: the good copy from the first round is in place at set-up
    // and is damaged before the first question. Both questions get null, yet they make one report
    // between them.
    registry.clear();
    registry.loadMainBundleDefinitionWhenFirstAsked(report);
    damage();
    EXPECT_EQ(registry.classWithName(QStringLiteral("document")), nullptr);
    EXPECT_EQ(registry.classWithCode(FOUR_CHAR_CODE("docu")), nullptr);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(QStringLiteral("Program.sdef"))) << reports[0].toStdString();

    // Third round: the bundle's file is still damaged, so an empty report list shows that the
    // explicit load kept it from being read.
    reports.clear();
    registry.loadMainBundleDefinitionWhenFirstAsked(report);
    ASSERT_TRUE(registry.loadDefinition(kProgramDefinition));
    EXPECT_NE(registry.classWithCode(FOUR_CHAR_CODE("docu")), nullptr);
    EXPECT_TRUE(reports.isEmpty());
    Foundation::Bundle::SetMainBundle(previousBundle);
}

TEST_F(ObjectModel, DocumentsResolveByIndexNameAndUniqueID)
{
    QList<QObject*> objects;
    ASSERT_EQ(Evaluate(Index(FOUR_CHAR_CODE("docu"), 2), objects), noErr);
    EXPECT_EQ(objects, QList<QObject*>{&second});
    ASSERT_EQ(Evaluate(Index(FOUR_CHAR_CODE("docu"), -1), objects), noErr);
    EXPECT_EQ(objects, QList<QObject*>{&second});
    ASSERT_EQ(Evaluate(Named(FOUR_CHAR_CODE("docu"), "Untitled"), objects), noErr);
    EXPECT_EQ(objects, QList<QObject*>{&first});
    const SInt32 id = 12;
    ASSERT_EQ(Evaluate(Specifier(FOUR_CHAR_CODE("docu"), formUniqueID, typeSInt32, &id, sizeof id), objects), noErr);
    EXPECT_EQ(objects, QList<QObject*>{&second});
    AEDesc made{typeNull, nullptr};
    // The specifier made by the library takes the same path as the hand-built ones, and Evaluate
    // disposes of it.
    MakeUniqueIDSpecifier(FOUR_CHAR_CODE("docu"), 7, &made);
    ASSERT_EQ(Evaluate(made, objects), noErr);
    EXPECT_EQ(objects, QList<QObject*>{&first});
    // With the ordinal type, the key data is a four-character code and not a number; "all " yields
    // the whole list in the provider's order.
    const DescType all = FOUR_CHAR_CODE("all ");
    ASSERT_EQ(Evaluate(Specifier(FOUR_CHAR_CODE("docu"), formAbsolutePosition, typeAbsoluteOrdinal, &all, sizeof all), objects), noErr);
    EXPECT_EQ(objects, (QList<QObject*>{&first, &second}));
}

// The resolver asks the provider for the count, for the element and for the check of each
// token it made: one evaluation lists the documents once, and the next lists them afresh.
TEST_F(ObjectModel, AnEvaluationListsTheDocumentsOnceAndTheNextAfresh)
{
    int listings = 0;
    QList<QObject*> documents{&first, &second};
    // Takes the place of the fixture's provider under the same key. It leaves out the ID function,
    // so this test looks up by position alone. Its list function refers to locals, so it may be
    // asked only while the test body runs.
    SetApplicationElementProvider(QStringLiteral("orderedDocuments"),
        {[&] {
             ++listings;
             return documents;
         },
         [](QObject* o) { return static_cast<Doc*>(o)->docName; }});
    QList<QObject*> objects;
    ASSERT_EQ(Evaluate(Index(FOUR_CHAR_CODE("docu"), -1), objects), noErr);
    EXPECT_EQ(objects, QList<QObject*>{&second});
    EXPECT_EQ(listings, 1);
    const DescType all = FOUR_CHAR_CODE("all ");
    ASSERT_EQ(Evaluate(Specifier(FOUR_CHAR_CODE("docu"), formAbsolutePosition, typeAbsoluteOrdinal, &all, sizeof all), objects), noErr);
    EXPECT_EQ(objects, (QList<QObject*>{&first, &second}));
    EXPECT_EQ(listings, 2);
    // The provider returns this same list, so the change shows in the next evaluation: position 2
    // is then missing and -1 means the first document.
    documents.removeLast();
    EXPECT_EQ(Evaluate(Index(FOUR_CHAR_CODE("docu"), 2), objects), errAENoSuchObject);
    ASSERT_EQ(Evaluate(Index(FOUR_CHAR_CODE("docu"), -1), objects), noErr);
    EXPECT_EQ(objects, QList<QObject*>{&first});
    // The failed look-up lists the documents as well: two listings before the removal, one for
    // position 2 and one for -1 make four.
    EXPECT_EQ(listings, 4);
}

// Two kinds of refusal are kept apart: errAENoSuchObject for a served class without such an
// element, and errAEEventNotHandled for a class or form that the model does not serve.
TEST_F(ObjectModel, WhatTheModelDoesNotKnowIsDeclinedOrMissing)
{
    QList<QObject*> objects;
    EXPECT_EQ(Evaluate(Index(FOUR_CHAR_CODE("docu"), 3), objects), errAENoSuchObject);
    EXPECT_EQ(Evaluate(Named(FOUR_CHAR_CODE("docu"), "Nothing"), objects), errAENoSuchObject);
    const SInt32 id = 99;
    EXPECT_EQ(Evaluate(Specifier(FOUR_CHAR_CODE("docu"), formUniqueID, typeSInt32, &id, sizeof id), objects), errAENoSuchObject);
    // Windows are declared but the program registers no provider for them; unknown classes
    // and forms are not served either.
    EXPECT_EQ(Evaluate(Index(FOUR_CHAR_CODE("cwin"), 1), objects), errAEEventNotHandled);
    EXPECT_EQ(Evaluate(Index(FOUR_CHAR_CODE("zzzz"), 1), objects), errAEEventNotHandled);
    const DescType prop = FOUR_CHAR_CODE("pnam");
    EXPECT_EQ(Evaluate(Specifier(FOUR_CHAR_CODE("docu"), formPropertyID, typeType, &prop, sizeof prop), objects),
              errAEEventNotHandled);
    // The same list went through each refused evaluation above, so its being empty shows that none
    // of them left an object in it.
    EXPECT_TRUE(objects.isEmpty());
    AEDesc text{typeNull, nullptr};
    AECreateDesc(typeUTF8Text, "x", 1, &text);
    // Called directly and not through Evaluate, so the descriptor is disposed of by hand below.
    EXPECT_EQ(ObjectsByEvaluatingSpecifier(text, objects), errAENotAnObjSpec);
    AEDisposeDesc(&text);
}

TEST_F(ObjectModel, RawDispatchReadsDeclaredPropertiesAndDeclinesTheRest)
{
    // Sends a get-data event for one property through the raw dispatch. It uses up the container,
    // which CreateObjSpecifier disposes of together with the key. The reply is created here on
    // each call, so the caller must dispose of the previous one first. The parameter holds a copy
    // of the specifier, which is why the specifier still has to be disposed of.
    auto getProperty = [](AEDesc container, DescType property, AEDesc* reply) {
        AEDesc key{typeNull, nullptr}, spec{typeNull, nullptr}, event{typeNull, nullptr};
        AECreateDesc(typeType, &property, sizeof property, &key);
        CreateObjSpecifier(cProperty, &container, formPropertyID, &key, true, &spec);
        AECreateAppleEvent(kAECoreSuite, kAEGetData, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &event);
        AEPutParamDesc(&event, keyDirectObject, &spec);
        AECreateAppleEvent(kCoreEventClass, kAEAnswer, nullptr, kAutoGenerateReturnID, kAnyTransactionID, reply);
        const OSErr err = DispatchRawAppleEvent(&event, reply);
        AEDisposeDesc(&spec);
        AEDisposeDesc(&event);
        return err;
    };
    AEDesc reply{typeNull, nullptr};
    ASSERT_EQ(getProperty(Index(FOUR_CHAR_CODE("docu"), 2), pName, &reply), noErr);
    char name[64] = {};
    DescType actual = 0;
    Size size = 0;
    ASSERT_EQ(AEGetParamPtr(&reply, keyDirectObject, typeUTF8Text, &actual, name, sizeof name, &size), noErr);
    // The string is built from the returned size, since the text comes back without a terminating
    // zero.
    EXPECT_EQ(std::string(name, size_t(size)), "Backup.scpt");
    AEDisposeDesc(&reply);

    ASSERT_EQ(getProperty(Named(FOUR_CHAR_CODE("docu"), "Backup.scpt"), FOUR_CHAR_CODE("pidx"), &reply), noErr);
    SInt32 index = 0;
    ASSERT_EQ(AEGetParamPtr(&reply, keyDirectObject, typeSInt32, &actual, &index, sizeof index, &size), noErr);
    // The property answers the position counted from 1, not the unique ID 12.
    EXPECT_EQ(index, 2);
    AEDisposeDesc(&reply);

    EXPECT_EQ(getProperty(Index(FOUR_CHAR_CODE("docu"), 1), FOUR_CHAR_CODE("zzzz"), &reply), errAEEventNotHandled);
    // A declined request leaves the reply without a direct object, so a caller can't mistake it
    // for an empty value.
    EXPECT_EQ(AESizeOfParam(&reply, keyDirectObject, &actual, &size), errAEDescNotFound);
    AEDisposeDesc(&reply);
    // A missing document is declined here like an unknown property, whereas evaluating such a
    // specifier directly gives errAENoSuchObject.
    EXPECT_EQ(getProperty(Index(FOUR_CHAR_CODE("docu"), 5), pName, &reply), errAEEventNotHandled);
    AEDisposeDesc(&reply);

    AEDesc other{typeNull, nullptr};
    AECreateAppleEvent(FOUR_CHAR_CODE("misc"), FOUR_CHAR_CODE("slct"), nullptr, kAutoGenerateReturnID, kAnyTransactionID, &other);
    AECreateAppleEvent(kCoreEventClass, kAEAnswer, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &reply);
    EXPECT_EQ(DispatchRawAppleEvent(&other, &reply), errAEEventNotHandled);
    AEDisposeDesc(&other);
    AEDisposeDesc(&reply);
}
