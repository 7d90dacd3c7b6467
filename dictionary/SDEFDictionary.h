#pragma once
// SDEFDictionary: one application's scripting dictionary in memory. Suites hold commands,
// events, classes, records, value types and enumerations; those hold properties,
// parameters, enumerators, elements and responds-to declarations. The dictionary owns every
// entry (its registry `mAllEntries`); maps, caches and entries only refer to each other.
//
// Names are kept in case-blind maps (`CaseBlindLess`). Reading never fails because of the
// content of a dictionary: each problem becomes an error report (`ErrorReport`), and only an
// XInclude element ends a read. The entry classes live in SDEFEntries.h.

#include "dictionary/XMLCopyProcessor.h"
#include "dictionary/XMLParser.h"
#include "dictionary/DictionaryFileAlias.h"

#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/TCLString.h"

#include "AppleEvents/AEDataModel.h"
#include "CarbonCore/MacTypes.h"

#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <vector>

class SDEFDictionary {
public:
    // Orders names with a to z folded onto A to Z (every other unit by value), a prefix
    // before the longer name.
    struct CaseBlindLess {
        bool operator()(const TCLString& a, const TCLString& b) const;
    };

    class BaseXMLProcessor;
    class EntryBase;
    class GCEntryBase;
    class ContainedEntryBase;
    class SuiteEntry;
    class DataTypeEntry;
    class RecordEntry;
    class ClassEntry;
    class ValueTypeEntry;
    class EnumerationEntry;
    class EnumeratorEntry;
    class CommandEntry;
    class EventEntry;
    class TypedEntryBase;
    class PropertyEntry;
    class ParameterEntry;
    class DirectParameterEntry;
    template <class Map>
    class AggrregateEntry;
    class ClassElement;      // ClassEntry::Element
    class ClassRespondsTo;   // ClassEntry::RespondsTo
    class DictionaryXMLProc;
    class CopyXMLProcessor;
    class IBrowser;
    template <class Map>
    class EntryBrowser;
    class SuiteBrowser;
    class DictionaryBrowser;

    enum IconType {
        kNoIcon = 0,
        kSuiteIcon = 1,
        kClassIcon = 2,
        kRecordIcon = 3,
        kTypeIcon = 4,
        kEnumerationIcon = 5,
        kEnumeratorIcon = 6,
        kCommandIcon = 7,
        kFunctionIcon = 8,
        kEventIcon = 9,
        kParameterIcon = 10,
        kPropertyIcon = 11,
        // A scripting addition shows the folder domain it was loaded from; the values are the
        // domains' own codes.
        kSystemDomainIcon = -32766,
        kLocalDomainIcon = -32765,
        kNetworkDomainIcon = -32764,
        kUserDomainIcon = -32763,
    };

    // Relevance of a search hit; higher is more relevant.
    enum SearchRank {
        kNoMatch = 0,
        kRankLowest = 1,
        kRankLow = 2,
        kRankMedium = 3,
        kRankHigh = 4,
        kRankExact = 5,
    };

    enum SearchOptions : UInt32 {
        kSearchSuites = 0x0001,
        kSearchClasses = 0x0002,
        kSearchEvents = 0x0004,
        kSearchCommands = 0x0008,
        kSearchTypes = 0x0010,
        kSearchRecords = 0x0020,
        kSearchEnumerations = 0x0040,
        kSearchNames = 0x0100,
        kSearchDescriptions = 0x0200,
        kSearchSynonyms = 0x0400,
        kSearchCodes = 0x0800,
        kMatchExact = 0x1000,
        kMatchContains = 0x2000,
        kMatchBeginsWith = 0x4000,
        kMatchEndsWith = 0x8000,
    };
    using SearchResults = std::map<const EntryBase*, SearchRank>;

    // What the sdef writer puts into its output; passed down unchanged to everything written
    // inside an element.
    enum XMLOutputFlags : UInt32 {
        kXMLIntercapsName = 0x001,     // an "intercapsName" attribute beside each name
        kXMLExtensions = 0x002,        // "tl-see-also" elements, "tl-event" attributes
        kXMLCrossReferences = 0x004,   // where-used, responders, subclasses, declaring classes
        kXMLInherited = 0x008,         // classes list inherited members as well
        kXMLNoDocumentation = 0x020,
        kXMLNoDescription = 0x040,
        kXMLAllHidden = 0x080,         // every entry and class element marked hidden
        kXMLCompact = 0x100,           // no "inline", no "accessor", no "tl-event"
        kXMLPlainElements = 0x200,     // class elements always as "element"
        kXMLPageOutput = 0x20F,        // what the dictionary pages are made from
    };
    // The writer's output: 16-bit code units.
    using XMLStream = std::basic_ostream<char16_t>;

