/*
 * Keeps one log window in step with the open script documents. Tab strip, view stack and the
 * hashes mDocuments and mViews share one key, the document's documentObject(), so a selected tab
 * leads through eventLogDocument() to a document and through eventLogView() to its log. Adding,
 * removing and selecting tabs end in validateToolbarItems(), which copies the current view's
 * settings into the pop-ups. Log settings act on the current view, while run commands are passed
 * to the document's object by slot name. The controller is created through instance(), and closing
 * the window detaches the documents before the controller is deleted.
 */
#include "EventLogViewer.h"

#include "AppKit/Application.h"
#include "AppKit/MainMenu.h"
#include "AppKit/PrintInfo.h"
#include "AppKit/PrintOperation.h"
#include "AppKit/WindowController.h"
#include "AppKit/Document.h"
#include "Foundation/NotificationCenter.h"

#include <QComboBox>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include <memory>

namespace {

// The current viewer, or null. It is cleared as soon as the window closes, before the old
// controller is deleted, so for a while an old and a new viewer can both exist.
EventLogViewer* sInstance = nullptr;

// These identifiers tie the toolbar code together. A new button needs one here, a row in kItems
// and a place in toolbarAllowedItemIdentifiers; if it has to be disabled at times, it also needs a
// case in validateToolbarItem.
const QString kToolbarIdentifier = QStringLiteral("EventLogViewer.toolbar2");
const QString kClearItem = QStringLiteral("eventLogViewer.clear");
const QString kFormatItem = QStringLiteral("eventLogViewer.format");
const QString kLoggingItem = QStringLiteral("eventLogViewer.logging");
const QString kPrettyPrintItem = QStringLiteral("eventLogViewer.togglePrettyPrint");
const QString kAppendLogItem = QStringLiteral("eventLogViewer.toggleAppendLog");
const QString kRunItem = QStringLiteral("scriptDocumentToolbar.run");
const QString kStopItem = QStringLiteral("scriptDocumentToolbar.stop");
const QString kPauseItem = QStringLiteral("scriptDocumentToolbar.pause");
const QString kStepIntoItem = QStringLiteral("scriptDocumentToolbar.stepInto");
const QString kStepOverItem = QStringLiteral("scriptDocumentToolbar.stepOver");
const QString kStepOutItem = QStringLiteral("scriptDocumentToolbar.stepOut");

// One row per plain button. The identifier is a reference to one of the constants above, so those
// must outlive the table. A null paletteLabel means that the label serves in both places.
struct ItemSpec {
    const QString& identifier;
    const char* label;
    const char* paletteLabel;
    const char* image;
    const char* action;
    const char* toolTip;
};

// The two pop-up items are missing here because toolbarItemForItemIdentifier builds them
// separately. For the two toggles, label and image are just the starting state, which
// updateToggleItem replaces.
const ItemSpec kItems[] = {
    {kClearItem, "Clear", "Clear Log", "ClearLog", "delete:", "Clear the Apple Event log."},
    {kPrettyPrintItem, "Pretty Print", nullptr, "PrettyPrint", "doTogglePrettyPrint:",
     "Toggle Apple Event pretty printing on and off."},
    {kAppendLogItem, "Append To Log", nullptr, "AppendLog", "doToggleAppendLog:",
     "Toggle between appending to or clearing the Apple Event when a script runs."},
    {kRunItem, "Execute", nullptr, "Run", "doExecute:", "Begin or continue executing."},
    {kStopItem, "Stop", nullptr, "Stop", "doStop:", "Stop running or recording."},
    {kPauseItem, "Pause", nullptr, "Pause", "doPause:", "Pause execution at the next statement."},
    {kStepIntoItem, "Step Into", nullptr, "StepInto", "doStepInto:", "Step into the handler called in the next statement."},
    {kStepOverItem, "Step Over", nullptr, "StepOver", "doStepOver:", "Step over the next statement in the script."},
    {kStepOutItem, "Step Out", nullptr, "StepOut", "doStepOut:",
     "Step over the statements in the current handler and then pause."},
};

// The toolbar's images, drawn here: a glyph on a rounded square.
QIcon ToolbarImage(const QString& name)
{
    // Built once, on the first call. The keys are the image names of kItems plus the two "Dont..."
    // names that updateToggleItem uses for the off state.
    static const QHash<QString, QPair<QString, QColor>> kGlyphs = {
        {QStringLiteral("ClearLog"), {QStringLiteral("\u2715"), QColor(0x8a, 0x8a, 0x8a)}},
        {QStringLiteral("PrettyPrint"), {QStringLiteral("{\u21B5}"), QColor(0x2f, 0x6f, 0xc6)}},
        {QStringLiteral("DontPrettyPrint"), {QStringLiteral("{ }"), QColor(0xa0, 0xa0, 0xa0)}},
        {QStringLiteral("AppendLog"), {QStringLiteral("+\u2261"), QColor(0x2f, 0x8f, 0x4f)}},
        {QStringLiteral("DontAppendLog"), {QStringLiteral("\u2261"), QColor(0xa0, 0xa0, 0xa0)}},
        {QStringLiteral("Run"), {QStringLiteral("\u25B6"), QColor(0x2f, 0x8f, 0x4f)}},
        {QStringLiteral("Stop"), {QStringLiteral("\u25A0"), QColor(0xc6, 0x3f, 0x3f)}},
        {QStringLiteral("Pause"), {QStringLiteral("\u275A\u275A"), QColor(0xc6, 0x8a, 0x1f)}},
        {QStringLiteral("StepInto"), {QStringLiteral("\u2193"), QColor(0x2f, 0x6f, 0xc6)}},
        {QStringLiteral("StepOver"), {QStringLiteral("\u21B7"), QColor(0x2f, 0x6f, 0xc6)}},
        {QStringLiteral("StepOut"), {QStringLiteral("\u2191"), QColor(0x2f, 0x6f, 0xc6)}},
    };
    // An unknown name yields a grey question mark instead of an empty icon.
    const auto glyph = kGlyphs.value(name, {QStringLiteral("?"), Qt::gray});
    QPixmap pixmap(32, 32);
    // A new pixmap has undefined contents, so it is cleared before the rounded square leaves its
    // corners uncovered.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glyph.second);
    painter.drawRoundedRect(QRectF(2, 2, 28, 28), 6, 6);
    QFont font;
    // Three-character glyphs such as "{ }" get 11 pixels to fit inside the 28-pixel square; one or
    // two characters, such as the pause bars, get 16.
    font.setPixelSize(glyph.first.size() > 2 ? 11 : 16);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, glyph.first);
    QIcon icon(pixmap);
    icon.setIsMask(false);
    return icon;
}

