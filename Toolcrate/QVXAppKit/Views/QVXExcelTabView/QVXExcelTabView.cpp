#include "Views/QVXExcelTabView/QVXExcelTabView.h"

#include "AppKit/Exceptions.h"
#include "Foundation/NotificationCenter.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>

#define TABVIEW_SOURCE "Toolcrate/QVXAppKit/Views/QVXExcelTabView/QVXExcelTabView"

QVXExcelTabView::QVXExcelTabView(QWidget* parent)
    : QWidget(parent)
{
    mTabs = new QStackedWidget(this);
    mTabs->setFrameShape(QFrame::NoFrame);
    mTabs->setAutoFillBackground(false);
    mBlankPage = new QWidget(mTabs);
    mTabs->addWidget(mBlankPage);
    mTabs->setGeometry(rect());

    mExcelTabsScroller = QVXExcelTabsView::makeScrollArea(this);
    mExcelTabsScroller->setGeometry(0, height() - TabsHeight, width(), TabsHeight);
    mExcelTabsScroller->hide();
}

QVXExcelTabView::~QVXExcelTabView()
{
    // Items are taken out of the view before they go, so none tries to remove itself from a
    // tab view that is already half destroyed.
    const QList<QVXExcelTabViewItem*> items = mItems;
    mItems.clear();
    for (QVXExcelTabViewItem* item : items) {
        item->mTabView = nullptr;
        delete item;
    }
}

QVXExcelTabsView* QVXExcelTabView::makeExcelTabs()
{
    return new QVXExcelTabsView;
}

QVXExcelTabsView* QVXExcelTabView::excelTabs()
{
    if (!mExcelTabs) {
        QVXExcelTabsView* tabs = makeExcelTabs();
        AK_ASSERT(tabs != nullptr, TABVIEW_SOURCE);
        tabs->setGeometry(0, 0, QVXExcelTabsView::ScrolledWidth, TabsHeight);
        tabs->setTarget(this);
        tabs->setAction(QStringLiteral("_excelTabDidChange:"));
        mExcelTabsScroller->setWidget(tabs);
        mExcelTabs = tabs;
    }
    return mExcelTabs;
}

// ---- Items -----------------------------------------------------------------------------

void QVXExcelTabView::addTabViewItem(QVXExcelTabViewItem* item)
{
    insertTabViewItem(item, int(mItems.size()));
}

void QVXExcelTabView::insertTabViewItem(QVXExcelTabViewItem* item, int index)
{
    AK_ASSERT(item != nullptr, TABVIEW_SOURCE);
    AK_ASSERT(item->mTabView == nullptr, TABVIEW_SOURCE);
    AK_ASSERT(index >= 0 && index <= mItems.size(), TABVIEW_SOURCE);
    const bool wasShowingTabs = isShowingTabs();

    item->mTabView = this;
    item->setParent(this);
    mItems.insert(index, item);
    if (item->view())
        mTabs->addWidget(item->view());
    if (mSelectedItem < 0)
        showPage(index);
    else if (index <= mSelectedItem)
        ++mSelectedItem;  // the same item stays selected

    rebuildTabs();
    if (!wasShowingTabs && isShowingTabs())
        post(QVXExcelTabViewTabsAppeared);
    noteCurrentIndex();
}

std::unique_ptr<QVXExcelTabViewItem> QVXExcelTabView::removeTabViewItem(QVXExcelTabViewItem* item)
{
    const int index = indexOfTabViewItem(item);
    if (index == NotFound)
        return nullptr;
    const bool wasShowingTabs = isShowingTabs();

    mItems.removeAt(index);
    if (QWidget* view = item->view()) {
        mTabs->removeWidget(view);
        view->hide();
        view->setParent(nullptr);
    }
    item->mTabView = nullptr;
    item->setParent(nullptr);

    // The pages keep their item when an earlier one goes; when their own item goes they show
    // the one that moves into its place, or the new last one.
    if (mItems.isEmpty())
        showPage(-1);
    else if (index < mSelectedItem || mSelectedItem >= mItems.size())
        showPage(mSelectedItem - 1);
    else
        showPage(mSelectedItem);

    rebuildTabs();
    if (wasShowingTabs && !isShowingTabs())
        post(QVXExcelTabViewTabsDisappeared);
    noteCurrentIndex();
    return std::unique_ptr<QVXExcelTabViewItem>(item);
}

void QVXExcelTabView::itemViewChanged(QVXExcelTabViewItem* item, QWidget* oldView)
{
    if (oldView)
        mTabs->removeWidget(oldView);
    if (item->view())
        mTabs->addWidget(item->view());
    showPage(mSelectedItem);
}

QVXExcelTabViewItem* QVXExcelTabView::selectedTabViewItem() const
{
    return mSelectedItem >= 0 ? mItems[mSelectedItem] : nullptr;
}

QVXExcelTabViewItem* QVXExcelTabView::tabViewItemAtIndex(int index) const
{
    AK_ASSERT(index >= 0 && index < mItems.size(), TABVIEW_SOURCE);
    return mItems[index];
}

int QVXExcelTabView::indexOfTabViewItem(const QVXExcelTabViewItem* item) const
{
    const qsizetype index = mItems.indexOf(item);
    return index < 0 ? NotFound : int(index);
}

int QVXExcelTabView::indexOfTabViewItemWithIdentifier(const QVariant& identifier) const
{
    for (int i = 0; i < mItems.size(); ++i) {
        if (mItems[i]->identifier() == identifier)
            return i;
    }
    return NotFound;
}

