#pragma once
// Toolbars of the kit's windows.
//
// A Toolbar is the model of one window's toolbar: its identifier, the items it shows in order,
// how it shows them (icons, labels or both; regular or small), whether it is shown, which
// selectable item is selected, and whether the user may rearrange it. Its delegate says which
// items exist (allowed), which it starts with (default) and which can be selected, and makes
// each item when the toolbar asks. Standard items (separator, space, flexible space, print,
// customize) are made by the toolbar itself.
//
// The toolbar shows on an AppKit::Window (Window::setToolbar) through a QToolBar. Clicking an
// item sends its action through the application (App()->sendAction), to its target or down
// the responder chain. Items validate through the application (App()->validate, which asks
// the receiver's validateToolbarItem) when their window becomes key, after each action the
// user sends, on a slow timer, and whenever validateVisibleItems is called, so an item whose
// receiver refuses it, or that nobody would receive, is greyed out.
//
// With autosavesConfiguration the display mode, size mode, shown state and item identifiers
// are kept in the user defaults under "NSToolbar Configuration <identifier>" and restored when
// the toolbar first fills; a stored value of the wrong type counts as absent. Toolbars with the
// same identifier follow each other's configuration (not their shown state) as it changes.
//
// With allowsUserCustomization the user can rearrange the toolbar in the customization sheet
// (runToolbarCustomizationPalette:), and drop items on the toolbar while that sheet is open or
// at any time when alwaysCustomizableByDrag is set. Drags carry the type
// ToolbarIndividualItemDragType with the item's identifier under
// ToolbarItemIdentifierPasteboardType. Items before indexOfFirstMovableItem stay where they are:
// the user can neither move nor remove them nor put anything before them.
#include "AppKit/Validation.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <vector>

class QAction;
class QDialog;
class QMainWindow;
class QMenu;
class QMimeData;
class QToolBar;

namespace AppKit {

class MenuItem;
class Toolbar;
class ToolbarItem;

// Identifiers of the standard items.
extern const QString ToolbarSeparatorItemIdentifier;
extern const QString ToolbarSpaceItemIdentifier;
extern const QString ToolbarFlexibleSpaceItemIdentifier;
extern const QString ToolbarCustomizeToolbarItemIdentifier;
extern const QString ToolbarPrintItemIdentifier;

// The drag type that marks a dragged toolbar item, and the type of the identifier it carries.
extern const QString ToolbarIndividualItemDragType;
extern const QString ToolbarItemIdentifierPasteboardType;

// Makes drag data for the item `identifier` (what the palette and other item sources put on
// the drag pasteboard). A drag of an item out of a toolbar also names that toolbar and the
// item's index, so that a drop on the same toolbar moves the item instead of adding another.
QMimeData* MakeToolbarItemDragData(const QString& identifier, const Toolbar* source = nullptr, int sourceIndex = -1);
// The identifier a drag carries, or a null string when it is no toolbar item drag.
QString ToolbarItemIdentifierFromDragData(const QMimeData* data);
// The index of the dragged item when the drag came out of `toolbar` and the index is still
// one of its items, else -1.
int ToolbarItemDragSourceIndex(const QMimeData* data, const Toolbar* toolbar);

// What a toolbar asks of its owner. The delegate is not owned; when it is destroyed first, the
// toolbars it served lose their delegate.
class ToolbarDelegate {
public:
    virtual ~ToolbarDelegate();

    // Every item the user may put in the toolbar, standard ones included (a standard item not
    // listed here cannot be added by the user).
    virtual QStringList toolbarAllowedItemIdentifiers(Toolbar* toolbar) = 0;
    // The items of a new toolbar, in order.
    virtual QStringList toolbarDefaultItemIdentifiers(Toolbar* toolbar) = 0;
    // Items that show a selected state; the others never do.
    virtual QStringList toolbarSelectableItemIdentifiers(Toolbar*) { return {}; }
    // A new item for `identifier` (null: none can be made). The toolbar takes ownership.
    // `willBeInserted` is false for items made only to show in the customization palette.
    virtual ToolbarItem* toolbarItemForItemIdentifier(Toolbar* toolbar, const QString& identifier, bool willBeInserted) = 0;
    // Told before an item goes into the toolbar and after one has left it.
    virtual void toolbarWillAddItem(Toolbar*, ToolbarItem*) {}
    virtual void toolbarDidRemoveItem(Toolbar*, ToolbarItem*) {}

private:
    friend class Toolbar;
    std::vector<QPointer<Toolbar>> m_servedToolbars;
};

class ToolbarItem : public QObject, public ValidatedItem {
    Q_OBJECT
public:
    explicit ToolbarItem(const QString& identifier, QObject* parent = nullptr);
    ~ToolbarItem() override;

