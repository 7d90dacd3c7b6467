// The script text view's commands, its additions to the kit's contextual menu, the validation
// of its items, the table-of-contents menu and the view options kept in its state.

#include "ScriptEditor/TLOSAScriptTextView.h"

#include "ScriptEditor/TLOSAResponder.h"
#include "ScriptEditor/TLOSAScriptGotoLineController.h"
#include "ScriptEditor/TLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptStrings.h"
#include "ScriptEditor/TOCModel.h"

#include "languages/AppleScriptHandlerNavigation.h"
#include "languages/COSALanguage.h"

#include "AppKit/Application.h"
#include "AppKit/MainMenu.h"
#include "CocoaAdditions/QVXDictionaryAdditions.h"
#include "MenuKeys/QVXMenuKeysController.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>

using AppKit::TextRange;

namespace {

// Handler navigation moves this view's selection.
class TextViewNavigation : public HandlerNavigationView {
public:
    explicit TextViewNavigation(TLOSAScriptTextView* view) : mView(view) {}
    NSRange selectedRange() const override
    {
        const TextRange range = mView->selectedRange();
        return {range.location, range.length};
    }
    void setSelectedRange(NSRange range) override { mView->setSelectedRange({range.location, range.length}); }
    void scrollRangeToVisible(NSRange range) override { mView->scrollRangeToVisible({range.location, range.length}); }
    void beep() override
    {
        if (auto* application = AppKit::Application::shared())
            application->beep();
    }

private:
    TLOSAScriptTextView* mView;
};

void SetChecked(AppKit::ValidatedItem& item, bool checked)
{
    if (auto* action = qobject_cast<QAction*>(item.itemObject())) {
        action->setCheckable(true);
        action->setChecked(checked);
    }
}

void SetTitle(AppKit::ValidatedItem& item, const QString& title)
{
    if (auto* action = qobject_cast<QAction*>(item.itemObject()))
        action->setText(title);
}

// The index just after the item with the action (or -1).
qsizetype IndexAfter(QMenu* menu, const QString& action)
{
    const QList<QAction*> actions = menu->actions();
    for (qsizetype i = 0; i < actions.size(); ++i)
        if (auto* item = qobject_cast<AppKit::MenuItem*>(actions[i]); item && item->action() == action)
            return i + 1;
    return -1;
}

}  // namespace

HandlerNavigationView* TLOSAScriptTextView::handlerNavigationView() const
{
    if (!mNavigation)
        const_cast<TLOSAScriptTextView*>(this)->mNavigation =
            std::make_unique<TextViewNavigation>(const_cast<TLOSAScriptTextView*>(this));
    return mNavigation.get();
}

// --- State ---------------------------------------------------------------------------------------------

QVariantMap TLOSAScriptTextView::saveState() const
{
    QVariantMap state = QVXTextView::saveState();
    QVX::SetBool(state, mShowLineNumbers, QStringLiteral("ShowLineNumbers"));
    return state;
}

void TLOSAScriptTextView::restoreState(const QVariantMap& state)
{
    QVXTextView::restoreState(state);
    const QVariant show = state.value(QStringLiteral("ShowLineNumbers"));
    setShowLineNumbers(show.typeId() == QMetaType::Bool && show.toBool());
}

// --- Commands ------------------------------------------------------------------------------------------

void TLOSAScriptTextView::doToggleShowLineNumbers(QObject*)
{
    setShowLineNumbers(!mShowLineNumbers);
}

void TLOSAScriptTextView::doToggleShowBreakpoints(QObject*)
{
    setShowBreakpoints(!mShowBreakpoints);
}

void TLOSAScriptTextView::doToggleShowCodeCoverage(QObject*)
{
    setShowCodeCoverage(!mShowCodeCoverage);
}

SInt32 TLOSAScriptTextView::breakpointParagraph() const
{
    if (!mScriptModel)
        return -1;
    const SInt32 paragraph = mScriptModel->offsetToParagraph(SInt32(selectedRange().location));
    return mScriptModel->paragraphCanBeBP(paragraph) ? paragraph : -1;
}

void TLOSAScriptTextView::doToggleBreakpoint(QObject*)
{
    const SInt32 paragraph = breakpointParagraph();
    if (paragraph < 0)
        return;
    mScriptModel->setParagraphBP(paragraph, mScriptModel->paragraphBP(paragraph) == kParagraphNoBP ? kParagraphBP : kParagraphNoBP);
}

