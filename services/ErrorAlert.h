#pragma once
// The critical alert that shows a status to the user.

#include <QString>

class QWidget;

// Whether a status is kept from the user: success, the user's own cancel and a wait the
// user ended need no alert.
bool ErrorAlertIsSilent(long error);

// Shows GetErrorText(error) under `title`: as a window-modal sheet on `window` (returning at
// once), or, without a window, as an application-modal alert that returns when dismissed.
// The text is shown literally. Silent statuses show nothing. Main thread only.
void ShowErrorAlert(const QString& title, long error, QWidget* window);
