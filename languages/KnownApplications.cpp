// The known applications and the dictionary registry of the application model: one ordered
// map from file to its shared dictionary, persisted as alias records, and the shared
// dictionary of the scripting additions. Each known application's whereabouts are kept beside
// it, so that one moved to another folder is followed instead of dropped.

#include "languages/ApplicationModel.h"

#include "dictionary/DictionaryFileAlias.h"

#include "CarbonCore/MacMemory.h"
#include "Foundation/NotificationCenter.h"
#include "Processes/LaunchServices.h"

#include <QByteArray>

#include <optional>

namespace {

constexpr OSType kScriptingAdditionType = 0x6F736178;  // 'osax'

bool IsScriptingAdditionFile(const CFileSpec& file)
{
    try {
        OSType type = 0;
        GetFileTypeAndCreator(&file, &type, nullptr);
        return type == kScriptingAdditionType;
    } catch (long) {
        return false;
    }
}

// Whether the file still has a catalog node, so that it can be ordered in the registry.
bool FileExists(const CFileSpec& file)
{
    try {
        (void)file.GetNodeID();
        return true;
    } catch (long) {
        return false;
    }
}

// The bytes of the reference, which identify a registered entry also once its file has gone.
QByteArray ReferenceBytes(const CFileSpec& file)
{
    return QByteArray(reinterpret_cast<const char*>(file.hidden), qsizetype(sizeof(file.hidden)));
}

// Where an application that has gone from its place is now: where its alias record leads, else
// the installed application with its bundle identifier and name (the name keeps apart copies
// of one application, which share the identifier). None when neither finds it, or what is
// found lies in the Trash.
std::optional<CFileSpec> MovedPlace(const QByteArray& aliasBytes, const QString& bundleID, const QString& name)
{
    CFileSpec place;
    bool found = false;
    if (!aliasBytes.isEmpty()) {
        try {
            DictionaryFileAlias alias;
            alias.Make(aliasBytes.constData(), long(aliasBytes.size()));
            alias.Resolve(place, nullptr);
            found = true;
        } catch (long) {
            // Not where the record leads: perhaps among the applications.
        }
    }
    if (!found && !bundleID.isEmpty() && !name.isEmpty()) {
        FSRef application;
        found = LSFindApplicationForInfo(kLSUnknownCreator, bundleID, name, &application, nullptr) == noErr;
        if (found)
            place = application;
    }
    if (!found || place.IsInTrash())
        return std::nullopt;
    return place;
}

// A saved known application: the bytes of its alias record, then, when they are known, its
// bundle identifier and file name, which find it again once it has moved out of the record's
// reach. They follow the record (whose header holds its own length, so that a reader that knows
// only records reads the item as before): the tag 'tlWh', then each as a 2-byte big-endian
// length and that many bytes of UTF-8. A record alone is an item saved before they were kept.
struct SavedApplication {
    QByteArray alias;
    QString bundleID;
    QString name;
};

constexpr char kWhereaboutsTag[] = "tlWh";
constexpr qsizetype kAliasHeaderBytes = 6;  // the user type, then the record's 16-bit length

QByteArray SavedItem(const SavedApplication& saved)
{
    const QByteArray bundleID = saved.bundleID.toUtf8();
    const QByteArray name = saved.name.toUtf8();
    if ((bundleID.isEmpty() && name.isEmpty()) || bundleID.size() > 0xFFFF || name.size() > 0xFFFF)
        return saved.alias;
    QByteArray item = saved.alias;
    item.append(kWhereaboutsTag, 4);
    for (const QByteArray& field : {bundleID, name}) {
        item.append(char(field.size() >> 8));
        item.append(char(field.size() & 0xFF));
        item.append(field);
    }
    return item;
}

// The parts of a saved item; a trailer that is not whole is ignored (the record alone).
SavedApplication ReadSavedItem(const QByteArray& item)
{
    SavedApplication saved{item, {}, {}};
    if (item.size() < kAliasHeaderBytes)
        return saved;
    const qsizetype recordSize = (qsizetype(quint8(item[4])) << 8) | quint8(item[5]);
    if (recordSize < kAliasHeaderBytes || recordSize > item.size())
        return saved;
    const QByteArray trailer = item.mid(recordSize);
    saved.alias = item.left(recordSize);
    if (!trailer.startsWith(kWhereaboutsTag))
        return saved;
    qsizetype at = 4;
    QByteArray fields[2];
    for (QByteArray& field : fields) {
        if (at + 2 > trailer.size())
            return saved;
        const qsizetype length = (qsizetype(quint8(trailer[at])) << 8) | quint8(trailer[at + 1]);
        at += 2;
        if (at + length > trailer.size())
            return saved;
        field = trailer.mid(at, length);
        at += length;
    }
    saved.bundleID = QString::fromUtf8(fields[0]);
    saved.name = QString::fromUtf8(fields[1]);
    return saved;
}

}  // namespace

// --- Known applications ------------------------------------------------------------------------

