// The known applications (their persisted alias records and change notifications) and the
// dictionary registry: one shared dictionary per file, reloaded when the file changes, and the
// shared dictionary of the scripting additions.

#include "DictionaryLoaderTestSupport.h"

#include "languages/ApplicationModel.h"

#include "dictionary/DictionaryFileAlias.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "Files/Folders.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

using namespace loadertests;

namespace {

class DictionaryRegistry : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        mObserver = Foundation::NotificationCenter::defaultCenter().addObserver(
            this, kAppModelApplicationsChanged, &model, [this](const Foundation::Notification& note) {
                ++notifications;
                EXPECT_EQ(note.object, &model);
                EXPECT_TRUE(note.userInfo.isEmpty());
            });
        model.SetApplicationsChangedObject(&model);
    }
    void TearDown() override
    {
        Foundation::NotificationCenter::defaultCenter().removeObserver(mObserver);
        // Lets go of the dictionaries so that the model frees its registry.
        model.ForgetAllKnownApplications();
        LoaderTest::TearDown();
    }

    fs::path SdefApplication(const fs::path& folder, const std::string& name,
                             const std::string& extension = "app", const std::string& type = "APPL")
    {
        BundleSpec spec;
        spec.name = name;
        spec.extension = extension;
        spec.packageType = type;
        spec.identifier = "org.traceleaf.tests." + name;
        spec.sdefName = name + ".sdef";
        const fs::path bundle = MakeBundle(folder, spec);
        testsupport::WriteFileBytes(bundle / "Contents" / "Resources" / (name + ".sdef"),
                                    SdefDocument(name + " Suite", "thing"));
        SetModificationTime(bundle / "Contents" / "Resources" / (name + ".sdef"), -100);
        return bundle;
    }

    std::vector<std::string> KnownPaths()
    {
        std::vector<std::string> paths;
        for (const auto& entry : model.GetKnownApplications())
            paths.push_back(entry.first.GetPath());
        return paths;
    }

    ApplicationModel model;
    int notifications = 0;

private:
    Foundation::ObserverToken mObserver;
};

// --- Known applications ---------------------------------------------------------------------------

TEST_F(DictionaryRegistry, KnownApplicationsSurviveASaveAndLoadOfTheDefaults)
{
    const fs::path textPad = CopyTextPad(Folder());
    const fs::path other = SdefApplication(Folder(), "Other");
    model.AddKnownApplications({SpecOf(textPad), SpecOf(other)});
    const std::vector<std::string> before = KnownPaths();
    ASSERT_EQ(before.size(), 2u);

    // Saved the way the application controller saves them, then read by a fresh defaults
    // object from the file it wrote.
    const QVariantList saved = model.SaveKnownApplications();
    ASSERT_EQ(saved.size(), 2);
    for (const QVariant& item : saved)
        EXPECT_EQ(item.typeId(), QMetaType::QByteArray);
    Foundation::UserDefaults& defaults = Foundation::UserDefaults::standardUserDefaults();
    defaults.setArray(QStringLiteral("PrefKnownDictionaries"), saved);
    defaults.synchronize();
    QVariantList read;
    {
        Foundation::UserDefaults reread(defaults.domain());
        read = reread.arrayForKey(QStringLiteral("PrefKnownDictionaries"));
    }
    defaults.removeObjectForKey(QStringLiteral("PrefKnownDictionaries"));

    ApplicationModel restored;
    restored.LoadKnownApplications(read);
    std::vector<std::string> after;
    for (const auto& entry : restored.GetKnownApplications()) {
        after.push_back(entry.first.GetPath());
        EXPECT_FALSE(entry.second);
    }
    EXPECT_EQ(after, before);

    // The alias records follow an application that was moved.
    const fs::path moved = testsupport::MakeScratchFolder("moved") / "TextPad.app";
    fs::rename(textPad, moved);
    ApplicationModel followed;
    followed.LoadKnownApplications(read);
    std::vector<std::string> found;
    for (const auto& entry : followed.GetKnownApplications())
        found.push_back(entry.first.GetPath());
    EXPECT_NE(std::find(found.begin(), found.end(), SpecOf(moved).GetPath()), found.end());
    EXPECT_EQ(found.size(), 2u);
}

