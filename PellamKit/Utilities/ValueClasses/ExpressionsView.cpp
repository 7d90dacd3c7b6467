/*
 * Lets the user add, edit, remove and evaluate watch expressions in an outline. Changes to the
 * rows go through the root item under the scripting lock, followed by a reload; adding, removing
 * and editing then post a notification once the lock's scope has ended. Evaluation funnels into
 * evaluate(), which builds one context from the document and runs either a single row or all of
 * them in it. An open line editor is finished or abandoned before rows are replaced or removed,
 * because it belongs to one of them.
 */
#include "ExpressionsView.h"

#include "BrowserModel.h"
#include "ExpressionItem.h"

#include "languages/COSAComponent.h"
#include "services/OSALock.h"
#include "services/SProgressDialog.h"

#include "MacToolboxLib/COSAID.h"

#include "Foundation/NotificationCenter.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

const QString kRefreshTitle = QStringLiteral("Refresh Expressions");

bool IsOver(long error)
{
    // The user's Stop and every other failure end an evaluation quietly: the rows keep what
    // they had.
    (void)error;
    return true;
}

}  // namespace

ExpressionsView::ExpressionsView(QWidget* parent) : BrowserView(parent)
{
    setAppleScript(true);
    setEditable(true);
    mExpressionsRoot = new ExpressionRootItem(this);
    setRootItem(mExpressionsRoot);
}

ExpressionsView::~ExpressionsView()
{
    // Rows free their compiled scripts when they are destroyed, so the root is given up with the
    // lock held.
    SOSAThreadLocker scripting;
    setRootItem(nullptr);
}

void ExpressionsView::addExpression(const QString& text)
{
    // An edit still open in another row ends before the outline changes.
    finishEditing();
    {
        SOSAThreadLocker scripting;
        auto* row = new ExpressionItem(this);
        // The result is ignored on purpose of the row's own display: a text that does not compile
        // still gets its row, with the error in it.
        if (!text.isEmpty())
            row->SetExpression(text.toStdU16String());
        mExpressionsRoot->AddExpression(row);
        reloadData();
    }
    Foundation::NotificationCenter::defaultCenter().postNotificationName(ExpressionsViewExpressionAdded, this);
    // The new row is edited (or evaluated) at once: what the user types right after adding
    // it goes into it. Were editing to start a moment later, keys typed meanwhile would go to
    // the widget that had the focus, such as the script's text.
    editNewExpression(int(mExpressionsRoot->GetSubItems().size()) - 1);
}

void ExpressionsView::editNewExpression(int row)
{
    const auto rows = mExpressionsRoot->GetSubItems();
    // An empty outline gives -1 from addExpression's `size - 1`, which is turned away here.
    if (row < 0 || row >= int(rows.size()))
        return;
    auto* expression = dynamic_cast<ExpressionItem*>(rows[std::size_t(row)]);
    if (!expression)
        return;
    const QModelIndex index = indexForItem(expression, kNameColumn);
    if (!index.isValid())
        return;
    scrollTo(index);
    selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    setCurrentIndex(index);
    // A row that came with text is evaluated at once; a blank one opens its editor. A text that
    // failed to compile also takes the first branch, where Evaluate finds no script and leaves the
    // error showing.
    if (!expression->GetExpression().empty())
        updateExpression(expression);
    else
        editExpression(expression, false);
}

void ExpressionsView::editExpression(ExpressionItem* row, bool selectText)
{
    const QModelIndex index = indexForItem(row, kNameColumn);
    if (index.isValid())
        openLineEditor(index, QString::fromStdU16String(row->GetExpression()), selectText);
}

ExpressionItem* ExpressionsView::selectedExpression() const
{
    // Walks up through the parents, so selecting an element inside a list result still finds the
    // expression that produced it.
    for (CBrowserAbstractItem* row = selectedBrowserItem(); row; row = row->GetParent())
        if (auto* expression = dynamic_cast<ExpressionItem*>(row))
            return expression;
    return nullptr;
}

