#pragma once
// The program's Scripts menu: scripts chosen from it run inside the program (as a run of
// their open document, or under a scripting component of their own with the progress panel),
// and scripts chosen for editing open in the program's script windows.
#include "FolderMenus/QVXScriptsMenuController.h"

#include <QUrl>

class TLScriptsMenuController : public QVXScriptsMenuController {
    Q_OBJECT
public:
    using QVXScriptsMenuController::QVXScriptsMenuController;

    // Text scripts, compiled scripts and script bundles open in a script window; any other
    // file goes to the application the system assigns to it.
    static bool opensInProgram(const QString& path);

public slots:
    void doEdit(QObject* sender) override;
};

// Runs the script file chosen from the Scripts menu inside the program (main thread; returns
// when the run and any error dialog are over).
void InvokeOSAScript(const QUrl& url);