    // Report codes; 10 and 11 share their name.
    enum ErrorCode : SInt32 {
        kSDEFError_InvalidHiddenAttributeValue = 0,
        kSDEFError_InvalidHiddenAttributeCase = 1,
        kSDEFError_InvalidOptionalAttributeValue = 2,
        kSDEFError_InvalidOptionalAttributeCase = 3,
        kSDEFError_InvalidAccessAttributeValue = 4,
        kSDEFError_InvalidElementStyleAttributeValue = 5,
        kSDEFError_InvalidElementStyleAttributeCase = 6,
        kSDEFError_InvalidElementPlacement = 7,
        kSDEFError_RequiredAttributeMissing = 8,
        kSDEFError_UnexpectedElement = 9,
        // Named kSDEFError_UnsupportedFeature too; made for a command code text too short to
        // hold an event class and an event ID.
        kSDEFError_UnsupportedCodeText = 10,
        kSDEFError_UnsupportedFeature = 11,
        kError_UndefinedSuperclass = 12,
        kError_MultipleSuperclasses = 13,
        kError_CircularInheritance = 14,
        kError_SuperclassIsNotAClass = 15,
        kError_ElementIsNotAClass = 16,
        kError_UndefinedElement = 17,
        kError_UndefinedType = 18,
        kError_TypeNotSpecified = 19,
        kError_UndefinedRespondsTo = 20,
        kError_RespondsToNotACommandOrEvent = 21,
        kError_UnusedDataType = 22,
        kError_UnreachableClass = 23,
        kError_UnnamedEntry = 24,
        kError_InvalidIdentifier = 25,
        kError_DescriptionMissing = 26,
        kError_SynonymCollision = 27,
        kError_ExtendsUndefinedClass = 28,
        kError_UndefinedSeeAlsoReference = 29,
        kError_SeeAlsoNotUnique = 30,
        kError_NameHasMultipleAECodes = 31,
        kError_ConflictingAECodeDefinitions = 32,
    };

    class Synonym {
    public:
        Synonym(TCLString name, FourCharCode code) : mName(std::move(name)), mCode(code) {}
        virtual ~Synonym() = default;
        Synonym(const Synonym&) = default;
        Synonym& operator=(const Synonym&) = default;
        TCLString GetName() const { return mName; }
        FourCharCode GetCode() const { return mCode; }

        TCLString mName;
        FourCharCode mCode;
    };

    // How a type is used by a typed entry or a command result.
    struct TypeRefOptions {
        bool mList = false;
        bool mSingle = false;
    };

    struct ErrorReport {
        const EntryBase* mEntry = nullptr;
        SInt32 mCode = 0;
        TCLString mText;
        const ClassElement* mElement = nullptr;
        const ClassRespondsTo* mRespondsTo = nullptr;
    };

    class Exception {
    public:
        explicit Exception(SDEFDictionary* dictionary) : mDictionary(dictionary) {}
        virtual ~Exception() = default;
        SDEFDictionary* mDictionary;
    };
    // Thrown by the report of an XInclude element: the read ends there.
    class XIncludeException : public Exception {
    public:
        using Exception::Exception;
    };

    template <class T>
    using NameMap = std::map<TCLString, T*, CaseBlindLess>;
    template <class T>
    using NameMultimap = std::multimap<TCLString, T*, CaseBlindLess>;
    using NameSet = std::set<TCLString, CaseBlindLess>;
    using EntrySet = std::set<EntryBase*>;

    SDEFDictionary();
    virtual ~SDEFDictionary();
    SDEFDictionary(const SDEFDictionary&) = delete;
    SDEFDictionary(SDEFDictionary&&) = delete;
    SDEFDictionary& operator=(const SDEFDictionary&) = delete;

    // --- Reading ------------------------------------------------------------------------------

    // A file that cannot be opened is skipped and leaves the dictionary unchanged; a FIFO, a
    // device or a file larger than any scripting definition throws notAFileErr or
    // fsDataTooBigErr without a byte of it read.
    virtual void Read(const CFileSpec& file);
    // Throws the status of making a file reference of the path.
    virtual void Read(const char* path);
    // Throws QVX::XML::Exception for malformed XML and QVX::XML::AbortedException when the
    // read was ended (an XInclude element); entries read so far stay.
    virtual void ParseStream(std::istream& stream);
    // Records the file (alias, newest date, creator flags), then parses the stream.
    virtual void SetFile(std::istream& stream, const CFileSpec& file);

    // --- Contents -----------------------------------------------------------------------------

