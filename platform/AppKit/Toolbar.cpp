/*
 * Implements a window toolbar whose items come from a delegate and can be rearranged by the user,
 * along with its drag data and stored configuration. A Toolbar fills itself on first need, from
 * the stored configuration or else from the delegate's default list, and its items then build the
 * actions that a QToolBar shows. Changes to the list end in a rebuilt bar and in
 * configurationChanged, which saves the state and copies it to other toolbars of the same
 * identifier. Clicks run from an item's action through Toolbar::itemClicked to the application's
 * sendAction; drags run through ToolbarBar to the user... methods, which check the limits before
 * they call the plain ones. Delegates and receivers may change or destroy toolbars while they run,
 * which is why validation and sharing walk lists of QPointer.
 */
#include "AppKit/Toolbar.h"

#include "AppKit/Application.h"
#include "AppKit/Exceptions.h"
#include "AppKit/TextResources.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Sheets.h"
#include "AppKit/ToolbarCustomization.h"
#include "Foundation/UserDefaults.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <algorithm>
#include <optional>

namespace AppKit {

// These strings are written into stored configurations as they stand. With one of them changed, an
// entry stored earlier would no longer count as a standard item and would go to the delegate
// instead.
const QString ToolbarSeparatorItemIdentifier = QStringLiteral("NSToolbarSeparatorItem");
const QString ToolbarSpaceItemIdentifier = QStringLiteral("NSToolbarSpaceItem");
const QString ToolbarFlexibleSpaceItemIdentifier = QStringLiteral("NSToolbarFlexibleSpaceItem");
const QString ToolbarCustomizeToolbarItemIdentifier = QStringLiteral("NSToolbarCustomizeToolbarItem");
const QString ToolbarPrintItemIdentifier = QStringLiteral("NSToolbarPrintItem");

// A drag carries the item's identifier under both types. The reading side requires the first type
// to be present, but prefers the bytes kept under the second.
const QString ToolbarIndividualItemDragType = QStringLiteral("NSToolbarIndividualItemDragType");
const QString ToolbarItemIdentifierPasteboardType = QStringLiteral("NSToolbarItemIdentiferPboardType");

namespace {

// Drags that start in a toolbar (its bar or the sheet's copy of it) also say where they came
// from, so a drop on the same toolbar moves the item instead of adding another.
const QString kSourceType = QStringLiteral("application/x-traceleaf-toolbar-item-source");

// configurationDictionary writes these keys and readConfiguration looks them up, so a renamed key
// makes the value stored under the old name read as absent.
const QString kDisplayModeKey = QStringLiteral("displayMode");
const QString kSizeModeKey = QStringLiteral("sizeMode");
const QString kShownKey = QStringLiteral("isShown");
const QString kItemIdentifiersKey = QStringLiteral("itemIdentifiers");

// The fixed space item takes these values as its width too, so a space is as wide as an icon in
// either size mode.
constexpr int kRegularIconSize = 32;
constexpr int kSmallIconSize = 24;
constexpr int kValidationIntervalMs = 1000;

// Booleans, doubles and numeric strings are turned away, so a stored true is not taken for mode 1.
bool isIntegerType(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// An integer within [low, high], or -1.
int integerIn(const QVariant& value, int low, int high)
{
    // The -1 can stand for "no value" only while low is 0 or more; readConfiguration relies on
    // that when it tests mode >= 0.
    if (!isIntegerType(value))
        return -1;
    // The comparison is made in 64 bits, before the value is narrowed. A stored 4294967297 would
    // become 1 as an int and pass for a mode; here it is above high and gives -1.
    const qlonglong number = value.toLongLong();
    return number >= low && number <= high ? int(number) : -1;
}

// The well-formed parts of a kept configuration; a value of the wrong type (or out of range)
// is left out as if it were absent.
struct KeptConfiguration {
    // An empty optional means the part is absent, which differs from a kept false or a kept empty
    // list. A kept empty list leaves the toolbar empty in fill(), where an absent one brings in
    // the delegate's defaults.
    std::optional<int> displayMode;
    std::optional<int> sizeMode;
    std::optional<bool> shown;
    std::optional<QStringList> items;
};

KeptConfiguration readConfiguration(const QVariantMap& configuration)
{
    KeptConfiguration kept;
    if (const int mode = integerIn(configuration.value(kDisplayModeKey), Toolbar::DisplayModeDefault, Toolbar::DisplayModeLabelOnly); mode >= 0)
        kept.displayMode = mode;
    if (const int mode = integerIn(configuration.value(kSizeModeKey), Toolbar::SizeModeDefault, Toolbar::SizeModeSmall); mode >= 0)
        kept.sizeMode = mode;
    if (const QVariant shown = configuration.value(kShownKey); shown.typeId() == QMetaType::Bool)
        kept.shown = shown.toBool();
    // The list is taken whole or not at all: a list of "A" and the number 3 leaves items unset,
    // rather than giving a toolbar with just "A". An empty list passes, as all_of is true for no
    // elements.
    const QVariant list = configuration.value(kItemIdentifiersKey);
    if (list.typeId() == QMetaType::QVariantList || list.typeId() == QMetaType::QStringList) {
        const QVariantList values = list.toList();
        if (std::all_of(values.begin(), values.end(), [](const QVariant& v) { return v.typeId() == QMetaType::QString; })) {
            QStringList identifiers;
            for (const QVariant& value : values)
                identifiers.append(value.toString());
            kept.items = identifiers;
        }
    }
    return kept;
}

bool isSpaceOrSeparatorIdentifier(const QString& identifier)
{
    return identifier == ToolbarSeparatorItemIdentifier || identifier == ToolbarSpaceItemIdentifier
        || identifier == ToolbarFlexibleSpaceItemIdentifier;
}

// makeItem builds these identifiers itself without asking the delegate, so a delegate cannot
// supply its own item for one of them.
bool isStandardIdentifier(const QString& identifier)
{
    return isSpaceOrSeparatorIdentifier(identifier) || identifier == ToolbarCustomizeToolbarItemIdentifier
        || identifier == ToolbarPrintItemIdentifier;
}

// The artwork of the standard items, drawn here.
QIcon drawnIcon(const QString& identifier)
{
    // An identifier that none of the branches below handles gives a fully transparent icon.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(70, 70, 70);
    painter.setPen(QPen(ink, 1.5));
    if (identifier == ToolbarSeparatorItemIdentifier) {
        painter.drawLine(QPointF(16, 4), QPointF(16, 28));
    } else if (identifier == ToolbarSpaceItemIdentifier || identifier == ToolbarFlexibleSpaceItemIdentifier) {
        painter.setPen(QPen(ink, 1.0, Qt::DashLine));
        painter.drawRect(QRectF(3.5, 9.5, 25, 13));
        if (identifier == ToolbarFlexibleSpaceItemIdentifier) {
            // Back to a solid pen, or the arrow would be dashed like the box around it.
            painter.setPen(QPen(ink, 1.5));
            painter.drawLine(QPointF(7, 16), QPointF(25, 16));
            painter.drawLine(QPointF(7, 16), QPointF(11, 13));
            painter.drawLine(QPointF(7, 16), QPointF(11, 19));
            painter.drawLine(QPointF(25, 16), QPointF(21, 13));
            painter.drawLine(QPointF(25, 16), QPointF(21, 19));
        }
    } else if (identifier == ToolbarPrintItemIdentifier) {
        painter.setBrush(QColor(250, 250, 250));
        painter.drawRect(QRectF(9.5, 3.5, 13, 9));  // paper going in
        painter.setBrush(QColor(150, 150, 155));
        painter.drawRoundedRect(QRectF(3.5, 11.5, 25, 12), 2, 2);  // body
        painter.setBrush(QColor(250, 250, 250));
        painter.drawRect(QRectF(8.5, 19.5, 15, 9));  // printed sheet
        painter.drawLine(QPointF(11, 23), QPointF(21, 23));
        painter.drawLine(QPointF(11, 26), QPointF(19, 26));
    } else if (identifier == ToolbarCustomizeToolbarItemIdentifier) {
        // A pencil over a strip of tool buttons.
        painter.setBrush(QColor(225, 225, 230));
        // The three buttons start at x = 3.5, 12.5 and 21.5 and are 7 wide, so the last ends at
        // 28.5, inside the 32-pixel pixmap.
        for (int i = 0; i < 3; ++i)
            painter.drawRoundedRect(QRectF(3.5 + i * 9, 20.5, 7, 7), 1.5, 1.5);
        QPainterPath pencil;
        pencil.moveTo(8, 17);
        pencil.lineTo(22, 3);
        pencil.lineTo(27, 8);
        pencil.lineTo(13, 22);
        pencil.lineTo(7, 23);
        pencil.closeSubpath();
        painter.setBrush(QColor(235, 190, 70));
        painter.drawPath(pencil);
    }
    return QIcon(pixmap);
}

// Every toolbar of the process (main thread only), for validation and for sharing the
// configuration between toolbars of one identifier.
std::vector<Toolbar*>& allToolbars()
{
    // The pointers are raw but refer to living toolbars, as the constructor adds each one and the
    // destructor takes it out. A loop that runs foreign code must copy the list into QPointers
    // first, because that code may create or destroy toolbars and so change this vector.
    static std::vector<Toolbar*> toolbars;
    return toolbars;
}

// Revalidates the shown toolbars after each user action and on a slow timer, so items follow
// changes that no one announces (Print greys out when nothing printable is in front).
class ToolbarValidator : public QObject {
public:
    // Called by each Toolbar constructor. The validator is a child of the application object and
    // goes with it; the QPointer then turns null, so a later application gets a new one. Without
    // an application nothing is made, and the next toolbar tries again.
    static void ensure()
    {
        static QPointer<ToolbarValidator> validator;
        if (!validator && QCoreApplication::instance())
            validator = new ToolbarValidator(QCoreApplication::instance());
    }

    explicit ToolbarValidator(QObject* parent) : QObject(parent)
    {
        // A filter on the application object sees the events of the other objects of the main
        // thread before they do, whichever window they belong to.
        QCoreApplication::instance()->installEventFilter(this);
        auto* timer = new QTimer(this);
        timer->setInterval(kValidationIntervalMs);
        connect(timer, &QTimer::timeout, this, [] { validateShown(); });
        timer->start();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
            // One key or mouse release can pass the filter several times, once for each object it
            // is delivered to; the flag folds them into one validation.
            if (!m_pending) {
                m_pending = true;
                // The filter runs before the receiver has handled the event, so validating at once
                // would see the old state. The zero timer waits for the next turn of the event
                // loop. The flag is cleared before validating, so a user action that arrives
                // meanwhile schedules another pass.
                QTimer::singleShot(0, this, [this] {
                    m_pending = false;
                    validateShown();
                });
            }
            break;
        default:
            break;
        }
        // The base implementation returns false, so watching takes no event away from its
        // receiver.
        return QObject::eventFilter(watched, event);
    }

private:
    static void validateShown()
    {
        // Validation may close windows and so destroy toolbars: walk a guarded copy.
        std::vector<QPointer<Toolbar>> toolbars;
        for (Toolbar* toolbar : allToolbars())
            toolbars.emplace_back(toolbar);
        for (const QPointer<Toolbar>& toolbar : toolbars) {
            if (toolbar && toolbar->bar() && toolbar->bar()->isVisible())
                toolbar->validateVisibleItems();
        }
    }

    bool m_pending = false;
};

}  // namespace

// The bar of one toolbar: takes dropped items, lets the user drag items to move or remove
// them while that is allowed, and shows the toolbar's context menu.
class ToolbarBar : public QToolBar {
public:
    explicit ToolbarBar(Toolbar* toolbar) : m_toolbar(toolbar)
    {
        // QMainWindow tells toolbars apart by object name when it saves and restores its state, so
        // the name is built from the identifier, which stays the same from run to run. The Toolbar
        // must have its identifier set before it creates its bar.
        setObjectName(QStringLiteral("Toolbar:") + toolbar->identifier());
        setMovable(false);
        setFloatable(false);
        setAcceptDrops(true);
        // QMainWindow offers the toggle actions of its toolbars in its own popup menu. Hiding this
        // one keeps the user from switching the bar there, past Toolbar::setVisible, which would
        // leave m_visible out of step.
        toggleViewAction()->setVisible(false);
        setContextMenuPolicy(Qt::CustomContextMenu);
        connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
            if (!m_toolbar)
                return;
            if (QMenu* menu = m_toolbar->makeContextMenu(this)) {
                // popup() returns at once, so the menu has to delete itself when it closes.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(mapToGlobal(position));
            }
        });
    }

    // Watches the widgets that show the items, to start drags from them.
    void watchItemWidgets()
    {
        // rebuildBar calls this after it has added the actions, since the widgets exist only then.
        // Children are watched too, because a mouse press goes first to the innermost widget, such
        // as a view inside its container. Calling this again is harmless for a widget already
        // watched: Qt moves an installed filter to the front instead of adding it twice.
        for (QAction* action : actions()) {
            QWidget* widget = widgetForAction(action);
            if (!widget)
                continue;
            widget->installEventFilter(this);
            for (QWidget* child : widget->findChildren<QWidget*>())
                child->installEventFilter(this);
        }
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (acceptable(event->mimeData()))
            event->acceptProposedAction();
        else
            event->ignore();
    }

    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (acceptable(event->mimeData()))
            event->acceptProposedAction();
        else
            event->ignore();
    }

    void dropEvent(QDropEvent* event) override
    {
        if (!m_toolbar || !acceptable(event->mimeData())) {
            event->ignore();
            return;
        }
        // The default set replaces the whole list, so it is dealt with before any gap or single
        // identifier is worked out.
        if (IsToolbarDefaultSetDrag(event->mimeData(), m_toolbar)) {
            CatchAtBoundary("toolbar default set drop", [&] { m_toolbar->userRestoreDefaultItems(); });
            event->setDropAction(Qt::CopyAction);
            event->accept();
            return;
        }
        // The gap counts places in the list as it is now, with the dragged item still in it.
        // Taking that item out shifts what follows by one, so a move to the right lands at gap -
        // 1: in A B C D, dragging B (source 1) to gap 3 calls userMoveItem(1, 2) and gives A C B
        // D. Gaps 1 and 2 both leave B where it is.
        const int gap = m_toolbar->indexForDropAt(event->position().toPoint());
        const int source = sourceIndex(event->mimeData());
        CatchAtBoundary("toolbar drop", [&] {
            if (source >= 0)
                m_toolbar->userMoveItem(source, gap > source ? gap - 1 : gap);
            else
                m_toolbar->userInsertItem(ToolbarItemIdentifierFromDragData(event->mimeData()), gap);
        });
        // A move onto its own place changes nothing but is still a drop, not a removal.
        event->setDropAction(source >= 0 ? Qt::MoveAction : Qt::CopyAction);
        event->accept();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_toolbar)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // -1 means that no press is being followed. Each new press starts from there, so a
            // press whose release did not come here cannot start a drag later.
            m_pressIndex = -1;
            if (mouse->button() != Qt::LeftButton || !dragAllowed(mouse->modifiers()))
                return false;
            // A widget that belongs to no item gives -1. As the first movable index is kept at 0
            // or more, this one test turns away both unknown widgets and the fixed items at the
            // front.
            const int index = itemIndexOf(static_cast<QWidget*>(watched));
            if (index < m_toolbar->indexOfFirstMovableItem())
                return false;
            m_pressIndex = index;
            m_pressPosition = mouse->globalPosition().toPoint();
            return true;  // while rearranging, items are dragged, not clicked
        }
        case QEvent::MouseMove: {
            if (m_pressIndex < 0)
                return false;
            auto* mouse = static_cast<QMouseEvent*>(event);
            if ((mouse->globalPosition().toPoint() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
                // The press is forgotten before the drag starts, because QDrag::exec keeps control
                // until the drop and a later move must not start a second drag from the same
                // press.
                const int index = m_pressIndex;
                m_pressIndex = -1;
                dragItem(index, static_cast<QWidget*>(watched));
            }
            return true;
        }
        // The release is swallowed exactly when its press was, so a button sees both or neither
        // and is not left pressed.
        case QEvent::MouseButtonRelease:
            if (m_pressIndex < 0)
                return false;
            m_pressIndex = -1;
            return true;
        default:
            return false;
        }
    }

