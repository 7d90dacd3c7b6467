// Start to first window shown, on a real X server: Traceleaf beside a bare Qt program with one
// main window (BareWindow), alternated ten times each in one run. The clock starts when the
// program is spawned and stops when the X server maps the program's first top-level window
// (MapNotify on the root window, matched to the process by _NET_WM_PID); the program is then
// ended, so shut-down is not counted (LaunchBench measures start to exit, offscreen).
//
// Runs on $DISPLAY when it is set, else on a private Xvfb it starts itself. Both programs run
// with a private home folder, so the benchmark leaves nothing in the user's.

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 10;
constexpr auto kPatience = std::chrono::seconds(30);

pid_t Spawn(const std::vector<std::string>& arguments, int quietFD = STDERR_FILENO)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    // The platform plugins' notices would drown the figures.
    if (quietFD == STDERR_FILENO)
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : 0;
}

void End(pid_t pid)
{
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Starts a private Xvfb and answers its display name, or empty.
std::string StartXvfb(pid_t& server)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    server = Spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    return number.empty() ? std::string() : ":" + number;
}

class XWatcher {
public:
    bool Connect(const std::string& display)
    {
        m_connection = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return false;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_WM_PID";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr);
        if (atom == nullptr)
            return false;
        m_pidAtom = atom->atom;
        std::free(atom);
        xcb_flush(m_connection);
        return true;
    }
    ~XWatcher()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    // Waits for the first top-level window of `pid` to be mapped: the time since `start` in
    // seconds, or -1 when it did not come.
    double WaitForWindow(pid_t pid, Clock::time_point start)
    {
        const int fd = xcb_get_file_descriptor(m_connection);
        while (Clock::now() - start < kPatience) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const auto now = Clock::now();
                const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
                const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
                const bool overrideRedirect = reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
                std::free(event);
                if (mapped && !overrideRedirect && PidOf(window) == pid)
                    return std::chrono::duration<double>(now - start).count();
            }
            if (xcb_connection_has_error(m_connection))
                return -1;
            pollfd wait{fd, POLLIN, 0};
            ::poll(&wait, 1, 100);
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return -1;  // it ended without showing a window
        }
        return -1;
    }

private:
    pid_t PidOf(xcb_window_t window)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        pid_t pid = 0;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = pid_t(*static_cast<uint32_t*>(xcb_get_property_value(reply)));
        std::free(reply);
        return pid;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = 0;
};

double TimeToFirstWindow(XWatcher& watcher, const std::vector<std::string>& command)
{
    const auto start = Clock::now();
    const pid_t pid = Spawn(command);
    if (pid == 0)
        return -1;
    const double seconds = watcher.WaitForWindow(pid, start);
    End(pid);
    return seconds;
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
    const fs::path home = fs::temp_directory_path() / ("traceleaf-startupbench-" + std::to_string(::getpid()));
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The program asks no server of ours: the addresses point at this machine, where nothing
    // answers, automatic update checks are off and the question about them is answered.
    ::setenv("TRACELEAF_UPDATE_SERVER", "https://127.0.0.1:9/", 1);
    ::setenv("TRACELEAF_CRASH_REPORT_SERVER", "https://127.0.0.1:9/", 1);
    fs::create_directories(home / ".config");
    if (std::FILE* defaults = std::fopen((home / ".config" / "Traceleaf.plist").c_str(), "w")) {
        std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>SoftwareUpdateMode</key><integer>0</integer>"
                   "<key>SoftwareUpdateAsked</key><true/></dict></plist>\n",
                   defaults);
        std::fclose(defaults);
    }

    pid_t server = 0;
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    const bool ownServer = display.empty();
    if (ownServer && (display = StartXvfb(server)).empty()) {
        std::fprintf(stderr, "StartupBench: no DISPLAY, and Xvfb did not start\n");
        fs::remove_all(home);
        return 1;
    }
    ::setenv("DISPLAY", display.c_str(), 1);

    int status = 0;
    {
        XWatcher watcher;
        std::vector<double> traceleaf, bare;
        if (!watcher.Connect(display)) {
            std::fprintf(stderr, "StartupBench: cannot connect to the X server %s\n", display.c_str());
            status = 1;
        } else {
            const std::vector<std::string> ours{TRACELEAF_EXECUTABLE};
            // The bare program stays up until it is ended, as Traceleaf does.
            const std::vector<std::string> baseline{BARE_WINDOW_EXECUTABLE, "--stay"};
            const auto measure = [&](const std::vector<std::string>& command, std::vector<double>* times) {
                const double seconds = TimeToFirstWindow(watcher, command);
                if (seconds < 0)
                    std::fprintf(stderr, "StartupBench: %s showed no window\n", command[0].c_str());
                else if (times)
                    times->push_back(seconds);
                return seconds >= 0;
            };
            // One unmeasured run each fills the file-system cache.
            bool ok = measure(ours, nullptr) && measure(baseline, nullptr);
            for (int round = 0; ok && round < kRounds; ++round)
                ok = measure(ours, &traceleaf) && measure(baseline, &bare);
            if (!ok) {
                status = 1;
            } else {
                const double ourTime = Median(traceleaf), bareTime = Median(bare);
                std::printf("start to first window shown, median of %d (X server %s)\n", kRounds, display.c_str());
                std::printf("  Traceleaf   %8.1f ms\n", ourTime * 1000);
                std::printf("  bare Qt     %8.1f ms\n", bareTime * 1000);
                std::printf("  ratio       %8.2fx (aim: at most 2x)\n", ourTime / bareTime);
            }
        }
    }
    if (ownServer)
        End(server);
    fs::remove_all(home);
    return status;
}
