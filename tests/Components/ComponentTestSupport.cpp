#include "ComponentTestSupport.h"

#include "CarbonCore/MacMemory.h"
#include "Files/Folders.h"
#include "support/ScratchFolder.h"

namespace componenttests {

namespace fs = std::filesystem;

fs::path ComponentsFolder(FSVolumeRefNum domain)
{
    const fs::path folder = Files::FolderPathForType(domain, kComponentsFolderType);
    fs::create_directories(folder);
    return folder;
}

fs::path InstallBundle(const std::string& bundle, const fs::path& folder, const std::string& as,
                       const std::string& subtype)
{
    const fs::path target = folder / (as + ".component");
    fs::remove_all(target);
    fs::copy(fs::path(TEST_COMPONENT_BUNDLES) / (bundle + ".component"), target, fs::copy_options::recursive);

    const fs::path plist = target / "Contents" / "Info.plist";
    std::string text = testsupport::ReadFileBytes(plist);
    auto replace = [&](const std::string& from, const std::string& to) {
        const auto at = text.find(from);
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    };
    replace("<key>ComponentName</key>\n\t<string>" + bundle + "<",
            "<key>ComponentName</key>\n\t<string>" + as + "<");
    if (!subtype.empty())
        replace(bundle == "NoVersion" ? ">tsnv<" : ">tscr<", ">" + subtype + "<");
    testsupport::WriteFileBytes(plist, text);
    return target;
}

Component FindNamed(const std::string& name)
{
    for (Component c = FindNextComponent(nullptr, nullptr); c; c = FindNextComponent(c, nullptr)) {
        Handle handle = NewHandle(0);
        GetComponentInfo(c, nullptr, handle, nullptr, nullptr);
        const std::string got(*handle + 1, std::size_t(UInt8((*handle)[0])));
        DisposeHandle(handle);
        if (got == name)
            return c;
    }
    return nullptr;
}

FSRef RefOf(const fs::path& path)
{
    FSRef ref{};
    FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr);
    return ref;
}

AEDesc Text(const std::string& text)
{
    AEDesc desc;
    AECreateDesc(typeUTF8Text, text.data(), Size(text.size()), &desc);
    return desc;
}

std::string TextOf(const AEDesc& desc)
{
    AEDesc utf8;
    AEInitializeDesc(&utf8);
    std::string text;
    if (AECoerceDesc(&desc, typeUTF8Text, &utf8) == noErr) {
        text.resize(std::size_t(AEGetDescDataSize(&utf8)));
        AEGetDescData(&utf8, text.data(), Size(text.size()));
    }
    AEDisposeDesc(&utf8);
    return text;
}

}  // namespace componenttests
