// A script document's run events: the events menus (the standard handler events and the
// history of events the document ran), the current run event shown in the event bar, and the
// commands that run the script's handler for an event.
#include "ScriptDocument/ScriptRunEvents.h"

#include "ScriptDocument/ScriptDocumentBase.h"

#include "Application/CurrentEventView.h"
#include "ScriptDocument/RunEvent.h"
#include "ScriptDocument/ScriptDocumentMenus.h"
#include "ScriptDocument/ScriptModel.h"

#include "languages/DebuggerComponentCalls.h"
#include "services/OSALock.h"

#include "MacToolboxLib/AEDescChecksum.h"
#include "MacToolboxLib/SendAppleEvent.h"
#include "MenuKeys/QVXMenuItemAdditions.h"
#include "PellamKit/Application/PellamApplication.h"

#include "AppKit/MainMenu.h"
#include "CarbonCore/FourCharCode.h"

#include "Foundation/CaughtFailure.h"

#include <QGuiApplication>
#include <QMenu>
#include <QToolButton>

namespace {

// The run tag passes without a lookup; another tag counts when HandlerEventForTag has an event
// class and ID for it. History items and Clear are meant to fall outside, so callers test
// kEventTagHistory by itself.
bool IsStandardTag(int tag)
{
    return tag == ScriptRunEvents::kEventTagRun || HandlerEventForTag(tag).has_value();
}

// A null item, or a QAction that is not an AppKit::MenuItem, gives 0, the same tag the Clear item
// is given in menuUpdateEventHistoryItem.
int TagOf(const QAction* item)
{
    const auto* menuItem = qobject_cast<const AppKit::MenuItem*>(item);
    return menuItem ? menuItem->tag() : 0;
}

// A null event is how this class writes the plain run: _eventForTag frees the event for
// kEventTagRun, and hasHandlerForEvent accepts a null one. A descriptor that has a type but no
// data counts as null too.
bool IsNullEvent(const AEDesc& event)
{
    return event.descriptorType == typeNull || !event.dataHandle;
}

// The class and ID attributes of an event; false when either cannot be read.
bool ReadEventCodes(const AEDesc& event, AEEventClass& eventClass, AEEventID& eventID)
{
    // The attributes are not asked of a null descriptor. Use the two codes only after a true
    // result: when the class is read but the ID is not, eventClass has been written already.
    if (IsNullEvent(event))
        return false;
    DescType type = 0;
    Size size = 0;
    return AEGetAttributePtr(&event, keyEventClassAttr, typeType, &type, &eventClass, sizeof eventClass, &size) == noErr
           && AEGetAttributePtr(&event, keyEventIDAttr, typeType, &type, &eventID, sizeof eventID, &size) == noErr;
}

// A parameterless event of the program to itself.
bool MakeSelfEvent(AEEventClass eventClass, AEEventID eventID, CAEDesc& event)
{
    // AECreateAppleEvent writes over the descriptor without disposing of what it held, so the old
    // event must go first or its data would leak.
    event.Free();
    return AECreateAppleEvent(eventClass, eventID, &QVX::GetSelfAddress(), kAutoGenerateReturnID, kAnyTransactionID,
                              &event) == noErr;
}

// queryKeyboardModifiers asks for the keys held at this moment, where keyboardModifiers would give
// the state left by the last event Qt received.
bool ShiftHeld()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

bool OptionKeyHeld()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}

QString ClearMenuTitle()
{
    return PellamLocalizedString(QStringLiteral("ClearMenu"), QStringLiteral("Application"),
                                 QStringLiteral("Clear Menu"));
}

// The name of the dynamic property in which a pop-up button keeps the position of its chosen item.
// selectEventsItem writes it and indexOfSelectedEventsItem reads it.
const char* const kSelectedItemProperty = "selectedEventsItem";

// Takes a menu's items out and lets them and the submenus it made for them go once control
// is back in the event loop: the item being chosen (Clear among them) may be the one that
// rebuilds its menu.
void EmptyMenu(QMenu* menu)
{
    // actions() returns a copy of the list, so taking items out does not disturb the loop.
    // Submenus and items that have another parent are removed from the menu but not deleted here.
    for (QAction* action : menu->actions()) {
        menu->removeAction(action);
        if (QMenu* submenu = action->menu(); submenu && submenu->parent() == menu)
            submenu->deleteLater();
        if (action->parent() == menu)
            action->deleteLater();
    }
}

