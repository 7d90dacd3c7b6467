// The baseline of LaunchBench: a bare Qt program that shows one main window with a menu bar
// and a label, and quits as soon as the window is up.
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
    QTimer::singleShot(0, &application, &QApplication::quit);
    return application.exec();
}
