#pragma once
// One page of a QVXExcelTabView: a label shown on its tab, an identifier to find it by, and
// the view shown while it is selected.
//
// The item owns its view. A tab view that holds the item owns the item; removing it from the
// tab view hands it back to the caller. Deleting an item that a tab view holds removes it from
// that tab view first.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

class QVXExcelTabView;

class QVXExcelTabViewItem : public QObject {
    Q_OBJECT
public:
    explicit QVXExcelTabViewItem(const QVariant& identifier = {}, QObject* parent = nullptr);
    ~QVXExcelTabViewItem() override;

    QVariant identifier() const { return mIdentifier; }
    void setIdentifier(const QVariant& identifier) { mIdentifier = identifier; }

    // The tab view shows a changed label after its updateTabItem().
    QString label() const { return mLabel; }
    void setLabel(const QString& label) { mLabel = label; }

    // Takes ownership of the view (and deletes the one it had).
    QWidget* view() const { return mView; }
    void setView(QWidget* view);

    QVXExcelTabView* tabView() const { return mTabView; }

private:
    friend class QVXExcelTabView;

    QVariant mIdentifier;
    QString mLabel;
    QPointer<QWidget> mView;
    QVXExcelTabView* mTabView = nullptr;
};
