// The kit text view's contextual menu and the validation of its commands.

#include "QVXTextEditor/QVXTextView.h"

#include "AppKit/Application.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Pasteboard.h"
#include "CocoaAdditions/QVXViewAdditions.h"
#include "Foundation/Bundle.h"
#include "MenuKeys/QVXMenuKeysController.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

using AppKit::TextRange;

namespace {

// Without a main bundle, or when the lookup comes back empty, the key itself is returned, so the
// menu item still has a title to show.
QString KitString(const QString& key)
{
    const auto bundle = Foundation::Bundle::MainBundle();
    const QString text = bundle ? bundle->LocalizedString(key, QString(), QStringLiteral("QVXTextEditor")) : QString();
    return text.isEmpty() ? key : text;
}

// Does nothing when the validated object is not a QAction. The action is made checkable first,
// because Qt shows a check mark only on a checkable action.
void SetChecked(AppKit::ValidatedItem& item, bool checked)
{
    if (auto* action = qobject_cast<QAction*>(item.itemObject())) {
        action->setCheckable(true);
        action->setChecked(checked);
    }
}

}  // namespace

// Lets menuForEvent leave out commands this view does not answer, rather than show them disabled.
bool QVXTextView::answersAction(const QString& action) const
{
    return AppKit::RespondsToAction(this, action);
}

AppKit::MenuItem* QVXTextView::addMenuItem(QMenu* menu, const QString& titleKey, const QString& action)
{
    auto* item = new AppKit::MenuItem(KitString(titleKey), action, {}, menu);
    item->setTarget(this);
    QVXMenuKeysController::setKeyForMenuItem(item);
    menu->addAction(item);
    return item;
}

// Builds a fresh menu on each call and may move the selection first, so the commands act on what
// was clicked. The point is in viewport coordinates, and the caller has to dispose of the menu.
QMenu* QVXTextView::menuForEvent(QPointF point)
{
    const QRectF visible = visibleRect();
    // The scroll offset turns the viewport point into a text point, less the container's left
    // inset. With the visible rectangle at (30, 200) and an inset of 5, a click at (100, 40) is
    // looked up at (125, 240). The clamp allows length() itself, the position after the last
    // character.
    const qsizetype index = std::clamp<qsizetype>(
        characterAtPoint(point + QPointF(visible.left() - textContainerInset().x(), visible.top())), 0, length());
    const TextRange selection = selectedRange();
    // A click inside the selection keeps it; any other click puts an empty selection there. With
    // characters 10 to 14 selected, index 12 keeps them and index 15 does not. An empty selection
    // contains no index, so it always moves.
    if (!(index >= selection.location && index < selection.end()))
        setSelectedRange({index, 0});

    auto* menu = new QMenu(QStringLiteral("QVXEditorTextView"), this);
    const bool selectable = true;   // the kit's views are always selectable
    const bool editable = isEditable();
    if (selectable) {
        if (editable)
            addMenuItem(menu, QStringLiteral("Cut"), QStringLiteral("cut:"));
        addMenuItem(menu, QStringLiteral("Copy"), QStringLiteral("copy:"));
        if (editable) {
            addMenuItem(menu, QStringLiteral("Paste"), QStringLiteral("paste:"));
            addMenuItem(menu, QStringLiteral("PasteAsStringLiteral"), QStringLiteral("doPasteAsStringLiteral:"));
            addMenuItem(menu, QStringLiteral("Delete"), QStringLiteral("clear:"));
        }
        menu->addSeparator();
        addMenuItem(menu, QStringLiteral("Balance"), QStringLiteral("doBalance:"));
        addMenuItem(menu, QStringLiteral("SelectParagraph"), QStringLiteral("doSelectParagraph:"));
        addMenuItem(menu, QStringLiteral("SelectWord"), QStringLiteral("doSelectWord:"));
        addMenuItem(menu, QStringLiteral("SelectAll"), QStringLiteral("selectAll:"));
        if (editable) {
            addMenuItem(menu, QStringLiteral("ShiftLeft"), QStringLiteral("doShiftLeft:"));
            addMenuItem(menu, QStringLiteral("ShiftRight"), QStringLiteral("doShiftRight:"));
            if (answersAction(QStringLiteral("doComment:")))
                addMenuItem(menu, QStringLiteral("Comment"), QStringLiteral("doComment:"));
            if (answersAction(QStringLiteral("doUncomment:")))
                addMenuItem(menu, QStringLiteral("Uncomment"), QStringLiteral("doUncomment:"));
        }
        menu->addSeparator();
    }
    if (answersAction(QStringLiteral("doToggleShowLineNumbers:")))
        addMenuItem(menu, QStringLiteral("ShowLineNumbers"), QStringLiteral("doToggleShowLineNumbers:"));
    addMenuItem(menu, QStringLiteral("ShowTabStops"), QStringLiteral("doToggleShowTabStops:"));
    addMenuItem(menu, QStringLiteral("ShowInvisibles"), QStringLiteral("doToggleShowInvisibles:"));
    addMenuItem(menu, QStringLiteral("ShowSpaces"), QStringLiteral("doToggleShowSpaces:"));
    addMenuItem(menu, QStringLiteral("WrapLines"), QStringLiteral("doToggleWrapLines:"));
    // The parent gets the finished menu last, after the view's own items are in place.
    if (QWidget* superview = parentWidget())
        QVX::BuildContextualMenu(superview, menu);
    return menu;
}

