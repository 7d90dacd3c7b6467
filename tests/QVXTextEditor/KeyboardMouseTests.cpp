// Keys and the mouse in the kit's text view: text substitution, the Enter action, Tab
// expansion, Backspace over blanks, Command-click on links, double-clicks and the left
// margin, and selection notices while the mouse drags.

#include "TextViewFixture.h"

#include "QVXTextEditor/QVXTextSubstitutions.h"

#include "Foundation/Bundle.h"
#include "Processes/LaunchServices.h"
#include "support/ScratchFolder.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QUrl>

using AppKit::TextRange;
using texttest::Defaults;

namespace {

class KeyboardMouse : public texttest::TextViewTest {
protected:
    void setSubstitutions(const QVariantList& list)
    {
        Defaults().setArray("PrefEditorTextSubstitutions", list);
        Foundation::NotificationCenter::defaultCenter().postNotificationName("PrefCorrectionDidEditSubstitutions", this);
    }

    static QVariantMap entry(const QString& replace, const QString& with, QVariant enabled = true)
    {
        return {{"enabled", enabled}, {"replace", replace}, {"with", with}};
    }

    // The viewport point over the middle of the character at `offset`.
    static QPoint pointOf(QVXTextView& view, qsizetype offset)
    {
        const QRectF area = view.rangeArea({offset, 1});
        const QRectF visible = view.visibleRect();
        return QPoint(int(area.center().x() - (visible.x() - view.textContainerInset().x())),
                      int(area.center().y() - visible.y()));
    }
};

class EnterTarget : public QObject {
    Q_OBJECT
public:
    int checks = 0;
    QObject* sender = nullptr;
public slots:
    void doCheckSyntax(QObject* from)
    {
        ++checks;
        sender = from;
    }
};

class LinkCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

}  // namespace

TEST_F(KeyboardMouse, TypedAbbreviationsAreReplaced)
{
    setSubstitutions({entry("teh", "the"), entry("(c)", "©"), entry("bc", "[short]"), entry("abc", "[long]"),
                      entry("off", "never", false), QVariantMap{{"enabled", true}, {"replace", "odd"}, {"with", 42}}, QVariant("junk"),
                      entry("tb", "tell [[select:app]]"), entry("pr", "print([[selection:it]])"),
                      entry("ln", "[[selected-lines:-- note]]")});
    struct Case {
        QString typed;
        QString expected;
    };
    const Case cases[] = {
        {"teh ", "the "},
        {"xteh ", "xteh "},          // the abbreviation starts with a letter and follows one
        {"x(c).", "x©."},             // one that starts with punctuation is replaced anywhere
        {"abc ", "[long] "},          // the longer one wins
        {"(abc)", "([long])"},
        {"off ", "off "},             // disabled
        {"odd ", "odd "},             // an entry of the wrong type is skipped
        {"teh\t", "the\t"},
        {"tb ", "tell app"},          // the clipping set the selection: the space is used up
        // The abbreviation is selected only to be replaced: placeholders of the selection
        // insert their defaults, and no whole line is taken in.
        {"pr ", "print(it)"},
        {"set x ln ", "set x -- note"},
    };
    for (const Case& c : cases) {
        QVXTextView& view = show("");
        QTest::keyClicks(&view, c.typed);
        EXPECT_EQ(view.string(), c.expected) << c.typed.toStdString();
    }
    QVXTextView& view = show("");
    QTest::keyClicks(&view, "tb ");
    EXPECT_EQ(view.selectedRange(), TextRange({5, 3}));

    // Not with a selection, not with the preference off, never on Backspace.
    QVXTextView& selected = show("teh");
    selected.setSelectedRange({0, 3});
    QTest::keyClick(&selected, ' ');
    EXPECT_EQ(selected.string(), " ");
    Defaults().setBool("PrefEditorDoTextSubstitution", false);
    QVXTextView& off = show("");
    QTest::keyClicks(&off, "teh ");
    EXPECT_EQ(off.string(), "teh ");
    Defaults().setBool("PrefEditorDoTextSubstitution", true);
    QVXTextView& back = show("teh");
    QTest::keyClick(&back, Qt::Key_Backspace);
    EXPECT_EQ(back.string(), "te");

    // An empty list in the defaults means no substitutions.
    setSubstitutions({});
    QVXTextView& none = show("");
    QTest::keyClicks(&none, "teh ");
    EXPECT_EQ(none.string(), "teh ");
}

