#include "services/SelfAddressing.h"

#include "MacToolboxLib/CAEDesc.h"

#include "AppleEvents/AEConstants.h"
#include "CarbonCore/FourCharCode.h"
#include "Foundation/Bundle.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/ScratchFolder.h"

namespace {

CAEDesc Address(DescType type, const void* bytes, Size length)
{
    CAEDesc desc;
    desc.Set(type, bytes, length);
    return desc;
}

}  // namespace

TEST(SelfAddressing, ConstantsAndSimpleAddresses)
{
    EXPECT_EQ(GetApplicationSignature(), FOUR_CHAR_CODE("daDU"));
    EXPECT_EQ(GetCurrentPSN().highLongOfPSN, 0u);
    EXPECT_EQ(GetCurrentPSN().lowLongOfPSN, 2u);

    EXPECT_TRUE(IsAddressedToSelf(CAEDesc::sEmpty));
    const OSType self = FOUR_CHAR_CODE("daDU");
    const OSType other = FOUR_CHAR_CODE("MACS");
    EXPECT_TRUE(IsAddressedToSelf(Address(typeApplSignature, &self, 4)));
    EXPECT_FALSE(IsAddressedToSelf(Address(typeApplSignature, &other, 4)));
    const ProcessSerialNumber current = GetCurrentPSN();
    EXPECT_TRUE(IsAddressedToSelf(Address(typeProcessSerialNumber, &current, sizeof current)));
    EXPECT_FALSE(IsAddressedToSelf(Address(typeApplicationURL, "eppc://x", 8)));
    EXPECT_FALSE(IsAddressedToSelf(Address(typeFSRef, "\0\0\0\0", 4)));
    // A descriptor that cannot be read as what it claims is not this program.
    EXPECT_FALSE(IsAddressedToSelf(Address(typeApplSignature, "x", 1)));
}

TEST(SelfAddressing, BundleIdentifierCountsLetterCase)
{
    const auto folder = testsupport::MakeScratchFolder("bundle") / "Traceleaf.app";
    std::filesystem::create_directories(folder / "Contents");
    testsupport::WriteFileBytes(folder / "Contents" / "Info.plist",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>CFBundleIdentifier</key><string>org.traceleaf.Traceleaf</string></dict></plist>\n");
    const auto previous = Foundation::Bundle::MainBundle();
    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QString::fromStdString(folder.string())));
    EXPECT_TRUE(IsAddressedToSelf(Address(typeApplicationBundleID, "org.traceleaf.Traceleaf", 23)));
    EXPECT_FALSE(IsAddressedToSelf(Address(typeApplicationBundleID, "org.traceleaf.traceleaf", 23)));
    Foundation::Bundle::SetMainBundle(previous);
}
