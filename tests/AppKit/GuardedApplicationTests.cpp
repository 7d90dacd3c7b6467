// An exception that escapes the handling of an event goes to the application object, and the
// program goes on running.
#include "AppKit/Application.h"
#include "AppKit/GuardedApplication.h"

#include <QEvent>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

class Thrower : public QObject {
public:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("from an event");
        return QObject::event(event);
    }
};

class RecordingApplication : public AppKit::Application {
public:
    void handleRunException(std::exception_ptr error, const char* where) override
    {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            seen = std::string(where) + ": " + e.what();
        }
    }
    std::string seen;
};

}  // namespace

TEST(GuardedApplication, AnExceptionFromAnEventReachesTheApplicationObject)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "GuardedApplicationTests";
    char* argv[] = {name, nullptr};
    AppKit::GuardedApplication qt(argc, argv);
    RecordingApplication application;
    Thrower thrower;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    EXPECT_EQ(application.seen, "event: from an event");
    // Events still flow afterwards.
    application.seen.clear();
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    EXPECT_EQ(application.seen, "event: from an event");
}