TEST_F(KeyboardMouse, EnterPerformsItsActionAndTypesNothing)
{
    QVXTextView& view = show("abc");
    QTest::keyClick(&view, Qt::Key_Enter);
    EXPECT_EQ(view.string(), "abc");

    EnterTarget target;
    view.setEnterTarget(&target);
    view.setEnterAction("doCheckSyntax:");
    QTest::keyClick(&view, Qt::Key_Enter);
    EXPECT_EQ(target.checks, 1);
    EXPECT_EQ(target.sender, &view);
    view.setReadOnly(true);
    QTest::keyClick(&view, Qt::Key_Enter);
    EXPECT_EQ(target.checks, 2);
    EXPECT_EQ(view.string(), "abc");
}

TEST_F(KeyboardMouse, TabAndBackspace)
{
    Defaults().setBool("kPrefEditorExpandTabs", true);
    struct Case {
        QString text;
        qsizetype caret;
        int tabSpaces;
        QString expected;
    };
    const Case cases[] = {
        {"\tab", 3, 4, "\tab  "},         // column 6: to the next stop at 8
        {"x\n\tab", 5, 4, "x\n\tab  "},
        {"abcd", 4, 4, "abcd    "},
        {"ab", 2, 0, "ab  "},             // below 1 counts as 4
        {"ab", 1, 3, "a  b"},
    };
    for (const Case& c : cases) {
        Defaults().setInteger("PrefEditorTabSpaces", c.tabSpaces);
        QVXTextView& view = show(c.text, c.caret);
        QTest::keyClick(&view, Qt::Key_Tab);
        EXPECT_EQ(view.string(), c.expected) << c.text.toStdString();
    }
    Defaults().setBool("kPrefEditorExpandTabs", false);
    QVXTextView& tab = show("ab");
    QTest::keyClick(&tab, Qt::Key_Tab);
    EXPECT_EQ(tab.string(), "ab\t");
    // Without expansion Tab types one tab in place of the selection, as any character: it
    // keeps the blanks before the caret and re-indents no line; Shift-Tab types nothing.
    struct TabCase {
        QString text;
        TextRange selection;
        QString expected;
    };
    const TabCase tabCases[] = {
        {"  x", {2, 0}, "  \tx"},
        {"  ", {2, 0}, "  \t"},
        {"\tone\n\ttwo\n", {1, 7}, "\t\to\n"},   // over two lines: one tab replaces the selection
    };
    for (const TabCase& c : tabCases) {
        QVXTextView& view = show(c.text);
        view.setSelectedRange(c.selection);
        QTest::keyClick(&view, Qt::Key_Tab);
        EXPECT_EQ(view.string(), c.expected) << c.text.toStdString();
        QTest::keyClick(&view, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(view.string(), c.expected) << "Shift-Tab: " << c.text.toStdString();
    }

    // Backspace after a blank deletes the whole run of blanks around the caret.
    QVXTextView& blanks = show("a     b", 3);
    QTest::keyClick(&blanks, Qt::Key_Backspace);
    EXPECT_EQ(blanks.string(), "a b");
    QVXTextView& letter = show("ab  c", 2);
    QTest::keyClick(&letter, Qt::Key_Backspace);
    EXPECT_EQ(letter.string(), "a  c");
    QVXTextView& end = show("a  ");
    QTest::keyClick(&end, Qt::Key_Backspace);
    EXPECT_EQ(end.string(), "a ");
}

TEST_F(KeyboardMouse, CommandClickOpensWebLinks)
{
    LinkCatcher catcher;
    Processes::SetSystemOpener([&](const QUrl& url) {
        catcher.open(url);
        return OSStatus(noErr);
    });
    QVXTextView& view = show("see <https://example.com/a> and http://example.org/b\nfile:///etc/passwd plain");
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, pointOf(view, 12));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, pointOf(view, 50));
    ASSERT_EQ(catcher.opened.size(), 2);
    EXPECT_EQ(catcher.opened[0], QUrl("https://example.com/a"));   // stops before ">"
    EXPECT_EQ(catcher.opened[1], QUrl("http://example.org/b"));    // up to the line end
    EXPECT_EQ(view.selectedString(), "http://example.org/b");

    // Local files and words are no links for a click: the click goes on as a click.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, pointOf(view, 60));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, pointOf(view, 75));
    EXPECT_EQ(catcher.opened.size(), 2);
    Processes::SetSystemOpener({});
}

