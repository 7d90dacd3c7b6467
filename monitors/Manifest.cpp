#include "monitors/Manifest.h"

#include "languages/ApplicationModel.h"
#include "services/SProgressDialog.h"

#include "MacToolboxLib/Applications.h"
#include "MacToolboxLib/FileIdentity.h"
#include "MacToolboxLib/SAliasHandle.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacMemory.h"
#include "CarbonCore/TryOr.h"
#include "Files/FileHelpers.h"
#include "Files/Folders.h"

#include "Foundation/CaughtFailure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <sstream>
#include <optional>
#include <sys/stat.h>

namespace {

UInt32 BigEndian32(const UInt8* p)
{
    return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | UInt32(p[3]);
}

UInt16 BigEndian16(const UInt8* p)
{
    return UInt16(p[0] << 8 | p[1]);
}

constexpr UInt32 kAliasCode = FOUR_CHAR_CODE("alis");
constexpr char kAliasCodeBytes[4] = {'a', 'l', 'i', 's'};

// Whether the 12 bytes at p start an alias value: a marker, 'alis', a zero user type. With
// `firstFormOnly` only the marker 00 00 11 xx counts.
bool IsAliasValueStart(const UInt8* p, bool firstFormOnly)
{
    const bool firstForm = p[0] == 0x00 && p[1] == 0x00 && p[2] == 0x11;
    const bool marker = firstForm
                        || (!firstFormOnly
                            && ((p[0] == 0x00 && p[1] == 0x02 && (p[2] == 0x11 || p[2] == 0x01))
                                || (p[0] == 0x00 && p[1] == 0x00 && p[2] == 0x01 && p[3] == 0x00)));
    return marker && BigEndian32(p + 4) == kAliasCode && BigEndian32(p + 8) == 0;
}

constexpr UInt32 kSearchOptions = SDEFDictionary::kSearchSuites | SDEFDictionary::kSearchCommands
                                  | SDEFDictionary::kSearchCodes;

}  // namespace

Manifest::Manifest() = default;
Manifest::~Manifest() = default;

TCLString Manifest::EventCodeText(const AppleEventSpec& event)
{
    return OSTypeToTCLString(event.mEventClass) + OSTypeToTCLString(event.mEventID);
}

const SDEFDictionary::EntryBase* Manifest::FindCommand(SDEFDictionary* dictionary, const AppleEventSpec& event)
{
    if (!dictionary)
        return nullptr;
    SDEFDictionary::SearchResults results;
    dictionary->Search(kSearchOptions, EventCodeText(event), results);
    for (const auto& [entry, rank] : results)
        if (rank == SDEFDictionary::kRankExact)
            return entry;
    return nullptr;
}

bool Manifest::IsStandardEvent(const AppleEventSpec& event)
{
    struct Row {
        UInt32 eventClass;
        std::vector<UInt32> ids;  // empty: every event of the class
    };
    static const std::vector<Row> kStandardEvents = {
        {FOUR_CHAR_CODE("ascr"), {}},
        {FOUR_CHAR_CODE("daDU"), {}},
        {FOUR_CHAR_CODE("ToyS"), {}},
        {FOUR_CHAR_CODE("aevt"),
         {FOUR_CHAR_CODE("ansr"), FOUR_CHAR_CODE("oapp"), FOUR_CHAR_CODE("obit"), FOUR_CHAR_CODE("odoc"),
          FOUR_CHAR_CODE("pdoc"), FOUR_CHAR_CODE("pref"), FOUR_CHAR_CODE("quit"), FOUR_CHAR_CODE("rapp")}},
        {FOUR_CHAR_CODE("core"),
         {FOUR_CHAR_CODE("begi"), FOUR_CHAR_CODE("clon"), FOUR_CHAR_CODE("clos"), FOUR_CHAR_CODE("cnte"),
          FOUR_CHAR_CODE("crel"), FOUR_CHAR_CODE("delo"), FOUR_CHAR_CODE("doex"), FOUR_CHAR_CODE("dsiz"),
          FOUR_CHAR_CODE("endt"), FOUR_CHAR_CODE("getd"), FOUR_CHAR_CODE("gtei"), FOUR_CHAR_CODE("gtsi"),
          FOUR_CHAR_CODE("move"), FOUR_CHAR_CODE("odoc"), FOUR_CHAR_CODE("pdoc"), FOUR_CHAR_CODE("qobj"),
          FOUR_CHAR_CODE("save"), FOUR_CHAR_CODE("setd")}},
        {FOUR_CHAR_CODE("misc"), {FOUR_CHAR_CODE("actv"), FOUR_CHAR_CODE("idle"), FOUR_CHAR_CODE("slct")}},
        {FOUR_CHAR_CODE("rpc "), {FOUR_CHAR_CODE("RPC2"), FOUR_CHAR_CODE("SOAP"), FOUR_CHAR_CODE("wscp")}},
    };
    for (const Row& row : kStandardEvents)
        if (row.eventClass == event.mEventClass)
            return row.ids.empty() || std::find(row.ids.begin(), row.ids.end(), event.mEventID) != row.ids.end();
    return false;
}

