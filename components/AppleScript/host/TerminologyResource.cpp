// Writes the AppleScript language's own terminology as a resource file: the 'aete' the
// component answers for its system terminology, as resource 'aete' 0 of a file of type
// 'rsrc' (the dictionary viewer opens such a file as a dictionary). Run by the build on the
// component bundle it has just made:
//
//   TerminologyResource <component bundle> <output file>

#include "AppleEvents/AEDataModel.h"
#include "CarbonCore/MacMemory.h"
#include "Components/Components.h"
#include "Files/FileHelpers.h"
#include "Files/Files.h"
#include "Files/FinderInfo.h"
#include "Files/Resources.h"
#include "OSA/OSA.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int Fail(const char* what, long status)
{
    std::fprintf(stderr, "TerminologyResource: %s (%ld)\n", what, status);
    return 1;
}

bool MakeRef(const std::string& path, FSRef& ref)
{
    // FSPathMakeRef succeeds only for something that exists, so main also uses this to test for
    // the output folder and an earlier output file.
    return FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr) == noErr;
}

}  // namespace

// Works in two stages: the 'aete' is first copied out of the component into memory, and only then
// is the disk touched. Exit status is 2 for wrong usage and 1 for any step that fails.
int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    if (argc != 3) {
        std::fprintf(stderr, "usage: TerminologyResource <component bundle> <output file>\n");
        return 2;
    }
    FSRef bundle;
    if (!MakeRef(argv[1], bundle))
        return Fail("no component bundle", fnfErr);
    Component component = nullptr;
    if (const OSErr status = RegisterComponentFileRef(&bundle, 0, &component); status != noErr || !component)
        return Fail("the component did not register", status);
    ComponentInstance instance = nullptr;
    if (const OSErr status = OpenAComponent(component, &instance); status != noErr)
        return Fail("the component did not open", status);
    AEDesc terminology{typeNull, nullptr};
    if (const OSAError status = OSAGetSysTerminology(instance, kOSAModeNull, 0, &terminology); status != noErr)
        return Fail("no system terminology", status);
    // A list holds the 'aete' as its first item.
    AEDesc aete{typeNull, nullptr};
    long count = 0;
    // AECountItems fails on a descriptor that is no list, and the descriptor itself is then taken
    // as the 'aete'. typeWildCard fetches the item in the type it already has, without coercion.
    if (AECountItems(&terminology, &count) == noErr && count > 0) {
        AEKeyword keyword;
        if (const OSErr status = AEGetNthDesc(&terminology, 1, typeWildCard, &keyword, &aete); status != noErr)
            return Fail("no 'aete' in the terminology", status);
    } else {
        AEDuplicateDesc(&terminology, &aete);
    }
    std::vector<char> bytes(std::size_t(AEGetDescDataSize(&aete)));
    if (bytes.empty() || AEGetDescData(&aete, bytes.data(), Size(bytes.size())) != noErr)
        return Fail("an empty 'aete'", paramErr);

    // Made afresh beside the final name, then moved into place, so a failed run leaves the
    // previous file as it was.
    const fs::path output = fs::absolute(argv[2]);
    const fs::path temporary = output.parent_path() / (".new-" + output.filename().string());
    // For out/x.rsrc the temporary file is out/.new-x.rsrc and its sidecar out/._.new-x.rsrc. A
    // "._" file is the AppleDouble companion that carries a resource fork and Finder info where
    // the file system cannot, so a leftover one is removed along with the temporary file.
    const fs::path sidecar = temporary.parent_path() / ("._" + temporary.filename().string());
    std::error_code ignored;
    // Errors are ignored here because a folder that is still missing makes MakeRef fail just
    // below.
    fs::create_directories(output.parent_path(), ignored);
    fs::remove(temporary, ignored);
    fs::remove(sidecar, ignored);
    FSRef folder;
    if (!MakeRef(output.parent_path().string(), folder))
        return Fail("no output folder", dirNFErr);
    const std::u16string name = temporary.filename().u16string();
    FSRef file;
    // Returns no status of its own; the outcome is read from ResError.
    FSCreateResFile(&folder, UniCharCount(name.size()), reinterpret_cast<const UniChar*>(name.data()), 0, nullptr, &file,
                    nullptr);
    if (ResError() != noErr)
        return Fail("the resource file could not be made", ResError());
    const ResFileRefNum resources = FSOpenResFile(&file, fsRdWrPerm);
    if (resources == kResFileNotOpened)
        return Fail("the resource file did not open", ResError());
    Handle data = NewHandle(Size(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), *data);
    // A Pascal string whose length byte is 0, which gives the resource no name.
    const unsigned char noName[1] = {0};
    // On success the handle belongs to the resource file, and CloseResFile writes it out and frees
    // it; it must not be disposed here.
    AddResource(data, FOUR_CHAR_CODE("aete"), 0, noName);
    // Saved before closing, because CloseResFile sets ResError anew. Both results matter, as the
    // close is what finishes writing the file.
    const OSErr added = ResError();
    CloseResFile(resources);
    if (added != noErr || ResError() != noErr)
        return Fail("the 'aete' could not be written", added != noErr ? added : ResError());
    // Set while the file still has its temporary name, so it already has its type when it appears
    // under the final one.
    FinderInfo info{};
    info.file.fileType = FOUR_CHAR_CODE("rsrc");
    info.file.fileCreator = FOUR_CHAR_CODE("ascr");
    if (const OSErr status = FSSetFinderInfo(&file, &info, nullptr); status != noErr)
        return Fail("the file type could not be set", status);

    FSRef target;
    // FSRenameUnicode does not replace an existing file, so an old output has to be deleted first.
    // If the deletion fails, the rename reports it.
    const bool exists = MakeRef(output.string(), target);
    if (exists)
        FSDeleteObject(&target);
    // The rename takes a bare name, not a path, and keeps the file in its folder, which is why the
    // temporary file was made beside the output.
    const std::u16string finalName = output.filename().u16string();
    if (const OSErr status = FSRenameUnicode(&file, UniCharCount(finalName.size()),
                                             reinterpret_cast<const UniChar*>(finalName.data()), 0,
                                             nullptr);
        status != noErr)
        return Fail("the file could not be moved into place", status);
    // The 'aete' descriptor is a copy in either branch above, so it is disposed separately from
    // the terminology it came from.
    AEDisposeDesc(&aete);
    AEDisposeDesc(&terminology);
    CloseComponent(instance);
    return 0;
}
