// The connections of the Apple-event transport and the I/O thread that reads them: it
// accepts the peers of the receive port (of this user only), hands the events they send to
// the dispatcher with the sender taken from the kernel, and matches the replies that come
// back on this process's own connections to the sends waiting for them.
//
// What peers cannot take from the process: memory (the bytes of frames not yet complete and
// of replies not yet taken are limited per connection and in all; a connection that would
// pass a limit is closed), the I/O thread (a failing accept, as when descriptors run out,
// pauses accepting for a while instead of polling the listener again at once) and the
// threads that answer (replies are written without waiting; what a peer does not take is
// kept for the I/O thread to send when the peer reads, so one peer never holds up another).

#include "AppleEvents/AEDispatchInternal.h"
#include "AppleEvents/AEFlatten.h"
#include "AppleEvents/AETransport.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace AEInternal;

namespace AETransport {

namespace {

// The bytes held for all connections together: frames being received and replies waiting to
// be taken. Two frames of the largest size fit.
constexpr std::size_t kMaximumHeldBytes = 2 * (std::size_t(kMaximumFrameSize) + 8);
// The bytes of replies one peer may leave untaken: one frame of the largest size.
constexpr std::size_t kMaximumQueuedReplyBytes = std::size_t(kMaximumFrameSize) + 8;

std::atomic<std::size_t> gHeldBytes{0};

// Counts `count` more bytes held; false (and nothing counted) when that passes the limit.
bool Hold(std::size_t count)
{
    std::size_t held = gHeldBytes.load();
    do {
        if (count > kMaximumHeldBytes - held)
            return false;
    } while (!gHeldBytes.compare_exchange_weak(held, held + count));
    return true;
}

void Release(std::size_t count)
{
    gHeldBytes.fetch_sub(count);
}

}  // namespace

class Connection {
public:
    Connection(int fd, bool outbound, pid_t peer) : fd(fd), outbound(outbound), peerPid(peer) {}
    ~Connection()
    {
        ::close(fd);
        Release(received.size() + outbox.size());
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const int fd;
    const bool outbound;   // made by this process to send events; replies come back on it
    const pid_t peerPid;
    std::mutex writeMutex;
    std::atomic<bool> closed{false};
    // Held by whoever reads the socket: the I/O thread, which never waits for it, or a sender
    // that reads its own reply (see BeginDirectRead).
    std::mutex readMutex;
    // Read by the holder of readMutex; every byte is counted in gHeldBytes.
    std::string received;
    // Replies the peer has not taken yet (inbound connections), from outboxSent on; guarded by
    // writeMutex and counted in gHeldBytes. hasOutbox tells the I/O thread, without the lock,
    // to send the rest when the peer can take it.
    std::string outbox;
    std::size_t outboxSent = 0;
    std::atomic<bool> hasOutbox{false};
    // Guarded by the hub's mutex: sends waiting for replies on this connection; whether a
    // sender reads it itself (the I/O thread then leaves it alone); whether the I/O thread's
    // current poll watches it.
    std::multimap<AEReturnID, std::shared_ptr<PendingReply>> pending;
    bool directReader = false;
    bool watched = false;
};

namespace {

void Log(const char* format, const char* detail, long number)
{
    std::fprintf(stderr, "AppleEvents: ");
    std::fprintf(stderr, format, detail, number);
    std::fputc('\n', stderr);
}

std::uint32_t ReadBigEndian32(const char* bytes)
{
    auto byte = [bytes](int i) { return std::uint32_t(static_cast<unsigned char>(bytes[i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

bool PeerCredentials(int fd, ucred& credentials)
{
    socklen_t length = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           length == sizeof credentials;
}

// A peer that stops reading must not block a writer (the main thread, for replies) forever.
void LimitSendTime(int fd)
{
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// A reply event with only an error number, for sends whose target went away.
void MakeFailureReply(AEReturnID returnID, OSStatus status, AppleEvent* reply)
{
    AEInitializeDesc(reply);
    if (AECreateAppleEvent(kCoreEventClass, kAEAnswer, nullptr, returnID, kAnyTransactionID, reply) ==
        noErr) {
        SInt32 number = status;
        AEPutParamPtr(reply, keyErrorNumber, typeSInt32, &number, sizeof number);
    }
}

// Hands an event the manager now owns to the dispatcher (or dispatches it here when there is
// none). `answered` sends its reply.
void Deliver(AppleEvent& event, pid_t sender, const SenderRequest* request,
             std::function<void(AppleEvent& reply)> answered)
{
    std::shared_ptr<DeliveredEvent> delivered;
    OSStatus status = MakeDeliveredEvent(event, sender, kAELocalProcess, request,
                                         std::move(answered), delivered);
    if (status != noErr) {
        Log("%s: an event could not be prepared (%ld); dropped", "receive", status);
        return;
    }
    if (!PostToMainThread([delivered] { DispatchDeliveredEvent(delivered); }))
        DispatchDeliveredEvent(delivered);
}

// Deliveries wait until a read's frames have all been taken: without a main-thread dispatcher
// handlers run right here, and must not run in the middle of the connection's buffer.
using Deferred = std::vector<std::function<void()>>;

void RunDeferred(Deferred& deferred)
{
    for (auto& work : deferred)
        work();
    deferred.clear();
}

// Ends a send's wait; a queued reply becomes an 'ansr' event to deliver (deferred).
void FinishPending(const std::shared_ptr<PendingReply>& pending, AppleEvent* reply, OSStatus status,
                   pid_t peer, Deferred& deferred)
{
    if (!pending->queued) {
        pending->Finish(reply, status);
        return;
    }
    auto answer = std::make_shared<AppleEvent>(AppleEvent{typeNull, nullptr});
    if (reply && reply->descriptorType == typeAppleEvent) {
        *answer = *reply;
        AEInitializeDesc(reply);
    } else {
        MakeFailureReply(pending->returnID, status, answer.get());
    }
    pending->Finish(nullptr, status);
    deferred.push_back([answer, peer] { Deliver(*answer, peer, nullptr, nullptr); });
}

class Hub {
public:
    static Hub& Shared()
    {
        static Hub* hub = new Hub;  // lives until exit: the I/O thread may outlast statics
        return *hub;
    }

    void Add(const std::shared_ptr<Connection>& connection)
    {
        {
            std::lock_guard lock(m_mutex);
            m_connections[connection->fd] = connection;
            StartLocked();
        }
        Wake();
    }

    std::shared_ptr<Connection> CachedConnection(pid_t pid)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_outbound.find(pid);
        if (found == m_outbound.end() || found->second->closed)
            return nullptr;
        return found->second;
    }

    void CacheConnection(pid_t pid, const std::shared_ptr<Connection>& connection)
    {
        std::lock_guard lock(m_mutex);
        m_outbound[pid] = connection;
    }

    OSStatus Expect(Connection& connection, const std::shared_ptr<PendingReply>& pending)
    {
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            if (connection.closed)
                return connectionInvalid;
            connection.pending.emplace(pending->returnID, pending);
            // A reply that nobody reads directly is the I/O thread's: it must watch the socket.
            wake = !connection.watched && !connection.directReader;
        }
        if (wake)
            Wake();
        return noErr;
    }

    // A sender that waits for its reply reads the connection itself, so that the reply wakes
    // the waiting thread directly instead of the I/O thread, which would then wake the waiter.
    // False when another sender reads it already or it has ended.
    bool BeginDirectRead(Connection& connection)
    {
        {
            std::lock_guard lock(m_mutex);
            if (connection.closed || connection.directReader)
                return false;
            connection.directReader = true;
        }
        connection.readMutex.lock();  // the I/O thread holds it only while it reads
        return true;
    }

    void EndDirectRead(Connection& connection)
    {
        connection.readMutex.unlock();
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            connection.directReader = false;
            // Replies still expected there (queued ones, other senders') are the I/O thread's.
            wake = !connection.closed && !connection.watched && !connection.pending.empty();
        }
        if (wake)
            Wake();
    }

    // Reads the connection on the calling thread (which holds its readMutex) until `pending`
    // is finished or the deadline passes.
    OSStatus ReadUntilFinished(const std::shared_ptr<Connection>& connection, PendingReply& pending,
                               std::chrono::steady_clock::time_point deadline)
    {
        using Clock = std::chrono::steady_clock;
        while (!pending.finished.load(std::memory_order_acquire)) {
            int timeout = -1;
            if (deadline != Clock::time_point::max()) {
                const auto left = deadline - Clock::now();
                if (left <= Clock::duration::zero())
                    return errAETimeout;
                timeout = int(std::min<std::int64_t>(
                    std::chrono::ceil<std::chrono::milliseconds>(left).count(), 1 << 30));
            }
            pollfd entry{connection->fd, POLLIN, 0};
            const int ready = ::poll(&entry, 1, timeout);
            if (ready < 0 && errno != EINTR)
                return ioErr;
            if (ready <= 0)
                continue;
            Deferred deferred;
            ReadAvailable(connection, deferred);
            RunDeferred(deferred);
        }
        return noErr;
    }

    void Forget(Connection& connection, const std::shared_ptr<PendingReply>& pending)
    {
        std::lock_guard lock(m_mutex);
        auto [first, last] = connection.pending.equal_range(pending->returnID);
        for (auto it = first; it != last; ++it) {
            if (it->second == pending) {
                connection.pending.erase(it);
                break;
            }
        }
    }

    // Ends a connection that could not be written to: its waiting sends fail, and it is no
    // longer reused. (The I/O thread may not be watching it to notice its end.)
    void Drop(Connection& connection)
    {
        std::shared_ptr<Connection> owned = Find(connection.fd);
        if (owned.get() != &connection)
            return;  // closed already
        Deferred deferred;
        Close(owned, nullptr, deferred);
        RunDeferred(deferred);
    }

    // Writes a reply to an inbound connection without waiting: what the peer cannot take now
    // is kept and sent by the I/O thread when it can. A peer that leaves more than one frame
    // of the largest size untaken, or whose reply would pass the limit of all held bytes, is
    // closed (its sends then end as the connection's end ends them).
    OSStatus QueueReply(Connection& connection, const std::string& frame)
    {
        std::unique_lock lock(connection.writeMutex);
        if (connection.closed)
            return connectionInvalid;
        std::size_t sent = 0;
        if (!connection.hasOutbox.load()) {
            while (sent < frame.size()) {
                const ssize_t count = ::send(connection.fd, frame.data() + sent, frame.size() - sent,
                                             MSG_NOSIGNAL | MSG_DONTWAIT);
                if (count < 0 && errno == EINTR)
                    continue;
                if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    break;
                if (count <= 0) {
                    lock.unlock();
                    Drop(connection);
                    return connectionInvalid;
                }
                sent += std::size_t(count);
            }
            if (sent == frame.size())
                return noErr;
        }
        const std::size_t rest = frame.size() - sent;
        const std::size_t waiting = connection.outbox.size() - connection.outboxSent;
        if (waiting + rest > kMaximumQueuedReplyBytes || !Hold(rest)) {
            lock.unlock();
            Log("%s (peer process %ld); connection closed", "replies were left untaken",
                long(connection.peerPid));
            Drop(connection);
            return connectionInvalid;
        }
        if (connection.outboxSent > 0) {
            connection.outbox.erase(0, connection.outboxSent);
            Release(connection.outboxSent);
            connection.outboxSent = 0;
        }
        connection.outbox.append(frame, sent, rest);
        connection.hasOutbox = true;
        lock.unlock();
        Wake();
        return noErr;
    }

    OSStatus Listen(int fd)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_listener >= 0)
                ::close(m_listener);
            m_listener = fd;
            m_closeListener = false;
            StartLocked();
        }
        Wake();
        return noErr;
    }

    void StopListening()
    {
        std::vector<std::shared_ptr<Connection>> inbound;
        {
            std::lock_guard lock(m_mutex);
            if (m_listener >= 0)
                ::shutdown(m_listener, SHUT_RDWR);
            m_closeListener = true;
            for (auto& [fd, connection] : m_connections)
                if (!connection->outbound)
                    inbound.push_back(connection);
        }
        for (auto& connection : inbound)
            ::shutdown(connection->fd, SHUT_RDWR);
        Wake();
    }

    // Hands the events that come in to a thread that serves them itself (ServePending), or
    // back to the I/O thread. The serving thread watches one descriptor, the serving set: its
    // inbound connections and `wakeFd`, through which work is handed to it. The listener stays
    // the I/O thread's, which adds each connection it accepts to the set.
    int SetInboundServed(bool served, int wakeFd)
    {
        {
            std::lock_guard lock(m_mutex);
            if (served && m_serving < 0) {
                m_serving = ::epoll_create1(EPOLL_CLOEXEC);
                if (m_serving < 0) {
                    Log("%s: no serving set (%ld); the I/O thread reads events", "receive", errno);
                    return -1;
                }
            }
            const int wake = served ? wakeFd : -1;
            if (m_servingWake != wake) {
                if (m_servingWake >= 0)
                    ::epoll_ctl(m_serving, EPOLL_CTL_DEL, m_servingWake, nullptr);
                m_servingWake = wake;
                if (wake >= 0)
                    Watch(wake);
            }
            if (m_inboundServed == served)
                return m_serving;
            m_inboundServed = served;
            for (auto& [fd, connection] : m_connections) {
                if (connection->outbound || connection->closed)
                    continue;
                if (served)
                    Watch(fd);
                else
                    ::epoll_ctl(m_serving, EPOLL_CTL_DEL, fd, nullptr);
            }
        }
        Wake();  // the I/O thread's poll changes
        return m_serving;
    }

    // On the serving thread: reads the inbound connections that have something, waiting up to
    // `timeoutMs` for one of them or the wake descriptor to be ready; their events go to the
    // dispatcher.
    void ServePending(int timeoutMs)
    {
        int serving, wake, only = -1;
        {
            std::lock_guard lock(m_mutex);
            if (!m_inboundServed)
                return;
            serving = m_serving;
            wake = m_servingWake;
            if (timeoutMs == 0)
                only = OnlyInboundLocked();
        }
        // A look without waiting at a set of one connection (a program answering one client,
        // the usual case) reads that connection at once: asking the set which is ready would
        // cost a system call of its own, and a read that finds nothing costs no more.
        if (only >= 0) {
            ReadFrom(only);
            return;
        }
        epoll_event ready[32];
        const int count = ::epoll_wait(serving, ready, 32, timeoutMs);
        for (int i = 0; i < count; ++i)
            if (ready[i].data.fd != wake)
                ReadFrom(ready[i].data.fd);
    }

private:
    Hub() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    void StartLocked()
    {
        if (!m_started) {
            m_started = true;
            std::thread([this] { Run(); }).detach();
        }
    }

    void Wake()
    {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t ignored = ::write(m_wake, &one, sizeof one);
    }

    // The one inbound connection, -1 when there are none or several; under m_mutex.
    int OnlyInboundLocked() const
    {
        int only = -1;
        for (const auto& [fd, connection] : m_connections) {
            if (connection->outbound || connection->closed)
                continue;
            if (only >= 0)
                return -1;
            only = fd;
        }
        return only;
    }

    // Adds `fd` to the serving set; under m_mutex.
    void Watch(int fd)
    {
        epoll_event entry{};
        entry.events = EPOLLIN;
        entry.data.fd = fd;
        if (::epoll_ctl(m_serving, EPOLL_CTL_ADD, fd, &entry) != 0 && errno != EEXIST)
            Log("%s: a connection cannot be served (%ld)", "receive", errno);
    }

    void Run()
    {
        using Clock = std::chrono::steady_clock;
        std::vector<pollfd> fds;
        for (;;) {
            fds.clear();
            fds.push_back({m_wake, POLLIN, 0});
            int timeout = -1;
            {
                std::lock_guard lock(m_mutex);
                if (m_closeListener) {
                    if (m_listener >= 0)
                        ::close(m_listener);
                    m_listener = -1;
                    m_closeListener = false;
                }
                if (m_listener >= 0) {
                    const auto now = Clock::now();
                    if (now >= m_acceptResumes) {
                        fds.push_back({m_listener, POLLIN, 0});
                    } else {
                        timeout = int(std::chrono::ceil<std::chrono::milliseconds>(m_acceptResumes - now).count());
                    }
                }
                for (auto& [fd, connection] : m_connections) {
                    connection->watched =
                        !connection->directReader && (connection->outbound || !m_inboundServed);
                    short events = connection->watched ? POLLIN : 0;
                    if (connection->hasOutbox.load())
                        events |= POLLOUT;
                    if (events)
                        fds.push_back({fd, events, 0});
                }
            }
            if (::poll(fds.data(), fds.size(), timeout) < 0) {
                if (errno != EINTR)
                    Log("%s: poll failed (%ld)", "I/O thread", errno);
                continue;
            }
            for (const pollfd& entry : fds) {
                if (entry.revents == 0)
                    continue;
                if (entry.fd == m_wake) {
                    std::uint64_t count;
                    [[maybe_unused]] ssize_t ignored = ::read(m_wake, &count, sizeof count);
                } else if (IsListener(entry.fd)) {
                    Accept(entry.fd);
                } else {
                    if (entry.revents & (POLLOUT | POLLERR | POLLHUP))
                        SendQueued(entry.fd);
                    if ((entry.events & POLLIN) && (entry.revents & ~POLLOUT))
                        ReadFrom(entry.fd);
                }
            }
        }
    }

    bool IsListener(int fd)
    {
        std::lock_guard lock(m_mutex);
        return fd == m_listener;
    }

    void Accept(int listener)
    {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors or memory, the listener stays readable: polling it again at
            // once would only spin. Accepting pauses, longer each time it fails again.
            const int error = errno;
            if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
                std::lock_guard lock(m_mutex);
                m_acceptPause = std::clamp(m_acceptPause * 2, std::chrono::milliseconds(50),
                                           std::chrono::milliseconds(2000));
                m_acceptResumes = std::chrono::steady_clock::now() + m_acceptPause;
                if (m_acceptPause == std::chrono::milliseconds(50))
                    Log("%s: cannot accept connections (%ld); pausing", "receive", error);
            }
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_acceptPause = std::chrono::milliseconds(0);
        }
        ucred peer{};
        if (!PeerCredentials(fd, peer) || peer.uid != ::getuid()) {
            Log("%s: refused a connection from process %ld of another user", "receive",
                long(peer.pid));
            ::close(fd);
            return;
        }
        LimitSendTime(fd);
        auto connection = std::make_shared<Connection>(fd, false, peer.pid);
        std::lock_guard lock(m_mutex);
        m_connections[fd] = connection;
        if (m_inboundServed)
            Watch(fd);
    }

