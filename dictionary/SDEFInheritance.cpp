// Class inheritance and the collections derived from the model: inherited responds-to
// items, properties and elements, subclasses, the take-over of a contents class, resolved
// types, responding classes, referrers, and the hiding of unused built-in types.

#include "dictionary/SDEFEntries.h"

// --- Classes ----------------------------------------------------------------------------------

bool SDEFDictionary::ClassEntry::InheritsFrom(FourCharCode code)
{
    std::set<const ClassEntry*> visited;
    ClassEntry* current = this;
    while (current != nullptr && visited.insert(current).second) {
        if (current->mAECode == code)
            return true;
        if (current->mInherits.empty())
            return false;
        current = mDictionary->FindClassByName(current->mInherits);
    }
    return false;
}

template <class Visit>
void SDEFDictionary::ClassEntry::WalkChain(Visit&& visit)
{
    NameSet visited;
    ClassEntry* current = this;
    while (current != nullptr) {
        if (!visited.insert(current->mName).second)
            return;
        visit(current);
        if (current->mInherits.empty())
            return;
        auto found = mDictionary->mClasses.find(current->mInherits);
        current = found != mDictionary->mClasses.end() ? found->second : nullptr;
    }
}

const std::vector<SDEFDictionary::ClassRespondsTo*>& SDEFDictionary::ClassEntry::GetAllRespondsTo()
{
    if (!mAllRespondsToValid) {
        mAllRespondsTo.clear();
        WalkChain([this](ClassEntry* entry) {
            mAllRespondsTo.insert(mAllRespondsTo.end(), entry->mRespondsToItems.begin(),
                                  entry->mRespondsToItems.end());
        });
        mAllRespondsToValid = true;
    }
    return mAllRespondsTo;
}

const std::map<FourCharCode, SDEFDictionary::PropertyEntry*>&
SDEFDictionary::ClassEntry::GetAllProperties()
{
    if (!mAllPropertiesValid) {
        mAllProperties.clear();
        WalkChain([this](ClassEntry* entry) {
            for (PropertyEntry* property : entry->mProperties)
                mAllProperties.emplace(property->mAECode, property);   // the nearest wins
        });
        mAllPropertiesValid = true;
    }
    return mAllProperties;
}

const std::set<SDEFDictionary::ClassElement*>& SDEFDictionary::ClassEntry::GetAllElements()
{
    if (!mAllElementsValid) {
        mAllElements.clear();
        std::set<ClassEntry*> classesSeen;   // the classes of the elements collected so far
        WalkChain([&](ClassEntry* entry) {
            const std::vector<ClassElement*> elements = entry->ExpandContents();
            for (ClassElement* element : elements) {
                if (classesSeen.insert(element->GetClassEntry()).second)
                    mAllElements.insert(element);
            }
        });
        mAllElementsValid = true;
    }
    return mAllElements;
}

const SDEFDictionary::NameSet& SDEFDictionary::ClassEntry::GetSubclassNames()
{
    if (!mSubclassNamesValid) {
        mSubclassNames.clear();
        for (const auto& [name, entry] : mDictionary->mClasses) {
            if (entry != nullptr && entry->mInherits == mName)
                mSubclassNames.insert(entry->mName);
        }
        mSubclassNamesValid = true;
    }
    return mSubclassNames;
}

