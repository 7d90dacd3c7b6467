#pragma once
// The dictionary of every installed scripting addition. Each addition is an AdditionEntry: an
// entry of the combined dictionary, a row browser, and a whole dictionary of its own read from
// the addition's sdef or converted from its 'aete' terminology. The combined dictionary's maps
// merge the terms of all additions (they refer to the additions' entries, which the additions
// own), so pages, browsers and look-ups see the additions as one dictionary.
//
// Additions are found in the ScriptingAdditions folders of the system, local, network and user
// domains, in that order: for classes, records, value types and enumerations of one name the
// addition merged last wins; commands and events of every addition stay.
#include "dictionary/Dictionary.h"
#include "dictionary/SDEFBrowsers.h"
#include "dictionary/SDEFEntries.h"  // the row browsers read their entries

#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/FileVisitor.h"
#include "Components/Components.h"

#include <map>
#include <memory>
#include <vector>

class ScriptingAdditionsDictionary : public Dictionary {
public:
    class AdditionEntry;
    class AdditionBrowser;
    class ScriptingAdditionsBrowser;
    using AdditionMap = NameMap<AdditionEntry>;

    // Bits of an addition's architectures.
    enum : UInt32 { kArchI386 = 1, kArchPPC = 2, kArchX86_64 = 4 };

    ScriptingAdditionsDictionary();
    ~ScriptingAdditionsDictionary() override;

    IBrowser* GetRootBrowser() const override;
    bool IsScriptingAddition() const override { return true; }
    // The merged dictionary has no file of its own: it answers the first ScriptingAdditions
    // folder it read (what the pages name as the origin of its merged suites and built-in
    // types), or throws fnfErr when it read none.
    CFileSpec GetFileSpec() const override;
    // True when a scanned ScriptingAdditions folder, or an addition's file, changed since the
    // load. A folder made after the load is not watched; one that went away does not count.
    bool IsOutOfDate() override;
    // Set on the combined dictionary and then on every addition; the same value does nothing.
    void SetShowSynonymsInBrowser(bool value) override;
    void SetShowHiddenInBrowser(bool value) override;
    // The combined suites and built-in types, then the terms of every addition.
    void Search(UInt32 options, const TCLString& text, SearchResults& results) override;

    // Scans every domain's ScriptingAdditions folder and merges each addition, then the
    // built-in types. `interactive` lets a bundle whose sdef cannot be opened show an alert.
    virtual void Load(bool interactive);
    virtual const AdditionMap& GetAdditions() const { return mAdditions; }
    // Takes the addition over and merges its terms.
    virtual void AddAddition(AdditionEntry* addition);
    // The addition of that name (case ignored), or null.
    virtual AdditionEntry* FindAddition(const TCLString& name) const;
    // The addition itself, or the addition whose dictionary owns the entry; null otherwise.
    virtual AdditionEntry* GetAdditionOf(const EntryBase* entry) const;

    // Where the addition whose own dictionary this is stands in the load order; -1 for any
    // other dictionary.
    long GetLoadIndex(const SDEFDictionary* dictionary) const;
    AdditionBrowser* GetAdditionBrowser() const { return mAdditionBrowser.get(); }
    // The folder dates the load recorded, by domain.
    const std::map<SInt32, UInt64>& GetFolderDates() const { return mFolderDates; }

private:
    friend class COSAXVisitor;
    void MergeSuite(SuiteEntry* suite);

    std::map<SInt32, UInt64> mFolderDates;
    AdditionMap mAdditions;
    // Every addition ever added, in load order: a later one of the same name replaces an
    // earlier one in the name map, but the earlier one's terms stay merged.
    std::vector<std::unique_ptr<AdditionEntry>> mLoaded;
    std::unique_ptr<AdditionBrowser> mAdditionBrowser;
    std::unique_ptr<ScriptingAdditionsBrowser> mAdditionsRootBrowser;
};

