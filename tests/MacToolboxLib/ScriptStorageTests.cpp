// Compiled scripts stored into and loaded back from data forks, resource forks ('scpt' 128),
// descriptors and whole files, through COSAID over the AppleScript component; and files that
// are damaged, locked or cannot take the new bytes, which fail and stay as they were.

#include "MacToolboxLib/COSAID.h"

#include "ComponentFixture.h"
#include "support/ScratchFolder.h"

#include "CarbonCore/MacMemory.h"
#include "Files/Forks.h"
#include "Files/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <ostream>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace ComponentTests;
namespace fs = std::filesystem;

namespace {

constexpr OSType kCreator = FOUR_CHAR_CODE("ToyS");
constexpr ResType kOtherType = FOUR_CHAR_CODE("TEST");

FSRef RefOf(const fs::path& path)
{
    FSRef ref{};
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr)
        << path;
    return ref;
}

HFSUniStr255 NameOf(const std::u16string& name)
{
    HFSUniStr255 result{};
    result.length = UInt16(name.size());
    std::memcpy(result.unicode, name.data(), name.size() * sizeof(UniChar));
    return result;
}

std::string StoredBytes(const COSAIDReader& script, bool keepSource = true)
{
    CAEDesc data;
    script.Store(data, keepSource);
    std::string bytes(std::size_t(data.GetDataSize()), '\0');
    data.GetData(bytes.data(), Size(bytes.size()));
    return bytes;
}

// Both forks of a file as they lie on disk: the data file and its sidecar.
struct OnDisk {
    std::string data, sidecar;
    friend bool operator==(const OnDisk&, const OnDisk&) = default;
    friend void PrintTo(const OnDisk& disk, std::ostream* out)
    {
        *out << disk.data.size() << " data bytes, " << disk.sidecar.size() << " sidecar bytes";
    }
};
OnDisk Snapshot(const fs::path& file)
{
    return {testsupport::ReadFileBytes(file),
            testsupport::ReadFileBytes(file.parent_path() / ("._" + file.filename().string()))};
}

// The bytes of resource (type, id) of the file; empty when it has none.
std::string ResourceBytes(const fs::path& file, ResType type, ResID id)
{
    const ResFileRefNum saved = CurResFile();
    const FSRef ref = RefOf(file);
    const ResFileRefNum refNum = FSOpenResFile(&ref, fsRdPerm);
    if (refNum == kResFileNotOpened)
        return {};
    std::string bytes;
    if (Handle resource = Get1Resource(type, id)) {
        bytes.assign(*resource, std::size_t(GetHandleSize(resource)));
        ReleaseResource(resource);
    }
    CloseResFile(refNum);
    UseResFile(saved);
    return bytes;
}

// Adds a resource to the file (making its resource fork when it has none).
void AddTestResource(const fs::path& file, ResType type, ResID id, const std::string& bytes)
{
    FSRef ref = RefOf(file);
    HFSUniStr255 forkName;
    FSGetResourceForkName(&forkName);
    FSCreateResourceFork(&ref, forkName.length, forkName.unicode, 0);
    const ResFileRefNum refNum = FSOpenResFile(&ref, fsRdWrPerm);
    ASSERT_NE(refNum, kResFileNotOpened) << ResError();
    Handle data = NewHandle(Size(bytes.size()));
    std::memcpy(*data, bytes.data(), bytes.size());
    static const Str255 noName = {0};
    AddResource(data, type, id, noName);
    ASSERT_EQ(ResError(), noErr);
    CloseResFile(refNum);
    ASSERT_EQ(ResError(), noErr);
}

OSType FileTypeOf(const fs::path& file, OSType* creator)
{
    const FSRef ref = RefOf(file);
    FSCatalogInfo info{};
    EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr), noErr);
    FileInfo finder;
    std::memcpy(&finder, info.finderInfo, sizeof finder);
    *creator = finder.fileCreator;
    return finder.fileType;
}

// Files may grow to `bytes` at most while it lives (writes beyond fail instead of signalling).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        mOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &mOld);
        rlimit limit = mOld;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &mOld);
        std::signal(SIGXFSZ, mOldHandler);
    }

private:
    rlimit mOld{};
    void (*mOldHandler)(int) = nullptr;
};