    QString identifier() const override { return m_identifier; }
    // The toolbar that holds the item, null while it holds none.
    Toolbar* toolbar() const { return m_toolbar; }

    QString label() const { return m_label; }
    void setLabel(const QString& label);
    // The name in the customization palette; the label when not set.
    QString paletteLabel() const { return m_paletteLabel.isNull() ? m_label : m_paletteLabel; }
    void setPaletteLabel(const QString& label);
    QString toolTip() const { return m_toolTip; }
    void setToolTip(const QString& toolTip);
    QIcon image() const { return m_image; }
    void setImage(const QIcon& image);

    QObject* target() const { return m_target; }
    void setTarget(QObject* target) { m_target = target; }
    QString action() const override { return m_action; }
    void setAction(const QString& action) { m_action = action; }
    int tag() const override { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // Whether validation sets the enabled state (on by default).
    bool autovalidates() const { return m_autovalidates; }
    void setAutovalidates(bool autovalidates) { m_autovalidates = autovalidates; }

    // A control shown in place of the button; the item owns it. Its size stays within the
    // minimum and maximum sizes when they are set.
    QWidget* view() const { return m_view; }
    void setView(QWidget* view);
    QSize minSize() const { return m_minSize; }
    void setMinSize(const QSize& size);
    QSize maxSize() const { return m_maxSize; }
    void setMaxSize(const QSize& size);

    // The menu item that stands for a view item when only labels are shown (not owned).
    MenuItem* menuFormRepresentation() const;
    void setMenuFormRepresentation(MenuItem* item);

    // Standard separators and spaces.
    bool isSpaceOrSeparator() const;

    Kind kind() const override { return Kind::ToolbarItem; }
    QObject* itemObject() override { return this; }

    // Sends the action (validating first; a refused item beeps). Answers whether it was sent.
    bool performAction();
    // Sets the enabled state from validation when the item has an action and autovalidates.
    virtual void validate();

    // The action that shows the item in the bar (made on first use, owned by the item).
    QAction* barAction();

signals:
    void changed();

private:
    friend class Toolbar;
    void clicked();
    void releaseBarAction();
    void updateBarAction();
    void updateViewMode();

    QString m_identifier;
    QPointer<Toolbar> m_toolbar;
    QString m_label;
    QString m_paletteLabel;
    QString m_toolTip;
    QIcon m_image;
    QPointer<QObject> m_target;
    QString m_action;
    int m_tag = 0;
    bool m_enabled = true;
    bool m_autovalidates = true;
    QPointer<QWidget> m_view;
    QSize m_minSize;
    QSize m_maxSize;
    QPointer<MenuItem> m_menuForm;
    QAction* m_barAction = nullptr;
    QPointer<QWidget> m_container;  // holds the view and its label, owned by the bar action
};

class Toolbar : public QObject, public ItemValidation {
    Q_OBJECT
public:
    enum DisplayMode { DisplayModeDefault = 0, DisplayModeIconAndLabel = 1, DisplayModeIconOnly = 2, DisplayModeLabelOnly = 3 };
    enum SizeMode { SizeModeDefault = 0, SizeModeRegular = 1, SizeModeSmall = 2 };

    // The largest index of the first movable item.
    static constexpr int MaxFirstMovableIndex = 63;

    explicit Toolbar(const QString& identifier, QObject* parent = nullptr);
    ~Toolbar() override;

    QString identifier() const { return m_identifier; }

    ToolbarDelegate* delegate() const { return m_delegate; }
    void setDelegate(ToolbarDelegate* delegate);

    DisplayMode displayMode() const { return m_displayMode; }
    void setDisplayMode(DisplayMode mode);
    SizeMode sizeMode() const { return m_sizeMode; }
    void setSizeMode(SizeMode mode);
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);

    // May name an item that is not (yet) in the toolbar; only selectable items show it.
    QString selectedItemIdentifier() const { return m_selectedIdentifier; }
    void setSelectedItemIdentifier(const QString& identifier);

    bool allowsUserCustomization() const { return m_allowsUserCustomization; }
    void setAllowsUserCustomization(bool allows);
    bool autosavesConfiguration() const { return m_autosaves; }
    void setAutosavesConfiguration(bool autosaves);

    bool alwaysCustomizableByDrag() const { return m_alwaysCustomizableByDrag; }
    void setAlwaysCustomizableByDrag(bool flag);
    bool showsContextMenu() const { return m_showsContextMenu; }
    void setShowsContextMenu(bool shows);
    int indexOfFirstMovableItem() const { return m_firstMovableIndex; }
    // Kept within 0 to MaxFirstMovableIndex.
    void setIndexOfFirstMovableItem(int index);

