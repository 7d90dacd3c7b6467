/*
 * Builds one dictionary out of the scripting additions found in the system, local, network and
 * user folders. Load scans each folder with a COSAXVisitor, whose ProcessFile turns an item's
 * sdef, or its converted 'aete' terms, into an AdditionEntry and hands it to AddAddition. That
 * indexes the terms in the combined maps and merges the suites by name. mLoaded owns the
 * additions, while the maps hold plain pointers into them, so the maps must be emptied first. Once
 * merged, an addition looks terms up in the combined dictionary before its own. The last part
 * reads executable headers to tell the architectures.
 */
#include "PellamKit/DictionaryViewer/ScriptingAdditionsDictionary.h"

#include "PellamKit/Application/PellamMainController.h"
#include "PellamKit/DictionaryViewer/DictionaryPages.h"

#include "dictionary/ConvertAeteToSdef.h"
#include "dictionary/SDEFEntries.h"
#include "languages/COSAComponent.h"
#include "services/OSALock.h"
#include "services/SProgressDialog.h"

#include "AppKit/Alert.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "CarbonCore/TryOr.h"
#include "Files/Folders.h"
#include "Foundation/Bundle.h"
#include "Foundation/CaughtFailure.h"
#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/DisplayNameOr.h"
#include "MacToolboxLib/FailOSErr.h"
#include "MacToolboxLib/MessageTemplates.h"
#include "OSA/OSA.h"
#include "TCLClasses/CResFile.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <sstream>

using DictionaryPages::Text;

namespace {

using Dict = SDEFDictionary;

TCLString ToTCL(const QString& text)
{
    return text.toStdU16String();
}

// Disposes of the handle at the end of the scope, also when the conversion throws.
struct HandleOwner {
    Handle handle = nullptr;
    ~HandleOwner()
    {
        if (handle != nullptr)
            DisposeHandle(handle);
    }
};

// The item's own 'aete' 0 resource (resource fork or the bundle's resource map), converted;
// empty when it has none.
std::string AeteResourceAsSdef(const CFileSpec& item, const std::string& name)
{
    CResFile resources;
    resources.Specify(item, false);
    resources.Open(fsRdPerm);
    HandleOwner resource;
    resource.handle = resources.RetrieveResource(FOUR_CHAR_CODE("aete"), short(0), nullptr, nullptr);
    std::string text;
    if (resource.handle != nullptr) {
        CAEDesc terminology;
        terminology.Set(FOUR_CHAR_CODE("aete"), resource.handle);
        std::ostringstream out;
        ConvertAeteToSdef(name, terminology, CAEDesc(), out);
        text = out.str();
    }
    resources.Close();
    return text;
}

template <class Map>
void PutReplacing(Map& map, const TCLString& name, typename Map::mapped_type entry)
{
    map[name] = entry;
}

// Keeps entries of equal name side by side, so a command defined by two additions is held twice.
// PutAll, in contrast, keeps one entry for a name.
template <class Multimap, class Source>
void InsertAll(Multimap& target, const Source& source)
{
    for (const auto& [name, entry] : source)
        target.emplace(name, entry);
}

template <class Map, class Source>
void PutAll(Map& target, const Source& source)
{
    for (const auto& [name, entry] : source) {
        // The key compares without regard to case: the entry merged last wins, under its name.
        target.erase(name);
        // Assigning through operator[] would keep the old key. After "Text" and then "text", the
        // map holds the second entry under "text".
        target.emplace(name, entry);
    }
}

}  // namespace

// --- The combined dictionary ---------------------------------------------------------------------

ScriptingAdditionsDictionary::ScriptingAdditionsDictionary()
    : mAdditionBrowser(std::make_unique<AdditionBrowser>(&mAdditions))
{
    // The root browser keeps a plain pointer to the addition browser, which therefore has to exist
    // first and be destroyed after it.
    mAdditionsRootBrowser = std::make_unique<ScriptingAdditionsBrowser>(this, mAdditionBrowser.get());
}