private:
    bool dragAllowed(Qt::KeyboardModifiers modifiers) const
    {
        // While the palette is open a plain drag is enough. With it closed, the toolbar must be
        // customizable by drag and Control must be held, so that ordinary clicks still reach the
        // buttons.
        if (!m_toolbar->allowsUserCustomization())
            return false;
        // Control is the command key of this kit.
        return m_toolbar->customizationPaletteIsRunning()
            || (m_toolbar->alwaysCustomizableByDrag() && (modifiers & Qt::ControlModifier));
    }

    bool acceptable(const QMimeData* data) const
    {
        if (!m_toolbar || !m_toolbar->acceptsUserDrops())
            return false;
        // An item already in this toolbar may be moved even if the delegate does not list it as
        // allowed, since a move adds nothing. Items from elsewhere must be on the allowed list.
        if (sourceIndex(data) >= 0 || IsToolbarDefaultSetDrag(data, m_toolbar))
            return true;
        const QString identifier = ToolbarItemIdentifierFromDragData(data);
        return !identifier.isEmpty() && m_toolbar->allowedItemIdentifiers().contains(identifier);
    }

    int sourceIndex(const QMimeData* data) const { return ToolbarItemDragSourceIndex(data, m_toolbar); }

    int itemIndexOf(QWidget* widget) const
    {
        // The watched widget may lie deep inside the one the bar shows for an item, such as a
        // label in its container, hence the ancestor test.
        const QList<ToolbarItem*>& items = m_toolbar->m_items;
        for (int i = 0; i < items.size(); ++i) {
            QWidget* shown = widgetForAction(items[i]->barAction());
            if (shown && (shown == widget || shown->isAncestorOf(widget)))
                return i;
        }
        return -1;
    }

    void dragItem(int index, QWidget* widget)
    {
        // QDrag::exec runs an event loop, in which the item or its toolbar may be destroyed; both
        // are held by QPointer and tested again afterwards. value() gives null for an index
        // outside the list.
        QPointer<ToolbarItem> item = m_toolbar->m_items.value(index);
        if (!item)
            return;
        QMimeData* data = MakeToolbarItemDragData(item->identifier(), m_toolbar, index);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->setPixmap(widget->grab());
        const Qt::DropAction result = drag->exec(Qt::MoveAction);
        // An item dragged off the toolbar and dropped where nothing takes it is removed.
        if (result == Qt::IgnoreAction && m_toolbar && item) {
            // The list may have changed during the drag, so the item's place is looked up again
            // instead of trusting the index from the press.
            const int now = int(m_toolbar->m_items.indexOf(item.data()));
            if (now >= 0)
                CatchAtBoundary("toolbar drag", [&] { m_toolbar->userRemoveItem(now); });
        }
    }

    QPointer<Toolbar> m_toolbar;
    int m_pressIndex = -1;
    QPoint m_pressPosition;
};

