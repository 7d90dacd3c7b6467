#include "monitors/ClosuresSheetController.h"

#include "monitors/MonitoredDocument.h"
#include "services/COSAComponent.h"

#include "services/ErrorAlert.h"
#include "services/ErrorText.h"
#include "services/OSALock.h"
#include "services/SProgressDialog.h"

#include "Application/QVXApplication.h"
#include "MacToolboxLib/COSAID.h"
#include "MacToolboxLib/Help.h"
#include "MacToolboxLib/IconCache.h"
#include "MacToolboxLib/SendAppleEvent.h"

#include "AppKit/Alert.h"
#include "AppKit/Sheets.h"
#include "AppleEvents/AEHandlers.h"
#include "Foundation/CaughtFailure.h"
#include "Foundation/NotificationCenter.h"

#include "CarbonCore/TryOr.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("ClosuresPanel", text);
}

// Sends waiting for the reply; the event is not recorded.
constexpr long kSendWaitingForReply = 0x1003;

}  // namespace

void ClosuresTableView::keyPressEvent(QKeyEvent* event)
{
    if (mController) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            mController->doCloseAll();
            return;
        case Qt::Key_Escape:
            mController->doCancel();
            return;
        default:
            break;
        }
    }
    QTableWidget::keyPressEvent(event);
}

ClosuresSheetController::ClosuresSheetController()
{
    mSheet = new QDialog;
    mSheet->setObjectName(QStringLiteral("ClosuresPanel"));
    mSheet->setWindowTitle(Tr("Open Resources"));
    auto* layout = new QVBoxLayout(mSheet);
    layout->addWidget(new QLabel(Tr("The script left these resources open:"), mSheet));
    mClosuresView = new ClosuresTableView(mSheet);
    mClosuresView->setColumnCount(1);
    mClosuresView->horizontalHeader()->hide();
    mClosuresView->horizontalHeader()->setStretchLastSection(true);
    mClosuresView->verticalHeader()->hide();
    mClosuresView->setSelectionBehavior(QAbstractItemView::SelectRows);
    mClosuresView->setSelectionMode(QAbstractItemView::SingleSelection);
    mClosuresView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mClosuresView->setWordWrap(false);
    mClosuresView->setController(this);
    mClosuresView->setMinimumSize(420, 160);
    layout->addWidget(mClosuresView);

    auto* buttons = new QHBoxLayout;
    mHelpButton = new QPushButton(Tr("Help"), mSheet);
    mForgetButton = new QPushButton(Tr("Forget"), mSheet);
    mAbortButton = new QPushButton(Tr("Abort"), mSheet);
    mCloseButton = new QPushButton(Tr("Close"), mSheet);
    mCancelButton = new QPushButton(Tr("Cancel"), mSheet);
    mCloseAllButton = new QPushButton(Tr("Close All"), mSheet);
    buttons->addWidget(mHelpButton);
    buttons->addStretch();
    for (QPushButton* button : {mForgetButton, mAbortButton, mCloseButton, mCancelButton, mCloseAllButton}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    mHelpButton->setAutoDefault(false);
    layout->addLayout(buttons);

    connect(mHelpButton, &QPushButton::clicked, this, [this] { doHelp(); });
    connect(mForgetButton, &QPushButton::clicked, this, [this] { doForgetClosure(); });
    connect(mAbortButton, &QPushButton::clicked, this, [this] { doAbortClosure(); });
    connect(mCloseButton, &QPushButton::clicked, this, [this] { doCloseClosure(); });
    connect(mCancelButton, &QPushButton::clicked, this, [this] { doCancel(); });
    connect(mCloseAllButton, &QPushButton::clicked, this, [this] { doCloseAll(); });
    connect(mClosuresView, &QTableWidget::itemSelectionChanged, this, &ClosuresSheetController::validateButtons);
}

ClosuresSheetController::~ClosuresSheetController()
{
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    delete mSheet.data();
}

void ClosuresSheetController::showSheet(QWidget* window, MonitoredDocument* document)
{
    mDocument = document;
    mDocumentObject = document ? document->monitoredDocument() : nullptr;
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, QVXApplicationTerminatingNotification, nullptr,
        [this](const Foundation::Notification&) { doCancel(); });
    reloadTable(0);
    validateButtons();
    AppKit::BeginSheet(mSheet, window, [this](int code) { sheetDidEnd(code); });
    mClosuresView->setFocus();
}