namespace {

// The modification time of a folder in nanoseconds since the epoch; false when it cannot be
// read.
bool FolderModificationTime(const QString& path, std::int64_t& nanoseconds)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    nanoseconds = std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

std::int64_t Now()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A folder's list of additions as last read. Adding, removing or renaming an entry changes
// the folder's modification time, so an unchanged time means an unchanged list; a time
// within a few seconds of the reading is not trusted, since a change in the same tick of the
// file system's clock leaves the time as it was.
struct FolderListing {
    std::int64_t modified = 0;
    std::int64_t listedAt = 0;
    QStringList additions;
};

constexpr std::int64_t kUntrustedNanoseconds = std::int64_t(3) * 1000000000;

QStringList AdditionsInFolder(const QString& folderPath)
{
    // Never destroyed, like the dictionaries' cache below. Main thread only.
    static auto* sListings = new std::map<QString, FolderListing>;
    std::int64_t modified = 0;
    if (!FolderModificationTime(folderPath, modified)) {
        sListings->erase(folderPath);
        return {};
    }
    const auto known = sListings->find(folderPath);
    if (known != sListings->end() && known->second.modified == modified
        && known->second.listedAt - modified > kUntrustedNanoseconds)
        return known->second.additions;
    FolderListing listing;
    listing.modified = modified;
    listing.listedAt = Now();
    for (const QFileInfo& info : QDir(folderPath).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot,
                                                                 QDir::Name))
        if (info.fileName().endsWith(QStringLiteral(".osax"), Qt::CaseInsensitive))
            listing.additions.append(info.absoluteFilePath());
    (*sListings)[folderPath] = listing;
    return listing.additions;
}

}  // namespace

std::vector<aux::smart_ptr<Dictionary>> Manifest::InstalledScriptingAdditions()
{
    // Bundle path to its dictionary; kept between manifests and read again when the addition
    // changed. Main thread only.
    // Never destroyed: its shared references must not outlive the reference counts at exit.
    static auto* sCache = new std::map<QString, aux::smart_ptr<Dictionary>>;
    std::map<QString, aux::smart_ptr<Dictionary>> current;
    std::vector<aux::smart_ptr<Dictionary>> additions;
    for (const FSVolumeRefNum domain :
         {FSVolumeRefNum(kUserDomain), FSVolumeRefNum(kLocalDomain), FSVolumeRefNum(kSystemDomain)}) {
        FSRef folder;
        if (FSFindFolder(domain, kScriptingAdditionsFolderType, false, &folder) != noErr)
            continue;
        QString folderPath;
        try {
            folderPath = QString::fromStdString(CFileSpec(folder).GetPath());
        } catch (long) {
            continue;
        }
        for (const QString& path : AdditionsInFolder(folderPath)) {
            if (current.count(path))
                continue;
            try {
                const auto cached = sCache->find(path);
                if (cached != sCache->end() && cached->second && !cached->second->IsOutOfDate()) {
                    current[path] = cached->second;
                    additions.push_back(cached->second);
                    continue;
                }
                const CFileSpec bundle(QUrl::fromLocalFile(path));
                FSRef sdef;
                if (!FindBundleSdef(bundle, &sdef))
                    continue;
                std::string text;
                if (ReadBundleSdef(bundle, sdef, text) != noErr)
                    continue;
                std::istringstream stream(std::move(text));
                aux::smart_ptr<Dictionary> dictionary(new Dictionary);
                dictionary->SetFile(stream, bundle);
                current[path] = dictionary;
                additions.push_back(dictionary);
            } catch (...) {
                // An addition that cannot be read is left out.
                Foundation::LogCaughtFailure(QStringLiteral("A scripting addition's dictionary was not read; the manifest leaves it out"));
            }
        }
    }
    *sCache = std::move(current);
    return additions;
}

