// Whole-dictionary checks, run once, and the list of reports the options let through.

#include "dictionary/SDEFEntries.h"

namespace {

bool IsIdentifier(const TCLString& name)
{
    // The first character must be an ASCII letter or underscore; digits and spaces may follow.
    // "window 2" passes and "2nd" fails. An empty name passes too, so the caller deals with
    // missing names first.
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        const bool more = (c >= u'0' && c <= u'9') || c == u' ';
        if (!(letter || (i > 0 && more)))
            return false;
    }
    return true;
}

}  // namespace

const std::vector<SDEFDictionary::ErrorReport>* SDEFDictionary::Validate()
{
    // Two flags separate the costly part from the cheap one. RunChecks appends to mErrors, so a
    // second run would repeat its reports; the filtered list can be rebuilt from mErrors whenever
    // mValidated is false.
    if (!mChecked) {
        RunChecks();
        mChecked = true;
    }
    if (mValidated)
        return &mReportedErrors;
    mReportedErrors.clear();
    for (const ErrorReport& report : mErrors) {
        if (IsErrorReportable(report.mCode))
            mReportedErrors.push_back(report);
    }
    mValidated = true;
    // The caller gets a pointer to the member itself, whose content changes when the list is next
    // rebuilt.
    return &mReportedErrors;
}

