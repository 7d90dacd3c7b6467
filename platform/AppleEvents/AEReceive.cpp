// The receive port: this process's Apple-event socket and its entry in the process registry.

#include "AppleEvents/AEProcessDirectory.h"
#include "AppleEvents/AEReceive.h"
#include "AppleEvents/AETransport.h"

#include <mutex>
#include <unistd.h>

namespace {

struct ReceivePort {
    std::mutex mutex;
    std::string path;
};

ReceivePort& Port()
{
    static ReceivePort port;
    return port;
}

}  // namespace

OSStatus AEOpenReceivePort(const AEReceivePortInfo& info)
{
    ReceivePort& port = Port();
    std::lock_guard lock(port.mutex);
    if (port.path.empty()) {
        std::string folder;
        if (OSStatus status = AETransport::SocketFolder(folder); status != noErr)
            return status;
        std::string path = folder + "/" + std::to_string(::getpid()) + ".sock";
        if (OSStatus status = AETransport::OpenListener(path); status != noErr)
            return status;
        port.path = path;
    }
    OSStatus status = AEInternal::RegisterWithEventSocket(info, port.path);
    if (status != noErr) {
        AETransport::CloseListener();
        ::unlink(port.path.c_str());
        port.path.clear();
    }
    return status;
}

void AECloseReceivePort()
{
    ReceivePort& port = Port();
    std::lock_guard lock(port.mutex);
    if (port.path.empty())
        return;
    AEInternal::UnregisterCurrentProcess();
    AETransport::CloseListener();
    ::unlink(port.path.c_str());
    port.path.clear();
}

std::string AEReceivePortPath()
{
    ReceivePort& port = Port();
    std::lock_guard lock(port.mutex);
    return port.path;
}
