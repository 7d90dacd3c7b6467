/*
 * Looks for terms of two dictionaries that disagree about a code or a name. FindOSAXConflicts
 * gathers pointers to the entries of both into groups that share a code, an event class and ID, or
 * a name, then compares the members of each group with its first one, the reference, and logs the
 * whole group on a clash. EntryOrder sorts the groups, so it also decides which entry is the
 * reference. The log function is passed in; the sink kept at the end of the file is one that a
 * caller can pass.
 */
#include "PellamKit/DictionaryViewer/OSAXConflicts.h"

#include "PellamKit/DictionaryViewer/ScriptingAdditionsDictionary.h"

#include "dictionary/MacRomanEncoding.h"
#include "dictionary/SDEFEntries.h"

#include "Foundation/SystemLog.h"

#include "CarbonCore/TryOr.h"

#include <climits>
#include <map>
#include <set>
#include <typeinfo>
#include <utility>

namespace {

using Entry = SDEFDictionary::EntryBase;

// Orders the entries of a group: by where they come from, then kind, name, code text and the
// order they were made in.
struct EntryOrder {
    const ScriptingAdditionsDictionary* additions;
    const SDEFDictionary* dictionary;

    // Ranks where an entry comes from. With two additions loaded, their entries get 0 and 1, the
    // combined dictionary's own get LONG_MAX - 1 and the rest LONG_MAX.
    long source(const Entry* entry) const
    {
        const long index = additions->GetLoadIndex(entry->mDictionary);
        if (index >= 0)
            return index;
        if (entry->mDictionary == additions)
            return LONG_MAX - 1;
        return LONG_MAX;
    }
    // A strict ordering, as std::set needs. Two entries that compare equal on each key count as
    // duplicates and the second is dropped, so mID as the last key keeps alike entries apart.
    bool operator()(const Entry* a, const Entry* b) const
    {
        if (a == b)
            return false;
        const long sourceA = source(a);
        const long sourceB = source(b);
        if (sourceA != sourceB)
            return sourceA < sourceB;
        const TCLString kindA = a->GetKind();
        const TCLString kindB = b->GetKind();
        if (kindA != kindB)
            return kindA < kindB;
        if (a->mName != b->mName)
            return a->mName < b->mName;
        if (a->mCode != b->mCode)
            return a->mCode < b->mCode;
        return a->mID < b->mID;
    }
};

using Group = std::set<const Entry*, EntryOrder>;

// Entries of these two kinds may share a code or a name with others without a clash being
// reported, though they are still listed when their group is logged.
bool IsParameterOrEnumeration(const Entry* entry)
{
    return dynamic_cast<const SDEFDictionary::ParameterEntry*>(entry) != nullptr ||
           dynamic_cast<const SDEFDictionary::EnumerationEntry*>(entry) != nullptr;
}

// Takes the bytes from the highest down, so 0x61657465 gives "aete". They are decoded as Mac Roman
// because a code may hold bytes above 0x7F.
QString CodeText(FourCharCode code)
{
    const std::string bytes{char((code >> 24) & 0xFF), char((code >> 16) & 0xFF), char((code >> 8) & 0xFF),
                            char(code & 0xFF)};
    return QString::fromStdU16String(QVX::XML::DecodeMacRoman(bytes));
}

QString Text(const TCLString& text)
{
    return QString::fromStdU16String(text);
}

}  // namespace