void Manifest::GenerateForFile(const CFileSpec& scriptFile, const CAEDesc& scriptData,
                               bool useApplicationDictionaries)
{
    Generate(scriptData, useApplicationDictionaries);
    mFileSpec = scriptFile;
}

void Manifest::Generate(const CAEDesc& scriptData, bool useApplicationDictionaries)
{
    SProgressDialog progress(QCoreApplication::translate("Manifest", "Manifest"));
    progress.SetMessage1(QCoreApplication::translate("Manifest", "Generating Manifest..."));

    std::vector<UInt8> bytes;
    if (scriptData.HasData() && scriptData.GetType() != typeNull) {
        const Size size = scriptData.GetDataSize();
        if (size > 0) {
            bytes.resize(static_cast<std::size_t>(size));
            if (AEGetDescData(&scriptData, bytes.data(), size) != noErr)
                bytes.clear();
        }
    }
    mBytecodeSize = SInt32(bytes.size());

    std::vector<aux::smart_ptr<Dictionary>> applicationDictionaries;
    ScanAliases(bytes.data(), mBytecodeSize, useApplicationDictionaries, applicationDictionaries);

    progress.Run();
    if (progress.IsInterrupted())
        throw long(userCanceledErr);

    if (!useApplicationDictionaries && !mLoadOSAXDictionaries)
        return;
    ScanEvents(bytes.data(), mBytecodeSize, useApplicationDictionaries, InstalledScriptingAdditions(),
               applicationDictionaries);
}

void Manifest::ScanAliases(const UInt8* bytes, SInt32 size, bool useApplicationDictionaries,
                           std::vector<aux::smart_ptr<Dictionary>>& applicationDictionaries)
{
    // A script that targets an application many times holds as many aliases of it, and each
    // would cost a search of the application folders and a look-up of the file on disk: within
    // one scan an application is looked for once by its signature, and an application already
    // listed is known by its file's identity.
    std::map<OSType, std::optional<CFileSpec>> applicationsBySignature;
    std::set<FileIdentity> listed;
    SInt32 i = 0;
    while (i + 52 <= size) {
        if (!IsAliasValueStart(bytes + i, false)) {
            // Only a place followed by the alias code can start one: skip to the next.
            const void* code = ::memmem(bytes + i + 5, std::size_t(size - i - 5), kAliasCodeBytes, 4);
            if (!code)
                break;
            i = SInt32(static_cast<const UInt8*>(code) - bytes) - 4;
            continue;
        }
        const SInt32 length = BigEndian16(bytes + i + 12);
        if (i + 8 + length > size) {
            ++i;
            continue;
        }
        CFileSpec target;
        bool found = false;
        SAliasHandle alias;
        try {
            alias.Make(bytes + i + 8, length);
            found = alias.ResolveNoThrow(target, nullptr) == noErr;
        } catch (...) {
            found = false;
        }
        if (!found && i >= 4) {
            const OSType signature = OSType(BigEndian32(bytes + i - 4));
            auto known = applicationsBySignature.find(signature);
            if (known == applicationsBySignature.end()) {
                CFileSpec application;
                std::optional<CFileSpec> result;
                if (FindApplicationNoThrow(signature, application) == noErr)
                    result = application;
                known = applicationsBySignature.emplace(signature, result).first;
            }
            if (known->second) {
                target = *known->second;
                found = true;
            }
        }
        if (found) {
            try {
                if (!listed.insert(IdentityOf(target)).second)
                    found = false;
            } catch (long) {
                // An item that cannot be looked up is refused by the map below the same way.
            }
        }
        if (found) {
            try {
                if (mApplications.emplace(target, AppleEventSpecSet()).second && useApplicationDictionaries) {
                    aux::smart_ptr<Dictionary> dictionary = gApplicationModel.GetDictionary(target, false, false);
                    if (dictionary
                        && std::find(applicationDictionaries.begin(), applicationDictionaries.end(), dictionary)
                               == applicationDictionaries.end())
                        applicationDictionaries.push_back(dictionary);
                }
            } catch (...) {
                // The application stays listed without its dictionary.
                Foundation::LogCaughtFailure(QStringLiteral("An application's dictionary was not read; the manifest lists it without one"));
            }
        }
        i += 1 + length;
    }
}

