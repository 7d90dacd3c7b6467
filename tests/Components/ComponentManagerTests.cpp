// The Component Manager: the folder scan, enumeration, registration, instances, the version
// call and private selectors, against real component bundles.

#include "ComponentTestSupport.h"
#include "support/ScratchFolder.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacMemory.h"

#include <gtest/gtest.h>

#include <vector>

using namespace componenttests;
namespace fs = std::filesystem;

namespace {

ComponentDescription Looking(OSType subtype, OSType manufacturer = 0, UInt32 flags = 0, UInt32 mask = 0)
{
    ComponentDescription d;
    d.componentType = kOSAComponentType;
    d.componentSubType = subtype;
    d.componentManufacturer = manufacturer;
    d.componentFlags = flags;
    d.componentFlagsMask = mask;
    return d;
}

std::vector<std::string> NamesOf(const ComponentDescription& looking)
{
    std::vector<std::string> names;
    for (Component c = FindNextComponent(nullptr, &looking); c; c = FindNextComponent(c, &looking)) {
        Handle name = NewHandle(0);
        EXPECT_EQ(GetComponentInfo(c, nullptr, name, nullptr, nullptr), noErr);
        names.emplace_back(*name + 1, std::size_t(UInt8((*name)[0])));
        DisposeHandle(name);
    }
    return names;
}

}  // namespace

TEST(ComponentScan, FindsBundlesOfEveryDomainUserFirstAndNoticesRemoval)
{
    const auto user = InstallBundle("TestScript", ComponentsFolder(kUserDomain), "ScanUser", "scn1");
    const auto local = InstallBundle("TestScript", ComponentsFolder(kLocalDomain), "ScanLocal", "scn1");
    InstallBundle("TestScript", ComponentsFolder(kLocalDomain), "ScanLocalB", "scn1");
    const auto system = InstallBundle("TestScript", ComponentsFolder(kSystemDomain), "ScanSystem", "scn1");
    // Folders that hold no component bundle are ignored.
    fs::create_directories(ComponentsFolder(kUserDomain) / "NotABundle.txt");

    const ComponentDescription looking = Looking(FOUR_CHAR_CODE("scn1"));
    EXPECT_EQ(NamesOf(looking), (std::vector<std::string>{"ScanUser", "ScanLocal", "ScanLocalB", "ScanSystem"}));
    EXPECT_EQ(CountComponents(&looking), 4);

    ComponentDescription described;
    ASSERT_EQ(GetComponentInfo(FindNamed("ScanLocal"), &described, nullptr, nullptr, nullptr), noErr);
    EXPECT_EQ(described.componentSubType, FOUR_CHAR_CODE("scn1"));
    EXPECT_EQ(described.componentManufacturer, FOUR_CHAR_CODE("tlts"));
    EXPECT_EQ(described.componentFlags, 0x0006u);

    const Component kept = FindNamed("ScanUser");
    const long seed = GetComponentListModSeed();
    fs::remove_all(local);
    EXPECT_NE(GetComponentListModSeed(), seed);
    EXPECT_EQ(NamesOf(looking), (std::vector<std::string>{"ScanUser", "ScanLocalB", "ScanSystem"}));
    EXPECT_EQ(FindNamed("ScanUser"), kept) << "a bundle still present keeps its component";

    fs::remove_all(user);
    fs::remove_all(system);
    fs::remove_all(ComponentsFolder(kLocalDomain) / "ScanLocalB.component");
    EXPECT_EQ(CountComponents(&looking), 0);
}

TEST(ComponentScan, IgnoresBundlesWithoutACompleteDescription)
{
    const fs::path bundle = ComponentsFolder(kUserDomain) / "Incomplete.component";
    testsupport::WriteFileBytes(bundle / "Contents" / "Info.plist",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ComponentType</key>"
        "<string>osa </string><key>CFBundleExecutable</key><string>x.so</string></dict></plist>");
    const fs::path garbage = ComponentsFolder(kUserDomain) / "Garbage.component";
    testsupport::WriteFileBytes(garbage / "Contents" / "Info.plist", "\x00\x01 not a plist");

    EXPECT_EQ(FindNamed("Incomplete"), nullptr);
    EXPECT_EQ(FindNamed("Garbage"), nullptr);
    fs::remove_all(bundle);
    fs::remove_all(garbage);
}

