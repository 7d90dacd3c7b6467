/*
 * Runs an X server and a window manager as child processes and reads the server's screen back as
 * an image. Start launches Xvfb first, since the display number it reports becomes mName, and
 * openbox, the readiness probe and Picture all need that name. The two process ids are shared
 * between Start and the destructor, with 0 meaning that there is no process to end. Picture opens
 * a connection of its own for each call, so it needs nothing from Start but the name.
 */
#include "VirtualDisplay.h"

#include "support/ReadyLine.h"
#include "support/ScratchFolder.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <xcb/xcb.h>

extern char** environ;

namespace journey {

namespace {

// Gives 0 when the program could not be started, the same value the members use for "no process",
// so a failed start needs no cleanup. The child inherits the environment as it stands at the call,
// which is why Start sets DISPLAY just before.
pid_t Spawn(const std::vector<std::string>& words, posix_spawn_file_actions_t* actions)
{
    std::vector<std::string> copy(words);
    // argv points into the strings of `copy`, so `copy` must not change once the pointers are
    // taken. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& word : copy)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return ::posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) == 0 ? pid : 0;
}

void End(pid_t& pid)
{
    // kill treats 0 as the caller's whole process group and negative ids as groups too, so without
    // this check an unset pid would signal the test itself.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // waitpid gives 0 while the child still runs. The pid (reaped) or -1 (no such child) both end
    // the loop.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        // After 10 s of ignoring SIGTERM the child is killed. The second waitpid blocks, so that
        // no zombie is left behind.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid = 0;
}

// A true result also reaps the child. Its pid may then be reused by the system, so the caller has
// to forget it, as Start does.
bool Ended(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

// Whether a window manager has announced itself on the display's root window.
bool WindowManagerServes(const std::string& display)
{
    QProcess xprop;
    // A copy of the environment goes to xprop alone; DISPLAY in the test's own process stays as it
    // is.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
    xprop.setProcessEnvironment(environment);
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    // Also false when xprop cannot be started. Start's loop reads that as "not yet" and tries
    // again until its own deadline.
    if (!xprop.waitForFinished(10000))
        return false;
    return xprop.readAllStandardOutput().contains("window id #");
}

}  // namespace

VirtualDisplay::~VirtualDisplay()
{
    // The window manager goes first, while the server it is connected to still runs.
    End(mWindowManager);
    End(mServer);
}

void VirtualDisplay::SetScreenSize(int width, int height)
{
    // Width, height and colour depth as Xvfb's -screen takes them: 800 and 600 give "800x600x24".
    // The depth has to stay 24, because Picture rejects any other.
    mScreen = std::to_string(width) + "x" + std::to_string(height) + "x24";
}

bool VirtualDisplay::Start(std::string* error)
{
    auto fail = [error](const std::string& reason) {
        if (error)
            *error = reason;
        return false;
    };
    // Without the keyboard's repeat: a key the journey taps is pressed and released by two
    // requests, and on a loaded machine the release can come later than the repeat delay, which
    // would type the key again and again.
    std::string number;
    // Xvfb writes the display number to descriptor 3. With -noreset the server does not reset
    // itself when its last client leaves, which matters as xprop and Picture connect and go again.
    const bool ready = testsupport::SpawnAndReadReadyLine(
        {"Xvfb", "-displayfd", "3", "-screen", "0", mScreen, "-nolisten", "tcp", "-noreset", "-r"}, nullptr, 30, &mServer,
        &number);
    // Tested before `ready` to tell a server that never ran from one that ran but reported
    // nothing. In the second case mServer stays set and the destructor ends it.
    if (mServer <= 0)
        return fail("Xvfb could not be started");
    if (!ready)
        return fail("Xvfb named no display");
    mName = ":" + number;

    const std::string config = (testsupport::MakeScratchFolder("openbox") / "rc.xml").string();
    testsupport::WriteFileBytes(config, "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                                        "<focus><focusNew>yes</focusNew></focus>"
                                        "<keyboard><keybind key=\"A-F4\"><action name=\"Close\"/></keybind></keyboard>"
                                        "</openbox_config>\n");
    // openbox finds its display through the inherited environment, so DISPLAY is changed only
    // around the spawn and then put back. An empty earlier value comes back as unset.
    const std::string previous = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    ::setenv("DISPLAY", mName.c_str(), 1);
    mWindowManager = Spawn({"openbox", "--config-file", config}, nullptr);
    if (previous.empty())
        ::unsetenv("DISPLAY");
    else
        ::setenv("DISPLAY", previous.c_str(), 1);
    if (mWindowManager <= 0)
        return fail("openbox could not be started");
    const auto managerDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!WindowManagerServes(mName)) {
        // An openbox that has exited is reported at once instead of after 30 s. The pid is cleared
        // because Ended has reaped it and End must not signal it later.
        if (Ended(mWindowManager)) {
            mWindowManager = 0;
            return fail("openbox ended before it managed the display");
        }
        if (std::chrono::steady_clock::now() > managerDeadline)
            return fail("openbox did not manage the display within 30 s");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

QImage VirtualDisplay::Picture() const
{
    if (mName.empty())
        return {};
    int screenNumber = 0;
    // xcb_connect gives an object even when it fails, so the error is asked for separately and the
    // connection is released on both paths.
    xcb_connection_t* connection = xcb_connect(mName.c_str(), &screenNumber);
    QImage picture;
    if (!xcb_connection_has_error(connection)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        // The root window at the server's depth of 24 comes as 32-bit pixels, blue first.
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, screen->width_in_pixels,
                          screen->height_in_pixels, ~0u),
            nullptr);
        // Four bytes a pixel are required before the data is wrapped: 1280 by 1024 needs 5242880
        // bytes. A shorter reply would let QImage read past its end.
        if (reply && reply->depth == 24 &&
            xcb_get_image_data_length(reply) >= int(screen->width_in_pixels) * screen->height_in_pixels * 4) {
            // This QImage constructor only borrows the reply's memory, so the deep copy has to be
            // made before the reply is freed.
            picture = QImage(xcb_get_image_data(reply), screen->width_in_pixels, screen->height_in_pixels,
                             QImage::Format_RGB32)
                          .copy();
        }
        free(reply);
    }
    xcb_disconnect(connection);
    return picture;
}

bool VirtualDisplay::SavePicture(const std::string& path) const
{
    const QImage picture = Picture();
    return !picture.isNull() && picture.save(QString::fromStdString(path), "PNG");
}

}  // namespace journey
