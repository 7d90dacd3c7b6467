#pragma once
// A palette window whose view shows text with the display options: the window answers them as
// properties of its own, so that scripts read and set them on the window. While the window
// shows no such view the options read false and setting them does nothing.

#include "QVXTextEditor/TextDisplayOptions.h"
#include "WindowsPaletteWindow.h"

class DisplayOptionsWindow : public WindowsPaletteWindow {
    Q_OBJECT
    Q_PROPERTY(bool prettyPrint READ prettyPrint WRITE setPrettyPrint)
    Q_PROPERTY(bool showTabStops READ showTabStops WRITE setShowTabStops)
    Q_PROPERTY(bool showSpaces READ showSpaces WRITE setShowSpaces)
    Q_PROPERTY(bool showInvisibles READ showInvisibles WRITE setShowInvisibles)
    Q_PROPERTY(bool wrapLines READ wrapLines WRITE setWrapLines)
public:
    using WindowsPaletteWindow::WindowsPaletteWindow;

    bool prettyPrint() const { return option(&TextDisplayOptions::prettyPrint); }
    void setPrettyPrint(bool on) { setOption(&TextDisplayOptions::prettyPrint, on); }
    bool showTabStops() const { return option(&TextDisplayOptions::showTabStops); }
    void setShowTabStops(bool on) { setOption(&TextDisplayOptions::showTabStops, on); }
    bool showSpaces() const { return option(&TextDisplayOptions::showSpaces); }
    void setShowSpaces(bool on) { setOption(&TextDisplayOptions::showSpaces, on); }
    bool showInvisibles() const { return option(&TextDisplayOptions::showInvisibles); }
    void setShowInvisibles(bool on) { setOption(&TextDisplayOptions::showInvisibles, on); }
    bool wrapLines() const { return option(&TextDisplayOptions::wrapLines); }
    void setWrapLines(bool on) { setOption(&TextDisplayOptions::wrapLines, on); }

protected:
    // The view whose options the window answers; null while it shows none.
    virtual TextDisplayOptionsView* displayOptionsView() const = 0;

private:
    bool option(TextDisplayOption option) const;
    void setOption(TextDisplayOption option, bool on);
};