TEST_F(KeyboardMouse, DoubleClicksBalanceBracketsAndSelectIdentifiers)
{
    QVXTextView& view = show("x := f(a, b) + my_var.count");
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(view, 6));
    EXPECT_EQ(view.selectedString(), "(a, b)");
    view.setSelectedRange({0, 0});
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(view, 12));   // right after ")"
    EXPECT_EQ(view.selectedString(), "(a, b)");
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(view, 19));
    EXPECT_EQ(view.selectedString(), "my_var.count");
    EXPECT_EQ(view.doubleClickFrom(17, 17), TextRange({15, 12}));
    EXPECT_EQ(view.doubleClickFrom(99, 99), TextRange({99, 0}));

    const int beeps = AppKit::App()->beepCount();
    QVXTextView& open = show("f(a");
    QTest::mouseDClick(open.viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(open, 1));
    EXPECT_EQ(AppKit::App()->beepCount(), beeps + 1);
}

// Several ranges are selected as the user makes them: Control-double-click adds a word,
// Control-drag adds a range, Alt-Shift-Down makes a block of insertion points, one a line, and
// what is typed then goes into each.
TEST_F(KeyboardMouse, SeveralRangesAreSelectedWithTheMouseAndTheKeys)
{
    QVXTextView& view = show("one two three\nfour five six");
    auto selectedWords = [&] {
        QStringList words;
        for (const TextRange& range : view.selectedRanges())
            words << view.string().mid(range.location, range.length);
        return words;
    };
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(view, 1));
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::ControlModifier, pointOf(view, 9));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::ControlModifier, pointOf(view, 9));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, pointOf(view, 9));
    EXPECT_EQ(selectedWords(), (QStringList{"one", "three"}));

    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::ControlModifier, pointOf(view, 19));
    QTest::mouseMove(view.viewport(), pointOf(view, 22));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::ControlModifier, pointOf(view, 23));
    EXPECT_EQ(selectedWords(), (QStringList{"one", "three", "five"}));

    QVXTextView& block = show("one two\nfour five", 4);
    QTest::keyClick(&block, Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(block.selectedRanges(), (QList<TextRange>{{4, 0}, {12, 0}}));
    QTest::keyClicks(&block, "X");
    EXPECT_EQ(block.string(), "one Xtwo\nfourX five");
}

TEST_F(KeyboardMouse, LeftMarginClickSelectsTheLine)
{
    Defaults().setBool("PrefEditorGutterParaSelection", true);
    QVXTextView& view = show("first\nsecond line\nthird", 0);
    const QPoint inLine = pointOf(view, 8);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(2, inLine.y()));
    EXPECT_EQ(view.selectedString(), "second line\n");

    Defaults().setBool("PrefEditorGutterParaSelection", false);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(2, inLine.y()));
    EXPECT_EQ(view.selectedRange().length, 0);
}

TEST_F(KeyboardMouse, DraggingPostsSelectionNotices)
{
    QVXTextView& view = show("one two three", 0);
    QList<QVariantMap> notices;
    Foundation::NotificationCenter::defaultCenter().addObserver(
        &notices, QVXTextViewDidChangeSelectionNotification, &view,
        [&](const Foundation::Notification& n) { notices.append(n.userInfo); });
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(view, 0));
    QTest::mouseMove(view.viewport(), pointOf(view, 6));   // the drag extends the selection
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices.size() == 1; }));
    EXPECT_GT(view.selectedRange().length, 0);
    const QVariantMap old = notices.front().value("NSOldSelectedCharacterRange").toMap();
    EXPECT_EQ(old.value("length").toLongLong(), 0);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(view, 0));
    view.setSelectedRange({0, 3});
    QTest::qWait(250);
    Foundation::NotificationCenter::defaultCenter().removeObserver(&notices);
    EXPECT_EQ(notices.size(), 1);   // none after the button is up
}

