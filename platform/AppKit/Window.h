#pragma once
// Windows of the kit: a QMainWindow that knows its window controller, its delegate and its
// first responder, shares the application's main menu in its own menu bar, shows the edited
// mark of its document, keeps its frame under an autosave name, and closes only when its
// delegate, controller and document agree (the title bar's close box included). It answers
// the toolbar commands for its toolbar.
//
// The delegate is any QObject; it hears `bool windowShouldClose(QObject*)` and
// `windowWillClose(QObject*)` when it has invokables of those names.
#include "AppKit/Validation.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

namespace AppKit {

class Toolbar;
class WindowController;

class Window : public QMainWindow, public ItemValidation {
    Q_OBJECT
public:
    explicit Window(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~Window() override;

    QObject* delegate() const { return m_delegate; }
    void setDelegate(QObject* delegate) { m_delegate = delegate; }

    // Panels answer false: they become key, never main.
    virtual bool canBecomeMainWindow() const { return true; }
    bool isKeyWindow() const;
    bool isMainWindow() const;

    // Gives `responder` the keyboard focus (null: the window itself); answers whether it
    // took it.
    virtual bool makeFirstResponder(QWidget* responder);
    // The widget with the focus; while the menu bar holds it (its menus walked with the keys,
    // as after Escape closes one), the widget that had it before, which the menus act on.
    QWidget* firstResponder() const;

    void setDocumentEdited(bool edited);
    bool isDocumentEdited() const { return isWindowModified(); }

    // Whether the Window menu leaves this window out of its list of windows.
    void setExcludedFromWindowsMenu(bool excluded) { m_excludedFromWindowsMenu = excluded; }
    bool isExcludedFromWindowsMenu() const { return m_excludedFromWindowsMenu; }

    // Whether the menu bar shows the application's main menu (panels have none).
    void setShowsMainMenu(bool shows);

    // The frame kept in the user defaults under "NSWindow Frame <name>", restored when set. A
    // name is kept by one window at a time: while another shown window keeps it, the window
    // takes none (a second window of the same kind neither takes that frame, which would put
    // it exactly on the first, nor overwrites it).
    void setFrameAutosaveName(const QString& name);
    QString frameAutosaveName() const { return m_autosaveName; }
    void saveFrameUsingName(const QString& name) const;
    bool setFrameUsingName(const QString& name);

    // Closes without asking anybody.
    void closeWithoutAsking();

    // The first time it is shown, a window of a controller that cascades its windows, and that
    // nothing has put in place (a frame restored from its file or the settings), is placed as
    // the controller's new windows are (WindowController::setNewWindowPlacement).
    void setVisible(bool visible) override;

    // The window's toolbar (null: none). The window shows it and becomes its parent when it
    // has none; a replaced toolbar leaves the window but is not deleted here.
    void setToolbar(Toolbar* toolbar);
    Toolbar* toolbar() const;

    // Show/Hide Toolbar takes its title from the toolbar; both toolbar commands are off
    // without one.
    bool validateMenuItem(ValidatedItem& item) override;

    // Whether the window is zoomed as the user sees it: maximized, or at the standard frame its
    // delegate gives for zooming. Setting it zooms or unzooms as Zoom does, and changes nothing
    // when the window already is so.
    bool isZoomed();
    void setZoomed(bool zoomed);

public slots:
    // Asks the delegate, the window controller and the document, then closes.
    void performClose(QObject* sender);
    void performMiniaturize(QObject* sender);
    void performZoom(QObject* sender);
    void makeKeyAndOrderFront(QObject* sender);
    void orderFront(QObject* sender);
    void orderOut(QObject* sender);
    // The View menu's toolbar commands, carried out by the window's toolbar.
    void toggleToolbarShown(QObject* sender);
    void runToolbarCustomizationPalette(QObject* sender);

signals:
    void willClose();

protected:
    // Whether the window has been on the screen.
    bool wasShownBefore() const { return m_shownBefore; }
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void finishClose();
    // Ends every dialog running in the window (a sheet, an alert a sheet put up); true when
    // there was one.
    bool endDialogsWithin();
    // Deletes the window at the next turn of the event loop, after the dialogs ended in it.
    void deleteOnceDialogsHaveReturned();
    bool isInMenuBar(const QWidget* widget) const;
    // The frame the delegate gives for zooming; invalid when it gives none.
    QRect standardFrame();

    QPointer<QObject> m_delegate;
    QPointer<QWidget> m_firstResponder;
    // The last widget of the window that had the focus outside its menu bar.
    QPointer<QWidget> m_focusOutsideMenuBar;
    QMetaObject::Connection m_focusWatch;
    QString m_autosaveName;
    QPointer<Toolbar> m_toolbar;
    bool m_shownBefore = false;
    bool m_closingApproved = false;
    bool m_closeInProgress = false;
    bool m_excludedFromWindowsMenu = false;
};

// A window that never becomes main and sits above document windows. Escape that none of its
// controls takes closes it, as its close box does.
class Panel : public Window {
    Q_OBJECT
public:
    explicit Panel(QWidget* parent = nullptr);
    bool canBecomeMainWindow() const override { return false; }
    // The first time it is shown, a panel nothing has placed comes up at the top right of the
    // screen, beside the document windows (which cascade from the top left): floating above
    // them, it covers none of their menus.
    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace AppKit