void ExpressionsView::removeExpression(ExpressionItem* row)
{
    if (!row)
        return;
    {
        SOSAThreadLocker scripting;
        // An edit of the row being removed is dropped, since its text would have nowhere to go. An
        // edit in a different row is finished normally.
        if (editingBrowserItem() == row)
            abortEditing();
        else
            finishEditing();
        mExpressionsRoot->RemoveExpression(row);
        reloadData();
    }
    Foundation::NotificationCenter::defaultCenter().postNotificationName(ExpressionsViewExpressionRemoved, this);
}

void ExpressionsView::removeAllExpressions()
{
    {
        SOSAThreadLocker scripting;
        abortEditing();
        mExpressionsRoot->RemoveAllExpressions();
        reloadData();
    }
    Foundation::NotificationCenter::defaultCenter().postNotificationName(ExpressionsViewAllExpressionsRemoved, this);
}

// Replaces the whole set without posting the added or removed notifications. The texts are
// compiled but not run, so those that compile show the placeholder until an evaluation. Texts that
// do not compile keep their rows too.
void ExpressionsView::setExpressions(const QStringList& texts)
{
    SOSAThreadLocker scripting;
    abortEditing();
    mExpressionsRoot->RemoveAllExpressions();
    for (const QString& text : texts) {
        auto* row = new ExpressionItem(this);
        row->SetExpression(text.toStdU16String());
        mExpressionsRoot->AddExpression(row);
    }
    reloadData();
}

void ExpressionsView::getExpressions(QStringList& texts) const
{
    mExpressionsRoot->GetExpressions(texts);
}

// A null `row` means all rows. The lock is held for the whole pass, including the making of the
// context.
void ExpressionsView::evaluate(ExpressionItem* row)
{
    COSAComponent* component = osaComponent();
    SOSAThreadLocker scripting;
    try {
        SProgressDialog progress(kRefreshTitle, component ? component->GetComponent() : nullptr, 0);
        if (row) {
            progress.SetIndeterminate();
            progress.SetMessage1(QStringLiteral("Re-evaluating expression..."));
            progress.SetMessage2(row->GetTitle());
        } else {
            // Marks of earlier changes are cleared before a full pass, so that it starts afresh.
            // For a single row updateExpression has done this already.
            mExpressionsRoot->ClearChanged();
        }
        // One context serves the whole pass, so all the rows are evaluated against the same one.
        // Without a document it stays as constructed.
        COSAID context(component ? component->GetComponent() : nullptr);
        if (mDocument)
            mDocument->makeEvaluationID(context, true);
        if (row)
            row->Evaluate(context);
        else
            mExpressionsRoot->EvaluateAll(context);
    } catch (long error) {
        // Errors of single rows are handled in the rows. What arrives here, such as a stop between
        // two rows or a failure to make the context, ends the pass, and the reload below still
        // shows the rows already evaluated.
        IsOver(error);
    }
    reloadData();
}

void ExpressionsView::updateExpression(ExpressionItem* row)
{
    // Comes before the evaluation, so that an open editor does not outlast the reload that follows
    // it.
    finishEditing();
    {
        SOSAThreadLocker scripting;
        mExpressionsRoot->ClearChanged();
    }
    if (row)
        evaluate(row);
    else
        viewport()->update();
}

void ExpressionsView::updateAllExpressions()
{
    // Returns before a progress panel or a context is made for nothing.
    if (mExpressionsRoot->GetSubItems().empty())
        return;
    evaluate(nullptr);
}

void ExpressionsView::languageChanged()
{
    COSAComponent* component = osaComponent();
    {
        SOSAThreadLocker scripting;
        try {
            SProgressDialog progress(kRefreshTitle, component ? component->GetComponent() : nullptr, 0);
            mExpressionsRoot->RecompileAll();
        } catch (long error) {
            IsOver(error);
        }
    }
    // Recompiling has reset the values of the rows that have text, so they are evaluated again in
    // the new language. This waits until the lock's scope above has ended, as evaluate() takes the
    // lock itself.
    updateAllExpressions();
}