ScriptingAdditionsDictionary::~ScriptingAdditionsDictionary()
{
    // The merged entries belong to the additions: the combined registry only refers to them.
    mAllEntries.clear();
    // These maps have to be emptied while mLoaded still holds the additions, or they would be left
    // with pointers to freed entries.
    mClasses.clear();
    mRecords.clear();
    mTypes.clear();
    mEnumerations.clear();
    mCommands.clear();
    mEvents.clear();
    mAdditions.clear();
    // Goes before the addition browser that it points to.
    mAdditionsRootBrowser.reset();
    mAdditionBrowser.reset();
    // This frees the additions and their entries, so it comes last.
    mLoaded.clear();
}

SDEFDictionary::IBrowser* ScriptingAdditionsDictionary::GetRootBrowser() const
{
    return mAdditionsRootBrowser.get();
}

void ScriptingAdditionsDictionary::SetShowSynonymsInBrowser(bool value)
{
    // Without a change the cached rows are still right, so nothing is thrown away.
    if (value == ShowSynonymsInBrowser())
        return;
    Dictionary::SetShowSynonymsInBrowser(value);
    mAdditionBrowser->InvalidateCache();
    // Each addition is a dictionary with options of its own, which have to follow. One created
    // later copies the current values in its constructor.
    for (const auto& addition : mLoaded)
        addition->SetShowSynonymsInBrowser(value);
}

void ScriptingAdditionsDictionary::SetShowHiddenInBrowser(bool value)
{
    if (value == ShowHiddenInBrowser())
        return;
    Dictionary::SetShowHiddenInBrowser(value);
    mAdditionBrowser->InvalidateCache();
    for (const auto& addition : mLoaded)
        addition->SetShowHiddenInBrowser(value);
}

void ScriptingAdditionsDictionary::Search(UInt32 options, const TCLString& text, SearchResults& results)
{
    // The combined suites and the built-in types, then the terms of each addition.
    SDEFDictionary::Search(options, text, results);
    // The results are keyed by entry, so a term already found by the search above stays a single
    // result and takes the rank written last.
    for (const auto& addition : mLoaded)
        addition->SearchTerms(options, text, results);
}

// The order of the domains matters twice. PutAll lets the later entry win, so a class in the user
// folder replaces one of the same name from the system folder, and the position in mLoaded becomes
// the load index that the conflict check sorts by.
void ScriptingAdditionsDictionary::Load(bool interactive)
{
    SProgressDialog progress(Text("LoadOSAXen", QStringLiteral("Loading Scripting Additions")));
    // Held until the end of the method, so it covers the use of the component during all the
    // folder scans.
    SOSAThreadLocker lock;
    // Without the component additions with an sdef still load; the others need it.
    const ComponentInstance component =
        TryOr<ComponentInstance>(nullptr, [] { return PellamMainController::appleScriptComponent().GetComponent(); });
    for (const SInt32 domain : {SInt32(kSystemDomain), SInt32(kLocalDomain), SInt32(kNetworkDomain), SInt32(kUserDomain)}) {
        FSRef folderRef;
        // A domain without a folder gets no date, so GetFileSpec and IsOutOfDate pass over it.
        if (FSFindFolder(FSVolumeRefNum(domain), kScriptingAdditionsFolderType, false, &folderRef) != noErr)
            continue;
        const CFileSpec folder(folderRef);
        // The date is taken before the scan, so a change made to the folder while it is being read
        // still shows up as newer afterwards.
        mFolderDates[domain] = UInt64(folder.GetModificationDate());
        COSAXVisitor visitor(this, component, domain, interactive);
        visitor.ScanFolder(folder);
    }
    LoadStandardTypes();
}

