// Saving and opening a compiled script with a 20,000-line source, in one run:
//   save: the program's save of a script window's document after a compile, beside a plain
//         copy of the same bytes (the data fork and its sidecar), and the same copy synced to
//         disk as a save syncs its new files; goal: at most 3x the synced copy. The save after
//         a run, which stores the script's tree afresh, is shown beside it.
//   open: through the script-file classes, beside a plain read of the bytes, and beside what
//         a user who has only the source does instead: compiling it and showing it in a script
//         window's text view (the compile, the styled source into the model and a paint);
//         goal: at most 5% of that.
// The save and the copies are timed on the wall clock (the disk's sync is most of them), the
// open and the compile on the thread's processor time (both are the calling thread's work,
// which other programs sharing the machine do not inflate); each is the median of its rounds.

#include "BenchProgram.h"
#include "BenchHome.h"
#include "BenchTiming.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/XTLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "storage/CSEScriptFile.h"

#include "Application/MainController.h"
#include "languages/ApplicationModel.h"
#include "languages/COSAComponent.h"
#include "languages/COSALanguage.h"

#include "AppKit/Application.h"
#include "Foundation/MainThread.h"
#include "OSA/OSA.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kLines = 20000;
constexpr int kRounds = 5;

CFileSpec Spec(const fs::path& path)
{
    return CFileSpec(QUrl::fromLocalFile(QString::fromStdString(path.string())));
}