// Goes down into submenus as well, so the items under Folder Actions and Digital Hub Actions get
// the same target as those at the top.
void TargetItems(QMenu* menu, QObject* target)
{
    for (QAction* action : menu->actions()) {
        if (auto* item = qobject_cast<AppKit::MenuItem*>(action))
            item->setTarget(target);
        if (action->menu())
            TargetItems(action->menu(), target);
    }
}

}  // namespace

ScriptRunEvents::ScriptRunEvents(ScriptDocumentBase& document) : m_document(document) {}

ScriptRunEvents::~ScriptRunEvents() = default;

// --- The events menus ----------------------------------------------------------------------------

void ScriptRunEvents::buildEventsMenuBase(QMenu* menu, const QString& action)
{
    // Appends to the menu without emptying it, and sets no target; _buildEventsMenu does both
    // around this call. The items share one action, so the tag alone tells the command which event
    // was chosen.
    AppKit::MainMenu& main = AppKit::MainMenu::shared();
    const auto add = [&](QMenu* into, const QString& title, int tag) { main.addItem(into, title, action)->setTag(tag); };
    add(menu, QStringLiteral("Run"), kEventTagRun);
    add(menu, QStringLiteral("Idle"), kEventTagIdle);
    add(menu, QStringLiteral("Quit"), kEventTagQuit);
    add(menu, QStringLiteral("Open..."), kEventTagOpen);
    add(menu, QStringLiteral("Reopen"), kEventTagReopen);
    menu->addSeparator();
    QMenu* folderActions = main.addSubmenu(menu, QStringLiteral("Folder Actions"));
    add(folderActions, QStringLiteral("Adding folder items to..."), kEventTagAddingItems);
    add(folderActions, QStringLiteral("Removing folder items from..."), kEventTagRemovingItems);
    add(folderActions, QStringLiteral("Opening folder..."), kEventTagOpeningFolder);
    add(folderActions, QStringLiteral("Closing folder window for..."), kEventTagClosingFolder);
    QMenu* digitalHub = main.addSubmenu(menu, QStringLiteral("Digital Hub Actions"));
    add(digitalHub, QStringLiteral("Blank CD appeared..."), kEventTagBlankCD);
    add(digitalHub, QStringLiteral("Blank DVD appeared..."), kEventTagBlankDVD);
    add(digitalHub, QStringLiteral("Music CD appeared..."), kEventTagMusicCD);
    add(digitalHub, QStringLiteral("Picture CD appeared..."), kEventTagPictureCD);
    add(digitalHub, QStringLiteral("Video DVD appeared..."), kEventTagVideoDVD);
}

// Makes the history at its first use. Readers that must not create it go through eventHistory,
// which answers with a shared empty list until then.
std::vector<std::shared_ptr<RunEvent>>& ScriptRunEvents::runEvents()
{
    if (!m_runEvents)
        m_runEvents = std::make_unique<std::vector<std::shared_ptr<RunEvent>>>();
    return *m_runEvents;
}

const std::vector<std::shared_ptr<RunEvent>>& ScriptRunEvents::eventHistory() const
{
    static const std::vector<std::shared_ptr<RunEvent>> kNone;
    return m_runEvents ? *m_runEvents : kNone;
}

// The pointer belongs to the history and must not be kept across doClearEventHistory. Null means
// that the item is no history item or that its entry is gone.
RunEvent* ScriptRunEvents::runEventForItem(const QAction* item) const
{
    const auto* menuItem = qobject_cast<const AppKit::MenuItem*>(item);
    if (!menuItem || menuItem->tag() != kEventTagHistory || !menuItem->representedObject().canConvert<RunEventItemRef>())
        return nullptr;
    // The item names its entry by place and serial: an item made before the history was
    // cleared (or changed) names nothing any more.
    const auto ref = menuItem->representedObject().value<RunEventItemRef>();
    // The place alone is not enough: after a clear, a new event can take place 0, and an old item
    // for place 0 would then run the wrong event. The differing serial rules that out.
    const auto& history = eventHistory();
    if (ref.index < 0 || size_t(ref.index) >= history.size() || history[size_t(ref.index)]->serial() != ref.serial)
        return nullptr;
    return history[size_t(ref.index)].get();
}