void SDEFDictionary::RunChecks()
{
    // A. Classes: superclass, elements, responds-to declarations.
    for (const auto& [key, entry] : mClasses) {
        ClassEntry* cls = entry;
        if (cls == nullptr)
            continue;
        if (!cls->mInherits.empty()) {
            DataTypeEntry* super = FindTypeByName(cls->mInherits);
            if (super == nullptr) {
                AddError(cls, kError_UndefinedSuperclass, cls->mInherits);
            } else {
                if (dynamic_cast<ClassEntry*>(super) == nullptr)
                    AddError(cls, kError_SuperclassIsNotAClass, super->mName);
                // A superclass that is also among the subclasses closes a loop: if A inherits B
                // and B inherits A, B appears on both sides of A.
                if (cls->GetSubclassNames().count(cls->mInherits) != 0)
                    AddError(cls, kError_CircularInheritance, TCLString());
            }
        }
        cls->ExpandContents();
        // The list is copied after the expansion, and looping over the copy stays valid even if
        // mElements changes during the look-ups.
        const std::vector<ClassElement*> elements = cls->mElements;
        for (ClassElement* element : elements) {
            DataTypeEntry* type = FindTypeByName(element->mType);
            if (type == nullptr)
                AddError(cls, kError_UndefinedElement, element->mType);
            else if (dynamic_cast<ClassEntry*>(type) == nullptr)
                AddError(cls, kError_ElementIsNotAClass, element->mType);
        }
        for (ClassRespondsTo* item : cls->mRespondsToItems) {
            if (item->GetCommand() != nullptr)
                continue;
            // A name that belongs to a type gets a different report from one that is not known as
            // a type either.
            AddError(cls,
                     FindTypeByName(item->mName) != nullptr ? kError_RespondsToNotACommandOrEvent
                                                            : kError_UndefinedRespondsTo,
                     item->mName);
        }
    }

    // B. Every entry: names, descriptions, use and types, see-also references.
    std::map<TCLString, std::vector<EntryBase*>> nameGroups;
    std::map<TCLString, std::vector<EntryBase*>> codeGroups;
    const std::vector<EntryBase*> entries = mCreationOrder;   // checks may add copies
    for (EntryBase* entry : entries) {
        const bool isEnumeration = dynamic_cast<EnumerationEntry*>(entry) != nullptr;
        // Enumerations stay out of the name groups, so sharing a name with another entry under a
        // different code is not reported for them. They still take part in the code groups.
        if (!isEnumeration && !entry->mName.empty())
            nameGroups[entry->mName].push_back(entry);
        if (!entry->mCode.empty())
            codeGroups[entry->mCode].push_back(entry);

        if (entry->mName.empty()) {
            // A direct parameter is created with an empty name, so it alone may lack one.
            if (dynamic_cast<DirectParameterEntry*>(entry) == nullptr)
                AddError(entry, kError_UnnamedEntry, TCLString());
        } else if (dynamic_cast<SuiteEntry*>(entry) == nullptr && !IsIdentifier(entry->mName)) {
            AddError(entry, kError_InvalidIdentifier, entry->mName);
        }
        if (entry->mDescription.empty())
            AddError(entry, kError_DescriptionMissing, TCLString());

        // Equal sizes mean that every type name led to an entry. Otherwise the found names are
        // erased from a copy and the rest reported: with types a and b and only a found, b is left
        // as undefined.
        auto reportUndefined = [&](const auto& types, const EntrySet& found) {
            if (found.size() == types.size())
                return;
            auto left = types;
            for (EntryBase* type : found)
                left.erase(type->mName);
            for (const auto& [name, options] : left)
                AddError(entry, kError_UndefinedType, name);
        };
        if (auto* type = dynamic_cast<DataTypeEntry*>(entry)) {
            if (type->GetReferrers().empty()) {
                auto* cls = dynamic_cast<ClassEntry*>(type);
                if (cls == nullptr) {
                    AddError(entry, kError_UnusedDataType, TCLString());
                } else if (cls != GetApplicationClass()) {
                    // A class nobody refers to directly still counts as reachable if one of its
                    // subclasses or ancestors has a referrer. Subclasses are tried first, then the
                    // chain of superclasses is climbed.
                    bool reachable = false;
                    for (const TCLString& subclass : cls->GetSubclassNames()) {
                        DataTypeEntry* found = FindTypeByName(subclass);
                        if (found != nullptr && !found->GetReferrers().empty()) {
                            reachable = true;
                            break;
                        }
                    }
                    NameSet visited;
                    TCLString name = cls->mInherits;
                    // The insert fails on a name already visited, which ends the climb when the
                    // inheritance is circular.
                    while (!reachable && !name.empty() && visited.insert(name).second) {
                        DataTypeEntry* found = FindTypeByName(name);
                        if (found == nullptr)
                            break;
                        if (!found->GetReferrers().empty()) {
                            reachable = true;
                            break;
                        }
                        auto* super = dynamic_cast<ClassEntry*>(found);
                        if (super == nullptr)
                            break;
                        name = super->mInherits;
                    }
                    if (!reachable)
                        AddError(entry, kError_UnreachableClass, TCLString());
                }
            }
        } else if (auto* command = dynamic_cast<CommandEntry*>(entry)) {
            // A command may have no result, so an empty set of types is accepted here, unlike for
            // properties and parameters below.
            if (!command->GetResultTypes().empty())
                reportUndefined(command->GetResultTypes(), command->GetResultTypeEntries());
        } else if (auto* typed = dynamic_cast<TypedEntryBase*>(entry)) {
            if (typed->GetTypes().empty())
                AddError(entry, kError_TypeNotSpecified, TCLString());
            else
                reportUndefined(typed->GetTypes(), typed->GetTypeEntries());
        }

        for (const TCLString& seeAlso : entry->mSeeAlsos) {
            SearchResults hits;
            // The results are keyed by entry, so an entry that matches in several ways counts
            // once, and more than one hit means different entries.
            Search(0x117F, seeAlso, hits);
            if (hits.empty())
                AddError(entry, kError_UndefinedSeeAlsoReference, seeAlso);
            else if (hits.size() > 1)
                AddError(entry, kError_SeeAlsoNotUnique, seeAlso);
        }
    }

    // C. One code text used with different names; D. one name used with different codes.
    for (const auto& [code, group] : codeGroups) {
        bool reported = false;
        // The first entry of a group is the reference and is reported once, at the first mismatch.
        // With the names a, a, b under one code, the first a and b are reported and the second a
        // is not.
        for (std::size_t i = 1; i < group.size(); ++i) {
            if (group[i]->mName == group[0]->mName)
                continue;
            if (!reported)
                AddError(group[0], kError_ConflictingAECodeDefinitions, code);
            reported = true;
            AddError(group[i], kError_ConflictingAECodeDefinitions, code);
        }
    }
    for (const auto& [name, group] : nameGroups) {
        bool reported = false;
        for (std::size_t i = 1; i < group.size(); ++i) {
            // Entries without a code are in the name groups too, so a name used once with a code
            // and once without counts as a conflict.
            if (group[i]->mCode == group[0]->mCode)
                continue;
            if (!reported)
                AddError(group[0], kError_NameHasMultipleAECodes, name);
            reported = true;
            AddError(group[i], kError_NameHasMultipleAECodes, name);
        }
    }
}

SDEFDictionary::NameSet SDEFDictionary::GetContainerClassNames()
{
    NameSet names;
    for (const auto& [name, entry] : mClasses) {
        // A null class entry is skipped here because its elements are needed; GetClassNames uses
        // only the keys and includes such names.
        if (entry != nullptr && !entry->GetAllElements().empty())
            names.insert(name);
    }
    return names;
}

SDEFDictionary::NameSet SDEFDictionary::GetClassNames()
{
    NameSet names;
    for (const auto& [name, entry] : mClasses)
        names.insert(name);
    return names;
}