// Takes ownership of the addition, whose terms must already have been read, because they are
// copied into the combined maps here as pointers.
void ScriptingAdditionsDictionary::AddAddition(AdditionEntry* addition)
{
    // Owned from the first line on, so the addition is freed if the code before the push_back
    // throws.
    std::unique_ptr<AdditionEntry> owned(addition);
    // An addition whose file cannot be looked up is known by its own name.
    const TCLString key = TryOr(addition->mName, [&] { return addition->GetFileSpec().GetDisplayName(); });
    mLoaded.push_back(std::move(owned));
    // A later addition of the same name takes over the name, but the earlier one stays in mLoaded,
    // and its terms stay in the combined dictionary.
    mAdditions.erase(key);
    mAdditions.emplace(key, addition);
    mAdditionBrowser->InvalidateCache();

    InsertAll(mEvents, addition->GetEvents());
    InsertAll(mCommands, addition->GetCommands());
    PutAll(mClasses, addition->GetClasses());
    PutAll(mRecords, addition->GetRecords());
    PutAll(mTypes, addition->GetTypes());
    PutAll(mEnumerations, addition->GetEnumerations());
    for (EntryBase* entry : addition->GetAllEntries()) {
        // The addition's suites are left out because MergeSuite folds their contents into suites
        // that belong to the combined dictionary.
        if (dynamic_cast<SuiteEntry*>(entry) == nullptr)
            mAllEntries.insert(entry);
    }
    for (const auto& [name, suite] : addition->GetSuites())
        MergeSuite(suite);
    // From here on the addition's Find methods ask the combined dictionary first, so this follows
    // the merging of its terms.
    addition->SetMerged();
    ResetBrowserCaches();
}

// Adds one addition's suite to the combined suite of the same name, creating that if needed.
// Commands and events pile up, while for the other kinds the entry merged last wins.
void ScriptingAdditionsDictionary::MergeSuite(SuiteEntry* suite)
{
    TCLString name = suite->mName;
    // An unnamed suite with nothing in it is dropped. Unnamed suites that do hold terms, from
    // whichever addition, share a single "Untitled Suite".
    if (name.empty()) {
        if (suite->mCommands.empty() && suite->mEvents.empty() && suite->mClasses.empty() && suite->mRecords.empty() &&
            suite->mTypes.empty() && suite->mEnumerations.empty())
            return;
        name = u"Untitled Suite";
    }
    SuiteEntry* combined = FindOrCreateSuite(name);
    // The first suite that has a description supplies it, and later ones do not overwrite it.
    if (combined->mDescription.empty())
        combined->mDescription = suite->mDescription;
    // The text and the numeric form of the code are taken from the same suite, so that they keep
    // matching.
    if (combined->mCode.empty()) {
        combined->mCode = suite->mCode;
        combined->mAECode = suite->mAECode;
    }
    InsertAll(combined->mEvents, suite->mEvents);
    InsertAll(combined->mCommands, suite->mCommands);
    PutAll(combined->mClasses, suite->mClasses);
    PutAll(combined->mRecords, suite->mRecords);
    PutAll(combined->mTypes, suite->mTypes);
    PutAll(combined->mEnumerations, suite->mEnumerations);
    combined->InvalidateCache();
}

// Looks under the key chosen by AddAddition, which is the file's display name and may differ from
// the addition's mName. The result is null when there is no such name.
ScriptingAdditionsDictionary::AdditionEntry* ScriptingAdditionsDictionary::FindAddition(const TCLString& name) const
{
    const auto found = mAdditions.find(name);
    return found == mAdditions.end() ? nullptr : found->second;
}

// Finds the addition an entry belongs to, or the addition itself when that is the entry. The
// combined dictionary's own entries, such as its merged suites, give null.
ScriptingAdditionsDictionary::AdditionEntry* ScriptingAdditionsDictionary::GetAdditionOf(const EntryBase* entry) const
{
    if (entry == nullptr)
        return nullptr;
    for (const auto& addition : mLoaded) {
        // An addition is both an entry and a dictionary, and these two bases lie at different
        // addresses. The casts pick the base that matches the pointer being compared.
        if (static_cast<const EntryBase*>(addition.get()) == entry ||
            entry->mDictionary == static_cast<const SDEFDictionary*>(addition.get()))
            return addition.get();
    }
    return nullptr;
}

// Gives the folder of the first domain, in the order of Load, that was found when loading and can
// still be found. With none left it throws fnfErr, so callers must be ready for that.
CFileSpec ScriptingAdditionsDictionary::GetFileSpec() const
{
    for (const SInt32 domain : {SInt32(kSystemDomain), SInt32(kLocalDomain), SInt32(kNetworkDomain), SInt32(kUserDomain)}) {
        FSRef folder;
        if (mFolderDates.count(domain) &&
            FSFindFolder(FSVolumeRefNum(domain), kScriptingAdditionsFolderType, false, &folder) == noErr)
            return CFileSpec(folder);
    }
    throw long(fnfErr);
}

