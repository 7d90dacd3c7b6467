#pragma once
// ExplorerView: the outline of an application's live objects (the dictionary window's
// Explorer mode, the tell-context palette). Values are shown as AppleScript writes them and
// may be edited.

#include "PellamKit/Utilities/BrowserClasses/BrowserView.h"

class ExplorerView : public BrowserView {
    Q_OBJECT
public:
    explicit ExplorerView(QWidget* parent = nullptr);
};
