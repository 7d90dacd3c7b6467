#pragma once
// Which items of a folder were opened while a watch on it lived (the folder's own listing
// aside), as the kernel reports it: for checks that code never read what it should leave alone.
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

namespace testsupport {

class OpenedItems {
public:
    explicit OpenedItems(const std::filesystem::path& folder)
        : mWatch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        mWatching = mWatch >= 0 && ::inotify_add_watch(mWatch, folder.c_str(), IN_OPEN) >= 0;
    }
    ~OpenedItems()
    {
        if (mWatch >= 0)
            ::close(mWatch);
    }
    OpenedItems(const OpenedItems&) = delete;
    OpenedItems& operator=(const OpenedItems&) = delete;

    bool watching() const { return mWatching; }

    // The names of the items opened since the watch began.
    std::set<std::string> names()
    {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(mWatch, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && !(event->mask & IN_ISDIR))
                    mNames.insert(event->name);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return mNames;
    }

private:
    int mWatch;
    bool mWatching = false;
    std::set<std::string> mNames;
};

}  // namespace testsupport
