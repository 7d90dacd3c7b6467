// path to, path to resource, info for, list disks: where things are on this machine and what
// is known about them.
//
// The folder constants of "path to" map onto this machine so:
//   user domain (the default for a person's own folders)
//     home folder        $HOME
//     desktop, documents, downloads, music, movies (Videos), pictures, public folder
//                        the XDG user folders ($XDG_CONFIG_HOME/user-dirs.dirs, else
//                        ~/Desktop, ~/Documents, ~/Downloads, ~/Music, ~/Videos, ~/Pictures,
//                        ~/Public)
//     sites folder       ~/public_html
//     library folder, application support, preferences, temporary items, trash,
//     scripting additions, components folder
//                        the platform's user folders ($XDG_DATA_HOME, $XDG_CONFIG_HOME, a
//                        private temporary folder, the XDG Trash …)
//     fonts              $XDG_DATA_HOME/fonts
//     scripts folder, favorites, Folder Action scripts, internet plugins, keychain
//     folder, printer descriptions, services, shared libraries, startup items, system
//     preferences, voices, help
//                        folders of those names in the domain's library folder
//   local domain         <platform root>/Library/… and <platform root>/Applications (the
//                        default for applications folder and utilities folder)
//   system domain        <platform root>/System/Library/… and <platform root>/System (the
//                        default for system folder and the other shared folders); fonts and
//                        desktop pictures are the machine's /usr/share/fonts and
//                        /usr/share/backgrounds
//   startup disk "/", users folder the folder that holds the home folders (/home),
//   shared documents <platform root>/Users/Shared.
// The folders of the classic system (apple menu, control panels, extensions …) and the
// network and Classic domains have no place here: asking for them fails with -43.

#include "additions/AdditionsPaths.h"
#include "additions/AdditionsSupport.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "Files/BundleFiles.h"
#include "Files/Folders.h"
#include "Files/HFSPaths.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <mntent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace StandardAdditions {

namespace {

constexpr AEKeyword keyFolderCreation = FOUR_CHAR_CODE("crfl");
constexpr AEKeyword keySize = FOUR_CHAR_CODE("ptsz");
constexpr AEKeyword keyInDirectory = FOUR_CHAR_CODE("in D");

std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return {};
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string Home()
{
    const char* home = std::getenv("HOME");
    return home && *home == '/' ? std::string(home) : std::string("/");
}

std::string DataHome()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    return data && *data == '/' ? std::string(data) : Join(Home(), ".local/share");
}

// An XDG user folder: its line in user-dirs.dirs (XDG_DESKTOP_DIR="$HOME/Desktop"), or the
// usual name under the home folder.
std::string UserDirectory(const std::string& key, const std::string& fallback)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string file = Join(config && *config == '/' ? std::string(config) : Join(Home(), ".config"), "user-dirs.dirs");
    std::string text;
    if (Files::ReadRegularFile(file, Files::BundleFileLimits::kSettingsFile, text) != noErr)
        text.clear();
    std::istringstream in(text);
    std::string line;
    const std::string prefix = "XDG_" + key + "_DIR=";
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string value = line.substr(prefix.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0)
            value = Home() + value.substr(5);
        while (value.size() > 1 && value.back() == '/')
            value.pop_back();
        // A folder set to the home folder itself means the folder is turned off.
        if (!value.empty() && value[0] == '/' && value != Home() && value.find("..") == std::string::npos)
            return value;
        break;
    }
    return Join(Home(), fallback);
}

// The library folders' sub-folders that keep their own names.
const char* LibrarySubfolder(FourCharCode folder)
{
    switch (folder) {
    case FOUR_CHAR_CODE("scr$"): return "Scripts";
    case FOUR_CHAR_CODE("favs"): return "Favorites";
    case FOUR_CHAR_CODE("fasf"): return "Scripts/Folder Action Scripts";
    case FOUR_CHAR_CODE("\xC4net"): return "Internet Plug-Ins";
    case FOUR_CHAR_CODE("kchn"): return "Keychains";
    case FOUR_CHAR_CODE("ppdf"): return "Printers/PPDs";
    case FOUR_CHAR_CODE("svcs"): return "Services";
    case FOUR_CHAR_CODE("$lib"): return "Frameworks";
    case FOUR_CHAR_CODE("empz"): return "StartupItems";
    case FOUR_CHAR_CODE("sprf"): return "PreferencePanes";
    case FOUR_CHAR_CODE("fvoc"): return "Speech/Voices";
    case FOUR_CHAR_CODE("\xC4hlp"): return "Documentation/Help";
    default: return nullptr;
    }
}