class ScriptStorageTest : public ComponentTest {
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        mFolderPath = testsupport::MakeScratchFolder("scripts");
        mFolder = RefOf(mFolderPath);
    }

    void CompileInto(COSAIDReader& script, const std::string& source)
    {
        Desc text;
        MakeText(source, &text);
        script.Compile(&text.desc, kOSAModeNull);
    }

    static SInt32 RunForNumber(const COSAIDReader& script)
    {
        CAEDesc result;
        script.Execute(result, kOSAModeNull);
        return result.GetLong();
    }

    fs::path mFolderPath;
    FSRef mFolder{};
};

}  // namespace

TEST_F(ScriptStorageTest, DataForkRoundTripCreatesTheFileAndReplacesTheWholeFork)
{
    COSAID script(ci);
    CompileInto(script, "property n : 40\nn + 2");
    const HFSUniStr255 name = NameOf(u"data script.scpt");
    script.StoreDF(&mFolder, &name, kCreator, true);

    const fs::path file = mFolderPath / "data script.scpt";
    OSType creator = 0;
    EXPECT_EQ(FileTypeOf(file, &creator), kOSAFileType);
    EXPECT_EQ(creator, kCreator);
    EXPECT_EQ(testsupport::ReadFileBytes(file), StoredBytes(script));
    FSRef ref = RefOf(file);
    EXPECT_TRUE(COSAID::IsDataForkScript(&ref));

    COSAID loaded(ci);
    bool fromDataFork = false;
    loaded.Load(&ref, fromDataFork, kOSAModeNull);
    EXPECT_TRUE(fromDataFork);
    EXPECT_EQ(RunForNumber(loaded), 42);
    std::u16string source;
    loaded.GetSource(source);
    EXPECT_EQ(source, u"property n : 40\nn + 2\n");

    // Over a longer fork the new data is all that is left; run-only data has no source.
    testsupport::WriteFileBytes(file, std::string(100000, 'x'));
    COSAID small(ci);
    CompileInto(small, "1");
    small.StoreDF(&ref, false);
    EXPECT_EQ(testsupport::ReadFileBytes(file), StoredBytes(small, false));
    COSAID runOnly(ci);
    runOnly.Load(&ref, kOSAModeNull);
    EXPECT_EQ(RunForNumber(runOnly), 1);
    EXPECT_THROW(runOnly.GetSource(source), long);

    // The URL form makes a missing file too.
    const QString url =
        QUrl::fromLocalFile(QString::fromStdString((mFolderPath / "by url.scpt").string()))
            .toString(QUrl::FullyEncoded);
    script.StoreDF(static_cast<unsigned short>(url.size()),
                   reinterpret_cast<const unsigned short*>(url.utf16()), kCreator, true);
    EXPECT_EQ(testsupport::ReadFileBytes(mFolderPath / "by url.scpt"), StoredBytes(script));
    EXPECT_EQ(FileTypeOf(mFolderPath / "by url.scpt", &creator), kOSAFileType);
}

