// The Lookup Term palette's search over four loaded dictionaries (the scripting additions,
// AppleScript's own terminology, TextPad running as its own process and a generated 8 MB
// dictionary, the last two known applications), beside the bare dictionary searches of the
// same term on the same dictionaries in the same run. Aim: the palette's search takes at most
// 1.5 times the bare searches. Times are wall-clock medians in milliseconds, offscreen.

#include "BenchHome.h"
#include "BenchTextPad.h"
#include "BenchTiming.h"
#include "Palettes/LookupTermPaletteController.h"
#include "Palettes/Palettes.h"

#include "Application/MainController.h"
#include "PellamKit/DictionaryViewer/ApplicationViewer.h"
#include "PellamKit/DictionaryViewer/DictionarySearchResultView.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "languages/ApplicationModel.h"

#include "SdefGenerator.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"
#include "QVXInspectors/QVXInspector.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using bench::Median;

using bench::CopyBundle;
using bench::StartTextPad;

CFileSpec Spec(const fs::path& path)
{
    return CFileSpec(QUrl::fromLocalFile(QString::fromStdString(path.string())));
}

double Milliseconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    bench::UseScratchHome(home.path());
    qputenv("XDG_RUNTIME_DIR", (home.path() + QStringLiteral("/run")).toUtf8());
    qputenv("TRACELEAF_PLATFORM_ROOT", (home.path() + QStringLiteral("/root")).toUtf8());
    fs::create_directories(home.path().toStdString() + "/run");
    fs::permissions(home.path().toStdString() + "/run", fs::perms::owner_all);
    QApplication app(argc, argv);
    Foundation::SetMainThread();

    AppKit::Alert::setTestHook([](AppKit::Alert&) -> std::optional<int> { return 1000; });
    const fs::path root = fs::path(home.path().toStdString()) / "root";
    CopyBundle(APPLESCRIPT_COMPONENT_BUNDLE, root / "System/Library/Components/AppleScript.component");
    CopyBundle(STANDARD_ADDITIONS_BUNDLE, root / "System/Library/ScriptingAdditions/StandardAdditions.osax");
    const fs::path textPad = root / "Applications/TextPad.app";
    CopyBundle(TEXTPAD_BUNDLE, textPad);
    const fs::path generated = fs::path(home.path().toStdString()) / "Generated.sdef";
    {
        std::ofstream out(generated, std::ios::binary);
        out << GenerateSdef(6000);
    }
    gApplicationModel.ScanOSAComponents();
    new AppKit::Application;
    new MainController;
    TLOSAScriptTextView::initializePreferences();
    const pid_t textPadPid = StartTextPad(textPad);

    gApplicationModel.AddKnownApplications({Spec(textPad), Spec(generated)});
    ProgramInspector()->show();
    LookupTermPaletteController* palette = LookupTermPaletteController::inspector();
    palette->view();
    // Additions, AppleScript and the known applications, every kind and field, names containing.
    const UInt32 options = LookupTermPaletteController::kSearchAdditions | LookupTermPaletteController::kSearchAppleScript
                           | LookupTermPaletteController::kSearchKnown | 0x2F7F;
    for (QAction* item : palette->searchMenu()->actions()) {
        const UInt32 bit = UInt32(item->data().toULongLong());
        if (!item->isSeparator() && ((palette->searchFlags() & bit) != 0) != ((options & bit) != 0))
            palette->doChangeSearchOptions(item);
    }
    const QString term = QStringLiteral("name");
    palette->setSearchString(term);
    // Loads every dictionary once.
    palette->doSearch(nullptr);
    const size_t paletteHits = palette->searchResultsView()->results().size();

    InstallScriptingAdditionsFactory();
    const QString appleScript = QString::fromStdString(root.string())
                                + QStringLiteral("/System/Library/Components/AppleScript.component/Contents/Resources/AppleScript.sdef");
    std::vector<aux::smart_ptr<Dictionary>> dictionaries = {
        gApplicationModel.GetScriptingAdditionsDictionary(true),
        gApplicationModel.GetDictionary(CFileSpec(QUrl::fromLocalFile(appleScript)), true, false),
        gApplicationModel.GetDictionary(Spec(textPad), true, false),
        gApplicationModel.GetDictionary(Spec(generated), true, false),
    };
    const int loaded = int(std::count_if(dictionaries.begin(), dictionaries.end(), [](const auto& d) { return bool(d); }));
    const TCLString text = ToTCLString(term);
    size_t bareHits = 0;

    std::vector<double> searches, bare;
    for (int run = 0; run < 7; ++run) {
        searches.push_back(Milliseconds([&] { palette->doSearch(nullptr); }));
        bare.push_back(Milliseconds([&] {
            bareHits = 0;
            for (const auto& dictionary : dictionaries) {
                if (!dictionary)
                    continue;
                SDEFDictionary::SearchResults hits;
                dictionary->Search(options, text, hits);
                bareHits += hits.size();
            }
        }));
    }
    const double search = Median(searches), alone = Median(bare);
    std::printf("LookupTermBench: \"%s\" in %d loaded dictionaries (additions, AppleScript, TextPad, 8 MB generated)\n",
                qPrintable(term), loaded);
    std::printf("  palette search: %.1f ms (%zu hits); bare searches: %.1f ms (%zu hits); ratio %.2f (aim <= 1.5): %s\n",
                search, paletteHits, alone, bareHits, search / alone, search <= 1.5 * alone ? "met" : "MISSED");

    if (textPadPid > 0) {
        ::kill(textPadPid, SIGKILL);
        ::waitpid(textPadPid, nullptr, 0);
    }
    return loaded == 4 ? 0 : 1;
}
