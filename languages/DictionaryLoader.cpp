// ApplicationModel::LoadDictionary: one file turned into a new dictionary. The file's type and
// shape choose where its terminology comes from:
//   - an application, framework, scripting addition or other bundle: the sdef file its
//     Info.plist names, else a current file of the generated sdef cache, else the terminology
//     the AppleScript component gets from the application (converted to sdef, and cached);
//   - a file whose resources open: its 'aete' or 'aeut' resource, converted, else the file
//     itself as sdef;
//   - anything else: the file itself as sdef.
// A bundle's sdef that uses XInclude is expanded by xmllint first. The shared progress panel
// shows what happens and offers Stop; failures are reported in an alert and then thrown or
// answered with null, as the caller asks.

#include "languages/ApplicationModel.h"
#include "languages/COSAComponent.h"
#include "languages/DictionaryLoadAlert.h"
#include "languages/DictionaryLoaderTexts.h"
#include "languages/SDEFCache.h"
#include "languages/XIncludeExpansion.h"

#include "dictionary/ConvertAeteToSdef.h"
#include "dictionary/XMLProcessor.h"

#include "services/ErrorText.h"
#include "services/OSALock.h"
#include "services/SProgressDialog.h"
#include "services/ApplicationQueries.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/FailOSErr.h"
#include "MacToolboxLib/MessageTemplates.h"
#include "TCLClasses/CResFile.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "CarbonCore/TextEncodings.h"
#include "CarbonCore/TryOr.h"
#include "OSA/OSA.h"

#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>


namespace {

constexpr OSType Code(const char (&code)[5])
{
    return (OSType(UInt8(code[0])) << 24) | (OSType(UInt8(code[1])) << 16)
        | (OSType(UInt8(code[2])) << 8) | OSType(UInt8(code[3]));
}

// The program's own code for an application that offers no terminology.
constexpr long kNotScriptableErr = 1006;

// Stop was pressed in the progress panel (or the component reported the user's cancel).
struct LoadCancelled {};

// A failure that has been reported as the caller asked; `error` is what goes to a caller
// that wants failures thrown.
struct ReportedFailure {
    std::exception_ptr error;
};

struct HandleOwner {
    Handle handle = nullptr;
    ~HandleOwner()
    {
        if (handle != nullptr)
            DisposeHandle(handle);
    }
};

class DictionaryLoader {
public:
    DictionaryLoader(const CFileSpec& file, bool showAlerts, bool throwOnFailure, bool useCache)
        : mFile(file), mShowAlerts(showAlerts), mThrowOnFailure(throwOnFailure), mUseCache(useCache)
    {
    }

    Dictionary* Load();

private:
    enum class Route { Bundle, Resources, File, None };

    Route ChooseRoute(OSType type) const;
    Dictionary* LoadFromBundle();
    Dictionary* LoadThroughComponent(const std::optional<TCLString>& cacheName);
    Dictionary* LoadFromResources();
    Dictionary* LoadFromFile();
    // The common step: the dictionary of sdef text. `sdefPath` names the bundle's sdef file
    // the text came from, which can be expanded when it uses XInclude.
    Dictionary* Build(std::istream& stream, bool cached, const std::string* sdefPath);
    Dictionary* BuildExpanded(const std::string& sdefPath);
    // Reads the file itself as sdef (no expansion).
    Dictionary* ReadFileAsSdef();
    void LoadStandardTypes(Dictionary& dictionary);

    void OpenProgress();
    void SetMessage2(const char* key);
    // Lets the panel take a press of Stop; throws LoadCancelled after one.
    void RunPanel();
    // Closes the progress scope (alerts about reading come after the panel has gone).
    void CloseProgress() { mProgress.reset(); }

    void Alert(const char* titleKey, const TCLString& message) const;
    TCLString Message(const char* key) const { return ReplaceParams(DictionaryLoaderText(key), mName); }
    void AlertComponentCode(long code) const;
    void AlertXMLError(const QVX::XML::Exception& error) const;
    void AlertDamaged() const;
    // The files an sdef includes add up to more than may be read.
    void AlertTooLarge() const;
    // What a reported failure leaves: the error thrown, or no dictionary.
    Dictionary* Failed(const std::exception_ptr& error) const;

