#pragma once
// The application's style, as the platform's own with two differences: a menu shows each
// item's title as it reads, and a menu the menu bar shows by its icon keeps its icon while it
// is open. The platform's menus have no mnemonics, so an ampersand in a title
// ("Set Default Script Size & State...", a script named "Copy & Paste") is a character to show,
// not the mark of the key that follows it. The arrows of the buttons a menu bar or a toolbar
// shows when its items overflow are read only once such a button is drawn: reading them asks
// every image-format plug-in about the file, which loads them all with their libraries, and
// every window has a menu bar whose button is hidden until the window is too narrow for it.

#include <QProxyStyle>

namespace AppKit {

class MenuTextStyle : public QProxyStyle {
    Q_OBJECT

public:
    MenuTextStyle();

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                           const QWidget* widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

    // A title as the menus' text: each ampersand doubled, which a menu shows as one.
    static QString menuText(const QString& title);
};

}  // namespace AppKit
