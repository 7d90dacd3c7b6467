/*
 * Compiles and runs watch expressions and keeps each outcome in its row. SetExpression stores a
 * text and compiles it, Evaluate executes the compiled script in a given context, and both hand a
 * failure to ShowFailure. GetDescription then chooses what to display from the error text, the
 * value and the evaluated flag, which the row guards with its mutex. The root applies evaluation
 * or recompilation to its rows one after another; after a change of language the recompiling has
 * to come first, since a compiled script belongs to one component.
 */
#include "ExpressionItem.h"

#include "BrowserView.h"

#include "languages/COSAComponent.h"
#include "services/SProgressDialog.h"

#include "MacToolboxLib/TextUtilities.h"

#include "languages/DebuggerComponentCalls.h"

#include "OSA/OSA.h"

namespace {

constexpr long kScriptError = -1753;
constexpr DescType kUndefined = FOUR_CHAR_CODE("undf");
constexpr long kResultAsAnyType = 0x00080000;
// What a row shows before its text was first evaluated (a script just opened, a new text).
constexpr char16_t kNotEvaluated[] = u"(not evaluated yet)";

// Numbers only grow, so sorting by them keeps the rows in the order of their creation, and the
// number also serves as the row's path key. Two rows with the same text stay distinct.
SInt32 sNextExpressionID = 1;

ComponentInstance ViewComponent(BrowserView* view)
{
    return view && view->osaComponent() ? view->osaComponent()->GetComponent() : nullptr;
}

bool IsUndefined(const CAEDescReader& value)
{
    // Type and size are checked first, so the read below fills exactly one type code.
    if (value.GetType() != typeType || value.GetDataSize() != Size(sizeof(DescType)))
        return false;
    DescType code = 0;
    value.GetData(&code, sizeof code);
    return code == kUndefined;
}

}  // namespace

// --- One expression --------------------------------------------------------------------------------

ExpressionItem::ExpressionItem(BrowserView* view)
    : CBrowserAEDescItem(view, CAEDesc::sEmpty, 0), mID(sNextExpressionID++), mCompiled(ViewComponent(view))
{
}

ExpressionItem::~ExpressionItem()
{
    BeginDisposing();
    mCompiled.Free();
}

TCLString ExpressionItem::GetExpression() const
{
    ItemLock lock(GetMutex());
    return mExpression;
}

bool ExpressionItem::HasErrorText() const
{
    ItemLock lock(GetMutex());
    return mErrorText.GetType() != typeNull;
}

TCLString ExpressionItem::GetItemPathKey() const
{
    return ToTCLString(long(mID));
}

bool ExpressionItem::IsLessThan(const CBrowserAbstractItem* other) const
{
    auto* expression = dynamic_cast<const ExpressionItem*>(other);
    return expression && mID < expression->mID;
}

// An error text wins over the value. Next comes the case of no value: a row with the text `x`
// shows the placeholder until it has been evaluated, while a row without text stays blank.
// Anything else is left to the base class, which is called after the lock's scope has ended.
void ExpressionItem::GetDescription(TCLString& description, bool& isError) const
{
    {
        ItemLock lock(GetMutex());
        if (mErrorText.GetType() != typeNull) {
            mErrorText.GetString(description);
            isError = true;
            return;
        }
        // Not evaluated yet, or nothing to show after a failure. A value of "" is shown as such.
        if (IsUndefined(mValue) || mValue.GetType() == typeNull) {
            // The condition is the whole `mEvaluated || mExpression.empty()`: either one gives the
            // blank text.
            description = mEvaluated || mExpression.empty() ? TCLString() : TCLString(kNotEvaluated);
            isError = false;
            return;
        }
    }
    CBrowserAEDescItem::GetDescription(description, isError);
}

void ExpressionItem::SetUndefinedValue()
{
    {
        // The flag falls together with the old value, so a new text counts as not evaluated.
        ItemLock lock(GetMutex());
        ClearValue();
        mEvaluated = false;
    }
    CAEDesc undefined;
    const DescType code = kUndefined;
    undefined.Set(typeType, &code, sizeof code);
    SetValueDesc(static_cast<AEDesc&>(undefined), true, false);
}

void ExpressionItem::ShowFailure(long error, const QString& alertTitle)
{
    // Only a script error has a message to fetch from the component. Other numbers go to the view
    // with the alert title and leave the row's error text alone.
    if (error == kScriptError) {
        CAEDesc message;
        ::FailOSErr(OSAScriptError(mCompiled.GetComponent(), FOUR_CHAR_CODE("errb"), typeChar, &message));
        ItemLock lock(GetMutex());
        mErrorText.Free();
        mErrorText.Aquire(message);
    } else if (BrowserView* view = GetView()) {
        view->reportRowFailure(alertTitle, error);
    }
    Refresh();
}

