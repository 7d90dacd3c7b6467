#pragma once
// The rows of a script document's watch expressions: short pieces of script text compiled by
// the document's scripting component and evaluated, on demand, in the document's evaluation
// context (while paused, one that holds the paused frame's variables). The name column shows
// the text, the value column the last result or the brief message of the last compile or
// evaluation error, or "(not evaluated yet)" before the text's first evaluation. ExpressionRootItem is the invisible root of the expressions outline; it
// owns the rows and runs the operations on all of them with a progress panel.
//
// Everything runs on the main thread with the scripting lock held by the caller.

#include "CBrowserAEDescItem.h"

#include "MacToolboxLib/COSAID.h"

#include <QStringList>

class ExpressionItem : public CBrowserAEDescItem {
public:
    explicit ExpressionItem(BrowserView* view);
    ~ExpressionItem() override;

    virtual SInt32 GetID() const { return mID; }
    virtual TCLString GetExpression() const;
    // Compiles the same text again in `component` (the document's new language).
    virtual bool Recompile(const COSAComponent& component);
    // Stores and compiles a new text; false when the text is the same or does not compile
    // (the error then shows in the row, or in an alert for failures other than script errors).
    virtual bool SetExpression(const TCLString& text);
    // Runs the compiled text in `context` (a script value of the same component); the
    // result becomes the value, an error the row's error text. Nothing for an empty row.
    virtual void Evaluate(const COSAIDReader& context);

    TCLString GetTitle() const override { return GetExpression(); }
    void GetDescription(TCLString& description, bool& isError) const override;
    bool IsLessThan(const CBrowserAbstractItem* other) const override;
    TCLString GetItemPathKey() const override;

    bool HasErrorText() const;
    bool IsCompiled() const { return mCompiled.GetOSAID() != kOSANullScript; }

private:
    // Keeps a script error's brief message in the row; any other failure goes to the view,
    // which tells the user in an alert titled `alertTitle`.
    void ShowFailure(long error, const QString& alertTitle);
    void SetUndefinedValue();

    const SInt32 mID;
    TCLString mExpression;
    // The current text has been evaluated at least once; until then the row says so instead
    // of showing an empty value.
    bool mEvaluated = false;
    CAEDesc mErrorText;
    COSAID mCompiled;
};

class ExpressionRootItem : public CBrowserAbstractItem {
public:
    explicit ExpressionRootItem(BrowserView* view);
    ~ExpressionRootItem() override;

    virtual void AddExpression(ExpressionItem* row);
    virtual void RemoveExpression(ExpressionItem* row);
    virtual void RemoveAllExpressions();
    // Evaluates every row in order with a progress panel; the user's Stop throws -128 and
    // leaves the remaining rows as they were.
    virtual void EvaluateAll(const COSAIDReader& context);
    // Compiles every row again with the root's component.
    virtual void RecompileAll();
    virtual void GetExpressions(QStringList& texts) const;

    TCLString GetTitle() const override { return {}; }
    void GetDescription(TCLString& description, bool& isError) const override
    {
        description.clear();
        isError = false;
    }
    bool IsLessThan(const CBrowserAbstractItem*) const override { return false; }
    bool IsExpanded() const override { return true; }
    bool IsExpandable() const override { return true; }
    const CAEDescReader& GetValueDesc() const override { return mNull; }
    CAEDescReader& GetValueDesc() override { return mNull; }
    TCLString GetValueText(bool) const override { return {}; }
    void Expand(bool) override {}

private:
    CAEDesc mNull;
};
