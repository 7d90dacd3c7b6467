// The AppleScript source services as the editor reaches them: through the AppleScript language
// objects, with the editor's model and text view installed as the clients of the services.

#include "AppleScriptSourceTestSupport.h"

#include "languages/AppleScriptHandlerNavigation.h"
#include "languages/AppleScriptSourceClients.h"
#include "languages/LanguageClients.h"
#include "languages/LanguageFactory.h"

#include "services/AttributedString.h"

#include <gtest/gtest.h>

using namespace sourcetests;

namespace {

// Calls the source services through the language objects and checks what comes back. A test
// disguises a TextModel or NavigationView as an opaque editor pointer; the language passes that
// pointer on, and the client functions installed in SetUp cast it back to the interface the
// services work on. The clients stay installed between calls, so TearDown clears them before the
// fixture they refer to is gone.
constexpr OSType kAppleScript = 0x61736372;            // 'ascr'
constexpr OSType kDebuggingAppleScript = 0x64614455;   // 'daDU'

// Keeps the selection and a beep count in plain fields, so a test can read where a jump landed or
// that it was refused.
class NavigationView : public HandlerNavigationView {
public:
    NSRange selectedRange() const override { return mSelection; }
    void setSelectedRange(NSRange range) override { mSelection = range; }
    void scrollRangeToVisible(NSRange) override {}
    void beep() override { ++mBeeps; }
    NSRange mSelection{0, 0};
    int mBeeps = 0;
};

// The editor's objects are opaque to the languages; here they are the stand-ins themselves.
TLOSAScriptModel* Handle(TextModel& model) { return reinterpret_cast<TLOSAScriptModel*>(&model); }
// The pointer must be cast back to exactly this type before it is used as a HandlerNavigationView;
// the client installed in SetUp does so.
TLOSAScriptTextView* Handle(NavigationView& view) { return reinterpret_cast<TLOSAScriptTextView*>(&view); }

class LanguageServices : public testing::Test {
protected:
    void SetUp() override
    {
        AppleScriptSourceClients::Install({
            [](TLOSAScriptModel* m) -> TellContextModel* { return reinterpret_cast<TextModel*>(m); },
            [](TLOSAScriptTextView* v) -> HandlerNavigationView* { return reinterpret_cast<NavigationView*>(v); },
            [this](COSALanguage* language, TLOSAScriptModel*) {
                mTOCLanguage = language;
                // Serves as a non-null token: the tests compare the pointer with null and never
                // use it as a model.
                return reinterpret_cast<TOCModel*>(&mTOCLanguage);
            },
        });
        // Only the third client is filled in. It copies the model's UTF-16 text into a QString,
        // with the length given so that no terminator is needed.
        LanguageClients::Install({{}, {}, [](TLOSAScriptModel* m) {
                                      const TextModel* model = reinterpret_cast<TextModel*>(m);
                                      return QString::fromUtf16(model->source().data(), qsizetype(model->source().size()));
                                  }});
    }
    void TearDown() override
    {
        // The table of contents client captures this fixture, so it must not stay installed after
        // the test.
        AppleScriptSourceClients::Install({});
        LanguageClients::Install({});
    }

