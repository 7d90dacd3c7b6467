// The find engine and the kit's text commands on the script editor's text view over a real
// script model: Replace All is one undo step there too, and a replacement selects its text.
#include "ScriptTextViewTestSupport.h"

#include "ScriptEditor/TLOSAScriptTextView.h"
#include "ScriptEditor/TLOSAScriptView.h"

#include "QVXTextEditor/QVXFindEngine.h"

#include "AppKit/Application.h"
#include "AppKit/Window.h"
#include "Foundation/UserDefaults.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace scripttextviewtest;
using AppKit::TextRange;

namespace {

class FindInScriptTest : public ScriptEditorTest {
protected:
    void SetUp() override
    {
        ScriptEditorTest::SetUp();
        QVXFindEngine::initializePreferences();
        auto& defaults = Foundation::UserDefaults::standardUserDefaults();
        for (const char* key : {"PrefFindIgnoreCase", "PrefFindWholeWord", "PrefFindWrapSearch", "PrefFindRegEx"})
            defaults.removeObjectForKey(QString::fromLatin1(key));
        window = std::make_unique<AppKit::Window>();
        view = new TLOSAScriptView(window.get());
        window->setCentralWidget(view);
        view->setScriptModel(model.get());
        window->resize(700, 400);
        window->show();
        textView = view->currentTextView();
        window->makeFirstResponder(textView);
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        window.reset();
        ScriptEditorTest::TearDown();
    }

    std::unique_ptr<AppKit::Window> window;
    TLOSAScriptView* view = nullptr;
    TLOSAScriptTextView* textView = nullptr;
};

TEST_F(FindInScriptTest, ReplaceAllInTheScriptIsOneUndoStep)
{
    SetMarked(*textView, "‸set x to 1\nset y to x + 1\n");
    QVXFindEngine* engine = QVXFindEngine::sharedFindEngine();
    ASSERT_EQ(engine->findTarget(), textView);
    engine->saveFindString(QStringLiteral("x"));
    engine->setReplaceString(QStringLiteral("xx"));
    engine->doReplaceAll(nullptr);
    EXPECT_EQ(textView->string(), QStringLiteral("set xx to 1\nset y to xx + 1\n"));
    // The kit names the step by its string key ("Replace All" in the application), not "Replace".
    EXPECT_EQ(textView->lastActionName(), QStringLiteral("ReplaceAll"));
    textView->undo();
    EXPECT_EQ(textView->string(), QStringLiteral("set x to 1\nset y to x + 1\n"));

    // A single replacement selects the new text.
    textView->setSelectedRange({4, 1});
    engine->doReplace(nullptr);
    EXPECT_EQ(textView->selectedRange(), (TextRange{4, 2}));
}

TEST_F(FindInScriptTest, ShiftRightOverScriptLinesIsOneUndoStep)
{
    Foundation::UserDefaults::standardUserDefaults().setBool(QStringLiteral("kPrefEditorExpandTabs"), false);
    SetMarked(*textView, "⟦set x to 1\nset y to 2⟧\n");
    textView->doShiftRight();
    EXPECT_EQ(textView->string(), QStringLiteral("\tset x to 1\n\tset y to 2\n"));
    textView->undo();
    EXPECT_EQ(textView->string(), QStringLiteral("set x to 1\nset y to 2\n"));
}

}  // namespace
