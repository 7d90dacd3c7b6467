// The script editor view: split panes on one model, each with its own selection, the state a
// new pane takes from the pane it was split from, the view options kept in step across panes,
// and the current pane as panes come and go.
#include "ScriptTextViewTestSupport.h"

#include "ScriptEditor/TLOSAScriptTextView.h"
#include "ScriptEditor/TLOSAScriptView.h"

#include "QVXSplitEditor/QVXSplitEditorScrollView.h"
#include "QVXSplitEditor/QVXSplitEditorSplitView.h"

#include "CarbonCore/KeyModifiers.h"
#include "Foundation/UserDefaults.h"

#include <QTest>

#include <gtest/gtest.h>

using AppKit::TextRange;
using namespace scripttextviewtest;

namespace {

class ScriptViewTest : public ScriptEditorTest {
protected:
    void SetUp() override
    {
        ScriptEditorTest::SetUp();
        model->setString(QStringLiteral("tell application \"Finder\"\n\tactivate\nend tell\nreturn 1\n"));
        view = std::make_unique<TLOSAScriptView>();
        view->resize(600, 400);
        view->setScriptModel(model.get());
        view->show();
    }
    void TearDown() override
    {
        CarbonCore::SetKeyModifierSource({});
        Foundation::UserDefaults::standardUserDefaults().removeObjectForKey(
            QStringLiteral("PrefEditorSyncSplitViewAppearance"));
        view.reset();
        ScriptEditorTest::TearDown();
    }

    static QVXSplitEditorScrollView* PaneOf(TLOSAScriptTextView* textView)
    {
        for (QWidget* widget = textView; widget; widget = widget->parentWidget())
            if (auto* pane = qobject_cast<QVXSplitEditorScrollView*>(widget))
                return pane;
        return nullptr;
    }

    std::unique_ptr<TLOSAScriptView> view;
};

}  // namespace

TEST_F(ScriptViewTest, SplitPanesEditOneTextWithTheirOwnSelections)
{
    ASSERT_EQ(view->textViews().size(), 1);
    TLOSAScriptTextView* first = view->currentTextView();
    EXPECT_FALSE(first->wrapLines());
    first->setSelectedRange({18, 6});
    first->setShowLineNumbers(true);
    PaneOf(first)->splitVertically();
    ASSERT_EQ(view->textViews().size(), 2);
    TLOSAScriptTextView* second = view->currentTextView();
    ASSERT_NE(second, first);
    // The new pane starts where the old one stood.
    EXPECT_EQ(second->scriptModel(), model.get());
    EXPECT_EQ(second->selectedRange(), (TextRange{18, 6}));
    EXPECT_TRUE(second->showLineNumbers());
    EXPECT_EQ(model->modelViews().size(), 2);

    // Typing in one pane shows in the other; each keeps its selection.
    second->setSelectedRange({0, 0});
    QTest::keyClicks(second, QStringLiteral("-- x"));
    QTest::keyClick(second, Qt::Key_Return);
    EXPECT_EQ(first->string(), second->string());
    EXPECT_TRUE(first->string().startsWith(QStringLiteral("-- x\n")));
    EXPECT_EQ(first->selectedString(), QStringLiteral("Finder"));
    EXPECT_EQ(second->selectedRange(), (TextRange{5, 0}));

    // Styles are each pane's own: both panes draw the model's table.
    for (int style = 0; style < 8; ++style)
        EXPECT_EQ(first->SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, style),
                  second->SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, style));
}

TEST_F(ScriptViewTest, ViewOptionsFollowTheSyncPreferenceAndItsModifiers)
{
    TLOSAScriptTextView* first = view->currentTextView();
    PaneOf(first)->splitHorizontally();
    TLOSAScriptTextView* second = view->currentTextView();
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    struct Case {
        const char* name;
        bool sync;
        UInt32 modifiers;
        bool othersFollow;
    } const cases[] = {
        {"in step", true, 0, true},
        {"shift keeps it to one pane", true, shiftKey, false},
        {"option keeps it to one pane", true, optionKey, false},
        {"not in step", false, 0, false},
        {"not in step, shift puts it in step", false, shiftKey, true},
    };
    for (const Case& c : cases) {
        view->setShowLineNumbers(false);
        view->setShowInvisibles(false);
        defaults.setBool(QStringLiteral("PrefEditorSyncSplitViewAppearance"), c.sync);
        CarbonCore::SetKeyModifierSource([m = c.modifiers] { return m; });
        second->setShowLineNumbers(true);
        second->setShowInvisibles(true);
        CarbonCore::SetKeyModifierSource({});
        EXPECT_TRUE(second->showLineNumbers()) << c.name;
        EXPECT_EQ(first->showLineNumbers(), c.othersFollow) << c.name;
        EXPECT_EQ(first->showInvisibles(), c.othersFollow) << c.name;
    }
    // The editor view's setters reach every pane whatever the preference, each pane keeping
    // its other options; the editor view answers the current pane's.
    defaults.setBool(QStringLiteral("PrefEditorSyncSplitViewAppearance"), false);
    second->setShowTabStops(true);
    ASSERT_FALSE(first->showTabStops());
    view->setWrapLines(true);
    EXPECT_TRUE(first->wrapLines());
    EXPECT_TRUE(second->wrapLines());
    EXPECT_FALSE(first->showTabStops());
    EXPECT_TRUE(second->showTabStops());
    EXPECT_EQ(view->displayOptions(), view->currentTextView()->displayOptions());
}

