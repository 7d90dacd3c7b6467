// Script packages and bundle applets made from the stored script and a skeleton.
#include "OSA/OSA.h"

#include "CarbonCore/MacMemory.h"
#include "CarbonCore/TextEncodings.h"
#include "Files/AtomicWrite.h"
#include "Files/BundleFiles.h"
#include "Files/Folders.h"
#include "Files/Resources.h"

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Turns a script held by a component into a package directory on disk. OSACreateFile checks its
// arguments, has the component store the script and hands the bytes to BuildPackage, which lays
// out Contents with Info.plist, PkgInfo and main.scpt. Applets and droplets also get the
// skeleton's executable and a resource file with launch settings. The package is built in place,
// and a failure on the way removes it again.
constexpr const char* kShellPath = "/System/Library/CoreServices/Applet Skeleton/AppletShell";

// Goes through the text once, so the ampersand of an entity just added is not escaped again.
// Quotes can stay, since the result goes between tags and not into an attribute.
std::string XMLEscaped(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// The executable name and signature chosen here have to agree with the file name and the PkgInfo
// contents that BuildPackage writes for the same kind.
std::string InfoList(SInt32 kind)
{
    std::string keys;
    const auto key = [&keys](const char* name, const std::string& value) {
        keys += std::string("\t<key>") + name + "</key>\n\t<string>" + XMLEscaped(value) + "</string>\n";
    };
    key("CFBundleInfoDictionaryVersion", "6.0");
    if (kind == kOSAScriptPackage) {
        key("CFBundlePackageType", "BNDL");
        key("CFBundleSignature", "????");
    } else {
        key("CFBundleExecutable", kind == kOSADropletPackage ? "droplet" : "applet");
        key("CFBundlePackageType", "APPL");
        key("CFBundleSignature", kind == kOSADropletPackage ? "dplt" : "aplt");
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" +
           keys + "</dict>\n</plist>\n";
}

OSErr Write(const fs::path& path, std::string_view bytes, unsigned mode = 0644)
{
    return Files::WriteFileAtomically(path.string(), bytes, mode);
}

// After a successful AddResource the handle belongs to the current resource file, which frees it
// on closing; only after a failed add is it still ours to dispose of.
void AddBytes(ResType type, ResID id, const std::string& bytes)
{
    Handle handle = NewHandle(Size(bytes.size()));
    if (!handle)
        return;
    std::copy(bytes.begin(), bytes.end(), *handle);
    AddResource(handle, type, id, nullptr);
    if (ResError() != noErr)
        DisposeHandle(handle);
}

// The launch settings as a resource map in the data fork of `path`.
OSErr WriteLaunchSettings(const fs::path& path, SInt32 modeFlags)
{
    if (const OSErr status = Write(path, ""))
        return status;
    FSRef ref;
    ResFileRefNum file = kResFileNotOpened;
    OSErr status = OSErr(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr));
    if (status == noErr)
        status = FSCreateResourceFork(&ref, 0, nullptr, 0);
    if (status == noErr)
        status = FSOpenResourceFile(&ref, 0, nullptr, fsRdWrPerm, &file);
    if (status != noErr)
        return status;
    if (!(modeFlags & kOSAModeShowStartupScreen))
        AddBytes(FOUR_CHAR_CODE("spsh"), 0, std::string(2, '\0'));
    // Two bytes: a zero, then 3 for an applet that stays open and 2 otherwise. The explicit length
    // 1 is needed because a string made from the bare literal would be empty.
    AddBytes(FOUR_CHAR_CODE("pref"), 128, std::string("\0", 1) + char((modeFlags & kOSAModeStayOpenApplet) ? 3 : 2));
    // Read before closing, because CloseResFile sets ResError anew; an error from adding wins over
    // one from closing.
    status = ResError();
    CloseResFile(file);
    return status != noErr ? status : ResError();
}

OSErr BuildPackage(const fs::path& package, SInt32 kind, SInt32 modeFlags, const std::string& script)
{
    std::error_code error;
    const fs::path contents = package / "Contents";
    const fs::path resources = contents / "Resources";
    // create_directories answers false when it created nothing, so a directory that is already
    // there counts as a failure too.
    if (!fs::create_directories(resources / "Scripts", error) || error)
        return ioErr;
    if (const OSErr status = Write(contents / "Info.plist", InfoList(kind)))
        return status;
    const std::string creator = kind == kOSAScriptPackage ? "BNDL????" : kind == kOSADropletPackage ? "APPLdplt" : "APPLaplt";
    if (const OSErr status = Write(contents / "PkgInfo", creator))
        return status;
    if (const OSErr status = Write(resources / "Scripts/main.scpt", script))
        return status;
    if (kind == kOSAScriptPackage)
        return noErr;
    const std::string executable = kind == kOSADropletPackage ? "droplet" : "applet";
    std::string shell;
    if (Files::ReadRegularFile(Files::PlatformRoot() + kShellPath, Files::BundleFileLimits::kDocument, shell) != noErr || shell.empty())
        return fnfErr;
    if (!fs::create_directory(contents / "MacOS", error) || error)
        return ioErr;
    if (const OSErr status = Write(contents / "MacOS" / executable, shell, 0755))
        return status;
    return WriteLaunchSettings(resources / (executable + ".rsrc"), modeFlags);
}

}  // namespace