TEST_F(DictionaryRegistry, LoadingSkipsWhatCannotBeResolvedAndPostsOnce)
{
    EXPECT_TRUE(model.SaveKnownApplications().isEmpty());
    model.LoadKnownApplications({});
    EXPECT_EQ(notifications, 0);

    // Every item invalid: nothing added, one notification all the same.
    model.LoadKnownApplications({QVariant(), QVariant(42), QVariant(QByteArray("not an alias"))});
    EXPECT_TRUE(model.GetKnownApplications().empty());
    EXPECT_EQ(notifications, 1);

    // One good item twice, one whose file has gone, one in the Trash.
    const fs::path kept = SdefApplication(Folder(), "Kept");
    const fs::path gone = SdefApplication(Folder(), "Gone");
    const fs::path trashed = SdefApplication(Folder(), "Trashed");
    ApplicationModel source;
    source.AddKnownApplications({SpecOf(kept), SpecOf(gone), SpecOf(trashed)});
    QVariantList items = source.SaveKnownApplications();
    ASSERT_EQ(items.size(), 3);
    items.append(source.SaveKnownApplications());
    fs::remove_all(gone);
    FSRef trashRef;
    ASSERT_EQ(FSFindFolder(kOnSystemDisk, kTrashFolderType, kCreateFolder, &trashRef), noErr);
    const fs::path trash = CFileSpec(trashRef).GetPath();
    fs::rename(trashed, trash / "Trashed.app");

    model.LoadKnownApplications(items);
    EXPECT_EQ(KnownPaths(), std::vector<std::string>{SpecOf(kept).GetPath()});
    EXPECT_EQ(notifications, 2);
    fs::remove_all(trash / "Trashed.app");
}

// A saved item is the application's alias record with its bundle identifier and name after
// it: a reader that knows only records reads it as the record alone; a list of records alone,
// saved before, still loads, and so does an item whose part after the record is cut short.
TEST_F(DictionaryRegistry, SavedItemsReadAsTheirAliasRecordsAndListsOfRecordsAloneStillLoad)
{
    const fs::path kept = SdefApplication(Folder(), "Kept");
    DictionaryFileAlias alias;
    alias.Make(SpecOf(kept));
    const Handle record = reinterpret_cast<Handle>(alias.mHandle);
    const QByteArray recordAlone(*record, qsizetype(GetHandleSize(record)));
    const std::vector<std::string> expected = {SpecOf(kept).GetPath()};

    model.LoadKnownApplications({recordAlone});
    EXPECT_EQ(KnownPaths(), expected);

    const QVariantList saved = model.SaveKnownApplications();
    ASSERT_EQ(saved.size(), 1);
    const QByteArray item = saved[0].toByteArray();
    ASSERT_TRUE(item.startsWith(recordAlone));
    EXPECT_TRUE(item.mid(recordAlone.size()).contains("org.traceleaf.tests.Kept")) << "no bundle identifier saved";
    DictionaryFileAlias recordReader;
    recordReader.Make(item.constData(), long(item.size()));
    CFileSpec resolved;
    recordReader.Resolve(resolved, nullptr);
    EXPECT_EQ(resolved.GetPath(), SpecOf(kept).GetPath());

    for (const QByteArray& loaded : {item, item.left(item.size() - 3)}) {
        ApplicationModel restarted;
        restarted.LoadKnownApplications({loaded});
        std::vector<std::string> paths;
        for (const auto& entry : restarted.GetKnownApplications())
            paths.push_back(entry.first.GetPath());
        EXPECT_EQ(paths, expected);
    }
}