// Stores each title's position as its item data, so the third title gets tag 2. That tag is the
// format or logging number handed to the view, so the order of the titles matters and a title
// can't be moved without changing its meaning.
QComboBox* MakePopUp(const QStringList& titles)
{
    auto* popUp = new QComboBox;
    for (int tag = 0; tag < titles.size(); ++tag)
        popUp->addItem(titles[tag], tag);
    // Fixes the size now, since toolbarItemForItemIdentifier reads size() for the item's minimum
    // and maximum.
    popUp->adjustSize();
    return popUp;
}

}  // namespace

// --- The window ----------------------------------------------------------------------------------------

EventLogView* EventLogWindow::currentView() const
{
    auto* controller = qobject_cast<EventLogViewer*>(AppKit::WindowController::forWindow(this));
    return controller ? controller->eventLogView() : nullptr;
}

EventLogScriptDocument* EventLogWindow::AEEventLogContainer() const
{
    auto* controller = qobject_cast<EventLogViewer*>(AppKit::WindowController::forWindow(this));
    return controller ? controller->eventLogDocument() : nullptr;
}

// Answers false when there is no current view, whereas the toolbar toggle shows its on state in
// that case.
bool EventLogWindow::appendLog() const
{
    EventLogView* view = currentView();
    return view && view->appendLog();
}

void EventLogWindow::setAppendLog(bool on)
{
    if (EventLogView* view = currentView())
        view->setAppendLog(on);
}

TextDisplayOptionsView* EventLogWindow::displayOptionsView() const
{
    return currentView();
}

// --- The controller -----------------------------------------------------------------------------------

EventLogViewer* EventLogViewer::instance()
{
    // The pointer is set before window() is called, so a call to instance() made while the window
    // is being set up gets this same object and doesn't start a second one.
    if (!sInstance) {
        sInstance = new EventLogViewer;
        sInstance->window();
    }
    return sInstance;
}

bool EventLogViewer::hasInstance()
{
    return sInstance != nullptr;
}

