// Races planted where our code hands work between threads, for the ThreadSanitizer build to
// find (PlantedRaceTests.cpp runs this program and reads its reports). Each case but the last
// bumps one plain int from two threads with nothing ordering the bumps; the last hands the
// int from a worker to the main thread the way the program does, which must stay unreported.
//
//   PlantedRaces queued-lambda | lambda-slot | main-thread-work | main-thread-hand-off

#include "Foundation/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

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
// handed it goes on bumping.
void MainThreadWork()
{
    std::thread worker([] {
        Foundation::PerformOnMainThread(
            [] {
                Bump();
                QCoreApplication::quit();
            },
            false);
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
                 {"main-thread-hand-off", MainThreadHandOff}};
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
