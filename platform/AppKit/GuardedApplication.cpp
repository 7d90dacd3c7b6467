#include "AppKit/GuardedApplication.h"

#include "AppKit/Application.h"

#include <cstdio>
#include <exception>

namespace AppKit {

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (Application* application = Application::shared())
            application->handleRunException(std::current_exception(), "event");
        else
            std::fputs("An exception escaped an event before the application object existed\n", stderr);
        return false;
    }
}

}  // namespace AppKit
