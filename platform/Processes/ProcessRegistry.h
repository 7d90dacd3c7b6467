#pragma once
// The registry of running applications behind the Process Manager: a folder private to the
// user ("$XDG_RUNTIME_DIR/traceleaf/processes", or "<fallback>/traceleaf/processes" below
// PrivateFallbackFolder when there is no runtime folder; mode 0700, owned by the user)
// holding one property list
// "<pid>.plist" per registered process and "front.plist" naming the front process.
//
// An entry names its process by pid and the process's start time, so an entry whose process
// is gone (or whose pid now belongs to another process) is recognised as stale, ignored and
// removed. Entries are written whole to a temporary file and renamed into place, so readers
// never see half an entry.

#include "Processes/Processes.h"

#include <QString>

#include <optional>
#include <vector>

namespace Processes::Registry {

// Where the user's runtime files go when there is no runtime folder ($XDG_RUNTIME_DIR unset):
// "traceleaf-runtime" in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache), or
// ".traceleaf-runtime" in the home folder when the cache folder's path is too long for
// sockets; made with mode 0700 and refused unless it is a folder of this user's that nobody
// else can open. Never a shared folder such as /tmp, where another user could make it first.
// Empty when none can be had.
QString PrivateFallbackFolder();

// The registry folder, made when missing. Empty when it cannot be made or is not safe to
// use (not a folder of this user's, or open to others).
QString Folder();

// Whether the process runs (a zombie does not); with a start time, also that it is the
// process that started then.
bool IsAlive(pid_t pid, qint64 startTime = 0);
// The process's start time in clock ticks since boot (0 when it cannot be read).
qint64 StartTime(pid_t pid);

// Writes the entry of `entry.pid`.
OSStatus Write(const ProcessEntry& entry);
// Writes the entry only when the process has none yet. A launcher uses it for the process it
// just started: when the child registered itself first (with its event socket), the child's
// own entry stands.
OSStatus WriteIfAbsent(const ProcessEntry& entry);
// Removes the entry of the process.
void Remove(pid_t pid);
// The entry of a running process; nothing when it is missing, unreadable or stale (a stale
// entry is removed).
std::optional<ProcessEntry> Read(pid_t pid);
// All entries of running processes in registration order; stale ones are removed.
std::vector<ProcessEntry> All();

// The front process as recorded (0 when none is, or it no longer runs).
pid_t Front();
OSStatus SetFront(pid_t pid);

}  // namespace Processes::Registry
