#pragma once
// Classes with their elements and responds-to declarations, and the inherited collections.

#include "dictionary/SDEFDataTypeEntries.h"

// One "element" declaration of a class: what the class contains and how it is reached.
class SDEFDictionary::ClassElement : public BaseXMLProcessor {
public:
    enum AccessorStyle : UInt32 {
        kAccessorName = 1,
        kAccessorIndex = 2,
        kAccessorID = 4,
        kAccessorRange = 8,
        kAccessorRelative = 16,
        kAccessorTest = 32,
        kAllAccessors = 63,
    };

    ClassElement(SDEFDictionary* dictionary, ClassEntry* owner, bool isExtension)
        : mDictionary(dictionary), mClass(owner), mHidden(false), mReadable(true),
          mWritable(true), mIsExtension(isExtension)
    {
    }
    IProcessor* XMLElement(const QVX::XML::XMLChar* name,
                           const QVX::XML::AttributeMap& attributes) override;
    // The class `mType` names (cached once found).
    ClassEntry* GetClassEntry();

    SDEFDictionary* mDictionary;
    ClassEntry* mClass;
    ClassEntry* mClassEntry = nullptr;
    UInt32 mAccessorStyles = 0;
    TCLString mType;
    TCLString mDescription;
    bool mHidden : 1;
    bool mReadable : 1;
    bool mWritable : 1;
    bool mIsExtension : 1;
};

// One "responds-to" declaration: a command or event the class handles.
class SDEFDictionary::ClassRespondsTo : public BaseXMLProcessor {
public:
    ClassRespondsTo(SDEFDictionary* dictionary, ClassEntry* owner, bool isExtension)
        : mDictionary(dictionary), mClass(owner), mHidden(false), mIsExtension(isExtension)
    {
    }
    IProcessor* XMLElement(const QVX::XML::XMLChar* name,
                           const QVX::XML::AttributeMap& attributes) override;
    EntryBase* GetCommand();
    // True when the name finds nothing, or finds a command that is no event.
    bool IsCommand();

    SDEFDictionary* mDictionary;
    ClassEntry* mClass;
    TCLString mName;
    EntryBase* mCommand = nullptr;
    bool mHidden : 1;
    bool mIsExtension : 1;
};

class SDEFDictionary::ClassEntry : public RecordEntry {
public:
    using Element = ClassElement;
    using RespondsTo = ClassRespondsTo;

    ClassEntry(SDEFDictionary* dictionary, const TCLString& name, SuiteEntry* suite);
    ~ClassEntry() override;

    IProcessor* XMLElement(const QVX::XML::XMLChar* name,
                           const QVX::XML::AttributeMap& attributes) override;
    IconType GetIconType() const override { return kClassIcon; }
    TCLString GetKind() const override { return u"class"; }
    TCLString GetXMLElement(UInt32) const override { return u"class"; }
    IBrowser* GetParentBrowser() const override;
    bool IsSearched(UInt32 options) const override { return options & kSearchClasses; }
    void InvalidateCache() const override;
    void WriteAttributes(XMLStream& out, UInt32 flags) const override;
    void WriteContents(XMLStream& out, UInt32 flags) const override;

    void SetInherits(const TCLString& name);
    bool InheritsFrom(FourCharCode code);
    const NameSet& GetSubclassNames();
    const std::vector<ClassRespondsTo*>& GetAllRespondsTo();
    const std::map<FourCharCode, PropertyEntry*>& GetAllProperties();
    const std::set<ClassElement*>& GetAllElements();
    // Takes over the elements and properties of the class its contents property names.
    const std::vector<ClassElement*>& ExpandContents();
    const TCLString& GetPluralOrDefault();

    TCLString mInherits;
    TCLString mPlural;
    std::vector<ClassElement*> mElements;          // owned
    std::vector<ClassRespondsTo*> mRespondsToItems;  // owned
    std::vector<ClassRespondsTo*> mAllRespondsTo;
    NameSet mSubclassNames;
    std::set<ClassElement*> mAllElements;
    std::map<FourCharCode, PropertyEntry*> mAllProperties;
    mutable bool mAllRespondsToValid : 1;
    mutable bool mSubclassNamesValid : 1;
    mutable bool mAllElementsValid : 1;
    mutable bool mAllPropertiesValid : 1;
    bool mContentsExpanded : 1;

private:
    // Calls `visit` for this class and each superclass once, nearest first.
    template <class Visit>
    void WalkChain(Visit&& visit);
};