TEST_F(ScriptStorageTest, ResourceForkRoundTripKeepsTheOtherResources)
{
    COSAID script(ci);
    CompileInto(script, "6 * 7");
    const HFSUniStr255 name = NameOf(u"resource.scpt");
    const ResFileRefNum current = CurResFile();
    script.Store(&mFolder, &name, kCreator, true);
    EXPECT_EQ(CurResFile(), current);

    const fs::path file = mFolderPath / "resource.scpt";
    OSType creator = 0;
    EXPECT_EQ(FileTypeOf(file, &creator), kOSAFileType);
    EXPECT_EQ(creator, kCreator);
    EXPECT_EQ(ResourceBytes(file, typeOSAGenericStorage, 128), StoredBytes(script));
    EXPECT_TRUE(testsupport::ReadFileBytes(file).empty());

    // Another resource stays; 'scpt' 128 is replaced, and wins over a script in the data fork.
    AddTestResource(file, kOtherType, 5, "keep me");
    COSAID other(ci);
    CompileInto(other, "99");
    other.StoreDF(&mFolder, &name, kCreator, true);
    COSAID replacement(ci);
    CompileInto(replacement, "7");
    FSRef ref = RefOf(file);
    replacement.Store(&ref, true);
    EXPECT_EQ(ResourceBytes(file, kOtherType, 5), "keep me");
    EXPECT_EQ(ResourceBytes(file, typeOSAGenericStorage, 128), StoredBytes(replacement));

    COSAID loaded(ci);
    bool fromDataFork = true;
    loaded.Load(&ref, fromDataFork, kOSAModeNull);
    EXPECT_FALSE(fromDataFork);
    EXPECT_EQ(RunForNumber(loaded), 7);
    EXPECT_EQ(CurResFile(), current);

    // A file descriptor loads the file it names.
    CAEDesc fileDesc;
    fileDesc.SetCFURL(&ref);
    COSAID byDesc(ci);
    byDesc.Load(&fileDesc, kOSAModeNull);
    EXPECT_EQ(RunForNumber(byDesc), 7);

    // An existing file without a resource fork gets one; its data fork stays.
    testsupport::WriteFileBytes(mFolderPath / "notes.txt", "plain text");
    const HFSUniStr255 notes = NameOf(u"notes.txt");
    script.Store(&mFolder, &notes, kCreator, true);
    EXPECT_EQ(testsupport::ReadFileBytes(mFolderPath / "notes.txt"), "plain text");
    EXPECT_EQ(ResourceBytes(mFolderPath / "notes.txt", typeOSAGenericStorage, 128),
              StoredBytes(script));

    // The URL form.
    const QString url =
        QUrl::fromLocalFile(QString::fromStdString((mFolderPath / "url.scpt").string()))
            .toString(QUrl::FullyEncoded);
    script.Store(static_cast<unsigned short>(url.size()),
                 reinterpret_cast<const unsigned short*>(url.utf16()), kCreator, true);
    EXPECT_EQ(ResourceBytes(mFolderPath / "url.scpt", typeOSAGenericStorage, 128),
              StoredBytes(script));
}

TEST_F(ScriptStorageTest, LoadingFallsBackToTheDataForkOnlyForACompiledScript)
{
    COSAID script(ci);
    CompileInto(script, "5");
    const std::string stored = StoredBytes(script);

    // The trailer test: at least 5 bytes ending in 0xFADEDEAD.
    const struct {
        std::string bytes;
        bool isScript;
    } cases[] = {
        {std::string("\xFA\xDE\xDE\xAD", 4), false},
        {std::string("x\xFA\xDE\xDE\xAD", 5), true},
        {"plain text", false},
        {"", false},
        {stored, true},
    };
    for (const auto& c : cases) {
        testsupport::WriteFileBytes(mFolderPath / "probe", c.bytes);
        FSRef ref = RefOf(mFolderPath / "probe");
        EXPECT_EQ(COSAID::IsDataForkScript(&ref), c.isScript) << c.bytes.size() << " bytes";
    }
    FSRef gone = RefOf(mFolderPath / "probe");
    fs::remove(mFolderPath / "probe");
    EXPECT_FALSE(COSAID::IsDataForkScript(&gone));

    // Neither fork holds a script: the resource fork's status, and the held ID stays.
    testsupport::WriteFileBytes(mFolderPath / "text", "not a script");
    FSRef text = RefOf(mFolderPath / "text");
    COSAID holder(ci);
    CompileInto(holder, "3");
    const OSAID held = holder.GetOSAID();
    EXPECT_THROW(holder.Load(&text, kOSAModeNull), long);
    EXPECT_EQ(holder.GetOSAID(), held);

    // A 'scpt' 128 the component refuses gives way to a script in the data fork.
    testsupport::WriteFileBytes(mFolderPath / "mixed", stored);
    AddTestResource(mFolderPath / "mixed", typeOSAGenericStorage, 128, "no script at all");
    FSRef mixed = RefOf(mFolderPath / "mixed");
    bool fromDataFork = false;
    holder.Load(&mixed, fromDataFork, kOSAModeNull);
    EXPECT_TRUE(fromDataFork);
    EXPECT_EQ(RunForNumber(holder), 5);
}

