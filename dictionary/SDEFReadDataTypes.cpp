// Reading classes, class extensions, records, value types, enumerations and enumerators.

#include "dictionary/SDEFEntries.h"
#include "dictionary/SDEFReaderSupport.h"

#include "MacToolboxLib/TextUtilities.h"

using namespace sdefreader;
using QVX::XML::IProcessor;

// --- Value types ------------------------------------------------------------------------------

IProcessor* SDEFDictionary::ValueTypeEntry::XMLElement(const XMLChar* name,
                                                       const AttributeMap& attributes)
{
    if (Is(name, u"value-type")) {
        if (const XMLChar* plural = Attr(attributes, u"plural"))
            SetPlural(plural);
        return EntryBase::XMLElement(u"----", attributes);
    }
    if (Is(name, u"type")) {
        mDictionary->AddError(this, kSDEFError_InvalidElementPlacement, u"type");
        return EntryBase::XMLElement(u"----", attributes);
    }
    return EntryBase::XMLElement(name, attributes);
}

// --- Records ----------------------------------------------------------------------------------

IProcessor* SDEFDictionary::RecordEntry::ReadProperty(const XMLChar* name,
                                                      const AttributeMap& attributes)
{
    const XMLChar* propertyName = Attr(attributes, u"name");
    if (const XMLChar* code = Attr(attributes, u"code")) {
        if (propertyName == nullptr) {
            mDictionary->AddError(this, kSDEFError_RequiredAttributeMissing, u"name");
            return IgnoreContent();
        }
        const FourCharCode value = mDictionary->StringToCode(code);
        for (PropertyEntry* property : mProperties) {
            if (property->mAECode != value)
                continue;
            if (property->mName == propertyName)
                return IgnoreContent();
            // Another name for the same property: kept as a synonym of it, under that name
            // and the code both declarations share.
            property->AddSynonym(propertyName, value);
            return property->XMLElement(name, attributes);
        }
    }
    if (propertyName == nullptr) {
        mDictionary->AddError(this, kSDEFError_RequiredAttributeMissing, u"name");
        return IgnoreContent();
    }
    PropertyEntry* property = mDictionary->NewEntry<PropertyEntry>(propertyName, this);
    mProperties.push_back(property);
    return property->XMLElement(name, attributes);
}

IProcessor* SDEFDictionary::RecordEntry::XMLElement(const XMLChar* name,
                                                    const AttributeMap& attributes)
{
    if (Is(name, u"property") || Is(name, u"contents"))
        return ReadProperty(name, attributes);
    if (Is(name, u"record-type"))
        return EntryBase::XMLElement(u"----", attributes);
    return EntryBase::XMLElement(name, attributes);
}

// --- Classes ----------------------------------------------------------------------------------

SDEFDictionary::ClassEntry::ClassEntry(SDEFDictionary* dictionary, const TCLString& name,
                                       SuiteEntry* suite)
    : RecordEntry(dictionary, name, suite), mAllRespondsToValid(false),
      mSubclassNamesValid(false), mAllElementsValid(false), mAllPropertiesValid(false),
      mContentsExpanded(false)
{
}

SDEFDictionary::ClassEntry::~ClassEntry()
{
    for (ClassElement* element : mElements)
        delete element;
    for (ClassRespondsTo* respondsTo : mRespondsToItems)
        delete respondsTo;
}

