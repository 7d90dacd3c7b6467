#pragma once
// The application object every kit test needs, made once per test program, and helpers that
// find and answer the dialogs the kit shows.
#include "AppKit/Alert.h"

#include <QDialog>
#include <QMessageBox>
#include <functional>

namespace kittest {

// The visible message box whose text contains `fragment`, or null.
QMessageBox* VisibleMessageBox(const QString& fragment = {});
// Waits (turning the event loop) until `condition` holds; false after a generous limit.
bool WaitFor(const std::function<bool()>& condition);
// Clicks the button titled `title` of the visible message box; false when there is none.
bool PressAlertButton(const QString& title);

}  // namespace kittest
