#include "Views/QVXExcelTabView/QVXExcelTabViewItem.h"

#include "Views/QVXExcelTabView/QVXExcelTabView.h"

QVXExcelTabViewItem::QVXExcelTabViewItem(const QVariant& identifier, QObject* parent)
    : QObject(parent), mIdentifier(identifier)
{
}

QVXExcelTabViewItem::~QVXExcelTabViewItem()
{
    if (mTabView) {
        // Taken out so the tab view never keeps a dangling item; the ownership it hands back
        // is this very object, already going away.
        (void)mTabView->removeTabViewItem(this).release();
    }
    delete mView.data();
}

void QVXExcelTabViewItem::setView(QWidget* view)
{
    if (view == mView)
        return;
    QWidget* old = mView;
    mView = view;
    if (mTabView)
        mTabView->itemViewChanged(this, old);
    delete old;
}

#include "moc_QVXExcelTabViewItem.cpp"
