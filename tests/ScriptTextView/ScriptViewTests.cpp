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
    // The editor view's setters reach every pane whatever the preference.
    defaults.setBool(QStringLiteral("PrefEditorSyncSplitViewAppearance"), false);
    view->setWrapLines(true);
    EXPECT_TRUE(first->wrapLines());
    EXPECT_TRUE(second->wrapLines());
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
