// The project tree on a 10,000-file tree (100 folders of 100 files, in a temporary folder):
// every folder node read (the whole tree, as when all rows are expanded) beside
// std::filesystem's recursive listing of the same tree; goal: at most 3x. Each time is the
// median of several runs of the thread's processor time.

#include "BenchTiming.h"
#include "QVXProjectEditor/QVXProjectModels.h"

#include "AppKit/Application.h"
#include "Foundation/MainThread.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench::ThreadSeconds;
using bench::Median;

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr int kRuns = 9;

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Foundation::SetMainThread();
    new AppKit::Application;
    QTemporaryDir temporary;
    const fs::path top = temporary.path().toStdString();
    for (int folder = 0; folder < kFolders; ++folder) {
        const fs::path dir = top / ("folder " + std::to_string(folder));
        fs::create_directories(dir);
        for (int file = 0; file < kFilesPerFolder; ++file)
            std::ofstream(dir / ("script " + std::to_string(file) + ".applescript")) << "beep\n";
    }

    // The two alternate, so that the machine's load falls on both alike.
    std::vector<double> listing, scanning;
    std::size_t listed = 0;
    int nodes = 0;
    for (int run = 0; run < kRuns; ++run) {
        {
            const double start = ThreadSeconds();
            std::size_t count = 0;
            for (const auto& entry : fs::recursive_directory_iterator(top))
                count += entry.exists() ? 1 : 0;
            listing.push_back(ThreadSeconds() - start);
            listed = count;
        }
        {
            auto root = QVXProjectRootGroupModel::rootGroupModel();
            const double start = ThreadSeconds();
            auto folder = QVXProjectFolderModel::projectFolderModelWithPath(QString::fromStdString(top.string()));
            root->addObject(folder);
            nodes = int(folder->flatten().size());
            scanning.push_back(ThreadSeconds() - start);
        }
    }
    const double list = Median(listing);
    const double scan = Median(scanning);
    std::printf("%zu items: std::filesystem listing %.2f ms, folder nodes read %.2f ms (%d nodes), ratio %.2fx (goal <= 3x): %s\n",
                listed, list * 1e3, scan * 1e3, nodes, scan / list, scan <= 3 * list ? "met" : "MISSED");
    return 0;
}
