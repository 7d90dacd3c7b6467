#include "Application/MainController.h"

#include "AppKit/Application.h"
#include "AppKit/DocumentController.h"
#include "Application/PreferencesHook.h"
#include "Application/MenuKeysHooks.h"
#include "Application/QVXWindow.h"
#include "ScriptDocument/ScriptDocument.h"

#include <QLabel>
#include <QTimer>
#include <QCoreApplication>

MainController* gMainController = nullptr;

MainController::MainController(QObject* parent) : QVXMainController(parent)
{
    gMainController = this;
    InstallPreferencesHook();
    InstallMenuKeysHooks();
    RegisterScriptDocumentClasses();
}

void MainController::applicationWillFinishLaunching(QObject* sender)
{
    buildMainMenu();
    QVXMainController::applicationWillFinishLaunching(sender);
}

void MainController::applicationDidFinishLaunching(QObject*)
{
    m_firstWindow = new QVXWindow;
    m_firstWindow->setAttribute(Qt::WA_DeleteOnClose);
    m_firstWindow->setWindowTitle(tr("Traceleaf"));
    auto* placeholder = new QLabel(tr("No script is open."));
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setEnabled(false);
    m_firstWindow->setCentralWidget(placeholder);
    m_firstWindow->resize(720, 480);
    m_firstWindow->makeKeyAndOrderFront(this);
    // Start-up measurements ask the program to leave once its first window is up.
    if (qEnvironmentVariableIsSet("TRACELEAF_QUIT_WHEN_LAUNCHED"))
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    // The previous run's windows come back just after launch, as the preferences ask.
    m_launchFinished = true;
    QPointer<MainController> self(this);
    AppKit::App()->performDeferred([self] {
        if (self)
            self->restoreOpenDocuments();
    }, 0.01);
}
