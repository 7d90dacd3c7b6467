#pragma once
// Sheets: a dialog shown window-modal on one window (Qt's form of a sheet). One sheet per
// window: a sheet begun while another is attached waits and comes up when that one ends.
//
// A sheet ends with QDialog::done(code) (or EndSheet); the completion then runs once with the
// code, after the dialog is hidden. Return codes follow the platform: 1 OK, 0 Cancel (the
// values of QDialog::Accepted and Rejected, so Escape cancels), alerts use 1000 and up.
#include <QPointer>
#include <functional>

class QDialog;
class QWidget;

namespace AppKit {

enum SheetReturnCode : int {
    SheetCancel = 0,
    SheetOK = 1,
};

using SheetCompletion = std::function<void(int returnCode)>;

// Shows `sheet` on the top-level window of `window`. With a null window the sheet runs as an
// application-modal panel instead (the windowless form), still answering through `didEnd`.
void BeginSheet(QDialog* sheet, QWidget* window, SheetCompletion didEnd);

// Ends a sheet (begun or waiting) with `returnCode`.
void EndSheet(QDialog* sheet, int returnCode);

// The sheet now shown on the top-level window of `window`, or null.
QDialog* AttachedSheet(QWidget* window);

// Runs `dialog` application-modal and answers its return code (the panel form). While a
// request's sender waits for its reply (Alert::RequestScope) it is not run: it answers
// QDialog::Rejected, and the request is refused with `question` (the dialog's title when empty).
int RunModal(QDialog* dialog, const QString& question = QString());

}  // namespace AppKit
