#pragma once
// A window that announces each change of its first responder: its delegate hears every
// change at the next turn of the event loop, and QVXWindowDidMakeFirstResponder is posted
// once per turn (several changes within one turn coalesce). Focus moved by a click or by Tab
// counts as a change too.
#include "AppKit/Window.h"
#include "Foundation/NotificationCenter.h"

#include <QString>

// The notification's name; its value is "WindowDidMakeFirstResponder". User info:
// {"FirstResponder": the responder as QObject*}, none when the window itself became it.
inline const QString QVXWindowDidMakeFirstResponder = QStringLiteral("WindowDidMakeFirstResponder");

// A window delegate that wants to hear about first-responder changes.
class QVXWindowFirstResponderDelegate {
public:
    virtual ~QVXWindowFirstResponderDelegate() = default;
    virtual void windowDidMakeFirstResponder(const Foundation::Notification& notification) = 0;
};

class QVXWindow : public AppKit::Window {
    Q_OBJECT
public:
    explicit QVXWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~QVXWindow() override;

    bool makeFirstResponder(QWidget* responder) override;

private:
    void announceFirstResponder(QWidget* responder);

    bool m_changingResponder = false;
    QMetaObject::Connection m_focusConnection;
};
