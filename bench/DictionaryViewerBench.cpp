// The dictionary window on a generated 8 MB sdef, offscreen: opening the window to its first
// page, and a search to its sorted results and the first hit's page, each beside reading the
// same sdef into a dictionary alone, in one run. Runs in a scratch home folder of its own.
#include "SdefGenerator.h"

#include "AppKit/Application.h"
#include "Foundation/Bundle.h"
#include "MacToolboxLib/CFileSpec.h"
#include "PellamKit/DictionaryViewer/ApplicationViewer.h"
#include "PellamKit/DictionaryViewer/DictionaryPages.h"
#include "dictionary/Dictionary.h"
#include "languages/ApplicationModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// Turns the event loop until the page view has finished its load.
void WaitForPage(ApplicationViewer* viewer)
{
    QCoreApplication::processEvents();
    while (viewer->webView()->isLoading())
        QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString path = scratch.path() + QLatin1Char('/') + QString::fromLatin1(name);
        QDir().mkpath(path);
        qputenv(name, path.toUtf8());
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    new AppKit::Application(&app);
    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QStringLiteral(TRACELEAF_APP_BUNDLE)));

    const std::string text = GenerateSdef(6000);
    const QString path = scratch.path() + QStringLiteral("/Bench.sdef");
    {
        std::ofstream out(path.toStdString(), std::ios::binary);
        out << text;
    }
    const CFileSpec file(QUrl::fromLocalFile(path));

    // The baseline: the sdef read into a dictionary, nothing else.
    double readBest = 1e12;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        Dictionary dictionary;
        dictionary.Read(file);
        readBest = std::min(readBest, timer.nsecsElapsed() / 1e6);
    }

    // Opening: the registry reads the file, the window is built and shows its first page.
    double openBest = 1e12;
    double searchBest = 1e12;
    std::size_t hits = 0;
    for (int round = 0; round < 3; ++round) {
        gApplicationModel.ForgetKnownApplication(file);
        QElapsedTimer timer;
        timer.start();
        ApplicationViewer* viewer = ApplicationViewer::withContentsOfFile(path);
        viewer->showWindow(nullptr);
        WaitForPage(viewer);
        openBest = std::min(openBest, timer.nsecsElapsed() / 1e6);

        viewer->setSearchString(QStringLiteral("thing 42"));
        timer.restart();
        viewer->doSearch(nullptr);
        WaitForPage(viewer);
        searchBest = std::min(searchBest, timer.nsecsElapsed() / 1e6);
        hits = viewer->searchResultsView()->results().size();

        viewer->window()->close();
        QCoreApplication::processEvents();
        delete viewer;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::printf("sdef of %.1f MB\n", double(text.size()) / 1e6);
    std::printf("reading the sdef alone:            %8.1f ms\n", readBest);
    std::printf("opening the window to its page:    %8.1f ms (%.2fx reading; goal 2x or less)\n", openBest,
                openBest / readBest);
    std::printf("search to sorted hits and a page:  %8.1f ms (%zu hits; goal 50 ms or less)\n", searchBest, hits);
    return 0;
}
