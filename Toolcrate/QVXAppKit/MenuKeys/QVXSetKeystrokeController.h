#pragma once
// The sheet in which the user gives a menu item a keystroke: it shows the item's path and
// its keystroke, captures the next keystroke typed (one with Ctrl or Meta, or a
// function key), asks before taking a keystroke that another command owns, and on OK gives
// the item the keystroke (clearing the other owner first).
//
// While the sheet has the keyboard it takes every keystroke itself, so the menus' shortcuts
// stay silent; Enter confirms, Escape cancels, other plain keys beep. Delete records
// backspace (0x08).
//
// Make one with new and call showSheet; it lives until its sheet ends, then deletes itself.
#include "AppKit/KeyEquivalents.h"

#include <QDialog>
#include <QPointer>

#include "Foundation/NotificationCenter.h"

class QGroupBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QVXSetKeystrokeController;

namespace AppKit {
class MenuItem;
}

// The sheet's panel: it hands every keystroke to its controller, each one once.
class QVXSetKeystrokePanel : public QDialog {
    Q_OBJECT
public:
    explicit QVXSetKeystrokePanel(QVXSetKeystrokeController* controller);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QVXSetKeystrokeController* m_controller;
};

class QVXSetKeystrokeController : public QObject {
    Q_OBJECT
public:
    QVXSetKeystrokeController();
    ~QVXSetKeystrokeController() override;

    // Shows the sheet for `item` on `window` (a panel of its own when the window is null).
    void showSheet(QWidget* window, AppKit::MenuItem* item);

    // A keystroke typed in the sheet: the key's character (ignoring modifiers; empty when the
    // key has none) and the modifier flags.
    void setKeystroke(const AppKit::KeyEquivalent& keystroke);
    // Whether a keystroke may become a key equivalent: it has Command or Control, or its key
    // is a function key.
    static bool isCommandKey(const AppKit::KeyEquivalent& keystroke);
    // The keystroke of a key event as the sheet records it.
    static AppKit::KeyEquivalent keystrokeForEvent(const QKeyEvent& event);

    // The keystroke being edited and the parts of the sheet (for the window's own use and
    // for tests).
    AppKit::KeyEquivalent editedKeystroke() const { return m_keystroke; }
    QVXSetKeystrokePanel* sheet() const { return m_sheet; }
    QGroupBox* box() const { return m_box; }
    QLabel* keystrokeField() const { return m_keystrokeField; }
    QPushButton* clearButton() const { return m_clear; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

public slots:
    void doClear();
    void doOK();
    void doCancel();
    void validateButtons();

private:
    void sheetDidEnd(int returnCode);
    void keyEquivalentDidChange(const AppKit::MenuItem* item);
    void showKeystroke();

    QPointer<QVXSetKeystrokePanel> m_sheet;
    QPushButton* m_clear = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QGroupBox* m_box = nullptr;
    QLabel* m_keystrokeField = nullptr;
    QPointer<AppKit::MenuItem> m_menuItem;
    AppKit::KeyEquivalent m_keystroke;  // what the item will get at OK
    bool m_ended = false;
};
