#pragma once
// Data types: records, value types, enumerations (with their enumerators); classes derive
// from records (SDEFClassEntry.h).

#include "dictionary/SDEFEntryBase.h"

class SDEFDictionary::DataTypeEntry : public ContainedEntryBase {
public:
    using ContainedEntryBase::ContainedEntryBase;
    void InvalidateCache() const override;
    // With cross references: the entries that use this type, as "where-used" elements.
    void WriteContents(XMLStream& out, UInt32 flags) const override;
    // The entries that use this type (cached).
    virtual const EntrySet& GetReferrers();

    EntrySet mReferrers;
    mutable bool mReferrersValid = false;
};

class SDEFDictionary::RecordEntry : public DataTypeEntry {
public:
    using DataTypeEntry::DataTypeEntry;
    IProcessor* XMLElement(const QVX::XML::XMLChar* name,
                           const QVX::XML::AttributeMap& attributes) override;
    IconType GetIconType() const override { return kRecordIcon; }
    TCLString GetKind() const override { return u"record"; }
    TCLString GetXMLElement(UInt32) const override { return u"record-type"; }
    IBrowser* GetParentBrowser() const override;
    bool IsSearched(UInt32 options) const override { return options & kSearchRecords; }
    void WriteContents(XMLStream& out, UInt32 flags) const override;

    std::vector<PropertyEntry*> mProperties;

protected:
    // A "property" or "contents" child: a new property, or more for one of the same code.
    IProcessor* ReadProperty(const QVX::XML::XMLChar* name,
                             const QVX::XML::AttributeMap& attributes);
};

class SDEFDictionary::ValueTypeEntry : public DataTypeEntry {
public:
    using DataTypeEntry::DataTypeEntry;
    IProcessor* XMLElement(const QVX::XML::XMLChar* name,
                           const QVX::XML::AttributeMap& attributes) override;
    IconType GetIconType() const override { return kTypeIcon; }
    TCLString GetKind() const override { return u"type"; }
    TCLString GetXMLElement(UInt32) const override { return u"value-type"; }
    IBrowser* GetParentBrowser() const override;
    bool IsSearched(UInt32 options) const override { return options & kSearchTypes; }
    void WriteAttributes(XMLStream& out, UInt32 flags) const override;
    virtual TCLString GetPlural() const { return mPlural; }
    virtual void SetPlural(const TCLString& plural) { mPlural = plural; }

    TCLString mPlural;
};

class SDEFDictionary::EnumerationEntry : public DataTypeEntry {
public:
    using DataTypeEntry::DataTypeEntry;
    IProcessor* XMLElement(const QVX::XML::XMLChar* name,
                           const QVX::XML::AttributeMap& attributes) override;
    IconType GetIconType() const override { return kEnumerationIcon; }
    TCLString GetKind() const override { return u"enumeration"; }
    IBrowser* GetParentBrowser() const override;
    bool IsSearched(UInt32 options) const override { return options & kSearchEnumerations; }
    void WriteAttributes(XMLStream& out, UInt32 flags) const override;
    void WriteContents(XMLStream& out, UInt32 flags) const override;
    virtual SInt32 GetInlineCount() const { return mInlineCount; }

    std::vector<EnumeratorEntry*> mEnumerators;
    SInt32 mInlineCount = -1;
};

class SDEFDictionary::EnumeratorEntry : public GCEntryBase {
public:
    EnumeratorEntry(SDEFDictionary* dictionary, const TCLString& name,
                    EnumerationEntry* enumeration)
        : GCEntryBase(dictionary, name), mEnumeration(enumeration)
    {
    }
    IProcessor* XMLElement(const QVX::XML::XMLChar* name,
                           const QVX::XML::AttributeMap& attributes) override;
    IconType GetIconType() const override { return kEnumeratorIcon; }
    TCLString GetKind() const override { return u"constant"; }
    TCLString GetXMLElement(UInt32) const override { return u"enumerator"; }
    TCLString GetFullKind() const override;
    const EntryBase* GetTrueEntry() const override;
    SuiteEntry* GetSuiteEntry() const override;
    EntryBase* GetParentEntry() const override;
    bool IsSearched(UInt32 options) const override { return options & kSearchEnumerations; }

    EnumerationEntry* mEnumeration;
};
