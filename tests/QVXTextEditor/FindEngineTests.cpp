// The find engine over a real text view in a shown main window: plain and regular-expression
// searches in both directions, wrapping, replacing, Replace All with one undo step, the
// regular-expression alerts (compile errors and runaway patterns), and the find panel.

#include "QVXTextEditor/QVXFindEngine.h"

#include "TextViewFixture.h"

#include "AppKit/Alert.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/Window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include <unicode/uregex.h>

#include <vector>

using AppKit::TextRange;
using texttest::Defaults;

namespace {

// Filled by the alert hook that SetUp installs. The count adds up over a whole test while the two
// texts hold the last alert's words, so a test with several searches either assigns {} first or
// compares the count with an earlier reading.
struct AlertRecord {
    int count = 0;
    QString message;
    QString informative;
};

// The engine comes from sharedFindEngine() and is not built here, so what it holds can outlast a
// test. Tests therefore set the find string, replace string and options they depend on before
// running a command.
class FindEngine : public texttest::TextViewTest {
protected:
    void SetUp() override
    {
        TextViewTest::SetUp();
        QVXFindEngine::initializePreferences();
        // Removing the keys drops what an earlier test stored. The find pasteboard test, for one,
        // sets PrefFindSharedFindText to false and does not set it back, yet begins by expecting
        // the shared behaviour.
        for (const char* key : {"PrefFindIgnoreCase", "PrefFindWholeWord", "PrefFindWrapSearch",
                                "PrefFindSharedFindText", "AutoClose", "PrefFindRegEx"})
            Defaults().removeObjectForKey(QString::fromLatin1(key));
        // Answers each alert with its first button, so no alert waits for a user. The lambda
        // captures the fixture by pointer and must not outlive it.
        AppKit::Alert::setTestHook([this](AppKit::Alert& alert) -> std::optional<int> {
            ++m_alerts.count;
            m_alerts.message = alert.messageText();
            m_alerts.informative = alert.informativeText();
            return AppKit::AlertFirstButtonReturn;
        });
        engine = QVXFindEngine::sharedFindEngine();
        engine->setReplaceString(QString());
    }
    // An empty hook replaces the one that points at this fixture, before gtest destroys the
    // fixture.
    void TearDown() override { AppKit::Alert::setTestHook({}); }

    // A text view as the focused view of a shown document window, selection `selection`.
    QVXTextView& showInWindow(const QString& text, TextRange selection)
    {
        // The assignment destroys the window of an earlier call together with the view it owns.
        // References returned by that call dangle from here on, which is why the table loops take
        // a new reference for each row.
        m_window = std::make_unique<AppKit::Window>();
        auto* view = new QVXTextView(m_window.get());
        m_window->setCentralWidget(view);
        view->setString(text);
        m_window->resize(500, 300);
        m_window->show();
        // The view has to be in the shown window and hold the focus before a command runs, because
        // the engine looks for its target itself: commands such as doFindAgainForward(nullptr) are
        // not told which view to search.
        m_window->makeFirstResponder(view);
        // Lets the pending show and focus events be handled before the test starts searching.
        QApplication::processEvents();
        // Comes after setString because the range counts characters of the new text.
        view->setSelectedRange(selection);
        m_view = view;
        return *view;
    }

    // The searches take these four choices from the preferences and not from arguments, so this
    // must run before the search it is meant for. The values stay in force for later blocks of the
    // same test.
    void setOptions(bool ignoreCase, bool wholeWord, bool regex, bool wrap)
    {
        Defaults().setBool(QStringLiteral("PrefFindIgnoreCase"), ignoreCase);
        Defaults().setBool(QStringLiteral("PrefFindWholeWord"), wholeWord);
        Defaults().setBool(QStringLiteral("PrefFindRegEx"), regex);
        Defaults().setBool(QStringLiteral("PrefFindWrapSearch"), wrap);
    }

    // The counter belongs to the application and keeps counting across tests, so callers take a
    // reading first and compare the difference.
    int beeps() const { return AppKit::App()->beepCount(); }

