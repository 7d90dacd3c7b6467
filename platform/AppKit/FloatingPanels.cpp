#include "AppKit/FloatingPanels.h"

#include "AppKit/Application.h"
#include "AppKit/Window.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace AppKit {
namespace {

// Whether `window` is one the user works in (a script, a dictionary), rather than a panel or a
// dialog, which may stand above the panels.
bool IsDocumentWindow(const QWidget* window)
{
    const auto* kitWindow = qobject_cast<const Window*>(window);
    return kitWindow && kitWindow->canBecomeMainWindow();
}

void RaiseShownPanels()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowType() == Qt::Tool && Application::isPanel(window))
            window->raise();
}

class PanelRaiser : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window manager raises a window as it activates it, and as the user clicks into it
        // while it is active already; both arrive here after it did.
        // Every event of the program passes here: the window is looked up only for these two.
        const bool activated = event->type() == QEvent::WindowActivate;
        const bool clicked = event->type() == QEvent::MouseButtonPress && event->spontaneous();
        if ((!activated && !clicked) || !watched->isWidgetType())
            return false;
        const QWidget* window = static_cast<QWidget*>(watched)->window();
        if ((clicked || watched == window) && IsDocumentWindow(window))
            RaiseShownPanels();
        return false;
    }
};

}  // namespace

void KeepPanelsAboveDocumentWindows(QObject* application)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(new PanelRaiser(application));
}

}  // namespace AppKit
