// The script text view's commands, its additions to the kit's contextual menu, the validation
// of its items, the table-of-contents menu and the view options kept in its state.

#include "ScriptEditor/TLOSAScriptTextView.h"

#include "ScriptEditor/TLOSAResponder.h"
#include "ScriptEditor/TLOSAScriptGotoLineController.h"
#include "ScriptEditor/TLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptStrings.h"
#include "ScriptEditor/TOCModel.h"

#include "QVXTextEditor/QVXClippingsMenuController.h"

#include "languages/AppleScriptHandlerNavigation.h"
#include "languages/ApplicationModel.h"
#include "languages/COSALanguage.h"

#include "AppKit/Application.h"
#include "AppKit/MainMenu.h"
#include "CocoaAdditions/QVXDictionaryAdditions.h"
#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/DisplayNameOr.h"
#include "MacToolboxLib/SendAppleEvent.h"
#include "MenuKeys/QVXMenuKeysController.h"

#include "AppleEvents/AEConstants.h"
#include "AppleEvents/AESend.h"

#include "Foundation/CaughtFailure.h"

#include <QAction>
#include <QCollator>
#include <QGuiApplication>
#include <QMenu>

#include <algorithm>
#include <cstring>

using AppKit::TextRange;

namespace {

// Handler navigation moves this view's selection.
class TextViewNavigation : public HandlerNavigationView {
public:
    // The view is a plain pointer that this object does not own. handlerNavigationView() stores
    // the object in the view's own mNavigation, so a caller must not keep it beyond the life of
    // the view.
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

// Shows an option's state during validation. An item whose object is not a QAction is left alone,
// since the cast then gives null. The action is made checkable because Qt shows a check mark on no
// other kind.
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
    // Separators and plain actions count towards the index too, so it fits QMenu::actions(). A
    // match at index 3 gives 4, which may equal the size of the list; insertAt in menuForEvent
    // then appends. The first match wins.
    const QList<QAction*> actions = menu->actions();
    for (qsizetype i = 0; i < actions.size(); ++i)
        if (auto* item = qobject_cast<AppKit::MenuItem*>(actions[i]); item && item->action() == action)
            return i + 1;
    return -1;
}

// One lookup shared by all script views, empty until setDefinitionLookup fills it. As a static
// inside a function it is built at first use, so it can be set even while other files' statics are
// still being made.
TLOSAScriptTextView::DefinitionLookup& DefinitionLookupHook()
{
    static TLOSAScriptTextView::DefinitionLookup lookup;
    return lookup;
}

// Shared by all views in the same way. While it is empty, menuForEvent falls back to
// fillPasteTellMenuWithKnownApplications; a builder set here replaces that list and does not add
// to it.
TLOSAScriptTextView::PasteTellMenuBuilder& PasteTellMenuBuilderHook()
{
    static TLOSAScriptTextView::PasteTellMenuBuilder builder;
    return builder;
}

void Beep()
{
    if (auto* application = AppKit::Application::shared())
        application->beep();
}

}  // namespace

void TLOSAScriptTextView::setDefinitionLookup(DefinitionLookup lookup)
{
    DefinitionLookupHook() = std::move(lookup);
}

void TLOSAScriptTextView::setPasteTellMenuBuilder(PasteTellMenuBuilder builder)
{
    PasteTellMenuBuilderHook() = std::move(builder);
}

