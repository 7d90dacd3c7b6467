// The recorded main thread, and the route of Apple events to its event loop.

#include "MacToolboxLib/MainThread.h"

#include "AppleEvents/AEReceive.h"
#include "Foundation/MainThread.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <atomic>

namespace {

std::atomic<QThread*> sMainThread{nullptr};

// Events from other processes are read by the main thread's event loop itself, as it turns,
// rather than by the listener thread, which would have to wake it for each.
void ServeAppleEventsInTheEventLoop()
{
    static QSocketNotifier* notifier = nullptr;
    const int fd = AEServeEventsOnThisThread([](std::function<void()> work) {
        Foundation::PerformOnMainThread(std::move(work), false);
    });
    if (notifier && notifier->socket() == fd)
        return;
    delete notifier;
    notifier = nullptr;
    if (fd < 0)
        return;
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, [] { AEServePending(); });
}

}  // namespace

void SetMainThread()
{
    sMainThread = QThread::currentThread();
    Foundation::SetMainThread();
    if (QCoreApplication::instance()) {
        ServeAppleEventsInTheEventLoop();
    } else {
        AESetMainThreadDispatcher([](std::function<void()> work) {
            Foundation::PerformOnMainThread(std::move(work), false);
        });
    }
}

QThread* GetMainThread()
{
    return sMainThread;
}
