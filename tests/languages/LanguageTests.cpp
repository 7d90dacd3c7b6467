// The language objects and the scripting-component holder: what each kind of language answers,
// the base bodies every language inherits, and the shared AppleScript instance.

#include "LanguageTestSupport.h"

#include "languages/CAppleTraceleafLanguage.h"
#include "languages/CJavaScriptLanguage.h"
#include "languages/COSAComponent.h"
#include "languages/DebuggerComponentCalls.h"
#include "languages/LanguageClients.h"
#include "languages/LanguageFactory.h"

#include "MacToolboxLib/CAEDesc.h"

#include <gtest/gtest.h>

using namespace languagetests;

namespace {

constexpr OSType kOtherSubtype = 0x74737372;  // 'tssr'

COSALanguage* Language(OSType subtype, UInt32 flags = 0x0006)
{
    return MakeLanguage(u"Test Language", flags, nullptr, subtype, 0x00010000);
}

TEST(LanguageObjects, CapabilitiesFollowTheComponentFlags)
{
    struct Case {
        UInt32 flags;
        bool recording, appleEvents, getSource;
    };
    for (const Case& c : {Case{0x0124, true, true, true}, Case{0x0006, false, false, true}, Case{0x0000, false, false, false}}) {
        const COSALanguage* language = Language(kOtherSubtype, c.flags);
        EXPECT_EQ(language->SupportsRecording(), c.recording) << std::hex << c.flags;
        EXPECT_EQ(language->SupportsAppleEvents(), c.appleEvents) << std::hex << c.flags;
        EXPECT_EQ(language->SupportsGetSource(), c.getSource) << std::hex << c.flags;
    }
}

TEST(LanguageObjects, EachKindAnswersAsItsLanguage)
{
    // The scan makes the kind from the subtype; every kind is asked the same questions.
    struct Row {
        OSType subtype;
        const char16_t* realName;
        OSType family;
        bool appleScript, exportRunOnly, debugging, breakpoints, toc, tellContext, balance;
        const char16_t* extension;
    };
    const Row rows[] = {
        {kOtherSubtype, u"Test Language", kOtherSubtype, false, false, false, false, false, false, true, u""},
        {kAppleScriptSubtype, u"Test Language", kAppleScriptSubtype, true, true, false, false, true, true, true, u""},
        {kDebuggingAppleScriptSubtype, u"AppleScript", kAppleScriptSubtype, true, false, true, true, true, true, true, u""},
        {kJavaScriptSubtype, u"Test Language", kJavaScriptSubtype, false, false, false, false, false, false, true, u".js"},
    };
    for (const Row& row : rows) {
        COSALanguage* language = Language(row.subtype);
        SCOPED_TRACE(std::string(reinterpret_cast<const char*>(&row.subtype), 4));
        EXPECT_EQ(language->GetName(), u"Test Language");
        EXPECT_EQ(language->GetRealName(), row.realName);
        EXPECT_EQ(language->GetLanguageID(), row.subtype);
        EXPECT_EQ(language->GetLanguageFamilyID(), row.family);
        EXPECT_EQ(language->IsAppleScript(), row.appleScript);
        EXPECT_EQ(language->SupportsExportRunOnly(), row.exportRunOnly);
        EXPECT_EQ(language->SupportsDebugging(), row.debugging);
        EXPECT_EQ(language->SupportsBreakOnExceptions(), row.debugging);
        EXPECT_EQ(language->SupportsCodeCoverage(), row.debugging);
        EXPECT_EQ(language->SupportsBreakpoints(), row.breakpoints);
        EXPECT_EQ(language->SupportsTOC(), row.toc);
        EXPECT_EQ(language->SupportsNextPrevTOCEntry(), row.toc);
        EXPECT_EQ(language->SupportsTellContext(), row.tellContext);
        EXPECT_EQ(language->SupportsDefaultTarget(), row.appleScript);
        EXPECT_EQ(language->SupportsGeneration(), row.appleScript);
        EXPECT_EQ(language->SupportsBalance(), row.balance);
        EXPECT_EQ(language->GetFileExtension(), row.extension);
        EXPECT_EQ(language->GetVersion(), 0x00010000);
        EXPECT_TRUE(language->IsValid());
        EXPECT_EQ(language->MakeTOCModel(nullptr), nullptr);
    }
    EXPECT_NE(dynamic_cast<CAppleTraceleafLanguage*>(Language(kDebuggingAppleScriptSubtype)), nullptr);
    EXPECT_NE(dynamic_cast<CJavaScriptLanguage*>(Language(kJavaScriptSubtype)), nullptr);
}

TEST(LanguageObjects, CommentStringsListTheCommentStringWhenThereIsOne)
{
    EXPECT_TRUE(Language(kOtherSubtype)->GetCommentStrings().empty());
    EXPECT_EQ(Language(kJavaScriptSubtype)->GetCommentStrings(), std::vector<TCLString>{u"// "});
    EXPECT_EQ(static_cast<CAppleScriptLanguage*>(Language(kAppleScriptSubtype))->GetContinuationString(), u" \u00AC\r");
}

TEST(LanguageObjects, ALanguageWithoutDebuggerKeepsNoBreakpoints)
{
    COSALanguage* language = Language(kAppleScriptSubtype);
    COSAIDReader script;
    script.SetOSAID(nullptr, 7);

    CAEDesc all(true);
    language->GetAllBreakpoints(script, all);
    EXPECT_FALSE(all.HasData());

    CAEDesc one(true);
    EXPECT_FALSE(language->GetBreakpoint(script, 3, one));
    EXPECT_TRUE(one.GetBool());  // untouched
    EXPECT_FALSE(language->GetBreakpointsEnabled(script));
    EXPECT_FALSE(language->GetCodeCoverage(script));
    EXPECT_FALSE(Language(kOtherSubtype)->SupportsToggleDebugging());
}

TEST(LanguageObjects, BaseSourceStateIsCodeWithAnEmptyRange)
{
    COSALanguage* language = Language(kOtherSubtype);
    NSRange range{5, 9};
    EXPECT_EQ(language->GetSourceState(nullptr, 12, &range), kSourceStateCode);
    EXPECT_EQ(range, (NSRange{0, 0}));
    EXPECT_EQ(language->GetSourceState(nullptr, 12), kSourceStateCode);
    EXPECT_EQ(language->GetExtendedSourceStateRange(nullptr, 12), (NSRange{0, 0}));
}

TEST(LanguageObjects, ResetLineInfoReachesTheModelThroughTheInstalledHandler)
{
    auto* model = reinterpret_cast<TLOSAScriptModel*>(0x1000);
    TLOSAScriptModel* reset = nullptr;
    LanguageClients::Handlers handlers;
    handlers.resetLineInfo = [&](TLOSAScriptModel* m) { reset = m; };
    LanguageClients::Install(handlers);
    Language(kOtherSubtype)->ResetLineInfo(model);
    LanguageClients::Install({});
    EXPECT_EQ(reset, model);
    Language(kOtherSubtype)->ResetLineInfo(model);  // nothing installed: nothing happens
}

// A language whose comments are "#" to the end of the line (line end included) and whose
// code tokens are single characters, to exercise the widening of source-state ranges.
class HashCommentLanguage final : public COSALanguage {
public:
    explicit HashCommentLanguage(QString text)
        : COSALanguage(u"Hash", 6, nullptr, kOtherSubtype, 0), mText(std::move(text))
    {
    }
    using COSALanguage::GetSourceState;
    long GetSourceState(TLOSAScriptModel*, long position, NSRange* range) override
    {
        const long lineStart = position > 0 ? mText.lastIndexOf(u'\n', position - 1) + 1 : 0;
        const long hash = mText.indexOf(u'#', lineStart);
        long lineEnd = mText.indexOf(u'\n', lineStart);
        lineEnd = lineEnd < 0 ? mText.size() : lineEnd + 1;
        if (hash >= 0 && hash <= position && position < lineEnd) {
            *range = {hash, lineEnd - hash};
            return kSourceStateComment;
        }
        *range = {position, 1};
        return kSourceStateCode;
    }

private:
    QString mText;
};

TEST(LanguageObjects, ExtendedSourceStateRangeJoinsCommentsAcrossBlanks)
{
    const QString text = QStringLiteral("# a\n  # b\nx = 1\n");
    HashCommentLanguage language(text);
    LanguageClients::Handlers handlers;
    handlers.source = [&](TLOSAScriptModel*) { return text; };
    LanguageClients::Install(handlers);
    auto* model = reinterpret_cast<TLOSAScriptModel*>(0x1000);
    EXPECT_EQ(language.GetExtendedSourceStateRange(model, 1), (NSRange{0, 10}));
    EXPECT_EQ(language.GetExtendedSourceStateRange(model, 7), (NSRange{0, 10}));
    LanguageClients::Install({});
}

class ComponentHolders : public LanguageTest {};

TEST_F(ComponentHolders, OnlyAnOwningHolderClosesItsInstance)
{
    ComponentInstance instance = nullptr;
    {
        COSAComponent owner(kAppleScriptSubtype);
        instance = owner.GetComponent();
        ASSERT_NE(GetComponentFromInstance(instance), nullptr);
        {
            COSAComponent borrowed(owner);
            COSAComponent bare(instance);
            EXPECT_FALSE(borrowed.mOwnsComponent);
            EXPECT_FALSE(bare.mOwnsComponent);
        }
        EXPECT_NE(GetComponentFromInstance(instance), nullptr);
    }
    EXPECT_EQ(GetComponentFromInstance(instance), nullptr);
}

TEST_F(ComponentHolders, NoComponentOfTheSubtypeIsErrorMinus1762)
{
    try {
        COSAComponent missing(kOtherSubtype);
        FAIL() << "opened a component that is not installed";
    } catch (long status) {
        EXPECT_EQ(status, -1762);
    }
}

TEST_F(ComponentHolders, TheSharedAppleScriptInstanceIsMadeOnce)
{
    CAppleScriptComponent& first = GetAppleScriptComponent();
    EXPECT_EQ(&GetAppleScriptComponent(), &first);
    ComponentDescription description;
    ASSERT_EQ(GetComponentInfo(GetComponentFromInstance(first.GetComponent()), &description, nullptr, nullptr, nullptr),
              noErr);
    EXPECT_EQ(description.componentSubType, kAppleScriptSubtype);
}

TEST_F(ComponentHolders, LastErrorRangeIsTheRangeOfTheCompileError)
{
    COSAComponent appleScript(kAppleScriptSubtype);
    const std::string source = "set x to 1\nset y to (2 +\nset z to 3";
    CAEDesc text;
    text.Set(typeUTF8Text, source.data(), Size(source.size()));
    OSAID id = kOSANullScript;
    ASSERT_NE(OSACompile(appleScript.GetComponent(), &text, kOSAModeNull, &id), noErr);

    long start = -1, end = -1;
    appleScript.GetLastErrorRange(start, end);
    EXPECT_GE(start, 11);  // not on the first line
    EXPECT_GE(end, start);
    EXPECT_LE(end, long(source.size()));

    COSAComponent none(static_cast<ComponentInstance>(nullptr));
    long keptStart = 4, keptEnd = 5;
    EXPECT_THROW(none.GetLastErrorRange(keptStart, keptEnd), long);
    EXPECT_EQ(keptStart, 4);
    EXPECT_EQ(keptEnd, 5);
}

}  // namespace
