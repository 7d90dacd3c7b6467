// The generated sdef cache: the names of its files, when a file is current, writing one, and
// the test other parts of the program use to learn whether an application has a current file.

#include "languages/SDEFCache.h"

#include "CarbonCore/TryOr.h"
#include "languages/ApplicationModel.h"
#include "languages/DictionaryLoadAlert.h"

#include "services/ApplicationQueries.h"

#include "MacToolboxLib/Folders.h"

#include "Files/AtomicWrite.h"
#include "Files/FileHelpers.h"
#include "Foundation/Bundle.h"
#include "Foundation/SystemLog.h"
#include "Foundation/UserDefaults.h"

#include <QUrl>

namespace {

// FNV-1a over the path's bytes: stable from run to run and machine to machine, so a file
// written in one run is found in the next (the platform's own string hash is seeded anew in
// every process).
UInt32 PathHash(const std::string& path)
{
    UInt32 hash = 2166136261u;
    for (const char byte : path) {
        hash ^= UInt8(byte);
        hash *= 16777619u;
    }
    return hash;
}

UInt64 ModificationDate(const CFileSpec& item)
{
    return UInt64(item.GetModificationDate());
}

// The freshness rule: the cache file is not older than the application, nor than a bundle's
// executable. Any failure means not current; so does a folder in the file's place.
bool IsCurrent(const CFileSpec& cache, const CFileSpec& application)
{
    try {
        if (cache.IsFolder())
            return false;
        const UInt64 cacheDate = ModificationDate(cache);
        if (cacheDate < ModificationDate(application))
            return false;
        if (const std::shared_ptr<Foundation::Bundle> bundle = application.GetBundle()) {
            const QString executable = bundle->ExecutablePath();
            if (!executable.isEmpty()
                && cacheDate < ModificationDate(CFileSpec(QUrl::fromLocalFile(executable))))
                return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

TCLString DisplayNameOf(const CFileSpec& application)
{
    try {
        return application.GetDisplayName();
    } catch (...) {
        // Without a display name the file's own name, or none when even that cannot be read.
        return TryOr(TCLString(), [&] {
            TCLString name;
            application.GetName(name);
            return name;
        });
    }
}

}  // namespace

bool IsSDEFCacheEnabled()
{
    return Foundation::UserDefaults::standardUserDefaults().boolForKey(kPrefDictCacheSdefs);
}

TCLString MakeSDEFCacheName(const CFileSpec& application)
{
    TCLString name = GetBundleIDOrName(application);
    // The identifier comes from the application's Info.plist: a slash in it must not lead the
    // file out of the cache folder. A file name never holds one.
    for (char16_t& unit : name) {
        if (unit == u'/' || unit == u'\0')
            unit = u':';
    }
    name += u' ';
    name += QString::number(PathHash(application.GetPath()), 16).toStdU16String();
    name += u".sdef";
    return name;
}

std::optional<CFileSpec> FindCurrentSDEFCache(const CFileSpec& application,
                                              const TCLString& cacheName)
{
    // A cache that cannot be looked at is not current: the dictionary is read afresh.
    return TryOr(std::optional<CFileSpec>(), [&]() -> std::optional<CFileSpec> {
        const CFileSpec cache = GetCacheFolder().Make(cacheName);
        if (IsCurrent(cache, application))
            return cache;
        return std::nullopt;
    });
}

bool WriteSDEFCache(const CFileSpec& application, const TCLString& cacheName,
                    std::string_view text)
{
    OSErr status = noErr;
    try {
        const std::string path =
            GetCacheFolder().GetPath() + "/" + QString::fromStdU16String(cacheName).toStdString();
        status = Files::WriteFileAtomically(path, text);
    } catch (long error) {
        status = OSErr(error);
    } catch (...) {
        status = OSErr(-1);
    }
    if (status == noErr)
        return true;
    Foundation::SystemLog(QStringLiteral("Failed to cache dictionary for %1")
                              .arg(QString::fromStdU16String(DisplayNameOf(application))));
    return false;
}

bool ApplicationModel::MakeSDEFCacheSpec(const CFileSpec& application) const
{
    if (!IsSDEFCacheEnabled())
        return false;
    try {
        const TCLString name = MakeSDEFCacheName(application);
        if (!IsSDEFCacheEnabled())
            return false;
        const std::optional<CFileSpec> cache = FindCurrentSDEFCache(application, name);
        return cache && FSRefValid(&*cache);
    } catch (...) {
        return false;
    }
}

bool SDEFCacheDictionaryHost::MakeSDEFCacheSpec(const CFileSpec& application)
{
    return gApplicationModel.MakeSDEFCacheSpec(application);
}

void SDEFCacheDictionaryHost::ShowAlert(const TCLString& title, const TCLString& message,
                                        const TCLString& button)
{
    GetDictionaryLoadAlert()->Show(title, message, button);
}

namespace {

// Put in place before main runs (the host pointer is constant-initialised), so that every
// dictionary read from the cache is judged by the cache's own rule.
SDEFCacheDictionaryHost gSDEFCacheHost;
const bool gSDEFCacheHostInstalled = (Dictionary::SetHost(&gSDEFCacheHost), true);

}  // namespace
