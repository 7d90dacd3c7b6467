// The kit's code text view: tabs counted in spaces in the shown view, newlines with
// auto-indent, text operations, display flags, wrapping, saved state and focus notices.

#include "TextViewFixture.h"

#include "AppKit/Window.h"

#include <Qsci/qscidocument.h>

#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <tuple>

using AppKit::TextRange;
using texttest::Defaults;

namespace {

class CodeTextView : public texttest::TextViewTest {};

// Where the character at `offset` is drawn, in pixels from the start of its line.
long ColumnX(QVXTextView& view, qsizetype offset)
{
    const long position = view.positionFromOffset(offset);
    const long lineStart = view.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                              view.SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, position));
    return view.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, position)
        - view.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, lineStart);
}

long SpaceWidth(QVXTextView& view)
{
    return view.SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, (unsigned long)QsciScintillaBase::STYLE_DEFAULT, " ");
}

}  // namespace

TEST_F(CodeTextView, TabsAreAsWideAsTheTabSpacesInTheShownView)
{
    QVXTextView& view = show("\tx\n");
    ASSERT_GT(SpaceWidth(view), 0);
    EXPECT_EQ(view.tabSpaces(), 4);
    EXPECT_EQ(ColumnX(view, 1), 4 * SpaceWidth(view));
    EXPECT_DOUBLE_EQ(view.tabWidth(), 4.0 * SpaceWidth(view));

    // A document set later, also through the base class, comes with its own tab width of 8:
    // the view puts its own back before the document is drawn.
    QsciDocument other;
    static_cast<QsciScintilla&>(view).setDocument(other);
    view.setText("\ty\n");
    view.viewport()->repaint();
    EXPECT_EQ(ColumnX(view, 1), 4 * SpaceWidth(view));
    QsciDocument third;
    view.setDocument(third);
    view.setText("\tz");
    EXPECT_EQ(ColumnX(view, 1), 4 * SpaceWidth(view));

    // The preference reaches open views through its notification.
    Defaults().setInteger("PrefEditorTabSpaces", 2);
    Foundation::NotificationCenter::defaultCenter().postNotificationName("kPrefTabSpacesChanged", &Defaults());
    EXPECT_EQ(view.tabSpaces(), 2);
    EXPECT_EQ(ColumnX(view, 1), 2 * SpaceWidth(view));

    // Values below 1 mean 4.
    for (int spaces : {0, -3}) {
        view.setTabSpaces(spaces);
        EXPECT_EQ(view.tabSpaces(), 4) << spaces;
    }
}

TEST_F(CodeTextView, TabString)
{
    struct Case {
        bool expand;
        int spaces;
        QString expected;
    };
    const Case cases[] = {
        {false, 4, "\t"}, {false, 0, "\t"}, {true, 4, "    "}, {true, 2, "  "}, {true, 0, ""}, {true, -1, ""},
    };
    for (const Case& c : cases) {
        Defaults().setBool("kPrefEditorExpandTabs", c.expand);
        Defaults().setInteger("PrefEditorTabSpaces", c.spaces);
        EXPECT_EQ(QVXTextView::tabString(), c.expected) << c.expand << " " << c.spaces;
    }
}

