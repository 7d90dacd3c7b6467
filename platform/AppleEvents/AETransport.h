#pragma once
// Private to the Apple-event layer: how events travel between the processes of one user.
//
// Each process that receives events listens on a Unix-domain stream socket in the user's
// Apple-event folder (mode 0700, owned by the user; anything else is refused). A sender
// connects once per target and keeps the connection; the target answers on it. Every
// message is one frame:
//
//   4 bytes   big-endian length n of what follows (4 <= n <= kMaximumFrameSize)
//   4 bytes   big-endian flags (kFrameWantsReply; for an event, the interaction bits of
//             its send mode: kFrameInteractionMask)
//   n - 4     the flattened event or reply (AEFlatten.h)
//
// A frame that is too long, cannot be unflattened or is not an Apple event closes the
// connection. One thread of the process (the I/O thread) accepts connections and reads them,
// except that a sender waiting for its reply reads its own connection meanwhile, and that a
// process whose main thread serves its own events (AEServeEventsOnThisThread) reads the
// inbound ones there; writers write whole frames under the connection's lock.

#include "AppleEvents/AEDataModel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

namespace AETransport {

constexpr std::uint32_t kMaximumFrameSize = 64u << 20;

enum : std::uint32_t {
    kFrameWantsReply = 1,
    // The send mode's interaction level and layer-switch bits, at their places in the mode
    // (kAENeverInteract, kAECanInteract, kAEAlwaysInteract, kAECanSwitchLayer).
    kFrameInteractionMask = 0x70,
};

// The frame that carries `desc`.
OSStatus EncodeFrame(const AEDesc* desc, std::uint32_t flags, std::string& frame);

// The user's Apple-event socket folder, made with mode 0700 when missing. permErr when it is
// not a folder of ours that only we can open.
OSStatus SocketFolder(std::string& path);

// True when `folder` is a real folder (not a link) owned by this user with no access for
// anyone else.
bool IsPrivateFolder(const std::string& folder);

class Connection;

// A send that expects a reply on a connection.
struct PendingReply {
    AEReturnID returnID = 0;
    bool queued = false;   // deliver the reply as an 'ansr' event instead of waking a waiter
    std::mutex mutex;
    std::condition_variable arrived;
    bool done = false;
    std::atomic<bool> finished{false};  // `done`, readable without the mutex
    OSStatus status = noErr;
    AppleEvent reply{typeNull, nullptr};

    PendingReply() = default;
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() { AEDisposeDesc(&reply); }

    // Ends the wait with a reply (taken over; may be null) and a status.
    void Finish(AppleEvent* newReply, OSStatus newStatus);
};

// A connection to the process `pid` whose socket is `socketPath`, made or reused (`reused`
// tells which). procNotFound when nobody listens there; permErr when the socket is not in a
// private folder or the peer is another user.
OSStatus ConnectTo(pid_t pid, const std::string& socketPath, std::shared_ptr<Connection>& result,
                   bool& reused);

// The open connection to `pid` made earlier by this process, if there is one.
std::shared_ptr<Connection> LiveConnection(pid_t pid);

// Sends a frame; connectionInvalid when the connection is gone (it is then closed, its
// waiting sends fail and it is not reused). `peerWasGone`, when given, tells whether the peer
// had closed its end before any of the frame went out.
OSStatus WriteFrame(Connection& connection, const std::string& frame, bool* peerWasGone = nullptr);

// Registers a send that waits for (or queues) its reply before its frame goes out; a reply
// with its return ID arriving on the connection finishes it, and so does the connection's
// end (connectionInvalid, -609). connectionInvalid at once when the connection has ended.
OSStatus ExpectReply(Connection& connection, const std::shared_ptr<PendingReply>& pending);
void ForgetReply(Connection& connection, const std::shared_ptr<PendingReply>& pending);

// A sender that waits for its reply may read the connection itself while it waits: the reply
// then wakes the waiting thread, not the I/O thread first. BeginDirectRead (before the reply is
// expected) is false when another thread reads it already; the caller then waits as usual.
// ReadUntilFinished reads until `pending` is finished (by its reply, or the connection's end)
// and answers errAETimeout when the deadline passes first. EndDirectRead gives the connection
// back to the I/O thread.
bool BeginDirectRead(Connection& connection);
OSStatus ReadUntilFinished(const std::shared_ptr<Connection>& connection, PendingReply& pending,
                           std::chrono::steady_clock::time_point deadline);
void EndDirectRead(Connection& connection);

// The receive port: listen on `socketPath` (replacing a stale socket of that name).
OSStatus OpenListener(const std::string& socketPath);
// Closes the listener and every connection made to it.
void CloseListener();

// Whether a thread of the process reads the events that come in itself (ServePending) instead
// of the I/O thread, which keeps accepting connections and sending the replies it could not
// send at once. Returns the serving set: a descriptor that polls readable while an inbound
// connection or `wakeFd` has something (-1 when it cannot be made; the I/O thread then reads).
int SetInboundServed(bool served, int wakeFd);
// Reads the inbound connections in the serving set that have something, waiting up to
// `timeoutMs` (negative: no limit, 0: not at all) for one of them or `wakeFd` to be ready.
void ServePending(int timeoutMs = 0);

}  // namespace AETransport
