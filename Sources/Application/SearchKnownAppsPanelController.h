#pragma once
// The application chooser: a modal panel that lists applications, each with an on/off mark
// (all on at first), sorted by display name regardless of case, and answers the ones left
// marked. Double-clicking a row flips its mark; Home and End scroll to the first and last row
// without touching the selection. Quitting the program while it is up cancels it.
#include "Foundation/NotificationCenter.h"

#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QTableWidget;
class QPushButton;

// Home and End for the table it follows: scroll to the first or last row, nothing more.
class MyTableViewKeyDownResponder : public QObject {
    Q_OBJECT
public:
    explicit MyTableViewKeyDownResponder(QTableWidget* table);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableWidget* myTableView;
};

class SearchKnownAppsPanelController : public QObject {
    Q_OBJECT
public:
    SearchKnownAppsPanelController();
    ~SearchKnownAppsPanelController() override;

    static QString windowNibName() { return QStringLiteral("SearchKnownAppsPanel"); }

    // Runs the panel over the applications' file URLs; the URLs still marked, in the shown
    // order, after OK; nothing after Cancel or a quit.
    QList<QUrl> showDialog(const QList<QUrl>& applications);

    // While the panel is up.
    QDialog* window() const { return mWindow; }
    QTableWidget* tableView() const { return myTableView; }
    // The rows' names and marks, in the shown order.
    QStringList rowNames() const;
    QList<bool> rowMarks() const;

public slots:
    void ok(QObject* sender = nullptr);
    void cancel(QObject* sender = nullptr);
    void selectAll(QObject* sender = nullptr);
    void selectNone(QObject* sender = nullptr);
    void doubleclick(QObject* sender = nullptr);

private:
    void applicationQuitting();
    void setAllMarks(bool on);

    QPointer<QDialog> mWindow;
    QTableWidget* myTableView = nullptr;
    struct Row {
        bool enabled = true;
        QUrl url;
        QString name;
    };
    QList<Row> mRows;
    Foundation::ObserverToken mQuitObserver;
};
