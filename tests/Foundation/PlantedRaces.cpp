// Races planted where our code hands work between threads, for the ThreadSanitizer build to
// find (PlantedRaceTests.cpp runs this program and reads its reports). Each case but the last two
// bumps one plain int from two threads with nothing ordering the bumps; the last two hand
// work from a worker to the main thread the way the program does, which must stay unreported.
//
//   PlantedRaces queued-lambda | lambda-slot | main-thread-work | main-thread-hand-off
//                | main-thread-hand-off-unjoined

#include "Foundation/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

// Named so that a report shows which memory it is about.
int gPlantedRaceCounter = 0;

namespace {

constexpr int kBumps = 100000;

void Bump()
{
    for (int i = 0; i < kBumps; ++i)
        ++gPlantedRaceCounter;
}

class Bumper final : public QObject {
    Q_OBJECT
signals:
    void bump();
};

// A lambda queued to the main thread's event loop with QMetaObject::invokeMethod, while the
// worker that queued it goes on bumping.
void QueuedLambda()
{
    std::thread worker([] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                Bump();
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
        Bump();
    });
    QCoreApplication::exec();
    worker.join();
}

// A lambda connected to a signal that a worker and the main thread emit at once.
void LambdaSlot()
{
    Bumper bumper;
    QObject::connect(&bumper, &Bumper::bump, [] { Bump(); });
    std::thread worker([&bumper] { emit bumper.bump(); });
    emit bumper.bump();
    worker.join();
}

// Work handed to the main thread through the program's own hand-off, while the worker that
// handed it goes on bumping. The work waits until the worker is past the hand-off (through a
// flag the checker takes for no ordering): run sooner, the worker letting go of its share of
// the call after the main thread would order the main thread's bumps before the worker's.
void MainThreadWork()
{
    static std::atomic<bool> workerPastHandOff{false};
    std::thread worker([] {
        Foundation::PerformOnMainThread(
            [] {
                while (!workerPastHandOff.load(std::memory_order_relaxed))
                    std::this_thread::yield();
                Bump();
                QCoreApplication::quit();
            },
            false);
        workerPastHandOff.store(true, std::memory_order_relaxed);
        Bump();
    });
    QCoreApplication::exec();
    worker.join();
}

// The worker bumps, then hands work that bumps on to the main thread and waits for it, then
// bumps again: every bump is ordered by the hand-off.
void MainThreadHandOff()
{
    std::thread worker([] {
        Bump();
        Foundation::PerformOnMainThread(Bump, true);
        Bump();
        Foundation::PerformOnMainThread(QCoreApplication::quit, false);
    });
    QCoreApplication::exec();
    worker.join();
}

// A worker that is never joined hands work to the main thread, which destroys the application
// before its event loop ever runs the work (it learns of the hand-off only through a flag the
// checker takes for no ordering, as a reply on a socket may be): what the first hand-off set up
// from the worker is torn down on the main thread with nothing ordering the two, and must stay
// unreported.
void MainThreadHandOffFromAThreadNeverJoined()
{
    static std::atomic<bool> handedOver{false};
    std::thread([] {
        Foundation::PerformOnMainThread([] {}, false);
        handedOver.store(true, std::memory_order_relaxed);
    }).detach();
    while (!handedOver.load(std::memory_order_relaxed))
        std::this_thread::yield();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Foundation::SetMainThread();
    const char* name = argc > 1 ? argv[1] : "";
    const struct {
        const char* name;
        void (*run)();
    } cases[] = {{"queued-lambda", QueuedLambda},
                 {"lambda-slot", LambdaSlot},
                 {"main-thread-work", MainThreadWork},
                 {"main-thread-hand-off", MainThreadHandOff},
                 {"main-thread-hand-off-unjoined", MainThreadHandOffFromAThreadNeverJoined}};
    for (const auto& each : cases) {
        if (std::strcmp(each.name, name) == 0) {
            each.run();
            std::printf("%d\n", gPlantedRaceCounter);
            return 0;
        }
    }
    std::fprintf(stderr, "PlantedRaces: no case named '%s'\n", name);
    return 2;
}

#include "PlantedRaces.moc"
