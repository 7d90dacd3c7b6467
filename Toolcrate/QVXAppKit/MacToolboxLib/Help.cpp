#include "MacToolboxLib/Help.h"

#include "CarbonCore/MacErrors.h"
#include "Foundation/Bundle.h"
#include "Foundation/CaughtFailure.h"
#include "MacToolboxLib/FailOSErr.h"
#include "Processes/Help.h"

#include <QFile>

#include <mutex>

namespace {

std::mutex gRegisterMutex;
bool gRegistered = false;

// The book's name, after making sure it is registered; throws.
QString HelpBookName()
{
    RegisterHelpBook();
    const auto bundle = Foundation::Bundle::MainBundle();
    if (!bundle)
        throw long(fnfErr);
    const QString name = bundle->ObjectForInfoDictionaryKey(QStringLiteral("CFBundleHelpBookName")).toString();
    if (name.isEmpty())
        throw long(fnfErr);
    return name;
}

}  // namespace

void RegisterHelpBook()
{
    std::lock_guard lock(gRegisterMutex);
    if (gRegistered)
        return;
    const auto bundle = Foundation::Bundle::MainBundle();
    if (!bundle)
        throw long(fnfErr);
    FSRef location;
    const QByteArray path = QFile::encodeName(bundle->BundlePath());
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.constData()), &location, nullptr) != noErr)
        throw long(fnfErr);
    FailOSErr(AHRegisterHelpBook(&location));
    gRegistered = true;
}

void GotoHelpPage(const TCLString& pagePath, const TCLString& anchor)
{
    try {
        AHGotoPage(HelpBookName(), QString::fromStdU16String(pagePath), QString::fromStdU16String(anchor));
    } catch (...) {
        // Help that cannot be shown is not shown.
        Foundation::LogCaughtFailure(QStringLiteral("The help page could not be shown"));
    }
}

void GotoHelpPage(const TCLString& pagePath)
{
    GotoHelpPage(pagePath, gEmptyString);
}

void GotoHelpAnchor(const TCLString& anchor)
{
    try {
        AHLookupAnchor(HelpBookName(), QString::fromStdU16String(anchor));
    } catch (...) {
        Foundation::LogCaughtFailure(QStringLiteral("The help anchor could not be shown"));
    }
}

void SearchHelpBook(const TCLString& query)
{
    try {
        AHSearch(HelpBookName(), QString::fromStdU16String(query));
    } catch (...) {
        Foundation::LogCaughtFailure(QStringLiteral("The help book could not be searched"));
    }
}
