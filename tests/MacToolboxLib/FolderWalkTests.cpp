// Folder walks: what a visitor is shown, in which order and depth, how a walk ends, and the
// collection of items by extension.

#include "MacToolboxLib/ExtensionVisitor.h"
#include "MacToolboxLib/FileVisitor.h"

#include "FileSpecTestSupport.h"
#include "support/ScratchFolder.h"

#include "CarbonCore/MacMemory.h"
#include "Files/Aliases.h"
#include "Files/FileHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace filespecs;
namespace fs = std::filesystem;

namespace {

std::string NameOf(const CFileSpec& item)
{
    TCLString name;
    item.GetName(name);
    return QString::fromStdU16String(name).toStdString();
}

// Writes a Finder alias file: the record in the data fork and the alias flag set.
void MakeFinderAlias(const fs::path& aliasFile, const fs::path& target)
{
    AliasHandle alias = nullptr;
    const CFileSpec targetSpec = SpecOf(target);
    ASSERT_EQ(FSNewAlias(nullptr, &targetSpec, &alias), noErr);
    testsupport::WriteFileBytes(aliasFile, std::string(reinterpret_cast<const char*>(*alias),
                                                           std::size_t(GetHandleSize(reinterpret_cast<Handle>(alias)))));
    DisposeHandle(reinterpret_cast<Handle>(alias));
    const CFileSpec file = SpecOf(aliasFile);
    ASSERT_EQ(FSChangeFinderFlags(&file, true, kIsAlias), noErr);
}

// A visitor made of a function, recording every item it is shown with its depth.
class RecordingVisitor : public FileVisitor {
public:
    struct Visit {
        std::string name;
        bool isFolder;
        int depth;
    };
    // Answers whether to go on; by default goes on and descends into folders.
    std::function<bool(const CFileSpec&, bool)> onItem = [this](const CFileSpec& item, bool isFolder) {
        if (isFolder && mDescend) {
            ++mDepth;
            ScanFolder(item);
            --mDepth;
        }
        return true;
    };

    explicit RecordingVisitor(bool descend = false) : mDescend(descend) {}

    bool ProcessFile(const CFileSpec& item, bool isFolder) override
    {
        visits.push_back({NameOf(item), isFolder, mDepth});
        if (visits.size() > 1000)
            throw long(-1);  // a runaway walk
        return onItem(item, isFolder);
    }

    std::set<std::string> Names(int depth) const
    {
        std::set<std::string> names;
        for (const Visit& visit : visits)
            if (visit.depth == depth)
                names.insert(visit.name);
        return names;
    }

    std::vector<Visit> visits;

private:
    bool mDescend;
    int mDepth = 0;
};

class FolderWalkTest : public testing::Test {
protected:
    void SetUp() override
    {
        mRoot = testsupport::MakeScratchFolder("walk");
        fs::create_directories(mRoot / "Walked");
        fs::create_directories(mRoot / "Elsewhere" / "Target Folder");
    }

    CFileSpec Walked() const { return SpecOf(mRoot / "Walked"); }