    // Sends what a peer had left of its replies, as much as it takes now.
    void SendQueued(int fd)
    {
        std::shared_ptr<Connection> connection = Find(fd);
        if (!connection || !connection->hasOutbox.load())
            return;
        std::unique_lock lock(connection->writeMutex);
        std::string& outbox = connection->outbox;
        while (connection->outboxSent < outbox.size()) {
            const ssize_t count = ::send(fd, outbox.data() + connection->outboxSent,
                                         outbox.size() - connection->outboxSent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (count <= 0) {
                lock.unlock();
                Drop(*connection);
                return;
            }
            connection->outboxSent += std::size_t(count);
        }
        Release(outbox.size());
        std::string().swap(outbox);
        connection->outboxSent = 0;
        connection->hasOutbox = false;
    }

    void ReadFrom(int fd)
    {
        std::shared_ptr<Connection> connection = Find(fd);
        if (!connection)
            return;
        // A sender reading its own reply has it; the next poll leaves the socket out.
        std::unique_lock reading(connection->readMutex, std::try_to_lock);
        if (!reading)
            return;
        Deferred deferred;
        ReadAvailable(connection, deferred);
        reading.unlock();
        RunDeferred(deferred);
    }

    // Reads without waiting and handles the complete frames; the end of the connection (after
    // the frames that came before it) or a malformed frame closes it.
    void ReadAvailable(const std::shared_ptr<Connection>& connection, Deferred& deferred)
    {
        char buffer[65536];
        bool ended = false;
        std::string& received = connection->received;
        for (;;) {
            ssize_t count = ::recv(connection->fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (count > 0) {
                if (!Hold(std::size_t(count))) {
                    Close(connection, "the frames of all connections would take too much memory",
                          deferred);
                    return;
                }
                received.append(buffer, std::size_t(count));
                // A frame is held at most once in full: room for the whole of it at once, and
                // the reading stops when it is complete, to be taken before more comes in (the
                // rest stays in the socket, which polls readable again).
                if (received.size() >= 4) {
                    const std::uint32_t length = ReadBigEndian32(received.data());
                    if (length < 4 || length > kMaximumFrameSize)
                        break;  // malformed: TakeFrames closes it
                    const std::size_t whole = 4 + std::size_t(length);
                    if (received.size() >= whole)
                        break;
                    if (received.capacity() < whole)
                        received.reserve(whole);
                }
                if (std::size_t(count) < sizeof buffer)
                    break;
                continue;
            }
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                break;
            ended = true;
            break;
        }
        if (!TakeFrames(*connection, deferred))
            Close(connection, "a frame was malformed", deferred);
        else if (ended)
            Close(connection, connection->received.empty()
                                  ? nullptr : "the connection broke off in the middle of a frame",
                  deferred);
    }

    // Handles every complete frame received so far; false when one is malformed.
    bool TakeFrames(Connection& connection, Deferred& deferred)
    {
        std::string& bytes = connection.received;
        std::size_t offset = 0;
        bool good = true;
        while (bytes.size() - offset >= 4) {
            std::uint32_t length = ReadBigEndian32(bytes.data() + offset);
            if (length < 4 || length > kMaximumFrameSize) {
                good = false;
                break;
            }
            if (bytes.size() - offset - 4 < length)
                break;
            std::uint32_t flags = ReadBigEndian32(bytes.data() + offset + 4);
            AppleEvent message{typeNull, nullptr};
            OSStatus status = AEUnflattenDesc(bytes.data() + offset + 8, Size(length - 4), &message);
            offset += 4 + std::size_t(length);
            if (status != noErr || message.descriptorType != typeAppleEvent) {
                AEDisposeDesc(&message);
                good = false;
                break;
            }
            if (connection.outbound)
                TakeReply(connection, message, deferred);
            else
                TakeEvent(connection, message, flags, deferred);
        }
        bytes.erase(0, offset);
        Release(offset);
        if (bytes.empty() && bytes.capacity() > sizeof(std::string))
            std::string().swap(bytes);  // a large frame's room is not kept
        return good;
    }

    void TakeReply(Connection& connection, AppleEvent& reply, Deferred& deferred)
    {
        AEReturnID returnID = 0;
        DescType type;
        Size size;
        std::shared_ptr<PendingReply> pending;
        if (AEGetAttributePtr(&reply, keyReturnIDAttr, typeSInt32, &type, &returnID, sizeof returnID,
                              &size) == noErr) {
            std::lock_guard lock(m_mutex);
            auto found = connection.pending.find(returnID);
            if (found != connection.pending.end()) {
                pending = found->second;
                connection.pending.erase(found);
            }
        }
        if (pending)
            FinishPending(pending, &reply, noErr, connection.peerPid, deferred);
        AEDisposeDesc(&reply);  // a reply nobody waits for any more
    }

    void TakeEvent(Connection& connection, AppleEvent& event, std::uint32_t flags,
                   Deferred& deferred)
    {
        const bool wantsReply = flags & kFrameWantsReply;
        std::weak_ptr<Connection> weak = Find(connection.fd);
        std::function<void(AppleEvent&)> answered;
        if (wantsReply) {
            answered = [weak](AppleEvent& reply) {
                std::string frame;
                if (auto target = weak.lock(); target && EncodeFrame(&reply, 0, frame) == noErr)
                    WriteFrame(*target, frame);
            };
        }
        auto owned = std::make_shared<AppleEvent>(event);
        AEInitializeDesc(&event);
        const SenderRequest request{Boolean(wantsReply),
                                    InteractLevelOfSendMode(SInt32(flags & kFrameInteractionMask))};
        deferred.push_back([owned, peer = connection.peerPid, answered = std::move(answered), request] {
            Deliver(*owned, peer, &request, answered);
        });
    }

    std::shared_ptr<Connection> Find(int fd)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_connections.find(fd);
        return found == m_connections.end() ? nullptr : found->second;
    }

    void Close(const std::shared_ptr<Connection>& connection, const char* why, Deferred& deferred)
    {
        if (why)
            Log("%s (peer process %ld); connection closed", why, long(connection->peerPid));
        std::multimap<AEReturnID, std::shared_ptr<PendingReply>> pending;
        {
            std::lock_guard lock(m_mutex);
            connection->closed = true;
            m_connections.erase(connection->fd);
            if (m_inboundServed && !connection->outbound)
                ::epoll_ctl(m_serving, EPOLL_CTL_DEL, connection->fd, nullptr);
            auto cached = m_outbound.find(connection->peerPid);
            if (cached != m_outbound.end() && cached->second == connection)
                m_outbound.erase(cached);
            pending.swap(connection->pending);
        }
        ::shutdown(connection->fd, SHUT_RDWR);
        for (auto& [returnID, waiting] : pending)
            FinishPending(waiting, nullptr, connectionInvalid, connection->peerPid, deferred);
    }

    std::mutex m_mutex;
    const int m_wake;
    bool m_started = false;
    int m_listener = -1;
    bool m_closeListener = false;
    // Inbound connections are read by a serving thread, not the I/O thread: its serving set
    // (an epoll descriptor, kept once made) and the descriptor work for it comes through.
    bool m_inboundServed = false;
    int m_serving = -1;
    int m_servingWake = -1;
    // After a failed accept the listener is left out of the poll until m_acceptResumes.
    std::chrono::steady_clock::time_point m_acceptResumes{};
    std::chrono::milliseconds m_acceptPause{0};
    std::map<int, std::shared_ptr<Connection>> m_connections;
    std::map<pid_t, std::shared_ptr<Connection>> m_outbound;
};

bool FillAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

std::string FolderOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

OSStatus ConnectTo(pid_t pid, const std::string& socketPath, std::shared_ptr<Connection>& result,
                   bool& reused)
{
    Hub& hub = Hub::Shared();
    reused = true;
    if ((result = hub.CachedConnection(pid)))
        return noErr;
    reused = false;
    sockaddr_un address;
    if (!FillAddress(socketPath, address))
        return procNotFound;
    if (!IsPrivateFolder(FolderOf(socketPath))) {
        Log("%s: the socket of process %ld is not in a private folder; not used", "send", pid);
        return permErr;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return ioErr;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return procNotFound;
    }
    ucred peer{};
    if (!PeerCredentials(fd, peer) || peer.uid != ::getuid()) {
        Log("%s: the socket of process %ld belongs to another user; not used", "send", pid);
        ::close(fd);
        return permErr;
    }
    LimitSendTime(fd);
    result = std::make_shared<Connection>(fd, true, peer.pid);
    hub.Add(result);
    hub.CacheConnection(pid, result);
    return noErr;
}

std::shared_ptr<Connection> LiveConnection(pid_t pid)
{
    return Hub::Shared().CachedConnection(pid);
}

OSStatus WriteFrame(Connection& connection, const std::string& frame, bool* peerWasGone)
{
    if (peerWasGone)
        *peerWasGone = false;
    // A reply never waits for its peer (see QueueReply); an event waits for its target, up to
    // the connection's send time limit.
    if (!connection.outbound)
        return Hub::Shared().QueueReply(connection, frame);
    std::unique_lock lock(connection.writeMutex);
    std::size_t sent = 0;
    while (sent < frame.size()) {
        if (connection.closed) {
            // Ended (by the I/O thread seeing its peer go) before this frame began: the same as
            // a peer found gone by the write itself.
            if (peerWasGone)
                *peerWasGone = sent == 0;
            return connectionInvalid;
        }
        ssize_t count = ::send(connection.fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            if (peerWasGone)
                *peerWasGone = sent == 0 && count < 0 && (errno == EPIPE || errno == ECONNRESET);
            lock.unlock();
            Hub::Shared().Drop(connection);
            return connectionInvalid;
        }
        sent += std::size_t(count);
    }
    return noErr;
}

OSStatus ExpectReply(Connection& connection, const std::shared_ptr<PendingReply>& pending)
{
    return Hub::Shared().Expect(connection, pending);
}

bool BeginDirectRead(Connection& connection)
{
    return Hub::Shared().BeginDirectRead(connection);
}

OSStatus ReadUntilFinished(const std::shared_ptr<Connection>& connection, PendingReply& pending,
                           std::chrono::steady_clock::time_point deadline)
{
    return Hub::Shared().ReadUntilFinished(connection, pending, deadline);
}

void EndDirectRead(Connection& connection)
{
    Hub::Shared().EndDirectRead(connection);
}

void ForgetReply(Connection& connection, const std::shared_ptr<PendingReply>& pending)
{
    Hub::Shared().Forget(connection, pending);
}

OSStatus OpenListener(const std::string& socketPath)
{
    sockaddr_un address;
    if (!FillAddress(socketPath, address))
        return paramErr;
    if (!IsPrivateFolder(FolderOf(socketPath)))
        return permErr;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return ioErr;
    ::unlink(socketPath.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return ioErr;
    }
    return Hub::Shared().Listen(fd);
}

void CloseListener()
{
    Hub::Shared().StopListening();
}

int SetInboundServed(bool served, int wakeFd)
{
    return Hub::Shared().SetInboundServed(served, wakeFd);
}

void ServePending(int timeoutMs)
{
    Hub::Shared().ServePending(timeoutMs);
}

}  // namespace AETransport