IProcessor* SDEFDictionary::ClassEntry::XMLElement(const XMLChar* name,
                                                   const AttributeMap& attributes)
{
    const bool extensionElement = Is(name, u"tl-element");
    if (extensionElement || Is(name, u"element")) {
        auto element = std::make_unique<ClassElement>(mDictionary, this, extensionElement);
        mElements.push_back(element.get());
        return element.release()->XMLElement(name, attributes);
    }
    const bool extensionRespondsTo = Is(name, u"tl-responds-to");
    if (extensionRespondsTo || Is(name, u"responds-to")) {
        auto item = std::make_unique<ClassRespondsTo>(mDictionary, this, extensionRespondsTo);
        mRespondsToItems.push_back(item.get());
        return item.release()->XMLElement(name, attributes);
    }
    if (Is(name, u"contents")) {
        if (Attr(attributes, u"name") == nullptr)
            return IgnoreContent();
        return ReadProperty(name, attributes);
    }
    if (Is(name, u"class") || Is(name, u"class-extension")) {
        if (const XMLChar* plural = Attr(attributes, u"plural"))
            mPlural = plural;
        if (const XMLChar* inherits = Attr(attributes, u"inherits"))
            SetInherits(inherits);
        return RecordEntry::XMLElement(u"record-type", attributes);
    }
    return RecordEntry::XMLElement(name, attributes);
}

void SDEFDictionary::ClassEntry::SetInherits(const TCLString& name)
{
    const TCLString lower = ToLowercase(name);
    if (lower == ToLowercase(mName))
        return;
    if (mInherits.empty()) {
        mInherits = name;
        return;
    }
    if (lower != ToLowercase(mInherits))
        mDictionary->AddError(this, kError_MultipleSuperclasses, name);
}

// --- Enumerations -----------------------------------------------------------------------------

IProcessor* SDEFDictionary::EnumerationEntry::XMLElement(const XMLChar* name,
                                                         const AttributeMap& attributes)
{
    if (Is(name, u"enumerator")) {
        const XMLChar* enumeratorName = Attr(attributes, u"name");
        if (const XMLChar* code = Attr(attributes, u"code")) {
            if (enumeratorName == nullptr) {
                mDictionary->AddError(this, kSDEFError_RequiredAttributeMissing, u"name");
                return IgnoreContent();
            }
            const FourCharCode value = mDictionary->StringToCode(code);
            for (EnumeratorEntry* enumerator : mEnumerators) {
                if (enumerator->mAECode != value)
                    continue;
                if (enumerator->mName == enumeratorName)
                    return IgnoreContent();
                enumerator->AddSynonym(enumeratorName, value);
                return enumerator->XMLElement(name, attributes);
            }
        }
        if (enumeratorName == nullptr) {
            mDictionary->AddError(this, kSDEFError_RequiredAttributeMissing, u"name");
            return IgnoreContent();
        }
        EnumeratorEntry* enumerator = mDictionary->NewEntry<EnumeratorEntry>(enumeratorName, this);
        mEnumerators.push_back(enumerator);
        return enumerator->XMLElement(name, attributes);
    }
    if (Is(name, u"enumeration")) {
        if (const XMLChar* count = Attr(attributes, u"inline")) {
            SInt32 value = 0;
            for (; *count >= u'0' && *count <= u'9'; ++count) {
                if (value <= (0x7FFFFFFF - 9) / 10)   // a count never needs more
                    value = value * 10 + SInt32(*count - u'0');
            }
            mInlineCount = value;
        }
        return EntryBase::XMLElement(u"----", attributes);
    }
    return EntryBase::XMLElement(name, attributes);
}

IProcessor* SDEFDictionary::EnumeratorEntry::XMLElement(const XMLChar* name,
                                                        const AttributeMap& attributes)
{
    if (Is(name, u"enumerator"))
        return EntryBase::XMLElement(u"----", attributes);
    return EntryBase::XMLElement(name, attributes);
}

const SDEFDictionary::EntryBase* SDEFDictionary::EnumeratorEntry::GetTrueEntry() const
{
    return mEnumeration;
}

SDEFDictionary::SuiteEntry* SDEFDictionary::EnumeratorEntry::GetSuiteEntry() const
{
    return mEnumeration->GetSuiteEntry();
}

SDEFDictionary::EntryBase* SDEFDictionary::EnumeratorEntry::GetParentEntry() const
{
    return mEnumeration;
}
