// The gutter beside each pane (bar width, hit kinds, the breakpoint click with its modifiers,
// the mark of each line), the marker scroller and what the text view draws over the text, on
// real panes of the editor view over a script model speaking AppleScript.
#include "ScriptTextViewTestSupport.h"

#include "ScriptEditor/TLOSAScriptGutterView.h"
#include "ScriptEditor/TLOSAScriptScrollView.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "ScriptEditor/TLOSAScriptView.h"

#include "Foundation/UserDefaults.h"

#include <QApplication>
#include <QBackingStore>
#include <QPaintEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace scripttextviewtest;

namespace {

// The end of the responder chain: records the actions that reach it.
class RecordingResponder : public QWidget {
    Q_OBJECT
public:
    QStringList received;
public slots:
    void doExecute(QObject*) { received << QStringLiteral("doExecute:"); }
    void doTrace(QObject*) { received << QStringLiteral("doTrace:"); }
    void doShowScriptError(QObject*) { received << QStringLiteral("doShowScriptError:"); }
};

const char* const kScript =
    "-- >> Setup <<\n"          // 0: a marker comment
    "set total to 0\n"          // 1
    "\n"                        // 2: blank
    "repeat with i from 1 to 3\n"  // 3
    "\tset total to total + i\n"   // 4
    "end repeat\n"              // 5
    "return total\n";           // 6 (then the empty line 7)

// Waits until the window is idle: no single-shot timer of its views waits to change what they
// show (the navigation bar follows the caret a moment after it moves), and every update they
// asked for is painted.
void WaitUntilIdle(QWidget* window)
{
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QList<QTimer*> timers = window->findChildren<QTimer*>();
        return std::none_of(timers.begin(), timers.end(),
                            [](const QTimer* timer) { return timer->isActive() && timer->isSingleShot(); });
    })) << "a view of the window stays busy";
    struct UpdateCounter : QObject {
        int updates = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            updates += event->type() == QEvent::UpdateRequest;
            return false;
        }
    } counter;
    qApp->installEventFilter(&counter);
    // An update painted may ask for another (a layout that follows it): until none is left.
    for (int round = 0; round < 100; ++round) {
        counter.updates = 0;
        QCoreApplication::processEvents();
        if (counter.updates == 0)
            break;
    }
    qApp->removeEventFilter(&counter);
}

class GutterTest : public ScriptEditorTest {
protected:
    void SetUp() override
    {
        ScriptEditorTest::SetUp();
        model->setString(QString::fromUtf8(kScript));
        responder = std::make_unique<RecordingResponder>();
        auto* layout = new QVBoxLayout(responder.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new TLOSAScriptView(responder.get());
        layout->addWidget(view);
        view->setScriptModel(model.get());
        responder->resize(600, 400);
        responder->show();
        textView = view->currentTextView();
        textView->setShowBreakpoints(true);
        textView->setShowLineNumbers(true);
        gutter = qobject_cast<TLOSAScriptGutterView*>(textView->gutterView());
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        responder.reset();
        ScriptEditorTest::TearDown();
    }

    TLOSAScriptGutterView::LineGeometry Line(SInt32 paragraph) const
    {
        for (const auto& line : gutter->visibleLines())
            if (line.paragraph == paragraph)
                return line;
        ADD_FAILURE() << "paragraph " << paragraph << " not shown";
        return {};
    }
    qreal Right() const { return gutter->barRect().left() + gutter->barWidth(); }
    QPointF BreakpointPoint(SInt32 paragraph) const { return {Right() - 15, Line(paragraph).markTop + 4}; }
    QPointF MarkPoint(SInt32 paragraph) const { return {Right() - 1, Line(paragraph).markTop + 4}; }

    void Mouse(QEvent::Type type, QPointF point, Qt::KeyboardModifiers modifiers)
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, point, gutter->mapToGlobal(point), Qt::LeftButton, buttons, modifiers);
        QApplication::sendEvent(gutter, &event);
    }
    void Key(QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent event(type, key, modifiers);
        QApplication::sendEvent(gutter, &event);
    }

    std::unique_ptr<RecordingResponder> responder;
    TLOSAScriptView* view = nullptr;
    TLOSAScriptTextView* textView = nullptr;
    TLOSAScriptGutterView* gutter = nullptr;
};

}  // namespace