// Reads mWindow directly, so asking creates neither a viewer nor a window. mWindow is a QPointer
// and turns null when the window is deleted.
bool EventLogViewer::isVisible()
{
    return sInstance && sInstance->mWindow && sInstance->mWindow->isVisible();
}

QWidget* EventLogViewer::bringToFront()
{
    QWidget* window = instance()->window();
    if (window) {
        window->show();
        window->raise();
        window->activateWindow();
    }
    return window;
}

bool EventLogViewer::isMainWindow()
{
    // isWindowLoaded() is tested before window() so that the question alone doesn't bring up a
    // window.
    return sInstance && sInstance->isWindowLoaded() && AppKit::App() && AppKit::App()->mainWindow() == sInstance->window();
}

EventLogViewer::EventLogViewer()
{
    setWindowFrameAutosaveName(QStringLiteral("eventlog_viewer"));
}

// Covers deletion with documents still attached. After notifyWindowClosed the hashes are already
// empty and the loops have nothing to do.
EventLogViewer::~EventLogViewer()
{
    // Comes first, so that no close notification reaches a half-destroyed viewer.
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    mClosing = true;
    while (EventLogScriptDocument* document = eventLogDocument())
        removeScriptDocument(document);
    // The loop above stops once no tab is selected or the strip is gone. Documents left over must
    // still drop their view pointers.
    for (EventLogScriptDocument* document : mDocuments)
        document->setEventLogView(nullptr);
    mDocuments.clear();
    // A new viewer may have been created between the closing of this one's window and this
    // deferred deletion; its pointer must stay.
    if (sInstance == this)
        sInstance = nullptr;
}

// Builds the widgets in code and leaves the connections and the tabs to awakeFromNib. The strip,
// the stack and the pop-ups are held in QPointers, as they belong to the widget tree and can
// vanish before the controller does.
void EventLogViewer::loadWindow()
{
    auto* window = new EventLogWindow;
    // Closing deletes the window along with its child widgets, the log views among them.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(displayName());
    auto* central = new QWidget(window);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The strip draws its tabs at its own height: one line of their label font and a margin.
    // It lies in a scroll area, which it scrolls to keep the selected tab in view.
    const int tabsHeight = QFontMetrics(QVXExcelTabsView::labelFont(true)).height() + 10;
    mScriptTabsView = new EventLogTabView;
    mScriptTabsView->setGeometry(0, 0, QVXExcelTabsView::ScrolledWidth, tabsHeight);
    QScrollArea* tabsScroller = QVXExcelTabsView::makeScrollArea(central);
    tabsScroller->setFixedHeight(tabsHeight);
    // The scroll area takes ownership of the strip, which was created without a parent.
    tabsScroller->setWidget(mScriptTabsView);
    layout->addWidget(tabsScroller);
    mTabsView = new QStackedWidget(central);
    layout->addWidget(mTabsView, 1);
    window->setCentralWidget(central);
    window->resize(620, 520);
    // The pop-ups have no parent yet. toolbarItemForItemIdentifier relies on that to tell whether
    // they are still free to go into the toolbar.
    mTBFormatView = MakePopUp({QStringLiteral("Source"), QStringLiteral("Alternate Source"), QStringLiteral("AEPrint")});
    mTBLoggingView = MakePopUp({QStringLiteral("Nothing"), QStringLiteral("Log Comments"), QStringLiteral("Log Events"),
                                QStringLiteral("Log Events and Results")});
    mWindow = window;
    setWindow(window);
    // Comes after resize(), so a saved frame takes precedence over the 620 by 520 default.
    window->setFrameUsingName(windowFrameAutosaveName());
}

