#pragma once
// A D-Bus daemon of a test's own: the bus a program under test talks to in place of the
// desktop's, ended with the object.
#include <string>
#include <vector>
#include <sys/types.h>

namespace testsupport {

class BusDaemon {
public:
    BusDaemon() = default;
    BusDaemon(const BusDaemon&) = delete;
    BusDaemon& operator=(const BusDaemon&) = delete;
    ~BusDaemon();

    // Starts dbus-daemon with `arguments` (its configuration, its address) and waits until it
    // takes connections, which it tells by printing its address: a client that connected as
    // soon as the socket file appeared could come before the daemon listens, and be refused.
    // False, with the reason in `error`, when it did not come up within 30 s.
    bool Start(const std::vector<std::string>& arguments, std::string* error = nullptr);
    bool running() const { return mPid > 0 && !mAddress.empty(); }
    // The address clients connect to, as the daemon printed it.
    const std::string& address() const { return mAddress; }

private:
    pid_t mPid = 0;
    std::string mAddress;
};

}  // namespace testsupport