QVXExcelTabViewItem* QVXExcelTabView::tabViewItemWithIdentifier(const QVariant& identifier) const
{
    const int index = indexOfTabViewItemWithIdentifier(identifier);
    return index == NotFound ? nullptr : mItems[index];
}

QRect QVXExcelTabView::contentRect() const
{
    return mTabs->contentsRect();
}

void QVXExcelTabView::updateTabItem(QVXExcelTabViewItem* item)
{
    const int index = indexOfTabViewItem(item);
    if (index == NotFound)
        AppKit::RaiseAssertion(QStringLiteral(TABVIEW_SOURCE), __LINE__, QStringLiteral("index != NSNotFound"));
    excelTabs()->setLabel(item->label(), index);
}

// ---- Selection -------------------------------------------------------------------------

void QVXExcelTabView::showPage(int index)
{
    mSelectedItem = index;
    QWidget* view = index >= 0 ? mItems[index]->view() : nullptr;
    mTabs->setCurrentWidget(view ? view : mBlankPage);
    // Focus given to the tab view goes to the page in front.
    setFocusProxy(view);
}

void QVXExcelTabView::selectTabViewItem(QVXExcelTabViewItem* item)
{
    const int index = indexOfTabViewItem(item);
    AK_ASSERT(index != NotFound, TABVIEW_SOURCE);
    selectTabViewItemAtIndex(index);
}

void QVXExcelTabView::selectTabViewItemAtIndex(int index)
{
    AK_ASSERT(index >= 0 && index < mItems.size(), TABVIEW_SOURCE);
    showPage(index);
    _adjustCurrentTab();
}

void QVXExcelTabView::selectTabViewItemWithIdentifier(const QVariant& identifier)
{
    const int index = indexOfTabViewItemWithIdentifier(identifier);
    AK_ASSERT(index != NotFound, TABVIEW_SOURCE);
    selectTabViewItemAtIndex(index);
}

void QVXExcelTabView::selectFirstTabViewItem(QObject* /*sender*/)
{
    if (!mItems.isEmpty())
        selectTabViewItemAtIndex(0);
}

void QVXExcelTabView::selectLastTabViewItem(QObject* /*sender*/)
{
    if (!mItems.isEmpty())
        selectTabViewItemAtIndex(int(mItems.size()) - 1);
}

void QVXExcelTabView::selectPreviousTabViewItem(QObject* /*sender*/)
{
    if (mSelectedItem > 0)
        selectTabViewItemAtIndex(mSelectedItem - 1);
}

void QVXExcelTabView::selectNextTabViewItem(QObject* /*sender*/)
{
    if (mSelectedItem >= 0 && mSelectedItem + 1 < mItems.size())
        selectTabViewItemAtIndex(mSelectedItem + 1);
}

int QVXExcelTabView::currentTabIndex()
{
    return excelTabs()->selectedSegment();
}

void QVXExcelTabView::setCurrentTabIndex(int index)
{
    selectTabViewItemAtIndex(index);
}

void QVXExcelTabView::_excelTabDidChange(QObject* /*sender*/)
{
    const int index = excelTabs()->selectedSegment();
    if (index < 0 || index >= mItems.size())
        return;
    showPage(index);
    noteCurrentIndex();
    post(QVXExcelTabViewCurrentTabDidChange);
}

void QVXExcelTabView::_adjustCurrentTab()
{
    excelTabs()->setSelectedSegment(mSelectedItem);
    noteCurrentIndex();
}

void QVXExcelTabView::noteCurrentIndex()
{
    const int index = excelTabs()->selectedSegment();
    if (index != mLastReportedIndex) {
        mLastReportedIndex = index;
        emit currentTabIndexChanged(index);
    }
}

// ---- Layout ----------------------------------------------------------------------------

void QVXExcelTabView::rebuildTabs()
{
    QVXExcelTabsView* tabs = excelTabs();
    tabs->deleteAllSegments();
    for (int i = 0; i < mItems.size(); ++i) {
        tabs->insertSegment(mItems[i]->label(), i);
        tabs->setObject(mItems[i], i);
    }
    tile();
    // The new tabs start with the first selected; bring them to the pages' item.
    _adjustCurrentTab();
}

void QVXExcelTabView::tile()
{
    excelTabs();
    if (isShowingTabs()) {
        mTabs->setGeometry(0, 0, width(), height() - TabsHeight);
        mExcelTabsScroller->show();
    } else {
        mTabs->setGeometry(rect());
        mExcelTabsScroller->hide();
    }
}

void QVXExcelTabView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The strip's scroll area keeps to the bottom edge and the full width.
    mExcelTabsScroller->setGeometry(0, height() - TabsHeight, width(), TabsHeight);
    tile();
}

void QVXExcelTabView::populateMenuWithTabs(QMenu* menu)
{
    excelTabs()->populateMenuWithTabs(menu);
}

void QVXExcelTabView::post(const QString& name)
{
    Foundation::NotificationCenter::defaultCenter().postNotificationName(name, this);
    if (name == QVXExcelTabViewTabsAppeared)
        emit tabsAppeared();
    else if (name == QVXExcelTabViewTabsDisappeared)
        emit tabsDisappeared();
    else if (name == QVXExcelTabViewCurrentTabDidChange)
        emit currentTabDidChange();
}

#include "moc_QVXExcelTabView.cpp"