// Connects the controls, adds a tab for each script document already open, and then sets up the
// toolbar, whose delegate methods use the pop-ups and tabs made before it.
void EventLogViewer::awakeFromNib()
{
    mScriptTabsView->setTarget(this);
    mScriptTabsView->setAction(QStringLiteral("tabChanged:"));
    mScriptTabsView->setDoubleAction(QStringLiteral("tabOpened:"));
    // activated is emitted when the user picks an entry, not on setCurrentIndex().
    // validateToolbarItems can therefore set the pop-ups without the change coming back here as a
    // new setting.
    connect(mTBFormatView, &QComboBox::activated, this, [this] { doLogFormatChange(mTBFormatView); });
    connect(mTBLoggingView, &QComboBox::activated, this, [this] { doLogLoggingChange(mTBLoggingView); });
    mScriptTabsView->deleteAllSegments();

    // The open script documents, front to back.
    if (AppKit::Application* application = AppKit::Application::shared()) {
        // A document with several windows turns up more than once, hence the contains() test. Each
        // added document is also selected, so after this loop the rearmost one is showing.
        for (QWidget* window : application->orderedWindows()) {
            AppKit::WindowController* controller = AppKit::WindowController::forWindow(window);
            if (auto* document = controller ? dynamic_cast<EventLogScriptDocument*>(controller->document()) : nullptr)
                if (!mDocuments.contains(document->documentObject()))
                    addScriptDocument(document);
        }
        // Moves the selection from the last tab added to the document of the main window, if that
        // is a script document.
        QWidget* main = application->mainWindow();
        AppKit::WindowController* controller = main ? AppKit::WindowController::forWindow(main) : nullptr;
        if (auto* front = controller ? dynamic_cast<EventLogScriptDocument*>(controller->document()) : nullptr)
            showScriptDocument(front);
        connect(application, &AppKit::Application::mainWindowChanged, this, [this](QWidget* window) {
            windowDidBecomeMain(window);
        });
    }

    mToolbar = new AppKit::Toolbar(kToolbarIdentifier, this);
    mToolbar->setAllowsUserCustomization(true);
    mToolbar->setAutosavesConfiguration(true);
    mToolbar->setDisplayMode(AppKit::Toolbar::DisplayModeDefault);
    mToolbar->setSizeMode(AppKit::Toolbar::SizeModeRegular);
    mToolbar->setDelegate(this);
    mWindow->setToolbar(mToolbar);
    // The calls made while tabs were being added found mToolbar null and skipped its items, so
    // they are validated now.
    validateToolbarItems();

    connect(mWindow, &AppKit::Window::willClose, this, [this] { notifyWindowClosed(); });
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, QStringLiteral("ScriptDocumentDidCloseNotification"), nullptr,
        [this](const Foundation::Notification& notification) { documentDidClose(notification.object); });
}

// Answers null for an object without a tab; callers use this to filter out foreign objects.
EventLogScriptDocument* EventLogViewer::documentForObject(const QObject* object) const
{
    return mDocuments.value(object, nullptr);
}

// Adds a tab and a view for the document and selects them. A null document or one that already has
// a tab is ignored.
void EventLogViewer::addScriptDocument(EventLogScriptDocument* document)
{
    if (!document)
        return;
    // Must come before the contains() test: setting up the window adds the open documents, perhaps
    // including this one, and a test made earlier would let it in twice.
    window();
    QObject* object = document->documentObject();
    if (mDocuments.contains(object))
        return;
    mScriptTabsView->insertSegment(document->displayName(), mScriptTabsView->segmentCount());
    // The new tab is the last one. With two tabs present it is inserted at 2, the count becomes 3,
    // and the object is set at 3 - 1 = 2.
    mScriptTabsView->setObject(object, mScriptTabsView->segmentCount() - 1);
    auto* view = new EventLogView(mTabsView);
    view->setDocument(document);
    mTabsView->addWidget(view);
    mDocuments.insert(object, document);
    mViews.insert(object, view);
    // Both hashes are filled by now, so the document can look up its view through the viewer, and
    // showScriptDocument finds it next.
    document->setEventLogView(view);
    scriptStarting(document);
}

// Undoes addScriptDocument. It does nothing for a document without a tab, so a second removal does
// no harm.
void EventLogViewer::removeScriptDocument(EventLogScriptDocument* document)
{
    if (!document)
        return;
    const QObject* object = document->documentObject();
    const int segment = mScriptTabsView->segmentForObject(object);
    if (segment == QVXExcelTabsView::NotFound || !mDocuments.contains(object))
        return;
    // The document doesn't own its view, so it has to let go of the pointer before the view is
    // deleted.
    document->setEventLogView(nullptr);
    mScriptTabsView->deleteSegment(segment);
    mDocuments.remove(object);
    if (EventLogView* view = mViews.take(object)) {
        mTabsView->removeWidget(view);
        // Deletion waits for the event loop, so a call still running in the view can finish.
        view->deleteLater();
    }
    // When the whole window is going, there is no point in bringing up the next tab for each one
    // removed.
    if (mClosing)
        return;
    // The strip may have selected another tab after the deletion. Showing that document brings the
    // view stack and the toolbar into line with it.
    if (EventLogScriptDocument* current = eventLogDocument())
        showScriptDocument(current);
    else
        validateToolbarItems();
}