QMimeData* MakeToolbarItemDragData(const QString& identifier, const Toolbar* source, int sourceIndex)
{
    auto* data = new QMimeData;
    data->setData(ToolbarIndividualItemDragType, identifier.toUtf8());
    data->setData(ToolbarItemIdentifierPasteboardType, identifier.toUtf8());
    // The entry reads "<toolbar address> <index>". The address serves just as a mark to compare
    // and is not turned back into a pointer. Without a source, or with a negative index, the entry
    // is left out and a drop counts as an insertion.
    if (source && sourceIndex >= 0)
        data->setData(kSourceType, QByteArray::number(quintptr(source)) + ' ' + QByteArray::number(sourceIndex));
    return data;
}

// Gives the index of the dragged item if the drag began in this toolbar, or -1, which makes the
// drop insert a new item. For a toolbar at address 5000 holding three items, "5000 2" gives 2,
// while "5000 3" and "6000 2" give -1.
int ToolbarItemDragSourceIndex(const QMimeData* data, const Toolbar* toolbar)
{
    if (!data || !toolbar || !data->hasFormat(kSourceType))
        return -1;
    const QList<QByteArray> parts = data->data(kSourceType).split(' ');
    if (parts.size() != 2 || parts[0] != QByteArray::number(quintptr(toolbar)))
        return -1;
    bool ok = false;
    const int index = parts[1].toInt(&ok);
    const QList<ToolbarItem*> items = toolbar->items();
    if (!ok || index < 0 || index >= items.size())
        return -1;
    // The item at that index must still be the one that was dragged.
    return items[index]->identifier() == ToolbarItemIdentifierFromDragData(data) ? index : -1;
}

QString ToolbarItemIdentifierFromDragData(const QMimeData* data)
{
    if (!data || !data->hasFormat(ToolbarIndividualItemDragType))
        return {};
    // The identifier travels under its own type; sources that declare only the drag type carry
    // it there.
    QByteArray bytes = data->data(ToolbarItemIdentifierPasteboardType);
    // Whitespace around the identifier is cut below, and one made of nothing else counts as none.
    if (bytes.isEmpty())
        bytes = data->data(ToolbarIndividualItemDragType);
    const QString identifier = QString::fromUtf8(bytes).trimmed();
    return identifier.isEmpty() ? QString() : identifier;
}

// ToolbarDelegate

ToolbarDelegate::~ToolbarDelegate()
{
    // A toolbar is not struck from this list when it changes delegate, so each entry is checked:
    // one that is gone is skipped, and one that now has another delegate keeps it.
    for (const QPointer<Toolbar>& toolbar : m_servedToolbars) {
        if (toolbar && toolbar->m_delegate == this)
            toolbar->m_delegate = nullptr;
    }
}

// ToolbarItem

ToolbarItem::ToolbarItem(const QString& identifier, QObject* parent) : QObject(parent), m_identifier(identifier) {}

ToolbarItem::~ToolbarItem()
{
    // The bar action owns the container that holds the view; both go with the item. A view
    // that was never shown has no parent yet.
    QPointer<QWidget> view = m_view;
    // The QPointer shows afterwards whether the view went with its container. If it did not and
    // has no parent, the item deletes it: a view handed to setView belongs to the item either way.
    releaseBarAction();
    if (view && !view->parent())
        delete view.data();
}

