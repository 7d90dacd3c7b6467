/*
 * Translates paths between the POSIX form and the colon form, with the root volume's name standing
 * for "/". Both directions split the path into components and pass each one through
 * SwapSeparators, so a name that holds the other form's separator survives the trip. The volume
 * name is the one piece of shared state; it sits behind a mutex and is handed out as a copy. Each
 * converter sets its output only on success.
 */
#include "Files/HFSPaths.h"

#include "CarbonCore/MacErrors.h"

#include <mutex>

namespace Files {

namespace {

struct VolumeName {
    std::mutex lock;
    std::string name = "Macintosh HD";
};

// Built on first use, so a call made during static initialisation elsewhere still finds the
// default name.
VolumeName& RootVolume()
{
    static VolumeName volume;
    return volume;
}

// A component moves between the two forms with ':' and '/' swapped.
std::string SwapSeparators(std::string_view component)
{
    std::string out(component);
    for (char& c : out) {
        if (c == ':')
            c = '/';
        else if (c == '/')
            c = ':';
    }
    return out;
}

}  // namespace

std::string RootVolumeName()
{
    auto& volume = RootVolume();
    std::lock_guard guard(volume.lock);
    return volume.name;
}

void SetRootVolumeName(std::string_view name)
{
    // An empty name would make converted paths start with a colon, which HFSPathToPosixPath
    // refuses.
    if (name.empty())
        return;
    auto& volume = RootVolume();
    std::lock_guard guard(volume.lock);
    // A colon would end the name in the HFS form; it is shown as "/" as in item names.
    volume.name = std::string(name);
    for (char& c : volume.name)
        if (c == ':')
            c = '/';
}

// Runs of slashes count as one: "//Users/a:b/" gives "Macintosh HD:Users:a/b".
OSStatus PosixPathToHFSPath(std::string_view posixPath, std::string& hfsPath)
{
    if (posixPath.empty() || posixPath[0] != '/')
        return paramErr;
    std::string out = RootVolumeName();
    bool any = false;
    std::size_t i = 0;
    while (i < posixPath.size()) {
        while (i < posixPath.size() && posixPath[i] == '/')
            ++i;
        if (i >= posixPath.size())
            break;
        std::size_t end = posixPath.find('/', i);
        if (end == std::string_view::npos)
            end = posixPath.size();
        out += ':';
        out += SwapSeparators(posixPath.substr(i, end - i));
        any = true;
        i = end;
    }
    // With no component at all, as in "/", the colon is still added to give "Macintosh HD:".
    if (!any)
        out += ':';
    hfsPath = std::move(out);
    return noErr;
}

OSStatus HFSPathToPosixPath(std::string_view hfsPath, std::string& posixPath)
{
    if (hfsPath.empty() || hfsPath[0] == ':')
        return bdNamErr;
    // Just one trailing colon is dropped: "Macintosh HD:a::" still ends in an empty component and
    // gives bdNamErr.
    if (hfsPath.back() == ':')
        hfsPath.remove_suffix(1);
    // Without a colon this is npos, so the whole path is taken as the volume name and the result
    // is "/".
    const std::size_t firstColon = hfsPath.find(':');
    const std::string_view volume = hfsPath.substr(0, firstColon);
    if (volume != RootVolumeName())
        return nsvErr;
    std::string out;
    if (firstColon != std::string_view::npos) {
        std::string_view rest = hfsPath.substr(firstColon + 1);
        while (true) {
            const std::size_t colon = rest.find(':');
            const std::string_view component = rest.substr(0, colon);
            // An empty component (a "::" step up) and the POSIX "." and ".." are not names.
            if (component.empty() || component == "." || component == "..")
                return bdNamErr;
            out += '/';
            out += SwapSeparators(component);
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    posixPath = out.empty() ? "/" : out;
    return noErr;
}

}  // namespace Files
