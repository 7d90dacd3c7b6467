#include "Application/QVXDirector.h"

#include "AppKit/Exceptions.h"
#include "AppKit/PageLayout.h"
#include "AppKit/PrintOperation.h"

#include <QMetaMethod>
#include <QWidget>

namespace {

const QString kPrintItemIdentifier = QStringLiteral("NSToolbarPrintItem");

}  // namespace

QVXDirector::QVXDirector(QObject* owner) : AppKit::WindowController(QString(), owner) {}

bool QVXDirector::init()
{
    return window() != nullptr;
}

QString QVXDirector::windowNibName() const
{
    AppKit::RaiseAssertion(QStringLiteral("Toolcrate/QVXAppKit/Application/QVXDirector"), 63, QStringLiteral("NO"));
}

bool QVXDirector::isPrintable() const
{
    return metaObject()->indexOfMethod("printShowingPrintPanel(bool)") >= 0;
}

void QVXDirector::printDocument(QObject*)
{
    if (isPrintable())
        QMetaObject::invokeMethod(this, "printShowingPrintPanel", Qt::DirectConnection, Q_ARG(bool, true));
}

void QVXDirector::runModalPrintOperation(AppKit::PrintOperation* operation, std::function<void(bool)> didRun)
{
    if (!isPrintable() || !operation)
        return;
    operation->runOperationModalForWindow(isWindowLoaded() ? window() : nullptr, std::move(didRun));
}

void QVXDirector::runPageLayout(QObject*)
{
    if (!isPrintable())
        return;
    // The sheet edits a copy, so the settings in use stay as they are until OK.
    const AppKit::PrintInfo copy = printInfo();
    if (isWindowLoaded() && window()) {
        QPointer<QVXDirector> self(this);
        AppKit::PageLayout::beginSheet(copy, window(), [self](int code, const AppKit::PrintInfo& edited) {
            if (self)
                self->pageLayoutDidEnd(code, edited);
        });
        return;
    }
    AppKit::PrintInfo edited = copy;
    if (AppKit::PageLayout::runModal(edited) == 1)
        setPrintInfo(edited);
}

void QVXDirector::pageLayoutDidEnd(int returnCode, const AppKit::PrintInfo& printInfo)
{
    if (returnCode == 1)
        setPrintInfo(printInfo);
}

AppKit::PrintInfo QVXDirector::printInfo() const
{
    return m_printInfo ? *m_printInfo : AppKit::PrintInfo::sharedPrintInfo();
}

bool QVXDirector::validateMenuItem(AppKit::ValidatedItem& item)
{
    return validateUserInterfaceItem(item);
}

bool QVXDirector::validateUserInterfaceItem(AppKit::ValidatedItem& item)
{
    const QString action = item.action();
    if (action == QLatin1String("printDocument:") || action == QLatin1String("runPageLayout:"))
        return isPrintable();
    return true;
}

bool QVXDirector::validateToolbarItem(AppKit::ValidatedItem& item)
{
    if (item.identifier() == kPrintItemIdentifier)
        return isPrintable();
    return true;
}

#include "moc_QVXDirector.cpp"