void ScriptRunEvents::setEventsPopUp(EventsPopUp which, QToolButton* button)
{
    static const char* const kActions[] = {"doExecuteWithEvent:", "doStepOverWithEvent:", "doStepIntoWithEvent:"};
    // The enumerator is used directly as an index, so EventsPopUp must keep the order of kActions:
    // execute, step over, step into. rebuildEventsPopUps relies on the same order in its own copy
    // of the list.
    const int slot = int(which);
    m_eventsPopUps[slot] = button;
    if (button)
        _buildEventsMenu(button, QString::fromLatin1(kActions[slot]));
}

QToolButton* ScriptRunEvents::eventsPopUp(EventsPopUp which) const
{
    return m_eventsPopUps[int(which)];
}

// Gives -1 for a null button and for one on which selectEventsItem has not yet set a choice.
int ScriptRunEvents::indexOfSelectedEventsItem(const QToolButton* button)
{
    if (!button)
        return -1;
    const QVariant index = button->property(kSelectedItemProperty);
    return index.isValid() ? index.toInt() : -1;
}

void ScriptRunEvents::selectEventsItem(QToolButton* button, int index)
{
    if (!button || !button->menu())
        return;
    // Positions count separators and submenus too, as they do in _currentRunEventIndex. A position
    // out of range, such as the -1 for an event not found in the menu, falls back to the first
    // item, Run.
    const QList<QAction*> items = button->menu()->actions();
    if (index < 0 || index >= items.size())
        index = 0;
    button->setProperty(kSelectedItemProperty, index);
    for (int i = 0; i < items.size(); ++i)
        if (auto* item = qobject_cast<AppKit::MenuItem*>(items[i]))
            item->setItemState(i == index ? AppKit::OnState : AppKit::OffState);
}

// Turns m_currentRunEvent into a position in this menu. A negative value is a standard event's tag
// and is searched for; zero or more is a place in the history. Submenus are not searched, so a tag
// found only there gives -1.
int ScriptRunEvents::_currentRunEventIndex(const QMenu* menu) const
{
    if (!menu)
        return -1;
    const QList<QAction*> items = menu->actions();
    const auto indexOfTag = [&](int tag) {
        for (int i = 0; i < items.size(); ++i)
            if (!items[i]->isSeparator() && TagOf(items[i]) == tag)
                return i;
        return -1;
    };
    if (m_currentRunEvent < 0)
        return indexOfTag(m_currentRunEvent);
    const int first = indexOfTag(kEventTagHistory);
    if (first < 0)
        return -1;
    // History items stand together in history order and share one tag, so the first one's position
    // plus the place gives the item. With the first at position 9 and m_currentRunEvent 2, the
    // result is 11. The bound covers a menu that holds fewer items than the place needs.
    const int index = first + m_currentRunEvent;
    return index < items.size() ? index : -1;
}

void ScriptRunEvents::_buildEventsMenu(QToolButton* button, const QString& action)
{
    if (!button)
        return;
    QMenu* menu = button->menu();
    if (!menu) {
        // setMenu does not take ownership, so the button is made the parent and the menu goes when
        // the button goes.
        menu = new QMenu(button);
        button->setMenu(menu);
    }
    // The position is worked out from the old items and so must be read before EmptyMenu. It still
    // fits afterwards because the base items come back in the same order and new history entries
    // are added at the end. A menu just made has no items and gives -1.
    const int selected = _currentRunEventIndex(menu);
    EmptyMenu(menu);
    buildEventsMenuBase(menu, action);
    const auto& history = eventHistory();
    if (!history.empty()) {
        AppKit::MainMenu& main = AppKit::MainMenu::shared();
        menu->addSeparator();
        for (size_t k = 0; k < history.size(); ++k) {
            AppKit::MenuItem* item = main.addItem(menu, QString::fromStdU16String(history[k]->GetSource()), action);
            item->setTag(kEventTagHistory);
            // The item carries place and serial instead of a pointer to the entry, so one that
            // outlives the history is refused by runEventForItem.
            item->setRepresentedObject(QVariant::fromValue(RunEventItemRef{int(k), history[k]->serial()}));
        }
        menu->addSeparator();
        main.addItem(menu, ClearMenuTitle(), QStringLiteral("doClearEventHistory:"));
    }
    // The window's pop-ups speak to their own document, wherever the focus is.
    TargetItems(menu, &m_document);
    selectEventsItem(button, selected > 0 ? selected : 0);
}