void ToolbarItem::releaseBarAction()
{
    if (!m_barAction)
        return;
    // Out of every bar first, so no bar keeps a widget that is about to go.
    for (QObject* object : m_barAction->associatedObjects()) {
        if (auto* widget = qobject_cast<QWidget*>(object))
            widget->removeAction(m_barAction);
    }
    // Deleting a QWidgetAction also deletes its default widget, which here is the container with
    // the item's view in it.
    delete m_barAction;
    m_barAction = nullptr;
}

void ToolbarItem::setLabel(const QString& label)
{
    m_label = label;
    updateBarAction();
}

void ToolbarItem::setPaletteLabel(const QString& label)
{
    // The bar does not show the palette label, so the bar action needs no update; the signal is
    // enough.
    m_paletteLabel = label;
    emit changed();
}

void ToolbarItem::setToolTip(const QString& toolTip)
{
    m_toolTip = toolTip;
    updateBarAction();
}

void ToolbarItem::setImage(const QIcon& image)
{
    m_image = image;
    updateBarAction();
}

void ToolbarItem::setEnabled(bool enabled)
{
    // Validation calls this for the items of shown toolbars at least once a second. Without this
    // test each pass would update the bar action and emit changed() for nothing.
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    updateBarAction();
}

void ToolbarItem::setView(QWidget* view)
{
    if (m_view == view)
        return;
    // The new view is stored before the old bar action goes, so that rebuildBar, which calls
    // barAction() again, builds the kind that fits: a container for a view, a plain button for
    // null. An old view that was never placed in a container has no parent and is deleted here.
    QPointer<QWidget> old = m_view;
    m_view = view;
    // The bar action changes kind (and takes the old view with its container); the toolbar
    // shows the new one.
    releaseBarAction();
    if (old && !old->parent())
        delete old.data();
    if (m_toolbar)
        m_toolbar->rebuildBar();
    emit changed();
}

void ToolbarItem::setMinSize(const QSize& size)
{
    m_minSize = size;
    updateBarAction();
}

void ToolbarItem::setMaxSize(const QSize& size)
{
    m_maxSize = size;
    updateBarAction();
}

MenuItem* ToolbarItem::menuFormRepresentation() const
{
    return m_menuForm;
}

void ToolbarItem::setMenuFormRepresentation(MenuItem* item)
{
    m_menuForm = item;
    // Before the container exists there is nothing to update; barAction() hands the menu form to
    // the button when it builds one.
    if (m_container) {
        if (auto* button = m_container->findChild<QToolButton*>(QStringLiteral("menuForm")))
            button->setDefaultAction(item);
        updateViewMode();
    }
}

bool ToolbarItem::isSpaceOrSeparator() const
{
    return isSpaceOrSeparatorIdentifier(m_identifier);
}

bool ToolbarItem::performAction()
{
    if (m_action.isEmpty() || !App())
        return false;
    // The state may have changed since the last validation pass, so the item is checked again at
    // the click. A refusal greys it out at once, beeps and returns false without sending the
    // action.
    if (m_autovalidates && !App()->validate(*this, m_target)) {
        setEnabled(false);
        App()->beep();
        return false;
    }
    const bool sent = App()->sendAction(m_action, m_target, this);
    if (!sent)
        App()->beep();
    return sent;
}

void ToolbarItem::validate()
{
    // An item without an action, or with automatic validation off, keeps whatever setEnabled last
    // gave it.
    if (m_action.isEmpty() || !m_autovalidates || !App())
        return;
    setEnabled(App()->validate(*this, m_target));
}

QAction* ToolbarItem::barAction()
{
    // The action is made once and kept until releaseBarAction. The identifier is tested before the
    // view, so a separator or space item does not show a view it was given.
    if (m_barAction)
        return m_barAction;
    if (m_identifier == ToolbarSeparatorItemIdentifier) {
        m_barAction = new QAction(this);
        m_barAction->setSeparator(true);
    } else if (m_identifier == ToolbarSpaceItemIdentifier || m_identifier == ToolbarFlexibleSpaceItemIdentifier) {
        auto* action = new QWidgetAction(this);
        auto* space = new QWidget;
        space->setObjectName(m_identifier);
        if (m_identifier == ToolbarFlexibleSpaceItemIdentifier) {
            space->setMinimumWidth(8);
            space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        } else {
            // This is the width for regular icons; applyDisplayMode narrows it from 32 to 24 in
            // small mode.
            space->setFixedWidth(kRegularIconSize);
        }
        action->setDefaultWidget(space);
        m_barAction = action;
    } else if (m_view) {
        auto* action = new QWidgetAction(this);
        auto* container = new QWidget;
        container->setObjectName(QStringLiteral("ToolbarItem:") + m_identifier);
        // The view takes the place of a button's image and the label that of its text (see
        // updateViewMode), so that the labels of all items stand on one line.
        auto* layout = new QGridLayout(container);
        layout->setSpacing(0);
        layout->addWidget(m_view, 0, 0, Qt::AlignCenter);
        auto* menuForm = new QToolButton(container);
        menuForm->setObjectName(QStringLiteral("menuForm"));
        menuForm->setToolButtonStyle(Qt::ToolButtonTextOnly);
        if (m_menuForm)
            menuForm->setDefaultAction(m_menuForm);
        // The menu form shares the grid cell of the view, and updateViewMode shows one of the two
        // at a time.
        layout->addWidget(menuForm, 0, 0, Qt::AlignCenter);
        auto* label = new QLabel(container);
        label->setObjectName(QStringLiteral("label"));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label, 1, 0);
        action->setDefaultWidget(container);
        // This must be set before updateBarAction below, which fills in the label and applies the
        // view's size limits and display mode through it.
        m_container = container;
        m_barAction = action;
    } else {
        m_barAction = new QAction(this);
        // Only plain buttons report clicks this way. A view handles its own input, and the menu
        // form's button triggers the menu item's action.
        connect(m_barAction, &QAction::triggered, this, &ToolbarItem::clicked);
    }
    updateBarAction();
    return m_barAction;
}

void ToolbarItem::clicked()
{
    // In a toolbar the click goes through itemClicked, which also keeps the selection; an item on
    // its own just performs its action.
    if (m_toolbar)
        m_toolbar->itemClicked(this);
    else
        performAction();
}

void ToolbarItem::updateBarAction()
{
    if (m_barAction && !m_barAction->isSeparator()) {
        m_barAction->setText(m_label);
        m_barAction->setIconText(m_label);
        m_barAction->setIcon(m_image);
        // A button without a tool tip shows its label instead; a view further down gets the tool
        // tip without that fallback.
        m_barAction->setToolTip(PlainToolTip(m_toolTip.isEmpty() ? m_label : m_toolTip));
        m_barAction->setEnabled(m_enabled);
    }
    if (m_container) {
        if (auto* label = m_container->findChild<QLabel*>(QStringLiteral("label")))
            label->setText(m_label);
        if (m_view) {
            m_view->setEnabled(m_enabled);
            m_view->setToolTip(PlainToolTip(m_toolTip));
            // An invalid QSize means "no limit given" and is skipped. It does not lift a limit
            // that was applied to the view before.
            if (m_minSize.isValid())
                m_view->setMinimumSize(m_minSize);
            if (m_maxSize.isValid())
                m_view->setMaximumSize(m_maxSize);
        }
        updateViewMode();
    }
    emit changed();
}