// The position in load order, counted from 0. The combined dictionary is not in mLoaded, so it
// gives -1 like any unknown dictionary, and EntryOrder relies on that to tell its entries apart.
long ScriptingAdditionsDictionary::GetLoadIndex(const SDEFDictionary* dictionary) const
{
    for (std::size_t i = 0; i < mLoaded.size(); ++i) {
        if (static_cast<const SDEFDictionary*>(mLoaded[i].get()) == dictionary)
            return long(i);
    }
    return -1;
}

bool ScriptingAdditionsDictionary::IsOutOfDate()
{
    // What cannot be looked at does not count as changed.
    return TryOr(false, [&] {
        for (const auto& [domain, date] : mFolderDates) {
            FSRef folder;
            // A folder that has disappeared since loading does not count as a change.
            if (FSFindFolder(FSVolumeRefNum(domain), kScriptingAdditionsFolderType, false, &folder) != noErr)
                continue;
            // Only a later date counts; one that has gone back does not.
            if (UInt64(CFileSpec(folder).GetModificationDate()) > date)
                return true;
        }
        for (const auto& addition : mLoaded) {
            if (addition->SDEFDictionary::IsOutOfDate())
                return true;
        }
        return false;
    });
}

// --- One addition ----------------------------------------------------------------------------------

ScriptingAdditionsDictionary::AdditionEntry::AdditionEntry(ScriptingAdditionsDictionary* combined,
                                                           const TCLString& name, SInt32 domain,
                                                           UInt32 architectures)
    : SDEFDictionary::EntryBase(static_cast<Dictionary*>(this), name),
      mCombined(combined),
      mDomain(domain),
      mArchitectures(architectures)
{
    // An addition's look-ups of its options follow the combined dictionary's.
    SDEFDictionary::SetShowHiddenInBrowser(combined->ShowHiddenInBrowser());
    // Later changes reach the addition through the combined dictionary's setters, which pass them
    // on to each loaded addition.
    SDEFDictionary::SetShowSynonymsInBrowser(combined->ShowSynonymsInBrowser());
}

SDEFDictionary::IconType ScriptingAdditionsDictionary::AdditionEntry::GetIconType() const
{
    switch (mDomain) {
    case kSystemDomain:
        return SDEFDictionary::kSystemDomainIcon;
    case kLocalDomain:
        return SDEFDictionary::kLocalDomainIcon;
    case kNetworkDomain:
        return SDEFDictionary::kNetworkDomainIcon;
    case kUserDomain:
        return SDEFDictionary::kUserDomainIcon;
    default:
        return SDEFDictionary::kNoIcon;
    }
}

// Going up from an addition leads to the list of additions, the same browser that hands it out as
// a row.
SDEFDictionary::IBrowser* ScriptingAdditionsDictionary::AdditionEntry::GetParentBrowser() const
{
    return mCombined->GetAdditionBrowser();
}

// Writes the terms straight under the addition, grouped by kind and without their suites.
void ScriptingAdditionsDictionary::AdditionEntry::WriteContents(XMLStream& out, UInt32 flags) const
{
    SDEFDictionary::EntryBase::WriteContents(out, flags);
    for (const auto& [name, entry] : GetCommands())
        entry->GenerateXML(out, flags);
    for (const auto& [name, entry] : GetEvents())
        entry->GenerateXML(out, flags);
    for (const auto& [name, entry] : GetClasses())
        entry->GenerateXML(out, flags);
    for (const auto& [name, entry] : GetEnumerations())
        entry->GenerateXML(out, flags);
    for (const auto& [name, entry] : GetRecords())
        entry->GenerateXML(out, flags);
    for (const auto& [name, entry] : GetTypes())
        entry->GenerateXML(out, flags);
}