bool IsUserFolder(FourCharCode folder)
{
    switch (folder) {
    case FOUR_CHAR_CODE("cusr"): case FOUR_CHAR_CODE("desk"): case FOUR_CHAR_CODE("docs"):
    case FOUR_CHAR_CODE("down"): case FOUR_CHAR_CODE("\xB5" "doc"): case FOUR_CHAR_CODE("mdoc"):
    case FOUR_CHAR_CODE("pdoc"): case FOUR_CHAR_CODE("pubb"): case FOUR_CHAR_CODE("site"):
    case FOUR_CHAR_CODE("asup"): case FOUR_CHAR_CODE("pref"): case FOUR_CHAR_CODE("temp"):
    case FOUR_CHAR_CODE("trsh"): case FOUR_CHAR_CODE("scr$"): case FOUR_CHAR_CODE("favs"):
    case FOUR_CHAR_CODE("fasf"): case FOUR_CHAR_CODE("kchn"): case FOUR_CHAR_CODE("svcs"):
        return true;
    default:
        return false;
    }
}

// The folder's path in the domain; empty when the domain has no such folder here.
std::string FolderPath(FourCharCode folder, FSVolumeRefNum domain)
{
    const std::string root = Files::PlatformRoot();
    switch (folder) {
    case FOUR_CHAR_CODE("boot"): return "/";
    case FOUR_CHAR_CODE("usrs"): {
        const std::string home = Home();
        const auto slash = home.find_last_of('/');
        return slash == 0 || slash == std::string::npos ? std::string("/home") : home.substr(0, slash);
    }
    case FOUR_CHAR_CODE("sdat"): return Join(root, "Users/Shared");
    case FOUR_CHAR_CODE("macs"): return Files::FolderPathForType(kSystemDomain, kSystemFolderType);
    case FOUR_CHAR_CODE("apps"):
        return Files::FolderPathForType(domain == kSystemDomain ? FSVolumeRefNum(kLocalDomain) : domain, kApplicationsFolderType);
    case FOUR_CHAR_CODE("uti$"):
        return Join(Files::FolderPathForType(domain == kSystemDomain ? FSVolumeRefNum(kLocalDomain) : domain, kApplicationsFolderType),
            "Utilities");
    case FOUR_CHAR_CODE("font"):
        return domain == kUserDomain ? Join(DataHome(), "fonts")
            : domain == kLocalDomain ? std::string("/usr/local/share/fonts") : std::string("/usr/share/fonts");
    case FOUR_CHAR_CODE("dtp$"):
        return domain == kUserDomain ? Join(DataHome(), "backgrounds") : std::string("/usr/share/backgrounds");
    default:
        break;
    }
    if (domain == kUserDomain) {
        switch (folder) {
        case FOUR_CHAR_CODE("cusr"): return Home();
        case FOUR_CHAR_CODE("desk"): return UserDirectory("DESKTOP", "Desktop");
        case FOUR_CHAR_CODE("docs"): return UserDirectory("DOCUMENTS", "Documents");
        case FOUR_CHAR_CODE("down"): return UserDirectory("DOWNLOAD", "Downloads");
        case FOUR_CHAR_CODE("\xB5" "doc"): return UserDirectory("MUSIC", "Music");
        case FOUR_CHAR_CODE("mdoc"): return UserDirectory("VIDEOS", "Videos");
        case FOUR_CHAR_CODE("pdoc"): return UserDirectory("PICTURES", "Pictures");
        case FOUR_CHAR_CODE("pubb"): return UserDirectory("PUBLICSHARE", "Public");
        case FOUR_CHAR_CODE("site"): return Join(Home(), "public_html");
        default: break;
        }
    }
    if (const char* sub = LibrarySubfolder(folder))
        return Join(Files::FolderPathForType(domain, kDomainLibraryFolderType), sub);
    switch (folder) {
    case kApplicationSupportFolderType: case kPreferencesFolderType: case kTemporaryFolderType:
    case kTrashFolderType: case kComponentsFolderType: case kScriptingAdditionsFolderType:
    case kDomainLibraryFolderType: case kCurrentUserFolderType:
        return Files::FolderPathForType(domain, folder);
    default:
        return {};
    }
}

