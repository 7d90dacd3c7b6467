// The Scripts menu over 5,000 scripts in 50 folders: its first build beside a bare walk of
// the same folders that makes one menu per folder and one QAction per file; then one file
// added, which must rebuild exactly one submenu and keep every other menu and item object.
// Goals: first build at most 10x the bare walk; the rebuild at most 1/20 of the first build.

#include "FolderMenus/QVXFilesMenuController.h"

#include "AppKit/Application.h"
#include "Foundation/NotificationCenter.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QMenu>
#include <QSet>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>

namespace {

class BenchMenuController : public QVXFilesMenuController {
public:
    QString rootFolderName() const override { return QStringLiteral("Scripts"); }
    bool isFileAcceptable(const QString&) const override { return true; }
};

void Write(const QString& path)
{
    std::ofstream(path.toStdString()) << "return 1\n";
}

// The bare walk: a menu per folder and an action per file, nothing else.
void BareWalk(const QString& root, QMenu& menu)
{
    QDirIterator folders(root, QDir::Dirs | QDir::NoDotAndDotDot);
    while (folders.hasNext()) {
        const QString folder = folders.next();
        QMenu* submenu = menu.addMenu(folders.fileName());
        QDirIterator files(folder, QDir::Files);
        while (files.hasNext()) {
            files.next();
            submenu->addAction(new QAction(files.fileName(), submenu));
        }
    }
}

QSet<QObject*> ObjectsOf(QMenu* menu)
{
    QSet<QObject*> objects{menu};
    for (QAction* item : menu->actions()) {
        objects.insert(item);
        if (item->menu())
            objects.unite(ObjectsOf(item->menu()));
    }
    return objects;
}

double Seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppKit::Application kit;
    QTemporaryDir base;
    const QString user = base.path() + QStringLiteral("/user");
    const QString scripts = user + QStringLiteral("/Traceleaf/Scripts");
    for (int f = 0; f < 50; ++f) {
        const QString folder = scripts + QStringLiteral("/%1) Folder %2").arg(f).arg(f);
        QDir().mkpath(folder);
        for (int i = 0; i < 100; ++i)
            Write(folder + QStringLiteral("/%1) Script %2.scpt").arg(i % 20).arg(i));
    }
    QVXFilesMenuController::setRootPlaces({base.path() + "/app", user, base.path() + "/local", "Traceleaf"});

    double bare = 1e9;
    for (int round = 0; round < 5; ++round) {
        QMenu menu;
        QElapsedTimer timer;
        timer.start();
        BareWalk(scripts, menu);
        bare = std::min(bare, Seconds(timer));
    }

    double first = 1e9;
    for (int round = 0; round < 4; ++round) {
        QMenu menu;
        BenchMenuController controller;
        QElapsedTimer timer;
        timer.start();
        controller.initWithMenu(&menu);
        first = std::min(first, Seconds(timer));
    }

    // One file added to one folder, several times over: each rebuild timed from the watcher's
    // report to the rebuilt menu.
    QMenu menu;
    BenchMenuController controller;
    controller.initWithMenu(&menu);
    QList<QMenu*> rebuilt;
    QObject::connect(&controller, &QVXFilesMenuController::menuRebuilt,
                     [&](QMenu* m, const QString&) { rebuilt.append(m); });
    double added = 1e9;
    bool keptEverything = true;
    for (int round = 0; round < 5; ++round) {
        const QSet<QObject*> before = ObjectsOf(&menu);
        rebuilt.clear();
        const QString folder = scripts + QStringLiteral("/%1) Folder %2").arg(round * 7).arg(round * 7);
        Write(folder + QStringLiteral("/Added %1.scpt").arg(round));
        QElapsedTimer timer;  // one turn of the event loop: reading the notice and the rebuild
        bool measured = false;
        auto token = Foundation::NotificationCenter::defaultCenter().addObserver(
            nullptr, QVXFilesMenuUpdated, &controller, [&](const Foundation::Notification&) { measured = true; });
        QElapsedTimer wait;
        wait.start();
        while (rebuilt.isEmpty() && wait.elapsed() < 5000) {
            timer.start();
            app.processEvents(QEventLoop::AllEvents, 5);
            if (!rebuilt.isEmpty())
                added = std::min(added, Seconds(timer));
        }
        app.processEvents(QEventLoop::AllEvents, 50);
        Foundation::NotificationCenter::defaultCenter().removeObserver(token);
        const QSet<QObject*> after = ObjectsOf(&menu);
        const bool kept = measured && rebuilt.size() == 1 && after.contains(before) && after.size() == before.size() + 1;
        keptEverything = keptEverything && kept;
        if (!kept)
            std::printf("round %d: %lld rebuilds, %lld objects before, %lld after\n", round,
                        (long long)rebuilt.size(), (long long)before.size(), (long long)after.size());
    }

    std::printf("5,000 scripts in 50 folders\n");
    std::printf("bare walk (one QAction per file): %8.2f ms\n", bare * 1e3);
    std::printf("first build of the menu:          %8.2f ms  (%.2fx the bare walk; goal <= 10x)\n", first * 1e3,
                first / bare);
    std::printf("one file added (one event turn):  %8.2f ms  (1/%.0f of the first build; goal <= 1/20)\n",
                added * 1e3, first / added);
    std::printf("exactly one submenu rebuilt, every other object kept: %s\n", keptEverything ? "yes" : "NO");
    return keptEverything && first <= 10 * bare && added * 20 <= first ? 0 : 1;
}
