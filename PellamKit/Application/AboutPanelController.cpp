/*
 * Builds one small panel with the program's name, version and a short description, and ties its
 * life to a controller kept in sInstance. instance() makes both on first use, and show() brings
 * the window forward. When the panel is destroyed, its signal clears sInstance at once and
 * schedules the controller's own deletion, so the next instance() starts afresh. Deleting the
 * controller first takes the panel with it.
 */
#include "PellamKit/Application/AboutPanelController.h"

#include "AppKit/Window.h"
#include "Foundation/Bundle.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace {
AboutPanelController* sInstance = nullptr;
}

AboutPanelController* AboutPanelController::instance()
{
    if (!sInstance)
        sInstance = new AboutPanelController;
    return sInstance;
}

bool AboutPanelController::hasInstance()
{
    return sInstance != nullptr;
}

AboutPanelController::AboutPanelController() : QObject(QApplication::instance())
{
    auto* panel = new AppKit::Panel;
    // Without this attribute a close would only hide the panel: destroyed would not fire, and the
    // old controller would stay in sInstance.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setObjectName(QStringLiteral("AboutPanel"));
    const auto bundle = Foundation::Bundle::MainBundle();
    const QString version = bundle ? bundle->ShortVersionString() : QString();
    panel->setWindowTitle(tr("About Traceleaf"));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* name = new QLabel(QStringLiteral("<h2>Traceleaf</h2>"));
    name->setAlignment(Qt::AlignCenter);
    auto* versionLabel = new QLabel(version.isEmpty() ? QString() : tr("Version %1").arg(version));
    versionLabel->setObjectName(QStringLiteral("version"));
    versionLabel->setAlignment(Qt::AlignCenter);
    auto* about = new QLabel(tr("A script editor and source-level debugger for OSA scripting languages."));
    about->setWordWrap(true);
    about->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    layout->addWidget(versionLabel);
    layout->addWidget(about);
    panel->setCentralWidget(content);
    panel->resize(360, 180);
    if (QScreen* screen = QApplication::primaryScreen()) {
        QRect frame = panel->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        panel->move(frame.topLeft());
    }
    m_window = panel;
    // The window going away takes the controller with it.
    connect(panel, &QObject::destroyed, this, [this] {
        // Clearing the pointer before the deferred deletion lets an instance() call in between
        // build a new controller.
        if (sInstance == this)
            sInstance = nullptr;
        deleteLater();
    });
}

AboutPanelController::~AboutPanelController()
{
    // After such an early rebuild sInstance names the newer controller, which this comparison
    // leaves in place.
    if (sInstance == this)
        sInstance = nullptr;
    delete m_window.data();
}

void AboutPanelController::show()
{
    if (auto* window = qobject_cast<AppKit::Window*>(m_window.data()))
        window->makeKeyAndOrderFront(this);
}

#include "moc_AboutPanelController.cpp"
