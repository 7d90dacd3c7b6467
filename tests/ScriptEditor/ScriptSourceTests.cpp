// The document-bound script model through the real AppleScript components: the compiled
// script's styled source with every run in a source style 0 to 7, the component's own styles
// left as they were, both ways of asking for the source, and breakpoints that stay on their
// lines when the script is compiled and shown again.

#include "ScriptModelTestSupport.h"
#include "support/ProgramObjects.h"

#include "Application/MainController.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/XTLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptTextView.h"

#include "languages/ApplicationModel.h"
#include "languages/COSALanguage.h"
#include "languages/DebuggerComponentCalls.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "CarbonCore/MacMemory.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"
#include "Foundation/UserDefaults.h"
#include "OSA/OSA.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace scriptmodeltest;

namespace {


// The model with its private ways of getting the source in reach.
class TestModel : public XTLOSAScriptModel {
public:
    using XTLOSAScriptModel::XTLOSAScriptModel;
    AttributedString Classic()
    {
        OffsetMap a, b;
        return _classicGetSource(document()->scriptModel()->compiledScript(), a, b);
    }
    AttributedString Styled()
    {
        OffsetMap a, b;
        return _leopardGetSource(document()->scriptModel()->compiledScript(), a, b);
    }
};

class ScriptSource : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testsupport::StartProgramObjects();
    }
    void SetUp() override
    {
        AppKit::Alert::setTestHook([](AppKit::Alert&) -> std::optional<int> { return 1000; });
    }
    void TearDown() override { AppKit::Alert::setTestHook(nullptr); }

    // A document in `subtype` compiled from `source`, and its model showing the source.
    std::unique_ptr<TestModel> Compiled(const QString& source, OSType subtype = kAppleScriptSubtype)
    {
        document = std::make_unique<ScriptDocument>();
        document->setLanguage(gApplicationModel.GetLanguage(subtype));
        document->setSourceString(source);
        EXPECT_TRUE(document->ensureCompiled(false, false));
        auto model = std::make_unique<TestModel>(document.get());
        model->setLanguage(document->language());
        model->displayScriptSource();
        return model;
    }

    std::vector<OSATextAttributes> ComponentStyles()
    {
        std::vector<OSATextAttributes> styles;
        EXPECT_EQ(ASCopySourceAttributes(document->scriptModel()->component().mComponent, &styles), noErr);
        return styles;
    }

    std::unique_ptr<ScriptDocument> document;
};

const QString kScript = QStringLiteral(
    "-- counting\nset total to 0\nrepeat with i from 1 to 3\n\tset total to total + i\nend repeat\n"
    "set s to \"two\" & ¬\n\t\"lines\"\nreturn {total, s}");

}  // namespace

TEST_F(ScriptSource, EveryRunHasASourceStyleAndTheComponentKeepsItsOwn)
{
    for (OSType subtype : {kAppleScriptSubtype, kDebuggingAppleScriptSubtype}) {
        SCOPED_TRACE(subtype);
        auto model = Compiled(kScript, subtype);
        const std::vector<OSATextAttributes> before = ComponentStyles();
        model->displayScriptSource();
        EXPECT_EQ(ComponentStyles(), before);
        EXPECT_EQ(model->sourceString(), document->scriptModel()->ScriptSource());

        std::set<int> styles;
        for (SInt32 i = 0; i < model->length(); ++i) {
            const int style = model->tokenStyleAt(i);
            ASSERT_GE(style, 0);
            ASSERT_LT(style, kSourceStyleCount);
            styles.insert(style);
        }
        // Comments, keywords, operators, values and variables each have their own.
        EXPECT_GE(styles.size(), 4u);
        const SInt32 comment = 0, keyword = SInt32(model->sourceString().indexOf("repeat"));
        EXPECT_NE(model->tokenStyleAt(comment), model->tokenStyleAt(keyword));
        // Each style's font and colour are the component's.
        const int keywordStyle = model->tokenStyleAt(keyword);
        EXPECT_EQ(model->sourceStyles()[std::size_t(keywordStyle)].color,
                  QColor::fromRgba64(before[std::size_t(keywordStyle)].red, before[std::size_t(keywordStyle)].green,
                                     before[std::size_t(keywordStyle)].blue));
    }
}