// The median wall-clock time of the rounds of `work`.
template <typename Work>
double Seconds(Work work)
{
    std::vector<double> times;
    for (int i = 0; i < kRounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work(i);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return bench::Median(times);
}

// The median processor time of the calling thread over the rounds of `work`.
template <typename Work>
double ThreadSeconds(Work work)
{
    std::vector<double> times;
    for (int i = 0; i < kRounds; ++i) {
        const double start = bench::ThreadSeconds();
        work(i);
        times.push_back(bench::ThreadSeconds() - start);
    }
    return bench::Median(times);
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bench::OffscreenProgram program(argc, argv);
    program.makeControllers();
    TLOSAScriptTextView::initializePreferences();
    ComponentInstance component = OpenDefaultComponent(kOSAComponentType, FOUR_CHAR_CODE("ascr"));
    if (!component) {
        std::printf("the AppleScript component is not installed in the platform root\n");
        return 1;
    }
    const fs::path folder = fs::temp_directory_path() / ("script-file-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);

    QString source;
    for (int i = 0; i < kLines; ++i)
        source += QStringLiteral("set value%1 to %1 * 2\r").arg(i);
    // The program's own save of a script window's document, as File > Save makes it.
    auto* document = new ScriptDocument;
    document->setDontLoadDefaults(true);
    document->makeWindowControllers();
    document->showWindows();
    document->setSourceString(source);
    if (!document->ensureCompiled(false, false)) {
        std::printf("the source does not compile\n");
        return 1;
    }
    const fs::path saved = folder / "Large.scpt";
    const QUrl savedURL = QUrl::fromLocalFile(QString::fromStdString(saved.string()));
    QString error;
    if (!document->saveToURL(savedURL, QString(), AppKit::SaveOperation::SaveAs, &error)) {
        std::printf("the script was not saved: %s\n", qPrintable(error));
        return 1;
    }
    bool savedEachRound = true;
    const auto saveScript = [&](int) {
        savedEachRound = document->saveToURL(savedURL, QString(), AppKit::SaveOperation::Save, &error) && savedEachRound;
    };
    // After a compile the script rests in its stored form, which the save copies.
    const double save = Seconds(saveScript);
    // After a run the script holds its tree, which the save stores afresh.
    const COSAID& script = document->scriptModel()->compiledScript();
    OSASetScriptInfo(script.GetComponent(), script.GetOSAID(), ScriptModel::kScriptAtRestSelector, 0);
    const double saveAfterRun = Seconds(saveScript);
    if (!savedEachRound) {
        std::printf("a save failed: %s\n", qPrintable(error));
        return 1;
    }
    const double copy = Seconds([&](int round) {
        const fs::path target = folder / ("Copy" + std::to_string(round));
        fs::copy_file(saved, target, fs::copy_options::overwrite_existing);
        fs::copy_file(folder / "._Large.scpt", folder / ("._Copy" + std::to_string(round)),
                      fs::copy_options::overwrite_existing);
    });
    // A save syncs the new file and its sidecar before either takes the old one's place, so
    // the copy that is on the disk too is the floor for a save that cannot lose the script.
    const double syncedCopy = Seconds([&](int round) {
        for (const auto& [from, to] : {std::pair{saved, folder / ("Synced" + std::to_string(round))},
                                       std::pair{folder / "._Large.scpt", folder / ("._Synced" + std::to_string(round))}}) {
            fs::copy_file(from, to, fs::copy_options::overwrite_existing);
            const int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
            ::fsync(fd);
            ::close(fd);
        }
    });
    const double open = ThreadSeconds([&](int) {
        ComponentScriptDocument reader(component);
        CSEScriptFile file(&reader, true);
        file.Specify(Spec(saved), true);
        file.SetSaveContents(true);
        file.LoadScript(false, true);
    });
    const double read = Seconds([&](int) {
        std::string data, sidecar;
        for (const auto& [path, bytes] : {std::pair{saved, &data}, std::pair{folder / "._Large.scpt", &sidecar}}) {
            FILE* file = std::fopen(path.c_str(), "rb");
            char buffer[65536];
            size_t count;
            while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
                bytes->append(buffer, count);
            std::fclose(file);
        }
    });
    // What the user does without the compiled script: the same source compiled and shown in a
    // script window's text view.
    bool compiled = true;
    const double compileAndShow = ThreadSeconds([&](int) {
        ScriptDocument shown;
        shown.setLanguage(gApplicationModel.GetLanguage(kAppleScriptSubtype));
        XTLOSAScriptModel model(&shown);
        model.setLanguage(shown.language());
        TLOSAScriptTextView view(&model);
        view.resize(800, 600);
        view.show();
        QApplication::processEvents();
        shown.setSourceString(source);
        compiled = shown.ensureCompiled(false, false) && compiled;
        model.displayScriptSource();
        model.flushPendingEdit();
        view.repaint();
        QApplication::processEvents();
    });
    if (!compiled) {
        std::printf("the source does not compile in a script window\n");
        return 1;
    }
    std::printf("%d-line compiled script (%ju bytes, sidecar %ju bytes)\n", kLines, std::uintmax_t(fs::file_size(saved)),
                std::uintmax_t(fs::file_size(folder / "._Large.scpt")));
    std::printf("save %.2f ms, plain copy %.2f ms, ratio %.1fx\n", save * 1000, copy * 1000, save / copy);
    std::printf("save %.2f ms, copy synced to disk %.2f ms\n", save * 1000, syncedCopy * 1000);
    std::printf("save / synced copy: ratio %.2fx (goal: at most 3x): %s\n", save / syncedCopy,
                save <= 3 * syncedCopy ? "met" : "MISSED");
    std::printf("save after a run (the script's tree stored afresh) %.2f ms, ratio to the synced copy %.2fx\n",
                saveAfterRun * 1000, saveAfterRun / syncedCopy);
    std::printf("open %.2f ms, plain read %.2f ms, ratio %.1fx\n", open * 1000, read * 1000, open / read);
    std::printf("open %.2f ms, compile and show the source %.2f ms\n", open * 1000, compileAndShow * 1000);
    std::printf("open / compile and show: ratio %.3fx (goal: at most 0.050x): %s\n", open / compileAndShow,
                open <= 0.05 * compileAndShow ? "met" : "MISSED");
    fs::remove_all(folder);
    CloseComponent(component);
    return 0;
}
