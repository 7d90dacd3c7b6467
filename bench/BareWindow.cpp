// The baseline of LaunchBench and StartupBench: a bare Qt program that shows one main window
// with a menu bar and a label, and quits as soon as the window is up, that is once it has been
// painted, as Traceleaf's first window has been by the time it quits (with "--stay" it stays
// until it is ended, for StartupBench, which watches the window appear).
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

namespace {

// Quits once the watched widget has been painted for the first time.
class QuitWhenPainted : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, qApp, &QApplication::quit);
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    for (const char* title : {"File", "Edit", "Window", "Help"})
        window.menuBar()->addMenu(QString::fromLatin1(title));
    auto* label = new QLabel(QStringLiteral("No script is open."));
    window.setCentralWidget(label);
    window.resize(720, 480);
    QuitWhenPainted quitWhenPainted;
    if (!application.arguments().contains(QStringLiteral("--stay"))) {
        label->installEventFilter(&quitWhenPainted);
        // A window that is never painted is a failed run, not a fast one.
        QTimer::singleShot(10000, &application, [] { QCoreApplication::exit(1); });
    }
    window.show();
    return application.exec();
}
