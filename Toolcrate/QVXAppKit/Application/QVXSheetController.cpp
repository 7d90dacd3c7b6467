#include "Application/QVXSheetController.h"

#include "AppKit/Exceptions.h"
#include "AppKit/NibRegistry.h"
#include "AppKit/Sheets.h"
#include "Application/QVXApplication.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/SystemLog.h"

#include <QCoreApplication>
#include <QDialog>

#include <vector>

namespace {

const char* const kSource = "Toolcrate/QVXAppKit/Application/QVXSheetController";

// Controllers whose sheets have ended wait here to be let go at the next turn of the event loop,
// as an autoreleased reference would. They are never held by a posted event: an event still
// queued when the application goes away is destroyed under Qt's event-queue lock, and a sheet
// deleted there would wait on that lock for ever.
std::vector<std::shared_ptr<QVXSheetController>>& EndedControllers()
{
    static std::vector<std::shared_ptr<QVXSheetController>> ended;
    return ended;
}

void ReleaseEndedControllers()
{
    // Moved out first: a controller's destructor may end another sheet and queue it here.
    std::vector<std::shared_ptr<QVXSheetController>> releasing = std::move(EndedControllers());
    EndedControllers().clear();
}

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
    std::shared_ptr<QVXSheetController> keep = std::move(m_keepAlive);
    if (!keep)
        return;
    // The application's teardown lets go of what the event loop had no turn left for.
    static const bool releasedAtExit = (qAddPostRoutine(ReleaseEndedControllers), true);
    (void)releasedAtExit;
    EndedControllers().push_back(std::move(keep));
    QMetaObject::invokeMethod(QCoreApplication::instance(), &ReleaseEndedControllers, Qt::QueuedConnection);
}

#include "moc_QVXSheetController.cpp"
