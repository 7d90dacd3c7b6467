// Start-up to the first window: Traceleaf (asked to quit once its first window is up) beside a
// bare Qt program that shows one window, both on the offscreen platform, alternated ten times
// each in one run. Prints the medians and their ratio. Both run with a private home folder,
// so the benchmark leaves nothing in the user's.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 10;

// Runs the program to its end; the wall time in seconds, or -1 when it failed.
double TimeRun(const std::string& program)
{
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    const auto start = Clock::now();
    // The offscreen platform's notices would drown the figures.
    posix_spawn_file_actions_t quiet;
    ::posix_spawn_file_actions_init(&quiet);
    ::posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main()
{
    namespace fs = std::filesystem;
    const fs::path home = fs::temp_directory_path() / ("traceleaf-launchbench-" + std::to_string(::getpid()));
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("TRACELEAF_QUIT_WHEN_LAUNCHED", "1", 1);
    // The program asks no server of ours: the addresses point at this machine, where nothing
    // answers, automatic update checks are off and the question about them is answered.
    ::setenv("TRACELEAF_UPDATE_SERVER", "https://127.0.0.1:9/", 1);
    ::setenv("TRACELEAF_CRASH_REPORT_SERVER", "https://127.0.0.1:9/", 1);
    fs::create_directories(home / ".config");
    std::FILE* defaults = std::fopen((home / ".config" / "Traceleaf.plist").c_str(), "w");
    if (defaults) {
        std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>SoftwareUpdateMode</key><integer>0</integer>"
                   "<key>SoftwareUpdateAsked</key><true/></dict></plist>\n",
                   defaults);
        std::fclose(defaults);
    }

    std::vector<double> traceleaf, bare;
    // One unmeasured run each fills the file-system cache.
    if (TimeRun(TRACELEAF_EXECUTABLE) < 0 || TimeRun(BARE_WINDOW_EXECUTABLE) < 0) {
        std::fprintf(stderr, "LaunchBench: a program did not start and quit cleanly\n");
        fs::remove_all(home);
        return 1;
    }
    for (int round = 0; round < kRounds; ++round) {
        const double ours = TimeRun(TRACELEAF_EXECUTABLE);
        const double baseline = TimeRun(BARE_WINDOW_EXECUTABLE);
        if (ours < 0 || baseline < 0) {
            std::fprintf(stderr, "LaunchBench: a program did not start and quit cleanly\n");
            fs::remove_all(home);
            return 1;
        }
        traceleaf.push_back(ours);
        bare.push_back(baseline);
    }
    fs::remove_all(home);

    const double ours = Median(traceleaf), baseline = Median(bare);
    std::printf("start to first window, median of %d (offscreen)\n", kRounds);
    std::printf("  Traceleaf   %8.1f ms\n", ours * 1000);
    std::printf("  bare Qt     %8.1f ms\n", baseline * 1000);
    std::printf("  ratio       %8.2fx (aim: at most 2x)\n", ours / baseline);
    return 0;
}