bool ExpressionItem::SetExpression(const TCLString& text)
{
    // An unchanged text stops here, before the value or the compiled script is touched. That also
    // holds for a text that failed to compile: entering it again does not retry it.
    if (text == GetExpression())
        return false;
    SProgressDialog progress(QStringLiteral("Compile Expression"), mCompiled.GetComponent(), 0);
    try {
        SetUndefinedValue();
        {
            // The text is stored before compiling, so it stays in the row when the compiler
            // rejects it. The old script and error go at the same time, as they belong to the
            // previous text.
            ItemLock lock(GetMutex());
            mExpression = text;
            mCompiled.Free();
            mErrorText.Free();
        }
        CAEDesc source;
        source.Set(FOUR_CHAR_CODE("utxt"), text.data(), Size(text.size() * sizeof(char16_t)));
        mCompiled.Compile(&source, kOSAModeNull);
        // Watch expressions run outside the debugger: no breakpoint stops them.
        OSASetScriptInfo(mCompiled.GetComponent(), mCompiled.GetOSAID(), kDebuggerDebuggingEnabled, 0);
        Refresh();
        return true;
    } catch (long error) {
        // Failures thrown as `long` end here and become false; other exception types pass on to
        // the caller.
        ShowFailure(error, QStringLiteral("Can't Compile Expression"));
        return false;
    }
}

bool ExpressionItem::Recompile(const COSAComponent& component)
{
    TCLString text;
    {
        ItemLock lock(GetMutex());
        // The old compiled text belongs to the old component: dispose of it there before the
        // row moves to the new one.
        mCompiled.SetComponent(component.GetComponent());
        mErrorText.Free();
        text = std::move(mExpression);
        // The text must be cleared, or SetExpression would find it unchanged and return without
        // compiling. A row with no text stops at that same check.
        mExpression.clear();
    }
    try {
        return SetExpression(text);
    } catch (...) {
        ItemLock lock(GetMutex());
        ClearValue();
        throw;
    }
}

void ExpressionItem::Evaluate(const COSAIDReader& context)
{
    // With no compiled script there is nothing to run, and the row keeps what it shows, such as
    // its compile error.
    if (!IsCompiled())
        return;
    try {
        COSAID result(mCompiled.GetComponent());
        mCompiled.Execute(context, result, kOSAModeNull);
        CAEDesc value;
        result.Get(value, typeWildCard, kResultAsAnyType);
        // The value is stored before the old error text goes, so a failure up to here still goes
        // through the catch below with that text in place.
        SetValueDesc(static_cast<AEDesc&>(value), true, true);
        {
            ItemLock lock(GetMutex());
            mErrorText.Free();
            mEvaluated = true;
        }
        Refresh();
    } catch (long error) {
        // The failure stays within this row, so EvaluateAll goes on to the next one. The old value
        // is cleared and the flag set, so that the row shows its error text or, if it has none, a
        // blank instead of the placeholder.
        ShowFailure(error, QStringLiteral("Can't Evaluate Expression"));
        {
            ItemLock lock(GetMutex());
            ClearValue();
            mEvaluated = true;
        }
        Refresh();
    }
}

// --- The root ----------------------------------------------------------------------------------------

ExpressionRootItem::ExpressionRootItem(BrowserView* view) : CBrowserAbstractItem(view) {}

ExpressionRootItem::~ExpressionRootItem()
{
    BeginDisposing();
    DisposeAllSubItems();
}

void ExpressionRootItem::AddExpression(ExpressionItem* row)
{
    AddSubItem(row);
    Refresh();
}

void ExpressionRootItem::RemoveExpression(ExpressionItem* row)
{
    DisposeSubItem(row);
    Refresh();
}

void ExpressionRootItem::RemoveAllExpressions()
{
    CBrowserAbstractItem::Collapse(false);
    Refresh();
}

void ExpressionRootItem::EvaluateAll(const COSAIDReader& context)
{
    const COSAComponentRef component = GetOSAComponent();
    SProgressDialog progress(component ? component->GetComponent() : nullptr, 0);
    // The rows are copied into a list of their own, so the range and the loop agree on the count.
    const ItemList rows = GetSubItems();
    progress.SetRange(0, double(rows.size()));
    progress.SetMessage1(QStringLiteral("Evaluating Expressions..."));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The bar shows the rows already done: with 4 rows it reads 0, 1, 2 and 3 of 4.
        progress.SetValue(double(i));
        progress.SetMessage2(rows[i]->GetTitle());
        // Checked before the row runs, so an interruption leaves this row and the later ones
        // untouched, while earlier rows keep their new values.
        progress.FailIfInterrupted();
        if (auto* row = dynamic_cast<ExpressionItem*>(rows[i]))
            row->Evaluate(context);
    }
}

void ExpressionRootItem::RecompileAll()
{
    const COSAComponentRef component = GetOSAComponent();
    // Without a component no row is touched, and the old compiled scripts stay.
    if (!component)
        return;
    SProgressDialog progress(component->GetComponent(), 0);
    const ItemList rows = GetSubItems();
    progress.SetRange(0, double(rows.size()));
    progress.SetMessage1(QStringLiteral("Switching language..."));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        progress.SetValue(double(i));
        progress.SetMessage2(rows[i]->GetTitle());
        progress.Run();
        if (auto* row = dynamic_cast<ExpressionItem*>(rows[i]))
            row->Recompile(*component);
    }
}

// Appends to `texts` without clearing it, in row order. Rows without text add an empty string, and
// texts that do not compile are included.
void ExpressionRootItem::GetExpressions(QStringList& texts) const
{
    for (CBrowserAbstractItem* row : GetSubItems())
        if (auto* expression = dynamic_cast<ExpressionItem*>(row))
            texts << QString::fromStdU16String(expression->GetExpression());
}