// Sets the strip and the stack together, since neither follows the other by itself here. For a
// document without a tab, both stay as they are and just the toolbar is refreshed.
void EventLogViewer::showScriptDocument(EventLogScriptDocument* document)
{
    if (!document)
        return;
    const QObject* object = document->documentObject();
    const int segment = mScriptTabsView->segmentForObject(object);
    if (segment != QVXExcelTabsView::NotFound)
        mScriptTabsView->setSelectedSegment(segment);
    if (EventLogView* view = mViews.value(object))
        mTabsView->setCurrentWidget(view);
    validateToolbarItems();
}

void EventLogViewer::scriptDocumentRenamed(EventLogScriptDocument* document)
{
    const int segment = document ? mScriptTabsView->segmentForObject(document->documentObject()) : QVXExcelTabsView::NotFound;
    if (segment != QVXExcelTabsView::NotFound)
        mScriptTabsView->setLabel(document->displayName(), segment);
}

// The strip's selection is the single record of the current document; no separate field holds it.
// No strip, no selection or an index out of range all give null.
EventLogScriptDocument* EventLogViewer::eventLogDocument() const
{
    if (!mScriptTabsView)
        return nullptr;
    const int segment = mScriptTabsView->selectedSegment();
    if (segment < 0 || segment >= mScriptTabsView->segmentCount())
        return nullptr;
    return documentForObject(mScriptTabsView->objectForSegment(segment));
}

EventLogView* EventLogViewer::eventLogView() const
{
    EventLogScriptDocument* document = eventLogDocument();
    return document ? mViews.value(document->documentObject()) : nullptr;
}

// The strip has already changed its selection when this runs; what remains is to switch the view
// and refresh the toolbar.
void EventLogViewer::tabChanged(QObject*)
{
    const int segment = mScriptTabsView->selectedSegment();
    if (segment >= 0 && segment < mScriptTabsView->segmentCount())
        showScriptDocument(documentForObject(mScriptTabsView->objectForSegment(segment)));
}

// Brings the selected document's own window forward; the log window stays open.
void EventLogViewer::tabOpened(QObject*)
{
    if (EventLogScriptDocument* document = eventLogDocument())
        if (QWidget* window = document->documentWindow()) {
            window->show();
            window->raise();
            window->activateWindow();
        }
}

// The log follows the main window. When that window belongs to something other than a script
// document with a tab, the log window itself for example, the current tab is kept.
void EventLogViewer::windowDidBecomeMain(QWidget* window)
{
    AppKit::WindowController* controller = window ? AppKit::WindowController::forWindow(window) : nullptr;
    if (auto* document = controller ? dynamic_cast<EventLogScriptDocument*>(controller->document()) : nullptr)
        showScriptDocument(documentForObject(document->documentObject()));
}

void EventLogViewer::documentDidClose(const void* object)
{
    // The object arrives as a bare pointer and is compared by address with the keys, so
    // notifications about other objects fall through.
    for (auto it = mDocuments.cbegin(); it != mDocuments.cend(); ++it)
        if (static_cast<const void*>(it.key()) == object) {
            // Removal changes mDocuments and makes the iterator invalid, so the loop has to end
            // here.
            removeScriptDocument(it.value());
            return;
        }
}

// --- Settings -------------------------------------------------------------------------------------------

void EventLogViewer::setFormat(int format)
{
    if (EventLogView* view = eventLogView())
        view->setFormat(format);
    if (!mTBFormatView)
        return;
    const int index = mTBFormatView->findData(format);
    if (index >= 0)
        mTBFormatView->setCurrentIndex(index);
}

void EventLogViewer::setLogging(int logging)
{
    if (EventLogView* view = eventLogView())
        view->setLogging(logging);
    if (!mTBLoggingView)
        return;
    const int index = mTBLoggingView->findData(logging);
    if (index >= 0)
        mTBLoggingView->setCurrentIndex(index);
}

