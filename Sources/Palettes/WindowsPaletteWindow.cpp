/*
 * Finds the script document behind a palette window, and announces when a script window's first
 * responder has really changed.
 */
#include "Palettes/WindowsPaletteWindow.h"

#include "ScriptDocument/ScriptDocumentBase.h"

#include "Views/SmallViews/QVXFocusRectScrollView.h"

#include "Foundation/NotificationCenter.h"

ScriptDocumentBase* ScriptDocumentOf(const WindowsPaletteWindow* window)
{
    return window ? qobject_cast<ScriptDocumentBase*>(window->scriptDocument()) : nullptr;
}

ScriptWindow::ScriptWindow(QWidget* parent, Qt::WindowFlags flags) : WindowsPaletteWindow(parent, flags) {}

bool ScriptWindow::makeFirstResponder(QWidget* responder)
{
    QWidget* previous = firstResponder();
    const bool made = WindowsPaletteWindow::makeFirstResponder(responder);
    // The responders before and after the base call are compared, not its result: asking again for
    // the current responder posts nothing, while a change is announced even if the call returned
    // false.
    if (firstResponder() != previous) {
        QVariantMap userInfo;
        userInfo.insert(QStringLiteral("oldResponder"), QVariant::fromValue<QObject*>(previous));
        Foundation::NotificationCenter::defaultCenter().postNotificationName(QVXFocusRectScrollViewResponderChanged, responder,
                                                                            userInfo);
    }
    return made;
}

#include "moc_WindowsPaletteWindow.cpp"
