#pragma once
// Helpers for the tests of handlers and sending: handlers installed for the scope of a test,
// events built in one line, and a main-thread queue that the test pumps itself.

#include "AETestSupport.h"

#include "AppleEvents/AEHandlers.h"
#include "AppleEvents/AEReceive.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace aetest {

constexpr FourCharCode kTestClass = FOUR_CHAR_CODE("test");

// A handler installed until the end of the scope.
class ScopedHandler {
public:
    ScopedHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandlerUPP handler,
                  SRefCon refcon = nullptr, bool system = false)
        : m_class(eventClass), m_id(eventID), m_handler(handler), m_system(system)
    {
        AEInstallEventHandler(eventClass, eventID, handler, refcon, system);
    }
    ~ScopedHandler() { AERemoveEventHandler(m_class, m_id, m_handler, m_system); }
    ScopedHandler(const ScopedHandler&) = delete;
    ScopedHandler& operator=(const ScopedHandler&) = delete;

private:
    AEEventClass m_class;
    AEEventID m_id;
    AEEventHandlerUPP m_handler;
    bool m_system;
};

// An event of the class and ID for the address (none: the current process).
inline Desc MakeEvent(AEEventClass eventClass, AEEventID eventID, const AEDesc* address = nullptr)
{
    Desc event;
    AECreateAppleEvent(eventClass, eventID, address, kAutoGenerateReturnID, kAnyTransactionID,
                       &event);
    return event;
}

inline Desc MakeAddress(DescType type, const void* bytes, Size size)
{
    Desc address;
    AECreateDesc(type, bytes, size, &address);
    return address;
}

inline SInt32 LongParam(const AEDesc* event, AEKeyword keyword, OSErr* err = nullptr)
{
    SInt32 value = 0;
    DescType type;
    Size size;
    OSErr status = AEGetParamPtr(event, keyword, typeSInt32, &type, &value, sizeof value, &size);
    if (err)
        *err = status;
    return value;
}

// The test's main thread: work posted by the Apple-event layer waits here until Pump runs it.
// The queue is shared with the dispatcher, which the layer may still be calling as the test
// ends.
class MainQueue {
public:
    MainQueue() : m_state(std::make_shared<State>())
    {
        AESetMainThreadDispatcher([state = m_state](std::function<void()> work) {
            std::lock_guard lock(state->mutex);
            state->work.push_back(std::move(work));
            state->changed.notify_all();
        });
    }
    ~MainQueue()
    {
        AESetMainThreadDispatcher({});
        Pump([] { return true; });
    }
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;

    // Runs posted work until `done` answers true (checked between pieces of work), or the
    // limit passes; true when `done` was met.
    bool Pump(const std::function<bool()>& done,
              std::chrono::seconds limit = std::chrono::seconds(30))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(m_state->mutex);
                if (m_state->work.empty()) {
                    if (done())
                        return true;
                    if (std::chrono::steady_clock::now() >= deadline)
                        return false;
                    m_state->changed.wait_for(lock, std::chrono::milliseconds(10));
                    continue;
                }
                work = std::move(m_state->work.front());
                m_state->work.pop_front();
            }
            work();
        }
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::function<void()>> work;
    };
    std::shared_ptr<State> m_state;
};

}  // namespace aetest
