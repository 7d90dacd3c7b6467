#pragma once
// Commands and events with their parameters and result.

#include "dictionary/SDEFEntryBase.h"

class SDEFDictionary::CommandEntry : public ContainedEntryBase {
public:
    using ContainedEntryBase::ContainedEntryBase;

    IProcessor* XMLElement(const QVX::XML::XMLChar* name,
                           const QVX::XML::AttributeMap& attributes) override;
    IconType GetIconType() const override { return HasResult() ? kFunctionIcon : kCommandIcon; }
    TCLString GetKind() const override { return u"command"; }
    IBrowser* GetParentBrowser() const override;
    bool IsSearched(UInt32 options) const override { return options & kSearchCommands; }
    void InvalidateCache() const override;
    void WriteAttributes(XMLStream& out, UInt32 flags) const override;
    void WriteContents(XMLStream& out, UInt32 flags) const override;
    // The text holds the event class (first four units) and the event ID (up to eight more).
    void SetAECode(const TCLString& code) override;

    virtual bool HasResult() const { return !mResultTypes.empty(); }
    virtual const std::map<TCLString, TypeRefOptions, CaseBlindLess>& GetResultTypes() const
    {
        return mResultTypes;
    }
    virtual const EntrySet& GetResultTypeEntries();
    virtual const std::set<FourCharCode>& GetResultTypeCodes();
    const EntrySet& GetRespondingClasses();

    EntrySet mRespondingClasses;
    mutable bool mRespondingClassesValid = false;
    std::vector<ParameterEntry*> mParameters;
    DirectParameterEntry* mDirectParameter = nullptr;
    FourCharCode mEventClass = 0x6E756C6C;   // 'null'
    TCLString mResultDescription;
    std::map<TCLString, TypeRefOptions, CaseBlindLess> mResultTypes;
    std::vector<TCLString> mResultTypeNames;
    EntrySet mResultTypeEntries;
    std::set<FourCharCode> mResultTypeCodes;
};

class SDEFDictionary::EventEntry : public CommandEntry {
public:
    using CommandEntry::CommandEntry;

    IProcessor* XMLElement(const QVX::XML::XMLChar* name,
                           const QVX::XML::AttributeMap& attributes) override;
    IconType GetIconType() const override { return kEventIcon; }
    TCLString GetKind() const override { return u"event"; }
    IBrowser* GetParentBrowser() const override;
    bool IsSearched(UInt32 options) const override { return options & kSearchEvents; }
    void WriteAttributes(XMLStream& out, UInt32 flags) const override;
    virtual bool GetTLWasCommand() const { return mWasCommand; }
    virtual void SetTLWasCommand(bool value) { mWasCommand = value; }

    bool mWasCommand = false;
};
