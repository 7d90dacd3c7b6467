// A script bundle library's own dictionary: the sdef its Info.plist names under
// OSAScriptingDefinition, in the bundle's Contents/Resources folder.

#include "engine/ErrorNumbers.h"
#include "engine/ScriptLibraries.h"
#include "engine/TerminologySdef.h"
#include "engine/UnicodeText.h"

#include "CarbonCore/MacErrors.h"
#include "Files/BundleFiles.h"
#include "Foundation/PropertyListChecks.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>

namespace AppleScript {

namespace {

// A file of the library's bundle, read under the rule every reader of a bundle's files keeps:
// inside the bundle, links resolved, a regular file, of a size fit for its kind.
bool ReadBundleFile(const LibraryLocation& location, const std::string& relative, std::uint64_t limit,
    std::string& bytes)
{
    return Files::ReadBundleFile(location.path, location.path + "/" + relative, limit, bytes) == noErr;
}

// The string under `key` in a property list's top dictionary, XML or binary; empty when there is
// none or the list does not read. The bytes come from a file anyone may have made, so they pass
// the structural checks before the parser sees them.
std::string PlistString(const std::string& bytes, const char* key)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const bool binary = plist_is_binary(bytes.data(), uint32_t(bytes.size()));
    if (binary ? !Foundation::PropertyListChecks::IsSoundBinaryPropertyList(data, bytes.size())
               : !Foundation::PropertyListChecks::IsXMLWithinParserLimits(bytes.data(), bytes.size()))
        return {};
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), uint32_t(bytes.size()), &root);
    if (!root)
        return {};
    std::string value;
    if (plist_get_node_type(root) == PLIST_DICT) {
        plist_t item = plist_dict_get_item(root, key);
        if (item && plist_get_node_type(item) == PLIST_STRING) {
            char* text = nullptr;
            plist_get_string_val(item, &text);
            if (text)
                value = text;
            std::free(text);  // made by libplist with malloc
        }
    }
    plist_free(root);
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
    if (!ReadBundleFile(location, "Contents/Info.plist", Files::BundleFileLimits::kPropertyList, plist))
        return nullptr;
    const std::string sdef = PlistString(plist, "OSAScriptingDefinition");
    if (sdef.empty())
        return nullptr;
    const std::u16string libraryName(name);
    // The dictionary lies in the bundle's resources: a name that leads elsewhere is refused.
    if (sdef.find('/') != std::string::npos || sdef.find('\0') != std::string::npos || sdef == "." || sdef == "..")
        throw DamagedDictionary(libraryName, "its name “" + sdef + "” is not a file name");
    std::string xml;
    if (!ReadBundleFile(location, "Contents/Resources/" + sdef, Files::BundleFileLimits::kScriptingDefinition, xml))
        throw DamagedDictionary(libraryName, "“" + sdef + "” can’t be read");
    auto terms = std::make_shared<Terminology>(libraryName);
    std::string error;
    if (!ReadSdefTerminology(xml, *terms, &error))
        throw DamagedDictionary(libraryName, error);
    return terms;
}

}  // namespace AppleScript