// Needed whenever the history changes, since the items themselves differ then. When just the
// current event changes, selectCurrentEventInPopUps moves the marks without making new items.
void ScriptRunEvents::rebuildEventsPopUps()
{
    static const char* const kActions[] = {"doExecuteWithEvent:", "doStepOverWithEvent:", "doStepIntoWithEvent:"};
    for (int slot = 0; slot < 3; ++slot)
        if (QToolButton* button = m_eventsPopUps[slot])
            _buildEventsMenu(button, QString::fromLatin1(kActions[slot]));
}

void ScriptRunEvents::selectCurrentEventInPopUps()
{
    for (const QPointer<QToolButton>& button : m_eventsPopUps)
        if (button)
            selectEventsItem(button, _currentRunEventIndex(button->menu()));
}

// --- Building events ---------------------------------------------------------------------------------

bool ScriptRunEvents::_eventForTag(int tag, CAEDesc& event, bool autoBreak)
{
    // True means that the event can be run at once. For the run tag that event is null, which
    // stands for the plain run.
    switch (tag) {
    case kEventTagRun:
        event.Free();
        return true;
    case kEventTagIdle:
    case -30:
        return MakeSelfEvent(FOUR_CHAR_CODE("misc"), FOUR_CHAR_CODE("idle"), event);
    case kEventTagQuit:
        return MakeSelfEvent(kCoreEventClass, kAEQuitApplication, event);
    case kEventTagReopen:
        return MakeSelfEvent(kCoreEventClass, kAEReopenApplication, event);
    case kEventTagOpen:
    case kEventTagOpeningFolder:
    case kEventTagClosingFolder:
    case kEventTagAddingItems:
    case kEventTagRemovingItems:
    case kEventTagBlankCD:
    case kEventTagBlankDVD:
    case kEventTagMusicCD:
    case kEventTagPictureCD:
    case kEventTagVideoDVD:
        // These events need items chosen first, so a panel is begun and the caller gets false and
        // runs nothing now. The auto-break wish is stored before the panel begins, because the
        // caller's own value is gone once this call returns.
        m_eventMenuAutoBreak = autoBreak;
        if (tag != kEventTagOpen)
            m_eventMenuTag = tag;
        beginEventPanel(tag, autoBreak);
        return false;
    case -31:
    case -32:
    case -33:
    case -40:
        // Recognised, but nothing the program can send: the event stays as it was.
        return false;
    default:
        event.Free();
        return false;
    }
}

bool ScriptRunEvents::_eventForMenu(const QAction* item, CAEDesc& event, bool autoBreak)
{
    // A document that cannot be debugged drops the auto-break wish here, before it can reach the
    // event panel.
    autoBreak = autoBreak && m_document.isDebuggable();
    if (TagOf(item) != kEventTagHistory)
        return _eventForTag(TagOf(item), event, autoBreak);
    RunEvent* entry = runEventForItem(item);
    if (!entry)
        return false;
    // Free comes first so that a history entry with a null event leaves a null event behind and
    // not the caller's former one. The caller gets its own copy, which does not depend on the
    // entry staying in the history.
    event.Free();
    if (!IsNullEvent(entry->event()))
        event.Copy(&entry->event());
    return true;
}