TEST_F(GutterTest, BarWidthFollowsLineCountAndOptions)
{
    ASSERT_NE(gutter, nullptr);
    const QFontMetricsF metrics(TLOSAScriptGutterView::gutterFont());
    auto numbers = [&](const char* widest) { return std::ceil(metrics.horizontalAdvance(QLatin1String(widest))) + 5; };
    struct Case {
        int lines;
        bool breakpoints;
        bool lineNumbers;
        double width;
    } cases[] = {
        {9, true, true, 22 + numbers("10")},   {10, true, true, 22 + numbers("10")},
        {100, true, true, 22 + numbers("100")}, {100, false, true, 12 + numbers("100")},
        {9, true, false, 22},                   {9, false, false, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        QStringList lines;
        for (int i = 0; i < c.lines; ++i)
            lines << QStringLiteral("beep");
        model->setString(lines.join(QLatin1Char('\n')));
        textView->setShowBreakpoints(c.breakpoints);
        textView->setShowLineNumbers(c.lineNumbers);
        EXPECT_EQ(model->paragraphCount(), c.lines);
        EXPECT_DOUBLE_EQ(gutter->barWidth(), c.width);
        // The pane's scroll view starts where the bar ends.
        EXPECT_EQ(gutter->contentView()->geometry().left(), int(c.width));
    }
}

TEST_F(GutterTest, HitKindsOfTheBar)
{
    model->setCurrentParagraph(6, 3);   // a run-time error on "return total"
    QCoreApplication::processEvents();
    struct Case {
        const char* what;
        QPointF point;
        int kind;
        SInt32 paragraph;
    } cases[] = {
        {"breakpoint column of a statement", BreakpointPoint(1), TLOSAScriptGutterView::kHitBreakpoint, 1},
        {"marker line", MarkPoint(0), TLOSAScriptGutterView::kHitMarker, 0},
        {"error mark", MarkPoint(6), TLOSAScriptGutterView::kHitRuntimeError, 6},
        {"blank line", BreakpointPoint(2), TLOSAScriptGutterView::kHitNothing, 0},
        {"number area", QPointF(2, Line(1).markTop + 4), TLOSAScriptGutterView::kHitNothing, 0},
        {"below the text", QPointF(Right() - 15, Line(7).lineTop + 200), TLOSAScriptGutterView::kHitNothing, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto hit = gutter->pointToParagraph(c.point);
        EXPECT_EQ(hit.kind, c.kind);
        EXPECT_EQ(hit.paragraph, c.paragraph);
    }
    // A compile error and a warning hit as their own kinds.
    model->setCurrentParagraph(6, 5);
    EXPECT_EQ(gutter->pointToParagraph(MarkPoint(6)).kind, TLOSAScriptGutterView::kHitWarning);
    model->setCurrentParagraph(6, 4);
    EXPECT_EQ(gutter->pointToParagraph(MarkPoint(6)).kind, TLOSAScriptGutterView::kHitCompileError);
    // With breakpoints hidden the column is gone.
    textView->setShowBreakpoints(false);
    EXPECT_EQ(gutter->pointToParagraph(BreakpointPoint(1)).kind, TLOSAScriptGutterView::kHitNothing);
}

TEST_F(GutterTest, BreakpointClicksWithModifiersReadDuringTheDrag)
{
    enum Change { None, PressShift, ReleaseShift, PressOption };
    struct Case {
        const char* what;
        SInt32 before;
        Qt::KeyboardModifiers atPress;
        Change change;
        bool releaseInside;
        SInt32 after;
        const char* action;
    } cases[] = {
        {"click sets", 0, {}, None, true, 1, nullptr},
        {"option-click sets a temporary one", 0, Qt::AltModifier, None, true, 2, nullptr},
        {"shift-click runs to it", 0, Qt::ShiftModifier, None, true, 2, "doExecute:"},
        {"shift-option-click traces", 0, Qt::ShiftModifier | Qt::AltModifier, None, true, 2, "doTrace:"},
        {"click clears", 1, {}, None, true, 0, nullptr},
        {"shift-click on a set one", 1, Qt::ShiftModifier, None, true, 2, "doExecute:"},
        {"click on a temporary one clears", 2, {}, None, true, 0, nullptr},
        {"shift on a temporary one is ignored", 2, Qt::ShiftModifier, None, true, 0, nullptr},
        {"shift pressed during the drag", 0, {}, PressShift, true, 2, "doExecute:"},
        {"shift released during the drag", 0, Qt::ShiftModifier, ReleaseShift, true, 1, nullptr},
        {"option pressed during the drag", 0, {}, PressOption, true, 2, nullptr},
        {"released outside", 0, {}, None, false, 0, nullptr},
    };
    const SInt32 line = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model->clearAllBreakpoints();
        if (c.before)
            model->setParagraphBP(line, c.before);
        responder->received.clear();
        const QPointF at = BreakpointPoint(line);
        Mouse(QEvent::MouseButtonPress, at, c.atPress);
        EXPECT_EQ(gutter->clickedParagraph(), line);
        Qt::KeyboardModifiers now = c.atPress;
        switch (c.change) {
        case PressShift: now |= Qt::ShiftModifier; Key(QEvent::KeyPress, Qt::Key_Shift, now); break;
        case ReleaseShift: now &= ~Qt::ShiftModifier; Key(QEvent::KeyRelease, Qt::Key_Shift, now); break;
        case PressOption: now |= Qt::AltModifier; Key(QEvent::KeyPress, Qt::Key_Alt, now); break;
        case None: break;
        }
        // 11 points to the right leaves the widened mark rectangle.
        const QPointF release = c.releaseInside ? at + QPointF(8, 0) : at + QPointF(11 + 20, 0);
        Mouse(QEvent::MouseMove, release, now);
        Mouse(QEvent::MouseButtonRelease, release, now);
        EXPECT_EQ(model->paragraphBP(line), c.after);
        EXPECT_EQ(responder->received, c.action ? QStringList{QString::fromLatin1(c.action)} : QStringList());
        EXPECT_EQ(gutter->clickedParagraph(), -1);
    }
}

TEST_F(GutterTest, DraggingOutAndBackFlipsTheImageAndEditsCancelTheClick)
{
    const SInt32 line = 1;
    const QPointF at = BreakpointPoint(line);
    Mouse(QEvent::MouseButtonPress, at, {});
    EXPECT_EQ(gutter->clickImage(), &TLOSAScriptGutterView::image(QStringLiteral("TLBPSet")));
    Mouse(QEvent::MouseMove, at + QPointF(40, 0), {});
    EXPECT_EQ(gutter->clickImage(), &TLOSAScriptGutterView::image(QStringLiteral("TLCanBeBP")));
    Mouse(QEvent::MouseMove, at, {});
    EXPECT_EQ(gutter->clickImage(), &TLOSAScriptGutterView::image(QStringLiteral("TLBPSet")));
    Mouse(QEvent::MouseButtonRelease, at, {});
    EXPECT_EQ(model->paragraphBP(line), kParagraphBP);

    // The lines move while the button is held: nothing changes.
    Mouse(QEvent::MouseButtonPress, at, {});
    model->replaceCharacters({0, 0}, QStringLiteral("beep\n"));
    Mouse(QEvent::MouseButtonRelease, at, {});
    EXPECT_EQ(model->paragraphBP(line + 1), kParagraphBP);
    EXPECT_EQ(model->paragraphBP(line), kParagraphNoBP);
}

TEST_F(GutterTest, ErrorMarkClickShowsTheError)
{
    model->setCurrentParagraph(6, 3);
    QCoreApplication::processEvents();
    Mouse(QEvent::MouseButtonPress, MarkPoint(6), {});
    EXPECT_EQ(gutter->markImage(6), &TLOSAScriptGutterView::image(QStringLiteral("TLClickedLine")));
    Mouse(QEvent::MouseButtonRelease, MarkPoint(6), {});
    EXPECT_EQ(responder->received, QStringList{QStringLiteral("doShowScriptError:")});
    EXPECT_EQ(gutter->markImage(6), &TLOSAScriptGutterView::image(QStringLiteral("TLErrorLine")));
}

TEST_F(GutterTest, OneMarkPerLineByPriority)
{
    auto image = [](const char* name) { return &TLOSAScriptGutterView::image(QLatin1String(name)); };
    // The marker line has its mark; a line a paused call stack stands on has the called mark.
    EXPECT_EQ(gutter->markImage(0), image("TLMarker"));
    model->incrementParagraphCalled(4);
    EXPECT_EQ(gutter->markImage(4), image("TLCalledLine"));
    struct Case {
        SInt32 state;
        const char* mark;
    } cases[] = {
        {1, "TLCurrLine"}, {2, "TLCurrLine"}, {3, "TLErrorLine"}, {4, "TLError2Line"},
        // A warning on the current line shows the current line.
        {5, "TLCurrLine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        model->setCurrentParagraph(4, c.state);
        EXPECT_EQ(gutter->markImage(4), image(c.mark));
    }
    model->clearCurrentParagraph();
    EXPECT_EQ(gutter->markImage(4), image("TLCalledLine"));
    EXPECT_EQ(gutter->markImage(1), nullptr);

    // Breakpoint column: only lines that can hold one.
    model->setParagraphBP(1, kParagraphBP);
    model->setParagraphBP(4, kParagraphTempBP);
    EXPECT_EQ(gutter->breakpointImage(1), image("TLBPSet"));
    EXPECT_EQ(gutter->breakpointImage(4), image("TLTempBPSet"));
    EXPECT_EQ(gutter->breakpointImage(6), image("TLCanBeBP"));
    EXPECT_EQ(gutter->breakpointImage(2), nullptr);
    EXPECT_EQ(gutter->breakpointImage(7), nullptr);
}

TEST_F(GutterTest, CoverageBarsCoverWholeStatementsAndTheBarFollowsScrolling)
{
    model->setString(QStringLiteral("set x to 1 + ¬\n\t2\nbeep\n"));
    model->setCompiled(true);   // a plain grey bar under the coverage
    model->incrementParagraphHits(0, 1);
    textView->setShowCodeCoverage(true);
    QCoreApplication::processEvents();
    const auto first = Line(0);
    EXPECT_NEAR(first.statementBox.height(), 2 * first.lineHeight, 1.0);
    const QImage shot = gutter->grab(gutter->barRect()).toImage();
    // Inside the bar over the second line of the statement the coverage colour shows.
    const QColor covered = shot.pixelColor(3, int(first.lineTop + first.lineHeight * 1.5) - gutter->barRect().top());
    EXPECT_GT(covered.blue(), covered.red() + 20);

    // Scrolling the text moves the lines beside it.
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines << QStringLiteral("beep");
    model->setString(lines.join(QLatin1Char('\n')));
    QCoreApplication::processEvents();
    textView->verticalScrollBar()->setValue(100);
    QCoreApplication::processEvents();
    const auto shown = gutter->visibleLines();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().paragraph, 100);
}

TEST_F(GutterTest, ScrollerMarksStayBesideTheKnob)
{
    QStringList lines;
    for (int i = 0; i < 4000; ++i)
        lines << QStringLiteral("beep");
    model->setString(lines.join(QLatin1Char('\n')));
    auto* scroller = qobject_cast<TLOSAScriptVScroller*>(textView->verticalScrollBar());
    ASSERT_NE(scroller, nullptr);
    QCoreApplication::processEvents();
    // A hit near the top, forty neighbouring hits in the middle that share a few track
    // positions, and one near the end.
    model->incrementParagraphHits(1, 1);
    for (SInt32 p = 2000; p < 2040; ++p)
        model->incrementParagraphHits(p, 1);
    model->incrementParagraphHits(3990, 1);
    auto coverage = [&] {
        std::vector<int> ys;
        for (const auto& mark : scroller->marks()) {
            if (mark.error)
                continue;
            EXPECT_TRUE(mark.y < scroller->knobRect().top() || mark.y > scroller->knobRect().bottom()) << mark.y;
            ys.push_back(mark.y);
        }
        return ys;
    };
    const QRect slot = scroller->slotRect();
    auto countIn = [&](const std::vector<int>& ys, double from, double to) {
        return std::count_if(ys.begin(), ys.end(), [&](int y) {
            return y >= slot.top() + from * slot.height() && y <= slot.top() + to * slot.height();
        });
    };
    // The knob at the top hides the first hit; the middle group is drawn a few times at most.
    const auto atTop = coverage();
    EXPECT_EQ(countIn(atTop, 0, 0.25), 0);
    EXPECT_GE(countIn(atTop, 0.4, 0.6), 1);
    EXPECT_LE(countIn(atTop, 0.4, 0.6), 5);
    EXPECT_EQ(countIn(atTop, 0.9, 1.0), 1);
    // With the knob at the bottom the first hit shows and the last hides.
    textView->verticalScrollBar()->setValue(textView->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const auto atBottom = coverage();
    EXPECT_EQ(countIn(atBottom, 0, 0.25), 1);
    EXPECT_EQ(countIn(atBottom, 0.9, 1.0), 0);

    textView->setShowCodeCoverage(false);
    EXPECT_TRUE(coverage().empty());

    // The current line shows red only for errors and warnings.
    for (SInt32 state : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(state);
        model->setCurrentParagraph(100, state);
        const auto marks = scroller->marks();
        const bool red = std::any_of(marks.begin(), marks.end(), [](const auto& m) { return m.error; });
        EXPECT_EQ(red, state >= 3);
    }
    // The scroll bar carrying the pane's buttons stays shown even when the text fits.
    model->setString(QStringLiteral("beep"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(textView->verticalScrollBar()->isVisible());
}

TEST_F(GutterTest, PaintsBetweenEditsSeeTheEditedText)
{
    // The gutter and the scroller keep what they measured between paints; an edit must show.
    QStringList lines;
    for (int i = 0; i < 2000; ++i)
        lines << QStringLiteral("beep");
    model->setString(lines.join(QLatin1Char('\n')));
    textView->setShowCodeCoverage(true);
    auto* scroller = qobject_cast<TLOSAScriptVScroller*>(textView->verticalScrollBar());
    ASSERT_NE(scroller, nullptr);
    model->incrementParagraphHits(1500, 1);
    QCoreApplication::processEvents();
    gutter->repaint();
    scroller->repaint();
    auto coverageY = [&] {
        for (const auto& mark : scroller->marks())
            if (!mark.error)
                return mark.y;
        return -1;
    };
    const int before = coverageY();
    ASSERT_GT(before, 0);
    EXPECT_NEAR(Line(0).statementBox.height(), Line(0).lineHeight, 1.0);

    // Lines added at the top push the counted line down the track; a continued first line
    // makes its statement two lines tall.
    model->replaceCharacters({0, 0}, QStringLiteral("set x to 1 + \u00AC\n2\n") + QString(QStringLiteral("beep\n")).repeated(2000));
    QCoreApplication::processEvents();
    gutter->repaint();
    EXPECT_GT(coverageY(), before + scroller->slotRect().height() / 16);
    EXPECT_NEAR(Line(0).statementBox.height(), 2 * Line(0).lineHeight, 1.0);
}

TEST_F(GutterTest, DraggingTheKnobShowsTheLocation)
{
    QString source = QStringLiteral("on run\n");
    for (int i = 0; i < 400; ++i)
        source += QStringLiteral("\tbeep\n");
    source += QStringLiteral("end run\n");
    for (int i = 0; i < 100; ++i)
        source += QStringLiteral("beep\n");
    model->setString(source);
    QCoreApplication::processEvents();
    auto* scroller = qobject_cast<TLOSAScriptVScroller*>(textView->verticalScrollBar());
    ASSERT_NE(scroller, nullptr);
    const QPoint knob = scroller->knobRect().center();
    QTest::mousePress(scroller, Qt::LeftButton, {}, knob);
    ASSERT_NE(scroller->locationWindow(), nullptr);
    EXPECT_EQ(scroller->locationText(), QStringLiteral("1:  on run"));
    EXPECT_TRUE(scroller->locationShowsIcon());
    // The window stays inside the pane: at most its width less 40.
    EXPECT_LE(scroller->locationWindow()->width(), textView->width() - 40);
    // Dragging to the end shows the lines after the handler by number alone.
    QMouseEvent move(QEvent::MouseMove, QPointF(knob.x(), scroller->height() - 2), scroller->mapToGlobal(QPointF(knob.x(), scroller->height() - 2)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(scroller, &move);
    EXPECT_GT(textView->verticalScrollBar()->value(), 0);
    ASSERT_NE(scroller->locationWindow(), nullptr);
    bool number = false;
    scroller->locationText().toInt(&number);
    EXPECT_TRUE(number) << scroller->locationText().toStdString();
    QTest::mouseRelease(scroller, Qt::LeftButton, {}, QPoint(knob.x(), scroller->height() - 2));
    EXPECT_EQ(scroller->locationWindow(), nullptr);

    // A handler name wider than the pane is cut at its tail; the window keeps its place,
    // its right edge 25 inside the pane's, and its width within the pane.
    const QString longName = QStringLiteral("handlerWithANameFarWiderThanThePaneCanShowInItsLocationWindow").repeated(3);
    model->setString(QStringLiteral("on %1()\n").arg(longName) + source.mid(source.indexOf(QLatin1Char('\n')) + 1).replace(QStringLiteral("end run"), QStringLiteral("end ") + longName));
    QCoreApplication::processEvents();
    textView->verticalScrollBar()->setValue(0);
    QTest::mousePress(scroller, Qt::LeftButton, {}, scroller->knobRect().center());
    ASSERT_NE(scroller->locationWindow(), nullptr);
    QCoreApplication::processEvents();
    const QRect shown = scroller->locationWindow()->geometry();
    EXPECT_LE(shown.width(), textView->width() - 40);
    EXPECT_EQ(shown.right() + 1, textView->mapToGlobal(QPoint(textView->width(), 0)).x() - 25);
    EXPECT_TRUE(scroller->locationText().startsWith(QStringLiteral("1:  on handlerWithANameFar"))) << scroller->locationText().toStdString();
    EXPECT_TRUE(scroller->locationText().endsWith(QChar(0x2026))) << scroller->locationText().toStdString();
    QTest::mouseRelease(scroller, Qt::LeftButton, {}, scroller->knobRect().center());

    Foundation::UserDefaults::standardUserDefaults().setBool(QStringLiteral("PrefShowLocationWhenScrolling"), false);
    QTest::mousePress(scroller, Qt::LeftButton, {}, scroller->knobRect().center());
    EXPECT_EQ(scroller->locationWindow(), nullptr);
    QTest::mouseRelease(scroller, Qt::LeftButton, {}, scroller->knobRect().center());
    Foundation::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("PrefShowLocationWhenScrolling"));
}

TEST_F(GutterTest, CurrentStatementHighlightByState)
{
    model->setString(QStringLiteral("beep\nset x to 1 + ¬\n\t2\nbeep\n"));
    textView->setShowCodeCoverage(false);
    // The statement's tint alone: the insertion point's own line highlight is off.
    Foundation::UserDefaults::standardUserDefaults().setBool(QStringLiteral("kPrefEditorHighlightInsertionPoint"), false);
    QCoreApplication::processEvents();
    auto tint = [&](SInt32 paragraph) {
        const QRectF area = textView->contentToViewport(textView->rangeArea({model->paragraphToOffset(paragraph), 0}));
        const QImage shot = textView->viewport()->grab().toImage();
        return shot.pixelColor(textView->viewport()->width() - 20, int(area.center().y()));
    };
    struct Case {
        SInt32 state;
        int blueOverRed;   // +1 blue, -1 red, 0 untinted
    } cases[] = {{1, 1}, {2, 0}, {3, -1}, {4, -1}, {5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        model->setCurrentParagraph(1, c.state);
        QCoreApplication::processEvents();
        // Both lines of the continued statement are tinted.
        for (SInt32 p : {1, 2}) {
            const QColor color = tint(p);
            const int difference = color.blue() - color.red();
            if (c.blueOverRed > 0)
                EXPECT_GT(difference, 20);
            else if (c.blueOverRed < 0)
                EXPECT_LT(difference, -20);
            else
                EXPECT_EQ(difference, 0);
        }
        EXPECT_EQ(tint(3).blue() - tint(3).red(), 0);
    }
    Foundation::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("kPrefEditorHighlightInsertionPoint"));
}

TEST_F(GutterTest, MovingOverTheBarShadesTheBlockAroundTheLine)
{
    model->setString(QStringLiteral("tell application \"Finder\"\n\ttell window 1\n\t\tclose\n\tend tell\n\tbeep\nend tell\n"));
    QCoreApplication::processEvents();
    auto moveTo = [&](SInt32 paragraph) {
        Mouse(QEvent::MouseMove, QPointF(4, Line(paragraph).lineTop + 3), {});
    };
    moveTo(2);
    ASSERT_TRUE(textView->showsIndentationHightlight());
    const auto ranges = textView->indentationHightlightRanges();
    ASSERT_GE(ranges.size(), 2u);
    const QString text = model->sourceString();
    EXPECT_TRUE(text.mid(ranges[0].location, ranges[0].length).startsWith(QStringLiteral("tell window 1")));
    EXPECT_TRUE(text.mid(ranges[1].location, ranges[1].length).startsWith(QStringLiteral("tell application")));
    // A click in the shaded block selects it.
    Mouse(QEvent::MouseButtonPress, QPointF(4, Line(2).lineTop + 3), {});
    Mouse(QEvent::MouseButtonRelease, QPointF(4, Line(2).lineTop + 3), {});
    EXPECT_EQ(textView->selectedRange(), ranges[0]);
    // Editing removes the shading; leaving the bar clears it.
    textView->setSelectedRange({0, 0});
    QTest::keyClicks(textView, QStringLiteral("x"));
    EXPECT_FALSE(textView->showsIndentationHightlight());
    moveTo(2);
    EXPECT_TRUE(textView->showsIndentationHightlight());
    Foundation::UserDefaults::standardUserDefaults().setBool(QStringLiteral("kPrefEditorHighlightIndentation"), false);
    moveTo(4);
    EXPECT_FALSE(textView->showsIndentationHightlight());
    Foundation::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("kPrefEditorHighlightIndentation"));
}

TEST_F(GutterTest, PausedScriptWithBreakpointsCoverageAndAnError)
{
    // A paused run: breakpoints, coverage of the lines run so far, the paused line, a frame
    // of the call stack and the location in the bar.
    model->setString(QStringLiteral(
        "-- >> Greetings <<\nproperty greeting : \"Hello\"\n\non greet(names)\n\tset out to {}\n"
        "\trepeat with n in names\n\t\tset end of out to greeting & \", \" & n\n\tend repeat\n\treturn out\nend greet\n\n"
        "set x to (count of greeting) * ¬\n\t2\ngreet({\"Ann\", \"Bob\", x})\nset y to x / 0\nbeep\n"));
    for (SInt32 p : {1, 11, 13})
        model->incrementParagraphHits(p, 1);
    for (SInt32 p : {4, 5, 6})
        model->incrementParagraphHits(p, 2);
    model->setParagraphBP(4, kParagraphBP);
    model->setParagraphBP(14, kParagraphTempBP);
    model->incrementParagraphCalled(13);
    model->setCurrentParagraph(6, 1);
    textView->setSelectedRange({model->paragraphToOffset(6) + 2, 3});
    QCoreApplication::processEvents();
    EXPECT_EQ(gutter->markImage(6), &TLOSAScriptGutterView::image(QStringLiteral("TLCurrLine")));
    EXPECT_EQ(gutter->markImage(13), &TLOSAScriptGutterView::image(QStringLiteral("TLCalledLine")));
    EXPECT_EQ(gutter->breakpointImage(4), &TLOSAScriptGutterView::image(QStringLiteral("TLBPSet")));
    const QString picture = qEnvironmentVariable("GUTTER_SHOT");
    if (picture.isEmpty())
        return;
    // A second editor beside it shows the error of a failed run.
    auto errorModel = std::make_unique<TLOSAScriptModel>();
    errorModel->setLanguage(AppleScriptLanguage());
    errorModel->setString(model->sourceString());
    errorModel->setParagraphBP(4, kParagraphBP);
    errorModel->incrementParagraphHits(11, 1);
    errorModel->incrementParagraphHits(13, 1);
    errorModel->incrementParagraphHits(14, 1);
    errorModel->setCurrentParagraph(14, 3);
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    responder->setParent(&window);
    layout->addWidget(responder.get());
    auto* second = new TLOSAScriptView(&window);
    second->setScriptModel(errorModel.get());
    second->currentTextView()->setShowLineNumbers(true);
    second->currentTextView()->setShowBreakpoints(true);
    second->currentTextView()->setSelectedRange({errorModel->paragraphToOffset(14), 0});
    layout->addWidget(second);
    window.resize(1200, 420);
    window.show();
    QTest::qWait(800);
    window.grab().save(picture);
    delete second;
    // The fixture deletes the responder and the editor in it.
    responder->setParent(nullptr);
}

// What a keystroke repaints: a letter only the lines it changed in the text, and the bar only
// from the edited statement down (a Return has the editor widget draw its whole text); what is
// on screen afterwards is what a full repaint draws, also the numbers and marks that move down
// on a Return.
TEST_F(GutterTest, KeystrokesRepaintOnlyWhatTheyChangeAndLeaveWhatAFullRepaintDraws)
{
    QStringList lines;
    for (int i = 0; i < 24; ++i)
        lines << QStringLiteral("set v%1 to %1").arg(i);
    model->setString(lines.join(QLatin1Char('\n')));
    model->incrementParagraphHits(12, 1);
    model->setParagraphBP(14, kParagraphBP);
    textView->SendScintilla(QsciScintillaBase::SCI_SETCARETPERIOD, 0L);
    textView->setFocus();
    QCoreApplication::processEvents();
    QBackingStore* store = responder->backingStore();
    ASSERT_TRUE(store && store->paintDevice()->devType() == QInternal::Image);
    auto onScreen = [&] { return static_cast<QImage*>(store->paintDevice())->copy(); };

    struct PaintRecorder : QObject {
        std::map<QObject*, QRegion> painted;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                painted[watched] += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } recorder;
    textView->viewport()->installEventFilter(&recorder);
    gutter->installEventFilter(&recorder);

    const qreal lineHeight = Line(0).lineHeight;
    struct Case {
        int key;
        const char* text;
    };
    for (const Case& c : {Case{Qt::Key_X, "x"}, Case{Qt::Key_Return, "\r"}}) {
        SCOPED_TRACE(c.text);
        textView->setSelectedRange({model->paragraphToOffset(10) + 3, 0});
        WaitUntilIdle(responder.get());
        recorder.painted.clear();
        QTest::keyClick(textView, Qt::Key(c.key), Qt::NoModifier);
        QCoreApplication::processEvents();
        // Nothing above the edited statement was drawn again in the bar, nor in the text for a letter.
        const int editedTop = int(Line(10).lineTop);
        const QRegion text = recorder.painted[textView->viewport()];
        const QRegion bar = recorder.painted[gutter] & gutter->barRect();
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(bar.isEmpty());
        EXPECT_GE(bar.boundingRect().top(), int(editedTop - 2 * lineHeight));
        if (c.key == Qt::Key_X) {
            EXPECT_GE(text.boundingRect().top(), int(editedTop - 2 * lineHeight));
            EXPECT_LE(text.boundingRect().bottom(), int(editedTop + 3 * lineHeight));
        } else {
            // On a Return the numbers, the coverage bar and the breakpoint below move down.
            EXPECT_GE(bar.boundingRect().bottom(), int(Line(15).lineTop + lineHeight) - 1);
        }
        // What the keystroke leaves to follow it (the navigation bar's place, a layout) is
        // drawn before the screen is compared with a full repaint.
        WaitUntilIdle(responder.get());
        const QImage partial = onScreen();
        responder->repaint();
        EXPECT_TRUE(partial == onScreen());
    }
    EXPECT_EQ(model->paragraphBP(15), kParagraphBP);
    EXPECT_EQ(model->sourceString().section(QLatin1Char('\n'), 10, 11), QStringLiteral("set\nx v10 to 10"));
}

#include "GutterTests.moc"
