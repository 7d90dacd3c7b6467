/*
 * Puts the document between the user and the script editor's text view: edits, breakpoint
 * commands, menu validation and redo go to the document first, and the base class handles what it
 * leaves over. The menu built here names its commands by action strings, and the same strings
 * decide in validation which commands the document rules on. The document is held in a QPointer,
 * which turns null once the document is destroyed; the text view then falls back to the base
 * class. The outer view creates the text view through a virtual factory, so its setup has to wait
 * until its own constructor runs.
 */
#include "ScriptDocument/XTLOSAScriptView.h"

#include "ScriptDocument/ScriptDocumentBase.h"

#include "ScriptEditor/TLOSAResponder.h"

#include "AppKit/MainMenu.h"
#include "AppKit/Sheets.h"
#include "MenuKeys/QVXMenuKeysController.h"

#include <QKeyEvent>
#include <QMenu>

XTLOSAScriptTextView::XTLOSAScriptTextView(ScriptDocumentBase* document, TLOSAScriptModel* model, QWidget* gutterView,
                                           QWidget* parent)
    : TLOSAScriptTextView(model, gutterView, parent), mDocument(document)
{
}

bool XTLOSAScriptTextView::shouldChangeTextInRange(AppKit::TextRange range, const QString& replacement)
{
    if (mDocument && !mDocument->isStopped())
        return false;
    return TLOSAScriptTextView::shouldChangeTextInRange(range, replacement);
}

QMenu* XTLOSAScriptTextView::menuForEvent(QPointF point)
{
    QMenu* menu = TLOSAScriptTextView::menuForEvent(point);
    // Stays null if the menu has no such item; insertAction then appends at the end.
    QAction* before = nullptr;
    for (QAction* action : menu->actions())
        if (auto* item = qobject_cast<AppKit::MenuItem*>(action); item && item->action() == QLatin1String("doToggleShowBreakpoints:"))
            before = action;
    // Each item goes in front of the same action, so the items appear in the order of the calls
    // below. The menu is their parent and deletes them.
    auto add = [&](const QString& title, const QString& action, QObject* target) {
        auto* item = new AppKit::MenuItem(title, action, {}, menu);
        // The document answers the run commands through the responder chain.
        item->setTarget(target);
        QVXMenuKeysController::setKeyForMenuItem(item);
        menu->insertAction(before, item);
    };
    add(QStringLiteral("Set Breakpoint"), QStringLiteral("doToggleBreakpoint:"), this);
    add(QStringLiteral("Set Temporary Breakpoint"), QStringLiteral("doToggleTempBreakpoint:"), this);
    add(QStringLiteral("Clear All Breakpoints"), QStringLiteral("doClearAllBreakpoints:"), nullptr);
    add(QStringLiteral("Execute To Here"), QStringLiteral("doExecuteToHere:"), this);
    add(QStringLiteral("Trace To Here"), QStringLiteral("doTraceToHere:"), nullptr);
    auto* separator = new QAction(menu);
    separator->setSeparator(true);
    menu->insertAction(before, separator);
    return menu;
}

void XTLOSAScriptTextView::doCheckSyntax(QObject* sender)
{
    if (scriptModel() && !scriptModel()->compileScriptSource())
        TLTryToPerform(this, QStringLiteral("doGotoLastError:"), sender);
}

void XTLOSAScriptTextView::doToggleBreakpoint(QObject* sender)
{
    if (mDocument)
        mDocument->doToggleBreakpoint(sender);
    else
        TLOSAScriptTextView::doToggleBreakpoint(sender);
}

void XTLOSAScriptTextView::doToggleTempBreakpoint(QObject* sender)
{
    if (mDocument)
        mDocument->doToggleTempBreakpoint(sender);
    else
        TLOSAScriptTextView::doToggleTempBreakpoint(sender);
}

void XTLOSAScriptTextView::doExecuteToHere(QObject* sender)
{
    if (mDocument)
        mDocument->doExecuteToHere(sender);
    else
        TLOSAScriptTextView::doExecuteToHere(sender);
}

// Returns true if the document has settled the matter, and only then is verdict written. On false
// the caller must ask the base class.
bool XTLOSAScriptTextView::documentDecides(AppKit::ValidatedItem& item, bool* verdict)
{
    if (!mDocument)
        return false;
    // A sheet on the window disables every command, before the kind of command is looked at.
    if (AppKit::AttachedSheet(window())) {
        *verdict = false;
        return true;
    }
    // The view can compile, set breakpoints and run to a line by itself; whether that is allowed
    // now (run state, debugging on, the language's support) is the document's to say.
    static const QStringList runCommands{QStringLiteral("doCheckSyntax:"), QStringLiteral("doToggleBreakpoint:"),
                                         QStringLiteral("doToggleTempBreakpoint:"), QStringLiteral("doExecuteToHere:")};
    if (!runCommands.contains(item.action()))
        return false;
    *verdict = mDocument->validateMenuItem(item);
    return true;
}

// Shares its rules with validateUserInterfaceItem through documentDecides, so both ways of
// validating give the document the same say.
bool XTLOSAScriptTextView::validateMenuItem(AppKit::ValidatedItem& item)
{
    bool verdict = false;
    if (documentDecides(item, &verdict))
        return verdict;
    return TLOSAScriptTextView::validateMenuItem(item);
}

bool XTLOSAScriptTextView::validateUserInterfaceItem(AppKit::ValidatedItem& item)
{
    bool verdict = false;
    if (documentDecides(item, &verdict))
        return verdict;
    return TLOSAScriptTextView::validateUserInterfaceItem(item);
}

void XTLOSAScriptTextView::redo()
{
    // True means the document has done the redo by checking the script again; a redo of the text
    // must not follow it.
    if (mDocument && mDocument->compiling().redoCheckSyntax())
        return;
    TLOSAScriptTextView::redo();
}

void XTLOSAScriptTextView::keyPressEvent(QKeyEvent* event)
{
    // Any key clears the tooltip, even one that changes nothing, since the text or caret it refers
    // to may be about to move.
    TLOSATooltip::instance()->clearTooltip(true);
    // Returns before the base class sees the key, or the editor underneath could redo a second
    // time.
    if (event->matches(QKeySequence::Redo)) {
        redo();
        event->accept();
        return;
    }
    // The paste key pastes as the Paste command does (object references become script text),
    // not through the editor's own key binding.
    if (event->matches(QKeySequence::Paste)) {
        paste();
        event->accept();
        return;
    }
    TLOSAScriptTextView::keyPressEvent(event);
}

XTLOSAScriptView::XTLOSAScriptView(ScriptDocumentBase* document, QWidget* parent)
    : TLOSAScriptView(parent, DeferSetup), mDocument(document)
{
    // DeferSetup leaves this call to us. During the base constructor a virtual call wouldn't reach
    // makeScriptTextView of this class, and mDocument, which it passes on, wouldn't be set yet.
    setupView();
}

TLOSAScriptTextView* XTLOSAScriptView::makeScriptTextView(TLOSAScriptModel* model, QWidget* gutter)
{
    return new XTLOSAScriptTextView(mDocument, model, gutter);
}

#include "moc_XTLOSAScriptView.cpp"
