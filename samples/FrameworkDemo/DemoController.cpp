#include "DemoController.h"

#include "AppKit/DocumentController.h"
#include "AppKit/Sheets.h"
#include "Application/QVXWindow.h"
#include "CocoaAdditions/QVXWindowAdditions.h"
#include "DemoDocument.h"
#include "DemoWindows.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include "AppKit/Application.h"

#include <cstdio>

DemoController::DemoController(const QString& screenshotPath, QObject* parent)
    : MainController(parent), m_screenshotPath(screenshotPath)
{
    // The demo's own arguments ("--screenshot <file>") name no documents to open.
    if (AppKit::App())
        AppKit::App()->setProcessesLaunchEvent(false);
}

void DemoController::applicationDidFinishLaunching(QObject*)
{
    auto* document = new DemoDocument;
    document->setText(tr("-- A script of the demo. Change it, then quit: the program asks\n"
                         "-- whether to save it. Page Setup and Print work on this window.\n"
                         "tell application \"TextPad\"\n\tget name of document 1\nend tell\n"));
    AppKit::DocumentController::shared()->addDocument(document);
    document->makeWindowControllers();

    QWidget* documentWindow = document->windowControllers().isEmpty() ? nullptr : document->windowControllers().first()->window();
    QVXWindow* sheetWindow = Demo::MakeSheetWindow();
    // The document and the sheet's window cascade from the top-left corner of the screen; the
    // other windows take the rest of it, so that every view can be seen at once.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    QPoint next = area.topLeft() + QPoint(20, 20);
    for (QWidget* window : {documentWindow, static_cast<QWidget*>(sheetWindow)}) {
        if (window)
            next = QVX::CascadeTopLeftFromPoint(window, next, area);
    }
    const std::pair<QWidget*, QPoint> placed[] = {
        {Demo::MakeTabsWindow(), area.topLeft() + QPoint(600, 20)},
        {Demo::MakeSourceListWindow(), area.topLeft() + QPoint(20, 440)},
        {Demo::MakeBarViewWindow(), area.topLeft() + QPoint(320, 440)},
        {Demo::MakeSmallViewsWindow(), area.topLeft() + QPoint(820, 440)},
    };
    for (const auto& [window, topLeft] : placed)
        window->move(topLeft);
    for (QWidget* window : {placed[0].first, placed[1].first, placed[2].first, placed[3].first, documentWindow,
                            static_cast<QWidget*>(sheetWindow)}) {
        if (auto* kitWindow = qobject_cast<AppKit::Window*>(window))
            kitWindow->makeKeyAndOrderFront(this);
    }
    Demo::BeginDemoSheet(sheetWindow);

    if (!m_screenshotPath.isEmpty())
        QTimer::singleShot(1500, this, &DemoController::takeScreenshot);
}

void DemoController::takeScreenshot()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const bool saved = screen && screen->grabWindow(0).save(m_screenshotPath, "PNG");
    if (!saved)
        std::fprintf(stderr, "FrameworkDemo: cannot save the screenshot to %s\n", qPrintable(m_screenshotPath));
    // The picture is all that was asked: leave without the review of unsaved documents.
    QCoreApplication::exit(saved ? 0 : 1);
}

#include "moc_DemoController.cpp"