void TLOSAScriptTextView::doToggleTempBreakpoint(QObject*)
{
    const SInt32 paragraph = breakpointParagraph();
    if (paragraph < 0)
        return;
    mScriptModel->setParagraphBP(paragraph,
                                 mScriptModel->paragraphBP(paragraph) == kParagraphNoBP ? kParagraphTempBP : kParagraphNoBP);
}

void TLOSAScriptTextView::doExecuteToHere(QObject*)
{
    const SInt32 paragraph = breakpointParagraph();
    if (paragraph < 0)
        return;
    if (mScriptModel->paragraphBP(paragraph) == kParagraphNoBP)
        mScriptModel->setParagraphBP(paragraph, kParagraphTempBP);
    TLTryToPerform(this, QStringLiteral("doExecute:"), this);
}

void TLOSAScriptTextView::doGotoLine(QObject*)
{
    TLOSAScriptGotoLineController::controller()->showSheetFor(this);
}

void TLOSAScriptTextView::doGotoNextHandler(QObject*)
{
    if (mScriptModel && mScriptModel->language())
        mScriptModel->language()->GotoNextHandler(mScriptModel, this);
}

void TLOSAScriptTextView::doGotoPrevHandler(QObject*)
{
    if (mScriptModel && mScriptModel->language())
        mScriptModel->language()->GotoPrevHandler(mScriptModel, this);
}

void TLOSAScriptTextView::doCheckSyntax(QObject*)
{
    if (mScriptModel)
        mScriptModel->compileScriptSource();
}

// --- Table of contents -------------------------------------------------------------------------------------

AppKit::MenuItem* TLOSAScriptTextView::buildTOCMenu(QMenu* menu, const QString& action, bool showAll)
{
    menu->clear();
    TOCModel* toc = mScriptModel ? mScriptModel->tocModel() : nullptr;
    if (!toc) {
        auto* item = new AppKit::MenuItem(TLPellamKitString(QStringLiteral("EmptyMenu"), QStringLiteral("<empty>")), QString(),
                                          {}, menu);
        item->setEnabled(false);
        menu->addAction(item);
        return nullptr;
    }
    return toc->BuildMenu(menu, SInt32(selectedRange().location), action, this, showAll);
}

void TLOSAScriptTextView::_doTOCSelection(QObject* sender)
{
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
    auto* item = qobject_cast<AppKit::MenuItem*>(sender);
    if (item && mScriptModel && mScriptModel->tocModel())
        mScriptModel->tocModel()->SelectEntry(item->representedObject(), this);
}

// --- Contextual menu ---------------------------------------------------------------------------------------

QMenu* TLOSAScriptTextView::menuForEvent(QPointF point)
{
    QMenu* menu = QVXTextView::menuForEvent(point);
    auto insertAt = [&](qsizetype index, QAction* action) {
        const QList<QAction*> actions = menu->actions();
        if (index < 0 || index >= actions.size())
            menu->addAction(action);
        else
            menu->insertAction(actions[index], action);
    };
    auto makeItem = [&](const QString& title, const QString& action) {
        auto* item = new AppKit::MenuItem(title, action, {}, menu);
        item->setTarget(this);
        QVXMenuKeysController::setKeyForMenuItem(item);
        connect(item, &QAction::triggered, item, [item] { item->performAction(); });
        return item;
    };
    auto separator = [&] {
        auto* action = new QAction(menu);
        action->setSeparator(true);
        return action;
    };
    // The table of contents after Select All.
    if (mScriptModel && mScriptModel->tocModel()) {
        qsizetype at = IndexAfter(menu, QStringLiteral("selectAll:"));
        QList<QAction*> added;
        added << separator();
        auto* gotoItem = new AppKit::MenuItem(TLPellamKitString(QStringLiteral("Goto"), QStringLiteral("Go To")), QString(), {}, menu);
        auto* submenu = new QMenu(menu);
        const bool all = QGuiApplication::keyboardModifiers() & (Qt::AltModifier | Qt::MetaModifier);
        mScriptModel->tocModel()->BuildMenu(submenu, SInt32(selectedRange().location), QStringLiteral("_doTOCSelection:"),
                                            this, all);
        gotoItem->setMenu(submenu);
        added << gotoItem;
        added << makeItem(TLPellamKitString(QStringLiteral("GotoNextHandler"), QStringLiteral("Next Handler")),
                          QStringLiteral("doGotoNextHandler:"));
        added << makeItem(TLPellamKitString(QStringLiteral("GotoPreviousHandler"), QStringLiteral("Previous Handler")),
                          QStringLiteral("doGotoPrevHandler:"));
        for (QAction* action : added)
            insertAt(at < 0 ? -1 : at++, action);
    }
    // The viewer and lookup after Uncomment (or where the editing items end).
    {
        qsizetype at = IndexAfter(menu, QStringLiteral("doUncomment:"));
        if (at < 0)
            at = IndexAfter(menu, QStringLiteral("selectAll:"));
        const QList<QAction*> added{separator(), makeItem(QStringLiteral("Open Viewer"), QStringLiteral("doOpenViewer:")),
                                    makeItem(QStringLiteral("Look Up Definition"), QStringLiteral("doFindDefinition:"))};
        for (QAction* action : added)
            insertAt(at < 0 ? -1 : at++, action);
    }
    // Show Breakpoints before Show Line Numbers.
    {
        const qsizetype after = IndexAfter(menu, QStringLiteral("doToggleShowLineNumbers:"));
        insertAt(after < 0 ? -1 : after - 1, makeItem(QStringLiteral("Show Breakpoints"), QStringLiteral("doToggleShowBreakpoints:")));
    }
    return menu;
}

