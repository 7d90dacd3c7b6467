// Standard folders: the domains map onto the XDG folders and the platform root; the Trash
// is the XDG Trash.

#include "FilesTestSupport.h"

#include "Files/FileHelpers.h"
#include "Files/Folders.h"

#include <cstdlib>
#include <sys/stat.h>

using namespace filestest;

namespace {

// The variable must be set, because a path cannot be made from a null pointer.
fs::path Environment(const char* name)
{
    return fs::path(std::getenv(name));
}

}  // namespace

TEST(Folders, DomainsMapOntoXdgFoldersAndThePlatformRoot)
{
    const fs::path data = Environment("XDG_DATA_HOME");
    const fs::path root = Environment("TRACELEAF_PLATFORM_ROOT");
    // The rows cover the user, local and system domains. The last two pass a value that is not a
    // domain: kOnAppropriateDisk leads to the system's frameworks, and the root volume shares the
    // user's Trash.
    const struct {
        FSVolumeRefNum domain;
        OSType type;
        fs::path expected;
    } cases[] = {
        {kUserDomain, kApplicationSupportFolderType, data},
        {kUserDomain, kPreferencesFolderType, Environment("XDG_CONFIG_HOME")},
        {kUserDomain, kCachedDataFolderType, Environment("XDG_CACHE_HOME")},
        {kUserDomain, kCurrentUserFolderType, Environment("HOME")},
        {kUserDomain, kComponentsFolderType, data / "Components"},
        {kUserDomain, kScriptingAdditionsFolderType, data / "ScriptingAdditions"},
        {kUserDomain, kAutosaveInformationFolderType, data / "Autosave Information"},
        {kUserDomain, kTrashFolderType, data / "Trash" / "files"},
        {kLocalDomain, kComponentsFolderType, root / "Library" / "Components"},
        {kLocalDomain, kScriptingAdditionsFolderType, root / "Library" / "ScriptingAdditions"},
        {kSystemDomain, kComponentsFolderType, root / "System" / "Library" / "Components"},
        {kSystemDomain, kScriptingAdditionsFolderType, root / "System" / "Library" / "ScriptingAdditions"},
        {kOnAppropriateDisk, kFrameworksFolderType, root / "System" / "Library" / "Frameworks"},
        {kFSRootVolumeRefNum, kTrashFolderType, data / "Trash" / "files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.string());
        FSRef ref;
        // Asking for creation matters: the folders may not exist yet, and fs::canonical on the
        // next line throws for a path that does not.
        ASSERT_EQ(FSFindFolder(c.domain, c.type, kCreateFolder, &ref), noErr);
        EXPECT_EQ(PathOf(ref), fs::canonical(c.expected).string());
    }
    // Looking up the Trash must also prepare the "info" folder beside "files", since each trashed
    // item needs a record there.
    EXPECT_TRUE(fs::is_directory(data / "Trash" / "info"));
}

TEST(Folders, MissingAndUnknownFolders)
{
    FSRef ref;
    // With creation turned off, a folder that is absent is reported and not made. The next two
    // calls allow creation and still get fnfErr, because those requests map to no folder.
    EXPECT_EQ(FSFindFolder(kLocalDomain, kApplicationsFolderType, kDontCreateFolder, &ref), fnfErr);
    EXPECT_EQ(FSFindFolder(kNetworkDomain, kScriptingAdditionsFolderType, kCreateFolder, &ref), fnfErr);
    EXPECT_EQ(FSFindFolder(kUserDomain, 0x3F3F3F3F, kCreateFolder, &ref), fnfErr);
    // The folder type is a known one here, so nsvErr comes from the domain value alone.
    EXPECT_EQ(FSFindFolder(123, kTrashFolderType, kCreateFolder, &ref), nsvErr);
}

TEST(Folders, TemporaryFolderIsPrivate)
{
    FSRef ref;
    ASSERT_EQ(FSFindFolder(kUserDomain, kTemporaryFolderType, kCreateFolder, &ref), noErr);
    struct stat st {};
    ASSERT_EQ(::stat(PathOf(ref).c_str(), &st), 0);
    // Mode 0700 gives access to the owner only, and the next check requires the folder to lie
    // directly inside TMPDIR.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(fs::path(PathOf(ref)).parent_path(), fs::canonical(Environment("TMPDIR")));
}

TEST(Folders, MoveToTrashWritesTheXdgRecord)
{
    const fs::path folder = testsupport::MakeScratchFolder("trash me");
    const FSRef parent = RefFor(folder);
    fs::path trashed[2];
    // Two files of one name are trashed in turn. The first move frees the name in the source
    // folder, so the second file can be created there and then collides inside the Trash.
    for (int i = 0; i < 2; ++i) {
        FSRef file, inTrash;
        ASSERT_EQ(CreateFile(parent, u"doc.txt", &file), noErr);
        // Setting a Finder flag gives the file a sidecar, so there is one that has to follow it
        // into the Trash.
        ASSERT_EQ(FSChangeFinderFlags(&file, true, kHasBeenInited), noErr);
        ASSERT_EQ(Files::MoveToTrash(&file, &inTrash), noErr);
        trashed[i] = PathOf(inTrash);
        EXPECT_EQ(FSCompareFSRefs(&file, &inTrash), noErr);   // the same item, now in the Trash
        EXPECT_TRUE(fs::exists(SidecarOf(trashed[i])));
    }
    const fs::path trash = Environment("XDG_DATA_HOME") / "Trash";
    EXPECT_EQ(trashed[0].filename(), "doc.txt");
    // The number goes after the whole name, extension included, unlike the "doc copy 2.txt" that a
    // renaming copy makes.
    EXPECT_EQ(trashed[1].filename(), "doc.txt 2");
    const std::string record = ReadFile(trash / "info" / "doc.txt 2.trashinfo");
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // record begins with these two lines.
    EXPECT_EQ(record.rfind("[Trash Info]\nPath=", 0), 0u);
    // The space in the folder name "trash me" must be percent-encoded in the recorded path.
    EXPECT_NE(record.find("trash%20me"), std::string::npos);
    EXPECT_NE(record.find("DeletionDate="), std::string::npos);
}
