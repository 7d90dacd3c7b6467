// Watch expressions over the real AppleScript component: compiled on a new text, evaluated in
// a script's context, errors shown in the row, recompiled by another component.

#include "BrowserTestSupport.h"

#include "ExpressionItem.h"

#include "languages/ApplicationModel.h"
#include "languages/COSALanguage.h"
#include "languages/DebuggerComponentCalls.h"
#include "services/OSALock.h"

using namespace browsertest;

namespace {

// Every test works on rows under root and evaluates them in context. Add and Shown take the
// scripting lock themselves, so the tests call them outside their own locked blocks and lock only
// around direct calls on rows, root or scripts.
class Expressions : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        SOSAThreadLocker scripting;
        root = new ExpressionRootItem(view.get());
        view->setRootItem(root);
        // The evaluation context: a script holding the variables the expressions read.
        context.SetOSAID(GetAppleScriptComponent().GetComponent(), kOSANullScript);
        CAEDesc source = Text("property x : 5\nproperty names : {\"a\", \"b\"}\n");
        // This only compiles the script. Its property values are what later results rest on: with
        // x at 5, "x + 1" gives 6 and "x * 2" gives 10.
        context.Compile(&source, kOSAModeNull);
    }
    // The order matters: the view lets go of the root first, then the context is freed under the
    // lock, and the base class tears down last because the view is still needed until then.
    void TearDown() override
    {
        view->setRootItem(nullptr);
        SOSAThreadLocker scripting;
        context.Free();
        BrowserTest::TearDown();
    }
    // The text is set before the row joins root. An empty text skips SetExpression altogether,
    // which leaves a row that was never given anything to compile.
    ExpressionItem* Add(const QString& text)
    {
        SOSAThreadLocker scripting;
        auto* row = new ExpressionItem(view.get());
        if (!text.isEmpty())
            row->SetExpression(text.toStdU16String());
        root->AddExpression(row);
        return row;
    }
    static std::pair<QString, bool> Shown(ExpressionItem* row)
    {
        SOSAThreadLocker scripting;
        TCLString text;
        bool isError = false;
        row->GetDescription(text, isError);
        return {Q(text), isError};
    }

    ExpressionRootItem* root = nullptr;
    COSAID context;
};

// One row goes through all its states in turn, and each step starts from what the one before left,
// so the blocks cannot be reordered.
TEST_F(Expressions, CompileEvaluateAndErrors)
{
    ExpressionItem* row = Add("x + 1");
    EXPECT_TRUE(row->IsCompiled());
    // Compiling alone yields no value; the placeholder is not flagged as an error.
    EXPECT_EQ(Shown(row), std::make_pair(QString("(not evaluated yet)"), false)) << "marked until evaluated";
    {
        SOSAThreadLocker scripting;
        row->Evaluate(context);
    }
    EXPECT_EQ(Shown(row), std::make_pair(QString("6"), false));
    // The first value counts as a change against the unevaluated state.
    EXPECT_TRUE(row->IsChanged());

    // The same text again: nothing happens, the value stays.
    {
        SOSAThreadLocker scripting;
        // False here means nothing was compiled. A syntax error below also returns false, so the
        // return value alone does not tell the two apart; the checks on the shown text do.
        EXPECT_FALSE(row->SetExpression(u"x + 1"));
    }
    EXPECT_EQ(Shown(row).first, "6");

    // A syntax error: the text stays, the brief message shows in the row.
    {
        SOSAThreadLocker scripting;
        EXPECT_FALSE(row->SetExpression(u"x +"));
    }
    EXPECT_EQ(Q(row->GetTitle()), "x +");
    EXPECT_FALSE(row->IsCompiled());
    // The names bind to a copy of the returned pair, which lets std::tie assign the later result
    // to them.
    auto [message, isError] = Shown(row);
    EXPECT_TRUE(isError);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_TRUE(alerts.isEmpty()) << "script errors are shown in the row, not in an alert";

    // Corrected: compiled, the error gone.
    {
        SOSAThreadLocker scripting;
        EXPECT_TRUE(row->SetExpression(u"names"));
        row->Evaluate(context);
    }
    // A list is shown as a summary with its item count, not as its contents.
    EXPECT_EQ(Shown(row), std::make_pair(QString("list of 2 items"), false));

    // A run error: the message, and no value.
    {
        SOSAThreadLocker scripting;
        // An unknown name is legal AppleScript syntax and is looked up only at run time, so the
        // compile succeeds and the error comes from Evaluate.
        EXPECT_TRUE(row->SetExpression(u"undefinedThing + 1"));
        row->Evaluate(context);
    }
    std::tie(message, isError) = Shown(row);
    EXPECT_TRUE(isError);
    EXPECT_TRUE(message.contains("undefinedThing", Qt::CaseInsensitive)) << message.toStdString();
    {
        SOSAThreadLocker scripting;
        // The list from the previous evaluation must not survive a failed run, or a stale value
        // would stand beside the error.
        EXPECT_EQ(row->GetValueDesc().GetType(), typeNull);
        // A later evaluation that succeeds removes the error.
        EXPECT_TRUE(row->SetExpression(u"x * 2"));
        row->Evaluate(context);
    }
    EXPECT_EQ(Shown(row), std::make_pair(QString("10"), false));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
}

