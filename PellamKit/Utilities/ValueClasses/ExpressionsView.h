#pragma once
// ExpressionsView: the watch-expressions pane of a script document, an outline whose rows are
// the document's watch expressions (expression text in the name column, last value in the
// value column). It adds, edits, removes and re-evaluates expressions, recompiles them when
// the document's language changes and tells the document about additions, edits and removals by
// the notifications below (object: the view). ExpressionsScrollView is the scroll view
// around it. Main thread only; everything that compiles or evaluates holds the scripting lock.

#include "BrowserView.h"

#include "Views/SmallViews/QVXFocusRectScrollView.h"

#include <QStringList>

class COSAID;
class ExpressionItem;
class ExpressionRootItem;

inline const QString ExpressionsViewExpressionAdded = QStringLiteral("ExpressionsViewExpressionAdded");
inline const QString ExpressionsViewExpressionRemoved = QStringLiteral("ExpressionsViewExpressionRemoved");
inline const QString ExpressionsViewAllExpressionsRemoved = QStringLiteral("ExpressionsViewAllExpressionsRemoved");
inline const QString ExpressionsViewExpressionEdited = QStringLiteral("ExpressionsViewExpressionEdited");

// What the view asks of its script document.
class ExpressionsDocument {
public:
    virtual ~ExpressionsDocument() = default;
    // A script value (in the view's component) to evaluate expressions in: while paused one
    // that holds the paused frame's variables. `context` is left empty when there is none.
    virtual void makeEvaluationID(COSAID& context, bool includeHandlers) = 0;
};

class ExpressionsView : public BrowserView {
    Q_OBJECT
public:
    explicit ExpressionsView(QWidget* parent = nullptr);
    ~ExpressionsView() override;

    void setDocument(ExpressionsDocument* document) { mDocument = document; }
    ExpressionsDocument* document() const { return mDocument; }
    ExpressionRootItem* expressionsRoot() const { return mExpressionsRoot; }

    void addExpression(const QString& text);
    void addEmptyExpression() { addExpression(QString()); }
    ExpressionItem* selectedExpression() const;
    void removeExpression(ExpressionItem* row);
    void removeSelectedExpression() { removeExpression(selectedExpression()); }
    void removeAllExpressions();
    void setExpressions(const QStringList& texts);
    void getExpressions(QStringList& texts) const;

    void updateExpression(ExpressionItem* row);
    void updateSelectedExpression() { updateExpression(selectedExpression()); }
    void updateAllExpressions();
    void languageChanged();

    // Starts editing the expression text of a row (selected, or not).
    void editExpression(ExpressionItem* row, bool selectText);

    bool validateMenuItem(AppKit::ValidatedItem& item) override;

public slots:
    void doUpdateExplorer(QObject* sender);
    void doUpdateExplorerAll(QObject* sender);
    void doEditValue(QObject*) {}
    void delete_(QObject* sender);
    // The outline's Delete removes the selected expression, as the Delete key does.
    void doDeleteItem(QObject* sender);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool commitLineEdit(CBrowserAbstractItem* item, const QString& text, int column) override;

private:
    void editNewExpression(int row);
    // Runs `row` (null: all rows) in a fresh evaluation context.
    void evaluate(ExpressionItem* row);

    ExpressionRootItem* mExpressionsRoot = nullptr;
    ExpressionsDocument* mDocument = nullptr;
};

class ExpressionsScrollView : public QVXFocusRectScrollView {
    Q_OBJECT
public:
    explicit ExpressionsScrollView(QWidget* parent = nullptr);
    // A frame that reaches above the top of the parent is cut to end at it; its bottom edge,
    // left edge and width stay.
    void setFrame(QRect frame);
};
