/*
 * Answers Control with the equals key by performing the menu item found for the plus key, and
 * takes each window's palette icon from the icon cache according to the controller that owns the
 * window.
 */
#include "PellamKit/DictionaryViewer/DictionaryWindow.h"

#include "PellamKit/DictionaryViewer/ApplicationViewer.h"

#include "MacToolboxLib/IconCache.h"
#include "MenuKeys/QVXMenuItemAdditions.h"

#include "AppKit/Application.h"
#include "AppKit/MainMenu.h"
#include "AppKit/WindowController.h"
#include "CarbonCore/FourCharCode.h"

#include <QKeyEvent>

bool DictionaryWindow::event(QEvent* event)
{
    // Accepting the ShortcutOverride makes Qt deliver the key as an ordinary KeyPress instead of
    // firing a shortcut. The item is performed on the KeyPress alone, so one press does not act
    // twice.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is ignored, but a further modifier such as Shift fails the comparison
        // and leaves the key to the base class.
        if (key->key() == Qt::Key_Equal && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            if (event->type() == QEvent::KeyPress && AppKit::App()) {
                if (AppKit::MenuItem* plus = QVX::MenuItemForKey(QStringLiteral("+"), AppKit::CommandKeyMask))
                    plus->performAction();
                else
                    AppKit::App()->beep();
            }
            event->accept();
            return true;
        }
    }
    return WindowsPaletteWindow::event(event);
}

QImage ApplicationWindow::paletteIcon() const
{
    if (auto* viewer = qobject_cast<ApplicationViewer*>(AppKit::WindowController::forWindow(this)))
        return QVX::gIconCache.GetIcon16(viewer->fileSpec());
    return WindowsPaletteWindow::paletteIcon();
}

QImage ScriptingAdditionsWindow::paletteIcon() const
{
    if (qobject_cast<ScriptingAdditionsViewer*>(AppKit::WindowController::forWindow(this)))
        return QVX::gIconCache.GetIcon16(FOUR_CHAR_CODE("ascr"), FOUR_CHAR_CODE("osax"));
    return WindowsPaletteWindow::paletteIcon();
}

#include "moc_DictionaryWindow.cpp"
