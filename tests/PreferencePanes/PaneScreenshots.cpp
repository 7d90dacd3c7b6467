// Pictures of the preferences window showing each pane built into the program's bundle, for a
// person to look at: run under a real X server (xvfb-run) with the folder to write into.
//
//     xvfb-run -a build/tests/PreferencePanes/PreferencePaneScreenshots build/screenshots
//
// It works in a scratch home of its own, so the user's settings are never read or written.
#include "Application/Defaults.h"
#include "Application/QVXMainController.h"

#include "AppKit/Application.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Window.h"
#include "Foundation/Bundle.h"
#include "Foundation/UserDefaults.h"
#include "Preferences/MVPreferencesController.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// A main menu like the program's, for the menu keys pane to show.
void BuildMenu()
{
    using AppKit::CommandKeyMask;
    using AppKit::KeyEquivalent;
    // The pane shows the shared main menu, so this has to run before the preferences window opens.
    // About and Clear Menu have no key, which puts blank cells among the filled ones in the
    // picture.
    AppKit::MainMenu& main = AppKit::MainMenu::shared();
    QMenu* app = main.menu("Traceleaf");
    main.addItem(app, "About Traceleaf", "orderFrontStandardAboutPanel:");
    main.addItem(app, "Preferences…", "doPreferences:", KeyEquivalent{",", CommandKeyMask});
    app->addSeparator();
    main.addItem(app, "Quit Traceleaf", "terminate:", KeyEquivalent{"q", CommandKeyMask});
    QMenu* file = main.menu("File");
    main.addItem(file, "New", "newDocument:", KeyEquivalent{"n", CommandKeyMask});
    main.addItem(file, "Open…", "openDocument:", KeyEquivalent{"o", CommandKeyMask});
    main.addItem(main.addSubmenu(file, "Open Recent"), "Clear Menu", "clearRecentDocuments:");
    file->addSeparator();
    main.addItem(file, "Close", "performClose:", KeyEquivalent{"w", CommandKeyMask});
    main.addItem(file, "Save", "saveDocument:", KeyEquivalent{"s", CommandKeyMask});
    QMenu* edit = main.menu("Edit");
    main.addItem(edit, "Undo", "undo:", KeyEquivalent{"z", CommandKeyMask});
    main.addItem(edit, "Copy", "copy:", KeyEquivalent{"c", CommandKeyMask});
    main.addItem(edit, "Paste", "paste:", KeyEquivalent{"v", CommandKeyMask});
    QMenu* script = main.menu("Script");
    main.addItem(script, "Compile", "doCompile:", KeyEquivalent{"k", CommandKeyMask});
    main.addItem(script, "Run", "doExecute:", KeyEquivalent{"r", CommandKeyMask});
    QMenu* window = main.menu("Window");
    main.setWindowsMenu(window);
    main.addItem(window, "Minimize", "performMiniaturize:", KeyEquivalent{"m", CommandKeyMask});
}

}  // namespace

// Prints the path of each picture it saves. The exit code is 0 as soon as one was written, so a
// run in which some panes failed still ends with 0.
int main(int argc, char** argv)
{
    QTemporaryDir home;
    // The variables must be set before Qt and the defaults look up their folders. Each gets its
    // own path in the temporary folder, such as <temp>/HOME, and the folder is deleted when main
    // returns.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, (home.path() + "/" + name).toUtf8());
    QApplication qtApplication(argc, argv);
    // Without an argument the pictures go to "screenshots" under the current folder.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);

    new AppKit::Application;
    const QString appBundle = QStringLiteral(TRACELEAF_APP_BUNDLE);
    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(appBundle));
    RegisterApplicationDefaults();
    QVXMainController mainController;
    BuildMenu();
    // Recorded before the pane loads, so that the picture shows the File menu open with its
    // commands and keys.
    Foundation::UserDefaults::standardUserDefaults().setDictionary("QVXMenuKeysExpandPrefs", {{"File", true}});

    MVPreferencesController controller(Foundation::Bundle::BundleWithPath(appBundle));
    controller.showPreferences(nullptr);
    int written = 0;
    for (const auto& bundle : controller.panes()) {
        controller.selectPreferencePaneByIdentifier(bundle->Identifier());
        // Runs the event loop for 300 ms, giving the newly chosen pane time to be laid out and
        // painted before it is grabbed.
        QTest::qWait(300);
        // Only the last suffix is dropped, so a bundle called "A.b.c" would give "A.b.png".
        const QString name = QFileInfo(bundle->BundlePath()).completeBaseName();
        const QString path = QDir(folder).filePath(name + ".png");
        // A picture that can't be saved is passed over: its path is not printed and it doesn't
        // count as written.
        if (controller.window()->grab().save(path)) {
            std::printf("%s\n", qPrintable(path));
            ++written;
        }
    }
    return written > 0 ? 0 : 1;
}