Closures::InstanceList* ClosuresSheetController::instances() const
{
    if (!document() || !document()->monitoredRun())
        return nullptr;
    return &document()->monitoredRun()->closures().GetClosureInstances();
}

std::shared_ptr<ClosureInstance> ClosuresSheetController::instanceAt(int row) const
{
    Closures::InstanceList* list = instances();
    if (!list || row < 0 || row >= int(list->size()))
        return nullptr;
    return *std::next(list->begin(), row);
}

QString ClosuresSheetController::displayText(const ClosureInstance& instance) const
{
    const CAEDesc& what = instance.GetWhat();
    if (!what.HasData() || what.GetType() == typeNull || !document() || !document()->monitoredRun())
        return QString();
    const ComponentInstance component = document()->monitoredRun()->component().mComponent;
    if (!component)
        return QString();
    SOSAThreadLocker locker;
    OSAID id = kOSANullScript;
    if (OSACoerceFromDesc(component, &what, kOSAModeNull, &id) != noErr)
        return QString();
    COSAID value(component);
    value.SetOSAID(component, id);
    QString text;
    value.Display(text, kOSAModeNull);
    return text;
}

QString ClosuresSheetController::rowText(int row) const
{
    const std::shared_ptr<ClosureInstance> instance = instanceAt(row);
    if (!instance)
        return QString();
    QString text = QStringLiteral(" ") + QString::fromLatin1(instance->GetSpecification()->kindName);
    // A resource whose description cannot be made shows its kind alone.
    const QString shown = TryOr(QString(), [&] { return displayText(*instance); });
    if (!shown.isEmpty())
        text += QStringLiteral("\n\t") + shown;
    return text;
}

void ClosuresSheetController::reloadTable(int preferredRow)
{
    Closures::InstanceList* list = instances();
    const int count = list ? int(list->size()) : 0;
    mClosuresView->setRowCount(count);
    for (int row = 0; row < count; ++row) {
        const std::shared_ptr<ClosureInstance> instance = instanceAt(row);
        const ClosureSpecification& kind = *instance->GetSpecification();
        // An event a system-wide handler serves was answered by a scripting addition.
        // Without an icon when the application's cannot be had.
        const QImage icon = TryOr(QImage(), [&] {
            if (AEGetEventHandler(kind.openClass, kind.openID, nullptr, nullptr, true) == noErr)
                return QVX::gIconCache.GetIcon16(FOUR_CHAR_CODE("ascr"), FOUR_CHAR_CODE("osax"));
            return QVX::gIconCache.GetIcon16(instance->GetTargetApp());
        });
        auto* item = new QTableWidgetItem(rowText(row));
        if (!icon.isNull())
            item->setIcon(QPixmap::fromImage(icon));
        mClosuresView->setItem(row, 0, item);
        mClosuresView->setRowHeight(row, 2 * mClosuresView->fontMetrics().height() + 6);
    }
    if (count == 0)
        mClosuresView->clearSelection();
    else
        mClosuresView->selectRow(std::min(std::max(preferredRow, 0), count - 1));
    validateButtons();
}

void ClosuresSheetController::validateButtons()
{
    const QModelIndexList selected = mClosuresView->selectionModel()->selectedRows();
    const std::shared_ptr<ClosureInstance> instance = selected.isEmpty() ? nullptr : instanceAt(selected.first().row());
    mCloseButton->setEnabled(instance != nullptr);
    mForgetButton->setEnabled(instance != nullptr);
    mAbortButton->setEnabled(instance && instance->GetSpecification()->abortClass != typeNull);
    mCancelButton->setEnabled(true);
    mCloseAllButton->setEnabled(true);
}

void ClosuresSheetController::sendClosingEvent(const ClosureInstance& instance, bool abort, SProgressDialog& progress)
{
    const ClosureSpecification& kind = *instance.GetSpecification();
    const QVX::CAEParameter reference(kind.closeByTransaction ? AEKeyword(keyTransactionIDAttr) : kind.closeKey,
                                      &instance.GetRefCon());
    // The target's answer decides whether the resource is gone: a refusal keeps the entry.
    progress.SendEventToAnother(instance.GetTargetApp(), kSendWaitingForReply, abort ? kind.abortClass : kind.closeClass,
                                abort ? kind.abortID : kind.closeID, &reference);
}