QVariantList ApplicationModel::SaveKnownApplications() const
{
    QVariantList items;
    items.reserve(qsizetype(mRegistry->mKnownApplications.size()));
    for (const auto& entry : mRegistry->mKnownApplications) {
        SavedApplication saved;
        try {
            DictionaryFileAlias alias;
            alias.Make(entry.first);
            const Handle record = reinterpret_cast<Handle>(alias.mHandle);
            saved.alias = QByteArray(*record, qsizetype(GetHandleSize(record)));
        } catch (long) {
            // Gone from its place: saved as it was when it joined, to be followed next time.
        }
        const auto where = mRegistry->mWhereabouts.find(ReferenceBytes(entry.first));
        if (where != mRegistry->mWhereabouts.end()) {
            if (saved.alias.isEmpty())
                saved.alias = where->second.alias;
            saved.bundleID = where->second.bundleID;
            saved.name = where->second.name;
        }
        // One that cannot be saved is left out; the others still are.
        if (!saved.alias.isEmpty())
            items.append(SavedItem(saved));
    }
    return items;
}

void ApplicationModel::LoadKnownApplications(const QVariantList& items)
{
    if (items.isEmpty())
        return;
    for (const QVariant& item : items) {
        if (item.typeId() != QMetaType::QByteArray)
            continue;
        const SavedApplication saved = ReadSavedItem(item.toByteArray());
        try {
            DictionaryFileAlias alias;
            alias.Make(saved.alias.constData(), long(saved.alias.size()));
            CFileSpec application;
            if (alias.FollowFinderAliasNoThrow(application, false, nullptr) == noErr) {
                if (alias.GetFileSpec().IsInTrash())
                    continue;
            } else if (const std::optional<CFileSpec> place = MovedPlace({}, saved.bundleID, saved.name)) {
                // Moved out of its record's reach while the program was not running.
                application = *place;
            } else {
                continue;
            }
            if (mRegistry->mKnownApplications.try_emplace(application).second)
                NoteWhereabouts(application);
        } catch (long) {
            // An alias that no longer resolves, or a file that has gone: this item only.
        }
    }
    PostApplicationsChanged();
}

void ApplicationModel::AddKnownApplications(const std::vector<CFileSpec>& applications)
{
    bool changed = false;
    for (const CFileSpec& application : applications) {
        // A file that has gone cannot be ordered among the others: it is not added.
        if (!FileExists(application))
            continue;
        try {
            const bool added = mRegistry->mKnownApplications.try_emplace(application).second;
            if (added)
                NoteWhereabouts(application);
            changed = added || changed;
        } catch (long) {
            // A registered file has gone: follow or drop every such file, then add this one.
            RebuildKnownApplications();
            if (mRegistry->mKnownApplications.try_emplace(application).second)
                NoteWhereabouts(application);
            changed = true;
        }
    }
    if (changed)
        PostApplicationsChanged();
}

void ApplicationModel::ForgetKnownApplication(const CFileSpec& application)
{
    KnownApplicationMap& known = mRegistry->mKnownApplications;
    try {
        const auto entry = known.find(application);
        if (entry == known.end())
            return;
        mRegistry->mWhereabouts.erase(ReferenceBytes(entry->first));
        known.erase(entry);
    } catch (long) {
        // A registered file has gone (perhaps this one): drop every such file, then forget
        // this one if it is still there.
        bool removed = RebuildKnownApplications();
        if (FileExists(application)) {
            const auto entry = known.find(application);
            if (entry != known.end()) {
                mRegistry->mWhereabouts.erase(ReferenceBytes(entry->first));
                known.erase(entry);
                removed = true;
            }
        }
        if (!removed)
            return;
    }
    PostApplicationsChanged();
}

void ApplicationModel::ForgetAllKnownApplications()
{
    mRegistry->mKnownApplications.clear();
    mRegistry->mWhereabouts.clear();
    PostApplicationsChanged();
}

const ApplicationModel::KnownApplicationMap& ApplicationModel::GetKnownApplications()
{
    if (FollowMovedApplications())
        PostApplicationsChanged();
    return mRegistry->mKnownApplications;
}

void ApplicationModel::NoteWhereabouts(const CFileSpec& application)
{
    Whereabouts where;
    try {
        DictionaryFileAlias alias;
        alias.Make(application);
        const Handle record = reinterpret_cast<Handle>(alias.mHandle);
        where.alias = QByteArray(*record, qsizetype(GetHandleSize(record)));
    } catch (long) {
        // Followed by its bundle identifier alone.
    }
    try {
        application.GetName(where.name);
        const TCLString identifier = application.GetBundleID();
        where.bundleID = ToCFString(identifier.data(), identifier.size());
    } catch (long) {
        // Not a bundle: followed by its alias alone.
    }
    mRegistry->mWhereabouts.insert_or_assign(ReferenceBytes(application), std::move(where));
}

