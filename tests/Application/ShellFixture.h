#pragma once
// The program's application object, document controller and application controller, made as
// the program makes them, for tests that drive the shell offscreen. Alerts are answered
// through the alert hook and recorded.
#include "AppKit/Alert.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <filesystem>
#include <memory>

class MainController;
class PellamApplication;
namespace AppKit {
class DocumentController;
}

class QFileDialog;

namespace shelltest {

struct SeenAlert {
    QString message;
    QString informative;
    QStringList buttons;
};

class Shell {
public:
    // The program's bundle from the build tree; launch finished unless told otherwise.
    explicit Shell(bool finishLaunching = true);
    ~Shell();

    PellamApplication* application() const { return m_application.get(); }
    AppKit::DocumentController* documents() const { return m_documents; }
    MainController* controller() const { return m_controller.get(); }

    // Answers for the next alerts, in order; an alert with no answer left takes its first
    // button.
    void answerAlerts(std::deque<int> codes) { m_answers = std::move(codes); }
    const std::vector<SeenAlert>& alerts() const { return m_alerts; }

    // Closes every window and document without asking.
    void closeEverything();

private:
    std::unique_ptr<PellamApplication> m_application;
    AppKit::DocumentController* m_documents = nullptr;
    std::unique_ptr<MainController> m_controller;
    std::deque<int> m_answers;
    std::vector<SeenAlert> m_alerts;
};

// Captures what the program writes to the system log (standard error) while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    // What was written so far.
    QString text();

private:
    int m_saved = -1;
    std::filesystem::path m_path;
};

// Types `path` into the name field of a file panel and presses Return, as a user does.
void ChooseInPanel(QFileDialog* panel, const QString& path);

}  // namespace shelltest