TEST_F(CodeTextView, ReturnCarriesTheLeadingBlanks)
{
    struct Case {
        QString text;
        qsizetype caret;
        Qt::KeyboardModifiers modifiers;
        bool autoIndent;
        bool newlineIsCR;
        QString expected;
    };
    const Case cases[] = {
        {"  \tword", 7, Qt::NoModifier, true, false, "  \tword\n  \t"},
        {"  \tword", 7, Qt::ShiftModifier, true, false, "  \tword\n"},
        {"  \tword", 1, Qt::NoModifier, true, false, " \n  \tword"},
        {"  \tword", 7, Qt::NoModifier, false, false, "  \tword\n"},
        {"  \tword", 7, Qt::NoModifier, true, true, "  \tword\r  \t"},
        {"a\n    b", 7, Qt::NoModifier, true, false, "a\n    b\n    "},
        // A text that already ends its lines keeps its own line end, whatever the setting says.
        {"x\ry", 3, Qt::NoModifier, true, false, "x\ry\r"},
        {"x\r\n  y", 6, Qt::NoModifier, true, true, "x\r\n  y\r\n  "},
        {"a\nb\rc\rd", 7, Qt::NoModifier, true, false, "a\nb\rc\rd\r"},
        // Command-Return: a new line below the current one, from anywhere in it.
        {"  ab\ncd", 3, Qt::ControlModifier, true, false, "  ab\n  \ncd"},
    };
    for (const Case& c : cases) {
        Defaults().setBool("PrefEditorAutoIndent", c.autoIndent);
        Defaults().setBool("PrefEditorNewLineIsCR", c.newlineIsCR);
        QVXTextView& view = show(c.text, c.caret);
        QTest::keyClick(&view, Qt::Key_Return, c.modifiers);
        EXPECT_EQ(view.string(), c.expected) << c.text.toStdString() << " at " << c.caret;
        view.SendScintilla(QsciScintillaBase::SCI_UNDO);
        EXPECT_EQ(view.string(), c.text) << "one undo step";
    }
}

TEST_F(CodeTextView, TextOperations)
{
    QVXTextView& view = show("héllo 😀 world");
    EXPECT_TRUE(view.replaceCharactersInRange({6, 2}, "🙂!"));
    EXPECT_EQ(view.string(), "héllo 🙂! world");
    view.deleteCharactersInRange({0, 6});
    EXPECT_EQ(view.string(), "🙂! world");
    view.appendString("\nend");
    EXPECT_EQ(view.string(), "🙂! world\nend");
    view.setSelectedRange({0, 3});
    EXPECT_EQ(view.selectedString(), "🙂!");

    // A refused change changes nothing.
    struct Refusing : QVXTextView {
        bool shouldChangeTextInRange(TextRange, const QString&) override { return false; }
    } refusing;
    refusing.setString("keep");
    EXPECT_FALSE(refusing.replaceCharactersInRange({0, 4}, "lost"));
    EXPECT_EQ(refusing.string(), "keep");
}

TEST_F(CodeTextView, DisplayFlagsAnnounceOnlyChanges)
{
    QVXTextView& view = show("a\tb c\n");
    QSignalSpy invisibles(&view, &QVXTextView::showInvisiblesChanged);
    QSignalSpy wraps(&view, &QVXTextView::wrapLinesChanged);
    view.setWrapLines(false);
    EXPECT_EQ(wraps.count(), 0);
    view.setWrapLines(true);
    EXPECT_TRUE(view.wrapLines());
    EXPECT_EQ(wraps.count(), 1);
    view.setShowInvisibles(true);
    view.setShowInvisibles(true);
    EXPECT_EQ(invisibles.count(), 1);
    EXPECT_EQ(view.SendScintilla(QsciScintillaBase::SCI_GETVIEWWS), long(QsciScintillaBase::SCWS_VISIBLEALWAYS));
    // Spaces are marked only when asked for.
    EXPECT_EQ(view.SendScintilla(QsciScintillaBase::SCI_GETWHITESPACESIZE), 0);
    view.setShowSpaces(true);
    EXPECT_GT(view.SendScintilla(QsciScintillaBase::SCI_GETWHITESPACESIZE), 0);
}