// Reads m_currentRunEvent the way _currentRunEventIndex does: negative for a tag, otherwise a
// place in the history. With three entries, 1 copies the second and 3 is refused. Whenever the
// result is false the event is left null.
bool ScriptRunEvents::_currentRunEvent(CAEDesc& event, bool autoBreak)
{
    if (m_currentRunEvent == kEventTagRun) {
        event.Free();
        return true;
    }
    if (m_currentRunEvent < 0) {
        if (_eventForTag(m_currentRunEvent, event, autoBreak))
            return true;
        event.Free();
        return false;
    }
    const auto& history = eventHistory();
    // The cast to size_t is sound only because negative values have been dealt with above; a tag
    // cast this way would become a huge number.
    if (size_t(m_currentRunEvent) < history.size()) {
        event.Free();
        const CAEDesc& stored = history[size_t(m_currentRunEvent)]->event();
        if (!IsNullEvent(stored))
            event.Copy(&stored);
        return true;
    }
    event.Free();
    return false;
}

// --- The current run event and the history -------------------------------------------------------

void ScriptRunEvents::showCurrentEventInBar()
{
    // The text stays empty for the plain run, whose event is null, and when no source can be made.
    // Auto-break is passed as false because the event is wanted for display and not for a run.
    QString text;
    try {
        CAEDesc event;
        if (_currentRunEvent(event, false) && !IsNullEvent(event)) {
            std::u16string source;
            if (RunEvent::MakeSource(m_document.m_model.get(), event, source))
                text = QString::fromStdU16String(source);
        }
    } catch (...) {
        // An exception leaves the bar empty; it does not reach the caller, so a failed display
        // cannot stop a command.
        text.clear();
    }
    if (m_currentEventView)
        m_currentEventView->setCurrentEvent(text);
}

void ScriptRunEvents::_setCurrentRunEvent(const AEDesc& event)
{
    // The plain run is the starting value and stays when the codes cannot be read or nothing
    // matches. Passing a null CAEDesc is therefore the way to reset the choice, as
    // doClearEventHistory does.
    m_currentRunEvent = kEventTagRun;
    AEEventClass eventClass = 0;
    AEEventID eventID = 0;
    bool show = false;
    if (ReadEventCodes(event, eventClass, eventID)) {
        if (eventClass == kCoreEventClass && eventID == kAEOpenApplication) {
            // The launch event runs the run handler: the plain run.
        } else if (eventClass == kCoreEventClass && eventID == kAEQuitApplication) {
            m_currentRunEvent = kEventTagQuit;
            show = true;
        } else if (eventClass == kCoreEventClass && eventID == kAEReopenApplication) {
            m_currentRunEvent = kEventTagReopen;
            show = true;
        } else if (eventClass == FOUR_CHAR_CODE("misc") && eventID == FOUR_CHAR_CODE("idle")) {
            m_currentRunEvent = kEventTagIdle;
            show = true;
        } else {
            try {
                // The second argument must be the same as in _addToEventHistory, or equal events
                // would get different checksums and not be found.
                const UInt32 checksum = CalculateAEDescChecksum(CAEDescReader(event), 0xFFFFFFFFu);
                const auto& history = runEvents();
                for (size_t k = 0; k < history.size(); ++k) {
                    const RunEvent& entry = *history[k];
                    if (entry.eventClass() == eventClass && entry.eventID() == eventID && entry.checksum() == checksum) {
                        // A place is kept, not a pointer. It holds because new entries are
                        // appended and the history is cleared only after the current event has
                        // been reset.
                        m_currentRunEvent = int(k);
                        show = true;
                        break;
                    }
                }
            } catch (...) {
                Foundation::LogCaughtFailure(QStringLiteral("The received event was not compared with the event history; it shows as none of them"));
            }
        }
    }
    if (show)
        showCurrentEventInBar();
    else if (m_currentEventView)
        m_currentEventView->setCurrentEvent(QString());
    // Comes last, since the marks in the pop-ups are worked out from the new m_currentRunEvent.
    selectCurrentEventInPopUps();
}