    // The first column of the dictionary's browser: its suites and each kind of entry.
    virtual IBrowser* GetRootBrowser() const;
    virtual const std::vector<ErrorReport>* Validate();
    virtual const NameMap<ClassEntry>& GetClasses() const { return mClasses; }
    virtual const NameMap<SuiteEntry>& GetSuites() const { return mSuites; }
    virtual const NameMultimap<CommandEntry>& GetCommands() const { return mCommands; }
    virtual const NameMultimap<EventEntry>& GetEvents() const { return mEvents; }
    virtual const NameMap<RecordEntry>& GetRecords() const { return mRecords; }
    virtual const NameMap<ValueTypeEntry>& GetTypes() const { return mTypes; }
    virtual const NameMap<EnumerationEntry>& GetEnumerations() const { return mEnumerations; }
    virtual const EntrySet& GetAllEntries() const { return mAllEntries; }
    virtual ClassEntry* GetApplicationClass();
    virtual CFileSpec GetFileSpec() const;
    virtual const DictionaryFileAlias& GetFileAlias() const { return mFileAlias; }
    virtual bool IsFinder() const { return mIsFinder; }
    virtual bool IsSystemEvents() const { return mIsSystemEvents; }
    virtual bool IsScriptingAddition() const { return false; }
    virtual TCLString GetTitle() const { return mTitle; }
    virtual bool ShouldShowExplorer() const { return mShouldShowExplorer; }
    virtual bool IsOutOfDate();
    virtual NameSet GetContainerClassNames();
    virtual NameSet GetClassNames();

    // --- Creators (used by the reader) ----------------------------------------------------------

    virtual SuiteEntry* FindOrCreateSuite(const TCLString& name);
    virtual ClassEntry* FindOrCreateClass(const TCLString& name, SuiteEntry* suite);
    virtual RecordEntry* FindOrCreateRecord(const TCLString& name, SuiteEntry* suite);
    virtual ValueTypeEntry* FindOrCreateType(const TCLString& name, SuiteEntry* suite);
    virtual EnumerationEntry* FindOrCreateEnumeration(const TCLString& name, SuiteEntry* suite);
    virtual CommandEntry* CreateCommand(const TCLString& name, SuiteEntry* suite);
    virtual EventEntry* CreateEvent(const TCLString& name, SuiteEntry* suite);
    virtual void AddSynonymEntry(const TCLString& name, EntryBase* entry);

    // --- Options ---------------------------------------------------------------------------------

    virtual bool ShowSynonymsInBrowser() const { return mShowSynonymsInBrowser; }
    virtual void SetShowSynonymsInBrowser(bool value);
    virtual bool ShowHiddenInBrowser() const { return mShowHiddenInBrowser; }
    virtual void SetShowHiddenInBrowser(bool value);
    virtual bool StrictSDEFInterpretation() const { return mStrictSDEFInterpretation; }
    virtual void SetStrictSDEFInterpretation(bool value);
    virtual bool ReportHarmlessErrors() const { return mReportHarmlessErrors; }
    virtual void SetReportHarmlessErrors(bool value);
    // Empties the rows every browser has computed and the cached XML of every entry.
    virtual void ResetBrowserCaches();

    virtual void SetDocumentation(const TCLString& text) { mDocumentation = text; }
    virtual TCLString GetDocumentation() const { return mDocumentation; }
    virtual OSType GetSignature() const;
    virtual TCLString GetSignatureString() const;
    virtual TCLString GetBundleID() const;

    // Registers an entry with the dictionary, which owns it from then on.
    virtual void AddEntry(EntryBase* entry);
    // Makes an entry and registers it; nothing is registered when making it fails.
    template <class Entry, class... Args>
    Entry* NewEntry(Args&&... args);
    virtual FourCharCode GetDescClassCode(const AEDesc& descriptor);

    // --- Look-ups (null when nothing matches) -------------------------------------------------

    virtual EntryBase* FindCommandByName(const TCLString& name);
    virtual EntryBase* FindCommandInSuite(const TCLString& name, const TCLString& suiteName);
    virtual DataTypeEntry* FindTypeByName(const TCLString& name);
    virtual DataTypeEntry* FindTypeByCode(FourCharCode code);
    virtual RecordEntry* FindRecordByName(const TCLString& name);
    virtual RecordEntry* FindRecordByCode(FourCharCode code);
    virtual EnumerationEntry* FindEnumerationByName(const TCLString& name);
    virtual EnumerationEntry* FindEnumerationByCode(FourCharCode code);
    virtual ClassEntry* FindClassByName(const TCLString& name);
    virtual ClassEntry* FindClassByCode(FourCharCode code);
    virtual SuiteEntry* FindSuiteByCode(FourCharCode code);
    virtual SuiteEntry* FindSuiteByName(const TCLString& name);

    virtual void Search(UInt32 options, const TCLString& text, SearchResults& results);

