// Icon references: one per icon, shared by items of one kind; images at any size.

#include "FakeApplications.h"

#include "CarbonCore/MacErrors.h"
#include "Files/Folders.h"
#include "Processes/IconServices.h"
#include "support/ScratchFolder.h"

#include <QImage>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

TEST(IconServices, ItemsOfOneKindShareOneIcon)
{
    const fs::path folder = testsupport::MakeScratchFolder("icons");
    testsupport::WriteFileBytes(folder / "one.txt", "1");
    testsupport::WriteFileBytes(folder / "two.txt", "2");
    testsupport::WriteFileBytes(folder / "three.scpt", "3");
    IconRef one = nullptr, two = nullptr, three = nullptr, kind = nullptr;
    FSRef ref = fakeapps::RefOf(folder / "one.txt");
    ASSERT_EQ(GetIconRefFromFileInfo(&ref, 0, nullptr, kFSCatInfoNone, nullptr, kIconServicesNormalUsageFlag, &one, nullptr), noErr);
    ref = fakeapps::RefOf(folder / "two.txt");
    ASSERT_EQ(GetIconRefFromFileInfo(&ref, 0, nullptr, kFSCatInfoNone, nullptr, kIconServicesNormalUsageFlag, &two, nullptr), noErr);
    ref = fakeapps::RefOf(folder / "three.scpt");
    ASSERT_EQ(GetIconRefFromFileInfo(&ref, 0, nullptr, kFSCatInfoNone, nullptr, kIconServicesNormalUsageFlag, &three, nullptr), noErr);
    EXPECT_EQ(one, two);
    EXPECT_NE(one, three);
    ASSERT_EQ(GetIconRef(kOnSystemDisk, 0, 0x54455854 /* 'TEXT' */, &kind), noErr);
    EXPECT_EQ(kind, one);

    IconRef question = nullptr, again = nullptr;
    ASSERT_EQ(GetIconRef(kOnSystemDisk, kSystemIconsCreator, kQuestionMarkIcon, &question), noErr);
    ASSERT_EQ(GetIconRef(kOnSystemDisk, kSystemIconsCreator, kQuestionMarkIcon, &again), noErr);
    EXPECT_EQ(question, again);
    EXPECT_NE(question, one);

    FSRef missing{};
    EXPECT_NE(GetIconRefFromFileInfo(&missing, 0, nullptr, kFSCatInfoNone, nullptr, 0, &one, nullptr), noErr);
}

TEST(IconServices, ApplicationsShowTheirOwnIconFile)
{
    const fs::path folder = testsupport::MakeScratchFolder("appicons");
    const fs::path bundle = fakeapps::MakeApplication(folder, {"Painted", "org.example.Painted", "PANT", "", false,
                                                                {{"CFBundleIconFile", "Painted"}}});
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    fs::create_directories(bundle / "Contents" / "Resources");
    ASSERT_TRUE(red.save(QString::fromStdString((bundle / "Contents" / "Resources" / "Painted.png").string())));

    IconRef icon = nullptr;
    FSRef ref = fakeapps::RefOf(bundle);
    ASSERT_EQ(GetIconRefFromFileInfo(&ref, 0, nullptr, kFSCatInfoNone, nullptr, 0, &icon, nullptr), noErr);
    for (int size : {14, 16, 32}) {
        const QImage image = IconRefToImage(icon, size, size);
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(QColor(image.pixel(size / 2, size / 2)), QColor(Qt::red));
    }
    EXPECT_TRUE(IconRefToImage(icon, 0, 16).isNull());
    EXPECT_TRUE(IconRefToImage(nullptr, 16, 16).isNull());
}

TEST(IconServices, TheQuestionMarkIsDrawnAtEverySize)
{
    IconRef question = nullptr;
    ASSERT_EQ(GetIconRef(kOnSystemDisk, kSystemIconsCreator, kQuestionMarkIcon, &question), noErr);
    EXPECT_EQ(AcquireIconRef(question), noErr);
    EXPECT_EQ(ReleaseIconRef(question), noErr);
    EXPECT_EQ(ReleaseIconRef(question), noErr);  // never freed, however often released
    for (int size : {14, 16, 32}) {
        const QImage image = IconRefToImage(question, size, size);
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);                    // transparent corner
        EXPECT_GT(qAlpha(image.pixel(size / 2, size / 2 + 1)), 0);  // something drawn inside
    }
}

}  // namespace