void ScriptRunEvents::_addToEventHistory(const AEDesc& event)
{
    try {
        AEEventClass eventClass = 0;
        AEEventID eventID = 0;
        // Events whose attributes cannot be read (the plain run among them) are not kept.
        if (!ReadEventCodes(event, eventClass, eventID))
            return;
        // The quit, reopen and idle events have items of their own in the menu, and the launch
        // event counts as the plain run, so keeping them would list them twice.
        if ((eventClass == kCoreEventClass
             && (eventID == kAEOpenApplication || eventID == kAEQuitApplication || eventID == kAEReopenApplication))
            || (eventClass == FOUR_CHAR_CODE("misc") && eventID == FOUR_CHAR_CODE("idle")))
            return;
        auto& history = runEvents();
        // Two events are the same entry when class, ID and checksum all agree. The same handler
        // called with other parameters normally gives another checksum and so another entry.
        const UInt32 checksum = CalculateAEDescChecksum(CAEDescReader(event), 0xFFFFFFFFu);
        for (const auto& entry : history)
            if (entry->eventClass() == eventClass && entry->eventID() == eventID && entry->checksum() == checksum)
                return;
        history.push_back(std::make_shared<RunEvent>(m_document.m_model.get(), event, eventClass, eventID, checksum));
    } catch (...) {
        // If the entry cannot be made, the history stays as it was and the pop-ups need no
        // rebuild. The run that brought the event is not disturbed.
        return;
    }
    rebuildEventsPopUps();
}

void ScriptRunEvents::doClearEventHistory()
{
    // The current event is reset while the history still exists; otherwise a place such as 2 would
    // be left pointing into an empty list. The pop-ups are rebuilt last, when both are up to date.
    _setCurrentRunEvent(CAEDesc());
    if (m_runEvents)
        m_runEvents->clear();
    rebuildEventsPopUps();
}

// Falls back to the plain run when the current event can be had but the script does not handle it.
// The plain run itself needs no handler and returns at once.
void ScriptRunEvents::forgetCurrentEventWithoutHandler()
{
    if (m_currentRunEvent == kEventTagRun)
        return;
    CAEDesc event;
    if (_currentRunEvent(event, false) && !hasHandlerForEvent(event))
        _setCurrentRunEvent(CAEDesc());
}

CurrentEventView* ScriptRunEvents::currentEventView() const
{
    return m_currentEventView;
}

void ScriptRunEvents::setCurrentEventView(CurrentEventView* view)
{
    m_currentEventView = view;
    // A bar that comes later shows the event that is current already.
    if (view)
        showCurrentEventInBar();
}

// --- The application's events menus ------------------------------------------------------------------

bool ScriptRunEvents::menuUpdateEventHistoryItem(QMenu* menu, QAction* item, int index, const QString& action,
                                                    int baseCount)
{
    // With baseCount 8 and two history entries, index 8 is a separator, 9 and 10 are the entries,
    // 11 is a separator and 12 is Clear. Standard items are recognised by tag before any position
    // is looked at. The result is true on every path.
    Q_UNUSED(menu);
    if (!item)
        return true;
    const bool stopped = m_document.isStopped();
    const int tag = TagOf(item);
    if (tag != kEventTagHistory && IsStandardTag(tag) && !item->isSeparator()) {
        item->setEnabled(stopped && hasHandlerForEventTag(tag));
        if (auto* menuItem = qobject_cast<AppKit::MenuItem*>(item))
            menuItem->setItemState(m_currentRunEvent == tag ? AppKit::OnState : AppKit::OffState);
        return true;
    }
    if (item->menu() || index < baseCount)
        return true;
    const auto& history = eventHistory();
    const int size = int(history.size());
    // This position is made a separator even with an empty history, so the caller must not ask for
    // it then; updateEventHistoryMenu leaves it out of its count.
    if (index == baseCount) {
        QVX::ConfigureAsSeparatorItem(item);
        return true;
    }
    // The place in the history, counted from the item after the first separator: index 9 with
    // baseCount 8 gives 0. Past the entries, size is the second separator and size + 1 is Clear.
    const int k = index - baseCount - 1;
    if (k > size + 1)
        return true;
    if (k == size) {
        QVX::ConfigureAsSeparatorItem(item);
        return true;
    }
    // The changes below go to the item this call returns, not to the one passed in.
    auto* menuItem = qobject_cast<AppKit::MenuItem*>(QVX::ConfigureAsNormalItem(item));
    if (!menuItem)
        return true;
    menuItem->setKeyEquivalent({});
    if (k == size + 1) {
        menuItem->setTitle(ClearMenuTitle());
        menuItem->setAction(QStringLiteral("doClearEventHistory:"));
        // Items are reused as the history grows and shrinks, so this one may have shown an entry
        // before. Tag, represented object and mark are reset, or Clear could still pass for a
        // history item.
        menuItem->setTag(0);
        menuItem->setRepresentedObject({});
        menuItem->setItemState(AppKit::OffState);
        menuItem->setEnabled(true);
        return true;
    }
    // The place is in range here: the index is beyond baseCount, and the cases from size upwards
    // have returned already.
    RunEvent& entry = *history[size_t(k)];
    menuItem->setTitle(QString::fromStdU16String(entry.GetSource()));
    menuItem->setAction(action);
    menuItem->setTag(kEventTagHistory);
    menuItem->setRepresentedObject(QVariant::fromValue(RunEventItemRef{k, entry.serial()}));
    // Greyed out unless the document is stopped and the script as it is now has a handler, since
    // an entry can outlast the handler it was run with.
    menuItem->setEnabled(stopped && hasHandlerForEvent(entry.event()));
    menuItem->setItemState(m_currentRunEvent == k ? AppKit::OnState : AppKit::OffState);
    return true;
}

