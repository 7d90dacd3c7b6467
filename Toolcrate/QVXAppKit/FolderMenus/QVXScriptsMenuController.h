#pragma once
// The Scripts menu: the one files menu of the process that mirrors the "Scripts" folders and
// runs the chosen file by its kind.
//   - scripts (script text, compiled scripts, script bundles): handed to the application when
//     it runs scripts itself (an invokable `invokeOSAScript(QUrl)` on the application object
//     or its delegate), else run by the installed script runner;
//   - shell scripts: started as a program of their own, with no arguments (never through a
//     shell), not waited for;
//   - applications: launched or brought to the front;
//   - workflows: opened with the "Automator Launcher" application, which stays behind;
//   - anything else: logged, and a beep.
// A failure to start or load tells the user why in an alert; a script that the user cancels
// (error -128) shows nothing.
#include "FolderMenus/QVXFilesMenuController.h"

#include <functional>

// What running a script file came to.
struct QVXScriptRunOutcome {
    bool succeeded = true;
    long errorNumber = 0;   // -128: the user cancelled
    QString message;        // the brief error message, or why the script could not be loaded
    bool loadFailed = false;
};

class QVXScriptsMenuController : public QVXFilesMenuController {
    Q_OBJECT
public:
    // There is at most one; making a second raises "sInstance == nil".
    explicit QVXScriptsMenuController(QObject* parent = nullptr);
    ~QVXScriptsMenuController() override;

    // The single instance, or null before it is made.
    static QVXScriptsMenuController* controller();

    QString rootFolderName() const override { return QStringLiteral("Scripts"); }
    bool isFileAcceptable(const QString&) const override { return true; }

    // Runs a script file on the main thread when the application does not run scripts itself.
    using ScriptRunner = std::function<QVXScriptRunOutcome(const QString& path)>;
    static void setScriptRunner(ScriptRunner runner);

    // The title under which the menu-bar item that carries the menu is listed.
    static QString displayTitle() { return QStringLiteral("Scripts"); }

public slots:
    void doInvoke(QObject* sender) override;

private:
    void runScript(const QString& path);
};