// Showing the source formats with marked styles of the document's instance alone: the user's
// style file keeps its bytes and its time, and another instance, asking for the styles on a
// thread of its own all the while, never sees a marked style.
TEST_F(ScriptSource, ShowingTheSourceLeavesTheUsersStylesAlone)
{
    auto model = Compiled(kScript);
    const ComponentInstance component = document->scriptModel()->component().mComponent;
    std::vector<OSATextAttributes> user = ComponentStyles();
    user[2].pointSize = 15;
    ASSERT_EQ(ASSetSourceAttributes(component, user), noErr);
    const fs::path file =
        Files::FolderPathForType(kUserDomain, kPreferencesFolderType) + "/traceleaf/AppleScriptSourceStyles.plist";
    auto bytesOf = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string bytes = bytesOf();
    ASSERT_FALSE(bytes.empty());
    const auto time = fs::last_write_time(file);

    ComponentInstance other = OpenDefaultComponent(kOSAComponentType, kAppleScriptSubtype);
    ASSERT_NE(other, nullptr);
    std::atomic<bool> done{false};
    std::atomic<int> polls{0}, marked{0};
    std::thread watcher([&] {
        while (!done) {
            std::vector<OSATextAttributes> seen;
            if (ASCopySourceAttributes(other, &seen) == noErr)
                for (const auto& style : seen)
                    marked += style.pointSize >= XTLOSAScriptModel::kStyleMarkerSize;
            ++polls;
        }
    });
    for (OSType subtype : {kAppleScriptSubtype, kDebuggingAppleScriptSubtype}) {
        SCOPED_TRACE(subtype);
        model = Compiled(kScript, subtype);
        for (int i = 0; i < 20; ++i)
            model->displayScriptSource();
        // The runs still carry their styles, in the user's form.
        const SInt32 keyword = SInt32(model->sourceString().indexOf("repeat"));
        ASSERT_EQ(model->tokenStyleAt(keyword), 2);
        EXPECT_EQ(model->sourceStyles()[2].font.pointSizeF(), 15);
        long own = -1;
        EXPECT_EQ(OSAGetScriptInfo(document->scriptModel()->component().mComponent, kOSANullScript,
                                   XTLOSAScriptModel::kInstanceSourceStylesSelector, &own),
                  noErr);
        EXPECT_EQ(own, 0);
    }
    done = true;
    watcher.join();
    CloseComponent(other);
    EXPECT_GT(polls, 0);
    EXPECT_EQ(marked, 0);
    EXPECT_EQ(bytesOf(), bytes);
    EXPECT_EQ(fs::last_write_time(file), time);
    fs::remove(file);
}

TEST_F(ScriptSource, TheClassicFormGivesTheSameRuns)
{
    auto model = Compiled(kScript);
    Handle before = nullptr;
    const ComponentInstance component = document->scriptModel()->component().mComponent;
    ASSERT_EQ(ASGetSourceStyles(component, &before), noErr);
    const AttributedString classic = model->Classic();
    Handle after = nullptr;
    ASSERT_EQ(ASGetSourceStyles(component, &after), noErr);
    ASSERT_EQ(GetHandleSize(before), GetHandleSize(after));
    EXPECT_EQ(std::memcmp(*before, *after, std::size_t(GetHandleSize(before))), 0);
    DisposeHandle(before);
    DisposeHandle(after);

    EXPECT_EQ(classic.string(), model->sourceString());
    for (const auto& run : classic.runs()) {
        const int token = run.attributes.value(PellamTokenAttributeName, -1).toInt();
        EXPECT_GE(token, 0);
        EXPECT_LT(token, kSourceStyleCount);
        for (qsizetype i = run.start; i < run.start + run.length; ++i)
            ASSERT_EQ(model->tokenStyleAt(SInt32(i)), token) << i;
    }
}

