#pragma once
// What a compiled script uses, read from its stored bytes (type 'scpt'), never from its
// source: the applications it targets, each with the commands of that application's
// dictionary that it sends; the scripting additions whose commands it uses; and the events
// that no dictionary defines. The compiled format marks each application found when compiling
// with an alias record and each command with an event marker; the manifest scans the bytes for
// both and classifies every event it finds.
//
// A manifest is generated once on the main thread (callers copy the script's bytes out of the
// component under the scripting lock and release the lock first), then only read. It holds
// shared references to every dictionary it keeps a key or an entry of, so a dictionary the
// application model rebuilds meanwhile stays alive for it.

#include "dictionary/Dictionary.h"
#include "services/SmartPtr.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/TCLString.h"

#include <map>
#include <ostream>
#include <set>
#include <vector>

// An Apple event's class and ID as numbers in host order ('core' is 0x636F7265).
struct AppleEventSpec {
    UInt32 mEventClass = 0;
    UInt32 mEventID = 0;
};

struct AppleEventSpecLess {
    bool operator()(const AppleEventSpec& a, const AppleEventSpec& b) const
    {
        return a.mEventClass != b.mEventClass ? a.mEventClass < b.mEventClass : a.mEventID < b.mEventID;
    }
};

using AppleEventSpecSet = std::set<AppleEventSpec, AppleEventSpecLess>;

class Manifest {
public:
    using ApplicationMap = std::map<CFileSpec, AppleEventSpecSet>;
    // Keyed by each addition's own dictionary; the order carries no meaning.
    using ScriptingAdditionMap = std::map<aux::smart_ptr<Dictionary>, AppleEventSpecSet>;

    Manifest();
    virtual ~Manifest();
    Manifest(const Manifest&) = delete;
    Manifest& operator=(const Manifest&) = delete;

    virtual const ApplicationMap& GetApplications() const { return mApplications; }
    virtual const ScriptingAdditionMap& GetScriptingAdditions() const { return mScriptingAdditions; }
    virtual const AppleEventSpecSet& GetUnknownEvents() const { return mUnknownEvents; }
    virtual SInt32 GetBytecodeSize() const { return mBytecodeSize; }
    virtual const CFileSpec& GetFileSpec() const { return mFileSpec; }

    // Generate, then remember the script's file for the reports.
    virtual void GenerateForFile(const CFileSpec& scriptFile, const CAEDesc& scriptData,
                                 bool useApplicationDictionaries);
    // Scans the compiled script's bytes and fills the lists (it adds to what is there). Throws
    // -128 when the user stops the progress panel between the two scans.
    virtual void Generate(const CAEDesc& scriptData, bool useApplicationDictionaries);

    // The text and XML reports (UTF-8). Both throw the stream's failure as ioErr (-36) when
    // the stream went bad, so a caller never takes a short report for a whole one.
    virtual void WriteReport(std::ostream& out) const;
    virtual void WriteXML(std::ostream& out) const;

    // The record '__MF' for scripts: '__Ap' (applications as file URLs, 'furl'), '__Ad'
    // (additions as file URLs), '_8Ev' (unknown events as 8-character 'TEXT'). Throws the first
    // failure.
    virtual void GetManifestRecord(CAEDesc& out) const;

    // Lets the event scan run for the scripting additions when application dictionaries are
    // off.
    virtual void SetLoadOSAXDictionaries(bool load) { mLoadOSAXDictionaries = load; }

    // The code text of an event: the class's four characters followed by the ID's.
    static TCLString EventCodeText(const AppleEventSpec& event);
    // The first command of `dictionary` whose code is exactly the event's, or null.
    static const SDEFDictionary::EntryBase* FindCommand(SDEFDictionary* dictionary, const AppleEventSpec& event);
    // Whether the event is one of the standard events that no dictionary needs to define.
    static bool IsStandardEvent(const AppleEventSpec& event);
    // The installed scripting additions, each as a dictionary of its own whose file is the
    // addition's bundle; loaded on first need and again when an addition changed. A folder of
    // additions is listed again only when its modification time says its entries changed.
    static std::vector<aux::smart_ptr<Dictionary>> InstalledScriptingAdditions();

private:
    void ScanAliases(const UInt8* bytes, SInt32 size, bool useApplicationDictionaries,
                     std::vector<aux::smart_ptr<Dictionary>>& applicationDictionaries);
    void ScanEvents(const UInt8* bytes, SInt32 size, bool useApplicationDictionaries,
                    const std::vector<aux::smart_ptr<Dictionary>>& additions,
                    const std::vector<aux::smart_ptr<Dictionary>>& applicationDictionaries);
    void Classify(const AppleEventSpec& event, bool useApplicationDictionaries,
                  const std::vector<aux::smart_ptr<Dictionary>>& additions,
                  const std::vector<aux::smart_ptr<Dictionary>>& applicationDictionaries);

    bool mLoadOSAXDictionaries = true;
    CFileSpec mFileSpec;
    SInt32 mBytecodeSize = 0;
    ApplicationMap mApplications;
    ScriptingAdditionMap mScriptingAdditions;
    AppleEventSpecSet mUnknownEvents;
};

// UTF-16 to UTF-8. An unpaired surrogate is written as U+FFFD.
std::ostream& operator<<(std::ostream& out, const TCLString& text);
// The text as an XML attribute value or element text: the five entities for the characters
// that need them, U+FFFD for characters XML does not allow (controls other than tab, line
// feed and carriage return, unpaired surrogates), UTF-8 for everything else.
void WriteXMLEscaped(std::ostream& out, const TCLString& text);
