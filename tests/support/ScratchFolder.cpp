#include "ScratchFolder.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsupport {

fs::path ScratchRoot()
{
    static const fs::path root = [] {
        const char* given = std::getenv("TRACELEAF_TEST_SCRATCH");
        fs::path base = given && *given ? fs::path(given) : fs::temp_directory_path() / "traceleaf-tests";
        fs::path dir = base / std::to_string(::getpid());
        fs::remove_all(dir);
        fs::create_directories(dir);
        return dir;
    }();
    return root;
}

fs::path MakeScratchFolder(const std::string& hint)
{
    static std::atomic<int> counter{0};
    fs::path dir = ScratchRoot() / "work" / (hint + "-" + std::to_string(++counter));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void EnterScratchEnvironment()
{
    const fs::path root = ScratchRoot();
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "home/.config"},
        {"XDG_DATA_HOME", "home/.local/share"},
        {"XDG_CACHE_HOME", "home/.cache"},
        {"XDG_STATE_HOME", "home/.local/state"},
        {"XDG_RUNTIME_DIR", "runtime"},
        {"TMPDIR", "tmp"},
        {"TRACELEAF_PLATFORM_ROOT", "platform-root"},
    };
    for (const auto& [name, sub] : folders) {
        fs::path dir = root / sub;
        fs::create_directories(dir);
        ::setenv(name, dir.c_str(), 1);
    }
    fs::permissions(root / "runtime", fs::perms::owner_all);
}

void LeaveScratchEnvironment(bool allPassed)
{
    if (!allPassed)
        return;
    std::error_code ignored;
    fs::remove_all(ScratchRoot(), ignored);
}

std::string ReadFileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFileBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testsupport