// Works in two passes, gathering names and references first so that they can be sorted before an
// item is made. The menu is not cleared, so a caller that fills the same one again must clear it
// first.
void TLOSAScriptTextView::fillPasteTellMenuWithKnownApplications(QMenu* menu)
{
    struct Known {
        QString name;
        QByteArray reference;
    };
    std::vector<Known> known;
    for (const auto& [file, dictionary] : gApplicationModel.GetKnownApplications()) {
        (void)dictionary;
        const TCLString display = file.GetDisplayName();
        QString name = QString::fromStdU16String(display);
        // The suffix goes before the test for an empty name: "Editor.APP" becomes "Editor", while
        // a bare ".app" becomes empty and is skipped.
        if (name.endsWith(QLatin1String(".app"), Qt::CaseInsensitive))
            name.chop(4);
        if (name.isEmpty())
            continue;
        // The bytes of the FSRef are copied, so the menu item does not depend on the file object
        // of this loop. Whatever handles doPasteAppTell: gets exactly sizeof(FSRef) bytes and has
        // to read them back as that structure.
        known.push_back({name, QByteArray(reinterpret_cast<const char*>(static_cast<const FSRef*>(&file)), sizeof(FSRef))});
    }
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Numeric mode puts "Tool 2" before "Tool 10", and case does not matter. Names that compare
    // equal keep the order in which they were gathered, because the sort is stable.
    std::stable_sort(known.begin(), known.end(), [&](const Known& a, const Known& b) { return collator.compare(a.name, b.name) < 0; });
    for (const Known& application : known) {
        auto* item = new AppKit::MenuItem(application.name, QStringLiteral("doPasteAppTell:"), {}, menu);
        item->setRepresentedObject(application.reference);
        menu->addAction(item);
    }
    if (known.empty()) {
        // A disabled placeholder without an action, so that the submenu still shows something when
        // no application is known.
        auto* item = new AppKit::MenuItem(TLPellamKitString(QStringLiteral("EmptyMenu"), QStringLiteral("<empty>")), QString(), {}, menu);
        item->setEnabled(false);
        menu->addAction(item);
    }
}

// Made at the first request and reused afterwards. The const_casts let a const getter fill its
// cache. The view keeps ownership, so the caller must not delete the result.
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
    // A missing key, or a value of another type than bool, turns line numbers off instead of
    // keeping the current setting. State written without this key therefore restores the same way
    // as a stored false.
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

// Gives the paragraph that the breakpoint commands act on, or -1 without a model or where the
// paragraph cannot hold a breakpoint. Callers rely on this: a result of 0 or more also proves that
// mScriptModel is set, so they use it without another check.
SInt32 TLOSAScriptTextView::breakpointParagraph() const
{
    if (!mScriptModel)
        return -1;
    // The start of the selection decides. A selection from offset 120 to 300 gives the paragraph
    // that holds offset 120, however many paragraphs it covers.
    const SInt32 paragraph = mScriptModel->offsetToParagraph(SInt32(selectedRange().location));
    return mScriptModel->paragraphCanBeBP(paragraph) ? paragraph : -1;
}

void TLOSAScriptTextView::doToggleBreakpoint(QObject*)
{
    const SInt32 paragraph = breakpointParagraph();
    if (paragraph < 0)
        return;
    // Any existing breakpoint is cleared, a temporary one included; a temporary breakpoint is not
    // turned into a lasting one by a single call.
    mScriptModel->setParagraphBP(paragraph, mScriptModel->paragraphBP(paragraph) == kParagraphNoBP ? kParagraphBP : kParagraphNoBP);
}

void TLOSAScriptTextView::doToggleTempBreakpoint(QObject*)
{
    const SInt32 paragraph = breakpointParagraph();
    if (paragraph < 0)
        return;
    // Clears a breakpoint of either kind, as above. Through a validated menu item this just sets
    // one, since validateMenuItem disables the item where a breakpoint exists.
    mScriptModel->setParagraphBP(paragraph,
                                 mScriptModel->paragraphBP(paragraph) == kParagraphNoBP ? kParagraphTempBP : kParagraphNoBP);
}

