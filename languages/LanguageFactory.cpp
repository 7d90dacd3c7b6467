/*
 * Picks the concrete language class from the component's subtype, hands all the arguments on
 * unchanged, and records the new object in a process-wide list before returning it.
 */
#include "languages/LanguageFactory.h"

#include "languages/CAppleTraceleafLanguage.h"
#include "languages/CJavaScriptLanguage.h"
#include "languages/COSAComponent.h"
#include "languages/DebuggerComponentCalls.h"

#include <mutex>
#include <vector>

namespace {

// A plain language: the base class with nothing added (its destructor is not public).
class GenericLanguage final : public COSALanguage {
public:
    using COSALanguage::COSALanguage;
};

void KeepForever(COSALanguage* language)
{
    static std::mutex mutex;
    // The vector is itself on the heap and never deleted, so no destructor runs on it at exit and
    // the languages stay reachable until the process ends.
    static auto* all = new std::vector<COSALanguage*>;
    std::lock_guard lock(mutex);
    all->push_back(language);
}

}  // namespace

COSALanguage* MakeLanguage(const TCLString& name, UInt32 flags, Component component, OSType subtype, SInt32 version)
{
    COSALanguage* language = nullptr;
    switch (subtype) {
    case kDebuggingAppleScriptSubtype:
        language = new CAppleTraceleafLanguage(name, flags, component, subtype, version);
        break;
    case kAppleScriptSubtype:
        language = new CAppleScriptLanguage(name, flags, component, subtype, version);
        break;
    case kJavaScriptSubtype:
        language = new CJavaScriptLanguage(name, flags, component, subtype, version);
        break;
    default:
        language = new GenericLanguage(name, flags, component, subtype, version);
        break;
    }
    // The list holds the same pointer the caller gets, so the caller must not delete it.
    KeepForever(language);
    return language;
}