void ToolbarItem::updateViewMode()
{
    if (!m_container)
        return;
    // An item outside any toolbar is laid out as in the default mode, with its label under the
    // view.
    const Toolbar::DisplayMode mode = m_toolbar ? m_toolbar->displayMode() : Toolbar::DisplayModeDefault;
    auto* label = m_container->findChild<QLabel*>(QStringLiteral("label"));
    auto* menuForm = m_container->findChild<QToolButton*>(QStringLiteral("menuForm"));
    // Text only shows the menu form in place of the view when there is one.
    const bool textForm = mode == Toolbar::DisplayModeLabelOnly && m_menuForm;
    if (m_view)
        m_view->setVisible(!textForm);
    if (menuForm)
        menuForm->setVisible(textForm);
    // In text-only mode an item without a menu form keeps both its view and its label, since
    // hiding the view would leave nothing to use.
    const bool labelShown = mode != Toolbar::DisplayModeIconOnly && !textForm;
    if (label)
        label->setVisible(labelShown);

    // The bar gives the item the height of its buttons. A button with its text under its image
    // draws the image centred in a band as high as the image and four pixels more, inside its
    // frame, and the text centred in the rest: the view and the label take the same places.
    // Without a label the view (or the menu form) is centred, as a button's lone image or text.
    auto* layout = static_cast<QGridLayout*>(m_container->layout());
    // With 32-pixel icons and a label, row 0 is at least 36 high and row 1 takes the height left
    // over. With the label hidden, the minimum drops to 0 and row 0 takes all the height, which
    // centres the view or menu form. Before the toolbar has a bar, the regular icon size is
    // assumed.
    const int frame = m_container->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, m_container);
    const int image = m_toolbar && m_toolbar->bar() ? m_toolbar->bar()->iconSize().height() : kRegularIconSize;
    layout->setContentsMargins(2, labelShown ? frame : 0, 2, labelShown ? frame + 1 : 0);
    layout->setRowMinimumHeight(0, labelShown ? image + 4 : 0);
    layout->setRowStretch(0, labelShown ? 0 : 1);
    layout->setRowStretch(1, labelShown ? 1 : 0);
}

// Toolbar

Toolbar::Toolbar(const QString& identifier, QObject* parent) : QObject(parent), m_identifier(identifier)
{
    allToolbars().push_back(this);
    ToolbarValidator::ensure();
    // The bar starts without a parent and belongs to the toolbar. Once it is in a window it can be
    // destroyed with that window, so m_bar is a guarded pointer and is tested before use.
    m_bar = new ToolbarBar(this);
    if (App()) {
        // When the toolbar's own window becomes the key window its items are validated at once,
        // without waiting for the next timer tick.
        connect(App(), &Application::keyWindowChanged, this, [this](QWidget* window) {
            if (window && m_window && window == m_window)
                validateVisibleItems();
        });
    }
}

Toolbar::~Toolbar()
{
    auto& toolbars = allToolbars();
    // Leaving the list comes first, so that nothing set off by the steps below can validate this
    // toolbar or share a configuration with it.
    toolbars.erase(std::remove(toolbars.begin(), toolbars.end(), this), toolbars.end());
    if (m_sheet) {
        QDialog* sheet = m_sheet;
        // Cleared before EndSheet, so that code running while the sheet ends no longer sees a
        // palette open.
        m_sheet = nullptr;
        EndSheet(sheet, SheetCancel);
    }
    // Items go before the bar, which lets go of their actions' widgets as they go.
    const QList<ToolbarItem*> items = m_items;
    // The list is emptied before the items are deleted, so nothing called during their destruction
    // can find a dead item in it.
    m_items.clear();
    qDeleteAll(items);
    delete m_bar.data();
}

QDialog* Toolbar::customizationSheet() const
{
    return m_sheet;
}

bool Toolbar::customizationPaletteIsRunning() const
{
    return m_sheet != nullptr;
}

QToolBar* Toolbar::bar() const
{
    return m_bar;
}

QMainWindow* Toolbar::window() const
{
    return m_window;
}

void Toolbar::setDelegate(ToolbarDelegate* delegate)
{
    if (m_delegate == delegate)
        return;
    m_delegate = delegate;
    if (delegate) {
        // The delegate notes the toolbars it serves so that its destructor can clear their
        // m_delegate. Entries of destroyed toolbars are dropped on the way. A toolbar that has
        // been filled keeps its items when the delegate changes; one that is in no window yet
        // waits until its items are asked for.
        auto& served = delegate->m_servedToolbars;
        served.erase(std::remove_if(served.begin(), served.end(), [](const QPointer<Toolbar>& t) { return !t; }), served.end());
        served.emplace_back(this);
        if (m_window)
            fillIfNeeded();
    }
}

void Toolbar::setDisplayMode(DisplayMode mode)
{
    // Turning away an unchanged mode also settles the sharing between toolbars: the second time a
    // toolbar is given the same mode, nothing is applied, saved or passed on.
    if (mode < DisplayModeDefault || mode > DisplayModeLabelOnly || mode == m_displayMode)
        return;
    m_displayMode = mode;
    applyDisplayMode();
    emit displayModeChanged();
    configurationChanged();
}

void Toolbar::setSizeMode(SizeMode mode)
{
    if (mode < SizeModeDefault || mode > SizeModeSmall || mode == m_sizeMode)
        return;
    m_sizeMode = mode;
    applyDisplayMode();
    emit displayModeChanged();
    configurationChanged();
}

void Toolbar::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    // A bar without a window is left alone, since showing a widget with no parent would open it as
    // a window of its own.
    if (m_bar && m_window)
        m_bar->setVisible(visible);
    emit visibilityChanged(visible);
    // Visibility is saved but not shared, so hiding the toolbar in one window leaves those of
    // other windows as they are.
    saveConfiguration();
    if (visible)
        scheduleValidation();
}

void Toolbar::setSelectedItemIdentifier(const QString& identifier)
{
    if (m_selectedIdentifier == identifier) {
        // A click on a checkable action toggles it, so clicking the selected item would uncheck
        // it; the check marks are set again even though the identifier is the same.
        updateSelection();
        return;
    }
    m_selectedIdentifier = identifier;
    updateSelection();
    emit selectionChanged(identifier);
}

void Toolbar::setAllowsUserCustomization(bool allows)
{
    m_allowsUserCustomization = allows;
    if (!allows && m_sheet)
        EndSheet(m_sheet, SheetCancel);
}

void Toolbar::setAutosavesConfiguration(bool autosaves)
{
    if (m_autosaves == autosaves)
        return;
    m_autosaves = autosaves;
    // A toolbar that is not filled yet needs nothing more, as fill() reads the stored
    // configuration itself.
    if (!autosaves || !m_filled)
        return;
    // Turned on after the toolbar filled: a configuration the user kept wins; without one, the
    // configuration shown now is kept.
    const QVariant stored = Foundation::UserDefaults::standardUserDefaults().objectForKey(configurationKey(m_identifier));
    if (stored.typeId() == QMetaType::QVariantMap)
        setConfigurationFromDictionary(stored.toMap());
    // Writes back the configuration now in force, which also completes a stored one that lacked
    // some parts.
    saveConfiguration();
}

void Toolbar::setAlwaysCustomizableByDrag(bool flag)
{
    m_alwaysCustomizableByDrag = flag;
}

void Toolbar::setShowsContextMenu(bool shows)
{
    m_showsContextMenu = shows;
    if (m_bar)
        m_bar->setContextMenuPolicy(shows ? Qt::CustomContextMenu : Qt::PreventContextMenu);
}

void Toolbar::setIndexOfFirstMovableItem(int index)
{
    // The limit binds the user... methods and drags; insertItemWithItemIdentifier,
    // removeItemAtIndex and moveItem do not look at it.
    m_firstMovableIndex = std::clamp(index, 0, MaxFirstMovableIndex);
}