namespace {

// Lets the menu items and the toolbar pop-ups share the same two slots. -1 stands for a sender of
// another kind, and the slots ignore negative tags.
int SenderTag(QObject* sender)
{
    if (auto* menuItem = qobject_cast<AppKit::MenuItem*>(sender))
        return menuItem->tag();
    if (auto* popUp = qobject_cast<QComboBox*>(sender))
        return popUp->currentData().toInt();
    return -1;
}

}  // namespace

void EventLogViewer::doLogFormatChange(QObject* sender)
{
    const int tag = SenderTag(sender);
    if (tag >= 0)
        setFormat(tag);
}

void EventLogViewer::doLogLoggingChange(QObject* sender)
{
    const int tag = SenderTag(sender);
    if (tag >= 0)
        setLogging(tag);
}

void EventLogViewer::doTogglePrettyPrint(QObject*)
{
    if (EventLogView* view = eventLogView())
        view->setPrettyPrint(!view->prettyPrint());
    // Refreshes the toggle's image and label, which validateToolbarItem derives from the view.
    validateToolbarItems();
}

void EventLogViewer::doToggleAppendLog(QObject*)
{
    if (EventLogView* view = eventLogView())
        view->setAppendLog(!view->appendLog());
    validateToolbarItems();
}

void EventLogViewer::clear(QObject*)
{
    if (EventLogView* view = eventLogView())
        view->clearLog();
}

// Calls a slot of the same name on the selected document's object. The command is given without
// its argument list: "doPause" is looked up as "doPause(QObject*)".
void EventLogViewer::forward(const char* command, QObject* sender)
{
    EventLogScriptDocument* document = eventLogDocument();
    if (!document)
        return;
    QObject* object = document->documentObject();
    // Documents need not offer every command. One without a matching slot is passed over quietly,
    // where invokeMethod alone would log a warning. The direct connection means the slot has
    // finished when this returns.
    if (object->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(QByteArray(command) + "(QObject*)")) >= 0)
        QMetaObject::invokeMethod(object, command, Qt::DirectConnection, Q_ARG(QObject*, sender));
}

// --- Toolbar ---------------------------------------------------------------------------------------------

QStringList EventLogViewer::toolbarAllowedItemIdentifiers(AppKit::Toolbar*)
{
    return {kFormatItem,
            kLoggingItem,
            kPrettyPrintItem,
            kAppendLogItem,
            kClearItem,
            kRunItem,
            kStopItem,
            kPauseItem,
            kStepIntoItem,
            kStepOverItem,
            kStepOutItem,
            AppKit::ToolbarSeparatorItemIdentifier,
            AppKit::ToolbarSpaceItemIdentifier,
            AppKit::ToolbarFlexibleSpaceItemIdentifier,
            AppKit::ToolbarPrintItemIdentifier,
            AppKit::ToolbarCustomizeToolbarItemIdentifier};
}

// The run controls are left out here but are allowed above, so users can add them by customizing
// the toolbar.
QStringList EventLogViewer::toolbarDefaultItemIdentifiers(AppKit::Toolbar*)
{
    return {kClearItem, kFormatItem, kLoggingItem, AppKit::ToolbarFlexibleSpaceItemIdentifier, kPrettyPrintItem,
            kAppendLogItem};
}

AppKit::ToolbarItem* EventLogViewer::toolbarItemForItemIdentifier(AppKit::Toolbar*, const QString& identifier,
                                                                  bool willBeInserted)
{
    if (identifier == kFormatItem || identifier == kLoggingItem) {
        auto* item = new AppKit::ToolbarItem(identifier);
        const bool format = identifier == kFormatItem;
        item->setLabel(format ? QStringLiteral("Format") : QStringLiteral("Logging"));
        QComboBox* popUp = format ? mTBFormatView : mTBLoggingView;
        // A widget can sit in one place at a time. The connected pop-up is handed out when the
        // item is really being inserted and no parent holds the pop-up yet.
        if (!willBeInserted || !popUp || popUp->parent()) {
            // A palette's copy.
            popUp = format ? MakePopUp({QStringLiteral("Source"), QStringLiteral("Alternate Source"), QStringLiteral("AEPrint")})
                           : MakePopUp({QStringLiteral("Nothing"), QStringLiteral("Log Comments"), QStringLiteral("Log Events"),
                                        QStringLiteral("Log Events and Results")});
        }
        item->setView(popUp);
        // Equal minimum and maximum sizes keep the pop-up at the width found by adjustSize().
        item->setMinSize(popUp->size());
        item->setMaxSize(popUp->size());
        return item;
    }
    for (const ItemSpec& spec : kItems) {
        if (spec.identifier != identifier)
            continue;
        auto* item = new AppKit::ToolbarItem(identifier);
        item->setLabel(QString::fromLatin1(spec.label));
        item->setPaletteLabel(QString::fromLatin1(spec.paletteLabel ? spec.paletteLabel : spec.label));
        item->setImage(ToolbarImage(QString::fromLatin1(spec.image)));
        item->setToolTip(QString::fromLatin1(spec.toolTip));
        item->setTarget(this);
        item->setAction(QString::fromLatin1(spec.action));
        return item;
    }
    // Reached for identifiers that this class doesn't build itself, such as the separator and the
    // spaces.
    return nullptr;
}

