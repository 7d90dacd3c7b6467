#include "Application/QVXApplication.h"

#include "CocoaAdditions/QVXWindowAdditions.h"

#include "AppKit/WindowController.h"
#include "Foundation/NotificationCenter.h"

QVXApplication::QVXApplication(QObject* parent) : AppKit::Application(parent)
{
    AppKit::WindowController::setNewWindowPlacement(QVX::PlaceNewDocumentWindow);
}

void QVXApplication::terminate(QObject* sender)
{
    Foundation::NotificationCenter::defaultCenter().postNotificationName(QVXApplicationTerminatingNotification, this);
    AppKit::Application::terminate(sender);
}

#include "moc_QVXApplication.cpp"
