// The baseline of LaunchBench and StartupBench: a bare Qt program that shows one main window
// with a menu bar and a label, and quits as soon as the window is up (with "--stay" it stays
// until it is ended, for StartupBench, which watches the window appear).
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    for (const char* title : {"File", "Edit", "Window", "Help"})
        window.menuBar()->addMenu(QString::fromLatin1(title));
    window.setCentralWidget(new QLabel(QStringLiteral("No script is open.")));
    window.resize(720, 480);
    window.show();
    if (!application.arguments().contains(QStringLiteral("--stay")))
        QTimer::singleShot(0, &application, &QApplication::quit);
    return application.exec();
}