void Manifest::ScanEvents(const UInt8* bytes, SInt32 size, bool useApplicationDictionaries,
                          const std::vector<aux::smart_ptr<Dictionary>>& additions,
                          const std::vector<aux::smart_ptr<Dictionary>>& applicationDictionaries)
{
    static constexpr AppleEventSpec kOpenApplication{FOUR_CHAR_CODE("aevt"), FOUR_CHAR_CODE("oapp")};
    // A command a script sends many times is classified once: its place in the lists depends
    // only on the event and the dictionaries, which stay the same for the whole scan.
    AppleEventSpecSet classified;
    SInt32 p = 0;
    while (p < size) {
        if (p >= 1 && p + 16 <= size && bytes[p] == 0x18 && bytes[p - 1] == 0x00) {
            if (bytes[p + 1] != 0x2E) {
                p += 2;
                continue;
            }
            const AppleEventSpec event{BigEndian32(bytes + p + 2), BigEndian32(bytes + p + 6)};
            const UInt16 tail = BigEndian16(bytes + p + 14);
            const bool isOpenApplication =
                event.mEventClass == kOpenApplication.mEventClass && event.mEventID == kOpenApplication.mEventID;
            if (!isOpenApplication && (tail == 0x0000 || tail == 0xFFFF) && classified.insert(event).second)
                Classify(event, useApplicationDictionaries, additions, applicationDictionaries);
            p += 14;
            continue;
        }
        if (p + 51 < size && IsAliasValueStart(bytes + p, true)) {
            p += 1 + BigEndian16(bytes + p + 12);
            continue;
        }
        ++p;
    }
}

void Manifest::Classify(const AppleEventSpec& event, bool useApplicationDictionaries,
                        const std::vector<aux::smart_ptr<Dictionary>>& additions,
                        const std::vector<aux::smart_ptr<Dictionary>>& applicationDictionaries)
{
    bool defined = false;
    for (const aux::smart_ptr<Dictionary>& addition : additions)
        if (FindCommand(addition.get(), event)) {
            mScriptingAdditions[addition].insert(event);
            defined = true;
        }
    if (defined)
        return;
    if (!useApplicationDictionaries)
        return;
    for (const aux::smart_ptr<Dictionary>& dictionary : applicationDictionaries)
        if (FindCommand(dictionary.get(), event)) {
            // A dictionary whose file has gone lists nothing.
            defined = TryOr(defined, [&] {
                mApplications[dictionary->GetFileSpec()].insert(event);
                return true;
            });
        }
    if (defined)
        return;
    if (!IsStandardEvent(event))
        mUnknownEvents.insert(event);
}

void Manifest::GetManifestRecord(CAEDesc& out) const
{
    out.Free();
    out.MakeRecord();

    // The files go as file URLs: the script that reads the record runs in another process,
    // where a file reference whose path is too long to travel in its bytes names nothing.
    const auto fileURL = [](const CFileSpec& file) {
        const QByteArray url = QUrl::fromLocalFile(QString::fromStdString(file.GetPath())).toEncoded();
        CAEDesc item;
        item.Set(typeFileURL, url.constData(), Size(url.size()));
        return item;
    };
    CAEDesc applications;
    applications.MakeList();
    for (const auto& [file, events] : mApplications)
        applications.AppendItem(fileURL(file));
    out.SetProperty(FOUR_CHAR_CODE("__Ap"), applications);

    CAEDesc additions;
    additions.MakeList();
    for (const auto& [dictionary, events] : mScriptingAdditions)
        additions.AppendItem(fileURL(dictionary->GetFileSpec()));
    out.SetProperty(FOUR_CHAR_CODE("__Ad"), additions);

    CAEDesc unknown;
    unknown.MakeList();
    for (const AppleEventSpec& event : mUnknownEvents) {
        char code[8];
        for (int n = 0; n < 4; ++n) {
            code[n] = char(event.mEventClass >> (24 - 8 * n));
            code[4 + n] = char(event.mEventID >> (24 - 8 * n));
        }
        CAEDesc item;
        item.Set(typeChar, code, 8);
        unknown.AppendItem(item);
    }
    out.SetProperty(FOUR_CHAR_CODE("_8Ev"), unknown);

    out.CoerceTo(FOUR_CHAR_CODE("__MF"));
}