// Whether a folder is a bundle: a package by its extension, or one with Contents/Info.plist.
bool IsBundle(const std::string& path)
{
    static constexpr const char* kPackages[] = {".app", ".osax", ".component", ".bundle", ".framework", ".plugin",
        ".scptd", ".kext", ".wdgt"};
    for (const char* extension : kPackages) {
        const std::size_t n = std::char_traits<char>::length(extension);
        if (path.size() > n && path.compare(path.size() - n, n, extension) == 0)
            return true;
    }
    struct stat info {};
    return ::stat(Join(path, "Contents/Info.plist").c_str(), &info) == 0;
}

// A string value of a bundle's Info.plist (<key>k</key><string>v</string>); empty without.
std::string InfoValue(const std::string& bundle, const std::string& key)
{
    std::string text;
    if (Files::ReadBundleFile(bundle, Join(bundle, "Contents/Info.plist"), Files::BundleFileLimits::kPropertyList, text)
        != noErr)
        return {};
    const auto at = text.find("<key>" + key + "</key>");
    if (at == std::string::npos)
        return {};
    const auto open = text.find("<string>", at);
    const auto close = text.find("</string>", open);
    const auto nextKey = text.find("<key>", at + 1);
    if (open == std::string::npos || close == std::string::npos || (nextKey != std::string::npos && nextKey < open))
        return {};
    return text.substr(open + 8, close - open - 8);
}

std::string ApplicationNamed(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos)
        return {};
    const std::string file = name.size() > 4 && name.compare(name.size() - 4, 4, ".app") == 0 ? name : name + ".app";
    const std::string folders[] = {Files::FolderPathForType(kUserDomain, kApplicationsFolderType),
        Files::FolderPathForType(kLocalDomain, kApplicationsFolderType), Join(Files::PlatformRoot(), "System/Applications")};
    for (const auto& folder : folders) {
        struct stat info {};
        const std::string path = Join(folder, file);
        if (!folder.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return path;
    }
    return {};
}

// The application a "path to" argument names: me, it, current application and frontmost
// application name the running program; an application by name is looked for in the
// applications folders. Empty when nothing is found.
OSErr ApplicationPathOf(const AEDesc& desc, std::string& path, std::u16string& name)
{
    switch (desc.descriptorType) {
    case typeNull:
    case FOUR_CHAR_CODE("psn "):
    case FOUR_CHAR_CODE("scpt"):
        path = CurrentApplicationPath();
        return path.empty() ? OSErr(fnfErr) : OSErr(noErr);
    case FOUR_CHAR_CODE("obj "): {
        OwnedDesc record, key;
        if (AECoerceDesc(&desc, typeAERecord, &record.desc) != noErr
            || AEGetKeyDesc(&record.desc, FOUR_CHAR_CODE("seld"), typeWildCard, &key.desc) != noErr)
            return errAENoSuchObject;
        if (key.desc.descriptorType == typeType) {
            name = u"«application»";
            return errAENoSuchObject;
        }
        if (TextOf(key.desc, name) != noErr)
            return errAENoSuchObject;
        path = ApplicationNamed(ToUtf8(name));
        return path.empty() ? OSErr(errAENoSuchObject) : OSErr(noErr);
    }
    default:
        return errAENoSuchObject;
    }
}

