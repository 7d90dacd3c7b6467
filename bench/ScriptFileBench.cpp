// Opening and saving a compiled script with a 20,000-line source through the script-file
// classes, beside a plain copy of the same bytes (the data fork and its sidecar), and the same
// copy synced to disk, in one run.

#include "storage/CSEScriptFile.h"

#include "OSA/OSA.h"

#include <QCoreApplication>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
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

template <typename Work>
double Seconds(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i)
        work(i);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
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
    ComponentScriptDocument document(component);
    document.setSourceString(source);
    try {
        document.compile();
    } catch (long status) {
        std::printf("the source does not compile: %ld\n", status);
        return 1;
    }

    const fs::path saved = folder / "Large.scpt";
    const double save = Seconds([&](int) {
        CSEScriptFile file(&document, true);
        file.Specify(Spec(folder), QStringLiteral("Large.scpt"), true);
        file.SetSaveContents(true);
        file.SetSaveDescription(true);
        file.SetSaveLibraries(true);
        file.SetSaveExpressions(true);
        file.SaveScript(nullptr, true, false);
    });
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
    const double open = Seconds([&](int) {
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
    std::printf("%d-line compiled script (%ju bytes, sidecar %ju bytes)\n", kLines, std::uintmax_t(fs::file_size(saved)),
                std::uintmax_t(fs::file_size(folder / "._Large.scpt")));
    std::printf("save %.2f ms, plain copy %.2f ms, ratio %.1fx\n", save * 1000, copy * 1000, save / copy);
    std::printf("save %.2f ms, copy synced to disk %.2f ms, ratio %.1fx\n", save * 1000, syncedCopy * 1000,
                save / syncedCopy);
    std::printf("open %.2f ms, plain read %.2f ms, ratio %.1fx\n", open * 1000, read * 1000, open / read);
    fs::remove_all(folder);
    CloseComponent(component);
    return 0;
}
