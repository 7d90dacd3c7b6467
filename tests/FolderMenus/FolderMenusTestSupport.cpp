#include "FolderMenusTestSupport.h"

#include "support/ScratchFolder.h"

#include "AppKit/Application.h"
#include "CarbonCore/KeyModifiers.h"
#include "Processes/LaunchServices.h"

#include <QAction>
#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <fstream>

namespace FolderMenuTests {

void EnsureApplication()
{
    if (!AppKit::App())
        new AppKit::Application(qApp);  // kept for the test program's life
}

Roots MakeRoots(const std::string& hint)
{
    Roots roots;
    roots.base = testsupport::MakeScratchFolder(hint);
    roots.beside = roots.base / "app" / "Scripts";
    roots.user = roots.base / "user" / "Traceleaf" / "Scripts";
    roots.local = roots.base / "local" / "Traceleaf" / "Scripts";
    QVXFilesMenuController::setRootPlaces({QString::fromStdString((roots.base / "app").string()),
                                           QString::fromStdString((roots.base / "user").string()),
                                           QString::fromStdString((roots.base / "local").string()),
                                           QStringLiteral("Traceleaf")});
    return roots;
}

void Write(const fs::path& file, const std::string& contents)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << contents;
}

QStringList Titles(const QMenu* menu)
{
    QStringList titles;
    for (const QAction* item : menu->actions()) {
        if (item->isSeparator())
            titles << QStringLiteral("-");
        else if (item->menu())
            titles << item->text() + QLatin1Char('/');
        else
            titles << item->text();
    }
    return titles;
}

QAction* ItemTitled(const QMenu* menu, const QString& title)
{
    for (QAction* item : menu->actions()) {
        if (item->text() == title)
            return item;
    }
    return nullptr;
}

bool WaitFor(const std::function<bool()>& done)
{
    return QTest::qWaitFor(done, 10000);
}

QStringList AlertsDuring(const std::function<void()>& action)
{
    QStringList alerts;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (box->isVisible()) {
                alerts << box->text() + QStringLiteral(" | ") + box->informativeText();
                box->done(0);
                if (!box->buttons().isEmpty())
                    box->buttons().first()->click();
            }
        }
    });
    timer.start();
    action();
    timer.stop();
    return alerts;
}

OpenerLog::OpenerLog()
{
    Processes::SetSystemOpener([this](const QUrl& url) {
        urls.push_back(url);
        return OSStatus(noErr);
    });
}

OpenerLog::~OpenerLog()
{
    Processes::SetSystemOpener({});
}

HeldKeys::HeldKeys(unsigned modifiers)
{
    CarbonCore::SetKeyModifierSource([modifiers] { return UInt32(modifiers); });
}

HeldKeys::~HeldKeys()
{
    CarbonCore::SetKeyModifierSource({});
}

}  // namespace FolderMenuTests