TEST_F(ScriptSource, StatementsContinueOverLines)
{
    // A string over two lines is one token of style 5 that runs over the line break.
    auto model = Compiled(QStringLiteral("set s to \"two\nlines\"\nbeep"));
    const NSRange statement = model->statementRangeAtParagraph(0, false);
    EXPECT_EQ(statement, (NSRange{0, model->paragraphToOffset(2)}));
    EXPECT_EQ(model->statementRangeAtParagraph(1, true), statement);
    EXPECT_TRUE(model->paragraphCanBeBP(0));
    EXPECT_FALSE(model->paragraphCanBeBP(1));
    EXPECT_TRUE(model->paragraphCanBeBP(2));

    // "¬" as the user types it (the component joins such lines when it shows the source).
    model->setString(QStringLiteral("beep\nset x to 1 + ¬\n\t2 ¬ \n\t+ 3\nbeep\n"));
    const NSRange continued{5, model->paragraphToOffset(4) - 5};
    for (SInt32 p : {1, 2, 3}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(model->statementRangeAtParagraph(p, true), continued);
        EXPECT_EQ(model->offsetToStatement(model->paragraphToOffset(p) + 1), 1);
        EXPECT_EQ(model->paragraphCanBeBP(p), p == 1);
    }
    EXPECT_EQ(model->statementRangeAtParagraph(1, false), continued);
}

TEST_F(ScriptSource, RecompilingKeepsBreakpointsOnTheirLines)
{
    auto model = Compiled(kScript);
    Pane pane(*model);
    const auto lineOf = [&](const char* text) { return model->offsetToParagraph(SInt32(model->sourceString().indexOf(text))); };
    model->setParagraphBP(lineOf("set total to total"), kParagraphBP);
    model->setParagraphBP(lineOf("return"), kParagraphTempBP);
    model->setCurrentParagraph(lineOf("return"), 1);

    // The user adds a line at the top and an untidy one in the middle; compiling tidies it.
    pane.Replace(0, 0, QStringLiteral("set   a   to 1\n"));
    pane.Replace(model->paragraphToOffset(lineOf("set s to")), 0, QStringLiteral("set   b   to   2\n"));
    const std::vector<SInt32> edited{lineOf("set total to total"), lineOf("return")};
    EXPECT_EQ(BreakpointLines(*model), edited);
    document->setSourceString(model->sourceString());
    ASSERT_TRUE(document->ensureCompiled(false, false));
    model->displayScriptSource();

    EXPECT_TRUE(model->sourceString().startsWith(QStringLiteral("set a to 1\n")));
    EXPECT_TRUE(model->sourceString().contains(QStringLiteral("\nset b to 2\n")));
    EXPECT_EQ(BreakpointLines(*model), (std::vector<SInt32>{lineOf("set total to total"), lineOf("return")}));
    EXPECT_EQ(model->paragraphBP(lineOf("return")), kParagraphTempBP);
    EXPECT_EQ(model->currentParagraph(), -1);
}

// Lines pasted flush left into a block: compiling indents them, so the text above a
// breakpoint grows; the breakpoint stays on its statement, not on the one above it.
TEST_F(ScriptSource, CompilingKeepsABreakpointOnItsStatementWhenTheLinesAboveAreIndented)
{
    auto model = Compiled(QStringLiteral("if true then\n\tbeep\nend if"));
    Pane pane(*model);
    const auto lineOf = [&](const char* text) { return model->offsetToParagraph(SInt32(model->sourceString().indexOf(text))); };
    pane.Replace(model->paragraphToOffset(lineOf("beep")), 0,
                 QStringLiteral("set a to 1\nset b to 2\nset c to 3\nset d to 4\n"));
    model->setParagraphBP(lineOf("set c to 3"), kParagraphBP);
    model->setParagraphBP(lineOf("set d to 4"), kParagraphTempBP);
    document->setSourceString(model->sourceString());
    ASSERT_TRUE(document->ensureCompiled(false, false));
    model->displayScriptSource();

    ASSERT_TRUE(model->sourceString().contains(QStringLiteral("\tset c to 3\n"))) << model->sourceString().toStdString();
    EXPECT_EQ(BreakpointLines(*model), (std::vector<SInt32>{lineOf("set c to 3"), lineOf("set d to 4")}));
    EXPECT_EQ(model->paragraphBP(lineOf("set d to 4")), kParagraphTempBP);
}

TEST_F(ScriptSource, NoCompiledScriptShowsAnEmptyTextAndAnEmptyScriptIsValid)
{
    auto model = Compiled(QString());
    EXPECT_EQ(model->sourceString(), QString());
    EXPECT_EQ(model->paragraphCount(), 1);

    ScriptDocument uncompiled;
    XTLOSAScriptModel other(&uncompiled);
    other.setString(QStringLiteral("old text"));
    other.displayScriptSource();
    EXPECT_EQ(other.sourceString(), QString());
}