    QVXFindEngine* engine = nullptr;
    AlertRecord m_alerts;
    std::unique_ptr<AppKit::Window> m_window;
    // Not owned: it points into m_window and is stale once that window is replaced or reset.
    QVXTextView* m_view = nullptr;
};

// One search and its outcome. The selection is where the search starts and also what must still be
// selected when nothing is found. The end is exclusive, so a match at 4 to 6 is the range {4, 2}.
struct FindCase {
    const char* name;
    QString text;
    QString find;
    bool ignoreCase, wholeWord, regex, wrap;
    TextRange selection;
    bool forward;
    qsizetype start;  // -1: not found
    qsizetype end;
};

// Each row gets a fresh window, so no selection or undo state carries over from the row before.
TEST_F(FindEngine, FindsByTheTableOfOptionsAndDirections)
{
    // In "a1 a22 a3" with {7, 2} selected, the backward search must end before 7 and take all of
    // "a22", 3 to 6, not a shorter tail. In "caaab", a+ backward from 5 gives 1 to 4, although a
    // match starting at 3 would also end at 4. The pattern x* matches emptily at 0 in "abc", and
    // that counts as not found.
    const FindCase cases[] = {
        {"whole word skips a word inside another", QStringLiteral("xab ab"), QStringLiteral("ab"), true, true, false, false, {0, 0}, true, 4, 6},
        {"whole word after a letter", QStringLiteral("xab ab"), QStringLiteral("ab"), true, true, false, false, {1, 0}, true, 4, 6},
        {"full stop is a word character", QStringLiteral("a.b"), QStringLiteral("b"), true, true, false, false, {0, 0}, true, -1, -1},
        {"dash separates words", QStringLiteral("a-b"), QStringLiteral("b"), true, true, false, false, {0, 0}, true, 2, 3},
        {"ignore case folds A to Z only", QStringLiteral("xÄb"), QStringLiteral("ÄB"), true, false, false, false, {0, 0}, true, 1, 3},
        {"no folding beyond ASCII", QStringLiteral("é"), QStringLiteral("É"), true, false, false, false, {0, 0}, true, -1, -1},
        {"case sensitive", QStringLiteral("ABC abc"), QStringLiteral("abc"), false, false, false, false, {0, 0}, true, 4, 7},
        {"backward takes the last end", QStringLiteral("abb"), QStringLiteral("ab"), true, false, false, false, {3, 0}, false, 0, 2},
        {"forward wraps to the start", QStringLiteral("ab cd"), QStringLiteral("ab"), true, false, false, true, {4, 0}, true, 0, 2},
        {"backward wraps to the end", QStringLiteral("ab cd"), QStringLiteral("cd"), true, false, false, true, {1, 0}, false, 3, 5},
        {"no wrap stops at the end", QStringLiteral("ab cd"), QStringLiteral("ab"), true, false, false, false, {4, 0}, true, -1, -1},
        {"regex empty match at the start", QStringLiteral("abc"), QStringLiteral("x*"), true, false, true, false, {0, 0}, true, -1, -1},
        {"regex dot takes a line end forwards", QStringLiteral("a\nb"), QStringLiteral("a.b"), true, false, true, false, {0, 0}, true, 0, 3},
        {"regex dot stops at line ends backwards", QStringLiteral("a\nb"), QStringLiteral("a.b"), true, false, true, false, {3, 0}, false, -1, -1},
        {"regex backward longest run", QStringLiteral("caaab"), QStringLiteral("a+"), true, false, true, false, {5, 0}, false, 1, 4},
        {"regex backward before the selection", QStringLiteral("a1 a22 a3"), QStringLiteral("a\\d+"), true, false, true, false, {7, 2}, false, 3, 6},
        {"regex ignores case", QStringLiteral("xABC"), QStringLiteral("a.c"), true, false, true, false, {0, 0}, true, 1, 4},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        QVXTextView& view = showInWindow(c.text, c.selection);
        setOptions(c.ignoreCase, c.wholeWord, c.regex, c.wrap);
        engine->saveFindString(c.find);
        ASSERT_EQ(engine->findTarget(), &view);
        // The tests that call findNext or findPrev directly reset the engine for the view first;
        // the commands such as doFindAgainForward are run without this step.
        engine->resetFind(&view);
        const bool found = c.forward ? engine->findNext(&view, true, false) : engine->findPrev(&view, true, false);
        // A start of -1 marks a row that expects no match.
        EXPECT_EQ(found, c.start >= 0);
        if (c.start >= 0)
            EXPECT_EQ(view.selectedRange(), (TextRange{c.start, c.end - c.start}));
        else
            EXPECT_EQ(view.selectedRange(), c.selection);
    }
}

TEST_F(FindEngine, WrappingOntoTheOnlyMatchBeepsAtTheWrapAndReportsNotFound)
{
    // The range {4, 2} is the "ab" itself. The search goes on from 6, meets the end, wraps, and
    // comes back to the match that was already selected, which counts as not found.
    QVXTextView& view = showInWindow(QStringLiteral("one ab two"), {4, 2});
    setOptions(true, false, false, true);
    engine->saveFindString(QStringLiteral("ab"));
    const int before = beeps();
    engine->doFindAgainForward(nullptr);
    EXPECT_EQ(beeps() - before, 2);  // the wrap, then not found
    EXPECT_EQ(view.selectedRange(), (TextRange{4, 2}));

    // Find First and Find Last search from the edges whatever the selection.
    engine->saveFindString(QStringLiteral("o"));
    // With the caret at 5, a plain forward search for "o" would reach the one at 9 and a backward
    // one the one at 0. The results expected below are the other way round, so they can come only
    // from searching from the edges.
    view.setSelectedRange({5, 0});
    engine->resetFind(&view);
    ASSERT_TRUE(engine->findNext(&view, false, true));
    EXPECT_EQ(view.selectedRange(), (TextRange{0, 1}));
    engine->resetFind(&view);
    ASSERT_TRUE(engine->findPrev(&view, false, true));
    EXPECT_EQ(view.selectedRange(), (TextRange{9, 1}));
}

TEST_F(FindEngine, RegexReplaceFillsGroupsAndRefusesASelectionThatIsNoWholeMatch)
{
    QVXTextView& view = showInWindow(QStringLiteral("joe- ann-"), {0, 0});
    setOptions(true, false, true, false);
    engine->saveFindString(QStringLiteral("(\\w+)-"));
    engine->setReplaceString(QStringLiteral("$1 dash"));
    // Selects "joe-", which doReplace then works on. Group 1 holds "joe", so "$1 dash" becomes
    // "joe dash" and the dash of the match is gone.
    engine->doFindAgainForward(nullptr);
    ASSERT_EQ(view.selectedRange(), (TextRange{0, 4}));
    engine->doReplace(nullptr);
    EXPECT_EQ(view.string(), QStringLiteral("joe dash ann-"));

    // The user moved the selection onto text the pattern does not match as a whole.
    view.setSelectedRange({9, 2});
    const int before = beeps();
    engine->doReplace(nullptr);
    EXPECT_EQ(beeps() - before, 1);
    EXPECT_EQ(view.string(), QStringLiteral("joe dash ann-"));

    // Plain replace takes the replace string as it stands.
    Defaults().setBool(QStringLiteral("PrefFindRegEx"), false);
    // Selects "ann". The find string is still "(\w+)-", which does not occur here as plain text,
    // so this also shows that a plain replace does not require the selection to equal the find
    // string.
    view.setSelectedRange({9, 3});
    engine->setReplaceString(QStringLiteral("$1"));
    engine->doReplace(nullptr);
    EXPECT_EQ(view.string(), QStringLiteral("joe dash $1-"));
}

TEST_F(FindEngine, ReplaceAllIsOneUndoStepAndEndsWhenTheReplacementHoldsTheFindString)
{
    {
        QVXTextView& view = showInWindow(QStringLiteral("x x"), {0, 0});
        setOptions(true, false, false, true);
        engine->saveFindString(QStringLiteral("x"));
        engine->setReplaceString(QStringLiteral("xx"));
        const int before = beeps();
        // The search must go on behind each replacement: "xx" holds "x" again, and searching
        // inside it would go on without end.
        engine->doReplaceAll(nullptr);
        EXPECT_EQ(view.string(), QStringLiteral("xx xx"));
        EXPECT_EQ(beeps() - before, 1);  // the wrap
        EXPECT_EQ(view.undoActionName(), QStringLiteral("ReplaceAll"));
        // One undo has to bring back both replacements.
        view.undo();
        EXPECT_EQ(view.string(), QStringLiteral("x x"));
    }
    {
        // Wrap off: the text before the caret is left alone.
        QVXTextView& view = showInWindow(QStringLiteral("x x"), {1, 0});
        // The find string "x" and the replacement "xx" are still those of the block above, so
        // these blocks depend on their order. With the caret at 1, the x at 0 is out of reach and
        // the one at 2 is replaced.
        setOptions(true, false, false, false);
        engine->doReplaceAll(nullptr);
        EXPECT_EQ(view.string(), QStringLiteral("x xx"));
    }
    {
        // Wrap on from the middle: the stop point follows the growth of the text before it.
        QVXTextView& view = showInWindow(QStringLiteral("x x x"), {2, 0});
        // From 2 the pass replaces the x at 2 and the one at 4, then wraps and replaces the one at
        // 0. That last step makes the text one character longer, so the place where the pass began
        // moves from 2 to 3.
        setOptions(true, false, false, true);
        engine->doReplaceAll(nullptr);
        EXPECT_EQ(view.string(), QStringLiteral("xx xx xx"));
    }
    {
        // A regular expression whose replacement matches again.
        QVXTextView& view = showInWindow(QStringLiteral("ab ab"), {0, 0});
        // Each "a" found becomes "aa" once: the two matches of "ab ab" give "aab aab", and the new
        // letters are not searched again.
        setOptions(true, false, true, true);
        engine->saveFindString(QStringLiteral("a"));
        engine->setReplaceString(QStringLiteral("aa"));
        engine->doReplaceAll(nullptr);
        EXPECT_EQ(view.string(), QStringLiteral("aab aab"));
    }
    {
        // Nothing found: the selection comes back and the command beeps.
        QVXTextView& view = showInWindow(QStringLiteral("abc"), {1, 1});
        setOptions(true, false, false, true);
        engine->saveFindString(QStringLiteral("z"));
        const int before = beeps();
        engine->doReplaceAll(nullptr);
        EXPECT_EQ(view.selectedRange(), (TextRange{1, 1}));
        // A lower bound, because wrapping is on and the wrap may beep in addition to the failure.
        EXPECT_GE(beeps() - before, 1);
        EXPECT_EQ(view.string(), QStringLiteral("abc"));
    }
}

// Shift held: Replace All goes backward from the selection's end, with the matches one
// backward search after the other would find in the text as each replacement leaves it.
TEST_F(FindEngine, BackwardReplaceAllReplacesWhatStepwiseBackwardSearchesFind)
{
    // The text is both the input and what one undo must restore. The range `selected` is where the
    // last replacement lies, which for a backward pass without wrapping is the leftmost one.
    // wholeWord comes last with a default so that most rows can leave it out.
    struct Case {
        const char* what;
        const char* text;
        TextRange selection;
        const char* find;
        const char* replace;
        bool regex;
        bool wrap;
        const char* result;
        TextRange selected;  // the last replacement made
        bool wholeWord = false;
    };
    // In "aaaa a aaa" the pass from 10 takes 8 to 10, leaves the single letters at 7 and 5, then
    // takes 2 to 4 and 0 to 2, giving "XX a aX"; a forward pass would end in "Xa". In "bc bc" the
    // match at 3 to 5 lies across the caret at 4, so it is reached after the wrap. In "a-a-" the
    // first "a-" is followed by a letter until the second becomes "-", and only then is it a whole
    // word.
    const Case cases[] = {
        // Overlapping plain matches pair up from the end, not from the start.
        {"overlapping plain text", "aaaa a aaa", {10, 0}, "aa", "X", false, false, "XX a aX", {0, 1}},
        {"from the selection's end", "aa aa aa", {3, 2}, "aa", "b", false, false, "b b aa", {0, 1}},
        {"wrap stops where it began", "aaa aaa", {3, 0}, "aa", "X", false, true, "aX aX", {4, 1}},
        {"wrap reaching back over the caret", "bc bc", {4, 0}, "bc", "b", false, true, "b b", {2, 1}},
        {"regex with groups", "aa b aaa", {8, 0}, "(a+)", "<$1>", true, false, "<aa> b <aaa>", {0, 4}},
        {"replacement holding the find string", "x x", {3, 0}, "x", "xx", false, true, "xx xx", {0, 2}},
        // A whole word's test next to the replacement made before it sees that replacement.
        {"whole word ending at a replacement", "a-a-", {4, 0}, "a-", "-", false, false, "--", {0, 1}, true},
        {"whole word ending where an empty replacement was", "a-a- a-a-", {9, 0}, "a-", "", false, false, " ", {0, 0}, true},
        {"regex over many lines", "k1\nk2\nk3\n", {9, 0}, "k(\\d)", "v$1", true, false, "v1\nv2\nv3\n", {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVXTextView& view = showInWindow(QString::fromUtf8(c.text), c.selection);
        setOptions(false, c.wholeWord, c.regex, c.wrap);
        engine->saveFindString(QString::fromUtf8(c.find));
        engine->setReplaceString(QString::fromUtf8(c.replace));
        // doReplaceAll gets no event to read a modifier from, so the key press goes through the
        // window and sets the state that QGuiApplication reports. The assertion ends the test if
        // the press did not register, since the command would then not see Shift.
        QTest::keyPress(m_window->windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
        ASSERT_TRUE(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
        engine->doReplaceAll(nullptr);
        // Without the release, Shift would still be held for the next row and the tests after it.
        QTest::keyRelease(m_window->windowHandle(), Qt::Key_Shift, Qt::NoModifier);
        EXPECT_EQ(view.string(), QString::fromUtf8(c.result));
        // For "aaa aaa" from 3 with wrapping, the last replacement is the one after the wrap: in
        // "aX aX" that is the X at 4.
        EXPECT_EQ(view.selectedRange(), c.selected);
        EXPECT_EQ(view.undoActionName(), QStringLiteral("ReplaceAll"));
        view.undo();
        EXPECT_EQ(view.string(), QString::fromUtf8(c.text));
    }
}

TEST_F(FindEngine, APatternThatDoesNotCompileShowsTheAlertAndSelectsBeforeTheError)
{
    QVXTextView& view = showInWindow(QStringLiteral("a(b"), {0, 0});
    setOptions(true, false, true, true);
    // The set opened by '[' has no end, so compiling the pattern fails before any text is
    // searched.
    engine->saveFindString(QStringLiteral("ab[c"));
    const int before = beeps();
    engine->doFindAgainForward(nullptr);
    EXPECT_EQ(m_alerts.count, 1);
    EXPECT_EQ(m_alerts.message, QStringLiteral("Regular Expression Error"));
    EXPECT_EQ(m_alerts.informative, QStringLiteral("Missing close bracket"));
    EXPECT_GE(beeps() - before, 1);
    // The error brings the panel into view although the command was not run from it, so that the
    // pattern can be corrected in the find field.
    ASSERT_NE(engine->panel(), nullptr);
    EXPECT_TRUE(engine->panel()->isVisible());
    EXPECT_TRUE(engine->findField()->lineEdit()->hasSelectedText());
    // A failed compile must leave the document's selection alone.
    EXPECT_EQ(view.selectedRange(), (TextRange{0, 0}));
    // An ICU error name is turned into words for the alert. A null string, as distinct from an
    // empty one, means that a name has no such description.
    EXPECT_EQ(QVXFindEngine::ICUExceptionDescription(QStringLiteral("U_MALFORMED_SET")), QStringLiteral("Malformed set"));
    EXPECT_TRUE(QVXFindEngine::ICUExceptionDescription(QStringLiteral("U_REGEX_RULE_SYNTAX")).isNull());
}

TEST_F(FindEngine, ARunawayPatternStopsWithAnAlertAndFindsNothing)
{
    // A run of a's without any b: (a+)+ can split the run in exponentially many ways, and each
    // split fails at the missing b. Without a limit the search would practically never end.
    QVXTextView& view = showInWindow(QString(100000, QLatin1Char('a')), {0, 0});
    setOptions(true, false, true, false);
    engine->saveFindString(QStringLiteral("(a+)+b"));
    for (bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "forward" : "backward");
        // Cleared for each direction, so that the count of 1 below proves one alert per search and
        // not one per attempt at a new start position.
        m_alerts = {};
        // The backward search starts at the end of the text, at 100000, so both directions have
        // the whole run ahead of them.
        view.setSelectedRange({forward ? 0 : 100000, 0});
        engine->resetFind(&view);
        const bool found = forward ? engine->findNext(&view, false, false) : engine->findPrev(&view, false, false);
        EXPECT_FALSE(found);
        EXPECT_EQ(m_alerts.count, 1);
        EXPECT_EQ(m_alerts.informative, QStringLiteral("Search timed out"));
    }
}

TEST_F(FindEngine, TheFindStringLivesInTheFindPasteboardWhileShared)
{
    // The preference was removed in SetUp and is not set here, so this part also checks that
    // sharing is on by default.
    AppKit::Pasteboard* board = AppKit::Pasteboard::find();
    board->declareTypes({AppKit::StringPboardType});
    board->setString(QStringLiteral("other"), AppKit::StringPboardType);
    EXPECT_EQ(engine->loadFindString(), QStringLiteral("other"));
    engine->saveFindString(QStringLiteral("mine"));
    EXPECT_EQ(board->stringForType(AppKit::StringPboardType), QStringLiteral("mine"));

    Defaults().setBool(QStringLiteral("PrefFindSharedFindText"), false);
    engine->saveFindString(QStringLiteral("kept"));
    // The pasteboard changes after "kept" is saved. If the engine still read from it,
    // loadFindString would return "elsewhere".
    board->declareTypes({AppKit::StringPboardType});
    board->setString(QStringLiteral("elsewhere"), AppKit::StringPboardType);
    EXPECT_EQ(engine->loadFindString(), QStringLiteral("kept"));
}

TEST_F(FindEngine, HistoriesAreMostRecentFirstWithoutDuplicates)
{
    for (const char* s : {"abc", "def", "abc", ""})
        engine->addToFindHistory(QString::fromLatin1(s));
    // Adding "abc" again moves it back in front of "def", and the empty string does not enter at
    // the front. Two entries are compared, not the whole list, because the shared engine may hold
    // entries from other tests.
    EXPECT_EQ(engine->findHistory().mid(0, 2), (QStringList{QStringLiteral("abc"), QStringLiteral("def")}));
    EXPECT_EQ(engine->findHistory().count(QStringLiteral("abc")), 1);
}

TEST_F(FindEngine, ThePanelEnablesItsControlsAndRunsItsCommands)
{
    QVXTextView& view = showInWindow(QStringLiteral("one two one"), {0, 0});
    setOptions(true, false, false, true);
    // Starts with no find string, so that the panel's buttons can be seen disabled before anything
    // is typed.
    engine->saveFindString(QString());
    engine->doFind(nullptr);
    ASSERT_NE(engine->panel(), nullptr);
    EXPECT_EQ(engine->panel()->objectName(), QStringLiteral("QVXFind"));
    engine->findField()->setEditText(QString());
    engine->populateControls();
    // A button's title shows as it reads, its ampersand included.
    auto shown = [](QString title) {
        // As a button draws it: "&&" is an ampersand, a single '&' marks a mnemonic.
        return title.replace(QLatin1String("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(QLatin1Char('\x01'), QLatin1Char('&'));
    };
    // Traced through the lambda, "Replace && Find" first has its pair swapped for the character 1,
    // which shields it while single ampersands are removed, and then gets one '&' back.
    EXPECT_EQ(shown(engine->replaceAndFindButton()->text()), QStringLiteral("Replace & Find"));
    for (QPushButton* button : {engine->findNextButton(), engine->findPrevButton(), engine->findFirstButton(),
                                engine->findLastButton()})
        EXPECT_FALSE(button->isEnabled());
    // Return in the empty field searches for nothing and beeps.
    int before = beeps();
    engine->doPanelFindAgainForward(engine->findField());
    EXPECT_EQ(beeps() - before, 1);

    // Typing in the field becomes the find string and enables the buttons, Replace All too.
    EXPECT_FALSE(engine->replaceAllButton()->isEnabled());
    // Sends key events to the line edit, as typing would. The find string must follow without a
    // call to saveFindString.
    QTest::keyClicks(engine->findField()->lineEdit(), QStringLiteral("one"));
    EXPECT_EQ(engine->loadFindString(), QStringLiteral("one"));
    EXPECT_TRUE(engine->findNextButton()->isEnabled());
    EXPECT_TRUE(engine->replaceAllButton()->isEnabled());
    // Control+A and Backspace empty the field through the keyboard too, and Replace All must go
    // off again with it.
    QTest::keyClick(engine->findField()->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(engine->findField()->lineEdit(), Qt::Key_Backspace);
    EXPECT_FALSE(engine->replaceAllButton()->isEnabled());
    QTest::keyClicks(engine->findField()->lineEdit(), QStringLiteral("one"));

    // Find Last from the bottom; Auto Close closes the panel after a success only.
    Defaults().setBool(QStringLiteral("AutoClose"), true);
    // The button is passed as the sender because the command is called directly and not through a
    // click.
    engine->doPanelFindAgainBackward(engine->findLastButton());
    EXPECT_EQ(view.selectedRange(), (TextRange{8, 3}));
    EXPECT_FALSE(engine->panel()->isVisible());
    engine->doFind(nullptr);
    // "zzz" does not occur in the text, so the search fails and the panel must stay open even with
    // Auto Close on.
    engine->findField()->setEditText(QStringLiteral("zzz"));
    engine->doPanelFindAgainForward(engine->findNextButton());
    EXPECT_TRUE(engine->panel()->isVisible());
    // Switched off again so that the successful searches below do not close the panel.
    Defaults().setBool(QStringLiteral("AutoClose"), false);

    // Regular expressions turn the whole-word box off without changing it.
    engine->entireWordBox()->setChecked(true);
    // Called by hand after setChecked to carry the box's new state into the preferences; the check
    // of PrefFindRegEx below depends on the same step for the other box.
    engine->doChanged(engine->entireWordBox());
    engine->regExBox()->setChecked(true);
    engine->doChanged(engine->regExBox());
    EXPECT_TRUE(Defaults().boolForKey(QStringLiteral("PrefFindRegEx")));
    EXPECT_FALSE(engine->entireWordBox()->isEnabled());
    EXPECT_TRUE(engine->entireWordBox()->isChecked());
    // Both boxes go back to unchecked, so that the replace below runs as a plain search for "one".
    engine->regExBox()->setChecked(false);
    engine->doChanged(engine->regExBox());
    engine->entireWordBox()->setChecked(false);
    engine->doChanged(engine->entireWordBox());

    // Replace and Find Previous does not find the replacement again.
    engine->findField()->setEditText(QStringLiteral("one"));
    engine->replaceField()->setEditText(QStringLiteral("one one"));
    view.setSelectedRange({8, 3});
    // Replacing the "one" at 8 gives "one two one one", with matches at 8 and 12 inside the
    // replacement. The next search has to end before 8, and so it selects the "one" at 0.
    engine->doReplaceAndFindAgainBackward(nullptr);
    EXPECT_EQ(view.string(), QStringLiteral("one two one one"));
    EXPECT_EQ(view.selectedRange(), (TextRange{0, 3}));
    EXPECT_EQ(engine->replaceHistory().value(0), QStringLiteral("one one"));

    // Undo reaching the engine undoes in the text view.
    engine->undo(nullptr);
    // The undo covers the replacement alone and brings back the text the test started with.
    EXPECT_EQ(view.string(), QStringLiteral("one two one"));
}

// The panel's buttons and check boxes searched or set, and typing goes on in the find field.
TEST_F(FindEngine, AfterTheButtonsTypingGoesOnInTheFindField)
{
    showInWindow(QStringLiteral("one two one"), {0, 0});
    setOptions(true, false, false, true);
    engine->doFind(nullptr);
    engine->findField()->setEditText(QStringLiteral("one"));
    QLineEdit* field = engine->findField()->lineEdit();
    // The combo box and its line edit stand for each other as the focus.
    auto keysInField = [&] {
        // Asks the panel for its own focus widget, which Qt keeps per window, so the answer does
        // not depend on the panel being the active window.
        QWidget* focus = engine->panel()->focusWidget();
        return focus == field || focus == engine->findField();
    };
    ASSERT_TRUE(keysInField());
    for (QPushButton* button : {engine->findNextButton(), engine->findPrevButton(), engine->findFirstButton(),
                                engine->findLastButton()}) {
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(keysInField()) << button->text().toStdString();
    }
    // From {0, 0} Find Next selects the match at 0, Find Previous wraps to the one at 8, Find
    // First returns to 0 and Find Last ends at 8.
    EXPECT_EQ(m_view->selectedRange(), (TextRange{8, 3}));
    // Clicked twice so that the box ends as it began and the preference is left as set above.
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(engine->entireWordBox(), Qt::LeftButton);
    EXPECT_TRUE(keysInField());

    // A find button reached by Tab and pressed with Space hands the keys back, the find
    // string selected so that typing replaces it.
    engine->findNextButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(engine->findNextButton(), Qt::Key_Space);
    // Allows for the focus moving back some time after keyClick has returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return keysInField(); }));
    EXPECT_EQ(field->selectedText(), QStringLiteral("one"));
}

TEST_F(FindEngine, MenuValidationFollowsTheTarget)
{
    QVXTextView& view = showInWindow(QStringLiteral("abc"), {0, 0});
    engine->saveFindString(QStringLiteral("b"));
    auto enabled = [&](const char* action) {
        // A new item for each question, so no enabled state from an earlier answer can show
        // through.
        AppKit::MenuItem item(QStringLiteral("x"), QString::fromLatin1(action));
        return engine->validateMenuItem(item);
    };
    EXPECT_FALSE(enabled("doReplace:"));
    EXPECT_FALSE(enabled("doFindSelectionForward:"));
    EXPECT_TRUE(enabled("doFindAgainForward:"));
    // Replacing and entering the search string need a selection, while Find Again got by with the
    // saved find string and a caret.
    view.setSelectedRange({1, 1});
    EXPECT_TRUE(enabled("doReplace:"));
    EXPECT_TRUE(enabled("doEnterSearchString:"));
    // The selection is still there, so it is the read-only state that turns both replace commands
    // off.
    view.setReadOnly(true);
    EXPECT_FALSE(enabled("doReplace:"));
    EXPECT_FALSE(enabled("doReplaceAll:"));

    // Without a text view only Find is enabled, and Undo beeps.
    m_window.reset();
    QApplication::processEvents();
    EXPECT_TRUE(enabled("doFind:"));
    EXPECT_FALSE(enabled("doFindAgainForward:"));
    const int before = beeps();
    engine->undo(nullptr);
    EXPECT_EQ(beeps() - before, 1);
}

}  // namespace

namespace {

TEST_F(FindEngine, UndoFromTheKeyPanelReachesTheTextAndTooltipsShowTheKeys)
{
    QVXTextView& view = showInWindow(QStringLiteral("ab"), {0, 2});
    engine->setReplaceString(QStringLiteral("c"));
    Defaults().setBool(QStringLiteral("PrefFindRegEx"), false);
    // No find string is set in this test. A plain replace puts "c" in place of whatever is
    // selected, here both letters.
    engine->doReplace(nullptr);
    ASSERT_EQ(view.string(), QStringLiteral("c"));
    engine->doFind(nullptr);
    // The panel's own part of the responder chain answers Undo.
    QObject* receiver = AppKit::App()->targetForAction(QStringLiteral("undo:"), engine->panel()->centralWidget());
    ASSERT_NE(receiver, nullptr);
    AppKit::PerformAction(receiver, QStringLiteral("undo:"), nullptr);
    EXPECT_EQ(view.string(), QStringLiteral("ab"));

    engine->rebuildTooltips();
    EXPECT_FALSE(engine->findNextButton()->toolTip().isEmpty());
    EXPECT_FALSE(engine->replaceAllButton()->toolTip().isEmpty());
}

}  // namespace

namespace {

TEST_F(FindEngine, ARichTextPageIsSearchedWhenThereIsNoTextView)
{
    // Built by hand, since showInWindow puts a QVXTextView in the window and the engine would then
    // have a text target.
    m_window = std::make_unique<AppKit::Window>();
    auto* page = new QTextBrowser(m_window.get());
    m_window->setCentralWidget(page);
    page->setHtml(QStringLiteral("<h1>Alpha</h1><p>beta and Beta</p>"));
    m_window->show();
    m_window->makeFirstResponder(page);
    QApplication::processEvents();
    // The rest of the test depends on this pair: no text view as target, and the page in its
    // place.
    ASSERT_EQ(engine->findTarget(), nullptr);
    ASSERT_EQ(engine->findWebTarget(), page);

    setOptions(true, false, false, true);
    engine->saveFindString(QStringLiteral("BETA"));
    engine->doFindAgainForward(nullptr);
    // Ignoring case, "BETA" matches both words. The case of the selected text tells which of the
    // two was found.
    EXPECT_EQ(page->textCursor().selectedText(), QStringLiteral("beta"));
    engine->doFindAgainForward(nullptr);
    EXPECT_EQ(page->textCursor().selectedText(), QStringLiteral("Beta"));
    engine->doFindAgainForward(nullptr);  // wraps
    EXPECT_EQ(page->textCursor().selectedText(), QStringLiteral("beta"));

    // Case-sensitive, nothing to find: the command beeps.
    Defaults().setBool(QStringLiteral("PrefFindIgnoreCase"), false);
    const int before = beeps();
    engine->doFindAgainForward(nullptr);
    // "BETA" in capitals is not on the page. Wrapping is still on, yet exactly one beep is
    // expected, where the text view beeped twice for its wrap onto the only match.
    EXPECT_EQ(beeps() - before, 1);

    // Pages are never replaced in.
    AppKit::MenuItem replace(QStringLiteral("x"), QStringLiteral("doReplace:"));
    EXPECT_FALSE(engine->validateMenuItem(replace));
    AppKit::MenuItem next(QStringLiteral("x"), QStringLiteral("doFindSelectionForward:"));
    EXPECT_TRUE(engine->validateMenuItem(next));
}

// Forward regex Replace All fills each replacement from its match as found in the whole text:
// its groups however long, and what look-behind saw before it; a group the pattern lacks
// shows ICU's error and replaces nothing.
TEST_F(FindEngine, ForwardRegexReplaceAllFillsEachMatchAsFound)
{
    struct Case {
        const char* what;
        const char* text;
        const char* find;
        const char* replace;
        const char* result;
        int alerts;
    };
    // In "xa a xa" the x lies outside the match, so matching the found "a" again on its own would
    // fail the look-behind; the replacement has to be filled from the search over the full text.
    // For "aaaa" three copies of group 1 make twelve letters, longer than the match. The row with
    // "$2" has two matches but expects one alert, so the pass must stop at the first error.
    const Case cases[] = {
        {"groups", "joe- ann- x", "(\\w+)-", "$1 dash", "joe dash ann dash x", 0},
        {"a group repeated past the match's length", "aaaa b aa", "(a+)", "<$1$1$1>", "<aaaaaaaaaaaa> b <aaaaaa>", 0},
        {"look-behind", "xa a xa", "(?<=x)a", "B", "xB a xB", 0},
        {"a group the pattern lacks", "ab ab", "(a)b", "$2", "ab ab", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVXTextView& view = showInWindow(QString::fromUtf8(c.text), {0, 0});
        // Wrapping is off; starting at {0, 0}, the pass still covers the whole text.
        setOptions(false, false, true, false);
        engine->saveFindString(QString::fromUtf8(c.find));
        engine->setReplaceString(QString::fromUtf8(c.replace));
        // The count runs on from row to row, so each row compares the difference.
        const int alerts = m_alerts.count;
        engine->doReplaceAll(nullptr);
        EXPECT_EQ(view.string(), QString::fromUtf8(c.result));
        EXPECT_EQ(m_alerts.count - alerts, c.alerts);
    }
}

// Replace All fills each match exactly as ICU's own replacing does over the same text, for
// templates of plain text and group numbers and for those with escapes and named groups.
TEST_F(FindEngine, ForwardRegexReplaceAllReadsTheReplacementAsIcuDoes)
{
    // There is no result column: the expected text is worked out by calling ICU itself in the
    // loop.
    struct Case {
        const char* text;
        const char* find;
        const char* replace;
    };
    // With a single group, "$12" turns "ab ab" into "a2 a2", while with eleven groups "$11$10$1"
    // reads two digits and gives "kja". For "b ab" the optional group is empty the first time, so
    // the result is "[] [a]".
    const Case cases[] = {
        {"work12 work3 x", "\\bwork(\\d+)\\b", "task$1"},
        {"ab ab", "(a)(b)", "$2$1$0"},
        {"ab ab", "(a)b", "$12"},  // group 1, then the digit 2
        {"abcdefghijk", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "$11$10$1"},
        {"b ab", "(a)?b", "[$1]"},  // a group that took no part
        {"a+b", "(a)", "$$1"},  // a '$' before no digit
        {"ab", "(a)", "\\$1 \\\\ \\u0041"},
        {"ab", "(?<first>a)", "${first}!"},
        {"ab", "(a)", "$1\xd9\xa3"},  // a digit of another script after the group number
        {"ab", "(a)", "\xc3\xa9$1 \xf0\x9f\x98\x80"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString find = QString::fromUtf8(c.find);
        const QString replace = QString::fromUtf8(c.replace);
        SCOPED_TRACE(replace.toStdString());
        // QString stores UTF-16 in units the size of UChar, so the cast needs no conversion. The
        // pointer is good only while the string lives.
        auto chars = [](const QString& s) { return reinterpret_cast<const UChar*>(s.utf16()); };
        // One status serves all the calls: ICU functions return at once when it already holds a
        // failure, so a single check at the end is enough.
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError{};
        // With these flags '^' and '$' match at each line and the dot takes line ends, in keeping
        // with the forward row of the options table where "a.b" matches across a line end.
        URegularExpression* regex =
            uregex_open(chars(find), int32_t(find.size()), UREGEX_MULTILINE | UREGEX_DOTALL, &parseError, &status);
        // ICU does not copy the subject text, so `text` must stay alive and unchanged until the
        // regex is closed.
        uregex_setText(regex, chars(text), int32_t(text.size()), &status);
        // Room for 256 units. A longer result would set an overflow error, and the code below
        // would take that for a refusal, so a new row with a long result needs a larger buffer.
        std::vector<UChar> out(256);
        const int32_t length =
            uregex_replaceAll(regex, chars(replace), int32_t(replace.size()), out.data(), int32_t(out.size()), &status);
        uregex_close(regex);
        const bool icuReplaces = U_SUCCESS(status);
        // Takes the returned length, since the buffer is larger than the result. Where ICU refuses
        // the replacement, the document is expected to stay as it was.
        const QString expected = icuReplaces ? QString::fromUtf16(reinterpret_cast<const char16_t*>(out.data()), length) : text;

        QVXTextView& view = showInWindow(text, {0, 0});
        setOptions(false, false, true, false);
        engine->saveFindString(find);
        engine->setReplaceString(replace);
        const int alerts = m_alerts.count;
        engine->doReplaceAll(nullptr);
        EXPECT_EQ(view.string(), expected);
        // A refusal by ICU must show as exactly one alert, however many matches the text has.
        EXPECT_EQ(m_alerts.count - alerts, icuReplaces ? 0 : 1);
    }
}

}  // namespace