const std::vector<SDEFDictionary::ClassElement*>& SDEFDictionary::ClassEntry::ExpandContents()
{
    if (mContentsExpanded)
        return mElements;
    mContentsExpanded = true;
    PropertyEntry* contents = nullptr;
    for (PropertyEntry* property : mProperties) {
        if (property->mIsContents) {
            contents = property;
            break;
        }
    }
    if (contents == nullptr)
        return mElements;
    const EntrySet& types = contents->GetTypeEntries();
    if (types.empty())
        return mElements;
    auto* source = dynamic_cast<ClassEntry*>(*types.begin());
    // A class that holds itself has nothing to take over.
    if (source == nullptr || source == this)
        return mElements;
    source->ExpandContents();

    // Copies of the source's lists, so that nothing read here is the list being extended.
    const std::vector<ClassElement*> elements = source->mElements;
    const std::vector<PropertyEntry*> properties = source->mProperties;
    for (ClassElement* element : elements) {
        auto copy = std::make_unique<ClassElement>(mDictionary, this, bool(element->mIsExtension));
        copy->mClassEntry = element->mClassEntry;
        copy->mAccessorStyles = element->mAccessorStyles;
        copy->mType = element->mType;
        copy->mDescription = element->mDescription;
        copy->mHidden = element->mHidden;
        copy->mReadable = element->mReadable;
        copy->mWritable = element->mWritable;
        mElements.push_back(copy.get());
        copy.release();
    }
    for (PropertyEntry* property : properties) {
        PropertyEntry* copy = mDictionary->NewEntry<PropertyEntry>(property->mName, this);
        copy->mAECode = property->mAECode;
        copy->mCode = property->mCode;
        copy->mDescription = property->mDescription;
        copy->mDocumentation = property->mDocumentation;
        copy->mSynonyms = property->mSynonyms;
        copy->mSeeAlsos = property->mSeeAlsos;
        copy->mHidden = property->mHidden;
        copy->mDefined = property->mDefined;
        copy->mTypes = property->mTypes;
        copy->mTypeNames = property->mTypeNames;
        copy->mReadable = property->mReadable;
        copy->mWritable = property->mWritable;
        copy->mIsContents = false;
        mProperties.push_back(copy);
    }
    return mElements;
}

const TCLString& SDEFDictionary::ClassEntry::GetPluralOrDefault()
{
    if (mPlural.empty() && !mName.empty())
        mPlural = mName + u"s";
    return mPlural;
}

void SDEFDictionary::ClassEntry::InvalidateCache() const
{
    DataTypeEntry::InvalidateCache();
    mAllRespondsToValid = false;
    mSubclassNamesValid = false;
    mAllElementsValid = false;
    mAllPropertiesValid = false;
}

SDEFDictionary::ClassEntry* SDEFDictionary::ClassElement::GetClassEntry()
{
    if (mClassEntry != nullptr || mType.empty())
        return mClassEntry;
    mClassEntry = mDictionary->FindClassByName(mType);
    if (mClassEntry == nullptr)
        mClassEntry = mDictionary->FindClassByCode(mDictionary->StringToCode(mType));
    return mClassEntry;
}

SDEFDictionary::EntryBase* SDEFDictionary::ClassRespondsTo::GetCommand()
{
    if (mCommand == nullptr)
        mCommand = mDictionary->FindCommandByName(mName);
    return mCommand;
}

bool SDEFDictionary::ClassRespondsTo::IsCommand()
{
    EntryBase* command = GetCommand();
    return command == nullptr || dynamic_cast<EventEntry*>(command) == nullptr;
}

// --- Commands ---------------------------------------------------------------------------------

const SDEFDictionary::EntrySet& SDEFDictionary::CommandEntry::GetRespondingClasses()
{
    if (!mRespondingClassesValid) {
        mRespondingClasses.clear();
        for (const auto& [name, entry] : mDictionary->mClasses) {
            if (entry == nullptr)
                continue;
            for (ClassRespondsTo* item : entry->GetAllRespondsTo()) {
                if (item->mName == mName) {
                    mRespondingClasses.insert(entry);
                    break;
                }
            }
        }
        mRespondingClassesValid = true;
    }
    return mRespondingClasses;
}

namespace {

// Resolves type names once; while nothing resolves the search is repeated on each call.
template <class Types>
void ResolveTypes(SDEFDictionary* dictionary, const Types& types,
                  SDEFDictionary::EntrySet& entries, std::set<FourCharCode>& codes)
{
    if (!entries.empty() || types.empty())
        return;
    for (const auto& [name, options] : types) {
        if (SDEFDictionary::EntryBase* found = dictionary->FindTypeByName(name)) {
            entries.insert(found);
            codes.insert(found->mAECode);
        }
    }
}

}  // namespace

const SDEFDictionary::EntrySet& SDEFDictionary::CommandEntry::GetResultTypeEntries()
{
    ResolveTypes(mDictionary, mResultTypes, mResultTypeEntries, mResultTypeCodes);
    return mResultTypeEntries;
}

