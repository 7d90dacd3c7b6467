#include "ExplorerView.h"

ExplorerView::ExplorerView(QWidget* parent) : BrowserView(parent)
{
    setAppleScript(true);
    setEditable(true);
}
