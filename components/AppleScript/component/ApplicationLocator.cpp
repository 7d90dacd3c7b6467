/*
 * Answers questions about applications by asking the process registry, Launch Services and the
 * bundle's own files afresh on each call; nothing is remembered here. FindApplication tries the
 * running processes first and then a bundle on disk, and both roads end in a LocatedApplication
 * whose pid is 0 when it came from a bundle. LaunchApplication takes such a result from its bundle
 * path to a process that takes Apple events. The functions that read terms work from a bundle path
 * alone and start nothing. Failures come back as an empty optional, string or false, except in
 * LaunchApplication, which gives a status.
 */
#include "component/ApplicationLocator.h"

#include "AppleEvents/AEAddress.h"
#include "Files/BundleFiles.h"
#include "Files/Folders.h"
#include "Files/ResourceMap.h"
#include "Files/Sidecars.h"
#include "Foundation/Bundle.h"
#include "Processes/LaunchServices.h"
#include "Processes/ProcessRegistry.h"
#include "Processes/Processes.h"
#include "engine/UnicodeText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include "CarbonCore/TextEncodings.h"

#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace AppleScript {

namespace {

QString Q(const std::u16string& text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

std::string S(const QString& text)
{
    return text.toStdString();
}

// Qt gives an empty canonical path for a file that does not exist. The path then stays as it was
// given, so a comparison still has text to work with instead of treating two missing files as
// equal.
std::string Canonical(const std::string& path)
{
    const QString canonical = QFileInfo(QString::fromStdString(path)).canonicalFilePath();
    return canonical.isEmpty() ? path : S(canonical);
}

LocatedApplication FromEntry(const Processes::ProcessEntry& entry)
{
    LocatedApplication located;
    located.bundlePath = S(entry.bundlePath);
    located.bundleIdentifier = S(entry.bundleIdentifier);
    located.name = S(entry.name);
    located.signature = entry.signature;
    located.pid = entry.pid;
    return located;
}

// A slash counts only in a spec by name; in a signature or a bundle identifier it is ordinary
// text.
bool IsPath(const ApplicationSpec& spec)
{
    return spec.by == AppCodes::ByName && spec.text.find(u'/') != std::u16string::npos;
}

bool Matches(const Processes::ProcessEntry& entry, const ApplicationSpec& spec)
{
    switch (spec.by) {
    case AppCodes::ByBundleID:
        return entry.bundleIdentifier.compare(Q(spec.text), Qt::CaseInsensitive) == 0;
    case AppCodes::BySignature: {
        // Text that does not convert to a four-character code matches no process, rather than
        // matching those whose signature is 0.
        auto code = CodeFromText(spec.text);
        return code && entry.signature == *code;
    }
    case AppCodes::ByName: {
        // Both paths have their links resolved, so a spec that goes through a symbolic link still
        // finds the process started from the real bundle.
        if (IsPath(spec))
            return !entry.bundlePath.isEmpty() && Canonical(S(entry.bundlePath)) == Canonical(ToUtf8(spec.text));
        // The name may be the process's own, the bundle's file name, or that file name without its
        // suffix, all without regard to case. For a bundle at /Applications/Editor.app, file is
        // "Editor.app" and chopping 4 characters leaves "Editor", so "editor" and "editor.app"
        // both match.
        const QString name = Q(spec.text);
        const QString file = QFileInfo(entry.bundlePath).fileName();
        return entry.name.compare(name, Qt::CaseInsensitive) == 0 || file.compare(name, Qt::CaseInsensitive) == 0
            || (file.endsWith(QStringLiteral(".app"), Qt::CaseInsensitive)
                && file.chopped(4).compare(name, Qt::CaseInsensitive) == 0);
    }
    default:
        return false;
    }
}

// Describes a bundle on disk without looking for its process: pid keeps its 0. A path that is no
// folder, or a folder that does not open as a bundle, gives nothing.
std::optional<LocatedApplication> FromBundle(const std::string& path)
{
    if (path.empty() || !QFileInfo(QString::fromStdString(path)).isDir())
        return std::nullopt;
    auto bundle = Foundation::Bundle::BundleWithPath(QString::fromStdString(path));
    if (!bundle)
        return std::nullopt;
    LocatedApplication located;
    located.bundlePath = Canonical(path);
    located.bundleIdentifier = S(bundle->Identifier());
    located.name = S(bundle->InfoString(QStringLiteral("CFBundleName")));
    // Only the last suffix is removed: a bundle without CFBundleName at "Text.Tool.app" is named
    // "Text.Tool".
    if (located.name.empty())
        located.name = S(QFileInfo(QString::fromStdString(path)).completeBaseName());
    // The package type and the signature come from one call; the type is not kept.
    OSType type = 0;
    bundle->GetPackageInfo(type, located.signature);
    return located;
}

}  // namespace

std::optional<LocatedApplication> FindRunningApplication(const ApplicationSpec& spec)
{
    if (spec.by == AppCodes::Current)
        return std::nullopt;
    // When several processes match, the first in the registry's order is taken.
    for (const auto& entry : Processes::RunningProcesses())
        if (Matches(entry, spec))
            return FromEntry(entry);
    return std::nullopt;
}

std::vector<LocatedApplication> RunningApplications()
{
    std::vector<LocatedApplication> all;
    for (const auto& entry : Processes::RunningProcesses())
        all.push_back(FromEntry(entry));
    return all;
}

std::optional<LocatedApplication> FindApplication(const ApplicationSpec& spec)
{
    // A running process wins even over a path spec, so the caller gets its pid and need not start
    // the application.
    if (auto running = FindRunningApplication(spec))
        return running;
    if (IsPath(spec))
        return FromBundle(ToUtf8(spec.text));
    // Just one of these three is filled, by the kind of spec, so that Launch Services searches by
    // that criterion and no other.
    OSType creator = 0;
    QString identifier, name;
    switch (spec.by) {
    case AppCodes::BySignature:
        if (auto code = CodeFromText(spec.text))
            creator = *code;
        else
            return std::nullopt;
        break;
    case AppCodes::ByBundleID:
        identifier = Q(spec.text);
        break;
    case AppCodes::ByName:
        name = Q(spec.text);
        break;
    default:
        return std::nullopt;
    }
    FSRef ref;
    if (LSFindApplicationForInfo(creator, identifier, name, &ref, nullptr) != noErr)
        return std::nullopt;
    // FSRefMakePath fails when the path does not fit the buffer, and the application then counts
    // as not found.
    char path[4096];
    if (FSRefMakePath(&ref, reinterpret_cast<UInt8*>(path), sizeof path) != noErr)
        return std::nullopt;
    return FromBundle(path);
}

std::optional<LocatedApplication> ApplicationOfProcess(pid_t pid)
{
    // Serial numbers are built here with 1 as the high half and the pid as the low half.
    // BringToFront does the same, and LaunchApplication reads the pid back from the low half; the
    // three must agree.
    ProcessSerialNumber psn{1, UInt32(pid)};
    Processes::ProcessEntry entry;
    if (Processes::LookupProcess(psn, entry) != noErr)
        return std::nullopt;
    return FromEntry(entry);
}

std::string PathOfApplicationSpec(const FSSpec& spec)
{
    FSRef ref;
    char path[4096];
    // The direct way works when this copy of the file system's code knows the folder number. The
    // search below runs only after it fails.
    if (FSpMakeFSRef(&spec, &ref) == noErr && FSRefMakePath(&ref, reinterpret_cast<UInt8*>(path), sizeof path) == noErr)
        return path;
    std::u16string name16;
    // The name is a Pascal string: its first byte is the length and the text starts at the second,
    // so "Editor.app" has 10 in name[0]. A name with a slash is refused, because joined to a
    // folder below it would name something outside that folder.
    if (CarbonCore::DecodeText(std::string_view(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]),
            kTextEncodingMacRoman, name16) != noErr || name16.empty() || name16.find(u'/') != std::u16string::npos)
        return {};
    const QString name = Q(name16);
    auto folderMatches = [&](const QString& folder) {
        struct stat info {};
        // Only the low 32 bits are compared, because parID holds no more: inode 0x100000005
        // matches a parID of 5. Different folders can share a low half, so the loop below also
        // requires the named item to exist in the folder.
        return ::stat(folder.toLocal8Bit().constData(), &info) == 0 && UInt32(info.st_ino & 0xFFFFFFFFu) == UInt32(spec.parID);
    };
    // Looks in each application folder itself and then in its direct subfolders, one level deep.
    // The first folder that has both the number and the item wins.
    for (const QString& folder : Processes::ApplicationFolders()) {
        QStringList candidates{folder};
        for (const QFileInfo& sub : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            candidates.append(sub.filePath());
        for (const QString& candidate : candidates)
            if (folderMatches(candidate) && QFileInfo::exists(QDir(candidate).filePath(name)))
                return S(QDir(candidate).filePath(name));
    }
    return {};
}

bool TakesAppleEvents(pid_t pid)
{
    const SInt32 id = pid;
    AEAddressDesc address;
    if (AECreateDesc(typeKernelProcessID, &id, sizeof id, &address) != noErr)
        return false;
    AEResolvedTarget target;
    // A resolved address is not enough: until the target has a socket path there is nowhere to
    // send an event. LaunchApplication polls this test while a new process starts up.
    const bool ready = AEResolveAddress(&address, &target) == noErr && !target.socketPath.empty();
    AEDisposeDesc(&address);
    return ready;
}

long long ProcessStartTime(pid_t pid)
{
    return Processes::Registry::StartTime(pid);
}

// The pid is set as soon as the launch succeeds, before the wait, so the caller has it even when
// the wait ends with an error. An empty keepWaiting means that only readiness, the process's end
// or the deadline stops the wait.
OSStatus LaunchApplication(const LocatedApplication& application, const std::function<bool()>& keepWaiting, pid_t& pid)
{
    FSRef ref;
    if (OSStatus status = FSPathMakeRef(reinterpret_cast<const UInt8*>(application.bundlePath.c_str()), &ref, nullptr))
        return status;
    LSApplicationParameters parameters{};
    parameters.version = 0;
    parameters.flags = kLSLaunchDontSwitch;
    parameters.application = &ref;
    ProcessSerialNumber psn{0, 0};
    if (OSStatus status = LSOpenApplication(&parameters, &psn))
        return status;
    pid = pid_t(psn.lowLongOfPSN);
    using Clock = std::chrono::steady_clock;
    // The steady clock keeps the 20 seconds true when the system's time is changed meanwhile.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // Readiness is tested before the other conditions, so a process that becomes ready at the last
    // moment still counts as started. The process's end is tested before the deadline, so a
    // program that quit early is reported at once as connectionInvalid and not after 20 seconds as
    // a timeout.
    while (!TakesAppleEvents(pid)) {
        if (!Processes::Registry::IsAlive(pid))
            return connectionInvalid;
        if (Clock::now() >= deadline)
            return errAETimeout;
        if (keepWaiting && !keepWaiting())
            return userCanceledErr;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return noErr;
}

void BringToFront(pid_t pid)
{
    ProcessSerialNumber psn{1, UInt32(pid)};
    SetFrontProcess(&psn);
}

std::string ScriptingDefinitionOf(const std::string& bundlePath)
{
    auto bundle = Foundation::Bundle::BundleWithPath(QString::fromStdString(bundlePath));
    if (!bundle)
        return {};
    const QString name = bundle->InfoString(QStringLiteral("OSAScriptingDefinition"));
    // The entry must be a plain file name; one with a slash could lead out of the Resources
    // folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    // Terms come only from the bundle itself: a definition linked in from elsewhere, or one
    // no scripting definition could need to be, is not read.
    const QString path = QDir(bundle->ResourcesPath()).filePath(name);
    if (Files::CheckBundleFile(S(bundle->BundlePath()), S(path), Files::BundleFileLimits::kScriptingDefinition) != noErr)
        return {};
    return S(path);
}

std::string TerminologyResourceOf(const std::string& bundlePath)
{
    constexpr ResType kTerminology = FOUR_CHAR_CODE("aete");
    auto bundle = Foundation::Bundle::BundleWithPath(QString::fromStdString(bundlePath));
    if (!bundle)
        return {};
    // A bundle that names no executable is taken to use its own name: "Editor.app" is searched for
    // "Editor.rsrc".
    QString name = bundle->ExecutableName();
    if (name.isEmpty())
        name = QFileInfo(bundle->BundlePath()).completeBaseName();
    const QString path = name.isEmpty() ? QString() : bundle->PathForResource(name, QStringLiteral("rsrc"));
    if (path.isEmpty())
        return {};
    std::string dataFork;
    if (Files::ReadBundleFile(S(bundle->BundlePath()), S(path), Files::BundleFileLimits::kResourceMap, dataFork) != noErr)
        return {};
    // A fork that does not parse gives the same empty answer as one without the resource, so the
    // search goes on to the next place.
    auto terminologyIn = [&](std::string_view fork) -> std::string {
        Files::ResourceMapContents map;
        if (Files::ParseResourceMap(fork, map) != noErr)
            return {};
        for (const auto& type : map.types)
            if (type.type == kTerminology)
                for (const auto& resource : type.resources)
                    if (resource.id == 0)
                        return resource.data;
        return {};
    };
    // The data fork comes first. An 'aete' with no data counts as not found, and the resource
    // fork, kept in an AppleDouble sidecar, is then tried.
    if (std::string found = terminologyIn(dataFork); !found.empty())
        return found;
    Files::AppleDouble sidecar;
    if (Files::ReadSidecar(QFile::encodeName(path).toStdString(), sidecar) != noErr)
        return {};
    return terminologyIn(sidecar.ResourceFork());
}

std::string BundleInfoString(const std::string& bundlePath, const std::string& key)
{
    auto bundle = Foundation::Bundle::BundleWithPath(QString::fromStdString(bundlePath));
    return bundle ? S(bundle->InfoString(QString::fromStdString(key))) : std::string();
}

bool IsFrontProcess(pid_t pid)
{
    // Process numbers are compared, not serial numbers. If either call fails, the answer is that
    // the process is not in front.
    ProcessSerialNumber front{};
    pid_t frontPid = 0;
    return GetFrontProcess(&front) == noErr && GetProcessPID(&front, &frontPid) == noErr && frontPid == pid;
}

std::vector<std::string> ScriptingAdditionDefinitions()
{
    std::vector<std::string> definitions;
    for (FSVolumeRefNum domain : {FSVolumeRefNum(kUserDomain), FSVolumeRefNum(kLocalDomain), FSVolumeRefNum(kSystemDomain)}) {
        const std::string folder = Files::FolderPathForType(domain, kScriptingAdditionsFolderType);
        if (folder.empty())
            continue;
        const QDir dir(QString::fromStdString(folder));
        // Sorting by name gives the additions of one folder a fixed order, whatever order the file
        // system lists them in. Those without a readable scripting definition are left out.
        for (const QFileInfo& item : dir.entryInfoList({QStringLiteral("*.osax")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const std::string sdef = ScriptingDefinitionOf(S(item.filePath()));
            if (!sdef.empty())
                definitions.push_back(sdef);
        }
    }
    return definitions;
}

}  // namespace AppleScript