TEST_F(DictionaryRegistry, AddingAndForgettingPostOnlyWhenTheSetChanges)
{
    const fs::path one = SdefApplication(Folder(), "One");
    const fs::path two = SdefApplication(Folder(), "Two");
    model.AddKnownApplications({});
    EXPECT_EQ(notifications, 0);
    model.AddKnownApplications({SpecOf(one)});
    EXPECT_EQ(notifications, 1);

    // A known file keeps its loaded dictionary and, alone, posts nothing.
    aux::smart_ptr<Dictionary> loaded = model.GetDictionary(SpecOf(one), false, true);
    ASSERT_TRUE(loaded);
    model.AddKnownApplications({SpecOf(one)});
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(model.GetKnownApplications().begin()->second, loaded);
    model.AddKnownApplications({SpecOf(one), SpecOf(two)});
    EXPECT_EQ(notifications, 2);

    // Forgetting lets go of the registry's share of the dictionary.
    EXPECT_EQ(aux::smart_ptr<Dictionary>::ShareCount(loaded.get()), 2);
    model.ForgetKnownApplication(SpecOf(one));
    EXPECT_EQ(notifications, 3);
    EXPECT_EQ(aux::smart_ptr<Dictionary>::ShareCount(loaded.get()), 1);
    model.ForgetKnownApplication(SpecOf(one));
    EXPECT_EQ(notifications, 3);
    model.ForgetAllKnownApplications();
    model.ForgetAllKnownApplications();
    EXPECT_EQ(notifications, 5);
    EXPECT_TRUE(model.GetKnownApplications().empty());
}

// --- The registry ----------------------------------------------------------------------------------

TEST_F(DictionaryRegistry, CallersShareOneDictionaryReloadedWhenTheFileChanges)
{
    const fs::path textPad = CopyTextPad(Folder());
    const CFileSpec file = SpecOf(textPad);
    const fs::path sdef = textPad / "Contents" / "Resources" / "TextPad.sdef";
    SetModificationTime(sdef, -100);
    EXPECT_FALSE(model.IsDictionaryLoaded(file));

    aux::smart_ptr<Dictionary> first = model.GetDictionary(file, true, true);
    aux::smart_ptr<Dictionary> second = model.GetDictionary(file, true, true);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(aux::smart_ptr<Dictionary>::ShareCount(first.get()), 3);   // two callers and the registry
    EXPECT_TRUE(model.IsDictionaryLoaded(file));
    EXPECT_EQ(notifications, 1);   // it became a known application

    // The dictionary file changes: a new dictionary for the next caller; the old callers keep
    // the old one alive until they let go.
    SetModificationTime(sdef, 10);
    EXPECT_FALSE(model.IsDictionaryLoaded(file));
    aux::smart_ptr<Dictionary> third = model.GetDictionary(file, true, true);
    ASSERT_TRUE(third);
    EXPECT_NE(third.get(), first.get());
    EXPECT_EQ(aux::smart_ptr<Dictionary>::ShareCount(first.get()), 2);
    EXPECT_EQ(aux::smart_ptr<Dictionary>::ShareCount(third.get()), 2);
    EXPECT_EQ(model.GetDictionary(file, true, true).get(), third.get());
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(alert->titles.empty());
}

TEST_F(DictionaryRegistry, ChangedCachedDictionaryIsGeneratedAgainWithoutTheCache)
{
    BundleSpec spec;
    spec.name = "Widgets";
    spec.identifier = "org.traceleaf.tests.RegistryWidgets";
    const fs::path widgets = MakeBundle(Folder(), spec);
    AddBundleResource(widgets, "Widgets", Code("aete"), 0, WidgetTerminology());
    SetModificationTime(widgets / "Contents" / "MacOS" / "Widgets", -100);
    SetModificationTime(widgets, -100);

    aux::smart_ptr<Dictionary> first = model.GetDictionary(SpecOf(widgets), true, true);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->IsCached());
    EXPECT_EQ(TerminologyRequests(), 1);
    EXPECT_EQ(model.GetDictionary(SpecOf(widgets), true, true).get(), first.get());

    // The cache emptied: out of date, and read again through the component (which rewrites
    // the file), not from any cache.
    fs::remove_all(CacheFolder());
    aux::smart_ptr<Dictionary> second = model.GetDictionary(SpecOf(widgets), true, true);
    ASSERT_TRUE(second);
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(TerminologyRequests(), 2);
    EXPECT_EQ(CacheFiles().size(), 1u);
    EXPECT_TRUE(model.IsDictionaryLoaded(SpecOf(widgets)));
}

TEST_F(DictionaryRegistry, ScriptingAdditionFileIsRegisteredWithoutNotice)
{
    const fs::path addition = SdefApplication(Folder(), "Extras", "osax", "osax");
    ASSERT_TRUE(model.GetDictionary(SpecOf(addition), true, true));
    EXPECT_EQ(KnownPaths(), std::vector<std::string>{SpecOf(addition).GetPath()});
    EXPECT_EQ(notifications, 0);
}

