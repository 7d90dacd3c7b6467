#pragma once
// The window of a multi-document window controller: whether Close is available is its
// controller's decision.
#include "AppKit/Validation.h"
#include "Application/QVXWindow.h"

class QVXMultiDocumentWindow : public QVXWindow, public AppKit::ItemValidation {
    Q_OBJECT
public:
    using QVXWindow::QVXWindow;

    bool validateMenuItem(AppKit::ValidatedItem& item) override;
};