// Shows the current view's state on the two toggles and leaves other items alone. Without a view
// both appear on, matching the images they are created with.
void EventLogViewer::updateToggleItem(AppKit::ToolbarItem* item)
{
    EventLogView* view = eventLogView();
    if (item->identifier() == kPrettyPrintItem) {
        const bool on = !view || view->prettyPrint();
        item->setImage(ToolbarImage(on ? QStringLiteral("PrettyPrint") : QStringLiteral("DontPrettyPrint")));
        item->setLabel(on ? QStringLiteral("Pretty Print") : QStringLiteral("No Pretty Print"));
    } else if (item->identifier() == kAppendLogItem) {
        const bool on = !view || view->appendLog();
        item->setImage(ToolbarImage(on ? QStringLiteral("AppendLog") : QStringLiteral("DontAppendLog")));
        item->setLabel(on ? QStringLiteral("Append") : QStringLiteral("No Append"));
    }
}

// New items come with the "on" image from kItems, so a toggle is matched to the current view as it
// goes in.
void EventLogViewer::toolbarWillAddItem(AppKit::Toolbar*, AppKit::ToolbarItem* item)
{
    updateToggleItem(item);
}

// Copies state from the view to the toolbar, never the other way. It is called after each change
// of tab or toggle, and it returns early while the strip or a pop-up doesn't exist.
void EventLogViewer::validateToolbarItems()
{
    if (!mScriptTabsView || !mTBFormatView || !mTBLoggingView)
        return;
    const bool any = mScriptTabsView->segmentCount() > 0;
    EventLogView* view = eventLogView();
    mTBFormatView->setEnabled(any);
    mTBLoggingView->setEnabled(any);
    // findData() gives -1 for a value that isn't listed, and max() turns that into the first
    // entry. Format 2 selects "AEPrint"; an unlisted 7 would select "Source".
    mTBFormatView->setCurrentIndex(std::max(0, mTBFormatView->findData(view ? view->format() : 0)));
    mTBLoggingView->setCurrentIndex(std::max(0, mTBLoggingView->findData(view ? view->logging() : 0)));
    if (mToolbar)
        mToolbar->validateVisibleItems();
}

bool EventLogViewer::validateToolbarItem(AppKit::ValidatedItem& item)
{
    const QString identifier = item.identifier();
    if (identifier == kClearItem)
        return eventLogDocument() != nullptr;
    if (identifier == kPrettyPrintItem || identifier == kAppendLogItem) {
        // Validation doubles as the refresh of the toggle's image and label, so this must run
        // before the answer is returned.
        if (auto* toolbarItem = qobject_cast<AppKit::ToolbarItem*>(item.itemObject()))
            updateToggleItem(toolbarItem);
        return eventLogView() != nullptr;
    }
    if (identifier == kRunItem || identifier == kStopItem || identifier == kPauseItem || identifier == kStepIntoItem
        || identifier == kStepOverItem || identifier == kStepOutItem) {
        EventLogScriptDocument* document = eventLogDocument();
        // The document decides about its own run controls. If no tab is selected, or its object
        // doesn't implement ItemValidation, the button is disabled.
        auto* validation = document ? dynamic_cast<AppKit::ItemValidation*>(document->documentObject()) : nullptr;
        return validation && validation->validateToolbarItem(item);
    }
    return QVXDirector::validateToolbarItem(item);
}