TEST_F(DictionaryRegistry, FailedLoadLeavesTheRegistryAlone)
{
    const fs::path broken = Folder() / "Broken.sdef";
    testsupport::WriteFileBytes(broken, "<dictionary><suite name=\"A\" code=\"aaaa\"></dictionary>");
    EXPECT_FALSE(model.GetDictionary(SpecOf(broken), false, false));
    EXPECT_THROW(model.GetDictionary(SpecOf(broken), true, true), QVX::XML::Exception);
    EXPECT_TRUE(model.GetKnownApplications().empty());
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(alert->titles.size(), 1u);

    // A known file whose dictionary fails to load stays known, without a dictionary.
    model.AddKnownApplications({SpecOf(broken)});
    EXPECT_FALSE(model.GetDictionary(SpecOf(broken), false, false));
    ASSERT_EQ(model.GetKnownApplications().size(), 1u);
    EXPECT_FALSE(model.GetKnownApplications().begin()->second);
}

TEST_F(DictionaryRegistry, DeletedApplicationIsDroppedByTheNextLookup)
{
    const fs::path kept = SdefApplication(Folder(), "Kept");
    const fs::path gone = SdefApplication(Folder(), "Gone");
    const fs::path asked = SdefApplication(Folder(), "Asked");
    model.AddKnownApplications({SpecOf(kept), SpecOf(gone)});
    const CFileSpec goneSpec = SpecOf(gone);
    aux::smart_ptr<Dictionary> held = model.GetDictionary(goneSpec, false, true);
    ASSERT_TRUE(held);
    fs::remove_all(gone);

    EXPECT_THROW(model.IsDictionaryLoaded(goneSpec), long);
    ASSERT_TRUE(model.GetDictionary(SpecOf(asked), false, true));
    std::vector<std::string> expected = {SpecOf(kept).GetPath(), SpecOf(asked).GetPath()};
    std::vector<std::string> known = KnownPaths();
    std::sort(known.begin(), known.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(known, expected);
    // The dropped entry let go of its share.
    EXPECT_EQ(aux::smart_ptr<Dictionary>::ShareCount(held.get()), 1);
}

// A known application moved near where it was is followed by its alias: the list shows it at
// its new place (said once, with the change notice) and its dictionary loads from there.
TEST_F(DictionaryRegistry, MovedApplicationIsFollowedToItsNewPlace)
{
    fs::create_directories(Folder() / "One");
    fs::create_directories(Folder() / "Two");
    const fs::path moved = SdefApplication(Folder() / "One", "Moved");
    ASSERT_TRUE(model.GetDictionary(SpecOf(moved), false, true));
    const fs::path there = Folder() / "Two" / "Moved.app";
    fs::rename(moved, there);
    notifications = 0;

    // Read before anything here looks the new place up (which would make the old reference
    // good again).
    const std::vector<std::string> known = KnownPaths();
    EXPECT_EQ(notifications, 1);
    const std::vector<std::string> expected = {SpecOf(there).GetPath()};
    EXPECT_EQ(known, expected);
    EXPECT_TRUE(model.GetDictionary(SpecOf(there), false, true));
    EXPECT_EQ(KnownPaths(), expected);
    EXPECT_EQ(notifications, 1);
}

// Looking up a registered application whose dictionary is loaded drops another registered
// file that went meanwhile, whether or not the look-up would have met it, says so, and keeps
// the loaded dictionary.
TEST_F(DictionaryRegistry, ALookupOfAKnownApplicationDropsAnotherThatWent)
{
    const fs::path kept = SdefApplication(Folder(), "Kept");
    const fs::path gone = SdefApplication(Folder(), "Gone");
    model.AddKnownApplications({SpecOf(kept)});
    model.AddKnownApplications({SpecOf(gone)});
    aux::smart_ptr<Dictionary> held = model.GetDictionary(SpecOf(kept), false, true);
    ASSERT_TRUE(held);
    fs::remove_all(gone);
    notifications = 0;

    EXPECT_EQ(model.GetDictionary(SpecOf(kept), false, true).get(), held.get());
    EXPECT_EQ(KnownPaths(), std::vector<std::string>{SpecOf(kept).GetPath()});
    EXPECT_EQ(notifications, 1);
    // Nothing more has gone: the next look-up says nothing.
    EXPECT_EQ(model.GetDictionary(SpecOf(kept), false, true).get(), held.get());
    EXPECT_EQ(notifications, 1);
}

TEST_F(DictionaryRegistry, DeletedApplicationCanBeForgottenAndOthersAdded)
{
    const fs::path kept = SdefApplication(Folder(), "Kept");
    const fs::path gone = SdefApplication(Folder(), "Gone");
    const fs::path added = SdefApplication(Folder(), "Added");
    model.AddKnownApplications({SpecOf(kept), SpecOf(gone)});
    const CFileSpec goneSpec = SpecOf(gone);
    fs::remove_all(gone);
    notifications = 0;

    // The user forgets the deleted application: it goes, the others stay.
    EXPECT_NO_THROW(model.ForgetKnownApplication(goneSpec));
    EXPECT_EQ(KnownPaths(), (std::vector<std::string>{SpecOf(kept).GetPath()}));
    EXPECT_EQ(notifications, 1);
    EXPECT_NO_THROW(model.ForgetKnownApplication(goneSpec));
    EXPECT_EQ(notifications, 1);

    // Adding after another registered file went adds the new file (the gone one goes when a
    // comparison meets it); the deleted file itself is not added.
    const fs::path later = SdefApplication(Folder(), "Later");
    model.AddKnownApplications({SpecOf(later)});
    fs::remove_all(later);
    EXPECT_NO_THROW(model.AddKnownApplications({SpecOf(added), goneSpec}));
    std::vector<std::string> known;
    for (const auto& entry : model.GetKnownApplications()) {
        try {
            known.push_back(entry.first.GetPath());
        } catch (long) {
            // A gone file the additions did not meet.
        }
    }
    std::sort(known.begin(), known.end());
    std::vector<std::string> expected = {SpecOf(kept).GetPath(), SpecOf(added).GetPath()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(known, expected);
}

// A dictionary of all scripting additions whose change test the test decides.
class TestAdditions : public Dictionary {
public:
    explicit TestAdditions(std::shared_ptr<bool> changed) : mChanged(std::move(changed)) {}
    bool IsOutOfDate() override { return *mChanged; }

private:
    std::shared_ptr<bool> mChanged;
};

TEST_F(DictionaryRegistry, ScriptingAdditionsDictionaryIsSharedRemadeAndRetried)
{
    EXPECT_FALSE(model.GetScriptingAdditionsDictionary(true));   // nothing can make it yet

    int made = 0;
    bool fail = true;
    auto changed = std::make_shared<bool>(false);
    std::vector<bool> flags;
    model.SetScriptingAdditionsFactory([&](bool interactive) -> Dictionary* {
        ++made;
        flags.push_back(interactive);
        if (fail)
            throw long(fnfErr);
        return new TestAdditions(changed);
    });
    // A failure is not reported; the next call tries again.
    EXPECT_FALSE(model.GetScriptingAdditionsDictionary(false));
    fail = false;
    aux::smart_ptr<Dictionary> first = model.GetScriptingAdditionsDictionary(true);
    ASSERT_TRUE(first);
    EXPECT_EQ(model.GetScriptingAdditionsDictionary(true).get(), first.get());
    EXPECT_EQ(made, 2);
    EXPECT_EQ(flags, (std::vector<bool>{false, true}));
    EXPECT_EQ(aux::smart_ptr<Dictionary>::ShareCount(first.get()), 2);

    // Changed: the model lets go of it and makes a new one.
    *changed = true;
    aux::smart_ptr<Dictionary> second = model.GetScriptingAdditionsDictionary(false);
    ASSERT_TRUE(second);
    EXPECT_EQ(made, 3);
    EXPECT_EQ(aux::smart_ptr<Dictionary>::ShareCount(first.get()), 1);

    // Changed and cannot be made again: none, and the model holds nothing any more.
    fail = true;
    EXPECT_FALSE(model.GetScriptingAdditionsDictionary(true));
    EXPECT_EQ(aux::smart_ptr<Dictionary>::ShareCount(second.get()), 1);
}

}  // namespace