TEST_F(KeyboardMouse, WithoutTheDefaultTheFactoryListApplies)
{
    // A bundle with the program's factory list, and one whose list is damaged.
    const std::filesystem::path good = testsupport::MakeScratchFolder("factory") / "Good.app";
    const std::filesystem::path bad = testsupport::MakeScratchFolder("damaged") / "Bad.app";
    std::filesystem::create_directories(good / "Contents/Resources");
    std::filesystem::create_directories(bad / "Contents/Resources");
    std::filesystem::copy_file(TRACELEAF_TEXT_CORRECTIONS, good / "Contents/Resources/TextCorrections.plist");
    testsupport::WriteFileBytes(bad / "Contents/Resources/TextCorrections.plist", "<plist><array><dict>");

    const auto saved = Foundation::Bundle::MainBundle();
    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QString::fromStdString(good.string())));
    QVXTextView::discardSubstitutionTable();
    QVXTextView& view = show("");
    QTest::keyClicks(&view, "teh ");
    EXPECT_EQ(view.string(), "the ");

    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QString::fromStdString(bad.string())));
    QVXTextView::discardSubstitutionTable();
    EXPECT_TRUE(QVXSubstitutionTable::shared().isEmpty());
    QVXTextView& damaged = show("");
    QTest::keyClicks(&damaged, "teh ");
    EXPECT_EQ(damaged.string(), "teh ");
    Foundation::Bundle::SetMainBundle(saved);
    QVXTextView::discardSubstitutionTable();
}

#include "KeyboardMouseTests.moc"

// The editor underneath binds keys of its own that no menu shows: cutting, deleting,
// duplicating, transposing and moving lines, changing case, deleting words, overtype and zoom.
// None of them may reach the text.
TEST_F(KeyboardMouse, KeysNoMenuDefinesChangeNothing)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* name;
    };
    const Case cases[] = {
        {Qt::Key_L, Qt::ControlModifier, "Ctrl+L"},
        {Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+L"},
        {Qt::Key_T, Qt::ControlModifier, "Ctrl+T"},
        {Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+T"},
        {Qt::Key_D, Qt::ControlModifier, "Ctrl+D"},
        {Qt::Key_U, Qt::ControlModifier, "Ctrl+U"},
        {Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+U"},
        {Qt::Key_Y, Qt::ControlModifier, "Ctrl+Y"},
        {Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+Up"},
        {Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+Down"},
        {Qt::Key_Backspace, Qt::ControlModifier, "Ctrl+Backspace"},
        {Qt::Key_Delete, Qt::ControlModifier, "Ctrl+Delete"},
        {Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+Backspace"},
        {Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+Delete"},
        {Qt::Key_Backspace, Qt::AltModifier, "Alt+Backspace"},
        {Qt::Key_Delete, Qt::ShiftModifier, "Shift+Delete"},
        {Qt::Key_Insert, Qt::ShiftModifier, "Shift+Insert"},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, "Ctrl+Keypad+"},
        {Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, "Ctrl+Keypad-"},
    };
    const QString text = QStringLiteral("set a to 1\nset b to 2\nset c to 3\n");
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    for (const Case& c : cases) {
        QVXTextView& view = show(text, 14);   // in the second line
        const long zoom = view.SendScintilla(QsciScintillaBase::SCI_GETZOOM);
        QTest::keyClick(&view, c.key, c.modifiers);
        EXPECT_EQ(view.string(), text) << c.name;
        EXPECT_EQ(view.SendScintilla(QsciScintillaBase::SCI_GETZOOM), zoom) << c.name;
        view.setSelectedRange({11, 3});   // "set" of the second line
        QTest::keyClick(&view, c.key, c.modifiers);
        EXPECT_EQ(view.string(), text) << c.name << " over a selection";
    }

    // Insert does not switch to overtype: typing still inserts.
    QVXTextView& view = show(text, 0);
    QTest::keyClick(&view, Qt::Key_Insert);
    QTest::keyClicks(&view, QStringLiteral("xy"));
    EXPECT_EQ(view.string(), QStringLiteral("xy") + text);

    // The keys the program does define still edit: plain typing keys and the Edit menu's.
    QVXTextView& edit = show(text, 3);
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.string().left(10), QStringLiteral("seta to 1\n"));
    QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit.string(), text);
    QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(edit.string().left(10), QStringLiteral("seta to 1\n"));
}
