#include "engine/ScriptLibraries.h"

#include "CarbonCore/TextEncodings.h"
#include "Files/BundleFiles.h"
#include "Files/Folders.h"
#include "engine/ErrorNumbers.h"
#include "engine/UnicodeText.h"

#include <sys/stat.h>

namespace AppleScript {

namespace {

// The program's name, under which its application support folder is made.
constexpr const char* kProgramName = "Traceleaf";

constexpr uint32_t kStoredTrailer = 0xFADEDEAD;

std::string Join(const std::string& folder, const std::string& leaf)
{
    if (folder.empty() || folder.back() == '/')
        return folder + leaf;
    return folder + "/" + leaf;
}

bool IsFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint32_t BigEndian32(const std::string& bytes, size_t at)
{
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16)
        | (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
}

ScriptError DamagedLibrary(std::u16string_view name, std::u16string_view why, OSStatus number)
{
    return ScriptError::Make(number, u"The script library “" + std::u16string(name) + u"” " + std::u16string(why));
}

// Script text as a script file holds it: UTF-16 with a byte-order mark, UTF-8 (with or
// without one), or Mac OS Roman when it is not well-formed UTF-8.
bool DecodeSource(std::string_view bytes, std::u16string& text)
{
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        return CarbonCore::DecodeText(bytes, kTextEncodingUnicodeDefault, text, true) == noErr;
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    if (CarbonCore::DecodeText(bytes, kTextEncodingUTF8, text) == noErr)
        return true;
    return CarbonCore::DecodeText(bytes, kTextEncodingMacRoman, text) == noErr;
}

}  // namespace

std::vector<std::string> ScriptLibraryFolders()
{
    std::vector<std::string> folders;
    for (FSVolumeRefNum domain : {kUserDomain, kLocalDomain, kSystemDomain}) {
        const std::string library = Files::FolderPathForType(domain, kDomainLibraryFolderType);
        if (!library.empty())
            folders.push_back(Join(library, "Script Libraries"));
    }
    const std::string support = Files::FolderPathForType(kUserDomain, kApplicationSupportFolderType);
    if (!support.empty())
        folders.push_back(Join(Join(support, kProgramName), "Script Libraries"));
    return folders;
}

bool FindScriptLibrary(std::u16string_view name, LibraryLocation& found)
{
    if (name.empty() || name.find(u'/') != std::u16string_view::npos || name.find(u'\0') != std::u16string_view::npos
        || name.front() == u'.')
        return false;
    const std::string leaf = ToUtf8(name);
    for (const auto& folder : ScriptLibraryFolders()) {
        const std::string base = Join(folder, leaf);
        if (IsFile(base + ".scpt")) {
            found = {base + ".scpt", LibraryForm::Compiled};
            return true;
        }
        if (IsFolder(base + ".scptd")) {
            found = {base + ".scptd", LibraryForm::Bundle};
            return true;
        }
        if (IsFile(base + ".applescript")) {
            found = {base + ".applescript", LibraryForm::Text};
            return true;
        }
    }
    return false;
}

bool ReadScriptLibrary(const LibraryLocation& location, std::u16string_view name, std::vector<uint8_t>& compiled,
    std::u16string& source)
{
    std::string path = location.path;
    bool text = location.form == LibraryForm::Text;
    if (location.form == LibraryForm::Bundle) {
        const std::string scripts = Join(location.path, "Contents/Resources/Scripts");
        if (IsFile(Join(scripts, "main.scpt"))) {
            path = Join(scripts, "main.scpt");
        } else if (IsFile(Join(scripts, "main.applescript"))) {
            path = Join(scripts, "main.applescript");
            text = true;
        } else {
            throw DamagedLibrary(name, u"has no main script in its bundle.", errOSACorruptData);
        }
    }
    // Read by the rule for whole files (of a bundle, when the library is one): a FIFO, a device,
    // a file larger than any script or one a bundle's link leads out to is refused at once.
    std::string bytes;
    const OSErr read = location.form == LibraryForm::Bundle
        ? Files::ReadBundleFile(location.path, path, Files::BundleFileLimits::kDocument, bytes)
        : Files::ReadRegularFile(path, Files::BundleFileLimits::kDocument, bytes);
    if (read != noErr)
        throw DamagedLibrary(name, u"could not be read.", errOSACorruptData);
    if (text) {
        if (!DecodeSource(bytes, source))
            throw DamagedLibrary(name, u"is not readable script text.", errOSACorruptData);
        return true;
    }
    // A script file ends with the trailer the scripting layer adds (the storing component's
    // subtype and 0xFADEDEAD) after the engine's own bytes, which end with the same mark.
    if (bytes.size() >= 12 && BigEndian32(bytes, bytes.size() - 4) == kStoredTrailer
        && BigEndian32(bytes, bytes.size() - 12) == kStoredTrailer)
        bytes.resize(bytes.size() - 8);
    compiled.assign(bytes.begin(), bytes.end());
    return false;
}

int CompareVersions(std::u16string_view a, std::u16string_view b)
{
    // Each part is a number; text after a part's digits ("1.2b3") is not compared.
    auto part = [](std::u16string_view& text) {
        uint64_t number = 0;
        size_t i = 0;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
            number = std::min<uint64_t>(number * 10 + uint64_t(text[i] - u'0'), UINT32_MAX);
            ++i;
        }
        const size_t dot = text.find(u'.');
        text = dot == std::u16string_view::npos ? std::u16string_view() : text.substr(dot + 1);
        return number;
    };
    while (!a.empty() || !b.empty()) {
        const uint64_t x = part(a);
        const uint64_t y = part(b);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

ScriptError LibraryNotFoundError(std::u16string_view name, std::u16string_view version)
{
    std::u16string message = u"Can’t get script \"" + std::u16string(name) + u"\"";
    if (!version.empty())
        message += u" version \"" + std::u16string(version) + u"\"";
    return ScriptError::Make(errCantGet, message + u".");
}

}  // namespace AppleScript