    COSALanguage* mAppleScript = MakeLanguage(u"AppleScript", 0x0124, nullptr, kAppleScript, 0x02000000);
    COSALanguage* mDebugging = MakeLanguage(u"Traceleaf", 0x0124, nullptr, kDebuggingAppleScript, 0x04500001);
    COSALanguage* mTOCLanguage = nullptr;
};

TEST_F(LanguageServices, BothAppleScriptLanguagesBalanceBlocks)
{
    const QString text = QStringLiteral("repeat\n\tbeep\nend repeat\n");
    for (COSALanguage* language : {mAppleScript, mDebugging}) {
        long start = 0, end = 0;
        bool block = false;
        EXPECT_EQ(language->Balance(text, 2, 2, start, end, block), kBalanceFound);
        EXPECT_EQ(start, 0);
        // "end repeat" takes up 13 to 22, so the end is exclusive and leaves out the line end at
        // 23.
        EXPECT_EQ(end, 23);
        EXPECT_TRUE(block);
        EXPECT_EQ(language->GetCommentStrings().size(), 3u);
    }
}

TEST_F(LanguageServices, LineInformationAndSourceStatesThroughTheModel)
{
    TextModel model(U16("set x to 1\nbeep\n"));
    model.Replace(0, 0, u"(*");   // the stand-in parses through the services directly here
    EXPECT_EQ(model.Records()[1].commentDepth, 1);

    model.resetLineInfo();
    mAppleScript->ResetLineInfo(Handle(model));   // forwarded to the model, nothing installed
    // Only the two inserted characters are named as the range, yet after the reset the records
    // must equal those of a full parse.
    mAppleScript->ParseText(Handle(model), NSRange{0, 2}, 2);
    EXPECT_EQ(model.Records(), ParseAllLines(model.source()));

    NSRange range{};
    // With "(*" in front, 12 is the line end after "set x to 1", still inside the open comment.
    EXPECT_EQ(mAppleScript->GetSourceState(Handle(model), 12, &range), kSourceStateComment);
    EXPECT_EQ(mAppleScript->GetSourceState(Handle(model), 12), kSourceStateComment);
}

TEST_F(LanguageServices, ExtendedRangeJoinsNeighbouringComments)
{
    TextModel model(U16("beep\n-- one\n   -- two\nbeep\n"));
    // Position 8 is the "o" of "one". The range runs from 5 up to the second "beep" at 22, hence
    // 17 characters.
    const NSRange range = mAppleScript->GetExtendedSourceStateRange(Handle(model), 8);
    EXPECT_EQ(range, (NSRange{5, 17}));   // both comments, the blanks and the line ends
}

TEST_F(LanguageServices, TellContextHandlersAndTableOfContents)
{
    TextModel model(U16("tell application \"Finder\"\n\tbeep\nend tell\non run\n\tbeep\nend run\nbeep"));
    // Answers "Finder" whatever it is asked, so the tell context gets its application without a
    // script being run.
    model.mEvaluator = [](const CAEDescReader&, DescType, bool, CAEDesc& result, const TCLString&, long) {
        result.Set(typeChar, "Finder", 6);
    };
    CAEDesc application, object;
    mAppleScript->GetTellContext(Handle(model), 30, 30, false, application, object);
    EXPECT_TRUE(application.HasData());
    EXPECT_FALSE(object.HasData());

    CAEDesc source;
    TCLString expression;
    mAppleScript->GetEvaluationSource(Handle(model), 27, 31, source, &expression);
    EXPECT_EQ(expression, u"beep");

    NavigationView view;
    mAppleScript->GotoNextHandler(Handle(model), Handle(view));
    EXPECT_EQ(view.mSelection, (NSRange{44, 3}));   // "run"
    // No handler comes before "run", so this jump beeps. The count covers both jumps, so the
    // forward one must have been silent.
    mAppleScript->GotoPrevHandler(Handle(model), Handle(view));
    EXPECT_EQ(view.mBeeps, 1);

    EXPECT_NE(mAppleScript->MakeTOCModel(Handle(model)), nullptr);
    EXPECT_EQ(mTOCLanguage, mAppleScript);
    AppleScriptSourceClients::Install({});
    EXPECT_EQ(mAppleScript->MakeTOCModel(Handle(model)), nullptr);
}

TEST_F(LanguageServices, PrintingAndCodeGeneration)
{
    AttributedString text(QStringLiteral("-- !pagebreak!"));
    mAppleScript->PrepareForPrinting(&text);
    EXPECT_EQ(text.string(), QStringLiteral("-- \f"));
    mAppleScript->PrepareForPrinting(nullptr);

    UTF16OutputStream out;
    // The stream must stay empty for these arguments, and the null model must be tolerated.
    mDebugging->GenerateCode(nullptr, 1, "", out);
    EXPECT_TRUE(out.str().empty());
}

}  // namespace
