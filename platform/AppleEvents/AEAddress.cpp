// Which process an Apple event's address names.

#include "AppleEvents/AEAddress.h"
#include "AppleEvents/AEProcessDirectory.h"

#include <cstring>
#include <string>
#include <unistd.h>

using namespace AEInternal;

namespace {

std::string AddressBytes(const AEDesc* desc)
{
    std::string bytes(std::size_t(AEGetDescDataSize(desc)), '\0');
    AEGetDescData(desc, bytes.data(), Size(bytes.size()));
    return bytes;
}

// Takes the value only when the sizes match, so short or long data is refused; T may be an array,
// as with the 8 bytes of a serial number. Copying avoids relying on the string's alignment.
template <class T>
bool ReadExactly(const std::string& bytes, T& value)
{
    if (bytes.size() != sizeof value)
        return false;
    std::memcpy(&value, bytes.data(), sizeof value);
    return true;
}

// "file:///a/b%20c/Name.app/" → "/a/b c/Name.app"; empty for anything but a local file URL.
std::string PathOfFileURL(const std::string& url)
{
    const std::string prefix = "file://";
    if (url.compare(0, prefix.size(), prefix) != 0)
        return {};
    std::string encoded = url.substr(prefix.size());
    // Compares ten characters but erases nine, keeping the slash as the root: "localhost/a"
    // becomes "/a". With another host no leading slash remains, and the check below refuses the
    // URL.
    if (encoded.compare(0, 10, "localhost/") == 0)
        encoded.erase(0, 9);
    if (encoded.empty() || encoded[0] != '/')
        return {};
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string path;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        // An escape needs two characters after the percent sign. "%20" gives 2 and 0, hence byte
        // 32; "%zz" or a cut-off "%2" at the end stays as written.
        int high = i + 2 < encoded.size() && encoded[i] == '%' ? hex(encoded[i + 1]) : -1;
        int low = high >= 0 ? hex(encoded[i + 2]) : -1;
        if (low >= 0) {
            path += char(high * 16 + low);
            i += 2;
        } else {
            path += encoded[i];
        }
    }
    // Stops at one character, so the root "/" survives.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Takes the process by reference, so it reads what the look-up in the same call has filled in.
// Comparing process ids here lets a signature, bundle identifier or URL resolve to the current
// process too. On failure the target keeps its defaults.
OSStatus Found(OSStatus status, const RunningProcess& process, AEResolvedTarget* target)
{
    if (status != noErr)
        return status;
    target->pid = process.pid;
    target->isSelf = process.pid == ::getpid();
    target->socketPath = process.eventSocketPath;
    return noErr;
}

}  // namespace

OSStatus AEResolveAddress(const AEAddressDesc* address, AEResolvedTarget* target)
{
    if (!address || !target)
        return paramErr;
    *target = {};
    const pid_t self = ::getpid();
    RunningProcess process;
    const std::string bytes = AddressBytes(address);
    switch (address->descriptorType) {
    case typeNull:
        // The current process is answered without the directory, so this works before it has
        // registered; socketPath stays empty.
        target->isSelf = true;
        target->pid = self;
        return noErr;
    case typeProcessSerialNumber: {
        UInt32 halves[2];
        if (!ReadExactly(bytes, halves))
            return errAECorruptData;
        if (halves[0] == 0 && halves[1] == 2) {
            target->isSelf = true;
            target->pid = self;
            return noErr;
        }
        // The upper limit keeps the low half positive when cast to a signed pid_t; {1, 0} names no
        // process.
        if (halves[0] != 1 || halves[1] == 0 || halves[1] > 0x7FFFFFFF)
            return procNotFound;
        if (pid_t(halves[1]) == self) {
            target->isSelf = true;
            target->pid = self;
            return noErr;
        }
        return Found(FindProcessByPID(pid_t(halves[1]), process), process, target);
    }
    case typeKernelProcessID: {
        SInt32 pid;
        if (!ReadExactly(bytes, pid))
            return errAECorruptData;
        if (pid == self) {
            target->isSelf = true;
            target->pid = self;
            return noErr;
        }
        return Found(FindProcessByPID(pid, process), process, target);
    }
    case typeApplSignature: {
        OSType signature;
        if (!ReadExactly(bytes, signature))
            return errAECorruptData;
        return Found(FindProcessBySignature(signature, process), process, target);
    }
    case typeApplicationBundleID:
        return Found(FindProcessByBundleIdentifier(bytes, process), process, target);
    case typeApplicationURL: {
        std::string path = PathOfFileURL(bytes);
        // A well-formed address that is no local file URL counts as a process not found, not as
        // corrupt data.
        if (path.empty())
            return procNotFound;
        return Found(FindProcessByBundlePath(path, process), process, target);
    }
    default:
        return errAEUnknownAddressType;
    }
}

// A null address makes the resolver fail, which gives false here.
bool AEAddressIsSelf(const AEAddressDesc* address)
{
    AEResolvedTarget target;
    return AEResolveAddress(address, &target) == noErr && target.isSelf;
}

OSErr AECreateSelfAddress(AEAddressDesc* result)
{
    // Holds no process id: whichever process resolves it takes it as itself.
    const UInt32 current[2] = {0, 2};
    return AECreateDesc(typeProcessSerialNumber, current, sizeof current, result);
}
