/*
 * Shows the value of one outline row in a palette window and ties that window's life to the row.
 * initWithOwner builds the viewer and gives the row its shared pointer; the establish methods then
 * pass a value to the value view, copied or taken over first so that the row may drop its own.
 * Every detaching path clears mOwner before it tells the row to let go, so a call coming back from
 * the row finds nothing left to undo. Debugger commands are passed on to the controller of the
 * row's outline, and size and view state go through the user defaults.
 */
#include "ValueViewer.h"

#include "BrowserView.h"
#include "ValueView.h"

#include "languages/COSAComponent.h"
#include "services/OSALock.h"


#include "AppKit/Document.h"
#include "AppKit/MainMenu.h"
#include "AppKit/NibRegistry.h"
#include "AppKit/Window.h"
#include "AppKit/WindowController.h"
#include "Foundation/UserDefaults.h"

#include <QCloseEvent>
#include <QMetaObject>

namespace {

const QString kViewerDefaults = QStringLiteral("viewerDefaults");
const QString kWindowFrame = QStringLiteral("windowFrame");
const QString kValueViewState = QStringLiteral("valueViewState");

// Action names carry a colon here because they are compared with item.action(); forward() is given
// the same names without it.
const char* const kDebuggerCommands[] = {"doExecute:", "doTrace:", "doPause:", "doStop:", "doStepOver:",
                                         "doStepInto:", "doStepOut:", "doShowResultInViewer:", "doToggleDebugging:"};

void RegisterViewerNib()
{
    // The static is initialised once, so the builder is registered with the first viewer and later
    // calls do nothing.
    static const bool registered = [] {
        AppKit::RegisterNib(QStringLiteral("ValueViewer"), [](QObject*) -> QWidget* {
            // A palette window: the Windows palette lists value viewers too.
            auto* window = new ViewerWindow;
            // Closing must only hide the window: the viewer goes on using it, for instance when
            // its destructor removes the event filter.
            window->setAttribute(Qt::WA_DeleteOnClose, false);
            auto* view = new ValueView(window);
            // awakeFromNib finds the view by this name, so the two strings must stay equal.
            view->setObjectName(QStringLiteral("valueView"));
            window->setCentralWidget(view);
            window->resize(420, 300);
            return window;
        });
        return true;
    }();
    (void)registered;
}

// Writes x, y, width and height parted by spaces: a frame at 100, 80 of 420 by 300 becomes "100 80
// 420 300". FrameFromString reads the same order.
QString FrameString(const QRect& frame)
{
    return QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

// Reads what FrameString wrote. Anything but a string of exactly four whole numbers gives no
// frame, and the caller then leaves the window where it is.
std::optional<QRect> FrameFromString(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QStringList parts = value.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // Width must lie in 50 to 20000 and height in 30 to 20000: "10 10 40 300" is refused because
    // 40 is under 50. The position is free, since screens left of or above the main one have
    // negative coordinates.
    if (numbers[2] < 50 || numbers[3] < 30 || numbers[2] > 20000 || numbers[3] > 20000)
        return std::nullopt;
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

}  // namespace

// The builder has to be registered before the window is first asked for by its nib name.
ValueViewer::ValueViewer() : QVXDirector(nullptr)
{
    RegisterViewerNib();
}

std::shared_ptr<ValueViewer> ValueViewer::initWithOwner(CBrowserAbstractItem* owner)
{
    // The last holder may let go inside one of the viewer's own handlers (its window closing):
    // the viewer goes on a later turn of the event loop.
    std::shared_ptr<ValueViewer> viewer(new ValueViewer, [](ValueViewer* dying) { dying->deleteLater(); });
    // A weak reference, so the viewer does not keep itself alive; methods that may lose the last
    // holder lock it for their own duration.
    viewer->mSelf = viewer;
    if (!viewer->init())
        return {};
    // The filter lets eventFilter see the window's Close event, which is how closing by the user
    // reaches notifyWindowClosed.
    viewer->window()->installEventFilter(viewer.get());
    viewer->mOwner = owner;
    if (owner)
        owner->SetViewer(viewer);
    // Has to be known before controllerNameChanged below, which takes the first part of the title
    // from it.
    if (owner && owner->GetView())
        viewer->mOwnerController = owner->GetView()->ownerController();
    // Given again here because mOwner was still null if awakeFromNib ran while the window was
    // loaded above.
    if (viewer->mValueView)
        viewer->mValueView->setOwner(owner);
    viewer->controllerNameChanged();
    return viewer;
}

ValueViewer::~ValueViewer()
{
    // The value view lets go of the value before the viewer's copy of it goes.
    if (mValueView)
        mValueView->clear();
    // Rows hold their viewers: a viewer goes only once no row refers to it.
    mOwner = nullptr;
    // A viewer whose window never loaded must not load one while it is dying. The filter comes off
    // before hide(), so no event of the window reaches a half-destroyed viewer.
    if (QWidget* shown = isWindowLoaded() ? window() : nullptr) {
        shown->removeEventFilter(this);
        shown->hide();
    }
}

void ValueViewer::awakeFromNib()
{
    mValueView = window()->findChild<ValueView*>(QStringLiteral("valueView"));
    if (!mValueView)
        return;
    mValueView->setOwner(mOwner);
    // Without stored defaults the window keeps the 420 by 300 size its builder gave it.
    const QVariant defaults = Foundation::UserDefaults::standardUserDefaults().objectForKey(kViewerDefaults);
    if (defaults.typeId() == QMetaType::QVariantMap)
        restoreState(defaults.toMap());
    mValueView->makeKeyView();
}

ValueView* ValueViewer::valueView() const
{
    return mValueView;
}

QObject* ValueViewer::ownerController() const
{
    return mOwnerController;
}

// Detaches from the old row first, then attaches to the new one, so that two rows never count as
// owner at once.
void ValueViewer::setViewerOwner(CBrowserAbstractItem* owner)
{
    if (owner == mOwner)
        return;
    // The old row may hold the last reference; this one keeps the viewer alive until the new row
    // has taken it.
    std::shared_ptr<ValueViewer> keep = mSelf.lock();
    if (CBrowserAbstractItem* old = mOwner) {
        // Cleared before the row is told: should SetViewer call back with a null owner, the
        // equality test above ends that call at once.
        mOwner = nullptr;
        old->SetViewer(nullptr);
    }
    mOwner = owner;
    // The value view never keeps a row that may be gone.
    if (mValueView)
        mValueView->setOwner(owner);
    if (owner)
        owner->SetViewer(keep);
}

void ValueViewer::establishViewForOSAID(const COSAIDReader& value, bool)
{
    if (!mValueView)
        return;
    // The view shows a copy of its own, so a row disposing of its value leaves the window whole.
    OSAID copy = kOSANullScript;
    // A null value is not copied; the view is then given kOSANullScript itself. The locker lives
    // for this block only, so the view is updated after it is gone.
    if (value.GetOSAID() != kOSANullScript) {
        SOSAThreadLocker scripting;
        ::FailOSErr(OSACopyID(value.GetComponent(), value.GetOSAID(), &copy));
    }
    COSAIDReader shown;
    shown.SetOSAID(value.GetComponent(), copy);
    // The view disposes of the copy when it shows something else.
    mValueView->setOSAIDValue(shown, true);
    // Freed only after the view has taken the script value, because until then its rows refer to
    // the old descriptor.
    mOwnedDesc.reset();
    mComponent.reset();
}

void ValueViewer::establishViewForAEDesc(const AEDesc& value, const COSAComponentRef& component, bool)
{
    auto copy = std::make_unique<CAEDesc>();
    copy->Copy(&value);
    showDesc(std::move(copy), component);
}

// Takes the descriptor over without copying its data, unlike establishViewForAEDesc.
void ValueViewer::establishViewForOwnedAEDesc(CAEDesc& value, const COSAComponentRef& component, bool)
{
    auto owned = std::make_unique<CAEDesc>();
    owned->Aquire(value);
    showDesc(std::move(owned), component);
}

// Both descriptor forms end here. Without a value view, desc is freed on return, even when it was
// taken over from a caller.
void ValueViewer::showDesc(std::unique_ptr<CAEDesc> desc, const COSAComponentRef& component)
{
    if (!mValueView)
        return;
    // Falls back on the component of the owner's view when the caller gives none; the instance
    // stays null if that view has none either.
    ComponentInstance instance = component ? component->GetComponent() : nullptr;
    if (!instance && mOwner && mOwner->GetView() && mOwner->GetView()->osaComponent())
        instance = mOwner->GetView()->osaComponent()->GetComponent();
    // The view's rows refer to the descriptor it shows: the old one goes only once the view
    // has taken the new one.
    std::unique_ptr<CAEDesc> old = std::move(mOwnedDesc);
    COSAComponentRef oldComponent = std::move(mComponent);
    mOwnedDesc = std::move(desc);
    mComponent = component;
    mValueView->setAEDescValue(*mOwnedDesc, COSAComponent(instance));
}

void ValueViewer::setItemStateMap(CBrowserItemStateMap* map, const QString& path)
{
    if (mValueView)
        mValueView->setItemStateMap(map, path);
}

void ValueViewer::setEditable(bool editable)
{
    if (mValueView)
        mValueView->setEditable(editable);
}

QString ValueViewer::displayName() const
{
    return mOwner ? QString::fromStdU16String(mOwner->GetViewerTitle()) : QString();
}

// Builds the title from two parts: owner "Test" and row title "x" give "Test: x", while an owner
// without a name leaves just "x".
void ValueViewer::controllerNameChanged()
{
    QString title = displayName();
    QObject* owner = ownerController();
    QString ownerName;
    // The viewer is named after its owner's document: the owner is the document itself (the
    // outlines of a script window) or a window controller of one; another owner may name
    // itself.
    auto* document = qobject_cast<AppKit::Document*>(owner);
    if (auto* controller = qobject_cast<AppKit::WindowController*>(owner); controller && !document)
        document = controller->document();
    if (document)
        ownerName = document->displayName();
    else if (owner && owner->metaObject()->indexOfMethod("displayName()") >= 0)
        QMetaObject::invokeMethod(owner, "displayName", Qt::DirectConnection, Q_RETURN_ARG(QString, ownerName));
    if (!ownerName.isEmpty())
        title = QStringLiteral("%1: %2").arg(ownerName, title);
    if (isWindowLoaded())
        window()->setWindowTitle(title);
    if (mValueView)
        mValueView->controllerNameChanged();
}

// The window is asked for only when loaded, so saving the state never creates one.
QVariantMap ValueViewer::saveState() const
{
    QVariantMap state;
    if (isWindowLoaded())
        state.insert(kWindowFrame, FrameString(const_cast<ValueViewer*>(this)->window()->geometry()));
    if (mValueView)
        state.insert(kValueViewState, mValueView->saveState());
    return state;
}

void ValueViewer::restoreState(const QVariantMap& state)
{
    // A missing or refused frame leaves the geometry alone; the view's state is still restored
    // below.
    if (auto frame = FrameFromString(state.value(kWindowFrame)); frame && isWindowLoaded())
        window()->setGeometry(*frame);
    if (!mValueView)
        return;
    // A saved state of the wrong kind counts as none.
    const QVariant viewState = state.value(kValueViewState);
    const QVariantMap viewMap = viewState.typeId() == QMetaType::QVariantMap ? viewState.toMap() : QVariantMap();
    // Null tells the view that there is no saved state, as distinct from an empty map.
    mValueView->restoreState(viewState.typeId() == QMetaType::QVariantMap ? &viewMap : nullptr);
}

// Detaches the viewer from its row, which drops its reference. mClosing makes a nested call return
// at once while the row is still letting go.
void ValueViewer::notifyWindowClosed()
{
    if (mClosing)
        return;
    mClosing = true;
    std::shared_ptr<ValueViewer> keep = mSelf.lock();
    if (CBrowserAbstractItem* owner = mOwner) {
        mOwner = nullptr;
        owner->SetViewer(nullptr);
    }
    mClosing = false;
}

// hide() sends no Close event, so the filter would not notice this way of closing; the row is told
// directly.
void ValueViewer::closeWindow(QObject*)
{
    std::shared_ptr<ValueViewer> keep = mSelf.lock();
    notifyWindowClosed();
    if (isWindowLoaded())
        window()->hide();
}

// Only watches: the event still goes to the base class, which decides whether it is passed on.
bool ValueViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (isWindowLoaded() && watched == window() && event->type() == QEvent::Close)
        notifyWindowClosed();
    return QVXDirector::eventFilter(watched, event);
}

// Calls the owner's method by name at run time. An owner without a matching method taking a
// QObject* is left untouched, as invokeMethod then just returns false.
void ValueViewer::forward(const char* command, QObject* sender)
{
    if (QObject* owner = ownerController())
        QMetaObject::invokeMethod(owner, command, Qt::DirectConnection, Q_ARG(QObject*, sender));
}

// awakeFromNib reads this state back, so it applies to viewers opened later.
void ValueViewer::doSetDefaultWindowSizeAndState(QObject*)
{
    Foundation::UserDefaults::standardUserDefaults().setDictionary(kViewerDefaults, saveState());
}

void ValueViewer::doResetDefaultWindowSizeAndState(QObject*)
{
    Foundation::UserDefaults::standardUserDefaults().removeObjectForKey(kViewerDefaults);
}

bool ValueViewer::validateMenuItem(AppKit::ValidatedItem& item)
{
    const QString action = item.action();
    for (const char* command : kDebuggerCommands) {
        if (action != QLatin1String(command))
            continue;
        // Debugger commands need a script document as owner. It decides for itself if it validates
        // items; otherwise they are enabled.
        QObject* owner = ownerController();
        if (!owner || !owner->inherits("ScriptDocumentBase"))
            return false;
        auto* validation = dynamic_cast<AppKit::ItemValidation*>(owner);
        return validation ? validation->validateMenuItem(item) : true;
    }
    // Null when the item is not a menu item, in which case no title is set.
    auto* menuItem = qobject_cast<AppKit::MenuItem*>(item.itemObject());
    if (action == QLatin1String("doSetDefaultWindowSizeAndState:")) {
        if (menuItem)
            menuItem->setTitle(QStringLiteral("Set Default Viewer Size & State"));
        return true;
    }
    if (action == QLatin1String("doResetDefaultWindowSizeAndState:")) {
        if (menuItem)
            menuItem->setTitle(QStringLiteral("Reset Default Viewer Size & State"));
        // Resetting is offered only while a default is stored.
        return Foundation::UserDefaults::standardUserDefaults().objectForKey(kViewerDefaults).isValid();
    }
    return QVXDirector::validateMenuItem(item);
}

// --- The window's commands -----------------------------------------------------------------------

void ViewerWindow::doSelectOwner(QObject*)
{
    // The window keeps no pointer to its viewer; it is looked up through the window's controller
    // each time.
    auto* viewer = qobject_cast<ValueViewer*>(AppKit::WindowController::forWindow(this));
    QObject* owner = viewer ? viewer->ownerController() : nullptr;
    if (auto* controller = qobject_cast<AppKit::WindowController*>(owner)) {
        controller->showWindow(this);
    } else if (auto* document = qobject_cast<AppKit::Document*>(owner)) {
        document->showWindows();
    }
}

// --- The window's view options -------------------------------------------------------------------

ValueView* ViewerWindow::shownValueView() const
{
    auto* viewer = qobject_cast<ValueViewer*>(AppKit::WindowController::forWindow(this));
    return viewer ? viewer->valueView() : nullptr;
}

// Null without a controller, which makes the inherited options read false and ignore changes.
TextDisplayOptionsView* ViewerWindow::displayOptionsView() const
{
    return shownValueView();
}

#include "moc_ValueViewer.cpp"
