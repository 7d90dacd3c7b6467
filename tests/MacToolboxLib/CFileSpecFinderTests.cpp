// File references and what Launch Services and bundles say about them: display names,
// packages, bundle identifiers, type and creator codes, and the Finder events of revealing
// and refreshing an item (caught by a sender double).

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/DisplayNameOr.h"
#include "MacToolboxLib/FinderEvents.h"

#include "FileSpecTestSupport.h"
#include "support/ScratchFolder.h"

#include "AppleEvents/AEConstants.h"
#include "CarbonCore/FourCharCode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace filespecs;
namespace fs = std::filesystem;

namespace {

// Lays out a few small bundles, a plain folder and a text file in a scratch folder, then asks
// CFileSpec and its helper functions about them by item name. Questions about kinds, names and
// identifiers are answered straight from those items on disk. The Finder tests instead install a
// FinderDouble, which takes the place of the event sender while it lives, and then read back the
// events it recorded. The double must therefore exist before the call under test, and its
// destructor puts the earlier sender back.
void WriteInfoPlist(const fs::path& bundle, const std::string& entries)
{
    // The entries land inside the single dict, so they must be whole key and value pairs, as Entry
    // makes them.
    testsupport::WriteFileBytes(bundle / "Contents" / "Info.plist",
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries
                                    + "</dict></plist>\n");
}

std::string Entry(const std::string& key, const std::string& value)
{
    // Both texts go into the XML as they stand, so neither may hold characters such as & or < that
    // XML reserves.
    return "<key>" + key + "</key><string>" + value + "</string>";
}

class BundleItemsTest : public testing::Test {
protected:
    void SetUp() override
    {
        mRoot = testsupport::MakeScratchFolder("bundles");
        // A folder with neither Contents nor Info.plist, the counterpart to the bundles below.
        fs::create_directories(mRoot / "Plain");
        fs::create_directories(mRoot / "Sample.app" / "Contents" / "MacOS");
        WriteInfoPlist(mRoot / "Sample.app",
                       Entry("CFBundleIdentifier", "org.example.sample") + Entry("CFBundlePackageType", "APPL")
                           + Entry("CFBundleSignature", "SmPl") + Entry("CFBundleExecutable", "Sample"));
        testsupport::WriteFileBytes(mRoot / "Sample.app" / "Contents" / "MacOS" / "Sample", "#!/bin/sh\n");
        // A newly written file normally has no execute permission, so it is granted here to make
        // the script a runnable program.
        fs::permissions(mRoot / "Sample.app" / "Contents" / "MacOS" / "Sample", fs::perms::owner_all);
        fs::create_directories(mRoot / "Scrambled.bundle" / "Contents");
        // Read one after the other, the two values spell "-n APPLf": the real type APPL starts
        // three characters late and runs over into the signature.
        WriteInfoPlist(mRoot / "Scrambled.bundle",
                       Entry("CFBundlePackageType", "-n A") + Entry("CFBundleSignature", "PPLf"));
        fs::create_directories(mRoot / "Anonymous.bundle" / "Contents");
        // Has a package type but no CFBundleIdentifier, which gives the identifier test a bundle
        // with an Info.plist and still no ID.
        WriteInfoPlist(mRoot / "Anonymous.bundle", Entry("CFBundlePackageType", "BNDL"));
        testsupport::WriteFileBytes(mRoot / "notes.txt", "x");
    }

    // Looks the item up at the time of the call. Tests about a deleted item therefore take the
    // reference first and remove the file afterwards.
    CFileSpec Item(const char* name) const { return SpecOf(mRoot / name); }