void ScriptingAdditionsDictionary::AdditionEntry::SearchTerms(UInt32 options, const TCLString& text,
                                                              SearchResults& results) const
{
    // The matches are gathered apart so that suites can be filtered out before they reach the
    // caller. The combined dictionary's search already covers the merged suites, and the
    // addition's own would repeat them.
    SearchResults found;
    // Search is not const, hence the cast. Naming the base class limits it to this addition's
    // dictionary.
    const_cast<AdditionEntry*>(this)->SDEFDictionary::Search(options, text, found);
    for (const auto& [entry, rank] : found) {
        if (dynamic_cast<const SDEFDictionary::SuiteEntry*>(entry) == nullptr)
            results[entry] = rank;
    }
}

// As a browser, an addition shows the rows of its own dictionary's root browser; the next two
// methods do the same for a row's text and its browser.
long ScriptingAdditionsDictionary::AdditionEntry::GetRowCount() const
{
    return SDEFDictionary::GetRootBrowser()->GetRowCount();
}

TCLString ScriptingAdditionsDictionary::AdditionEntry::GetRowText(long row) const
{
    return SDEFDictionary::GetRootBrowser()->GetRowText(row);
}

SDEFDictionary::IBrowser* ScriptingAdditionsDictionary::AdditionEntry::GetRowBrowser(long row) const
{
    return SDEFDictionary::GetRootBrowser()->GetRowBrowser(row);
}

// Whatever the row, the entry is the addition itself, because the rows are kinds of terms and not
// single terms.
const SDEFDictionary::EntryBase* ScriptingAdditionsDictionary::AdditionEntry::GetRowEntry(long) const
{
    return this;
}

// Once merged, an addition can use terms that another one defines, so the combined dictionary is
// asked first and may answer with another addition's entry of the same name. Before that, or when
// it finds nothing, the addition's own terms are searched. The Find methods below follow the same
// order.
SDEFDictionary::EntryBase* ScriptingAdditionsDictionary::AdditionEntry::FindCommandByName(const TCLString& name)
{
    if (mMerged)
        if (SDEFDictionary::EntryBase* found = mCombined->FindCommandByName(name))
            return found;
    // The qualified call matters: without it, this override would call itself without end.
    return Dictionary::FindCommandByName(name);
}

SDEFDictionary::DataTypeEntry* ScriptingAdditionsDictionary::AdditionEntry::FindTypeByName(const TCLString& name)
{
    if (mMerged)
        if (SDEFDictionary::DataTypeEntry* found = mCombined->FindTypeByName(name))
            return found;
    return Dictionary::FindTypeByName(name);
}

// For a code as for a name, the answer may come from a different addition once this one is merged.
SDEFDictionary::DataTypeEntry* ScriptingAdditionsDictionary::AdditionEntry::FindTypeByCode(FourCharCode code)
{
    if (mMerged)
        if (SDEFDictionary::DataTypeEntry* found = mCombined->FindTypeByCode(code))
            return found;
    return Dictionary::FindTypeByCode(code);
}

SDEFDictionary::EnumerationEntry* ScriptingAdditionsDictionary::AdditionEntry::FindEnumerationByName(const TCLString& name)
{
    if (mMerged)
        if (SDEFDictionary::EnumerationEntry* found = mCombined->FindEnumerationByName(name))
            return found;
    return Dictionary::FindEnumerationByName(name);
}

SDEFDictionary::EnumerationEntry* ScriptingAdditionsDictionary::AdditionEntry::FindEnumerationByCode(FourCharCode code)
{
    if (mMerged)
        if (SDEFDictionary::EnumerationEntry* found = mCombined->FindEnumerationByCode(code))
            return found;
    return Dictionary::FindEnumerationByCode(code);
}

SDEFDictionary::ClassEntry* ScriptingAdditionsDictionary::AdditionEntry::FindClassByName(const TCLString& name)
{
    if (mMerged)
        if (SDEFDictionary::ClassEntry* found = mCombined->FindClassByName(name))
            return found;
    return Dictionary::FindClassByName(name);
}

SDEFDictionary::ClassEntry* ScriptingAdditionsDictionary::AdditionEntry::FindClassByCode(FourCharCode code)
{
    if (mMerged)
        if (SDEFDictionary::ClassEntry* found = mCombined->FindClassByCode(code))
            return found;
    return Dictionary::FindClassByCode(code);
}

// --- Browsers ------------------------------------------------------------------------------------

