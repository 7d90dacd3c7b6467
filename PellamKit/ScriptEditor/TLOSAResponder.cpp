/*
 * Looks for the nearest object that responds to an action, starting at a widget and climbing
 * outwards, and hands the action to that one alone.
 */
#include "ScriptEditor/TLOSAResponder.h"

#include "AppKit/Application.h"
#include "AppKit/WindowController.h"
#include "AppKit/Document.h"

#include <QWidget>

bool TLTryToPerform(QWidget* from, const QString& action, QObject* sender)
{
    QWidget* window = from ? from->window() : nullptr;
    // The search ends at the first responder found: if its PerformAction answers false, that is
    // the result and no later one is tried.
    for (QWidget* widget = from; widget; widget = widget->parentWidget())
        if (AppKit::RespondsToAction(widget, action))
            return AppKit::PerformAction(widget, action, sender);
    if (AppKit::WindowController* controller = AppKit::WindowController::forWindow(window)) {
        if (AppKit::RespondsToAction(controller, action))
            return AppKit::PerformAction(controller, action, sender);
        if (AppKit::Document* document = controller->document(); document && AppKit::RespondsToAction(document, action))
            return AppKit::PerformAction(document, action, sender);
    }
    return false;
}
