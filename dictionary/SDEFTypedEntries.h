/*
 * Holds the types that a property or parameter may take, from reading through to validation. The
 * derived classes read the attributes of their own tag and pass it up as "----"; TypedEntryBase
 * then fills mTypes and mTypeNames from that tag and from nested type elements. Validation
 * compares GetTypes with GetTypeEntries to find names that lead to no entry. The owner link
 * supplies the parent and the suite, and decides which search option covers the entry.
 */
#pragma once
// Entries that carry type references: properties, parameters and direct parameters.

#include "dictionary/SDEFEntryBase.h"

class SDEFDictionary::TypedEntryBase : public GCEntryBase {
public:
    TypedEntryBase(SDEFDictionary* dictionary, const TCLString& name, EntryBase* owner)
        : GCEntryBase(dictionary, name), mOwner(owner)
    {
    }
    IProcessor* XMLElement(const QVX::XML::XMLChar* name,
                           const QVX::XML::AttributeMap& attributes) override;
    const EntryBase* GetTrueEntry() const override { return mOwner; }
    SuiteEntry* GetSuiteEntry() const override;
    EntryBase* GetParentEntry() const override { return mOwner; }
    // The own kind and the owner: "property of 'window' class".
    TCLString GetFullKind() const override;
    // The type references first, then synonyms, see-also references and documentation.
    void WriteContents(XMLStream& out, UInt32 flags) const override;

    virtual const std::map<TCLString, TypeRefOptions, CaseBlindLess>& GetTypes() const
    {
        return mTypes;
    }
    virtual const EntrySet& GetTypeEntries();
    virtual const std::set<FourCharCode>& GetTypeCodes();

    std::map<TCLString, TypeRefOptions, CaseBlindLess> mTypes;
    // Holds the names in the order they were read, without repeats and without the empty name.
    std::vector<TCLString> mTypeNames;
    EntrySet mTypeEntries;
    std::set<FourCharCode> mTypeCodes;
    // The entry this one is declared in. GetSuiteEntry allows for null here.
    EntryBase* mOwner;
};

class SDEFDictionary::PropertyEntry : public TypedEntryBase {
public:
    using TypedEntryBase::TypedEntryBase;
    IProcessor* XMLElement(const QVX::XML::XMLChar* name,
                           const QVX::XML::AttributeMap& attributes) override;
    IconType GetIconType() const override { return kPropertyIcon; }
    TCLString GetKind() const override { return u"property"; }
    bool IsSearched(UInt32 options) const override;
    void WriteAttributes(XMLStream& out, UInt32 flags) const override;

    // Both flags start true, so a property without an access attribute can be read and written.
    bool mReadable = true;
    bool mWritable = true;
    // Set from the tag: true for "contents", false for "property".
    bool mIsContents = false;
};

class SDEFDictionary::ParameterEntry : public TypedEntryBase {
public:
    using TypedEntryBase::TypedEntryBase;
    IProcessor* XMLElement(const QVX::XML::XMLChar* name,
                           const QVX::XML::AttributeMap& attributes) override;
    IconType GetIconType() const override { return kParameterIcon; }
    TCLString GetKind() const override { return u"parameter"; }
    bool IsSearched(UInt32 options) const override;
    void WriteAttributes(XMLStream& out, UInt32 flags) const override;

    // A parameter is required unless its tag says otherwise.
    bool mOptional = false;
};

class SDEFDictionary::DirectParameterEntry : public ParameterEntry {
public:
    using ParameterEntry::ParameterEntry;
    IProcessor* XMLElement(const QVX::XML::XMLChar* name,
                           const QVX::XML::AttributeMap& attributes) override;
    TCLString GetKind() const override { return u"direct-parameter"; }
};