    // Filled by SetUp before each test, so a test may delete notes.txt without upsetting the
    // others.
    fs::path mRoot;
};

TEST_F(BundleItemsTest, TypeAndCreatorOfFilesFoldersAndPackages)
{
    struct Case {
        const char* item;
        OSType type;
        OSType creator;
    };
    const Case cases[] = {
        {"Plain", FOUR_CHAR_CODE("BNDL"), FOUR_CHAR_CODE("????")},
        {"Sample.app", FOUR_CHAR_CODE("APPL"), FOUR_CHAR_CODE("SmPl")},
        {"Scrambled.bundle", FOUR_CHAR_CODE("APPL"), FOUR_CHAR_CODE("fns ")},
        {"notes.txt", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // Both start at 1 so that the expected zeros for notes.txt prove that the call wrote them.
        OSType type = 1, creator = 1;
        const CFileSpec item = Item(c.item);
        GetFileTypeAndCreator(&item, &type, &creator);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(creator, c.creator);
    }
    // The scrambled pair is only read as a pair.
    OSType type = 0;
    const CFileSpec scrambled = Item("Scrambled.bundle");
    // With no creator asked for, the type comes back as stored, '-n A', where the paired call
    // above gives 'APPL'.
    GetFileTypeAndCreator(&scrambled, &type, nullptr);
    EXPECT_EQ(type, FOUR_CHAR_CODE("-n A"));

    const CFileSpec gone = Item("notes.txt");
    fs::remove(mRoot / "notes.txt");
    // An item that has gone is an error, unlike a file without codes, which yields zeros.
    EXPECT_EQ(Thrown([&] { GetFileTypeAndCreator(&gone, &type, nullptr); }), fnfErr);
}

TEST_F(BundleItemsTest, BundleIdentifiers)
{
    EXPECT_EQ(Item("Sample.app").GetBundleID(), u"org.example.sample");
    // No identifier is an empty string, not an error, whether the Info.plist is absent (Plain) or
    // merely lacks the key (Anonymous.bundle).
    EXPECT_EQ(Item("Plain").GetBundleID(), u"");
    EXPECT_EQ(Item("Anonymous.bundle").GetBundleID(), u"");
    EXPECT_EQ(Item("notes.txt").GetBundle(), nullptr);
    // A reference to nothing throws, so callers can tell it from an item that simply has no
    // identifier.
    EXPECT_EQ(Thrown([] { CFileSpec().GetBundleID(); }), memFullErr);
}

TEST_F(BundleItemsTest, LaunchServicesKinds)
{
    EXPECT_TRUE(Item("Sample.app").IsBundle());
    EXPECT_TRUE(Item("Sample.app").IsApplication());
    EXPECT_FALSE(Item("Plain").IsBundle());
    EXPECT_FALSE(Item("notes.txt").IsApplication());
    EXPECT_EQ(Thrown([] { CFileSpec().IsBundle(); }), memFullErr);
    EXPECT_EQ(Item("notes.txt").GetDisplayName(), u"notes.txt");
    // The display name drops the .app extension, while notes.txt above keeps its own.
    EXPECT_EQ(Item("Sample.app").GetDisplayName(), u"Sample");
}

TEST_F(BundleItemsTest, DisplayNameOrTheFallback)
{
    EXPECT_EQ(DisplayNameOr(Item("Sample.app"), QStringLiteral("fallback")), QStringLiteral("Sample"));
    EXPECT_EQ(DisplayNameOr(Item("notes.txt"), QStringLiteral("fallback")), QStringLiteral("notes.txt"));
    // The fallback is used only for the reference that names nothing; the two existing items above
    // keep their own names.
    EXPECT_EQ(DisplayNameOr(CFileSpec(), QStringLiteral("fallback")), QStringLiteral("fallback"));
}

// --- The Finder ------------------------------------------------------------------------------

// Records what would have been sent to the Finder.
class FinderDouble {
public:
    struct Sent {
        std::string event;         // "clas/evid"
        bool directObjectIsAlias;  // '----' is an 'alis' naming the item
        std::string flags;         // "nec?=0 reg?=1" when present
    };

    FinderDouble()
    {
        // The lambda holds this, so the double must stay where it was built until its destructor
        // has replaced the sender.
        mPrevious = QVX::SetFinderEventSender([this](const AppleEvent& event) {
            const CAEDescReader reader(event);
            CAEDesc eventClass, eventID, direct, necessity, registration;
            // Class and ID are read outside the try block: an event lacking either is not recorded
            // as if it were complete.
            reader.GetAttribute(keyEventClassAttr, eventClass, typeType);
            reader.GetAttribute(keyEventIDAttr, eventID, typeType);
            Sent sent{FourCC(eventClass.GetTypeType()) + "/" + FourCC(eventID.GetTypeType()), false, ""};
            try {
                // The order matters. The direct object is read before the flags, so an event
                // without the flags still records whether it carried an alias.
                reader.GetProperty(keyDirectObject, direct);
                sent.directObjectIsAlias = direct.GetType() == typeAlias;
                reader.GetProperty(FOUR_CHAR_CODE("nec?"), necessity, typeBoolean);
                reader.GetProperty(FOUR_CHAR_CODE("reg?"), registration, typeBoolean);
                // Set only after both flags were read; if either is missing, the string stays
                // empty.
                sent.flags = std::string("nec?=") + (necessity.GetBool() ? "1" : "0") + " reg?="
                    + (registration.GetBool() ? "1" : "0");
            } catch (long) {
            }
            sent_.push_back(sent);
            return noErr;
        });
    }
    ~FinderDouble() { QVX::SetFinderEventSender(mPrevious); }

    std::vector<std::string> Events() const
    {
        std::vector<std::string> events;
        for (const Sent& sent : sent_)
            events.push_back(sent.event);
        return events;
    }

    std::vector<Sent> sent_;

private:
    static std::string FourCC(OSType code)
    {
        // Takes the bytes from the highest down, each cast keeping the low eight bits: 0x61657674
        // becomes "aevt".
        return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    }
    QVX::FinderEventSender mPrevious;
};

TEST_F(BundleItemsTest, RevealOpensPlainFoldersAndSelectsEverythingElse)
{
    struct Case {
        const char* item;
        const char* firstEvent;
    };
    const Case cases[] = {
        {"Plain", "aevt/odoc"},
        {"notes.txt", "misc/mvis"},
        {"Sample.app", "misc/mvis"},
        {"Scrambled.bundle", "misc/mvis"},  // a folder with package codes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // A new double for each case starts with an empty record, so the count of two below
        // belongs to this item alone.
        FinderDouble finder;
        Item(c.item).RevealInFinder();
        EXPECT_EQ(finder.Events(), (std::vector<std::string>{c.firstEvent, "misc/actv"}));
        // Stops the test before sent_[0] is read from a list that may be empty.
        ASSERT_EQ(finder.sent_.size(), 2u);
        EXPECT_TRUE(finder.sent_[0].directObjectIsAlias);
    }
}

TEST_F(BundleItemsTest, RevealOfAGoneItemSendsNothing)
{
    const CFileSpec gone = Item("notes.txt");
    fs::remove(mRoot / "notes.txt");
    FinderDouble finder;
    // Neither call is wrapped in Thrown: both must return quietly for the missing file, as an
    // escaping exception would fail the test.
    gone.RevealInFinder();
    gone.UpdateInFinder();
    EXPECT_TRUE(finder.sent_.empty());
}

TEST_F(BundleItemsTest, UpdateAsksForARefreshOfTheItem)
{
    FinderDouble finder;
    Item("Plain").UpdateInFinder();
    ASSERT_EQ(finder.sent_.size(), 1u);
    EXPECT_EQ(finder.sent_[0].event, "fndr/fupd");
    EXPECT_TRUE(finder.sent_[0].directObjectIsAlias);
    // Both flags must be present, the first false and the second true; an absent one would leave
    // this string empty.
    EXPECT_EQ(finder.sent_[0].flags, "nec?=0 reg?=1");
}

TEST(FinderEvents, WithoutASenderTheDesktopStandInAnswers)
{
    // An empty function leaves no sender installed. The earlier one is kept and put back at the
    // end, because the setting outlives this test.
    const auto previous = QVX::SetFinderEventSender({});
    CAEDesc event;
    ASSERT_EQ(AECreateAppleEvent(FOUR_CHAR_CODE("misc"), FOUR_CHAR_CODE("actv"), nullptr, kAutoGenerateReturnID, 0,
                                 &event),
              noErr);
    EXPECT_EQ(QVX::SendEventToFinder(event), noErr);
    QVX::SetFinderEventSender(previous);
}

}  // namespace