OSErr ReplyPath(const AppleEvent* event, AppleEvent* reply, std::string path)
{
    FourCharCode as = 0;
    if (CodeParameter(event, keyAs, as) == noErr && (as == typeUnicodeText || as == FOUR_CHAR_CODE("ctxt") || as == typeChar)) {
        std::string hfs;
        if (Files::PosixPathToHFSPath(path, hfs) != noErr)
            return Fail(reply, fnfErr, u"The folder " + Quoted(path) + u" has no path of its own.");
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (hfs.empty() || hfs.back() != ':'))
            hfs.push_back(':');  // a folder's path ends with its separator
        return ReplyText(reply, FromUtf8(hfs));
    }
    return ReplyAlias(reply, path);
}

bool MakeFolders(const std::string& path, mode_t mode)
{
    std::string partial;
    std::size_t at = 1;
    while (at <= path.size()) {
        const std::size_t slash = path.find('/', at);
        partial = path.substr(0, slash);
        if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
        at = slash + 1;
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

OSErr HandlePathTo(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    OwnedDesc direct;
    if (AEGetParamDesc(event, keyDirect, typeWildCard, &direct.desc) != noErr)
        return Fail(reply, errAEParamMissed, u"No folder or application was given.");
    FourCharCode folder = 0;
    if (CodeParameter(event, keyDirect, folder) != noErr || folder == FOUR_CHAR_CODE("egfp")) {
        std::string path;
        std::u16string name;
        if (folder == FOUR_CHAR_CODE("egfp"))
            AEInitializeDesc(&direct.desc);  // the frontmost application: the program running the script
        if (OSErr status = ApplicationPathOf(direct.desc, path, name))
            return Fail(reply, status, name.empty() ? u"Can’t get the application." : u"Can’t get application “" + name + u"”.");
        return ReplyPath(event, reply, path);
    }
    FourCharCode domainCode = 0;
    FSVolumeRefNum domain = 0;
    if (CodeParameter(event, keyFrom, domainCode) == noErr) {
        switch (domainCode) {
        case FOUR_CHAR_CODE("fldu"): domain = kUserDomain; break;
        case FOUR_CHAR_CODE("fldl"): domain = kLocalDomain; break;
        case FOUR_CHAR_CODE("flds"): domain = kSystemDomain; break;
        case FOUR_CHAR_CODE("fldn"):
            return Fail(reply, fnfErr, u"The network domain has no folders on this system.");
        case FOUR_CHAR_CODE("fldc"):
            return Fail(reply, fnfErr, u"The Classic domain has no folders on this system.");
        default: return Fail(reply, paramErr, u"That is not a domain.");
        }
    }
    if (!domain) {
        if (folder == FOUR_CHAR_CODE("apps") || folder == FOUR_CHAR_CODE("uti$"))
            domain = kLocalDomain;
        else
            domain = IsUserFolder(folder) ? kUserDomain : kSystemDomain;
    }
    bool create = true;
    BooleanParameter(event, keyFolderCreation, create);
    std::string path;
    if (folder == kTemporaryFolderType || folder == kTrashFolderType) {
        // The platform makes these with the modes they need (a private temporary folder).
        FSRef ref;
        char buffer[4096];
        if (FSFindFolder(domain, folder, create, &ref) == noErr
            && FSRefMakePath(&ref, reinterpret_cast<UInt8*>(buffer), sizeof buffer) == noErr)
            path = buffer;
    } else {
        path = FolderPath(folder, domain);
    }
    if (path.empty() || path[0] != '/')
        return Fail(reply, fnfErr, u"There is no such folder on this system.");
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (!create || !MakeFolders(path, domain == kUserDomain ? 0700 : 0755))
            return Fail(reply, fnfErr, u"The folder " + Quoted(path) + u" doesn’t exist.");
    }
    return ReplyPath(event, reply, path);
}

OSErr HandlePathToResource(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    std::u16string name;
    if (TextParameter(event, keyDirect, name) != noErr || name.empty())
        return Fail(reply, errAEParamMissed, u"No resource name was given.");
    std::string bundle;
    if (HasParameter(event, keyInBundle)) {
        if (PathParameter(event, keyInBundle, bundle) != noErr)
            return Fail(reply, errAEWrongDataType, u"The bundle given is not a file.");
    } else {
        bundle = CurrentApplicationPath();
    }
    std::u16string directory;
    TextParameter(event, keyInDirectory, directory);
    const std::string file = ToUtf8(name), sub = ToUtf8(directory);
    // The name and folder stay inside the bundle's resources.
    if (file.find("..") != std::string::npos || sub.find("..") != std::string::npos || file.find('/') == 0)
        return Fail(reply, resNotFound, u"The resource “" + name + u"” can’t be found.");
    const std::string folder = sub.empty() ? ResourcesFolderOf(bundle) : Join(ResourcesFolderOf(bundle), sub);
    const std::string path = Join(folder, file);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return Fail(reply, resNotFound, u"The resource “" + name + u"” can’t be found.");
    return ReplyAlias(reply, path);
}

// ---- info for

int64_t LocalDate(time_t t)
{
    struct tm local {};
    localtime_r(&t, &local);
    return int64_t(t) + local.tm_gmtoff + kSecondsFrom1904To1970;
}

struct DocumentKind {
    const char* extension;
    const char* type;
    const char* kind;
};

// The common kinds of document by extension: their type identifier and kind.
constexpr DocumentKind kKinds[] = {
    {"txt", "public.plain-text", "Plain Text Document"},
    {"text", "public.plain-text", "Plain Text Document"},
    {"md", "public.plain-text", "Markdown Document"},
    {"rtf", "public.rtf", "Rich Text Document"},
    {"html", "public.html", "HTML Document"},
    {"htm", "public.html", "HTML Document"},
    {"xml", "public.xml", "XML Document"},
    {"csv", "public.comma-separated-values-text", "Comma-Separated Values"},
    {"json", "public.json", "JSON Document"},
    {"pdf", "com.adobe.pdf", "PDF Document"},
    {"png", "public.png", "PNG Image"},
    {"jpg", "public.jpeg", "JPEG Image"},
    {"jpeg", "public.jpeg", "JPEG Image"},
    {"gif", "com.compuserve.gif", "GIF Image"},
    {"tiff", "public.tiff", "TIFF Image"},
    {"mp3", "public.mp3", "MP3 Audio"},
    {"wav", "com.microsoft.waveform-audio", "Waveform Audio"},
    {"mp4", "public.mpeg-4", "MPEG-4 Movie"},
    {"zip", "public.zip-archive", "ZIP Archive"},
    {"gz", "org.gnu.gnu-zip-archive", "Gzip Archive"},
    {"tar", "public.tar-archive", "Tar Archive"},
    {"sh", "public.shell-script", "Shell Script"},
    {"py", "public.python-script", "Python Script"},
    {"c", "public.c-source", "C Source"},
    {"cpp", "public.c-plus-plus-source", "C++ Source"},
    {"h", "public.c-header", "C Header"},
    {"applescript", "public.script", "Script Text"},
    {"scpt", "public.script", "Compiled Script"},
    {"scptd", "public.script", "Script Bundle"},
    {"app", "public.application-bundle", "Application"},
    {"osax", "public.bundle", "Scripting Addition"},
    {"component", "public.bundle", "Component"},
};

// The total size of a folder's files, not following links; stops at a depth no real tree has.
double FolderSize(const std::string& path, int depth = 0)
{
    if (depth > 64)
        return 0;
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return 0;
    double total = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string child = Join(path, name);
        struct stat info {};
        if (::lstat(child.c_str(), &info) != 0)
            continue;
        total += S_ISDIR(info.st_mode) ? FolderSize(child, depth + 1) : double(info.st_size);
    }
    ::closedir(dir);
    return total;
}

