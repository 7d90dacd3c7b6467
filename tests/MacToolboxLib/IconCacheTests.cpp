// The icon cache: hits by file, by kind and by descriptor, shared images, flushing, and the
// separate key spaces of files and kinds.

#include "AppleEvents/AEConstants.h"
#include "CarbonCore/MacErrors.h"
#include "Files/Folders.h"
#include "MacToolboxLib/AEDescChecksum.h"
#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/IconCache.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <thread>

namespace fs = std::filesystem;

namespace {

CFileSpec SpecOf(const fs::path& path)
{
    CFileSpec spec;
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &spec, nullptr), noErr);
    return spec;
}

IconRef QuestionMark()
{
    IconRef icon = nullptr;
    GetIconRef(kOnSystemDisk, kSystemIconsCreator, kQuestionMarkIcon, &icon);
    return icon;
}

// A type that gives, with `creator`, the kind checksum `target`. The checksum of the type's
// four bytes is affine in those bytes, so they follow from a linear system over GF(2).
OSType TypeWithKindChecksum(OSType creator, UInt32 target)
{
    const UInt32 start = CalculateChecksumP(&creator, sizeof creator, 0);
    auto checksumOf = [start](UInt32 bits) { return CalculateChecksumP(&bits, sizeof bits, start); };
    const UInt32 base = checksumOf(0);
    UInt32 pivot[32] = {};
    UInt32 input[32] = {};
    for (int i = 0; i < 32; ++i) {
        UInt32 value = checksumOf(1u << i) ^ base;
        UInt32 combination = 1u << i;
        for (int bit = 31; bit >= 0 && value; --bit) {
            if (!(value >> bit & 1))
                continue;
            if (!pivot[bit]) {
                pivot[bit] = value;
                input[bit] = combination;
                break;
            }
            value ^= pivot[bit];
            combination ^= input[bit];
        }
    }
    UInt32 wanted = target ^ base;
    UInt32 type = 0;
    for (int bit = 31; bit >= 0; --bit) {
        if (wanted >> bit & 1) {
            wanted ^= pivot[bit];
            type ^= input[bit];
        }
    }
    return type;
}

class IconCacheTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = testsupport::MakeScratchFolder("icons");
        testsupport::WriteFileBytes(folder / "one.txt", "one");
        testsupport::WriteFileBytes(folder / "two.txt", "two");
        testsupport::WriteFileBytes(folder / "script.scpt", "script");
    }

    fs::path folder;
    QVX::IconCache cache;
};

TEST_F(IconCacheTest, EachKeyKindHitsAfterItsFirstRequest)
{
    const CFileSpec one = SpecOf(folder / "one.txt");
    const QImage first = cache.GetIcon16(one);
    EXPECT_EQ(first.size(), QSize(16, 16));
    EXPECT_EQ(cache.GetIcon16(one).cacheKey(), first.cacheKey());
    EXPECT_TRUE(cache.HasIcon16(one));
    EXPECT_FALSE(cache.HasIcon32(one));
    EXPECT_FALSE(cache.HasIcon14(one));
    EXPECT_EQ(cache.GetIcon14(one).size(), QSize(14, 14));
    EXPECT_EQ(cache.GetIcon32(one).size(), QSize(32, 32));

    const OSType creator = 0x74747874;  // 'ttxt'
    const OSType text = 0x54455854;     // 'TEXT'
    const QImage kind = cache.GetIcon32(creator, text);
    EXPECT_EQ(cache.GetIcon32(creator, text).cacheKey(), kind.cacheKey());

    CAEDesc desc;
    desc.SetFileSpec(&one, typeFSRef);
    const QImage byDesc = cache.GetIcon16(desc);
    EXPECT_EQ(cache.GetIcon16(desc).cacheKey(), byDesc.cacheKey());
    const UInt32 own = 12345;
    EXPECT_EQ(cache.GetIcon16(own, desc).cacheKey(), byDesc.cacheKey());
    // All three lead to the icon of plain text, so they share its image.
    EXPECT_EQ(byDesc.cacheKey(), first.cacheKey());
    EXPECT_EQ(cache.GetIcon16(creator, text).cacheKey(), first.cacheKey());
}

TEST_F(IconCacheTest, DocumentsOfOneKindShareOneImagePerSize)
{
    const CFileSpec one = SpecOf(folder / "one.txt");
    const CFileSpec two = SpecOf(folder / "two.txt");
    const CFileSpec script = SpecOf(folder / "script.scpt");
    using Getter = QImage (QVX::IconCache::*)(const CFileSpec&);
    const Getter getters[] = {&QVX::IconCache::GetIcon14, &QVX::IconCache::GetIcon16, &QVX::IconCache::GetIcon32};
    for (Getter get : getters) {
        const QImage a = (cache.*get)(one);
        EXPECT_EQ((cache.*get)(two).cacheKey(), a.cacheKey());
        EXPECT_NE((cache.*get)(script).cacheKey(), a.cacheKey());
    }
}