void ScriptRunEvents::updateEventHistoryMenu(QMenu* menu, const QString& action, int baseCount)
{
    if (!menu)
        return;
    const auto& history = eventHistory();
    // The 3 stands for the two separators and Clear. Two entries after 8 base items make 13; with
    // no history the menu shrinks back to the base items.
    const int wanted = baseCount + (history.empty() ? 0 : int(history.size()) + 3);
    QList<QAction*> items = menu->actions();
    // Surplus items are taken from the end, so the base items keep their places. Those that remain
    // are given new contents below, whatever they showed before.
    while (items.size() > wanted) {
        QAction* last = items.takeLast();
        menu->removeAction(last);
        if (last->parent() == menu)
            last->deleteLater();
    }
    while (items.size() < wanted) {
        auto* blank = new AppKit::MenuItem(QString(), QString(), {}, menu);
        menu->addAction(blank);
        items << blank;
    }
    // The list is read again on each pass, and value() gives null for an index beyond its end,
    // which menuUpdateEventHistoryItem accepts.
    for (int index = 0; index < wanted; ++index)
        menuUpdateEventHistoryItem(menu, menu->actions().value(index), index, action, baseCount);
}

// Applies the same conditions that enable the items in menuUpdateEventHistoryItem; the two must
// stay in step. An item whose entry is gone cannot be run.
bool ScriptRunEvents::canRunEventItem(const QAction* item)
{
    if (!m_document.isStopped())
        return false;
    const int tag = TagOf(item);
    if (tag == kEventTagHistory) {
        RunEvent* entry = runEventForItem(item);
        return entry && hasHandlerForEvent(entry->event());
    }
    return IsStandardTag(tag) && hasHandlerForEventTag(tag);
}

// --- Handler queries -----------------------------------------------------------------------------------

bool ScriptRunEvents::hasHandlerForEventTag(int tag)
{
    // The plain run is allowed without asking the script. Open goes through hasOpenHandler, while
    // tags not named here are looked up by the class and ID from HandlerEventForTag.
    switch (tag) {
    case kEventTagRun:
        return true;
    case kEventTagIdle:
        return hasIdleHandler();
    case kEventTagQuit:
        return hasQuitHandler();
    case kEventTagOpen:
        return hasOpenHandler();
    default:
        break;
    }
    const std::optional<ScriptHandlerEvent> handled = HandlerEventForTag(tag);
    return handled && m_document.hasHandlerWithSuiteID(handled->eventClass, handled->eventID);
}