SDEFDictionary::IBrowser* ScriptingAdditionsDictionary::AdditionBrowser::GetRowBrowser(long row) const
{
    // A row may have no entry or one that is not an addition, and in both cases there is nothing
    // to open.
    const EntryBase* entry = GetRowEntry(row);
    if (entry == nullptr)
        return nullptr;
    auto* addition = dynamic_cast<const AdditionEntry*>(entry);
    // The addition is its own browser, so the same object is returned, converted to its browser
    // base. The const_cast is there because the interface returns a non-const pointer.
    return addition == nullptr ? nullptr : const_cast<IBrowser*>(static_cast<const IBrowser*>(addition));
}

// Puts the list of additions ahead of the usual kinds of the combined dictionary, so the numbers
// of those rows are one higher than in the base browser.
std::vector<SDEFDictionary::IBrowser::KindRow> ScriptingAdditionsDictionary::ScriptingAdditionsBrowser::Rows() const
{
    std::vector<KindRow> rows{{u"Scripting Additions", mAdditionBrowser, nullptr}};
    const std::vector<KindRow> kinds = DictionaryBrowser::Rows();
    rows.insert(rows.end(), kinds.begin(), kinds.end());
    return rows;
}

// --- The folder walk -----------------------------------------------------------------------------

bool COSAXVisitor::ProcessFile(const CFileSpec& item, bool)
{
    // Each return in this method gives true, also after a failure, so that one bad item does not
    // end the scan of its folder.
    OSType type = 0;
    TCLString name;
    try {
        GetFileTypeAndCreator(&item, &type, nullptr);
        item.GetName(name);
    } catch (...) {
        // An item that cannot be looked at is passed over; the others still load.
        return true;
    }
    // The test for an empty name has to come before front(), which is undefined on an empty
    // string.
    if (type == FOUR_CHAR_CODE("appl") || type == FOUR_CHAR_CODE("APPL") || type == FOUR_CHAR_CODE("APPc") ||
        type == FOUR_CHAR_CODE("sobj") || name.empty() || name.front() == u'.')
        return true;

    const TCLString displayName = DisplayNameOr(item, QString::fromStdU16String(name)).toStdU16String();
    SProgressDialog progress;
    progress.SetMessage1(ReplaceParams(ToTCL(Text("LoadingXXXDictionary", QStringLiteral("Loading ^0 Dictionary..."))),
                                       displayName));

    std::string text;
    FSRef sdef;
    bool hasSdef = false;
    try {
        // A failed search counts as having no sdef, and the item then gets its chance through the
        // 'aete' path.
        hasSdef = FindBundleSdef(item, &sdef);
    } catch (...) {
        hasSdef = false;
    }
    std::istringstream sdefStream;
    // The terms come from the first source that applies: the bundle's sdef, the item's own 'aete'
    // resource, then the scripting component. An sdef that exists but cannot be read leaves the
    // addition out, with no attempt at the other two.
    if (hasSdef) {
        // An sdef that cannot be read (nor one outside the addition, a FIFO or a huge file):
        // the alert below says so.
        std::string sdefText;
        const bool opened = ReadBundleSdef(item, sdef, sdefText) == noErr;
        if (opened)
            sdefStream.str(std::move(sdefText));
        if (!opened) {
            // A load that is not interactive skips the item without showing anything.
            if (mInteractive) {
                AppKit::Alert alert;
                alert.setAlertStyle(AppKit::Alert::Style::Critical);
                alert.setMessageText(Text("CannotFindScriptingDefinitionError", QStringLiteral("Cannot find the scripting definition")));
                alert.setInformativeText(Text("CannotFindScriptingDefinitionMessage",
                                              QStringLiteral("The scripting definition of “%1” cannot be read."))
                                             .arg(QString::fromStdU16String(displayName)));
                alert.addButtonWithTitle(Text("OK", QStringLiteral("OK")));
                alert.runModal();
            }
            // Only this addition is left out: the others of its folder still load.
            return true;
        }
    } else {
        const std::string utf8Name = QString::fromStdU16String(displayName).toStdString();
        try {
            progress.SetMessage2(Text("GettingTerminology", QStringLiteral("Getting terminology...")));
            progress.FailIfInterrupted();
            // The addition's own 'aete' resource first: asking the component about a file
            // that holds none may make it start the item as an application.
            text = AeteResourceAsSdef(item, utf8Name);
        } catch (...) {
            // A resource that fails to convert is treated like a missing one, so the component is
            // asked next.
            text.clear();
        }
        // Reached when the resource gave no text. Without a component there is nobody to ask, and
        // text stays empty.
        if (text.empty() && mComponent != nullptr) {
            try {
                CAEDesc terminology;
                FSSpec spec{};
                // OSAGetAppTerminology takes an FSSpec, so one is obtained from the item's
                // reference first.
                FailOSErr(FSGetCatalogInfo(&item, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr));
                Boolean launched = false;
                FailOSErr(OSErr(OSAGetAppTerminology(mComponent, 0, &spec, 0, &launched, &terminology)));
                progress.SetMessage2(Text("ConvertingToSDEF", QStringLiteral("Converting to sdef...")));
                progress.FailIfInterrupted();
                std::ostringstream out;
                try {
                    ConvertAeteToSdef(utf8Name, terminology, CAEDesc(), out);
                } catch (...) {
                    // Saves the part converted before the failure, then rethrows so that the outer
                    // handler logs it. Without this line the partial output would be lost with the
                    // stream.
                    text = out.str();
                    throw;
                }
                text = out.str();
            } catch (...) {
                // Whatever was converted so far is read.
                Foundation::LogCaughtFailure(QStringLiteral("A scripting addition's terminology was not wholly converted; what was converted is read"));
            }
        }
    }

    try {
        progress.SetMessage2(Text("PreparingToDisplayDictionary", QStringLiteral("Preparing to display dictionary...")));
        const UInt32 architectures = GetExecutableArchitectures(item);
        // Held by a unique_ptr while its terms are read, so an addition whose reading throws is
        // freed and does not reach the combined dictionary.
        auto addition = std::make_unique<ScriptingAdditionsDictionary::AdditionEntry>(mDictionary, displayName,
                                                                                      mDomain, architectures);
        if (hasSdef) {
            addition->SetFile(sdefStream, item);
        } else {
            std::istringstream stream(text);
            addition->SetFile(stream, item);
        }
        // AddAddition wraps the released pointer in a unique_ptr of its own at once.
        mDictionary->AddAddition(addition.release());
    } catch (...) {
        // An addition whose terms cannot be read is left out.
        Foundation::LogCaughtFailure(QStringLiteral("A scripting addition's terms were not read; it is left out"));
    }
    return true;
}