TEST_F(CodeTextView, DisplayOptionsTravelWholeAndAnnounceEachChange)
{
    QVXTextView& view = show("a\tb c\n");
    QSignalSpy invisibles(&view, &QVXTextView::showInvisiblesChanged);
    QSignalSpy spaces(&view, &QVXTextView::showSpacesChanged);
    QSignalSpy tabStops(&view, &QVXTextView::showTabStopsChanged);
    QSignalSpy wraps(&view, &QVXTextView::wrapLinesChanged);
    TextDisplayOptions options = view.displayOptions();
    options.showInvisibles = true;
    options.showTabStops = true;
    // The pretty printing and the line numbers belong to other views: the kit's view keeps
    // its defaults for them.
    options.prettyPrint = false;
    options.showLineNumbers = true;
    view.setDisplayOptions(options);
    EXPECT_TRUE(view.showInvisibles());
    EXPECT_TRUE(view.showTabStops());
    EXPECT_FALSE(view.showSpaces());
    EXPECT_FALSE(view.wrapLines());
    EXPECT_EQ(view.SendScintilla(QsciScintillaBase::SCI_GETVIEWWS), long(QsciScintillaBase::SCWS_VISIBLEALWAYS));
    EXPECT_EQ(std::make_tuple(invisibles.count(), spaces.count(), tabStops.count(), wraps.count()),
              std::make_tuple(1, 0, 1, 0));
    EXPECT_TRUE(view.displayOptions().prettyPrint);
    EXPECT_FALSE(view.displayOptions().showLineNumbers);

    // One option set or turned over keeps the others.
    view.setDisplayOption(&TextDisplayOptions::wrapLines, true);
    view.toggleDisplayOption(&TextDisplayOptions::showTabStops);
    EXPECT_TRUE(view.wrapLines());
    EXPECT_FALSE(view.showTabStops());
    EXPECT_TRUE(view.showInvisibles());
    EXPECT_EQ(std::make_tuple(invisibles.count(), wraps.count(), tabStops.count()), std::make_tuple(1, 1, 2));
}

TEST_F(CodeTextView, SavedStateRoundTripsAndClipsToTheText)
{
    QVXTextView& view = show("one\ntwo\nthree\n");
    view.setShowInvisibles(true);
    view.setSelectedRange({4, 3});
    const QVariantMap state = view.saveState();
    EXPECT_EQ(state.value("QVXTextViewShowInvisibles").toBool(), true);
    EXPECT_EQ(state.value("QVXTextViewWrapLines").toBool(), false);
    EXPECT_TRUE(state.value("QVXVisibleRect").toString().startsWith("{{"));

    QVXTextView other;
    other.setString("one\ntwo\nthree\n");
    other.restoreState(state);
    EXPECT_TRUE(other.showInvisibles());
    EXPECT_EQ(other.selectedRange(), TextRange({4, 3}));

    // Ranges past the end select up to the end; entries and flags of the wrong kind are
    // skipped or read as NO; no selection key leaves the selection.
    other.setString("short");
    QVariantMap damaged{
        {"QVXTextViewWrapLines", "yes"},
        {"QVXSelection", QVariantList{"junk", QVariantMap{{"location", "x"}, {"length", 1}},
                                      QVariantMap{{"location", 3}, {"length", 100}}}},
    };
    other.restoreState(damaged);
    EXPECT_FALSE(other.wrapLines());
    EXPECT_EQ(other.selectedRange(), TextRange({3, 2}));
    other.setSelectedRange({1, 1});
    other.restoreState({{"QVXTextViewShowSpaces", true}});
    EXPECT_EQ(other.selectedRange(), TextRange({1, 1}));
    other.restoreState({{"QVXSelection", 42}});
    EXPECT_EQ(other.selectedRange(), TextRange({1, 1}));
}

TEST_F(CodeTextView, FocusChangesArePosted)
{
    // The view in a document's window.
    AppKit::Window document;
    auto* viewInWindow = new QVXTextView;
    document.setCentralWidget(viewInWindow);
    QVXTextView& view = *viewInWindow;
    document.show();
    QWidget window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.hasFocus(); }));

    QStringList seen;
    Foundation::NotificationCenter::defaultCenter().addObserver(&seen, QString(), &view, [&](const Foundation::Notification& n) {
        seen.append(n.name);
    });
    document.activateWindow();
    view.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.hasFocus(); }));
    EXPECT_EQ(seen.last(), QVXTextViewBecameFirstResponder);
    // A panel taking the keys leaves the view its window's first responder, the front text
    // view the palettes act on.
    seen.clear();
    AppKit::Panel panel;
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &panel; }));
    EXPECT_EQ(seen, QStringList()) << seen.join(", ").toStdString();
    EXPECT_EQ(QVXTextView::frontTextView(), &view);
    // Back in its window it is announced again; another window becoming key takes it.
    document.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.hasFocus(); }));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }));
    Foundation::NotificationCenter::defaultCenter().removeObserver(&seen);
    EXPECT_EQ(seen, QStringList({QVXTextViewBecameFirstResponder, QVXTextViewResignedFirstResponder}))
        << seen.join(", ").toStdString();
}