TEST_F(ScriptViewTest, ClosingPanesLeavesTheCurrentOneToFocus)
{
    TLOSAScriptTextView* first = view->currentTextView();
    PaneOf(first)->splitVertically();
    TLOSAScriptTextView* second = view->currentTextView();
    PaneOf(second)->splitHorizontally();
    ASSERT_EQ(view->textViews().size(), 3);
    TLOSAScriptTextView* third = view->currentTextView();
    first->setSelectedRange({2, 3});

    // Closing the current pane leaves none current; the state then comes from the last pane.
    PaneOf(third)->closeSplitter();
    EXPECT_EQ(view->textViews().size(), 2);
    EXPECT_EQ(view->currentTextView(), nullptr);
    second->setSelectedRange({7, 1});
    EXPECT_EQ(view->saveState().value(QStringLiteral("QVXSelection")), second->saveState().value(QStringLiteral("QVXSelection")));
    // A pane that takes the focus becomes current.
    first->setFocus();
    QApplication::processEvents();
    if (view->currentTextView() != first) {
        // Offscreen windows may not take the focus: announce it as the view would.
        Foundation::NotificationCenter::defaultCenter().postNotificationName(
            QVXTextViewBecameFirstResponder, static_cast<QVXTextView*>(first));
    }
    EXPECT_EQ(view->currentTextView(), first);
    EXPECT_EQ(view->selectedRange(), (TextRange{2, 3}));

    // Close all keeps the first pane; the closed panes left the model.
    view->splitView()->closeAllSplitters();
    EXPECT_EQ(view->textViews().size(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(model->modelViews().size(), 1);
}

TEST_F(ScriptViewTest, EditableFlagAndModelBinding)
{
    TLOSAScriptTextView* first = view->currentTextView();
    PaneOf(first)->splitVertically();
    view->doToggleEditable();
    EXPECT_FALSE(model->isEditable());
    for (TLOSAScriptTextView* textView : view->textViews())
        EXPECT_TRUE(textView->isReadOnly());
    view->doToggleEditable();
    EXPECT_TRUE(model->isEditable());

    // Another model reaches every pane; the old one has no views left.
    TLOSAScriptModel other;
    other.setString(QStringLiteral("beep"));
    view->setScriptModel(&other);
    for (TLOSAScriptTextView* textView : view->textViews())
        EXPECT_EQ(textView->string(), QStringLiteral("beep"));
    EXPECT_TRUE(model->modelViews().isEmpty());
    view->setScriptModel(nullptr);
}

// The compiler's rendering of a long script replaces its whole text, indenting the lines that
// were typed flush left and dropping blanks: each split pane keeps the first line it showed
// (also one whose caret was scrolled out of view, which must not jump to the top), its caret
// and every one of its selections on the same text, and its caret out of view stays so.
TEST_F(ScriptViewTest, CompilingKeepsEachPanesFirstLineAndSelections)
{
    QString typed, shown;
    for (int h = 0; h < 60; ++h) {
        const QString n = QString::number(h);
        typed += QStringLiteral("on h%1(x)\nset  y  to  x + %1\nif y > 3 then\nset y to y - %1\nend if\nreturn y + %1\nend h%1\n")
                     .arg(n);
        shown += QStringLiteral("on h%1(x)\n\tset y to x + %1\n\tif y > 3 then\n\t\tset y to y - %1\n\tend if\n\treturn y + %1\nend h%1\n")
                     .arg(n);
    }
    model->setString(typed);
    TLOSAScriptTextView* first = view->currentTextView();
    PaneOf(first)->splitVertically();
    TLOSAScriptTextView* second = view->currentTextView();
    ASSERT_NE(first, second);
    using B = QsciScintillaBase;
    auto select = [](TLOSAScriptTextView* pane, const QString& text, bool add) {
        const long at = long(pane->string().indexOf(text));
        ASSERT_GE(at, 0) << text.toStdString();
        pane->SendScintilla(add ? B::SCI_ADDSELECTION : B::SCI_SETSELECTION, at + long(text.size()), at);
    };
    auto selections = [](TLOSAScriptTextView* pane) {
        QStringList texts;
        const long count = long(pane->SendScintilla(B::SCI_GETSELECTIONS));
        for (long i = 0; i < count; ++i) {
            const long start = long(pane->SendScintilla(B::SCI_GETSELECTIONNSTART, i));
            const long end = long(pane->SendScintilla(B::SCI_GETSELECTIONNEND, i));
            texts.append(pane->string().mid(start, end - start));
        }
        return texts;
    };
    // The first pane: the caret's statement far below, the pane scrolled to line 100.
    select(first, QStringLiteral("set y to y - 40"), false);
    first->SendScintilla(B::SCI_SETFIRSTVISIBLELINE, 100);
    ASSERT_FALSE(first->rangeVisible(first->selectedRange()));
    // The second: scrolled to line 200, with two selections in view, the main one first.
    second->SendScintilla(B::SCI_SETFIRSTVISIBLELINE, 200);
    select(second, QStringLiteral("return y + 29"), false);
    select(second, QStringLiteral("x + 30"), true);
    second->SendScintilla(B::SCI_SETMAINSELECTION, 0);
    ASSERT_TRUE(second->rangeVisible(second->selectedRange()));

    model->setString(shown);

    EXPECT_EQ(first->SendScintilla(B::SCI_GETFIRSTVISIBLELINE), 100);
    EXPECT_EQ(first->selectedString(), QStringLiteral("set y to y - 40"));
    EXPECT_EQ(first->selectedRange().location, shown.indexOf(QStringLiteral("set y to y - 40")));
    EXPECT_FALSE(first->rangeVisible(first->selectedRange()));
    EXPECT_EQ(second->SendScintilla(B::SCI_GETFIRSTVISIBLELINE), 200);
    EXPECT_EQ(selections(second), (QStringList{QStringLiteral("return y + 29"), QStringLiteral("x + 30")}));
    EXPECT_EQ(second->selectedString(), QStringLiteral("return y + 29"));
}