// Handles only a non-empty text in the name column of an expression row; the base class gets
// everything else. True is returned even when the text does not compile, because the row has kept
// it and shows the error.
bool ExpressionsView::commitLineEdit(CBrowserAbstractItem* item, const QString& text, int column)
{
    auto* expression = dynamic_cast<ExpressionItem*>(item);
    if (column != kNameColumn || !expression || text.isEmpty())
        return BrowserView::commitLineEdit(item, text, column);
    // SetExpression answers false both for an unchanged text and for one that fails, so the old
    // text is needed to tell them apart. Entering `x` over `x` neither evaluates nor notifies;
    // changing `x` to `x +` does not evaluate but does notify.
    const TCLString before = expression->GetExpression();
    bool compiled = false;
    {
        SOSAThreadLocker scripting;
        try {
            compiled = expression->SetExpression(text.toStdU16String());
        } catch (long) {
            compiled = false;
        }
    }
    // The text is already in the row, so the editor can be dropped. It has to go before
    // updateExpression, which begins by finishing any open edit.
    abortEditing();
    reloadData();
    if (compiled)
        updateExpression(expression);
    // A new text is kept with the script, also one that does not compile.
    if (expression->GetExpression() != before)
        Foundation::NotificationCenter::defaultCenter().postNotificationName(ExpressionsViewExpressionEdited, this);
    return true;
}

void ExpressionsView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && index.column() == kNameColumn) {
        // Makes the clicked row current first, since the next line asks for the selected item.
        // Rows inside a result are not expressions themselves and fall through to the base class.
        setCurrentIndex(index);
        if (auto* expression = dynamic_cast<ExpressionItem*>(selectedBrowserItem())) {
            editExpression(expression, true);
            return;
        }
    }
    BrowserView::mouseDoubleClickEvent(event);
}

void ExpressionsView::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const QChar first = text.isEmpty() ? QChar() : text.front();
    // The character is tested besides the key code, so a key event that carries only the control
    // character (0x03, line feed or carriage return) counts as Return as well.
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || first == QChar(0x03)
                          || first == QChar(0x0A) || first == QChar(0x0D);
    const bool isDelete = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace || first == QChar(0x7F);
    auto* expression = dynamic_cast<ExpressionItem*>(selectedBrowserItem());
    if (isReturn && expression) {
        editExpression(expression, true);
        return;
    }
    if (isDelete) {
        // The Delete key does what the delete command does: the edit ends, the outline is
        // reloaded and the document hears of the removal.
        if (expression)
            removeExpression(expression);
        // The key is consumed even when the selected row is not an expression itself, so the base
        // class does not see it.
        return;
    }
    BrowserView::keyPressEvent(event);
}

void ExpressionsView::doUpdateExplorer(QObject*)
{
    updateSelectedExpression();
}

void ExpressionsView::doUpdateExplorerAll(QObject*)
{
    updateAllExpressions();
}

void ExpressionsView::delete_(QObject*)
{
    removeSelectedExpression();
}

void ExpressionsView::doDeleteItem(QObject*)
{
    removeSelectedExpression();
}

bool ExpressionsView::validateMenuItem(AppKit::ValidatedItem& item)
{
    const QString action = item.action();
    if (action == QLatin1String("doUpdateExplorer:"))
        return selectedBrowserItem() != nullptr;
    if (action == QLatin1String("doUpdateExplorerAll:"))
        return !mExpressionsRoot->GetSubItems().empty();
    // A selected part of a result is enough, as selectedExpression looks up through the parents.
    if (action == QLatin1String("delete:") || action == QLatin1String("doDeleteItem:"))
        return selectedExpression() != nullptr;
    // Values here are results of evaluation, so only the expression's text can be edited.
    if (action == QLatin1String("doEditValue:"))
        return false;
    return BrowserView::validateMenuItem(item);
}

// --- The scroll view ----------------------------------------------------------------------------------------

ExpressionsScrollView::ExpressionsScrollView(QWidget* parent) : QVXFocusRectScrollView(parent)
{
    setWidgetResizable(true);
}

void ExpressionsScrollView::setFrame(QRect frame)
{
    // Moving the top edge of a QRect keeps its bottom edge, so the height shrinks: top -10 with
    // height 110 becomes top 0 with height 100.
    if (frame.top() < 0)
        frame.setTop(0);
    setGeometry(frame);
}

#include "moc_ExpressionsView.cpp"
