#pragma once
// The generated sdef cache: the sdef text converted from an application's classic terminology
// is kept in a file of the program's Caches folder, so that later loads of the dictionary need
// neither the scripting component nor a launch of the application. A file is current while it
// is not older than the application (nor than a bundle's executable). The switch is the user
// default "PrefDictCacheSdefs4.5", read afresh at every use.
//
// The file of an application is named "<bundle identifier or file name> <hash of its path>.sdef",
// so two copies of one application at different paths have files of their own. The cache
// folder holds nothing but these files.

#include "dictionary/Dictionary.h"

#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/TCLString.h"

#include <QString>

#include <optional>
#include <string_view>

inline const QString kPrefDictCacheSdefs = QStringLiteral("PrefDictCacheSdefs4.5");

// Whether the cache is switched on.
bool IsSDEFCacheEnabled();

// The name of the application's cache file. Throws when the application cannot be named.
TCLString MakeSDEFCacheName(const CFileSpec& application);

// The cache file named `cacheName` when it exists and is current for the application; none
// otherwise, also on any failure.
std::optional<CFileSpec> FindCurrentSDEFCache(const CFileSpec& application,
                                              const TCLString& cacheName);

// Replaces the cache file named `cacheName` with `text`: written to a temporary file in the
// cache folder and renamed into place, so a failure leaves no partial file. True once the
// file is in place; a failure is logged with the application's display name.
bool WriteSDEFCache(const CFileSpec& application, const TCLString& cacheName,
                    std::string_view text);

// The dictionaries' host as the application model completes it: the out-of-date test of a
// dictionary read from the cache asks the model whether its file is still current, and the
// dictionaries' alerts go through the loader's alert. Installed while the program runs; the
// program may install a subclass that adds its progress and its sending.
class SDEFCacheDictionaryHost : public Dictionary::Host {
public:
    bool MakeSDEFCacheSpec(const CFileSpec& application) override;
    void ShowAlert(const TCLString& title, const TCLString& message,
                   const TCLString& button) override;
};