QList<ToolbarItem*> Toolbar::items() const
{
    fillIfNeeded();
    return m_items;
}

QList<ToolbarItem*> Toolbar::visibleItems() const
{
    fillIfNeeded();
    // A hidden toolbar has no visible items, so validateVisibleItems does nothing for it.
    return m_visible ? m_items : QList<ToolbarItem*>();
}

QStringList Toolbar::itemIdentifiers() const
{
    QStringList identifiers;
    for (ToolbarItem* item : items())
        identifiers.append(item->identifier());
    return identifiers;
}

void Toolbar::fillIfNeeded() const
{
    // The flags keep a delegate that asks for items() during the fill from starting another one;
    // it gets the items added so far. Without a delegate the toolbar stays unfilled and the next
    // call tries again.
    if (!m_filled && !m_filling && m_delegate)
        const_cast<Toolbar*>(this)->fill();
}

void Toolbar::fill()
{
    // While this is set, saveConfiguration and shareConfiguration do nothing, so filling a new
    // toolbar neither writes the defaults to storage nor pushes them onto the toolbars of other
    // windows.
    m_filling = true;
    KeptConfiguration kept;
    if (m_autosaves) {
        const QVariant stored = Foundation::UserDefaults::standardUserDefaults().objectForKey(configurationKey(m_identifier));
        if (stored.typeId() == QMetaType::QVariantMap)
            kept = readConfiguration(stored.toMap());
    }
    // A kept value wins over one the program set earlier, which serves as the fallback when
    // nothing was kept.
    m_displayMode = DisplayMode(kept.displayMode.value_or(m_displayMode));
    m_sizeMode = SizeMode(kept.sizeMode.value_or(m_sizeMode));
    m_visible = kept.shown.value_or(m_visible);
    m_filled = true;
    replaceItems(kept.items ? *kept.items : defaultItemIdentifiers());
    m_filling = false;
    if (m_bar && m_window)
        m_bar->setVisible(m_visible);
    applyDisplayMode();
    emit displayModeChanged();
}

QStringList Toolbar::allowedItemIdentifiers() const
{
    // Without a delegate the list is empty, and userInsertItem then refuses every identifier.
    QStringList identifiers;
    if (m_delegate)
        CatchAtBoundary("toolbarAllowedItemIdentifiers", [&] { identifiers = m_delegate->toolbarAllowedItemIdentifiers(const_cast<Toolbar*>(this)); });
    return identifiers;
}

QStringList Toolbar::defaultItemIdentifiers() const
{
    QStringList identifiers;
    if (m_delegate)
        CatchAtBoundary("toolbarDefaultItemIdentifiers", [&] { identifiers = m_delegate->toolbarDefaultItemIdentifiers(const_cast<Toolbar*>(this)); });
    return identifiers;
}

QStringList Toolbar::selectableItemIdentifiers() const
{
    QStringList identifiers;
    if (m_delegate)
        CatchAtBoundary("toolbarSelectableItemIdentifiers", [&] { identifiers = m_delegate->toolbarSelectableItemIdentifiers(const_cast<Toolbar*>(this)); });
    return identifiers;
}

ToolbarItem* Toolbar::makeStandardItem(const QString& identifier)
{
    auto* item = new ToolbarItem(identifier);
    item->setImage(drawnIcon(identifier));
    if (identifier == ToolbarSeparatorItemIdentifier) {
        item->setPaletteLabel(tr("Separator"));
    } else if (identifier == ToolbarSpaceItemIdentifier) {
        item->setPaletteLabel(tr("Space"));
    } else if (identifier == ToolbarFlexibleSpaceItemIdentifier) {
        item->setPaletteLabel(tr("Flexible Space"));
    } else if (identifier == ToolbarPrintItemIdentifier) {
        item->setLabel(tr("Print"));
        item->setToolTip(tr("Print this window"));
        // Print gets an action but no target here, whereas Customize below is aimed at this
        // toolbar, which answers for it in validateToolbarItem.
        item->setAction(QStringLiteral("printDocument:"));
    } else if (identifier == ToolbarCustomizeToolbarItemIdentifier) {
        item->setLabel(tr("Customize"));
        item->setToolTip(tr("Customize this toolbar"));
        item->setAction(QStringLiteral("runToolbarCustomizationPalette:"));
        item->setTarget(this);
    }
    return item;
}

ToolbarItem* Toolbar::makeItem(const QString& identifier, bool willBeInserted)
{
    if (identifier.isEmpty())
        return nullptr;
    if (isStandardIdentifier(identifier))
        return makeStandardItem(identifier);
    if (!m_delegate)
        return nullptr;
    ToolbarItem* item = nullptr;
    // The last argument tells the delegate whether the item is meant for the bar (true) or just
    // for display in the palette (false). The item returned has not been added yet; adoptItem does
    // that.
    CatchAtBoundary("toolbarItemForItemIdentifier", [&] { item = m_delegate->toolbarItemForItemIdentifier(this, identifier, willBeInserted); });
    if (!item)
        return nullptr;
    // An item that already serves a toolbar, or that answers to another identifier, would
    // confuse the toolbar's bookkeeping: it is not taken.
    if (item->m_toolbar || m_items.contains(item) || item->identifier() != identifier)
        return nullptr;
    return item;
}

ToolbarItem* Toolbar::makePaletteItem(const QString& identifier)
{
    return makeItem(identifier, false);
}

void Toolbar::adoptItem(ToolbarItem* item, int index)
{
    // The item gets its parent and toolbar before the delegate hears of it but enters the list
    // afterwards, so in toolbarWillAddItem the list does not hold it yet. The index is clamped: -1
    // inserts at the front, and one past the end appends.
    item->setParent(this);
    item->m_toolbar = this;
    if (m_delegate)
        CatchAtBoundary("toolbarWillAddItem", [&] { m_delegate->toolbarWillAddItem(this, item); });
    m_items.insert(std::clamp(index, 0, int(m_items.size())), item);
}

ToolbarItem* Toolbar::takeItem(int index)
{
    // The index must be valid, which the callers check. The delegate is told when the item has
    // already left the list; the item itself still exists, and the caller passes it to
    // discardItem.
    ToolbarItem* item = m_items.takeAt(index);
    item->m_toolbar = nullptr;
    if (m_delegate)
        CatchAtBoundary("toolbarDidRemoveItem", [&] { m_delegate->toolbarDidRemoveItem(this, item); });
    return item;
}

void Toolbar::discardItem(ToolbarItem* item)
{
    // The item may be the sender of what is running now: it goes at the next turn.
    if (m_bar && item->m_barAction)
        m_bar->removeAction(item->m_barAction);
    item->deleteLater();
}

bool Toolbar::isUniqueIdentifier(const QString& identifier) const
{
    // Spaces and separators may occur any number of times; any other identifier is kept single by
    // replaceItems and userInsertItem.
    return !isSpaceOrSeparatorIdentifier(identifier);
}

void Toolbar::replaceItems(const QStringList& identifiers)
{
    // All items go, even those that the new list names again, and are made afresh. Any ToolbarItem
    // pointer held from before is therefore soon dead.
    while (!m_items.isEmpty())
        discardItem(takeItem(int(m_items.size()) - 1));
    QStringList present;
    for (const QString& identifier : identifiers) {
        // From Print, Space, Space, Print the second Print is dropped and both spaces stay. An
        // identifier counts as present only once its item has been made, so one that failed is
        // tried again if it is repeated.
        if (isUniqueIdentifier(identifier) && present.contains(identifier))
            continue;
        if (ToolbarItem* item = makeItem(identifier, true)) {
            adoptItem(item, int(m_items.size()));
            present.append(identifier);
        }
    }
    rebuildBar();
    emit itemsChanged();
    configurationChanged();
}

