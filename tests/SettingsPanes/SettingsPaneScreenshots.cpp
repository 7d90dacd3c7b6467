// Pictures of the preferences window showing each pane named on the command line, for a
// person to look at: run under a virtual X display by tools-free hand, e.g.
//   xvfb-run -a build/tests/SettingsPanes/SettingsPaneScreenshots build/screenshots GeneralSettingsPane
// Writes <folder>/<pane>.png.
#include "Application/Defaults.h"

#include "AppKit/Application.h"
#include "AppKit/Window.h"
#include "Foundation/Bundle.h"
#include "Preferences/MVPreferencesController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s folder pane...\n", argv[0]);
        return 2;
    }
    new AppKit::Application;
    const QString appBundle = QStringLiteral(TRACELEAF_APP_BUNDLE);
    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(appBundle));
    RegisterApplicationDefaults();
    MVPreferencesController controller(Foundation::Bundle::BundleWithPath(appBundle));
    controller.showPreferences(nullptr);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.path());
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        const QString name = QString::fromLocal8Bit(argv[i]);
        controller.selectPreferencePaneByIdentifier(QStringLiteral("com.qvx.traceleaf.prefpane.") + name);
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        const QString path = folder.filePath(name + QStringLiteral(".png"));
        if (!controller.window()->grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
    }
    return failures == 0 ? 0 : 1;
}
