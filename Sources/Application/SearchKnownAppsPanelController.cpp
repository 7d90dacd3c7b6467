#include "Application/SearchKnownAppsPanelController.h"

#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/DisplayNameOr.h"
#include "MacToolboxLib/IconCache.h"

#include "Application/QVXApplication.h"
#include "Processes/LaunchServices.h"

#include "CarbonCore/TryOr.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

MyTableViewKeyDownResponder::MyTableViewKeyDownResponder(QTableWidget* table) : QObject(table), myTableView(table)
{
    table->installEventFilter(this);
}

bool MyTableViewKeyDownResponder::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || watched != myTableView)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    if (key->key() == Qt::Key_Home && myTableView->rowCount() > 0) {
        myTableView->scrollToItem(myTableView->item(0, 1));
        return true;
    }
    if (key->key() == Qt::Key_End && myTableView->rowCount() > 0) {
        myTableView->scrollToItem(myTableView->item(myTableView->rowCount() - 1, 1));
        return true;
    }
    return false;
}

SearchKnownAppsPanelController::SearchKnownAppsPanelController() = default;

SearchKnownAppsPanelController::~SearchKnownAppsPanelController()
{
    Foundation::NotificationCenter::defaultCenter().removeObserver(mQuitObserver);
    delete mWindow.data();
}

QList<QUrl> SearchKnownAppsPanelController::showDialog(const QList<QUrl>& applications)
{
    mWindow = new QDialog;
    mWindow->setObjectName(windowNibName());
    mWindow->setWindowTitle(tr("Choose Applications"));
    auto* column = new QVBoxLayout(mWindow);
    myTableView = new QTableWidget(0, 2, mWindow);
    myTableView->setObjectName(QStringLiteral("applications"));
    myTableView->horizontalHeader()->hide();
    myTableView->verticalHeader()->hide();
    myTableView->horizontalHeader()->setStretchLastSection(true);
    myTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    myTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    myTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    myTableView->setShowGrid(false);
    column->addWidget(myTableView, 1);
    new MyTableViewKeyDownResponder(myTableView);

    auto* buttons = new QHBoxLayout;
    auto* all = new QPushButton(tr("Select All"), mWindow);
    auto* none = new QPushButton(tr("Select None"), mWindow);
    auto* cancelButton = new QPushButton(tr("Cancel"), mWindow);
    auto* okButton = new QPushButton(tr("OK"), mWindow);
    all->setObjectName(QStringLiteral("selectAll"));
    none->setObjectName(QStringLiteral("selectNone"));
    cancelButton->setObjectName(QStringLiteral("cancel"));
    okButton->setObjectName(QStringLiteral("ok"));
    okButton->setDefault(true);
    buttons->addWidget(all);
    buttons->addWidget(none);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(okButton);
    column->addLayout(buttons);
    connect(all, &QPushButton::clicked, this, [this] { selectAll(); });
    connect(none, &QPushButton::clicked, this, [this] { selectNone(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    connect(okButton, &QPushButton::clicked, this, [this] { ok(); });

    mQuitObserver = Foundation::NotificationCenter::defaultCenter().addObserver(
        this, QVXApplicationTerminatingNotification, nullptr, [this](const Foundation::Notification&) { applicationQuitting(); });

    // One row per application, sorted by the name the file manager shows, case aside.
    mRows.clear();
    for (const QUrl& url : applications) {
        Row row;
        row.url = url;
        row.name = QFileInfo(url.toLocalFile()).completeBaseName();
        // A file that cannot be looked up keeps its own name.
        const QString name = TryOr(QString(), [&] { return DisplayNameOr(CFileSpec(url), QString()); });
        if (!name.isEmpty())
            row.name = name;
        mRows.append(row);
    }
    std::stable_sort(mRows.begin(), mRows.end(),
                     [](const Row& a, const Row& b) { return a.name.compare(b.name, Qt::CaseInsensitive) < 0; });
    myTableView->setRowCount(int(mRows.size()));
    for (int i = 0; i < mRows.size(); ++i) {
        auto* mark = new QTableWidgetItem;
        mark->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        mark->setCheckState(Qt::Checked);
        auto* name = new QTableWidgetItem(mRows[i].name);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        const QImage icon = TryOr(QImage(), [&] { return QVX::gIconCache.GetIcon16(CFileSpec(mRows[i].url)); });
        if (!icon.isNull())
            name->setIcon(QPixmap::fromImage(icon));
        myTableView->setItem(i, 0, mark);
        myTableView->setItem(i, 1, name);
    }
    myTableView->resizeColumnToContents(0);
    connect(myTableView, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == 0 && item->row() < mRows.size())
            mRows[item->row()].enabled = item->checkState() == Qt::Checked;
    });
    connect(myTableView, &QTableWidget::cellDoubleClicked, this, [this] { doubleclick(); });

    const int code = mWindow->exec();
    QList<QUrl> chosen;
    if (code == 1)
        for (const Row& row : std::as_const(mRows))
            if (row.enabled)
                chosen << row.url;
    Foundation::NotificationCenter::defaultCenter().removeObserver(mQuitObserver);
    mQuitObserver = {};
    mWindow->hide();
    mWindow->deleteLater();
    myTableView = nullptr;
    return chosen;
}

QStringList SearchKnownAppsPanelController::rowNames() const
{
    QStringList names;
    for (const Row& row : mRows)
        names << row.name;
    return names;
}

QList<bool> SearchKnownAppsPanelController::rowMarks() const
{
    QList<bool> marks;
    for (const Row& row : mRows)
        marks << row.enabled;
    return marks;
}

void SearchKnownAppsPanelController::ok(QObject*)
{
    if (mWindow)
        mWindow->done(1);
}

void SearchKnownAppsPanelController::cancel(QObject*)
{
    if (mWindow)
        mWindow->done(0);
}

void SearchKnownAppsPanelController::applicationQuitting()
{
    cancel();
}

void SearchKnownAppsPanelController::setAllMarks(bool on)
{
    for (int i = 0; i < mRows.size(); ++i) {
        mRows[i].enabled = on;
        if (myTableView)
            myTableView->item(i, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

void SearchKnownAppsPanelController::selectAll(QObject*)
{
    setAllMarks(true);
}

void SearchKnownAppsPanelController::selectNone(QObject*)
{
    setAllMarks(false);
}

void SearchKnownAppsPanelController::doubleclick(QObject*)
{
    const int row = myTableView ? myTableView->currentRow() : -1;
    if (row < 0 || row >= mRows.size())
        return;
    myTableView->item(row, 0)->setCheckState(mRows[row].enabled ? Qt::Unchecked : Qt::Checked);
}

#include "moc_SearchKnownAppsPanelController.cpp"
