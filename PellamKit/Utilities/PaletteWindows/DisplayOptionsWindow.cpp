/*
 * Reads or sets one display option through a member pointer, asking for the view anew on each call
 * because it may be gone.
 */
#include "DisplayOptionsWindow.h"

bool DisplayOptionsWindow::option(TextDisplayOption option) const
{
    const TextDisplayOptionsView* view = displayOptionsView();
    return view && view->displayOptions().*option;
}

void DisplayOptionsWindow::setOption(TextDisplayOption option, bool on)
{
    if (TextDisplayOptionsView* view = displayOptionsView())
        view->setDisplayOption(option, on);
}

#include "moc_DisplayOptionsWindow.cpp"
