#include "CarbonCore/MacErrors.h"
#include "Processes/LaunchServices.h"
#include "Processes/ProcessesInternal.h"

#include <QStandardPaths>

#include <mutex>
#include <sys/wait.h>

namespace Processes {

namespace {

std::mutex gOpenerMutex;
SystemOpener gOpener;
SystemOpenerRefusal gRefusalHandler;

void Report(const QUrl& url, SystemOpenerFailure failure)
{
    SystemOpenerRefusal handler;
    {
        std::lock_guard lock(gOpenerMutex);
        handler = gRefusalHandler;
    }
    if (handler)
        handler(url, failure);
}

// "xdg-open <url>", found on the PATH and started without a shell. It ends with status 0
// once something took the URL; any other status means nothing did.
OSStatus DesktopOpen(const QUrl& url)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        Report(url, SystemOpenerFailure::NotInstalled);
        return kLSApplicationNotFoundErr;
    }
    const OSStatus status = Internal::Spawn(opener, {opener, url.toString(QUrl::FullyEncoded)}, {}, nullptr, [url](int status) {
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
            Report(url, SystemOpenerFailure::NoApplication);
    });
    if (status != noErr)
        Report(url, SystemOpenerFailure::NotStarted);
    return status;
}

}  // namespace

void SetSystemOpener(SystemOpener opener)
{
    std::lock_guard lock(gOpenerMutex);
    gOpener = std::move(opener);
}

void SetSystemOpenerRefusalHandler(SystemOpenerRefusal handler)
{
    std::lock_guard lock(gOpenerMutex);
    gRefusalHandler = std::move(handler);
}

OSStatus OpenWithSystemOpener(const QUrl& url)
{
    // Only absolute URLs: nothing the opener could take for one of its options.
    if (!url.isValid() || url.scheme().isEmpty())
        return paramErr;
    SystemOpener opener;
    {
        std::lock_guard lock(gOpenerMutex);
        opener = gOpener;
    }
    return opener ? opener(url) : DesktopOpen(url);
}

}  // namespace Processes