const std::set<FourCharCode>& SDEFDictionary::CommandEntry::GetResultTypeCodes()
{
    if (mResultTypeCodes.empty())
        GetResultTypeEntries();
    return mResultTypeCodes;
}

void SDEFDictionary::CommandEntry::InvalidateCache() const
{
    EntryBase::InvalidateCache();
    mRespondingClassesValid = false;
}

const SDEFDictionary::EntrySet& SDEFDictionary::TypedEntryBase::GetTypeEntries()
{
    ResolveTypes(mDictionary, mTypes, mTypeEntries, mTypeCodes);
    return mTypeEntries;
}

const std::set<FourCharCode>& SDEFDictionary::TypedEntryBase::GetTypeCodes()
{
    if (mTypeCodes.empty())
        GetTypeEntries();
    return mTypeCodes;
}

// --- Data types -------------------------------------------------------------------------------

void SDEFDictionary::DataTypeEntry::InvalidateCache() const
{
    EntryBase::InvalidateCache();
    mReferrersValid = false;
}

const SDEFDictionary::EntrySet& SDEFDictionary::DataTypeEntry::GetReferrers()
{
    if (!mReferrersValid)
        mDictionary->CollectReferrers();
    return mReferrers;
}

void SDEFDictionary::CollectReferrers()
{
    // One pass over the registry fills the referrers of every data type at once, so that
    // asking each type in turn (validation, the hiding of unused types) stays linear.
    for (EntryBase* entry : mCreationOrder) {
        if (auto* type = dynamic_cast<DataTypeEntry*>(entry)) {
            type->mReferrers.clear();
            type->mReferrersValid = true;
        }
    }
    auto refer = [](EntryBase* type, EntryBase* user) {
        if (auto* dataType = dynamic_cast<DataTypeEntry*>(type))
            dataType->mReferrers.insert(user);
    };
    // By index: taking a class's elements may expand its contents, which registers entries.
    for (std::size_t i = 0; i < mCreationOrder.size(); ++i) {
        EntryBase* entry = mCreationOrder[i];
        if (auto* typed = dynamic_cast<TypedEntryBase*>(entry)) {
            for (EntryBase* type : typed->GetTypeEntries())
                refer(type, entry);
        } else if (auto* command = dynamic_cast<CommandEntry*>(entry)) {
            for (EntryBase* type : command->GetResultTypeEntries())
                refer(type, entry);
        } else if (auto* cls = dynamic_cast<ClassEntry*>(entry)) {
            // A class refers to the classes of its visible elements other than itself.
            for (ClassElement* element : cls->GetAllElements()) {
                if (element->mHidden)
                    continue;
                ClassEntry* elementClass = element->GetClassEntry();
                if (elementClass != nullptr && element->mClass != elementClass)
                    elementClass->mReferrers.insert(entry);
            }
        }
    }
}

void SDEFDictionary::SuiteEntry::HideUnusedTypes()
{
    if (!IsBuiltInTypesSuite())
        return;
    auto decide = [](DataTypeEntry* type) {
        bool used = false;
        for (EntryBase* referrer : type->GetReferrers()) {
            if (referrer->mHidden)
                continue;
            if (auto* typed = dynamic_cast<TypedEntryBase*>(referrer)) {
                if (typed->mOwner != nullptr && typed->mOwner->mHidden)
                    continue;
            }
            used = true;
            break;
        }
        type->SetHidden(!used);
    };
    for (auto& [name, entry] : mClasses)
        decide(entry);
    for (auto& [name, entry] : mRecords)
        decide(entry);
    for (auto& [name, entry] : mTypes)
        decide(entry);
    for (auto& [name, entry] : mEnumerations)
        decide(entry);

    auto anyVisible = [](const auto& map) {
        for (const auto& [name, entry] : map) {
            if (!entry->mHidden)
                return true;
        }
        return false;
    };
    SetHidden(!(anyVisible(mClasses) || anyVisible(mRecords) || anyVisible(mTypes)
                || anyVisible(mEnumerations) || anyVisible(mCommands) || anyVisible(mEvents)));
}
