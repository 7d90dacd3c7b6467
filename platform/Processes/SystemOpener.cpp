#include "CarbonCore/MacErrors.h"
#include "Processes/LaunchServices.h"
#include "Processes/ProcessesInternal.h"

#include <QStandardPaths>

#include <mutex>

namespace Processes {

namespace {

std::mutex gOpenerMutex;
SystemOpener gOpener;

// "xdg-open <url>", found on the PATH and started without a shell.
OSStatus DesktopOpen(const QUrl& url)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return kLSApplicationNotFoundErr;
    return Internal::Spawn(opener, {opener, url.toString(QUrl::FullyEncoded)}, {}, nullptr);
}

}  // namespace

void SetSystemOpener(SystemOpener opener)
{
    std::lock_guard lock(gOpenerMutex);
    gOpener = std::move(opener);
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
