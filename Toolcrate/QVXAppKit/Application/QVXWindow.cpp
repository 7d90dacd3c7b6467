#include "Application/QVXWindow.h"

#include "AppKit/Application.h"
#include "AppKit/Exceptions.h"
#include "Foundation/NotificationQueue.h"

#include <QApplication>
#include <QPointer>

QVXWindow::QVXWindow(QWidget* parent, Qt::WindowFlags flags) : AppKit::Window(parent, flags)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    m_focusConnection = connect(app, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!m_changingResponder && now && now->window() == this)
            announceFirstResponder(now);
    });
}

QVXWindow::~QVXWindow()
{
    // The widget's own destructor, which runs after this one, gives the focus away: this
    // window must not hear of that change once its members are gone.
    disconnect(m_focusConnection);
}

bool QVXWindow::makeFirstResponder(QWidget* responder)
{
    bool made = false;
    {
        m_changingResponder = true;
        made = AppKit::Window::makeFirstResponder(responder);
        m_changingResponder = false;
    }
    if (made)
        announceFirstResponder(responder);
    return made;
}

void QVXWindow::announceFirstResponder(QWidget* responder)
{
    Foundation::Notification notification{QVXWindowDidMakeFirstResponder, this, {}};
    if (responder)
        notification.userInfo.insert(QStringLiteral("FirstResponder"), QVariant::fromValue<QObject*>(responder));
    if (auto* firstResponderDelegate = dynamic_cast<QVXWindowFirstResponderDelegate*>(delegate())) {
        QPointer<QObject> guard(delegate());
        QMetaObject::invokeMethod(this, [guard, firstResponderDelegate, notification] {
            if (guard)
                AppKit::CatchAtBoundary("windowDidMakeFirstResponder",
                                        [&] { firstResponderDelegate->windowDidMakeFirstResponder(notification); });
        }, Qt::QueuedConnection);
    }
    Foundation::NotificationQueue::defaultQueue().enqueueNotification(notification, Foundation::PostingStyle::PostASAP);
}

#include "moc_QVXWindow.cpp"