    const CFileSpec& mFile;
    const bool mShowAlerts;
    const bool mThrowOnFailure;
    const bool mUseCache;
    TCLString mName;
    std::optional<SProgressDialog> mProgress;
};

TCLString DisplayName(const CFileSpec& file)
{
    try {
        return file.GetDisplayName();
    } catch (long) {
        TCLString name;
        file.GetName(name);
        return name;
    }
}

Dictionary* DictionaryLoader::Load()
{
    // A file whose type cannot be read is no dictionary at all: thrown whatever the flags.
    OSType type = 0;
    GetFileTypeAndCreator(&mFile, &type, nullptr);
    try {
        mName = DisplayName(mFile);
        switch (ChooseRoute(type)) {
        case Route::Bundle:
            return LoadFromBundle();
        case Route::Resources:
            return LoadFromResources();
        case Route::File:
            return LoadFromFile();
        case Route::None:
            break;
        }
        // A bundle with nothing to read: reported before any panel.
        Alert("CannotReadDictionaryError", Message("CannotReadDictionaryMessage"));
        throw ReportedFailure{std::make_exception_ptr(long(fnfErr))};
    } catch (const LoadCancelled&) {
        CloseProgress();
        if (mThrowOnFailure)
            throw long(userCanceledErr);
        return nullptr;
    } catch (const ReportedFailure& failure) {
        CloseProgress();
        return Failed(failure.error);
    } catch (const QVX::XML::Exception& error) {
        CloseProgress();
        AlertXMLError(error);
        return Failed(std::current_exception());
    } catch (...) {
        CloseProgress();
        AlertDamaged();
        return Failed(std::current_exception());
    }
}

DictionaryLoader::Route DictionaryLoader::ChooseRoute(OSType type) const
{
    switch (type) {
    case Code("APPL"):
    case Code("BNDL"):
    case Code("FMWK"):
    case Code("FNDR"):
    case Code("osax"):
        return Route::Bundle;
    default:
        break;
    }
    const bool resourceType = type == Code("rsrc") || type == Code("RSRC");
    if (!resourceType && mFile.IsBundle())
        return Route::Bundle;
    if (HasResourceFork(mFile))
        return Route::Resources;
    if (mFile.IsBundle())
        return Route::None;
    return Route::File;
}

// --- Bundle route ----------------------------------------------------------------------------

Dictionary* DictionaryLoader::LoadFromBundle()
{
    OpenProgress();
    RunPanel();

    FSRef sdef;
    if (FindBundleSdef(mFile, &sdef)) {
        const std::string path = CFileSpec(sdef).GetPath();
        // Like what it includes, the sdef itself is read only from inside the application or
        // the platform's System folder: a link to a file elsewhere is refused.
        if (!XIncludeExpansion::MayRead(path, mFile.GetPath())) {
            CloseProgress();
            AlertDamaged();
            throw ReportedFailure{std::make_exception_ptr(long(errAECorruptData))};
        }
        // Only a regular file of an sdef's size: opening a pipe would wait for a writer that
        // never comes, and a huge file is no dictionary.
        std::string text;
        if (ReadBundleSdef(mFile, sdef, text) != noErr) {
            // Shown while the panel is still up.
            Alert("CannotFindScriptingDefinitionError",
                  Message("CannotFindScriptingDefinitionMessage."));
            throw ReportedFailure{std::make_exception_ptr(long(fnfErr))};
        }
        std::istringstream stream(std::move(text));
        return Build(stream, false, &path);
    }

    // A current file of the cache spares the component, which may have to launch the
    // application. Nothing that goes wrong here is a failure: the component is asked instead.
    const std::optional<TCLString> cacheName =
        TryOr(std::optional<TCLString>(), [&] { return std::optional<TCLString>(MakeSDEFCacheName(mFile)); });
    std::optional<CFileSpec> cache;
    if (cacheName && IsSDEFCacheEnabled() && mUseCache)
        cache = FindCurrentSDEFCache(mFile, *cacheName);
    if (cache) {
        std::ifstream stream;
        if (const std::string path = TryOr(std::string(), [&] { return cache->GetPath(); }); !path.empty())
            stream.open(path, std::ios::binary);
        if (stream.is_open() && stream.good())
            return Build(stream, true, nullptr);
    }
    return LoadThroughComponent(cacheName);
}

// --- Component route -------------------------------------------------------------------------

Dictionary* DictionaryLoader::LoadThroughComponent(const std::optional<TCLString>& cacheName)
{
    SetMessage2("GettingTerminology");
    RunPanel();

    std::string text;
    bool cached = false;
    {
        std::optional<SOSAThreadLocker> lock;
        CAEDesc applicationTerminology;
        CAEDesc systemTerminology;
        try {
            FSSpec spec{};
            FailOSErr(FSGetCatalogInfo(&mFile, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr));
            lock.emplace();
            const ComponentInstance component = GetAppleScriptComponent().GetComponent();
            Boolean launched = false;
            FailOSErr(OSAGetAppTerminology(component, 0, &spec, 0, &launched,
                                           &applicationTerminology));
            RunPanel();
            FailOSErr(OSAGetSysTerminology(component, 0, 0, &systemTerminology));
            SetMessage2("ConvertingToSDEF");
            RunPanel();
            std::ostringstream out;
            ConvertAeteToSdef(QString::fromStdU16String(mName).toStdString(),
                              applicationTerminology, systemTerminology, out);
            text = out.str();
            // Marked cached only once the file is really there: a dictionary marked cached
            // without its file would count as out of date at every look, and each reload
            // would ask the component (and maybe launch the application) again.
            if (cacheName && IsSDEFCacheEnabled())
                cached = WriteSDEFCache(mFile, *cacheName, text);
        } catch (const LoadCancelled&) {
            throw;
        } catch (long code) {
            lock.reset();
            if (code == userCanceledErr)
                throw LoadCancelled();
            AlertComponentCode(code);
            throw ReportedFailure{std::current_exception()};
        } catch (...) {
            lock.reset();
            Alert("ErrorReadingAETEError", Message("ErrorReadingAETEMessage2"));
            throw ReportedFailure{std::current_exception()};
        }
    }
    std::istringstream stream(text);
    return Build(stream, cached, nullptr);
}

// --- Resource route --------------------------------------------------------------------------

Dictionary* DictionaryLoader::LoadFromResources()
{
    OpenProgress();
    SetMessage2("ReadingAETEResource");
    RunPanel();

    CResFile resources;
    resources.Specify(mFile, false);
    resources.Open(fsRdPerm);
    HandleOwner resource;
    bool isAete = true;
    resource.handle = resources.RetrieveResource(Code("aete"), short(0), nullptr, nullptr);
    if (resource.handle == nullptr) {
        isAete = false;
        resource.handle = resources.RetrieveResource(Code("aeut"), short(0), nullptr, nullptr);
    }
    if (resource.handle == nullptr) {
        resources.Close();
        return ReadFileAsSdef();
    }

    std::string text;
    {
        // An 'aeut' (a component's own terminology) has the same layout.
        CAEDesc terminology;
        terminology.Set(Code("aete"), resource.handle);
        SetMessage2("ConvertingToSDEF");
        RunPanel();
        std::ostringstream out;
        ConvertAeteToSdef(QString::fromStdU16String(mName).toStdString(), terminology, CAEDesc(),
                          out);
        text = out.str();
    }
    SetMessage2("PreparingToDisplayDictionary");
    RunPanel();
    auto dictionary = std::make_unique<Dictionary>();
    std::istringstream stream(text);
    dictionary->SetFile(stream, mFile);
    if (isAete)
        LoadStandardTypes(*dictionary);
    resources.Close();
    CloseProgress();
    return dictionary.release();
}

// --- File route ------------------------------------------------------------------------------

Dictionary* DictionaryLoader::LoadFromFile()
{
    OpenProgress();
    return ReadFileAsSdef();
}

Dictionary* DictionaryLoader::ReadFileAsSdef()
{
    SetMessage2("PreparingToDisplayDictionary");
    auto dictionary = std::make_unique<Dictionary>();
    dictionary->Read(mFile);
    LoadStandardTypes(*dictionary);
    CloseProgress();
    return dictionary.release();
}

// --- Building from sdef text -----------------------------------------------------------------

Dictionary* DictionaryLoader::Build(std::istream& stream, bool cached, const std::string* sdefPath)
{
    SetMessage2("PreparingToDisplayDictionary");
    auto dictionary = std::make_unique<Dictionary>();
    try {
        dictionary->SetFile(stream, mFile);
    } catch (const QVX::XML::AbortedException&) {
        // The reader stops at an XInclude element; only a bundle's own sdef file can be
        // expanded, text from anywhere else is damaged.
        if (sdefPath == nullptr)
            throw;
        dictionary.reset();
        return BuildExpanded(*sdefPath);
    }
    LoadStandardTypes(*dictionary);
    dictionary->SetCached(cached);
    CloseProgress();
    return dictionary.release();
}

Dictionary* DictionaryLoader::BuildExpanded(const std::string& sdefPath)
{
    SetMessage2("ProcessingXInclude");
    std::optional<XIncludeExpansion> expansion;
    try {
        expansion.emplace(sdefPath, mFile.GetPath());
    } catch (const XIncludeExpansion::TooLarge&) {
        CloseProgress();
        AlertTooLarge();
        throw ReportedFailure{std::make_exception_ptr(long(errAECorruptData))};
    }
    SetMessage2("PreparingToDisplayDictionary");
    auto dictionary = std::make_unique<Dictionary>();
    std::exception_ptr parseError;
    try {
        dictionary->SetFile(expansion->Output(), mFile);
    } catch (...) {
        parseError = std::current_exception();
    }
    // What xmllint wrote counts only when it ended well: after a failed inclusion its output
    // lacks the included part, or is empty.
    if (!expansion->Finish()) {
        CloseProgress();
        if (expansion->WasTooLarge()) {
            AlertTooLarge();
            throw ReportedFailure{std::make_exception_ptr(long(errAECorruptData))};
        }
        AlertDamaged();
        throw ReportedFailure{parseError ? parseError
                                         : std::make_exception_ptr(long(errAECorruptData))};
    }
    if (parseError)
        std::rethrow_exception(parseError);
    LoadStandardTypes(*dictionary);
    dictionary->SetCached(false);
    CloseProgress();
    return dictionary.release();
}

void DictionaryLoader::LoadStandardTypes(Dictionary& dictionary)
{
    try {
        dictionary.LoadStandardTypes();
    } catch (const QVX::XML::Exception&) {
        // The dictionary has already shown its own alert about the built-in types.
        throw ReportedFailure{std::current_exception()};
    }
}

// --- Progress and alerts ---------------------------------------------------------------------

void DictionaryLoader::OpenProgress()
{
    mProgress.emplace(DictionaryLoaderText("LoadDictionary"));
    mProgress->SetMessage1(Message("LoadingAppDictionary"));
}

void DictionaryLoader::SetMessage2(const char* key)
{
    if (mProgress)
        mProgress->SetMessage2(DictionaryLoaderText(key));
}

void DictionaryLoader::RunPanel()
{
    if (!mProgress)
        return;
    mProgress->Run();
    if (mProgress->IsInterrupted())
        throw LoadCancelled();
}

void DictionaryLoader::Alert(const char* titleKey, const TCLString& message) const
{
    if (mShowAlerts)
        GetDictionaryLoadAlert()->Show(DictionaryLoaderText(titleKey), message,
                                       DictionaryLoaderText("OK"));
}

void DictionaryLoader::AlertComponentCode(long code) const
{
    // What the component answers for an application without terminology.
    const long shown = code == resNotFound || code == paramErr ? kNotScriptableErr : code;
    Alert("ErrorReadingAETEError",
          ReplaceParams(DictionaryLoaderText("ErrorReadingAETEMessage1"), mName,
                        GetErrorText(shown)));
}

void DictionaryLoader::AlertXMLError(const QVX::XML::Exception& error) const
{
    const char* text = error.message != nullptr ? error.message : "";
    Alert("ScriptingDescriptionDamagedError",
          ReplaceParams(DictionaryLoaderText("ScriptingDescriptionDamagedXMLMessage"), mName,
                        ToTCLString(text, std::strlen(text), kTextEncodingMacRoman),
                        ToTCLString(error.line), ToTCLString(error.column)));
}

void DictionaryLoader::AlertDamaged() const
{
    Alert("ScriptingDescriptionDamagedError", Message("ScriptingDescriptionDamagedUnknownMessage"));
}

void DictionaryLoader::AlertTooLarge() const
{
    Alert("ScriptingDescriptionDamagedError", Message("ScriptingDescriptionTooLargeMessage"));
}

Dictionary* DictionaryLoader::Failed(const std::exception_ptr& error) const
{
    if (mThrowOnFailure && error)
        std::rethrow_exception(error);
    return nullptr;
}

}  // namespace

Dictionary* ApplicationModel::LoadDictionary(const CFileSpec& file, bool showAlerts,
                                             bool throwOnFailure, bool useCache)
{
    DictionaryLoader loader(file, showAlerts, throwOnFailure, useCache);
    return loader.Load();
}