class ScriptingAdditionsDictionary::AdditionEntry : public SDEFDictionary::EntryBase,
                                                    public SDEFDictionary::IBrowser,
                                                    public Dictionary {
public:
    AdditionEntry(ScriptingAdditionsDictionary* combined, const TCLString& name, SInt32 domain,
                  UInt32 architectures);

    SInt32 GetDomain() const { return mDomain; }
    UInt32 GetArchitectures() const { return mArchitectures; }
    ScriptingAdditionsDictionary* GetCombined() const { return mCombined; }
    // From here on, look-ups by name or code go to the combined dictionary first.
    void SetMerged() { mMerged = true; }

    // --- As an entry -------------------------------------------------------------------------
    SDEFDictionary::IconType GetIconType() const override;
    TCLString GetKind() const override { return u"Scripting Addition"; }
    TCLString GetXMLElement(UInt32) const override { return u"scripting-addition"; }
    SDEFDictionary::SuiteEntry* GetSuiteEntry() const override { return nullptr; }
    SDEFDictionary::EntryBase* GetParentEntry() const override { return nullptr; }
    SDEFDictionary::IBrowser* GetParentBrowser() const override;
    void WriteContents(SDEFDictionary::XMLStream& out, UInt32 flags) const override;
    // Searches the addition's own terms, its suites left out.
    void SearchTerms(UInt32 options, const TCLString& text, SDEFDictionary::SearchResults& results) const;

    // --- As a row browser: the rows of its own dictionary -----------------------------------
    long GetRowCount() const override;
    TCLString GetRowText(long row) const override;
    SDEFDictionary::IBrowser* GetRowBrowser(long row) const override;
    const SDEFDictionary::EntryBase* GetRowEntry(long row) const override;
    SDEFDictionary::IconType GetRowIconType(long) const override { return SDEFDictionary::kNoIcon; }
    bool GetRowIsLeaf(long) const override { return false; }

    // --- As a dictionary ----------------------------------------------------------------------
    bool IsScriptingAddition() const override { return true; }
    SDEFDictionary::EntryBase* FindCommandByName(const TCLString& name) override;
    SDEFDictionary::DataTypeEntry* FindTypeByName(const TCLString& name) override;
    SDEFDictionary::DataTypeEntry* FindTypeByCode(FourCharCode code) override;
    SDEFDictionary::EnumerationEntry* FindEnumerationByName(const TCLString& name) override;
    SDEFDictionary::EnumerationEntry* FindEnumerationByCode(FourCharCode code) override;
    SDEFDictionary::ClassEntry* FindClassByName(const TCLString& name) override;
    SDEFDictionary::ClassEntry* FindClassByCode(FourCharCode code) override;

    using SDEFDictionary::EntryBase::mName;

private:
    ScriptingAdditionsDictionary* mCombined;
    SInt32 mDomain;
    UInt32 mArchitectures;
    bool mMerged = false;
};

// The rows of the additions, by name.
class ScriptingAdditionsDictionary::AdditionBrowser : public SDEFDictionary::EntryBrowser<AdditionMap> {
public:
    using EntryBrowser::EntryBrowser;
    IBrowser* GetRowBrowser(long row) const override;
    bool GetRowIsLeaf(long) const override { return false; }
};

// The first column: "Scripting Additions", then the merged suites and kinds of entry.
class ScriptingAdditionsDictionary::ScriptingAdditionsBrowser : public SDEFDictionary::DictionaryBrowser {
public:
    ScriptingAdditionsBrowser(ScriptingAdditionsDictionary* dictionary, AdditionBrowser* additions)
        : DictionaryBrowser(dictionary), mAdditionBrowser(additions)
    {
    }
    AdditionBrowser* mAdditionBrowser;

protected:
    std::vector<KindRow> Rows() const override;
};

// Handles one item of a ScriptingAdditions folder.
class COSAXVisitor : public FileVisitor {
public:
    COSAXVisitor(ScriptingAdditionsDictionary* dictionary, ComponentInstance component, SInt32 domain,
                 bool interactive)
        : mDictionary(dictionary), mComponent(component), mDomain(domain), mInteractive(interactive)
    {
    }
    bool ProcessFile(const CFileSpec& item, bool isFolder) override;

private:
    ScriptingAdditionsDictionary* mDictionary;
    ComponentInstance mComponent;
    SInt32 mDomain;
    bool mInteractive;
};

// The processor slices of an addition's executable, read from its header (Mach-O, fat or ELF):
// kArchPPC when the item has no bundle or no executable, or the header cannot be read.
UInt32 GetExecutableArchitectures(const CFileSpec& addition);
// The same for an executable file's header; 0 for a file of no known format.
UInt32 GetExecutableFileArchitectures(const QString& path);
