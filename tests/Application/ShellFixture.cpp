/*
 * Runs the program's application, document controller and main controller inside a test process,
 * and adds two test aids: reading what goes to standard error and typing a path into a file panel.
 * The shell's constructor builds the objects in the order they need one another and hooks the
 * alerts, so that each is recorded and answered from a queue instead of waiting for a click. Its
 * destructor closes documents and windows first, while the controllers still exist, and then
 * unhooks and frees the rest.
 */
#include "ShellFixture.h"

#include "AppKit/Application.h"
#include "AppKit/Document.h"
#include "AppKit/DocumentController.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Window.h"
#include "Application/MainController.h"
#include "Application/TLDocumentController.h"
#include "PellamKit/Application/PellamDocumentController.h"
#include "Foundation/Bundle.h"
#include "PellamKit/Application/PellamApplication.h"
#include "services/ProgressController.h"
#include "support/ScratchFolder.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace shelltest {

Shell::Shell(bool finishLaunching)
{
    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QStringLiteral(TRACELEAF_APP_BUNDLE)));
    m_application = std::make_unique<PellamApplication>();
    // The program's own document controller, so files open as they do in the program (an
    // application's bundle as its dictionary).
    m_documents = new TLDocumentController(m_application.get());
    if (const auto bundle = Foundation::Bundle::MainBundle())
        m_documents->loadDocumentTypes(bundle->InfoDictionary());
    m_application->setDocumentController(m_documents);
    AppKit::Alert::setTestHook([this](AppKit::Alert& alert) -> std::optional<int> {
        m_alerts.push_back({alert.messageText(), alert.informativeText(), alert.buttonTitles()});
        // With 1001 queued, the first alert gets 1001 and the next one its own first button's
        // code. AlertFirstButtonReturn is used when the alert lists no codes.
        if (m_answers.empty())
            return alert.buttonReturnCodes().value(0, AppKit::AlertFirstButtonReturn);
        const int code = m_answers.front();
        m_answers.pop_front();
        return code;
    });
    m_controller = std::make_unique<MainController>();
    m_controller->awakeFromNib();
    m_application->setDelegate(m_controller.get());
    // The launch request of the test process itself is no business of these tests.
    m_application->setProcessesLaunchEvent(false);
    if (finishLaunching)
        m_application->finishLaunching();
    QCoreApplication::processEvents();
}

Shell::~Shell()
{
    closeEverything();
    // The application was given a plain pointer to the controller and the hook captures this
    // object, so both are detached before anything is freed.
    m_application->setDelegate(nullptr);
    AppKit::Alert::setTestHook({});
    AppKit::MainMenu::shared().clear();
    m_controller.reset();
    m_application.reset();
}

void Shell::closeEverything()
{
    // The loop walks a copy, so a close that changes the controller's list cannot upset it.
    for (AppKit::Document* document : QList<AppKit::Document*>(m_documents->documents())) {
        document->updateChangeCount(AppKit::Document::ChangeCleared);
        document->close();
    }
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        windows << window;
    // Closed first, so whoever lists them (the dictionary windows' controller) forgets them.
    for (const QPointer<QWidget>& window : windows) {
        if (auto* kitWindow = qobject_cast<AppKit::Window*>(window.data()); kitWindow && kitWindow->isVisible())
            kitWindow->closeWithoutAsking();
    }
    // The progress panel is the process's own for its whole life, as in the program: it stays.
    QWidget* progressPanel = ProgressController::sharedProgress()->panel();
    // Deleting one window may take another with it; the QPointer is then null, and deleting null
    // does nothing.
    for (const QPointer<QWidget>& window : windows)
        if (window != progressPanel)
            delete window.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

LogCapture::LogCapture()
{
    m_path = testsupport::MakeScratchFolder("log") / "stderr.txt";
    std::fflush(stderr);
    // The dup2 below replaces the standard error descriptor, so this copy is the way back to the
    // earlier one.
    m_saved = ::dup(STDERR_FILENO);
    const int file = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
}

LogCapture::~LogCapture()
{
    std::fflush(stderr);
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
}

QString LogCapture::text()
{
    std::fflush(stderr);
    return QString::fromStdString(testsupport::ReadFileBytes(m_path));
}

void ChooseInPanel(QFileDialog* panel, const QString& path)
{
    auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    // Looked up again for each key, since a popup can open or close while the path is being typed.
    auto keyTarget = [&]() -> QWidget* { return QApplication::activePopupWidget() ? QApplication::activePopupWidget() : field; };
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    // toLatin1 gives 0 for a character outside Latin-1, so the path has to stay within that set.
    for (const QChar c : path)
        QTest::keyClick(keyTarget(), c.toLatin1());
    // (The panel may have gone to the file's folder, leaving the name alone in the field.)
    EXPECT_TRUE(path.endsWith(field->text())) << field->text().toStdString();
    QTest::keyClick(keyTarget(), Qt::Key_Return);
}

}  // namespace shelltest
