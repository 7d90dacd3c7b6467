#include "Application/QVXSheetController.h"

#include "AppKit/Exceptions.h"
#include "AppKit/NibRegistry.h"
#include "AppKit/Sheets.h"
#include "Application/QVXApplication.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/SystemLog.h"

#include <QCoreApplication>
#include <QDialog>

#include <algorithm>
#include <vector>

namespace {

const char* const kSource = "Toolcrate/QVXAppKit/Application/QVXSheetController";

// Ended sheets' controllers held until the next turn of the event loop (main thread only);
// never destroyed, as the application may end before that turn.
std::vector<std::shared_ptr<QVXSheetController>>& ControllersToRelease()
{
    static auto* waiting = new std::vector<std::shared_ptr<QVXSheetController>>;
    return *waiting;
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
    // Let go at the next turn of the event loop, as an autoreleased reference would. The
    // reference waits in the list, not in the queued call: a call still queued when the
    // application ends is destroyed under the event queue's lock, and the sheet's widgets,
    // which take that lock as they go, would wait for it forever. Controllers still waiting
    // then are simply never released.
    if (std::shared_ptr<QVXSheetController> keep = std::move(m_keepAlive)) {
        ControllersToRelease().push_back(keep);
        QVXSheetController* controller = keep.get();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [controller] {
            auto& waiting = ControllersToRelease();
            const auto found = std::find_if(waiting.begin(), waiting.end(),
                                            [controller](const auto& kept) { return kept.get() == controller; });
            if (found == waiting.end())
                return;
            const std::shared_ptr<QVXSheetController> last = std::move(*found);
            waiting.erase(found);
        }, Qt::QueuedConnection);
    }
}

#include "moc_QVXSheetController.cpp"