// --- Architectures -------------------------------------------------------------------------------

namespace {

// Maps a Mach-O CPU type to an architecture bit. The 64-bit types are the 32-bit ones with
// 0x01000000 added: 7 becomes 0x01000007, and 18, which is 0x12, becomes 0x01000012. Both PowerPC
// types share one bit, and a type not listed gives 0, which adds nothing to a result.
UInt32 ArchitectureOfMachO(UInt32 cpuType)
{
    switch (cpuType) {
    case 7: return ScriptingAdditionsDictionary::kArchI386;
    case 0x01000007: return ScriptingAdditionsDictionary::kArchX86_64;
    case 18:
    case 0x01000012: return ScriptingAdditionsDictionary::kArchPPC;
    default: return 0;
    }
}

// For the bytes CA FE BA BE, big-endian gives 0xCAFEBABE and little-endian 0xBEBAFECA. The casts
// come before the shifts because a byte is promoted to a signed int, where shifting 0x80 or more
// by 24 bits would not fit.
UInt32 ReadUInt32(const unsigned char* bytes, bool bigEndian)
{
    return bigEndian ? (UInt32(bytes[0]) << 24) | (UInt32(bytes[1]) << 16) | (UInt32(bytes[2]) << 8) | bytes[3]
                     : (UInt32(bytes[3]) << 24) | (UInt32(bytes[2]) << 16) | (UInt32(bytes[1]) << 8) | bytes[0];
}

}  // namespace