    // --- Error reports ----------------------------------------------------------------------

    // Code 11 (an XInclude element) throws XIncludeException after recording the report.
    void AddError(const EntryBase* entry, SInt32 code, const TCLString& text);
    void AddError(const EntryBase* entry, const ClassElement* element, SInt32 code,
                  const TCLString& text);
    void AddError(const EntryBase* entry, const ClassRespondsTo* respondsTo, SInt32 code,
                  const TCLString& text);
    bool IsErrorReportable(SInt32 code) const;
    static TCLString GetErrorName(const ErrorReport& report);
    const std::vector<ErrorReport>& GetErrors() const { return mErrors; }

    // --- Codes -------------------------------------------------------------------------------

    // The four-character code of a code text: "0x" followed by hexadecimal digits, else the
    // text's first four Mac OS Roman bytes (fewer are not padded). An empty text gives this
    // dictionary's next number 0, 1, 2, ...
    FourCharCode StringToCode(const TCLString& text);
    // The same without the counter: an empty text gives 0.
    static FourCharCode StringToCodeText(const TCLString& text);

    // The events that scripts handle.
    static bool IsHandlerEvent(FourCharCode eventClass, FourCharCode eventID);

protected:
    friend class DictionaryXMLProc;

    template <class Entry, class Map>
    Entry* FindOrCreate(Map& map, const TCLString& name, SuiteEntry* suite);
    friend class DataTypeEntry;
    // Fills the referrers of every data type (DataTypeEntry::GetReferrers) in one pass.
    void CollectReferrers();

    DictionaryFileAlias mFileAlias;
    UInt64 mModificationDate = 0;
    // The parts of the dictionary's bundle it was read from (Info.plist, the resources folder,
    // the executable, the sdef), as found when it was read: the out-of-date check dates these
    // without reading the bundle's Info.plist again; a changed Info.plist is a later date itself.
    std::vector<QString> mBundlePartPaths;
    bool mShowSynonymsInBrowser = true;
    bool mShowHiddenInBrowser = false;
    bool mChecked = false;
    bool mValidated = false;
    bool mStrictSDEFInterpretation = false;
    bool mReportHarmlessErrors = false;
    bool mIsFinder = false;
    bool mIsSystemEvents = false;
    bool mShouldShowExplorer = true;
    ClassEntry* mApplicationClass = nullptr;
    TCLString mDocumentation;
    TCLString mTitle;
    NameMap<SuiteEntry> mSuites;
    NameMultimap<CommandEntry> mCommands;
    NameMultimap<EventEntry> mEvents;
    NameMap<ClassEntry> mClasses;
    NameMap<RecordEntry> mRecords;
    NameMap<ValueTypeEntry> mTypes;
    NameMap<EnumerationEntry> mEnumerations;
    NameMultimap<EntryBase> mSynonymIndex;
    std::unique_ptr<SuiteBrowser> mSuitesBrowser;
    std::unique_ptr<EntryBrowser<NameMultimap<CommandEntry>>> mCommandsBrowser;
    std::unique_ptr<EntryBrowser<NameMultimap<EventEntry>>> mEventsBrowser;
    std::unique_ptr<EntryBrowser<NameMap<ClassEntry>>> mClassesBrowser;
    std::unique_ptr<EntryBrowser<NameMap<RecordEntry>>> mRecordsBrowser;
    std::unique_ptr<EntryBrowser<NameMap<ValueTypeEntry>>> mTypesBrowser;
    std::unique_ptr<EntryBrowser<NameMap<EnumerationEntry>>> mEnumerationsBrowser;
    EntrySet mAllEntries;
    std::vector<EntryBase*> mCreationOrder;   // the registry in the order entries were made
    std::unique_ptr<DictionaryBrowser> mRootBrowser;
    std::vector<ErrorReport> mErrors;
    std::vector<ErrorReport> mReportedErrors;
    FourCharCode mNextEmptyCode = 0;          // numbers handed out for empty code texts

private:
    void RunChecks();
};

// The sdef an application bundle names in its "OSAScriptingDefinition"; false when it names
// none, names "dynamic" (made at run time), or anything on the way fails.
bool FindBundleSdef(const CFileSpec& application, FSRef* result);

// The text of the sdef `sdef` of the bundle `application`, read under the rule every reader of a
// bundle's files keeps (Files/BundleFiles.h): it lies inside the bundle, links resolved, is a
// regular file and is no larger than a scripting definition can be. Otherwise the status:
// fnfErr when it is missing, permErr outside the bundle, notAFileErr, fsDataTooBigErr.
OSStatus ReadBundleSdef(const CFileSpec& application, const FSRef& sdef, std::string& text);