// --- Validation --------------------------------------------------------------------------------------------

bool TLOSAScriptTextView::validateUserInterfaceItem(AppKit::ValidatedItem& item)
{
    const QString action = item.action();
    COSALanguage* language = mScriptModel ? mScriptModel->language() : nullptr;
    if (action == QLatin1String("doGotoLine:"))
        return mScriptModel && mScriptModel->paragraphCount() > 1;
    if (action == QLatin1String("doCheckSyntax:"))
        return mScriptModel && !mScriptModel->isCompiled();
    if (action == QLatin1String("doBalance:"))
        return language && language->SupportsBalance();
    if (action == QLatin1String("doComment:") || action == QLatin1String("doUncomment:"))
        return language && !language->GetCommentString().empty();
    if (action == QLatin1String("doFindDefinition:"))
        return selectedRange().length > 0;
    if (action == QLatin1String("doGotoNextHandler:") || action == QLatin1String("doGotoPrevHandler:"))
        return language && language->SupportsNextPrevTOCEntry();
    return QVXTextView::validateUserInterfaceItem(item);
}

bool TLOSAScriptTextView::validateMenuItem(AppKit::ValidatedItem& item)
{
    const QString action = item.action();
    if (action == QLatin1String("doToggleShowLineNumbers:")) {
        SetChecked(item, mShowLineNumbers);
        return true;
    }
    if (action == QLatin1String("doToggleShowBreakpoints:")) {
        SetChecked(item, mShowBreakpoints);
        return true;
    }
    if (action == QLatin1String("doToggleShowCodeCoverage:")) {
        SetChecked(item, mShowCodeCoverage);
        return true;
    }
    if (action == QLatin1String("doToggleBreakpoint:")) {
        const SInt32 paragraph = breakpointParagraph();
        if (paragraph < 0)
            return false;
        SetTitle(item, mScriptModel->paragraphBP(paragraph) == kParagraphNoBP ? QStringLiteral("Set Breakpoint")
                                                                               : QStringLiteral("Clear Breakpoint"));
        return true;
    }
    if (action == QLatin1String("doToggleTempBreakpoint:")) {
        const SInt32 paragraph = breakpointParagraph();
        return paragraph >= 0 && mScriptModel->paragraphBP(paragraph) == kParagraphNoBP;
    }
    if (action == QLatin1String("doExecuteToHere:"))
        return breakpointParagraph() >= 0;
    if (action == QLatin1String("doFindDefinition:")) {
        const QString selected = selectedString().trimmed();
        if (selected.isEmpty()) {
            SetTitle(item, TLPellamKitString(QStringLiteral("LookUpDefinition"), QStringLiteral("Look Up Definition")));
            return false;
        }
        SetTitle(item, TLPellamKitString(QStringLiteral("LookUpDefinitionX"), QStringLiteral("Look Up “%1”")).arg(selected));
        return true;
    }
    static const QStringList asInterface{QStringLiteral("doCheckSyntax:"), QStringLiteral("doBalance:"),
                                         QStringLiteral("doComment:"),     QStringLiteral("doUncomment:"),
                                         QStringLiteral("doGotoLine:"),    QStringLiteral("doGotoNextHandler:"),
                                         QStringLiteral("doGotoPrevHandler:")};
    if (asInterface.contains(action))
        return validateUserInterfaceItem(item);
    return QVXTextView::validateMenuItem(item);
}
