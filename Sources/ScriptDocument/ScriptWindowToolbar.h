#pragma once
// The script window's toolbar as its document's window shows it: the toolbar itself, the run,
// step-over and step-into items with their events menus and text-only forms, the default
// target's item with its menu and image, the parent-script pop-up, the busy indicator and
// the target image at the toolbar's trailing edge, and the Option key the compile item reads.
// The document stays the toolbar's delegate and hands it the items it adds and removes.
#include "AppKit/MainMenu.h"

#include <QMenu>
#include <QObject>
#include <QPointer>

class QIcon;
class QImage;
class QWidget;
class ScriptDocumentBase;
namespace AppKit {
class Toolbar;
class ToolbarItem;
class Window;
}

class ScriptWindowToolbar : public QObject {
    Q_OBJECT
public:
    explicit ScriptWindowToolbar(ScriptDocumentBase& document);

    // Makes the window's toolbar (once; the same toolbar again later), with the busy indicator
    // and the target image at its trailing edge, and follows the window's key changes, sheets
    // and modifier keys.
    AppKit::Toolbar* setUpWindowToolbar(AppKit::Window* window);
    AppKit::Toolbar* toolbar() const { return m_windowToolbar; }

    // An item enters the toolbar: the run and step items get their events menus and text-only
    // forms, the default target's item its menu, the parent-script pop-up its menu.
    void willAddItem(AppKit::ToolbarItem* item);
    // An item leaves: its menus and text-only forms go with it.
    void didRemoveItem(AppKit::ToolbarItem* item);

    // The text-only forms of the run, step-over and step-into items while they are in the
    // toolbar (null otherwise), and the pop-up menu the run item carries.
    AppKit::MenuItem* executeMenuItem() const { return mExecuteMenuItem; }
    AppKit::MenuItem* stepOverMenuItem() const { return mStepOverMenuItem; }
    AppKit::MenuItem* stepIntoMenuItem() const { return mStepIntoMenuItem; }
    QMenu* executeToolbarMenu() const { return mExecuteMenu; }

    // The Option key changed (null modifiers: none is held): the compile item reads
    // "Recompile" while Option is down over a compiled script.
    void flagsChanged(Qt::KeyboardModifiers modifiers);
    bool optionDown() const { return m_optionDown; }

    // The default target's icon on its item and menu forms, and the target image shown while
    // the document has a target.
    void showDefaultTarget();
    // The toolbar image of a default target: its 16-pixel icon centred in 32 by 32 points
    // under a faint frame that marks it as the target.
    static QIcon buildAETargetIcon(const QImage& icon);
    // The 16-pixel icon of the default target (the program's own without one).
    QImage defaultTargetIcon16() const;
    // The parent-script pop-up shows the parent's name, or "none".
    void updateParentScriptButton();

private:
    void fillDefaultTargetMenu(QMenu* menu);

    ScriptDocumentBase& m_document;
    QPointer<AppKit::Toolbar> m_windowToolbar;
    bool m_optionDown = false;
    QPointer<QMenu> mExecuteMenu, mStepOverMenu, mStepIntoMenu, mDefaultTargetMenu;
    QPointer<AppKit::MenuItem> mExecuteMenuItem, mStepOverMenuItem, mStepIntoMenuItem, mTBDefaultMenuItem;
    QPointer<AppKit::MenuItem> mOriginalExecuteMenuItem, mOriginalStepOverMenuItem, mOriginalStepIntoMenuItem,
        mOriginalTBDefaultMenuItem;
    QPointer<QWidget> mExecuteView, mStepOverView, mStepIntoView, mTBDefaultTarget, mParentScriptTBView;
    QPointer<QWidget> mBusyIndicator, mAETarget;
    bool m_windowWasMain = false;
};