void QVXTextView::contextMenuEvent(QContextMenuEvent* event)
{
    // The event's position is relative to the whole view, while menuForEvent adds scroll offsets
    // to a viewport point, hence the mapping. In the loop below the cast skips separators, which
    // have nothing to validate.
    QMenu* menu = menuForEvent(viewport()->mapFrom(this, event->pos()));
    // Enabling and check marks come from validation as the menu opens.
    for (QAction* action : menu->actions())
        if (auto* item = qobject_cast<AppKit::MenuItem*>(action))
            item->validate();
    // popup returns at once, while the menu is still open, so it cannot be deleted here and
    // deletes itself on closing instead.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void QVXTextView::doToggleShowInvisibles(QObject*)
{
    setShowInvisibles(!showInvisibles());
}

// Flips the setting even while invisibles are hidden; only validateMenuItem ties the two together.
void QVXTextView::doToggleShowSpaces(QObject*)
{
    setShowSpaces(!showSpaces());
}

void QVXTextView::doToggleShowTabStops(QObject*)
{
    setShowTabStops(!showTabStops());
}

void QVXTextView::clear(QObject*)
{
    const TextRange selection = selectedRange();
    // The order matters: shouldChangeTextInRange is asked only when the view is writable and there
    // is something to delete.
    if (isReadOnly() || selection.length == 0 || !shouldChangeTextInRange(selection, QString()))
        return;
    replaceCharactersInRange(selection, QString());
}

// Answers whether the item is enabled, and sets the check marks of the toggles on the way. Actions
// not handled here go on to validateUserInterfaceItem.
bool QVXTextView::validateMenuItem(AppKit::ValidatedItem& item)
{
    const QString action = item.action();
    if (action == QLatin1String("doToggleShowInvisibles:")) {
        SetChecked(item, showInvisibles());
        return true;
    }
    if (action == QLatin1String("doToggleShowSpaces:")) {
        SetChecked(item, showSpaces());
        // Spaces can be switched only while invisibles are shown. With spaces on and invisibles
        // off, the item is checked but disabled.
        return showInvisibles();
    }
    if (action == QLatin1String("doToggleShowTabStops:")) {
        SetChecked(item, showTabStops());
        return true;
    }
    if (action == QLatin1String("doToggleWrapLines:")) {
        SetChecked(item, wrapLines());
        return true;
    }
    // Unlike the plain paste: command, this one also accepts a clipboard that holds only URLs.
    if (action == QLatin1String("doPasteAsStringLiteral:"))
        return isEditable() && (AppKit::Pasteboard::clipboardHoldsText() || AppKit::Pasteboard::clipboardHoldsURLs());
    return validateUserInterfaceItem(item);
}

bool QVXTextView::validateUserInterfaceItem(AppKit::ValidatedItem& item)
{
    const QString action = item.action();
    static const QStringList lineCommands{
        QStringLiteral("doShiftLeft:"), QStringLiteral("doShiftRight:"), QStringLiteral("doDeindent:"), QStringLiteral("doIndent:"),
        QStringLiteral("doEntab:"), QStringLiteral("doDetab:"),
        QStringLiteral("doChangeCase:"), QStringLiteral("doPrefixSuffix:"), QStringLiteral("doZapGremlins:")};
    // These commands need some text but no selection, so they stay enabled with just an insertion
    // point.
    if (lineCommands.contains(action))
        return isEditable() && length() > 0;
    if (action == QLatin1String("doBalance:"))
        return true;
    if (action == QLatin1String("cut:") || action == QLatin1String("clear:"))
        return isEditable() && selectedRange().length > 0;
    // Copying leaves the text alone, so a read-only view allows it too.
    if (action == QLatin1String("copy:"))
        return selectedRange().length > 0;
    // The editor pastes text only.
    if (action == QLatin1String("paste:"))
        return isEditable() && AppKit::Pasteboard::clipboardHoldsText();
    // Only a step the editor holds can be undone or redone.
    if (action == QLatin1String("undo:")) {
        const bool enabled = isEditable() && isUndoAvailable();
        // The item is named in both cases. When undo is unavailable it gets an empty name, so the
        // name of an earlier step is not passed on.
        AppKit::NameUndoStep(item, enabled ? undoStepName() : QString());
        return enabled;
    }
    if (action == QLatin1String("redo:")) {
        const bool enabled = isEditable() && isRedoAvailable();
        AppKit::NameUndoStep(item, enabled ? redoStepName() : QString());
        return enabled;
    }
    // Any action not named above is enabled, including selectAll: and doToggleShowLineNumbers:. A
    // new command that depends on editability or a selection needs its own test before this line.
    return true;
}