bool ApplicationModel::FollowMovedApplications()
{
    KnownApplicationMap& known = mRegistry->mKnownApplications;
    std::vector<CFileSpec> moved;
    for (auto entry = known.begin(); entry != known.end();) {
        const auto where = FileExists(entry->first) ? mRegistry->mWhereabouts.end()
                                                    : mRegistry->mWhereabouts.find(ReferenceBytes(entry->first));
        const std::optional<CFileSpec> place = where == mRegistry->mWhereabouts.end()
            ? std::nullopt
            : MovedPlace(where->second.alias, where->second.bundleID, where->second.name);
        if (!place) {
            ++entry;
            continue;
        }
        moved.push_back(*place);
        mRegistry->mWhereabouts.erase(where);
        entry = known.erase(entry);
    }
    for (const CFileSpec& place : moved) {
        try {
            known.try_emplace(place);
        } catch (long) {
            // Another registered file has gone without a trace, and the map cannot order the
            // new place beside it: that one is dropped, as the next look-up would drop it.
            std::erase_if(known, [this](const auto& entry) {
                if (FileExists(entry.first))
                    return false;
                mRegistry->mWhereabouts.erase(ReferenceBytes(entry.first));
                return true;
            });
            known.try_emplace(place);
        }
        NoteWhereabouts(place);
    }
    return !moved.empty();
}

void ApplicationModel::SetApplicationsChangedObject(const void* object)
{
    mApplicationsChangedObject = object;
}

void ApplicationModel::PostApplicationsChanged() const
{
    Foundation::NotificationCenter::defaultCenter().postNotificationName(
        kAppModelApplicationsChanged, mApplicationsChangedObject);
}

bool ApplicationModel::RebuildKnownApplications()
{
    const bool followed = FollowMovedApplications();
    const std::size_t before = mRegistry->mKnownApplications.size();
    KnownApplicationMap rebuilt;
    for (const auto& entry : mRegistry->mKnownApplications) {
        try {
            (void)entry.first.GetNodeID();
            rebuilt.insert(entry);
        } catch (long) {
            // Gone: dropped with its dictionary.
            mRegistry->mWhereabouts.erase(ReferenceBytes(entry.first));
        }
    }
    mRegistry->mKnownApplications.swap(rebuilt);
    return followed || mRegistry->mKnownApplications.size() != before;
}

// --- The dictionary registry -------------------------------------------------------------------

bool ApplicationModel::IsDictionaryLoaded(const CFileSpec& file)
{
    const KnownApplicationMap& known = mRegistry->mKnownApplications;
    const auto entry = known.find(file);
    return entry != known.end() && entry->second && !entry->second->IsOutOfDate();
}

aux::smart_ptr<Dictionary> ApplicationModel::GetDictionary(const CFileSpec& file, bool showAlerts,
                                                           bool throwOnFailure)
{
    KnownApplicationMap& known = mRegistry->mKnownApplications;
    // A registered file that has gone is dropped at the next look-up, whatever file it is
    // for: left in the map it would make only some look-ups fail, by where the map keeps it.
    if (RebuildKnownApplications())
        PostApplicationsChanged();
    aux::smart_ptr<Dictionary> current;
    bool registered = false;
    try {
        const auto entry = known.find(file);
        registered = entry != known.end();
        if (registered)
            current = entry->second;
    } catch (long) {
        // This file has gone (or went since): it is not registered, and loading it fails.
        if (RebuildKnownApplications())
            PostApplicationsChanged();
    }

    if (registered && current) {
        if (!current->IsOutOfDate())
            return current;
        // Changed on disk: read afresh, never from the cache, which may be what is stale. A
        // thrown failure leaves the registry as it was.
        aux::smart_ptr<Dictionary> reloaded(LoadDictionary(file, showAlerts, throwOnFailure, false));
        // The panel let events through while it loaded: look the entry up again.
        const auto entry = known.find(file);
        if (entry != known.end())
            entry->second = reloaded;
        return reloaded;
    }

    aux::smart_ptr<Dictionary> loaded(LoadDictionary(file, showAlerts, throwOnFailure, true));
    if (!loaded)
        return loaded;
    if (registered) {
        const auto entry = known.find(file);
        if (entry != known.end())
            entry->second = loaded;
        return loaded;
    }
    // A file that has gone makes comparisons with it fail, so whether a lookup meets it
    // depends on where the map keeps it. Before a new file joins, every gone file is
    // dropped, so that none stays behind by chance.
    RebuildKnownApplications();
    known.insert_or_assign(file, loaded);
    NoteWhereabouts(file);
    if (!IsScriptingAdditionFile(file))
        PostApplicationsChanged();
    return loaded;
}

aux::smart_ptr<Dictionary> ApplicationModel::GetScriptingAdditionsDictionary(bool interactive)
{
    aux::smart_ptr<Dictionary>& additions = mRegistry->mScriptingAdditions;
    if (additions && !additions->IsOutOfDate())
        return additions;
    additions.Free();
    if (!mScriptingAdditionsFactory)
        return additions;
    try {
        additions = mScriptingAdditionsFactory(interactive);
    } catch (...) {
        // Not reported: the caller gets none and the next call tries again.
        additions.Free();
    }
    return additions;
}

void ApplicationModel::SetScriptingAdditionsFactory(ScriptingAdditionsFactory factory)
{
    mScriptingAdditionsFactory = std::move(factory);
}