TEST(ComponentScan, MatchesWildcardsAndFlagsUnderTheMask)
{
    const auto bundle = InstallBundle("TestScript", ComponentsFolder(kUserDomain), "Matching", "mtch");
    struct Case {
        ComponentDescription looking;
        long count;
    } cases[] = {
        {Looking(FOUR_CHAR_CODE("mtch")), 1},
        {Looking(FOUR_CHAR_CODE("mtch"), FOUR_CHAR_CODE("tlts")), 1},
        {Looking(FOUR_CHAR_CODE("mtch"), FOUR_CHAR_CODE("othr")), 0},
        {Looking(FOUR_CHAR_CODE("mtch"), 0, 0x0006, 0x0006), 1},
        {Looking(FOUR_CHAR_CODE("mtch"), 0, 0x0100, 0x0100), 0},
        {Looking(FOUR_CHAR_CODE("mtch"), 0, 0x0100, 0x0000), 1},  // flags outside the mask don't count
        {Looking(FOUR_CHAR_CODE("mtcX")), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountComponents(&c.looking), c.count) << std::hex << c.looking.componentManufacturer
                                                         << " " << c.looking.componentFlags;
    ComponentDescription anyType = Looking(FOUR_CHAR_CODE("mtch"));
    anyType.componentType = 0;
    EXPECT_EQ(CountComponents(&anyType), 1);
    EXPECT_GE(CountComponents(nullptr), 1);
    fs::remove_all(bundle);
}

TEST(ComponentRegistration, RegisterAndUnregisterChangeTheSeedAndTheOrder)
{
    const fs::path elsewhere = testsupport::MakeScratchFolder("registered");
    const FSRef front = RefOf(InstallBundle("TestScript", elsewhere, "RegFront", "regs"));
    const FSRef back = RefOf(InstallBundle("TestScript", elsewhere, "RegBack", "regs"));
    const auto folderBundle = InstallBundle("TestScript", ComponentsFolder(kUserDomain), "RegFolder", "regs");
    const ComponentDescription looking = Looking(FOUR_CHAR_CODE("regs"));
    ASSERT_EQ(NamesOf(looking), (std::vector<std::string>{"RegFolder"}));

    long seed = GetComponentListModSeed();
    Component backComponent = nullptr, frontComponent = nullptr;
    ASSERT_EQ(RegisterComponentFileRef(&back, registerComponentAfterExisting, &backComponent), noErr);
    ASSERT_EQ(RegisterComponentFileRef(&front, 0, &frontComponent), noErr);
    EXPECT_NE(GetComponentListModSeed(), seed);
    EXPECT_EQ(NamesOf(looking), (std::vector<std::string>{"RegFront", "RegFolder", "RegBack"}));

    Component again = nullptr;
    seed = GetComponentListModSeed();
    EXPECT_EQ(RegisterComponentFileRef(&front, 0, &again), noErr);
    EXPECT_EQ(again, frontComponent) << "a registered bundle is given back, not registered twice";
    EXPECT_EQ(GetComponentListModSeed(), seed);
    const FSRef folderRef = RefOf(folderBundle);
    EXPECT_EQ(RegisterComponentFileRef(&folderRef, registerComponentNoDuplicates, &again), noErr);
    EXPECT_EQ(again, FindNamed("RegFolder"));

    EXPECT_EQ(UnregisterComponent(frontComponent), noErr);
    EXPECT_NE(GetComponentListModSeed(), seed);
    EXPECT_EQ(UnregisterComponent(frontComponent), invalidComponentID);
    EXPECT_EQ(GetComponentInfo(frontComponent, nullptr, nullptr, nullptr, nullptr), invalidComponentID);

    // An unregistered bundle of a Components folder stays away from later scans...
    const Component folderComponent = FindNamed("RegFolder");
    EXPECT_EQ(UnregisterComponent(folderComponent), noErr);
    const auto trigger = InstallBundle("TestScript", ComponentsFolder(kUserDomain), "RegTrigger", "regt");
    EXPECT_EQ(NamesOf(looking), (std::vector<std::string>{"RegBack"}));
    // ...until it is registered again, as a new component.
    Component back2 = nullptr;
    ASSERT_EQ(RegisterComponentFileRef(&folderRef, 0, &back2), noErr);
    EXPECT_NE(back2, folderComponent);
    EXPECT_EQ(NamesOf(looking), (std::vector<std::string>{"RegFolder", "RegBack"}));

    // Duplicates of type, subtype and manufacturer are refused on request.
    const FSRef dup = RefOf(InstallBundle("TestScript", elsewhere, "RegDup", "regs"));
    EXPECT_EQ(RegisterComponentFileRef(&dup, registerComponentNoDuplicates, &again), componentDontRegister);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(RegisterComponentFileRef(nullptr, 0, &again), paramErr);

    UnregisterComponent(back2);
    UnregisterComponent(backComponent);
    fs::remove_all(folderBundle);
    fs::remove_all(trigger);
}

TEST(ComponentInstances, OpenDefaultVersionAndClose)
{
    const auto bundle = InstallBundle("TestScript", ComponentsFolder(kSystemDomain), "Versioned", "vers");
    const auto noVersion = InstallBundle("NoVersion", ComponentsFolder(kLocalDomain), "Unversioned");

    ComponentInstance ci = nullptr;
    ASSERT_EQ(OpenADefaultComponent(kOSAComponentType, FOUR_CHAR_CODE("vers"), &ci), noErr);
    ASSERT_NE(ci, nullptr);
    EXPECT_EQ(GetComponentFromInstance(ci), FindNamed("Versioned"));
    EXPECT_EQ(GetComponentVersion(ci), 0x01020003) << "the code's answer wins over the Info.plist";
    EXPECT_EQ(UnregisterComponent(FindNamed("Versioned")), validInstancesExist);
    EXPECT_EQ(CloseComponent(ci), noErr);
    EXPECT_EQ(CloseComponent(ci), badComponentInstance);
    EXPECT_EQ(GetComponentVersion(ci), ComponentResult(0x80008001));
    EXPECT_EQ(GetComponentFromInstance(ci), nullptr);

    // Neither the code nor the Info.plist knows a version: 0x80008001.
    ComponentInstance unversioned = OpenDefaultComponent(kOSAComponentType, kNoVersionSubtype);
    ASSERT_NE(unversioned, nullptr);
    EXPECT_EQ(GetComponentVersion(unversioned), ComponentResult(0x80008001));
    EXPECT_EQ(CloseComponent(unversioned), noErr);

    // Nothing of that subtype: -1762, and the plain form gives null.
    EXPECT_EQ(OpenADefaultComponent(kOSAComponentType, FOUR_CHAR_CODE("none"), &ci), errOSACantOpenComponent);
    EXPECT_EQ(ci, nullptr);
    EXPECT_EQ(OpenDefaultComponent(kOSAComponentType, FOUR_CHAR_CODE("none")), nullptr);
    EXPECT_EQ(OpenAComponent(nullptr, &ci), invalidComponentID);
    fs::remove_all(bundle);
    fs::remove_all(noVersion);
}

TEST(ComponentInstances, BrokenCodeGivesAStatusAndTheNextComponentOpens)
{
    const fs::path broken = ComponentsFolder(kUserDomain) / "Broken.component";
    testsupport::WriteFileBytes(broken / "Contents" / "Info.plist",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
        "<key>CFBundleExecutable</key><string>Broken.so</string>"
        "<key>ComponentType</key><string>osa </string><key>ComponentSubtype</key><string>brkn</string>"
        "<key>ComponentManufacturer</key><string>tlts</string><key>ComponentName</key><string>Broken</string>"
        "</dict></plist>");
    testsupport::WriteFileBytes(broken / "Contents" / "MacOS" / "Broken.so", "this is no library");
    const auto working = InstallBundle("TestScript", ComponentsFolder(kSystemDomain), "Working", "brkn");

    InstallBundle("NoEntry", ComponentsFolder(kUserDomain), "NoEntry", "brkn");
    InstallBundle("WrongVersion", ComponentsFolder(kUserDomain), "WrongVersion", "brkn");
    const struct {
        const char* name;
        OSErr status;
    } cases[] = {
        {"Broken", componentDllLoadErr},
        {"NoEntry", componentDllEntryNotFoundErr},
        {"WrongVersion", componentDllEntryNotFoundErr},
    };
    ComponentInstance ci = nullptr;
    for (const auto& c : cases) {
        EXPECT_EQ(OpenAComponent(FindNamed(c.name), &ci), c.status) << c.name;
        EXPECT_EQ(ci, nullptr);
    }
    // The default-component call passes over the broken one to the next that opens.
    ASSERT_EQ(OpenADefaultComponent(kOSAComponentType, FOUR_CHAR_CODE("brkn"), &ci), noErr);
    EXPECT_EQ(GetComponentFromInstance(ci), FindNamed("Working"));
    CloseComponent(ci);
    fs::remove_all(broken);
    fs::remove_all(ComponentsFolder(kUserDomain) / "NoEntry.component");
    fs::remove_all(ComponentsFolder(kUserDomain) / "WrongVersion.component");
    fs::remove_all(working);
}

TEST(ComponentInstances, PrivateSelectorsReachTheComponentInCallOrder)
{
    const auto bundle = InstallBundle("TestScript", ComponentsFolder(kUserDomain), "Selectors", "slct");
    ScopedInstance ci(OpenDefaultComponent(kOSAComponentType, FOUR_CHAR_CODE("slct")));
    ASSERT_NE(ci.get(), nullptr);

    EXPECT_EQ(CallComponentSelector(ci.get(), 0x2000, 10L, 3L), 7);
    AEDesc out{typeNull, nullptr};
    EXPECT_EQ(CallComponentSelector(ci.get(), 0x2001, 10L, &out), ComponentResult(badComponentSelector));

    ComponentParameters block;
    block.paramSize = 4 * (kMaxComponentParameters + 1);
    block.what = 0x2000;
    EXPECT_EQ(CallComponentDispatch(&block), paramErr);
    EXPECT_EQ(CallComponentDispatch(nullptr), paramErr);
    EXPECT_EQ(CallComponentSelector(reinterpret_cast<ComponentInstance>(0x7), 0x2000, 1L, 2L),
              ComponentResult(badComponentInstance));
    fs::remove_all(bundle);
}

TEST(ComponentInstances, AComponentsOwnComponentManagerCallsReachTheHost)
{
    const auto bundle = InstallBundle("TestScript", ComponentsFolder(kUserDomain), "Opener", "opnr");
    ScopedInstance ci(OpenDefaultComponent(kOSAComponentType, FOUR_CHAR_CODE("opnr")));
    ASSERT_NE(ci.get(), nullptr);
    ComponentInstance opened = nullptr;
    ASSERT_EQ(CallComponentSelector(ci.get(), 0x2002, long(kOSAGenericScriptingComponentSubtype), &opened), noErr);
    // The instance the component opened is one of the host's.
    ComponentDescription description;
    ASSERT_EQ(GetComponentInfo(GetComponentFromInstance(opened), &description, nullptr, nullptr, nullptr), noErr);
    EXPECT_EQ(description.componentSubType, kOSAGenericScriptingComponentSubtype);
    EXPECT_EQ(CloseComponent(opened), noErr);
    fs::remove_all(bundle);
}
