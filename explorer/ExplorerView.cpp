#include "ExplorerView.h"

ExplorerView::ExplorerView(QWidget* parent) : BrowserView(parent)
{
    setAppleScript(true);
    setEditable(true);
}

#include "moc_ExplorerView.cpp"
