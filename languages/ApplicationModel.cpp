/*
 * Implements the language lookups, the AppleScript version query and the lifetime of the registry.
 * Each GetLanguage overload calls the FindLanguage overload of the same key type and turns the
 * list's end into null, so the matching rule for a key is written once. The registry is a heap
 * object of its own, which lets the destructor choose whether the dictionaries in it are released.
 */
#include "languages/ApplicationModel.h"

#include "languages/COSAComponent.h"

#include "MacToolboxLib/TextUtilities.h"

#include <algorithm>

ApplicationModel gApplicationModel;

ApplicationModel::ApplicationModel() : mRegistry(new Registry) {}

ApplicationModel::~ApplicationModel()
{
    // At process exit the share counts of the dictionaries may be gone already, so a registry
    // that still holds dictionaries is left as it is; an empty one is freed.
    bool holdsDictionaries = bool(mRegistry->mScriptingAdditions);
    for (const auto& entry : mRegistry->mKnownApplications)
        holdsDictionaries = holdsDictionaries || bool(entry.second);
    // Applications whose dictionary was never loaded have null entries, which don't count here:
    // with three known applications and none loaded, the registry is still deleted.
    if (!holdsDictionaries)
        delete mRegistry;
}

COSALanguage* ApplicationModel::GetLanguage(OSType languageID)
{
    const auto it = FindLanguage(languageID);
    return it == mLanguages.end() ? nullptr : *it;
}

COSALanguage* ApplicationModel::GetLanguage(Component component)
{
    const auto it = FindLanguage(component);
    return it == mLanguages.end() ? nullptr : *it;
}

COSALanguage* ApplicationModel::GetLanguage(const TCLString& name)
{
    const auto it = FindLanguage(name);
    return it == mLanguages.end() ? nullptr : *it;
}

ApplicationModel::LanguageList::iterator ApplicationModel::FindLanguage(OSType languageID)
{
    return std::find_if(mLanguages.begin(), mLanguages.end(),
                        [&](COSALanguage* language) { return language->GetLanguageID() == languageID; });
}

ApplicationModel::LanguageList::iterator ApplicationModel::FindLanguage(Component component)
{
    return std::find_if(mLanguages.begin(), mLanguages.end(),
                        [&](COSALanguage* language) { return language->GetComponent() == component; });
}

ApplicationModel::LanguageList::iterator ApplicationModel::FindLanguage(const TCLString& name)
{
    // Converted once, before the search; both sides are upper-cased, so "applescript" finds
    // "AppleScript".
    const TCLString wanted = ToUppercase(name);
    return std::find_if(mLanguages.begin(), mLanguages.end(),
                        [&](COSALanguage* language) { return ToUppercase(language->GetName()) == wanted; });
}

void ApplicationModel::SetAppleScriptVersionSource(std::function<SInt32()> source)
{
    mAppleScriptVersionSource = std::move(source);
}

SInt32 ApplicationModel::AppleScriptVersion() const
{
    // An installed source replaces the component query completely; setting an empty function
    // brings the default back.
    if (mAppleScriptVersionSource)
        return mAppleScriptVersionSource();
    return GetComponentVersion(GetAppleScriptComponent().mComponent);
}
