#include "Application/QVXMultiDocumentWindow.h"

#include "AppKit/WindowController.h"

bool QVXMultiDocumentWindow::validateMenuItem(AppKit::ValidatedItem& item)
{
    if (item.action() == QLatin1String("performClose:")) {
        if (auto* controller = AppKit::WindowController::forWindow(this))
            return controller->validateMenuItem(item);
    }
    return QVXWindow::validateMenuItem(item);
}

#include "moc_QVXMultiDocumentWindow.cpp"