// Errors of the script belong to the row, while a failure to run it at all goes to the user as an
// alert. The row compiles normally here, so only the context can be at fault.
TEST_F(Expressions, AFailureOtherThanAScriptErrorIsAnAlertOfTheView)
{
    ExpressionItem* row = Add("x + 1");
    {
        SOSAThreadLocker scripting;
        // A context the component does not know: the run fails before the script starts.
        COSAIDReader gone;
        gone.SetOSAID(GetAppleScriptComponent().GetComponent(), OSAID(987654));
        row->Evaluate(gone);
    }
    // An assertion rather than an expectation, since front() on an empty list is undefined.
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.front().startsWith("Can't Evaluate Expression")) << alerts.front().toStdString();
    EXPECT_FALSE(Shown(row).second) << "the row keeps no error text of its own";
}

TEST_F(Expressions, EmptyRowIsNeverCompiled)
{
    ExpressionItem* row = Add("");
    SOSAThreadLocker scripting;
    EXPECT_FALSE(row->SetExpression(u""));
    EXPECT_FALSE(row->IsCompiled());
    row->Evaluate(context);
    TCLString text;
    // Starts as true so that the check below proves GetDescription writes the flag even when there
    // is nothing to report.
    bool isError = true;
    row->GetDescription(text, isError);
    EXPECT_FALSE(isError);
}

// The third text is a syntax error on purpose: a row that does not compile still takes its place
// in the list, in the exported texts and in the numbering.
TEST_F(Expressions, RootKeepsCreationOrderAndEvaluatesAll)
{
    ExpressionItem* c = Add("\"c\"");
    ExpressionItem* a = Add("x");
    ExpressionItem* b = Add("x +");
    {
        SOSAThreadLocker scripting;
        ASSERT_EQ(root->GetSubItems().size(), 3u);
        EXPECT_EQ(root->GetSubItems()[0], c);
        EXPECT_EQ(root->GetSubItems()[2], b);
        QStringList texts;
        root->GetExpressions(texts);
        EXPECT_EQ(texts, QStringList({"\"c\"", "x", "x +"}));
        // Path keys are the rows' numbers, one apart in creation order.
        EXPECT_EQ(Q(a->GetItemPathKey()).toLong(), Q(c->GetItemPathKey()).toLong() + 1);
        // Keys are compared as distances from the first row's number, so the test does not depend
        // on where the numbering begins.
        EXPECT_EQ(Q(b->GetItemPathKey()).toLong(), Q(c->GetItemPathKey()).toLong() + 2);
        root->EvaluateAll(context);
    }
    EXPECT_EQ(Shown(c).first, "\"c\"");
    EXPECT_EQ(Shown(a).first, "5");
    EXPECT_TRUE(Shown(b).second) << "a broken expression keeps its error";
    // The rows were added through root and not through the view, so the model is reloaded before
    // its rows are counted.
    view->reloadData();
    EXPECT_EQ(view->model()->rowCount(), 3);

    {
        SOSAThreadLocker scripting;
        root->RemoveExpression(a);
        QStringList texts;
        root->GetExpressions(texts);
        EXPECT_EQ(texts, QStringList({"\"c\"", "x +"}));
        root->RemoveAllExpressions();
        EXPECT_TRUE(root->GetSubItems().empty());
    }
}

TEST_F(Expressions, LanguageSwitchRecompiles)
{
    ExpressionItem* row = Add("x + 1");
    ExpressionItem* empty = Add("");
    // The document's new language: the debugging AppleScript component.
    auto* language = gApplicationModel.GetLanguage(kDebuggingAppleScriptSubtype);
    ASSERT_NE(language, nullptr);
    COSAComponent debugging(kDebuggingAppleScriptSubtype);
    ASSERT_NE(debugging.GetComponent(), nullptr);
    // The view must name the new component before RecompileAll, because the rows were compiled for
    // the previous one.
    view->setOSAComponent(&debugging);
    {
        SOSAThreadLocker scripting;
        root->RecompileAll();
        EXPECT_TRUE(row->IsCompiled());
        EXPECT_FALSE(empty->IsCompiled());
        EXPECT_EQ(Q(row->GetExpression()), "x + 1");
        // Evaluated in a context of the new component.
        COSAID newContext(debugging.GetComponent());
        // x differs from the fixture's 5, so the result shows which context was read: 41 + 1 gives
        // 42, where the old one would give 6.
        CAEDesc source = Text("property x : 41\n");
        newContext.Compile(&source, kOSAModeNull);
        root->EvaluateAll(newContext);
    }
    EXPECT_EQ(Shown(row), std::make_pair(QString("42"), false));
    view->setRootItem(nullptr);
    root = nullptr;
    // The view was given the address of the local debugging object, so it is pointed back to the
    // lasting component before that object goes out of scope. The old rows leave first, and a
    // fresh root restores the state TearDown expects.
    view->setOSAComponent(&GetAppleScriptComponent());
    SOSAThreadLocker scripting;
    root = new ExpressionRootItem(view.get());
    view->setRootItem(root);
}

}  // namespace