bool EventLogViewer::validateMenuItem(AppKit::ValidatedItem& item)
{
    const QString action = item.action();
    auto* menuItem = qobject_cast<AppKit::MenuItem*>(item.itemObject());
    EventLogView* view = eventLogView();
    if (action == QLatin1String("doLogFormatChange:") || action == QLatin1String("doLogLoggingChange:")) {
        // Without a view the current value counts as 0, so the entry with tag 0 gets the check
        // mark.
        const int current = view ? (action == QLatin1String("doLogFormatChange:") ? view->format() : view->logging()) : 0;
        if (menuItem) {
            menuItem->setCheckable(true);
            menuItem->setItemState(item.tag() == current ? AppKit::OnState : AppKit::OffState);
        }
        return true;
    }
    if (action == QLatin1String("delete:") || action == QLatin1String("clear:"))
        return eventLogDocument() != nullptr;
    // These are the commands that the header's slots pass to forward(). A new forwarded command
    // must be added here too, or its menu item is validated by the base class instead of the
    // document.
    static const char* const kForwarded[] = {"doExecute:", "doTrace:", "doPause:", "doStop:", "doStepOver:",
                                             "doStepInto:", "doStepOut:", "doShowResultInViewer:", "doToggleDebugging:"};
    for (const char* forwarded : kForwarded)
        if (action == QLatin1String(forwarded)) {
            EventLogScriptDocument* document = eventLogDocument();
            auto* validation = document ? dynamic_cast<AppKit::ItemValidation*>(document->documentObject()) : nullptr;
            return validation && validation->validateMenuItem(item);
        }
    return QVXDirector::validateMenuItem(item);
}

// --- Printing and closing ---------------------------------------------------------------------------------

void EventLogViewer::printShowingPrintPanel(bool showPanels)
{
    EventLogView* view = eventLogView();
    if (!view)
        return;
    AppKit::PrintInfo info = printInfo();
    info.setTopMargin(20);
    info.setLeftMargin(20);
    info.setHorizontallyCentered(false);
    info.setVerticallyCentered(false);
    // Stores the margins in the controller; the local copy goes on to the page layout and the
    // operation.
    setPrintInfo(info);
    // The whole log, laid out anew in pages of the printable area.
    auto document = std::shared_ptr<QTextDocument>(view->printDocument());
    const QRectF area = info.imageableRect();
    // The page size must be set before pageCount(), which depends on it. An empty printable area
    // falls back to 540 by 720.
    document->setPageSize(area.size().isEmpty() ? QSizeF(540, 720) : area.size());
    const int pages = std::max(1, document->pageCount());
    const qreal pageHeight = document->pageSize().height();
    auto* operation = new AppKit::PrintOperation(
        pages,
        [document, pageHeight](QPainter& painter, int page, const QRectF& printable) {
            painter.save();
            // Pages count from 1, and the text is one tall column. With a height of 720, page 2
            // moves the painter up by 720 and draws the strip from 720 to 1440.
            painter.translate(0, -pageHeight * (page - 1));
            document->drawContents(&painter, QRectF(0, pageHeight * (page - 1), printable.width(), pageHeight));
            painter.restore();
        },
        info, this);
    operation->setShowsPrintPanel(showPanels);
    operation->setShowsProgressPanel(showPanels);
    operation->setJobTitle(displayName());
    runModalPrintOperation(operation, nullptr);
}

void EventLogViewer::printDocument(QObject*)
{
    printShowingPrintPanel(true);
}

void EventLogViewer::closeWindow(QObject*)
{
    if (mWindow)
        mWindow->performClose(nullptr);
}

// Runs on the window's willClose signal and separates the documents from the views, which are
// about to be deleted with the window.
void EventLogViewer::notifyWindowClosed()
{
    // Cleared first, so that a call to instance() from here on starts a fresh viewer and doesn't
    // return this one.
    if (sInstance == this)
        sInstance = nullptr;
    mClosing = true;
    while (EventLogScriptDocument* document = eventLogDocument())
        removeScriptDocument(document);
    for (EventLogScriptDocument* document : std::as_const(mDocuments))
        document->setEventLogView(nullptr);
    // With the hashes empty, a close notification or change of main window that arrives before the
    // deferred deletion finds no document and does nothing. Views still listed are children of the
    // stack and go with the window.
    mDocuments.clear();
    mViews.clear();
    // The window's signal is still being delivered to this object, so it can't be deleted on the
    // spot.
    deleteLater();
}

#include "moc_EventLogViewer.cpp"