OSAError OSACreateFile(SInt32 packageKind, ComponentInstance ci, OSAID scriptID, DescType storageType,
                       SInt32 modeFlags, const FSRef* parent, const std::u16string& name, FSRef* newPackage)
{
    if (!parent || !newPackage)
        return paramErr;
    if (packageKind != kOSAAppletPackage && packageKind != kOSADropletPackage && packageKind != kOSAScriptPackage)
        return paramErr;
    // A slash would lead into another directory, and a zero would end the path early as a C
    // string. The limit of 255 counts UTF-16 units, not UTF-8 bytes.
    if (name.empty() || name == u"." || name == u".." || name.find(u'/') != std::u16string::npos ||
        name.find(u'\0') != std::u16string::npos || name.size() > 255)
        return bdNamErr;
    std::string leaf;
    if (CarbonCore::EncodeText(name, kTextEncodingUTF8, leaf, CarbonCore::Unmappable::Fail) != noErr)
        return bdNamErr;
    char folder[4096] = {};
    if (OSStatus status = FSRefMakePath(parent, reinterpret_cast<UInt8*>(folder), sizeof folder))
        return OSAError(status);
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(folder, error)))
        return dirNFErr;
    const fs::path package = fs::path(folder) / leaf;
    // The link itself is looked at, so a dangling link also counts as a taken name.
    if (fs::exists(fs::symlink_status(package, error)))
        return dupFNErr;

    AEDesc stored;
    AEInitializeDesc(&stored);
    // Storing comes before anything is written, so a script that cannot be stored leaves nothing
    // on disk. Of the mode flags only this one is passed on; BuildPackage uses the launch flags.
    if (OSAError status = OSAStore(ci, scriptID, storageType, modeFlags & kOSAModePreventGetSource, &stored))
        return status;
    std::string script(size_t(AEGetDescDataSize(&stored)), '\0');
    AEGetDescData(&stored, script.data(), Size(script.size()));
    AEDisposeDesc(&stored);

    OSErr status = BuildPackage(package, packageKind, modeFlags, script);
    if (status == noErr)
        status = OSErr(FSPathMakeRef(reinterpret_cast<const UInt8*>(package.c_str()), newPackage, nullptr));
    // Also covers a failed FSPathMakeRef. Without the removal, a second try with the same name
    // would end in dupFNErr.
    if (status != noErr)
        fs::remove_all(package, error);
    return status;
}
