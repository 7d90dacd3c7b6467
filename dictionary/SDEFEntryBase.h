#pragma once
// The base of every dictionary entry: the XML processor part shared with the class members
// that are not entries (BaseXMLProcessor), the fields every entry has (EntryBase), and the
// two intermediate bases for registered entries and for entries that belong to a suite.

#include "dictionary/SDEFDictionary.h"

#include <memory>

class SDEFDictionary::BaseXMLProcessor : public QVX::XML::NoopProcessor {
public:
    // A child processor lives until the element it was made for has ended.
    void XMLElementClosed(const QVX::XML::XMLChar* name) override;
    void XMLSetParser(QVX::XML::Parser* parser) override { mParser = parser; }
    virtual IProcessor* XMLInclude(const QVX::XML::XMLChar* name,
                                   const QVX::XML::AttributeMap& attributes);
    virtual void DeleteProcessor();

    QVX::XML::Parser* mParser = nullptr;
    std::unique_ptr<IProcessor> mProcessor;   // the child processor this one made
};

class SDEFDictionary::EntryBase : public BaseXMLProcessor {
public:
    EntryBase(SDEFDictionary* dictionary, const TCLString& name);
    ~EntryBase() override;
    EntryBase(const EntryBase&) = delete;
    EntryBase& operator=(const EntryBase&) = delete;

    // The end of the entry's element (or of one it handled itself) marks it defined.
    void XMLClose(const QVX::XML::XMLChar* name) override;
    // The handling every entry shares: its own start tag (the marker "----"), documentation,
    // synonyms, see-also references, ignored, unexpected and XInclude elements.
    IProcessor* XMLElement(const QVX::XML::XMLChar* name,
                           const QVX::XML::AttributeMap& attributes) override;

    virtual IconType GetIconType() const = 0;
    virtual TCLString GetKind() const = 0;
    // The sdef element that declares the entry (the flags do not change it).
    virtual TCLString GetXMLElement(UInt32 flags) const
    {
        (void)flags;
        return GetKind();
    }
    // The kind as the viewer shows it; members name what they belong to.
    virtual TCLString GetFullKind() const { return GetKind(); }
    virtual const EntryBase* GetTrueEntry() const { return this; }
    virtual SuiteEntry* GetSuiteEntry() const = 0;
    virtual EntryBase* GetParentEntry() const = 0;
    // The browser whose rows list this entry; null for members of other entries.
    virtual IBrowser* GetParentBrowser() const { return nullptr; }
    virtual const std::vector<Synonym>& GetSynonyms() const { return mSynonyms; }
    virtual const NameSet& GetSeeAlsos() const { return mSeeAlsos; }
    virtual void SetHidden(bool hidden) { mHidden = hidden; }
    virtual void AddSynonym(const TCLString& name, FourCharCode code);
    virtual void AddSeeAlso(const TCLString& name) { mSeeAlsos.insert(name); }
    virtual void InvalidateCache() const { mXML.clear(); }
    // The entry as a complete sdef document, made once (SDEFWriter.cpp).
    virtual const TCLString& GetXML() const;
    // The entry's element: start tag, contents, end tag.
    virtual void GenerateXML(XMLStream& out, UInt32 flags) const;
    virtual void WriteAttributes(XMLStream& out, UInt32 flags) const;
    virtual void WriteContents(XMLStream& out, UInt32 flags) const;
    // Rates the entry against a search text; see SDEFSearch.cpp.
    virtual void Search(UInt32 options, const TCLString& text, const TCLString& lowerText,
                        SearchResults& results) const;
    virtual void SetAECode(const TCLString& code);
    // The first non-empty text wins.
    virtual void SetDescription(const TCLString& text);
    virtual void SetDocumentation(const TCLString& text);

    // Whether the entry's kind is among the kinds a search looks at.
    virtual bool IsSearched(UInt32 options) const { (void)options; return true; }

    SInt32 mID;
    FourCharCode mAECode = 0;
    SDEFDictionary* mDictionary;
    std::unique_ptr<CopyXMLProcessor> mDocumentationCopier;
    std::vector<Synonym> mSynonyms;
    NameSet mSeeAlsos;
    TCLString mName;
    TCLString mCode;
    TCLString mDescription;
    TCLString mDocumentation;
    mutable TCLString mXML;
    bool mHidden : 1;
    bool mDefined : 1;
};

// An entry the dictionary owns (registered through SDEFDictionary::NewEntry).
class SDEFDictionary::GCEntryBase : public EntryBase {
public:
    using EntryBase::EntryBase;
};

class SDEFDictionary::ContainedEntryBase : public GCEntryBase {
public:
    ContainedEntryBase(SDEFDictionary* dictionary, const TCLString& name, SuiteEntry* suite)
        : GCEntryBase(dictionary, name), mSuite(suite)
    {
    }
    SuiteEntry* GetSuiteEntry() const override { return mSuite; }
    EntryBase* GetParentEntry() const override;

    SuiteEntry* mSuite;
};

// A row that stands for all entries of one kind (of the dictionary or of a suite).
template <class Map>
class SDEFDictionary::AggrregateEntry : public EntryBase {
public:
    AggrregateEntry(SDEFDictionary* dictionary, const TCLString& name, SuiteEntry* suite,
                    const Map* entries)
        : EntryBase(dictionary, name), mSuite(suite), mEntries(entries)
    {
    }
    IconType GetIconType() const override { return kNoIcon; }
    TCLString GetKind() const override { return mName; }
    SuiteEntry* GetSuiteEntry() const override { return mSuite; }
    EntryBase* GetParentEntry() const override;
    IBrowser* GetParentBrowser() const override { return mDictionary->GetRootBrowser(); }
    // An aggregate writes only its entries, without an element of its own.
    const TCLString& GetXML() const override;
    void GenerateXML(XMLStream& out, UInt32 flags) const override;

    SuiteEntry* mSuite;
    const Map* mEntries;
};

// Receives a copy of a documentation element, markup included.
class SDEFDictionary::CopyXMLProcessor : public QVX::XML::CopyProcessor<char16_t> {
public:
    explicit CopyXMLProcessor(TCLString& target)
        : CopyProcessor<char16_t>(mStream), mTarget(target)
    {
    }
    void XMLClose(const QVX::XML::XMLChar* name) override;

private:
    TCLString& mTarget;
    std::basic_ostringstream<char16_t> mStream;
};

// The processor of the document's root: the dictionary element, its suites and its
// documentation.
class SDEFDictionary::DictionaryXMLProc : public BaseXMLProcessor {
public:
    explicit DictionaryXMLProc(SDEFDictionary* dictionary) : mDictionary(dictionary) {}
    IProcessor* XMLElement(const QVX::XML::XMLChar* name,
                           const QVX::XML::AttributeMap& attributes) override;
    void XMLClose(const QVX::XML::XMLChar* name) override;

    SDEFDictionary* mDictionary;
    TCLString mDocumentation;
};

template <class Entry, class... Args>
Entry* SDEFDictionary::NewEntry(Args&&... args)
{
    auto entry = std::make_unique<Entry>(this, std::forward<Args>(args)...);
    AddEntry(entry.get());
    return entry.release();
}
