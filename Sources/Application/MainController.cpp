#include "Application/MainController.h"

#include "AppKit/Application.h"
#include "Application/AppleEventHandlers.h"
#include "languages/ApplicationModel.h"
#include "AppKit/DocumentController.h"
#include "AppKit/MainMenu.h"
#include "Application/PreferencesHook.h"
#include "Application/ScriptsMenu.h"
#include "Application/MenuKeysHooks.h"
#include "Application/QVXWindow.h"
#include "ScriptDocument/ScriptDocument.h"
#include "Foundation/Bundle.h"

#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QCoreApplication>

using AppKit::AlternateKeyMask;
using AppKit::CommandKeyMask;
using AppKit::KeyEquivalent;
using AppKit::ShiftKeyMask;

MainController* gMainController = nullptr;

MainController::MainController(QObject* parent) : QVXMainController(parent)
{
    gMainController = this;
    InstallPreferencesHook();
    InstallMenuKeysHooks();
    RegisterScriptDocumentClasses();
}

void MainController::buildMainMenu()
{
    AppKit::MainMenu& main = AppKit::MainMenu::shared();
    auto add = [&main](QMenu* menu, const QString& title, const char* action, const QString& key = {},
                       std::uint32_t mask = CommandKeyMask) {
        return main.addItem(menu, title, QString::fromLatin1(action), KeyEquivalent{key, key.isEmpty() ? 0u : mask});
    };

    QMenu* app = main.menu(tr("Traceleaf"));
    add(app, tr("About Traceleaf"), "orderFrontStandardAboutPanel:");
    app->addSeparator();
    add(app, tr("Preferences…"), "doPreferences:", QStringLiteral(","));
    add(app, tr("Check for Updates…"), "doCheckForUpdates:");
    app->addSeparator();
    add(app, tr("Hide Traceleaf"), "hide:", QStringLiteral("h"));
    add(app, tr("Quit Traceleaf"), "terminate:", QStringLiteral("q"));

    QMenu* file = main.menu(tr("File"));
    add(file, tr("New"), "newDocument:", QStringLiteral("n"));
    add(file, tr("Open…"), "openDocument:", QStringLiteral("o"));
    QMenu* recent = main.addSubmenu(file, tr("Open Recent"));
    AppKit::DocumentController::shared()->attachRecentDocumentsMenu(recent);
    file->addSeparator();
    add(file, tr("Close"), "performClose:", QStringLiteral("w"));
    add(file, tr("Save"), "saveDocument:", QStringLiteral("s"));
    add(file, tr("Save As…"), "saveDocumentAs:", QStringLiteral("s"), CommandKeyMask | ShiftKeyMask);
    add(file, tr("Revert to Saved"), "revertDocumentToSaved:");
    file->addSeparator();
    add(file, tr("Page Setup…"), "runPageLayout:", QStringLiteral("p"), CommandKeyMask | ShiftKeyMask);
    add(file, tr("Print…"), "printDocument:", QStringLiteral("p"));

    QMenu* edit = main.menu(tr("Edit"));
    add(edit, tr("Undo"), "undo:", QStringLiteral("z"));
    add(edit, tr("Redo"), "redo:", QStringLiteral("z"), CommandKeyMask | ShiftKeyMask);
    edit->addSeparator();
    add(edit, tr("Cut"), "cut:", QStringLiteral("x"));
    add(edit, tr("Copy"), "copy:", QStringLiteral("c"));
    add(edit, tr("Paste"), "paste:", QStringLiteral("v"));
    add(edit, tr("Delete"), "clear:");
    add(edit, tr("Select All"), "selectAll:", QStringLiteral("a"));

    QMenu* window = main.menu(tr("Window"));
    add(window, tr("Minimize"), "performMiniaturize:", QStringLiteral("m"));
    add(window, tr("Zoom"), "performZoom:");
    window->addSeparator();
    add(window, tr("Bring All to Front"), "arrangeInFront:");

    BuildScriptsMenu(this);

    QMenu* help = main.menu(tr("Help"));
    add(help, tr("Traceleaf Website"), "doVisitOurWebsite:");
    add(help, tr("Send Us Email"), "doSendUsEmail:");
    (void)AlternateKeyMask;
}

void MainController::applicationWillFinishLaunching(QObject* sender)
{
    WrapStandardEventHandlers(this);
    buildMainMenu();
    QVXMainController::applicationWillFinishLaunching(sender);
}

void MainController::applicationDidFinishLaunching(QObject*)
{
    // The scripting languages, before any event or the user makes a script document.
    gApplicationModel.ScanOSAComponents();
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
}

void MainController::orderFrontStandardAboutPanel(QObject*)
{
    const auto bundle = Foundation::Bundle::MainBundle();
    const QString version = bundle ? bundle->ShortVersionString() : QString();
    QMessageBox::about(AppKit::App()->keyWindow(), tr("About Traceleaf"),
                       tr("Traceleaf %1\nA script editor and debugger for OSA scripting languages.").arg(version));
}