TEST_F(ScriptSource, FormattingChangesShowTheSourceAgainAndKeepItCompiled)
{
    auto model = Compiled(kScript);
    model->setCompiled(true);
    Recorder recorder(*model);
    Foundation::NotificationCenter::defaultCenter().postNotificationName(
        kPrefAppleScriptFormattingChanged, &Foundation::UserDefaults::standardUserDefaults());
    EXPECT_EQ(recorder.Count(TLOSAScriptModelDidReplaceSource), 1);
    EXPECT_TRUE(model->isCompiled());
    EXPECT_EQ(model->sourceString(), document->scriptModel()->ScriptSource());
}

// The style bytes Scintilla holds for the model's text, one for each byte of its UTF-8 form.
std::string StyleBytes(TLOSAScriptModel& model)
{
    Pane pane(model);
    AppKit::TextView& editor = pane.view();
    const long length = editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    std::string bytes;
    for (long i = 0; i < length; ++i)
        bytes += char(editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, i));
    return bytes;
}

// The shown styles are the source's runs, byte for byte, whether the runs share their
// attributes (as the component's source hands them over) or each run brings a set of its own,
// in ASCII text and in text with accents, CJK and characters outside the BMP.
TEST_F(ScriptSource, ShownStylesAreTheRunsWhetherOrNotRunsShareTheirAttributes)
{
    const QString tail = QStringLiteral(
        "property greeting : \"hello\"\n"
        "on run\n\tset total to 0 + 1\n\tset names to {\"a\", \"b\"}\n"
        "\tset x to count of every item of names\n"
        "\tif x > 1 then set greeting to greeting & \"!\"\n\treturn x\nend run\n");
    for (const QString& script : {QStringLiteral("-- every style\n") + tail,
                                  tail + QStringLiteral("-- é 漢字 😀\non f()\n\treturn \"café 😀\"\nend f\n")}) {
        SCOPED_TRACE(script.toStdString());
        auto model = Compiled(script);
        AttributedString source = model->Styled();
        ASSERT_EQ(source.string(), model->sourceString());
        if (script.contains(QStringLiteral("é"))) {
            // All eight indexes with the component's fonts, each set shared by several runs.
            std::vector<QVariantMap> sets;
            for (int style = 0; style < kSourceStyleCount; ++style)
                sets.push_back({{PellamTokenAttributeName, style},
                                {NSFontAttributeName, model->sourceStyles()[std::size_t(style)].font},
                                {NSForegroundColorAttributeName, QColor(style * 30, 0, 0)}});
            source = AttributedString();
            for (int i = 0; i < 40; ++i)
                source.append(i % 3 ? QStringLiteral("ab ") : QStringLiteral("é😀\n"), sets[std::size_t((i * 5) % kSourceStyleCount)]);
            model->setAttributedString(source);
        }

        // What the runs say: each run's style for each byte of its text.
        std::string expected;
        std::set<int> styles;
        for (const AttributedString::Run& run : source.runs()) {
            const int token = run.attributes.value(PellamTokenAttributeName, 0).toInt();
            styles.insert(token);
            expected.append(std::size_t(source.string().mid(run.start, run.length).toUtf8().size()), char(token));
        }
        // Comments, keywords, operators, values and variables at least; eight in the made one.
        EXPECT_GE(styles.size(), 5u);
        EXPECT_EQ(StyleBytes(*model), expected);

        // The same runs, each with a copy of its attributes of its own.
        AttributedString unshared;
        for (const AttributedString::Run& run : source.runs()) {
            QVariantMap own = run.attributes;
            own.detach();
            ASSERT_FALSE(own.isSharedWith(run.attributes));
            unshared.append(source.string().mid(run.start, run.length), own);
        }
        TLOSAScriptModel other;
        other.setAttributedString(unshared);
        EXPECT_EQ(StyleBytes(other), expected);
        for (int style : styles) {
            const TLOSASourceStyle& a = model->sourceStyles()[std::size_t(style)];
            const TLOSASourceStyle& b = other.sourceStyles()[std::size_t(style)];
            EXPECT_EQ(a.font, b.font) << style;
            EXPECT_EQ(a.color, b.color) << style;
            EXPECT_EQ(a.underline, b.underline) << style;
        }
    }
}