void Toolbar::insertItemWithItemIdentifier(const QString& identifier, int index)
{
    // The program's way in: unlike userInsertItem, it does not check for duplicates, the allowed
    // list or the first movable index.
    fillIfNeeded();
    ToolbarItem* item = makeItem(identifier, true);
    if (!item)
        return;
    adoptItem(item, index);
    rebuildBar();
    emit itemsChanged();
    configurationChanged();
    scheduleValidation();
}

void Toolbar::removeItemAtIndex(int index)
{
    fillIfNeeded();
    if (index < 0 || index >= m_items.size())
        return;
    discardItem(takeItem(index));
    rebuildBar();
    emit itemsChanged();
    configurationChanged();
}

void Toolbar::moveItem(int from, int to)
{
    fillIfNeeded();
    // This test has to come before the clamp: on an empty list the clamp's upper bound would be
    // -1, below its lower one.
    if (from < 0 || from >= m_items.size())
        return;
    to = std::clamp(to, 0, int(m_items.size()) - 1);
    if (from == to)
        return;
    m_items.move(from, to);
    rebuildBar();
    emit itemsChanged();
    configurationChanged();
}

void Toolbar::setItemIdentifiers(const QStringList& identifiers)
{
    fillIfNeeded();
    // Marks the list as decided even when there was no delegate to fill from, so that a delegate
    // set later does not replace it.
    m_filled = true;
    replaceItems(identifiers);
    scheduleValidation();
}

bool Toolbar::userInsertItem(const QString& identifier, int index)
{
    fillIfNeeded();
    if (!m_allowsUserCustomization || identifier.isEmpty() || !allowedItemIdentifiers().contains(identifier))
        return false;
    // The lower bound is cut to the size of the list because clamp needs its bounds in order: with
    // a first movable index of 3 and two items, the new item goes to gap 2, the end.
    const int gap = std::clamp(index, std::min(m_firstMovableIndex, int(m_items.size())), int(m_items.size()));
    if (isUniqueIdentifier(identifier)) {
        // An item the toolbar already holds moves to the new place.
        for (int i = 0; i < m_items.size(); ++i) {
            if (m_items[i]->identifier() == identifier)
                return userMoveItem(i, gap > i ? gap - 1 : gap);
        }
    }
    // The insertion reports nothing itself; an unchanged count shows that no item could be made.
    const qsizetype before = m_items.size();
    insertItemWithItemIdentifier(identifier, gap);
    return m_items.size() != before;
}

bool Toolbar::userMoveItem(int from, int to)
{
    fillIfNeeded();
    if (!m_allowsUserCustomization || from < m_firstMovableIndex || from >= m_items.size())
        return false;
    // The test above puts from between the first movable index and the last item, so the bounds of
    // this clamp are in order.
    to = std::clamp(to, m_firstMovableIndex, int(m_items.size()) - 1);
    if (from == to)
        return false;
    moveItem(from, to);
    return true;
}

bool Toolbar::userRemoveItem(int index)
{
    fillIfNeeded();
    if (!m_allowsUserCustomization || index < m_firstMovableIndex || index >= m_items.size())
        return false;
    removeItemAtIndex(index);
    return true;
}

bool Toolbar::userRestoreDefaultItems()
{
    if (!m_allowsUserCustomization || !m_delegate)
        return false;
    setItemIdentifiers(defaultItemIdentifiers());
    return true;
}

bool Toolbar::acceptsUserDrops() const
{
    return m_allowsUserCustomization && (customizationPaletteIsRunning() || m_alwaysCustomizableByDrag);
}

void Toolbar::validateVisibleItems()
{
    // Cleared first, so that a request made during validation is scheduled anew. It also cancels a
    // pass still waiting: the timer in scheduleValidation finds the flag down and does nothing.
    m_validationScheduled = false;
    // Validation may change the toolbar (a receiver may remove items): walk a guarded copy.
    QList<QPointer<ToolbarItem>> items;
    for (ToolbarItem* item : visibleItems())
        items.append(item);
    for (const QPointer<ToolbarItem>& item : items) {
        if (item)
            CatchAtBoundary("toolbar item validation", [&] { item->validate(); });
    }
}

void Toolbar::scheduleValidation()
{
    if (m_validationScheduled)
        return;
    m_validationScheduled = true;
    QTimer::singleShot(0, this, [this] {
        if (m_validationScheduled)
            validateVisibleItems();
    });
}

QString Toolbar::configurationKey(const QString& identifier)
{
    // The key depends on the identifier alone, so all toolbars of one identifier share a single
    // stored configuration.
    return QStringLiteral("NSToolbar Configuration ") + identifier;
}

QVariantMap Toolbar::configurationDictionary() const
{
    QVariantList identifiers;
    for (const QString& identifier : itemIdentifiers())
        identifiers.append(identifier);
    return {
        {kDisplayModeKey, int(m_displayMode)},
        {kSizeModeKey, int(m_sizeMode)},
        {kShownKey, m_visible},
        {kItemIdentifiersKey, identifiers},
    };
}

bool Toolbar::setConfigurationFromDictionary(const QVariantMap& configuration)
{
    // Parts that are absent or malformed leave the present state as it is. The result is true if
    // at least one part was well formed, even if it changed nothing.
    const KeptConfiguration kept = readConfiguration(configuration);
    if (kept.displayMode)
        setDisplayMode(DisplayMode(*kept.displayMode));
    if (kept.sizeMode)
        setSizeMode(SizeMode(*kept.sizeMode));
    if (kept.shown)
        setVisible(*kept.shown);
    // An equal list is skipped, as setting it would destroy and remake all the items.
    if (kept.items && *kept.items != itemIdentifiers())
        setItemIdentifiers(*kept.items);
    return kept.displayMode || kept.sizeMode || kept.shown || kept.items;
}

void Toolbar::configurationChanged()
{
    saveConfiguration();
    shareConfiguration();
}

void Toolbar::saveConfiguration()
{
    // Before the fill, the modes are just starting values that a stored configuration overrides,
    // so they must not be written over it.
    if (!m_autosaves || !m_filled || m_filling)
        return;
    Foundation::UserDefaults::standardUserDefaults().setDictionary(configurationKey(m_identifier), configurationDictionary());
}

void Toolbar::shareConfiguration()
{
    if (!m_filled || m_filling || m_sharing)
        return;
    // The setters called on the others make those share in turn. The flag keeps them from calling
    // back into this toolbar.
    m_sharing = true;
    const QStringList identifiers = itemIdentifiers();
    std::vector<QPointer<Toolbar>> others;
    for (Toolbar* other : allToolbars()) {
        // Toolbars that are not filled are passed over; they get their configuration when they
        // fill.
        if (other != this && other->m_identifier == m_identifier && other->m_filled && !other->m_sharing)
            others.emplace_back(other);
    }
    for (const QPointer<Toolbar>& other : others) {
        if (!other)
            continue;
        other->setDisplayMode(m_displayMode);
        other->setSizeMode(m_sizeMode);
        if (other->itemIdentifiers() != identifiers)
            other->setItemIdentifiers(identifiers);
    }
    m_sharing = false;
}