bool ScriptRunEvents::hasHandlerForEvent(const AEDesc& event)
{
    if (IsNullEvent(event))
        return true;
    // Without a script ID there is no compiled script to ask, so the component is not called.
    if (m_document.m_model->scriptID() == kOSANullScript)
        return false;
    try {
        // Held while the scripting component is asked, and released on leaving the block, by an
        // exception too. A failed query counts as no handler, so the item is disabled and no error
        // is shown.
        const SOSAThreadLocker locker;
        return m_document.m_model->compiledScript().HasHandler(&event);
    } catch (...) {
        return false;
    }
}

bool ScriptRunEvents::hasOpenHandler()
{
    // Follows the same path as hasHandlerForEvent: no script or a failed query means no open
    // handler.
    if (m_document.m_model->scriptID() == kOSANullScript)
        return false;
    try {
        const SOSAThreadLocker locker;
        return m_document.m_model->compiledScript().HasOpenHandler();
    } catch (...) {
        return false;
    }
}

bool ScriptRunEvents::hasQuitHandler()
{
    return m_document.hasHandlerWithSuiteID(kCoreEventClass, kAEQuitApplication);
}

bool ScriptRunEvents::hasIdleHandler()
{
    return m_document.hasHandlerWithSuiteID(FOUR_CHAR_CODE("misc"), FOUR_CHAR_CODE("idle"));
}

// --- Commands ------------------------------------------------------------------------------------------

void ScriptRunEvents::runWithEventItem(QObject* sender, bool autoBreak, bool tracing)
{
    if (!m_document.isStopped())
        return;
    // A sender that is a menu item names its event; with any other sender, or none, the current
    // event is used again.
    CAEDesc event;
    const auto* item = qobject_cast<const QAction*>(sender);
    const bool found = item ? _eventForMenu(item, event, autoBreak) : _currentRunEvent(event, autoBreak);
    // Also the way out when an event panel was begun: there is no event to run yet, and the
    // current event stays as it was.
    if (!found)
        return;
    // Set before the run starts, so that the bar and the pop-ups show this event while it runs,
    // and also when Shift keeps it from running.
    _setCurrentRunEvent(event);
    // Shift only chooses the event.
    if (!ShiftHeld())
        m_document.doExecuteEvent(event, autoBreak && m_document.isDebuggable(), tracing, false);
}

void ScriptRunEvents::doExecuteWithEvent(QObject* sender)
{
    // While paused, the command lets the waiting script go on and the sender's event is ignored.
    // Option turns tracing on for the rest; a run started from the stopped state is not traced by
    // this command.
    if (m_document.state() == kStatePaused) {
        m_document.runControl().continueScript(kDebuggerActionContinue, OptionKeyHeld());
        return;
    }
    runWithEventItem(sender, false, false);
}

void ScriptRunEvents::doTraceWithEvent(QObject* sender)
{
    // Tracing needs a debuggable document; without one the command becomes an ordinary run.
    if (!m_document.isDebuggable()) {
        doExecuteWithEvent(sender);
        return;
    }
    if (m_document.state() == kStatePaused) {
        m_document.runControl().setShowTraceSpeed(true);
        m_document.runControl().continueScript(kDebuggerActionContinue, true);
        return;
    }
    // runWithEventItem makes this test too, but it is needed here so that the trace speed control
    // is not shown for a command that does nothing.
    if (!m_document.isStopped())
        return;
    m_document.runControl().setShowTraceSpeed(true);
    runWithEventItem(sender, false, true);
}

// When stopped, this starts a run with auto-break on, just as doStepOverWithEvent does. The two
// differ once the script is paused, in the action handed to continueScript.
void ScriptRunEvents::doStepIntoWithEvent(QObject* sender)
{
    if (m_document.state() == kStatePaused) {
        m_document.runControl().continueScript(kDebuggerActionStepInto, OptionKeyHeld());
        return;
    }
    runWithEventItem(sender, true, OptionKeyHeld());
}

void ScriptRunEvents::doStepOverWithEvent(QObject* sender)
{
    // The paused case must come first: runWithEventItem returns at once unless the document is
    // stopped, so a step during a pause would otherwise be lost.
    if (m_document.state() == kStatePaused) {
        m_document.runControl().continueScript(kDebuggerActionStepOver, OptionKeyHeld());
        return;
    }
    runWithEventItem(sender, true, OptionKeyHeld());
}
