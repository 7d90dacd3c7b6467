#include "Application/QVXApplication.h"

#include "Foundation/NotificationCenter.h"

void QVXApplication::terminate(QObject* sender)
{
    Foundation::NotificationCenter::defaultCenter().postNotificationName(QVXApplicationTerminatingNotification, this);
    AppKit::Application::terminate(sender);
}

#include "moc_QVXApplication.cpp"