void Toolbar::attachToWindow(QMainWindow* window)
{
    if (m_window == window)
        return;
    if (m_window && m_bar) {
        // The bar stays the toolbar's, not the window's.
        m_window->removeToolBar(m_bar);
        // A null window just detaches the bar. Without this line the bar would remain a child of
        // the old window and be deleted with it.
        m_bar->setParent(nullptr);
    }
    m_window = window;
    if (!window || !m_bar)
        return;
    // A toolbar without a parent becomes a child of its first window and is destroyed with it; one
    // that has a parent keeps it.
    if (!parent())
        setParent(window);
    window->addToolBar(Qt::TopToolBarArea, m_bar);
    fillIfNeeded();
    rebuildBar();
    m_bar->setVisible(m_visible);
    scheduleValidation();
}

void Toolbar::rebuildBar()
{
    if (!m_bar)
        return;
    // Removing an action from the bar does not delete it, because the items own their actions;
    // those that remain are added again in list order. The display mode is applied after that,
    // when the containers and spaces exist, and the new widgets are watched last.
    for (QAction* action : m_bar->actions())
        m_bar->removeAction(action);
    for (ToolbarItem* item : m_items)
        m_bar->addAction(item->barAction());
    applyDisplayMode();
    updateSelection();
    static_cast<ToolbarBar*>(m_bar.data())->watchItemWidgets();
}

void Toolbar::applyDisplayMode()
{
    if (m_bar) {
        switch (m_displayMode) {
        case DisplayModeIconOnly:
            m_bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
            break;
        case DisplayModeLabelOnly:
            m_bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
            break;
        case DisplayModeDefault:
        case DisplayModeIconAndLabel:
            m_bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            break;
        }
        const int size = m_sizeMode == SizeModeSmall ? kSmallIconSize : kRegularIconSize;
        m_bar->setIconSize(QSize(size, size));
    }
    for (ToolbarItem* item : m_items) {
        item->updateViewMode();
        // The cast holds because barAction() makes a QWidgetAction for this identifier. The
        // flexible space is not touched, as its width comes from the layout.
        if (item->identifier() == ToolbarSpaceItemIdentifier && item->m_barAction) {
            if (QWidget* space = static_cast<QWidgetAction*>(item->m_barAction)->defaultWidget())
                space->setFixedWidth(m_sizeMode == SizeModeSmall ? kSmallIconSize : kRegularIconSize);
        }
    }
}

void Toolbar::updateSelection()
{
    const QStringList selectable = selectableItemIdentifiers();
    for (ToolbarItem* item : m_items) {
        QAction* action = item->m_barAction;
        // Separators, spaces and items with a view cannot show a selection, so only plain buttons
        // are made checkable.
        if (!action || action->isSeparator() || qobject_cast<QWidgetAction*>(action))
            continue;
        const bool canSelect = selectable.contains(item->identifier());
        action->setCheckable(canSelect);
        action->setChecked(canSelect && item->identifier() == m_selectedIdentifier);
    }
}

void Toolbar::itemClicked(ToolbarItem* item)
{
    // The action may close the window and destroy this toolbar, so after performAction it is
    // reached only through this pointer. The selection is set before the action is sent, so the
    // receiver already sees the new one.
    QPointer<Toolbar> self(this);
    if (selectableItemIdentifiers().contains(item->identifier()))
        setSelectedItemIdentifier(item->identifier());
    else
        updateSelection();
    item->performAction();
    if (self) {
        self->updateSelection();
        self->scheduleValidation();
    }
}

int Toolbar::indexForDropAt(const QPoint& position) const
{
    // The gap before the first item whose middle lies right of the point.
    for (int i = 0; i < m_items.size(); ++i) {
        // With item middles at x = 20, 60 and 100, a point at 70 gives gap 2 and one at 150 gives
        // 3, the end. Items whose widget is not visible are skipped, as they have no place on
        // screen to compare with.
        QWidget* widget = m_bar ? m_bar->widgetForAction(m_items[i]->m_barAction) : nullptr;
        if (widget && widget->isVisible() && position.x() < widget->geometry().center().x())
            return i;
    }
    return int(m_items.size());
}

QMenu* Toolbar::makeContextMenu(QWidget* parent)
{
    if (!m_showsContextMenu)
        return nullptr;
    auto* menu = new QMenu(parent);
    auto* modes = new QActionGroup(menu);
    // The default mode is shown as icon and text, which is how applyDisplayMode draws it, so that
    // entry carries the check mark.
    const DisplayMode shown = m_displayMode == DisplayModeDefault ? DisplayModeIconAndLabel : m_displayMode;
    QPointer<Toolbar> self(this);
    const std::pair<DisplayMode, QString> choices[] = {
        {DisplayModeIconAndLabel, tr("Icon and Text")},
        {DisplayModeIconOnly, tr("Icon Only")},
        {DisplayModeLabelOnly, tr("Text Only")},
    };
    for (const auto& choice : choices) {
        const auto mode = choice.first;
        QAction* action = menu->addAction(choice.second);
        action->setCheckable(true);
        action->setChecked(mode == shown);
        action->setData(int(mode));
        modes->addAction(action);
        connect(action, &QAction::triggered, menu, [self, mode] {
            if (self)
                self->setDisplayMode(mode);
        });
    }
    if (m_allowsUserCustomization) {
        menu->addSeparator();
        QAction* customize = menu->addAction(tr("Customize Toolbar…"));
        customize->setObjectName(QStringLiteral("customize"));
        customize->setEnabled(!m_sheet && m_window);
        connect(customize, &QAction::triggered, menu, [self] {
            if (self)
                self->runToolbarCustomizationPalette(nullptr);
        });
    }
    return menu;
}

void Toolbar::runToolbarCustomizationPalette(QObject*)
{
    if (!m_allowsUserCustomization || m_sheet || !m_window) {
        if (App())
            App()->beep();
        return;
    }
    fillIfNeeded();
    auto* sheet = new ToolbarCustomizationSheet(this, m_window);
    // Set before the signal, so that listeners find the palette running and drags are allowed from
    // then on.
    m_sheet = sheet;
    emit customizationSheetChanged(true);
    QPointer<Toolbar> self(this);
    QPointer<QDialog> guardedSheet(sheet);
    // Runs when the sheet has ended, by which time the toolbar or the sheet may be gone, so each
    // is tested by itself. m_sheet is cleared before the signal, and the validation scheduled
    // after it lets the Customize item become enabled again.
    BeginSheet(sheet, m_window, [self, guardedSheet](int) {
        if (self) {
            self->m_sheet = nullptr;
            emit self->customizationSheetChanged(false);
            self->scheduleValidation();
        }
        if (guardedSheet)
            guardedSheet->deleteLater();
    });
    scheduleValidation();
}

void Toolbar::toggleToolbarShown(QObject*)
{
    setVisible(!m_visible);
}

bool Toolbar::validateToolbarItem(ValidatedItem& item)
{
    // The same conditions as in runToolbarCustomizationPalette, so the item is greyed out while
    // the palette is open instead of beeping when clicked.
    if (item.action() == QLatin1String("runToolbarCustomizationPalette:"))
        return m_allowsUserCustomization && !m_sheet && m_window;
    return true;
}

bool Toolbar::validateMenuItem(ValidatedItem& item)
{
    if (item.action() == QLatin1String("toggleToolbarShown:")) {
        // Validation is also where the title is brought up to date: the menu item names what
        // choosing it would do now.
        if (auto* menuItem = dynamic_cast<MenuItem*>(item.itemObject()))
            menuItem->setTitle(m_visible ? tr("Hide Toolbar") : tr("Show Toolbar"));
        return true;
    }
    return validateToolbarItem(item);
}

}  // namespace AppKit

#include "moc_Toolbar.cpp"