// Returns the architecture bits that the file's header declares, or 0 for a format or processor it
// does not know. It throws fnfErr when the file cannot be opened, which GetExecutableArchitectures
// catches.
UInt32 GetExecutableFileArchitectures(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw long(fnfErr);
    const qint64 size = file.size();
    // The header fields read from this buffer end at byte 19, so 64 bytes are plenty. The check
    // for 8 bytes covers the magic number and the field after it; the ELF branch checks for more
    // itself.
    const QByteArray head = file.read(64);
    if (head.size() < 8)
        return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(head.constData());
    // Read as big-endian whatever the file's own order, so a little-endian Mach-O file shows up
    // with its magic number reversed, as tested further down.
    const UInt32 magic = ReadUInt32(bytes, true);
    // ELF: the machine field says what loads it.
    if (magic == 0x7F454C46) {
        if (head.size() < 20)
            return 0;
        // Byte 5 of an ELF header gives the byte order, 2 meaning big-endian. The machine number
        // in bytes 18 and 19 has to be read in that order: a little-endian x86-64 file holds 3E 00
        // there, which is 62.
        const bool bigEndian = bytes[5] == 2;
        const unsigned machine = bigEndian ? (unsigned(bytes[18]) << 8) | bytes[19] : (unsigned(bytes[19]) << 8) | bytes[18];
        switch (machine) {
        case 3: return ScriptingAdditionsDictionary::kArchI386;
        // Built for this machine: it loads here, as the i386 slice did.
        case 62: return ScriptingAdditionsDictionary::kArchI386 | ScriptingAdditionsDictionary::kArchX86_64;
        case 20:
        case 21: return ScriptingAdditionsDictionary::kArchPPC;
        default: return 0;
        }
    }
    // A universal file: a big-endian table of slices, each checked against the file's size.
    if (magic == 0xCAFEBABE) {
        const UInt32 count = ReadUInt32(bytes + 4, true);
        // Java class files share the magic number; their "count" is a large version number.
        if (count == 0 || count > 32 || 8 + qint64(count) * 20 > size)
            return 0;
        file.seek(8);
        const QByteArray table = file.read(qint64(count) * 20);
        if (table.size() != qint64(count) * 20)
            return 0;
        UInt32 result = 0;
        for (UInt32 i = 0; i < count; ++i) {
            const auto* slice = reinterpret_cast<const unsigned char*>(table.constData()) + i * 20;
            const UInt32 offset = ReadUInt32(slice + 8, true);
            const UInt32 length = ReadUInt32(slice + 12, true);
            // The sum is made in 64 bits because it could wrap in 32: 0xFFFFF000 + 0x2000 would
            // become 0x1000 and pass the check. A slice that reaches past the end is left out,
            // while the others still count.
            if (qint64(offset) + qint64(length) > size)
                continue;
            // The CPU type is the first field of a slice, and the bits of all accepted slices are
            // combined.
            result |= ArchitectureOfMachO(ReadUInt32(slice, true));
        }
        return result;
    }
    // A thin Mach-O file of either byte order.
    if (magic == 0xFEEDFACE || magic == 0xFEEDFACF)
        return ArchitectureOfMachO(ReadUInt32(bytes + 4, true));
    // The reversed magic number means the CPU type is little-endian too: the bytes 07 00 00 01 are
    // read as 0x01000007, which is x86_64.
    if (magic == 0xCEFAEDFE || magic == 0xCFFAEDFE)
        return ArchitectureOfMachO(ReadUInt32(bytes + 4, false));
    return 0;
}

// Answers kArchPPC when there is no bundle, no executable file in it, or a failure while looking.
// An executable that opens but is not recognised gives 0 instead, so the two cases can be told
// apart from a caller's side only by that value.
UInt32 GetExecutableArchitectures(const CFileSpec& addition)
{
    try {
        const std::shared_ptr<Foundation::Bundle> bundle = addition.GetBundle();
        if (!bundle)
            return ScriptingAdditionsDictionary::kArchPPC;
        const QString executable = bundle->ExecutablePath();
        // isFile also turns away a path that leads nowhere or to a folder.
        if (executable.isEmpty() || !QFileInfo(executable).isFile())
            return ScriptingAdditionsDictionary::kArchPPC;
        return GetExecutableFileArchitectures(executable);
    } catch (...) {
        return ScriptingAdditionsDictionary::kArchPPC;
    }
}