void TLOSAScriptTextView::doExecuteToHere(QObject*)
{
    const SInt32 paragraph = breakpointParagraph();
    if (paragraph < 0)
        return;
    // An existing breakpoint already stops the run here, so it is kept; overwriting it would turn
    // a lasting breakpoint into a temporary one.
    if (mScriptModel->paragraphBP(paragraph) == kParagraphNoBP)
        mScriptModel->setParagraphBP(paragraph, kParagraphTempBP);
    // The breakpoint has to be in place before the run is asked for, or the script could pass this
    // paragraph before it is set.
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

void TLOSAScriptTextView::doFindDefinition(QObject*)
{
    // Without a selection or an installed lookup there is nothing to do, and the beep tells the
    // user so. Validation looks at the selection alone, so a missing lookup is noticed here.
    if (selectedRange().length == 0 || !DefinitionLookupHook()) {
        Beep();
        return;
    }
    DefinitionLookupHook()(this);
}

// Finds the application file that the tell block around the selection addresses. The reference is
// meaningful only after a result of true; both callers pass an uninitialised FSRef and read it in
// that case alone.
bool TLOSAScriptTextView::tellContextApplicationFile(FSRef& application) const
{
    COSALanguage* language = mScriptModel ? mScriptModel->language() : nullptr;
    if (!language)
        return false;
    try {
        const TextRange range = selectedRange();
        CAEDesc target;
        CAEDesc object;
        language->GetTellContext(mScriptModel, int(range.location), int(range.location + range.length), false, target, object);
        // An empty target means the selection has no tell context. It is ruled out here, before
        // applicationFileOf tries to turn the target into a file.
        if (target.descriptorType == typeNull || !target.dataHandle)
            return false;
        return applicationFileOf(target, application);
    } catch (...) {
        // No tell context, an application that is not a file, or the evaluation was refused.
        return false;
    }
}

void TLOSAScriptTextView::doOpenSelection(QObject*)
{
    FSRef application;
    if (!tellContextApplicationFile(application))
        return;
    try {
        CAEDesc file;
        file.Set(typeFSRef, &application, Size(sizeof application));
        const QVX::CAEParameter direct(keyDirectObject, &file);
        // The application file is sent to this program itself as an ordinary open documents event,
        // so the dictionary opens by the same route as any document. No reply is asked for, so
        // this code learns nothing of how the opening went.
        QVX::SendEventToAnother(QVX::GetSelfAddress(), kAENoReply, kCoreEventClass, kAEOpenDocuments, &direct);
    } catch (...) {
        // Opening the dictionary is a convenience; a failure ends the command quietly.
        Foundation::LogCaughtFailure(QStringLiteral("The tell target's dictionary was not opened"));
    }
}

void TLOSAScriptTextView::doCheckSyntax(QObject*)
{
    if (mScriptModel)
        mScriptModel->compileScriptSource();
}

// --- Table of contents -------------------------------------------------------------------------------------

AppKit::MenuItem* TLOSAScriptTextView::buildTOCMenu(QMenu* menu, const QString& action, bool showAll)
{
    // Clearing first lets the same menu be refilled each time it opens, without doubled entries.
    menu->clear();
    TOCModel* toc = mScriptModel ? mScriptModel->tocModel() : nullptr;
    if (!toc) {
        auto* item = new AppKit::MenuItem(TLPellamKitString(QStringLiteral("EmptyMenu"), QStringLiteral("<empty>")), QString(),
                                          {}, menu);
        item->setEnabled(false);
        menu->addAction(item);
        return nullptr;
    }
    // The start of the selection is passed as the current position, and the result is whatever
    // item BuildMenu returns. A caller must expect null too, as the branch above returns it when
    // there is no table of contents.
    return toc->BuildMenu(menu, SInt32(selectedRange().location), action, this, showAll);
}

void TLOSAScriptTextView::_doTOCSelection(QObject* sender)
{
    // Takes the focus back when the choice was made from a control that holds it, so that typing
    // goes on in the script at the chosen entry.
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
    auto* item = qobject_cast<AppKit::MenuItem*>(sender);
    // The represented object of the menu item identifies the entry. A sender that is not such an
    // item moves the focus and nothing else.
    if (item && mScriptModel && mScriptModel->tocModel())
        mScriptModel->tocModel()->SelectEntry(item->representedObject(), this);
}

// --- Contextual menu ---------------------------------------------------------------------------------------

QMenu* TLOSAScriptTextView::menuForEvent(QPointF point)
{
    QMenu* menu = QVXTextView::menuForEvent(point);
    // Reads the list of actions anew at each call, because every insertion shifts the items behind
    // it. An index of -1, or one past the last item, appends.
    auto insertAt = [&](qsizetype index, QAction* action) {
        const QList<QAction*> actions = menu->actions();
        if (index < 0 || index >= actions.size())
            menu->addAction(action);
        else
            menu->insertAction(actions[index], action);
    };
    // The target is this view, so the command is meant for the pane that was clicked and not for
    // whichever one happens to have the focus.
    auto makeItem = [&](const QString& title, const QString& action) {
        auto* item = new AppKit::MenuItem(title, action, {}, menu);
        item->setTarget(this);
        QVXMenuKeysController::setKeyForMenuItem(item);
        // The item sends its action when triggered.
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
        // The modifiers are read once, while the menu is being built; pressing a key after it has
        // opened does not change which entries it lists.
        const bool all = QGuiApplication::keyboardModifiers() & (Qt::AltModifier | Qt::MetaModifier);
        mScriptModel->tocModel()->BuildMenu(submenu, SInt32(selectedRange().location), QStringLiteral("_doTOCSelection:"),
                                            this, all);
        gotoItem->setMenu(submenu);
        added << gotoItem;
        added << makeItem(TLPellamKitString(QStringLiteral("GotoNextHandler"), QStringLiteral("Next Handler")),
                          QStringLiteral("doGotoNextHandler:"));
        added << makeItem(TLPellamKitString(QStringLiteral("GotoPreviousHandler"), QStringLiteral("Previous Handler")),
                          QStringLiteral("doGotoPrevHandler:"));
        // The index moves on with each insertion, which keeps the order of the list. With Select
        // All at index 5, the separator goes to 6, Go To to 7, Next Handler to 8 and Previous
        // Handler to 9. Without Select All, at stays negative and all four are appended in order.
        for (QAction* action : added)
            insertAt(at < 0 ? -1 : at++, action);
    }
    // The viewer and lookup after Uncomment (or where the editing items end).
    {
        // Searched anew, as the group above may have shifted the items. When Select All serves as
        // the anchor, these items land between it and the table of contents group inserted before.
        qsizetype at = IndexAfter(menu, QStringLiteral("doUncomment:"));
        if (at < 0)
            at = IndexAfter(menu, QStringLiteral("selectAll:"));
        const QList<QAction*> added{separator(), makeItem(QStringLiteral("Open Viewer"), QStringLiteral("doOpenViewer:")),
                                    makeItem(QStringLiteral("Look Up Definition"), QStringLiteral("doFindDefinition:"))};
        for (QAction* action : added)
            insertAt(at < 0 ? -1 : at++, action);
    }
    // Paste Tell and Paste Clipping after Paste As String Literal (an editable view only).
    if (const qsizetype at = IndexAfter(menu, QStringLiteral("doPasteAsStringLiteral:")); at >= 0) {
        // The index already points behind the anchor: with Paste As String Literal at 8, Paste
        // Tell goes to 9 and Paste Clipping, if there is one, to 10.
        qsizetype next = at;
        auto* pasteTell = new AppKit::MenuItem(QStringLiteral("Paste Tell"), QString(), {}, menu);
        auto* tellMenu = new QMenu(QStringLiteral("Paste Tell"), menu);
        if (PasteTellMenuBuilderHook())
            PasteTellMenuBuilderHook()(tellMenu);
        else
            fillPasteTellMenuWithKnownApplications(tellMenu);
        pasteTell->setMenu(tellMenu);
        pasteTell->setEnabled(true);
        insertAt(next++, pasteTell);
        QVXClippingsMenuController* clippings = QVXClippingsMenuController::controller();
        // Without a clippings controller or its root menu the item is left out altogether, so no
        // entry with an empty submenu appears.
        if (clippings && clippings->rootMenu()) {
            // The Clippings menu itself, under another title and without its image.
            auto* pasteClipping = new AppKit::MenuItem(QStringLiteral("Paste Clipping"), QString(), {}, menu);
            pasteClipping->setMenu(clippings->rootMenu());
            pasteClipping->setIcon(QIcon());
            pasteClipping->setEnabled(true);
            insertAt(next++, pasteClipping);
        }
    }
    // Show Breakpoints before Show Line Numbers.
    {
        const qsizetype after = IndexAfter(menu, QStringLiteral("doToggleShowLineNumbers:"));
        // IndexAfter gives the place behind Show Line Numbers, so one less is the place of that
        // item itself, and inserting there puts the new item in front of it. For an item at 12,
        // after is 13 and the insertion is at 12.
        insertAt(after < 0 ? -1 : after - 1, makeItem(QStringLiteral("Show Breakpoints"), QStringLiteral("doToggleShowBreakpoints:")));
    }
    return menu;
}

// --- Validation --------------------------------------------------------------------------------------------

bool TLOSAScriptTextView::validateUserInterfaceItem(AppKit::ValidatedItem& item)
{
    const QString action = item.action();
    // Null without a model or a language; the tests below check it first, so the commands that
    // depend on the language are then disabled.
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

// Handles the items whose check mark or title follows the state of the view, hands a fixed list to
// validateUserInterfaceItem, and leaves the rest to the base class. Titles are set during
// validation, so they are as current as the last validation.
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
        // The title follows doToggleBreakpoint: it offers to clear whenever any kind of breakpoint
        // is there, a temporary one included.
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
        // Trimmed for both the test and the title: a selection of "  count " gives Look Up
        // “count”, while one of spaces alone disables the item and restores the plain title.
        const QString selected = selectedString().trimmed();
        if (selected.isEmpty()) {
            SetTitle(item, TLPellamKitString(QStringLiteral("LookUpDefinition"), QStringLiteral("Look Up Definition")));
            return false;
        }
        SetTitle(item, TLPellamKitString(QStringLiteral("LookUpDefinitionX"), QStringLiteral("Look Up “%1”")).arg(selected));
        return true;
    }
    if (action == QLatin1String("doOpenSelection:")) {
        FSRef application;
        // Runs the same search as doOpenSelection, so the title names the application whose
        // dictionary the command would open. An application without a display name counts as none.
        if (tellContextApplicationFile(application)) {
            const QString name = DisplayNameOr(CFileSpec(application), QString());
            if (!name.isEmpty()) {
                SetTitle(item, TLPellamKitString(QStringLiteral("OpenXDictionary"), QStringLiteral("Open “%1” Dictionary")).arg(name));
                return true;
            }
        }
        // The general title is set again so that the name of an application found earlier does not
        // stay on the disabled item.
        SetTitle(item, TLPellamKitString(QStringLiteral("OpenSelection"), QStringLiteral("Open Selection")));
        return false;
    }
    // These actions need no title or check mark, so both kinds of validation share one answer. An
    // action given a new branch in validateUserInterfaceItem must be added here as well, or it
    // goes to the base class's menu validation instead.
    static const QStringList asInterface{QStringLiteral("doCheckSyntax:"), QStringLiteral("doBalance:"),
                                         QStringLiteral("doComment:"),     QStringLiteral("doUncomment:"),
                                         QStringLiteral("doGotoLine:"),    QStringLiteral("doGotoNextHandler:"),
                                         QStringLiteral("doGotoPrevHandler:")};
    if (asInterface.contains(action))
        return validateUserInterfaceItem(item);
    return QVXTextView::validateMenuItem(item);
}
