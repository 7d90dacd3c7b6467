#pragma once
// A tab view whose tabs are a spreadsheet-style strip along its bottom edge.
//
// The items and their views live in an inner page stack that fills the view; whenever there
// is more than one item, the strip (16 points high) shows them along the bottom and the pages
// take the rest. The strip and the pages always show one and the same item: a click on the
// strip brings the pages to its item, every selection operation brings the strip to the pages'.
//
// Announcements, each posted on Foundation's default centre with the tab view as object and
// no user information, and emitted as the Qt signal of the same name:
//   QVXExcelTabViewTabsAppeared     the strip came into view (a second item was added)
//   QVXExcelTabViewTabsDisappeared  the strip went away (down to one item)
//   QVXExcelTabViewCurrentTabDidChange  the user picked another tab on the strip or its menu
//
// A subclass that wants its own kind of strip overrides makeExcelTabs(); the strip is made on
// first use, after construction, so the override is always the one called.
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>

#include "Views/QVXExcelTabView/QVXExcelTabsView.h"
#include "Views/QVXExcelTabView/QVXExcelTabViewItem.h"

class QMenu;
class QScrollArea;
class QStackedWidget;

inline const QString QVXExcelTabViewCurrentTabDidChange = QStringLiteral("QVXExcelTabViewCurrentTabDidChange");
inline const QString QVXExcelTabViewTabsAppeared = QStringLiteral("QVXExcelTabViewTabsAppeared");
inline const QString QVXExcelTabViewTabsDisappeared = QStringLiteral("QVXExcelTabViewTabsDisappeared");

class QVXExcelTabView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int currentTabIndex READ currentTabIndex WRITE setCurrentTabIndex NOTIFY currentTabIndexChanged)
public:
    // What the index queries answer for an item the view does not hold.
    static constexpr int NotFound = QVXExcelTabsView::NotFound;
    // The strip's height along the bottom edge.
    static constexpr int TabsHeight = 16;

    explicit QVXExcelTabView(QWidget* parent = nullptr);
    ~QVXExcelTabView() override;

    // Items. The view takes ownership of added items; `index` runs from 0 to the count.
    void addTabViewItem(QVXExcelTabViewItem* item);
    void insertTabViewItem(QVXExcelTabViewItem* item, int index);
    // Hands the item back to the caller; null (and nothing changes) when the view does not
    // hold it.
    std::unique_ptr<QVXExcelTabViewItem> removeTabViewItem(QVXExcelTabViewItem* item);

    // Selection. An item, index or identifier the view does not hold raises the kit's parameter
    // assertion; the moves to the first, last, previous and next item do nothing at the ends.
    void selectTabViewItem(QVXExcelTabViewItem* item);
    void selectTabViewItemAtIndex(int index);
    void selectTabViewItemWithIdentifier(const QVariant& identifier);

    QVXExcelTabViewItem* selectedTabViewItem() const;
    QList<QVXExcelTabViewItem*> tabViewItems() const { return mItems; }
    QVXExcelTabViewItem* tabViewItemAtIndex(int index) const;
    int numberOfTabViewItems() const { return int(mItems.size()); }
    int indexOfTabViewItem(const QVXExcelTabViewItem* item) const;
    int indexOfTabViewItemWithIdentifier(const QVariant& identifier) const;
    // Null when no item has that identifier.
    QVXExcelTabViewItem* tabViewItemWithIdentifier(const QVariant& identifier) const;
    // The area item views are shown in, in the page stack's coordinates.
    QRect contentRect() const;

    // Shows the item's current label on its tab; an item the view does not hold raises the
    // kit's parameter assertion.
    void updateTabItem(QVXExcelTabViewItem* item);

    bool isShowingTabs() const { return mItems.size() > 1; }
    // Gives the pages the whole view, or all but the strip along the bottom when it shows.
    void tile();
    // Makes the strip's tabs anew from the items, then shows the selected item on it.
    void rebuildTabs();
    // The strip's tab menu.
    void populateMenuWithTabs(QMenu* menu);

    int currentTabIndex();
    void setCurrentTabIndex(int index);

    QVXExcelTabsView* excelTabs();
    QScrollArea* excelTabsScroller() const { return mExcelTabsScroller; }

public slots:
    void selectFirstTabViewItem(QObject* sender = nullptr);
    void selectLastTabViewItem(QObject* sender = nullptr);
    void selectPreviousTabViewItem(QObject* sender = nullptr);
    void selectNextTabViewItem(QObject* sender = nullptr);

    // The strip's action: the pages follow the strip.
    void _excelTabDidChange(QObject* sender);

signals:
    void currentTabDidChange();
    void tabsAppeared();
    void tabsDisappeared();
    void currentTabIndexChanged(int index);

protected:
    // Makes the strip; a subclass returns an instance of its own subclass of the strip.
    virtual QVXExcelTabsView* makeExcelTabs();
    // The strip follows the pages.
    void _adjustCurrentTab();

    void resizeEvent(QResizeEvent* event) override;

private:
    friend class QVXExcelTabViewItem;

    // The pages' own selection, without touching the strip.
    void showPage(int index);
    void itemViewChanged(QVXExcelTabViewItem* item, QWidget* oldView);
    void post(const QString& name);
    void noteCurrentIndex();

    QPointer<QVXExcelTabsView> mExcelTabs;
    QScrollArea* mExcelTabsScroller = nullptr;
    QStackedWidget* mTabs = nullptr;

    QList<QVXExcelTabViewItem*> mItems;
    int mSelectedItem = -1;
    QWidget* mBlankPage = nullptr;  // shown for an item without a view
    int mLastReportedIndex = -1;
};
