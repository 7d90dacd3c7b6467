// The recorded main thread, and the route of Apple events to its event loop.

#include "MacToolboxLib/MainThread.h"

#include "AppleEvents/AEReceive.h"
#include "Foundation/MainThread.h"

#include <QThread>

#include <atomic>

namespace {

std::atomic<QThread*> sMainThread{nullptr};

}  // namespace

void SetMainThread()
{
    sMainThread = QThread::currentThread();
    Foundation::SetMainThread();
    AESetMainThreadDispatcher([](std::function<void()> work) {
        Foundation::PerformOnMainThread(std::move(work), false);
    });
}

QThread* GetMainThread()
{
    return sMainThread;
}

bool IsOnMainThread()
{
    QThread* main = GetMainThread();
    return main != nullptr ? QThread::currentThread() == main : Foundation::IsMainThread();
}