TEST_F(CodeTextView, BackgroundAndFontFollowTheDefaults)
{
    QVXTextView& view = show("x");
    const QFont font = view.typingFont();
    EXPECT_TRUE(QFontInfo(font).fixedPitch());
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 9.0);
    Defaults().setColor(QStringLiteral("PrefEditorBackgroundColor"), QColor(10, 20, 30));
    Foundation::NotificationCenter::defaultCenter().postNotificationName("kPrefBackgroundColorChanged", &Defaults());
    EXPECT_EQ(view.paper(), QColor(10, 20, 30));
}

TEST_F(CodeTextView, TextOfAnyKindSurvivesEditing)
{
    const QString longLine = "  " + QString(1 << 20, 'x');
    const QString odd = QString("a") + QChar(0) + "b\rc" + QChar(0x2028) + "d" + QChar(0x0085) + "e\r\n";
    for (const QString& text : {odd, longLine}) {
        QVXTextView& view = show(text);
        EXPECT_EQ(view.string(), text);
        QTest::keyClick(&view, Qt::Key_Return);
        QTest::keyClicks(&view, "(q)");
        EXPECT_TRUE(view.string().startsWith(text));
        EXPECT_EQ(view.string().size(), text.size() + 1 + (text == longLine ? 2 : 0) + 3);
        view.setSelectedRange({1, 0});
        view.doBalance();
        view.setSelectedRange({0, 0});
        QTest::keyClick(&view, Qt::Key_Backspace);
        EXPECT_TRUE(view.string().startsWith(text));
    }
    // A NUL typed or inserted stays in the text.
    QVXTextView& view = show("ab", 1);
    view.insertText(QString(QChar(0)));
    EXPECT_EQ(view.string(), QString("a") + QChar(0) + "b");
}

TEST_F(CodeTextView, CopyPutsStyledTextBesideThePlainText)
{
    QVXTextView& view = show("a <b> c");
    view.setSelectedRange({2, 3});
    view.copy();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    EXPECT_EQ(data->text(), "<b>");
    EXPECT_TRUE(data->html().contains("&lt;b&gt;"));
    EXPECT_TRUE(data->html().contains(view.typingFont().family()));
    view.cut();
    EXPECT_EQ(view.string(), "a  c");
    EXPECT_EQ(QApplication::clipboard()->text(), "<b>");
}

// Turning wrapping on with the view scrolled sideways to a caret at the end of a long line
// brings the text back to the left edge, where every wrapped line starts.
TEST_F(CodeTextView, WrappingLinesScrollsBackToTheLeftEdge)
{
    const QString line = QStringLiteral("set x to \"") + QString(300, QLatin1Char('a')) + QStringLiteral("\"");
    QVXTextView& view = show(QStringLiteral("first\n") + line + QStringLiteral("\nlast\n"), -1, QSize(200, 120));
    view.setSelectedRange({6 + line.size(), 0});
    view.SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
    QApplication::processEvents();
    ASSERT_GT(view.visibleRect().x(), 100.0);

    view.doToggleWrapLines(nullptr);
    view.grab();   // painted with the wrapped layout
    QApplication::processEvents();
    EXPECT_TRUE(view.wrapLines());
    EXPECT_EQ(view.visibleRect().x(), 0.0);
    EXPECT_EQ(view.SendScintilla(QsciScintillaBase::SCI_GETXOFFSET), 0);
}

// With invisibles shown a no-break space is marked; hidden, it looks like a space.
TEST_F(CodeTextView, InvisiblesMarkANoBreakSpace)
{
    auto picture = [this](const QString& text, bool invisibles) {
        QVXTextView& view = show(text, 0, QSize(200, 60));
        view.SendScintilla(QsciScintillaBase::SCI_SETCARETPERIOD, 0L);
        view.setShowInvisibles(invisibles);
        return view.viewport()->grab().toImage();
    };
    const QString plain = QStringLiteral("a b");
    const QString noBreak = QStringLiteral("a\u00A0b");
    EXPECT_EQ(picture(plain, false), picture(noBreak, false));
    EXPECT_NE(picture(plain, true), picture(noBreak, true));
}
