// A script bundle library's own dictionary: the sdef its Info.plist names under
// OSAScriptingDefinition, in the bundle's Contents/Resources folder.

#include "engine/ErrorNumbers.h"
#include "engine/ScriptLibraries.h"
#include "engine/TerminologySdef.h"
#include "engine/UnicodeText.h"

#include <fstream>
#include <sys/stat.h>

namespace AppleScript {

namespace {

// Info.plist files and dictionaries larger than this are refused rather than read whole.
constexpr std::streamoff kMaxBundleFileBytes = 8 * 1024 * 1024;

bool ReadSmallFile(const std::string& path, std::string& bytes)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxBundleFileBytes)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The text of an XML property list's <string> after <key>key</key>; empty when there is none.
// Only the five predefined entities are decoded: a file name needs no more.
std::string PlistString(const std::string& plist, const std::string& key)
{
    const std::string keyElement = "<key>" + key + "</key>";
    const size_t at = plist.find(keyElement);
    if (at == std::string::npos)
        return {};
    size_t i = at + keyElement.size();
    while (i < plist.size() && (plist[i] == ' ' || plist[i] == '\t' || plist[i] == '\n' || plist[i] == '\r'))
        ++i;
    static const std::string open = "<string>";
    if (plist.compare(i, open.size(), open) != 0)
        return {};
    i += open.size();
    const size_t end = plist.find("</string>", i);
    if (end == std::string::npos)
        return {};
    std::string value;
    for (size_t k = i; k < end; ++k) {
        if (plist[k] != '&') {
            value.push_back(plist[k]);
            continue;
        }
        static const std::pair<const char*, char> kEntities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        bool decoded = false;
        for (const auto& [entity, c] : kEntities) {
            const std::string text = entity;
            if (plist.compare(k, text.size(), text) == 0) {
                value.push_back(c);
                k += text.size() - 1;
                decoded = true;
                break;
            }
        }
        if (!decoded)
            return {};
    }
    return value;
}

ScriptError DamagedDictionary(const std::u16string& name, const std::string& why)
{
    return ScriptError::Make(errOSACorruptData,
        u"The script library “" + name + u"” has a damaged dictionary: " + FromUtf8(why) + u".");
}

}  // namespace

TerminologyPtr ReadLibraryTerminology(const LibraryLocation& location, std::u16string_view name)
{
    if (location.form != LibraryForm::Bundle)
        return nullptr;
    std::string plist;
    if (!ReadSmallFile(location.path + "/Contents/Info.plist", plist))
        return nullptr;
    const std::string sdef = PlistString(plist, "OSAScriptingDefinition");
    if (sdef.empty())
        return nullptr;
    const std::u16string libraryName(name);
    // The dictionary lies in the bundle's resources: a name that leads elsewhere is refused.
    if (sdef.find('/') != std::string::npos || sdef.find('\0') != std::string::npos || sdef == "." || sdef == "..")
        throw DamagedDictionary(libraryName, "its name “" + sdef + "” is not a file name");
    std::string xml;
    if (!ReadSmallFile(location.path + "/Contents/Resources/" + sdef, xml))
        throw DamagedDictionary(libraryName, "“" + sdef + "” can’t be read");
    auto terms = std::make_shared<Terminology>(libraryName);
    std::string error;
    if (!ReadSdefTerminology(xml, *terms, &error))
        throw DamagedDictionary(libraryName, error);
    return terms;
}

}  // namespace AppleScript
