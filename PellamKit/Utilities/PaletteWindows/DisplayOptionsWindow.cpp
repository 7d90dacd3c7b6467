#include "DisplayOptionsWindow.h"

bool DisplayOptionsWindow::option(bool TextDisplayOptions::*field) const
{
    const TextDisplayOptionsView* view = displayOptionsView();
    return view && view->displayOptions().*field;
}

void DisplayOptionsWindow::setOption(bool TextDisplayOptions::*field, bool on)
{
    TextDisplayOptionsView* view = displayOptionsView();
    if (!view)
        return;
    TextDisplayOptions options = view->displayOptions();
    options.*field = on;
    view->setDisplayOptions(options);
}

#include "moc_DisplayOptionsWindow.cpp"
