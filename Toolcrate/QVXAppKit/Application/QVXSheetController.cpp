#include "Application/QVXSheetController.h"

#include "AppKit/Exceptions.h"
#include "AppKit/NibRegistry.h"
#include "AppKit/Sheets.h"
#include "Application/QVXApplication.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/SystemLog.h"

#include <QCoreApplication>
#include <QDialog>

namespace {

const char* const kSource = "Toolcrate/QVXAppKit/Application/QVXSheetController";

// Keeps a controller whose sheet has ended until it is deleted.
class KeptUntilLater : public QObject {
public:
    explicit KeptUntilLater(std::shared_ptr<QVXSheetController> kept) : mKept(std::move(kept)) {}

private:
    std::shared_ptr<QVXSheetController> mKept;
};

}  // namespace

std::shared_ptr<QVXSheetController> QVXSheetController::controllerWithNib(const QString& nibName)
{
    return std::make_shared<QVXSheetController>(nibName);
}

QVXSheetController::QVXSheetController(const QString& nibName)
{
    QWidget* top = AppKit::LoadNib(nibName, this);
    if (!m_sheet)
        setSheet(qobject_cast<QDialog*>(top));
    if (!m_sheet)
        AppKit::RaiseFailure(QString::fromLatin1(kSource), 65, QStringLiteral("mSheet controller outlet not initialized"));
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, QVXApplicationTerminatingNotification, nullptr,
        [this](const Foundation::Notification&) { applicationTerminating(); });
}

QVXSheetController::~QVXSheetController()
{
    // A controller released while its sheet runs is a caller's mistake: say so, never throw.
    if (m_shown)
        Foundation::SystemLog("%s:%d: Invalid parameter not satisfying: !mDelegate", kSource, 73);
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    delete m_sheet.data();
}

QWidget* QVXSheetController::view(int number) const
{
    return number >= 1 && number <= 10 ? m_views[size_t(number - 1)].data() : nullptr;
}

void QVXSheetController::setSheet(QDialog* sheet)
{
    m_sheet = sheet;
}

void QVXSheetController::setView(int number, QWidget* view)
{
    if (number >= 1 && number <= 10)
        m_views[size_t(number - 1)] = view;
}

void QVXSheetController::showSheet(QWidget* parent, DidEnd didEnd)
{
    if (!parent)
        AppKit::RaiseAssertion(QString::fromLatin1(kSource), 82, QStringLiteral("parent"));
    if (m_shown)
        AppKit::RaiseAssertion(QString::fromLatin1(kSource), 83, QStringLiteral("!mDelegate"));
    // Kept alive by the sheet until it ends (the caller may let go of it now).
    try {
        m_keepAlive = shared_from_this();
    } catch (const std::bad_weak_ptr&) {
        m_keepAlive.reset();  // a controller not held by a shared pointer belongs to its maker
    }
    m_didEnd = std::move(didEnd);
    m_shown = true;
    QPointer<QDialog> sheet = m_sheet;
    AppKit::BeginSheet(m_sheet, parent, [this, sheet](int code) { sheetDidEnd(sheet, code); });
}

void QVXSheetController::doOK(QObject*)
{
    if (m_shown)
        AppKit::EndSheet(m_sheet, AppKit::SheetOK);
}

void QVXSheetController::doCancel(QObject*)
{
    if (m_shown)
        AppKit::EndSheet(m_sheet, AppKit::SheetCancel);
}

void QVXSheetController::applicationTerminating()
{
    doCancel(this);
}

void QVXSheetController::sheetDidEnd(QDialog* sheet, int returnCode)
{
    if (sheet)
        sheet->hide();
    DidEnd didEnd = std::move(m_didEnd);
    m_didEnd = nullptr;
    m_shown = false;
    if (didEnd)
        AppKit::CatchAtBoundary("sheet end", [&] { didEnd(*this, returnCode); });
    finishSheet();
}

void QVXSheetController::finishSheet()
{
    m_didEnd = nullptr;
    m_shown = false;
    // Let go at the next turn of the event loop, as an autoreleased reference would, through a
    // holder deleted later. Should the program end before that turn, the holder is never
    // deleted and the controller stays to the very end: releasing it while the application is
    // torn down would destroy the sheet's widgets inside that teardown, which never returns.
    if (std::shared_ptr<QVXSheetController> keep = std::move(m_keepAlive))
        (new KeptUntilLater(std::move(keep)))->deleteLater();
}

#include "moc_QVXSheetController.cpp"