void FindOSAXConflicts(ScriptingAdditionsDictionary& additions, SDEFDictionary& dictionary, const ConflictLog& log,
                       const QString& fallbackFileName)
{
    const EntryOrder order{&additions, &dictionary};
    std::map<FourCharCode, Group> codeGroups;
    std::map<std::pair<FourCharCode, FourCharCode>, Group> eventGroups;
    std::map<TCLString, Group> nameGroups;

    // try_emplace hands the order to each new set. With operator[] the set would get an order
    // whose dictionary pointers are null, and the first comparison would go through them.
    auto collect = [&](const SDEFDictionary::EntrySet& entries) {
        for (const Entry* entry : entries) {
            // Entries without a code would otherwise all meet in one group under zero.
            if (entry->mAECode == 0 || dynamic_cast<const SDEFDictionary::SuiteEntry*>(entry) != nullptr)
                continue;
            // The ID of a command has meaning only within its event class, so the pair is the key.
            if (const auto* command = dynamic_cast<const SDEFDictionary::CommandEntry*>(entry))
                eventGroups.try_emplace({command->mEventClass, entry->mAECode}, order).first->second.insert(entry);
            else
                codeGroups.try_emplace(entry->mAECode, order).first->second.insert(entry);
            nameGroups.try_emplace(entry->mName, order).first->second.insert(entry);
        }
    };
    // This one call covers the additions too, since AddAddition puts their entries into the
    // combined set.
    collect(additions.GetAllEntries());
    collect(dictionary.GetAllEntries());

    auto fileName = [&](const Entry* entry) {
        const QString name = TryOr(QString(), [&] { return Text(entry->mDictionary->GetFileSpec().GetDisplayName()); });
        return name.isEmpty() ? fallbackFileName : name;
    };
    auto nameLine = [&](const Entry* entry) {
        return QStringLiteral("    %1: %2 \"%3\"").arg(fileName(entry), Text(entry->GetKind()), Text(entry->mName));
    };
    auto codeLine = [&](const Entry* entry) {
        return QStringLiteral("    %1: %2 '%3'").arg(fileName(entry), Text(entry->GetKind()), Text(entry->mCode));
    };

    // A group is made together with its first entry, so begin() can be dereferenced here and in
    // the loops below.
    for (const auto& [code, group] : codeGroups) {
        const Entry* reference = *group.begin();
        const bool referenceIsType = dynamic_cast<const SDEFDictionary::DataTypeEntry*>(reference) != nullptr;
        bool nameClash = false;
        bool kindClash = false;
        for (auto it = std::next(group.begin()); it != group.end(); ++it) {
            const Entry* entry = *it;
            // If the reference itself is exempt, so is each comparison, and the group is not
            // logged.
            const bool exempt = IsParameterOrEnumeration(reference) || IsParameterOrEnumeration(entry);
            if (entry->mName != reference->mName && !exempt) {
                nameClash = true;
                break;
            }
            if (entry->mName == reference->mName && !exempt && typeid(*entry) != typeid(*reference))
                kindClash = true;
        }
        // A differing name is enough. The same name on entries of different classes counts only
        // when the reference is not a data type.
        if (nameClash || (kindClash && !referenceIsType)) {
            log(QStringLiteral("Conflicted AE code: '%1':").arg(CodeText(code)));
            for (const Entry* entry : group)
                log(nameLine(entry));
        }
    }

    for (const auto& [spec, group] : eventGroups) {
        const Entry* reference = *group.begin();
        for (auto it = std::next(group.begin()); it != group.end(); ++it) {
            if ((*it)->mName != reference->mName) {
                log(QStringLiteral("Conflicted AE code: '%1'/'%2':").arg(CodeText(spec.first), CodeText(spec.second)));
                for (const Entry* entry : group)
                    log(nameLine(entry));
                // One mismatch logs the whole group, so stopping here keeps it from being logged
                // again.
                break;
            }
        }
    }

    for (const auto& [name, group] : nameGroups) {
        const Entry* reference = *group.begin();
        for (auto it = std::next(group.begin()); it != group.end(); ++it) {
            const Entry* entry = *it;
            // The comparison is of the code's text, mCode, not of the numeric mAECode used for
            // grouping.
            if (entry->mCode != reference->mCode && !IsParameterOrEnumeration(reference) &&
                !IsParameterOrEnumeration(entry)) {
                log(QStringLiteral("Conflicted name: \"%1\":").arg(Text(name)));
                for (const Entry* member : group)
                    log(codeLine(member));
                break;
            }
        }
    }
}

namespace {

ConflictLog& Sink()
{
    static ConflictLog sink;
    return sink;
}

}  // namespace

void SetConflictLogSink(ConflictLog sink)
{
    Sink() = std::move(sink);
}

// The reference is to a static object, so it stays valid, but a later SetConflictLogSink changes
// what a reference to the sink calls.
const ConflictLog& ConflictLogSink()
{
    static const ConflictLog systemLog = [](const QString& line) { Foundation::SystemLog(line); };
    return Sink() ? Sink() : systemLog;
}