OSErr HandleInfoFor(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    std::string path;
    if (OSErr status = PathParameter(event, keyDirect, path))
        return Fail(reply, status == errAEDescNotFound ? OSErr(errAEParamMissed) : status, u"The item given is not a file.");
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return Fail(reply, fnfErr, u"File " + Quoted(path) + u" wasn’t found.");
        return Fail(reply, error == EACCES ? OSErr(permErr) : OSErr(ioErr), u"File " + Quoted(path) + u" can’t be read.");
    }
    bool wantSize = true;
    BooleanParameter(event, keySize, wantSize);
    const bool folder = S_ISDIR(info.stx_mode);
    const bool link = S_ISLNK(info.stx_mode);
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (path == "/") {
        // The startup disk goes by its volume name.
        std::string hfs;
        if (Files::PosixPathToHFSPath("/", hfs) == noErr && hfs.size() > 1)
            name = hfs.substr(0, hfs.size() - 1);
    }
    const auto dot = name.find_last_of('.');
    const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
    const bool package = folder && IsBundle(path);
    const bool application = package && extension == "app";
    // Applications show without their extension, as the file browser shows them.
    const std::string displayed = application ? name.substr(0, dot) : name;
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    std::string type = folder ? (package ? "public.bundle" : "public.folder") : link ? "public.symlink" : "public.data";
    std::string kind = folder ? (package ? "Package" : "Folder") : link ? "Alias" : "Document";
    if (path == "/") {
        type = "public.volume";
        kind = "Volume";
    }
    for (const auto& entry : kKinds) {
        if (!link && lower == entry.extension && (folder == (package))) {
            type = entry.type;
            kind = entry.kind;
        }
    }
    OwnedDesc record;
    AECreateList(nullptr, 0, true, &record.desc);
    auto text = [&](const char (&code)[5], const std::string& value) {
        const std::u16string v = FromUtf8(value);
        AEPutKeyPtr(&record.desc, FOUR_CHAR_CODE(code), typeUnicodeText, v.data(), Size(v.size() * 2));
    };
    auto flag = [&](const char (&code)[5], bool value) {
        const Boolean b = value;
        AEPutKeyPtr(&record.desc, FOUR_CHAR_CODE(code), typeBoolean, &b, sizeof b);
    };
    auto missing = [&](const char (&code)[5]) {
        const FourCharCode msng = FOUR_CHAR_CODE("msng");
        AEPutKeyPtr(&record.desc, FOUR_CHAR_CODE(code), typeType, &msng, sizeof msng);
    };
    auto date = [&](const char (&code)[5], time_t t) {
        const int64_t seconds = LocalDate(t);
        AEPutKeyPtr(&record.desc, FOUR_CHAR_CODE(code), typeLongDateTime, &seconds, sizeof seconds);
    };
    text("pnam", name);
    text("dnam", displayed);
    text("cfbn", displayed);
    text("nmxt", extension);
    if (package)
        text("bnid", InfoValue(path, "CFBundleIdentifier"));
    else
        missing("bnid");
    text("utid", type);
    text("kind", kind);
    missing("asda");  // this system keeps no default application per document
    // The birth time where the file system keeps one, else the last change of the inode.
    const bool born = (info.stx_mask & STATX_BTIME) && info.stx_btime.tv_sec > 0;
    date("ascd", time_t(born ? info.stx_btime.tv_sec : info.stx_ctime.tv_sec));
    date("asmo", time_t(info.stx_mtime.tv_sec));
    text("asty", "");
    text("asct", "");
    if (package) {
        text("assv", InfoValue(path, "CFBundleShortVersionString"));
        text("aslv", InfoValue(path, "CFBundleGetInfoString"));
    } else {
        missing("assv");
        missing("aslv");
    }
    if (wantSize) {
        const double size = folder ? FolderSize(path) : double(info.stx_size);
        AEPutKeyPtr(&record.desc, keySize, typeIEEE64BitFloatingPoint, &size, sizeof size);
    } else {
        missing("ptsz");
    }
    flag("alis", link);
    flag("asdr", folder);
    flag("ispk", package);
    flag("hidx", application);
    flag("pvis", name.empty() || name[0] != '.');
    flag("aslk", !(info.stx_mode & S_IWUSR));
    flag("bzst", false);  // no item here is held busy by another program's fork
    OwnedDesc point;
    AECreateList(nullptr, 0, false, &point.desc);
    const SInt32 zero = 0;
    AEPutPtr(&point.desc, 0, typeSInt32, &zero, sizeof zero);
    AEPutPtr(&point.desc, 0, typeSInt32, &zero, sizeof zero);
    AEPutKeyDesc(&record.desc, FOUR_CHAR_CODE("iloc"), &point.desc);
    if (folder) {
        OwnedDesc bounds;
        AECreateList(nullptr, 0, false, &bounds.desc);
        for (int i = 0; i < 4; ++i)
            AEPutPtr(&bounds.desc, 0, typeSInt32, &zero, sizeof zero);
        AEPutKeyDesc(&record.desc, FOUR_CHAR_CODE("asfw"), &bounds.desc);
    }
    return ReplyDescriptor(reply, record.desc);
}