TEST_F(ScriptStorageTest, WholeFileCallsReportWhetherTheFileCanBeWrittenBack)
{
    COSAID script(ci);
    CompileInto(script, "property hits : 0\nset hits to hits + 1");
    testsupport::WriteFileBytes(mFolderPath / "whole.scpt", "");
    FSRef ref = RefOf(mFolderPath / "whole.scpt");
    script.StoreFile(ref, kOSAModeNull);

    COSAID loaded(ci);
    bool storable = false;
    loaded.LoadFile(ref, storable, kOSAModeNull);
    EXPECT_TRUE(storable);
    EXPECT_EQ(RunForNumber(loaded), 1);
    loaded.StoreFile(ref, kOSAModeNull);  // keeps the property's new value
    COSAID again(ci);
    again.LoadFile(ref, kOSAModeNull);
    EXPECT_EQ(RunForNumber(again), 2);

    // Only in a resource fork: loaded, but not to be written back in place.
    testsupport::WriteFileBytes(mFolderPath / "resource only", "");
    COSAID fromResource(ci);
    const HFSUniStr255 name = NameOf(u"resource only");
    script.Store(&mFolder, &name, kCreator, true);
    FSRef resourceOnly = RefOf(mFolderPath / "resource only");
    fromResource.LoadFile(resourceOnly, storable, kOSAModeNull);
    EXPECT_FALSE(storable);
}

TEST_F(ScriptStorageTest, FailedStoresAndLoadsLeaveTheFileAsItWas)
{
    COSAID old(ci);
    CompileInto(old, "1");
    COSAID script(ci);
    CompileInto(script, "property padding : \"" + std::string(4000, 'p') + "\"\n2");
    const fs::path file = mFolderPath / "kept.scpt";
    testsupport::WriteFileBytes(file, "");
    FSRef ref = RefOf(file);
    const HFSUniStr255 name = NameOf(u"kept.scpt");
    old.StoreDF(&ref, true);
    old.Store(&mFolder, &name, kCreator, true);  // gives the file its resource fork
    AddTestResource(file, kOtherType, 9, "other");
    const OnDisk before = Snapshot(file);

    struct Case {
        const char* what;
        std::function<void()> store;
    };
    const Case stores[] = {
        {"data fork", [&] { script.StoreDF(&ref, true); }},
        {"data fork by name", [&] { script.StoreDF(&mFolder, &name, kCreator, true); }},
        {"resource fork", [&] { script.Store(&ref, true); }},
        {"resource fork by name", [&] { script.Store(&mFolder, &name, kCreator, true); }},
    };

    // The new bytes cannot be written (the disk is full, as far as this process goes): the
    // old script is still there, in both forks.
    for (const Case& c : stores) {
        SCOPED_TRACE(c.what);
        {
            FileSizeLimit limit(std::max(before.data.size(), before.sidecar.size()) + 1000);
            EXPECT_THROW(c.store(), long);
        }
        EXPECT_EQ(Snapshot(file), before);
    }

    // A locked file refuses, and so does a script ID that names nothing.
    ::chmod(file.c_str(), 0444);
    for (const Case& c : stores) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(c.store(), long);
        EXPECT_EQ(Snapshot(file), before);
    }
    ::chmod(file.c_str(), 0644);
    COSAID nothing(ci);
    EXPECT_THROW(nothing.StoreDF(&ref, true), long);
    EXPECT_THROW(nothing.Store(&ref, true), long);
    EXPECT_EQ(Snapshot(file), before);

    // A resource fork that is no resource map is never overwritten.
    const fs::path damaged = mFolderPath / "damaged";
    testsupport::WriteFileBytes(damaged, "data");
    FSRef damagedRef = RefOf(damaged);
    ASSERT_EQ(WriteWholeFork(damagedRef, ForkKind::Resource, "this is no resource map"), noErr);
    const OnDisk damagedBefore = Snapshot(damaged);
    const HFSUniStr255 damagedName = NameOf(u"damaged");
    EXPECT_THROW(script.Store(&damagedRef, true), long);
    EXPECT_THROW(script.Store(&mFolder, &damagedName, kCreator, true), long);
    EXPECT_EQ(Snapshot(damaged), damagedBefore);

    // A damaged script in the data fork fails to load with a status.
    std::string bytes = StoredBytes(script);
    bytes.replace(10, 40, std::string(40, '\x7F'));
    testsupport::WriteFileBytes(damaged, bytes);
    fs::remove(mFolderPath / "._damaged");
    damagedRef = RefOf(damaged);
    COSAID loaded(ci);
    try {
        loaded.Load(&damagedRef, kOSAModeNull);
        ADD_FAILURE() << "a damaged script loaded";
    } catch (long status) {
        EXPECT_NE(status, noErr);
    }
    EXPECT_EQ(loaded.GetOSAID(), kOSANullScript);
    EXPECT_EQ(testsupport::ReadFileBytes(damaged), bytes);
}
