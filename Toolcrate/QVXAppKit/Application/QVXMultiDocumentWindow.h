#pragma once
// The window of a multi-document window controller: whether Close is available is its
// controller's decision.
#include "Application/QVXWindow.h"

class QVXMultiDocumentWindow : public QVXWindow {
    Q_OBJECT
public:
    using QVXWindow::QVXWindow;

    bool validateMenuItem(AppKit::ValidatedItem& item) override;
};