// ---- list disks

OSErr HandleListDisks(const AppleEvent*, AppleEvent* reply, SRefCon)
{
    // The startup disk under its volume name, then the mounted volumes a person sees: those
    // under /media, /mnt and /run/media.
    std::vector<std::u16string> names;
    std::string hfs;
    if (Files::PosixPathToHFSPath("/", hfs) == noErr && hfs.size() > 1)
        names.push_back(FromUtf8(hfs.substr(0, hfs.size() - 1)));
    if (std::FILE* mounts = ::setmntent("/proc/self/mounts", "r")) {
        while (const mntent* entry = ::getmntent(mounts)) {
            const std::string dir = entry->mnt_dir ? entry->mnt_dir : "";
            if (dir.rfind("/media/", 0) == 0 || dir.rfind("/mnt/", 0) == 0 || dir.rfind("/run/media/", 0) == 0) {
                const std::u16string name = FromUtf8(dir.substr(dir.find_last_of('/') + 1));
                if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
                    names.push_back(name);
            }
        }
        ::endmntent(mounts);
    }
    OwnedDesc list;
    AECreateList(nullptr, 0, false, &list.desc);
    for (const auto& name : names)
        AEPutPtr(&list.desc, 0, typeUnicodeText, name.data(), Size(name.size() * 2));
    return ReplyDescriptor(reply, list.desc);
}

}  // namespace