    fs::path mRoot;
};

TEST_F(FolderWalkTest, AnEmptyFolderShowsNothing)
{
    RecordingVisitor visitor;
    visitor.ScanFolder(Walked());
    EXPECT_TRUE(visitor.visits.empty());
}

TEST_F(FolderWalkTest, AliasesAndLinksAreReplacedByTheirTargetsAndBrokenOnesSkipped)
{
    testsupport::WriteFileBytes(mRoot / "Walked" / "plain.txt", "x");
    fs::create_directory(mRoot / "Walked" / "Sub");
    MakeFinderAlias(mRoot / "Walked" / "folder alias", mRoot / "Elsewhere" / "Target Folder");
    testsupport::WriteFileBytes(mRoot / "Elsewhere" / "doomed.txt", "x");
    MakeFinderAlias(mRoot / "Walked" / "broken alias", mRoot / "Elsewhere" / "doomed.txt");
    fs::remove(mRoot / "Elsewhere" / "doomed.txt");
    fs::create_symlink(mRoot / "Elsewhere" / "Target Folder", mRoot / "Walked" / "link");
    fs::create_symlink(mRoot / "nowhere", mRoot / "Walked" / "dangling");

    RecordingVisitor visitor;
    visitor.ScanFolder(Walked());
    std::multiset<std::pair<std::string, bool>> seen;
    for (const auto& visit : visitor.visits)
        seen.insert({visit.name, visit.isFolder});
    const std::multiset<std::pair<std::string, bool>> expected{
        {"plain.txt", false}, {"Sub", true}, {"Target Folder", true}, {"Target Folder", true}};
    EXPECT_EQ(seen, expected);
}

TEST_F(FolderWalkTest, AnsweringFalseEndsTheWalk)
{
    for (const char* name : {"a", "b", "c"})
        testsupport::WriteFileBytes(mRoot / "Walked" / name, name);
    RecordingVisitor visitor;
    visitor.onItem = [](const CFileSpec&, bool) { return false; };
    visitor.ScanFolder(Walked());
    EXPECT_EQ(visitor.visits.size(), 1u);
}

TEST_F(FolderWalkTest, AnExceptionFromTheVisitorReachesTheCallerAndTheFolderCanBeWalkedAgain)
{
    testsupport::WriteFileBytes(mRoot / "Walked" / "a", "a");
    RecordingVisitor visitor;
    visitor.onItem = [](const CFileSpec&, bool) -> bool { throw long(1234); };
    EXPECT_EQ(Thrown([&] { visitor.ScanFolder(Walked()); }), 1234);

    RecordingVisitor again;
    again.ScanFolder(Walked());
    EXPECT_EQ(again.visits.size(), 1u);
}

TEST_F(FolderWalkTest, ANotFolderCannotBeWalked)
{
    testsupport::WriteFileBytes(mRoot / "file", "x");
    RecordingVisitor visitor;
    EXPECT_NE(Thrown([&] { visitor.ScanFolder(SpecOf(mRoot / "file")); }), 0);
    EXPECT_NE(Thrown([&] { visitor.ScanFolder(CFileSpec()); }), 0);
}

TEST_F(FolderWalkTest, AVisitorThatDescendsSeesEachFolderBeforeItsContents)
{
    fs::create_directories(mRoot / "Walked" / "One" / "Two");
    testsupport::WriteFileBytes(mRoot / "Walked" / "top.txt", "x");
    testsupport::WriteFileBytes(mRoot / "Walked" / "One" / "Two" / "deep.txt", "x");

    RecordingVisitor visitor(true);
    visitor.ScanFolder(Walked());
    EXPECT_EQ(visitor.Names(0), (std::set<std::string>{"One", "top.txt"}));
    EXPECT_EQ(visitor.Names(1), (std::set<std::string>{"Two"}));
    EXPECT_EQ(visitor.Names(2), (std::set<std::string>{"deep.txt"}));
    ASSERT_EQ(visitor.visits.size(), 4u);
    const auto position = [&](const std::string& name) {
        for (std::size_t i = 0; i < visitor.visits.size(); ++i)
            if (visitor.visits[i].name == name)
                return i;
        return visitor.visits.size();
    };
    EXPECT_LT(position("One"), position("Two"));
    EXPECT_LT(position("Two"), position("deep.txt"));
}

TEST_F(FolderWalkTest, LinksAndAliasesPointingBackUpDoNotMakeTheWalkEndless)
{
    fs::create_directories(mRoot / "Walked" / "Inner");
    fs::create_symlink(mRoot / "Walked", mRoot / "Walked" / "Inner" / "up link");
    MakeFinderAlias(mRoot / "Walked" / "Inner" / "up alias", mRoot / "Walked");
    fs::create_symlink(mRoot / "Walked" / "Inner" / "self", mRoot / "Walked" / "Inner" / "self");

    RecordingVisitor visitor(true);
    visitor.ScanFolder(Walked());
    // Inner at depth 0, and inside it the two ways back up (the self link is broken); the
    // folder they lead to is being walked already and is not walked again.
    EXPECT_EQ(visitor.visits.size(), 3u);
    EXPECT_EQ(visitor.Names(1), (std::set<std::string>{"Walked"}));
}

TEST_F(FolderWalkTest, AnotherVisitorStartedFromProcessFileWalksTheFolderBeingWalked)
{
    testsupport::WriteFileBytes(mRoot / "Walked" / "a.txt", "a");
    testsupport::WriteFileBytes(mRoot / "Walked" / "b.txt", "b");
    RecordingVisitor outer;
    std::vector<std::size_t> innerCounts;
    outer.onItem = [&](const CFileSpec&, bool) {
        RecordingVisitor inner;
        inner.ScanFolder(Walked());
        innerCounts.push_back(inner.visits.size());
        return true;
    };
    outer.ScanFolder(Walked());
    EXPECT_EQ(innerCounts, (std::vector<std::size_t>{2, 2}));
}

// --- Collecting by extension -----------------------------------------------------------------

TEST_F(FolderWalkTest, ExtensionVisitorCollectsOneKindAcrossFoldersFirstOneWinning)
{
    const fs::path first = mRoot / "First";
    const fs::path second = mRoot / "Second";
    for (const fs::path& folder : {first / "Fancy.DICTSYNTAX", first / ".dictSyntax", second / "fancy.dictSyntax",
                                   second / "Plain.dictSyntax", second / "other.bundle"})
        fs::create_directories(folder);
    testsupport::WriteFileBytes(first / "file.dictSyntax", "not a folder");

    ExtensionVisitor::FileMap folders;
    ExtensionVisitor visitor(u".dictSyntax", true, folders);
    visitor.ScanFolder(SpecOf(first));
    visitor.ScanFolder(SpecOf(second));
    std::vector<TCLString> keys;
    for (const auto& [key, item] : folders)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<TCLString>{u"fancy.dictsyntax", u"plain.dictsyntax"}));
    EXPECT_TRUE(SameItem(folders.at(u"fancy.dictsyntax"), SpecOf(first / "Fancy.DICTSYNTAX")));

    ExtensionVisitor::FileMap files;
    ExtensionVisitor fileVisitor(u".DictSyntax", false, files);
    fileVisitor.ScanFolder(SpecOf(first));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->first, u"file.dictsyntax");
}

TEST(ExtensionVisitor, AnEmptyExtensionIsRefused)
{
    ExtensionVisitor::FileMap files;
    EXPECT_EQ(Thrown([&] { ExtensionVisitor(u"", true, files); }), paramErr);
}

}  // namespace