TEST_F(IconCacheTest, MissingFilesAndNonFileDescriptorsShowTheQuestionMark)
{
    fs::path gone = folder / "gone.txt";
    testsupport::WriteFileBytes(gone, "soon gone");
    const CFileSpec spec = SpecOf(gone);
    fs::remove(gone);
    const QImage question = cache.Image16ForIconRef(QuestionMark());
    EXPECT_EQ(cache.GetIcon16(spec).cacheKey(), question.cacheKey());
    EXPECT_TRUE(cache.HasIcon16(spec));

    CAEDesc number;
    const SInt32 value = 7;
    number.Set(typeSInt32, &value, sizeof value);
    EXPECT_EQ(cache.GetIcon16(number).cacheKey(), question.cacheKey());
}

TEST_F(IconCacheTest, FlushingAFileAsksForItsIconAgain)
{
    const fs::path path = folder / "changing.txt";
    testsupport::WriteFileBytes(path, "text");
    const CFileSpec spec = SpecOf(path);
    const QImage before = cache.GetIcon16(spec);
    cache.GetIcon32(spec);
    fs::remove(path);
    EXPECT_EQ(cache.GetIcon16(spec).cacheKey(), before.cacheKey());  // still held

    cache.FlushCachedIcon(spec);
    EXPECT_FALSE(cache.HasIcon16(spec));
    EXPECT_FALSE(cache.HasIcon32(spec));
    EXPECT_EQ(cache.GetIcon16(spec).cacheKey(), cache.Image16ForIconRef(QuestionMark()).cacheKey());
    // The image of the icon itself stays.
    IconRef textIcon = nullptr;
    GetIconRef(kOnSystemDisk, 0, 0x54455854, &textIcon);
    EXPECT_EQ(cache.Image16ForIconRef(textIcon).cacheKey(), before.cacheKey());
}

TEST_F(IconCacheTest, AFileAndAKindWithEqualChecksumsKeepTheirOwnIcons)
{
    const CFileSpec file = SpecOf(folder / "one.txt");
    const UInt32 fileKey = CalculateChecksumP(&file, sizeof(FSRef), 0);
    const OSType creator = 0x5A5A5A5A;  // 'ZZZZ'
    const OSType type = TypeWithKindChecksum(creator, fileKey);
    ASSERT_EQ(CalculateChecksumP(&type, 4, CalculateChecksumP(&creator, 4, 0)), fileKey);

    IconRef kindIcon = nullptr;
    ASSERT_EQ(GetIconRef(kOnSystemDisk, creator, type, &kindIcon), noErr);
    const QImage fileImage = cache.GetIcon16(file);
    const QImage kindImage = cache.GetIcon16(creator, type);
    EXPECT_NE(kindImage.cacheKey(), fileImage.cacheKey());
    EXPECT_EQ(kindImage.cacheKey(), cache.Image16ForIconRef(kindIcon).cacheKey());
    EXPECT_EQ(cache.GetIcon16(file).cacheKey(), fileImage.cacheKey());
}

TEST_F(IconCacheTest, TwoThreadsMayAskAtOnce)
{
    const CFileSpec one = SpecOf(folder / "one.txt");
    const CFileSpec script = SpecOf(folder / "script.scpt");
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i)
            cache.GetIcon16(i % 2 ? one : script);
    });
    for (int i = 0; i < 200; ++i) {
        cache.GetIcon32(i % 2 ? script : one);
        cache.FlushCachedIcon(one);
    }
    worker.join();
    EXPECT_EQ(cache.GetIcon16(one).cacheKey(), cache.GetIcon16(SpecOf(folder / "two.txt")).cacheKey());
}

// Needs a real icon theme installed (tools/install-deps.sh installs the desktop's default one).
TEST_F(IconCacheTest, AnIconAskedForOffTheMainThreadIsTheThemesImageAndIsKept)
{
    const CFileSpec one = SpecOf(folder / "one.txt");
    QImage fromWorker;
    std::thread([&] { fromWorker = cache.GetIcon16(one); }).join();
    ASSERT_EQ(fromWorker.size(), QSize(16, 16));
    EXPECT_NE(fromWorker, ToNSImage(QuestionMark(), 16, 16));
    EXPECT_EQ(cache.GetIcon16(one).cacheKey(), fromWorker.cacheKey());
}

TEST(IconCacheInstance, TheSharedCacheDrawsToNSImageSizes)
{
    EXPECT_EQ(ToNSImage(QuestionMark(), 14, 14).size(), QSize(14, 14));
    EXPECT_EQ(QVX::gIconCache.Image32ForIconRef(QuestionMark()).size(), QSize(32, 32));
}

}  // namespace