void ClosuresSheetController::closeOrAbort(bool abort)
{
    const QModelIndexList selected = mClosuresView->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    const int row = selected.first().row();
    try {
        SProgressDialog progress(Tr("Leaks"));
        progress.SetIndeterminate();
        progress.SetMessage1(abort ? Tr("Aborting Leak...") : Tr("Closing Leaks..."));
        const std::shared_ptr<ClosureInstance> instance = instanceAt(row);
        if (!instance)
            return;
        if (abort && instance->GetSpecification()->abortClass == typeNull)
            return;
        progress.SetMessage2(displayText(*instance));
        progress.Run();
        if (progress.IsInterrupted())
            throw long(userCanceledErr);
        sendClosingEvent(*instance, abort, progress);
        if (Closures::InstanceList* list = instances())
            list->remove(instance);
        reloadTable(row);
    } catch (long error) {
        auto* alert = new AppKit::Alert;
        alert->setAlertStyle(AppKit::Alert::Style::Critical);
        alert->setMessageText(Tr("Mac OS Error"));
        alert->setInformativeText(QString::fromStdU16String(GetErrorText(error)));
        alert->addButtonWithTitle(Tr("Cancel"));
        alert->runModal();
        delete alert;
    } catch (...) {
        // Anything else ends the operation without a word; the entry stays.
        Foundation::LogCaughtFailure(QStringLiteral("Closing the leaked resource failed; the entry stays"));
    }
}

void ClosuresSheetController::doCloseClosure(QObject*)
{
    closeOrAbort(false);
}

void ClosuresSheetController::doAbortClosure(QObject*)
{
    closeOrAbort(true);
}

void ClosuresSheetController::doCloseAll(QObject*)
{
    Closures::InstanceList* list = instances();
    if (!list || list->empty()) {
        AppKit::EndSheet(mSheet, 1);
        return;
    }
    std::vector<std::shared_ptr<ClosureInstance>> done;
    const std::vector<std::shared_ptr<ClosureInstance>> entries(list->begin(), list->end());
    {
        SProgressDialog progress(Tr("Closures"));
        progress.SetRange(0, double(entries.size()));
        QString shown;
        try {
            int n = 0;
            for (const std::shared_ptr<ClosureInstance>& instance : entries) {
                ++n;
                progress.FailIfInterrupted();
                progress.SetMessage1(Tr("Closing Closure %1...").arg(n));
                progress.SetMessage2(QString());
                progress.FailIfInterrupted();
                try {
                    shown = displayText(*instance);
                } catch (...) {
                    shown.clear();
                }
                progress.SetMessage2(shown);
                progress.FailIfInterrupted();
                sendClosingEvent(*instance, false, progress);
                done.push_back(instance);
                progress.SetValue(n);
                shown.clear();
            }
        } catch (long error) {
            for (const auto& instance : done)
                list->remove(instance);
            done.clear();
            ShowErrorAlert(shown.isEmpty() ? Tr("Closing Leaked Resource") : Tr("Closing %1").arg(shown), error, nullptr);
        } catch (...) {
            Foundation::LogCaughtFailure(QStringLiteral("Closing the leaked resources failed"));
        }
        for (const auto& instance : done)
            list->remove(instance);
    }
    if (!document())
        return;
    reloadTable(mClosuresView->currentRow());
    if (list->empty())
        AppKit::EndSheet(mSheet, 1);
}

void ClosuresSheetController::doForgetClosure(QObject*)
{
    const QModelIndexList selected = mClosuresView->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    const int row = selected.first().row();
    if (Closures::InstanceList* list = instances())
        if (const std::shared_ptr<ClosureInstance> instance = instanceAt(row))
            list->remove(instance);
    reloadTable(row);
}

void ClosuresSheetController::doCancel(QObject*)
{
    if (mSheet && !mEnded)
        AppKit::EndSheet(mSheet, 0);
}

void ClosuresSheetController::doHelp(QObject*)
{
    GotoHelpPage(u"traceleafolder/developfolder/runfolder/errorsfolder/leaks.html");
}

void ClosuresSheetController::sheetDidEnd(int)
{
    if (mEnded)
        return;
    mEnded = true;
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    deleteLater();
}

#include "moc_ClosuresSheetController.cpp"