std::string CurrentApplicationPath()
{
    char buffer[4096];
    const ssize_t got = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (got <= 0)
        return {};
    std::string path(buffer, std::size_t(got));
    // …/Name.app/Contents/MacOS/program: the bundle.
    const auto macos = path.rfind("/Contents/MacOS/");
    if (macos != std::string::npos && path.find('/', macos + 16) == std::string::npos)
        return path.substr(0, macos);
    return path;
}

std::string ResourcesFolderOf(const std::string& bundle)
{
    struct stat info {};
    const std::string resources = Join(bundle, "Contents/Resources");
    if (::stat(resources.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return resources;
    if (::stat(bundle.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return bundle;
    // A program outside a bundle: the folder it is in.
    return bundle.substr(0, bundle.find_last_of('/'));
}

std::vector<std::string> PreferredLanguages()
{
    std::vector<std::string> languages;
    auto add = [&](std::string language) {
        if (!language.empty() && std::find(languages.begin(), languages.end(), language) == languages.end())
            languages.push_back(std::move(language));
    };
    std::string locale;
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    // LANGUAGE may list several, separated by colons.
    std::size_t start = 0;
    while (start <= locale.size()) {
        std::string one = locale.substr(start, locale.find(':', start) - start);
        one = one.substr(0, one.find_first_of(".@"));
        if (one != "C" && one != "POSIX" && one.find('/') == std::string::npos && one.find("..") == std::string::npos) {
            add(one);
            add(one.substr(0, one.find('_')));
        }
        const auto colon = locale.find(':', start);
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    add("en");
    add("English");
    add("Base");
    return languages;
}

OSErr InstallFolderCommands()
{
    return InstallSystemHandlers({
        {"sysonfo4", HandleInfoFor},
        {"earsffdr", HandlePathTo},
        {"sysorpth", HandlePathToResource},
        {"earslvol", HandleListDisks},
    });
}

}  // namespace StandardAdditions