    // The items in order (the toolbar fills from the saved or default configuration first).
    QList<ToolbarItem*> items() const;
    // The items shown now: all of them while the toolbar is shown, none while it is hidden.
    QList<ToolbarItem*> visibleItems() const;
    QStringList itemIdentifiers() const;

    // Changes made by code: no rule of the user applies. An item that cannot be made is left out.
    void insertItemWithItemIdentifier(const QString& identifier, int index);
    void removeItemAtIndex(int index);
    void moveItem(int from, int to);
    // Replaces the items by those of `identifiers` (unknown ones are skipped).
    void setItemIdentifiers(const QStringList& identifiers);

    // Changes made by the user (the sheet, drops): only allowed items, never before the first
    // movable index, and an item that is not a separator or space exists once (adding it again
    // moves it). Each answers whether the toolbar changed.
    bool userInsertItem(const QString& identifier, int index);
    bool userMoveItem(int from, int to);
    bool userRemoveItem(int index);
    bool userRestoreDefaultItems();
    // Whether the user may drop items on the bar now.
    bool acceptsUserDrops() const;

    void validateVisibleItems();

    // The allowed, default and selectable identifiers from the delegate (empty without one).
    QStringList allowedItemIdentifiers() const;
    QStringList defaultItemIdentifiers() const;
    QStringList selectableItemIdentifiers() const;
    // An item made for showing only (the palette); the caller owns it. Null when none.
    ToolbarItem* makePaletteItem(const QString& identifier);

    // The configuration as kept in the user defaults.
    QVariantMap configurationDictionary() const;
    // Applies what is well-formed in `configuration`; answers whether anything applied.
    bool setConfigurationFromDictionary(const QVariantMap& configuration);
    static QString configurationKey(const QString& identifier);

    // The customization sheet while it is open, else null.
    QDialog* customizationSheet() const;
    bool customizationPaletteIsRunning() const;

    // The bar that shows the toolbar, and the window it is attached to.
    QToolBar* bar() const;
    QMainWindow* window() const;
    // Puts the bar in `window` (Window::setToolbar does this) and fills the toolbar; null
    // takes it out of its window.
    void attachToWindow(QMainWindow* window);

    // The context menu of the bar (display modes and Customize Toolbar…), null when the
    // toolbar shows none. The caller owns the menu.
    QMenu* makeContextMenu(QWidget* parent = nullptr);

    bool validateToolbarItem(ValidatedItem& item) override;
    bool validateMenuItem(ValidatedItem& item) override;

public slots:
    void runToolbarCustomizationPalette(QObject* sender);
    void toggleToolbarShown(QObject* sender);

signals:
    void itemsChanged();
    void displayModeChanged();
    void visibilityChanged(bool visible);
    void selectionChanged(const QString& identifier);
    void customizationSheetChanged(bool open);

private:
    friend class ToolbarItem;
    friend class ToolbarDelegate;
    friend class ToolbarBar;

    void fillIfNeeded() const;
    void fill();
    ToolbarItem* makeItem(const QString& identifier, bool willBeInserted);
    ToolbarItem* makeStandardItem(const QString& identifier);
    void adoptItem(ToolbarItem* item, int index);
    ToolbarItem* takeItem(int index);
    void discardItem(ToolbarItem* item);
    void replaceItems(const QStringList& identifiers);
    void configurationChanged();
    void saveConfiguration();
    void shareConfiguration();
    void rebuildBar();
    void applyDisplayMode();
    void updateSelection();
    void itemClicked(ToolbarItem* item);
    void scheduleValidation();
    bool isUniqueIdentifier(const QString& identifier) const;
    int indexForDropAt(const QPoint& position) const;

    QString m_identifier;
    ToolbarDelegate* m_delegate = nullptr;
    QList<ToolbarItem*> m_items;
    bool m_filled = false;
    bool m_filling = false;
    DisplayMode m_displayMode = DisplayModeDefault;
    SizeMode m_sizeMode = SizeModeDefault;
    bool m_visible = true;
    QString m_selectedIdentifier;
    bool m_allowsUserCustomization = false;
    bool m_autosaves = false;
    bool m_alwaysCustomizableByDrag = false;
    bool m_showsContextMenu = true;
    int m_firstMovableIndex = 0;
    bool m_validationScheduled = false;
    bool m_sharing = false;
    QPointer<QToolBar> m_bar;
    QPointer<QMainWindow> m_window;
    QPointer<QDialog> m_sheet;
};

}  // namespace AppKit