TEST(ScriptSourceRuns, RunsThatOverlapPassTheEndOrMatchNoStyleArePlainText)
{
    std::vector<OSATextAttributes> saved(8), marked(8);
    for (std::size_t i = 0; i < 8; ++i) {
        saved[i].fontFamily = "Verdana";
        saved[i].red = UInt16(i * 1000);
        marked[i] = saved[i];
        marked[i].pointSize = XTLOSAScriptModel::kStyleMarkerSize + double(i);
    }
    OSAAttributedString text;
    text.text = u"set x to 1";
    text.runs = {{4, 4, marked[6]},      // "x to", overlapped by the next run
                 {0, 6, marked[2]},      // "set x"
                 {8, 100, marked[5]},    // runs past the end
                 {2, 1, saved[3]},       // attributes of no marked style, inside a taken stretch
                 {4000000000u, 5, marked[1]}};
    const QVariantMap plain{{"plain", true}};
    const AttributedString source = XTLOSAScriptModel::MarkedSource(text, marked, saved, plain);
    EXPECT_EQ(source.string(), QStringLiteral("set x to 1"));
    auto token = [&](qsizetype i) { return source.attributesAt(i).value(PellamTokenAttributeName, -1).toInt(); };
    const std::vector<int> expected{2, 2, 2, 2, 2, 2, 6, 6, 5, 5};
    for (qsizetype i = 0; i < source.length(); ++i)
        EXPECT_EQ(token(i), expected[std::size_t(i)]) << i;

    // Plain text and style indexes above 7 are style 0 in the model.
    TLOSAScriptModel model;
    AttributedString odd;
    odd.append(QStringLiteral("ab"), {{PellamTokenAttributeName, 9}});
    odd.append(QStringLiteral("cd"), {{PellamTokenAttributeName, 3}});
    odd.append(QStringLiteral("ef"), {});
    model.setAttributedString(odd);
    EXPECT_EQ(model.tokenStyleAt(0), 0);
    EXPECT_EQ(model.tokenStyleAt(2), 3);
    EXPECT_EQ(model.tokenStyleAt(5), 0);
    EXPECT_EQ(model.tokenStyleAt(6), -1);
}


// The source styles name fonts the system may lack ("Verdana"). A pane must draw each token in
// the font it measured it in: otherwise glyphs wider than measured run over the spaces after
// them ("to greeting" shows as "togreeting").
TEST_F(ScriptSource, SpacesBetweenTokensStayClearWhenPainted)
{
    auto model = Compiled(QStringLiteral("on greet(who)\n\tset phrase to greeting & \", \" & who\nend greet\n"));
    TLOSAScriptTextView view(model.get());
    view.resize(700, 200);
    view.show();
    QApplication::processEvents();

    // Every style names a family that the system has, as it stands.
    for (int style = 0; style < kSourceStyleCount; ++style) {
        char family[256] = {};
        view.SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, static_cast<unsigned long>(style), family);
        EXPECT_EQ(QFontInfo(QFont(QString::fromUtf8(family))).family(), QString::fromUtf8(family)) << style;
    }

    // Between the tokens of the statement line, the place measured for each space holds no ink.
    const QImage image = view.viewport()->grab().toImage();
    const QString& text = model->sourceString();
    const SInt32 line = model->paragraphToOffset(1);
    const NSRange range = model->paragraphRange(1);
    auto x = [&](SInt32 offset) {
        return int(view.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, view.positionFromOffset(offset)));
    };
    const int top = int(view.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, view.positionFromOffset(line)));
    const int height = int(view.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 1UL));
    const QRgb background = image.pixel(image.width() - 20, top + height / 2);
    auto inked = [&](int column) {
        for (int y = top; y < top + height && y < image.height(); ++y) {
            const QRgb pixel = image.pixel(column, y);
            if (std::abs(qGray(pixel) - qGray(background)) > 60)
                return true;
        }
        return false;
    };
    int spaces = 0;
    for (SInt32 i = line + 1; i + 1 < SInt32(range.location + range.length); ++i) {
        if (text[i] != u' ' || text[i - 1].isSpace() || text[i + 1].isSpace())
            continue;
        ++spaces;
        const int from = x(i) + 1, to = x(i + 1) - 1;
        EXPECT_GE(to - from, 1) << "space " << i << " measured too narrow";
        for (int column = from; column < to; ++column)
            EXPECT_FALSE(inked(column)) << "ink in the space at " << i << " (" << text.mid(i - 3, 7).toStdString() << ")";
    }
    EXPECT_GE(spaces, 5);
}
