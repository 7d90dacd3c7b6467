#pragma once
// Applets as real programs: the program's resource file with the applet templates opened as
// the program's own, the standard additions installed for the applets' scripts, applets
// started through Launch Services with the alert log of the environment, and the Apple events
// sent to a running applet.
#include "StorageFixture.h"

#include <sys/types.h>

#include <functional>

namespace storagetests {

class AppletFixture : public StorageTest {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A script line that appends the value of `expression` and a line end to `out`.
    static std::string WriteLine(const fs::path& out, const std::string& expression);
    // Starts the application with the documents as Launch Services does; its process id, or
    // 0 when it could not be started.
    pid_t Launch(const fs::path& application, const std::vector<fs::path>& documents);
    // Whether the process ends within 30 s.
    bool WaitForEnd(pid_t pid);
    // Whether the process takes Apple events within 30 s.
    bool WaitForPort(pid_t pid);
    // Whether the file holds exactly `text` within 30 s.
    bool WaitForText(const fs::path& file, const std::string& text);
    OSErr SendOpen(pid_t pid, const std::vector<fs::path>& documents);
    OSErr SendQuit(pid_t pid);
    // The alerts the started applets showed, one line each.
    std::string AlertLog() const;
    // Runs `body` while the program's resource file holds no applet templates.
    void WithoutTemplates(const std::function<void()>& body);

private:
    std::vector<pid_t> mStarted;
};

}  // namespace storagetests
