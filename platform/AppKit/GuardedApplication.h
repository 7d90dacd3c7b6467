#pragma once
// The Qt application of a program built on the kit: an exception that escapes the handling of
// any event (a timer, a paint, a click outside the command path) reaches the application
// object's handleRunException instead of ending the process.
#include <QApplication>

namespace AppKit {

class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace AppKit
