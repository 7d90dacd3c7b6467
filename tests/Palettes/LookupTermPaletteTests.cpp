// The Lookup Term palette over the real dictionaries: the scripting additions in the platform
// root, AppleScript's own terminology, TextPad running as its own process and applications
// whose terminology needs a launch. The progress panel and the chooser are the real ones; a
// hook presses Stop at a chosen step and a timer answers the chooser.
#include "PaletteFixture.h"

#include "Palettes/LookupTermPaletteController.h"
#include "Palettes/Palettes.h"

#include "ScriptDocument/ScriptDocument.h"
#include "ScriptEditor/TLOSAScriptTextView.h"

#include "PellamKit/Application/PellamDocumentController.h"
#include "PellamKit/DictionaryViewer/ApplicationViewer.h"
#include "PellamKit/DictionaryViewer/DictionarySearchResultView.h"
#include "PellamKit/DictionaryViewer/ScriptingAdditionsDictionary.h"

#include "dictionary/SDEFEntryBase.h"
#include "languages/ApplicationModel.h"
#include "services/SProgressDialog.h"

#include "../dictionary/TextPadProcess.h"
#include "support/ScratchFolder.h"

#include "QVXInspectors/QVXInspector.h"

#include "AppKit/Application.h"
#include "Foundation/UserDefaults.h"
#include "FileSpecs.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

using namespace palettetest;
using dictionarytest::TextPadProcess;
namespace fs = std::filesystem;

namespace {

using Entry = SDEFDictionary::EntryBase;

// Checks what a palette search finds and how it behaves, by running real searches and sorting
// their hits. A test sets the option word with SetOptions, calls Search and looks at the count for
// each Source that SourceOf gives the hits. Meanwhile the hook set in SetUp gathers the progress
// messages, which show the steps that ran, and interrupts the search at the step named in stopAt.
// Beep counts show whether the user was told of an empty result. gApplicationModel outlives a
// single test, so SetUp and TearDown both make it forget the known applications.
enum Source { kAdditions, kAppleScript, kTextPad, kOther };

Source SourceOf(const Entry* entry)
{
    SDEFDictionary* owner = entry->mDictionary;
    // Additions come first, recognised by their dictionary and not by path; the path tests below
    // see only what is left. A path with "TextPad" anywhere in it counts as kTextPad.
    if (owner->IsScriptingAddition() || dynamic_cast<ScriptingAdditionsDictionary::AdditionEntry*>(owner))
        return kAdditions;
    const std::string path = owner->GetFileSpec().GetPath();
    if (path.ends_with("AppleScript.sdef"))
        return kAppleScript;
    if (path.find("TextPad") != std::string::npos)
        return kTextPad;
    return kOther;
}

// An application bundle whose terminology only a launch gives.
fs::path MakeDynamicApplication(const fs::path& path)
{
    // The MacOS folder stays empty, which is enough while the chooser is cancelled and nothing
    // gets launched.
    fs::create_directories(path / "Contents/MacOS");
    testsupport::WriteFileBytes(path / "Contents/Info.plist",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>CFBundlePackageType</key><string>APPL</string>"
        "<key>CFBundleSignature</key><string>\?\?\?\?</string>"
        "<key>NSAppleScriptEnabled</key><true/>"
        "<key>OSAScriptingDefinition</key><string>dynamic</string></dict></plist>\n");
    return path;
}

// It holds no source bit, so tests add their own from the top byte: the default word 0x0A002F7F is
// 0x0A000000 with these bits.
constexpr UInt32 kKinds = 0x2F7F;  // every kind and field, names containing the text

class LookupTermPaletteTest : public PaletteTest {
protected:
    void SetUp() override
    {
        PaletteTest::SetUp();
        gApplicationModel.ScanOSAComponents();
        gApplicationModel.ForgetAllKnownApplications();
        // TRACELEAF_PLATFORM_ROOT must be set, since a path can't be built from the null that
        // getenv returns otherwise.
        const fs::path additions = fs::path(std::getenv("TRACELEAF_PLATFORM_ROOT")) / "System/Library/ScriptingAdditions";
        fs::create_directories(additions);
        std::error_code ignored;
        // A later test may find the bundle already there, so existing files are skipped, and the
        // error code keeps a failed copy from throwing.
        fs::copy(STANDARD_ADDITIONS_BUNDLE, additions / "StandardAdditions.osax",
                 fs::copy_options::recursive | fs::copy_options::skip_existing, ignored);
        ProgramInspector()->show();
        palette = LookupTermPaletteController::inspector();
        ASSERT_NE(palette, nullptr);
        palette->view();
        LookupTermPaletteController::setProgressHook([this](SProgressDialog& progress, const QString& message) {
            messages << message;
            // The empty check matters: every string contains the empty one, so without it a search
            // would be interrupted at its first message.
            if (!stopAt.isEmpty() && message.contains(stopAt))
                progress.Interrupt();
        });
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it goes before the fixture does. The results are
        // emptied while the applications they came from are still known.
        LookupTermPaletteController::setProgressHook({});
        palette->searchResultsView()->clearResults();
        gApplicationModel.ForgetAllKnownApplications();
        PaletteTest::TearDown();
    }

    // Sets the option word through the options menu, as the user flips items.
    void SetOptions(UInt32 wanted)
    {
        // Flips only the items whose bit differs: going from 0x0A002F7F to 0x0B002F7F changes just
        // the 0x01000000 item. Comparing with 0 turns both sides into truth values, so the bit's
        // position doesn't matter.
        for (QAction* item : palette->searchMenu()->actions()) {
            const UInt32 bit = UInt32(item->data().toULongLong());
            if (!item->isSeparator() && ((palette->searchFlags() & bit) != 0) != ((wanted & bit) != 0))
                palette->doChangeSearchOptions(item);
        }
        // Fails when a wanted bit has no menu item. An ASSERT in a helper leaves only the helper,
        // so the test itself goes on.
        ASSERT_EQ(palette->searchFlags(), wanted);
    }

    std::map<Source, int> Search(const QString& text)
    {
        // The messages are those of the latest search only. The search is over when doSearch
        // returns, so the table can be read at once.
        messages.clear();
        palette->setSearchString(text);
        palette->doSearch(nullptr);
        std::map<Source, int> counts;
        // Only sources with a hit get a key. So an empty map means no hits, and at() on a missing
        // source throws, which GoogleTest reports as a failure.
        for (const DictionarySearchResult& hit : palette->searchResultsView()->results())
            ++counts[SourceOf(hit.entry)];
        return counts;
    }

    int Count(const QString& message) const { return int(messages.count(message)); }

    LookupTermPaletteController* palette = nullptr;
    QStringList messages;
    QString stopAt;
};

TEST_F(LookupTermPaletteTest, TheStoredOptionWordStandsForTheDefaultWhenZeroAndLosesStrayBits)
{
    // The bits that survive are those of 0x1F00FFFF, as the -1 row shows. 0xE0FF2101 masked with
    // it leaves 0x00002101; 0x00FF0000 leaves 0, which then counts as the default 0x0A002F7F.
    const struct {
        qint64 stored;
        UInt32 expected;
    } cases[] = {
        {0, 0x0A002F7F},
        {0x02000100, 0x02000100},
        {0x00FF0000, 0x0A002F7F},        // only unused bits: nothing is left
        {0xE0FF2101LL, 0x00002101},      // the unused bits are dropped
        {-1, 0x1F00FFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LookupTermPaletteController::optionsFromStored(c.stored), c.expected) << std::hex << c.stored;
}

TEST_F(LookupTermPaletteTest, ChangingAnOptionStoresTheWordAndDoesNotSearch)
{
    // Starts from a known word, so the flip of 0x01000000 below gives exactly 0x0B002F7F.
    SetOptions(LookupTermPaletteController::kDefaultOptions);
    QAction* appleScript = nullptr;
    for (QAction* item : palette->searchMenu()->actions())
        if (item->data().toULongLong() == LookupTermPaletteController::kSearchAppleScript)
            appleScript = item;
    ASSERT_TRUE(appleScript);
    // With text in the field, a search started by the change would show up as rows in the table.
    palette->setSearchString(QStringLiteral("name"));
    palette->doChangeSearchOptions(appleScript);
    EXPECT_TRUE(palette->searchResultsView()->isEmpty());
    EXPECT_EQ(palette->searchFlags(), 0x0B002F7Fu);
    EXPECT_EQ(Foundation::UserDefaults::standardUserDefaults().integerForKey(QString::fromLatin1(LookupTermPaletteController::kOptionsKey)),
              0x0B002F7F);
    // The tick is read after validation, which brings the menu in line with the option word.
    palette->validateSearchMenu();
    EXPECT_TRUE(appleScript->isChecked());
    palette->doChangeSearchOptions(appleScript);
    palette->validateSearchMenu();
    EXPECT_FALSE(appleScript->isChecked());
}

TEST_F(LookupTermPaletteTest, BlankTextEmptiesTheTableWithoutPanelOrBeep)
{
    SetOptions(LookupTermPaletteController::kSearchAdditions | kKinds);
    // Fills the table first, so its emptiness afterwards comes from the blank search.
    ASSERT_FALSE(Search(QStringLiteral("name")).empty());
    const int beeps = AppKit::App()->beepCount();
    EXPECT_TRUE(Search(QStringLiteral("  \n\t ")).empty());
    EXPECT_TRUE(messages.isEmpty()) << "no step ran";
    EXPECT_EQ(AppKit::App()->beepCount(), beeps);
}

TEST_F(LookupTermPaletteTest, NoHitLeavesTheTableEmptyAndBeepsOnce)
{
    SetOptions(LookupTermPaletteController::kSearchAdditions | LookupTermPaletteController::kSearchAppleScript | kKinds);
    // The count may already be above 0, so only the difference is tested.
    const int beeps = AppKit::App()->beepCount();
    EXPECT_TRUE(Search(QStringLiteral("qqzzxxnothing")).empty());
    EXPECT_EQ(AppKit::App()->beepCount(), beeps + 1);
}

// Crashes in this offscreen run; the fault is not found yet.
TEST_F(LookupTermPaletteTest, FindDefinitionSearchesTheAdditionsAppleScriptAndTheTellTarget)
{
    TextPadProcess textPad;
    textPad.Start();
    SetOptions(LookupTermPaletteController::kSearchAdditions | LookupTermPaletteController::kSearchAppleScript
               | LookupTermPaletteController::kSearchTellTarget | kKinds);
    // A script in the program's own window, with its editor.
    auto* script = new ScriptDocument;
    documents.append(script);
    shell->documents()->addDocument(script);
    script->makeWindowControllers();
    script->showWindows();
    script->setSourceString(QStringLiteral("tell application \"TextPad\"\n\tget name of window 1\nend tell\n"));
    script->makeKeyAndOrderFront();
    TLOSAScriptTextView* editor = script->sourceView();
    ASSERT_NE(editor, nullptr);
    // The first "name" in the source is the word after get, and 4 is its length.
    const int at = int(script->sourceString().indexOf(QStringLiteral("name")));
    editor->setSelectedRanges({AppKit::TextRange{at, 4}});
    palette->validateSearchMenu();
    for (QAction* item : palette->searchMenu()->actions()) {
        if (item->data().toULongLong() == LookupTermPaletteController::kSearchTellTarget) {
            EXPECT_TRUE(item->text().contains(QStringLiteral("TextPad"))) << item->text().toStdString();
        }
    }

    // The editor starts the search here, not Search, so the messages are cleared and the hits
    // counted by hand.
    messages.clear();
    editor->doFindDefinition(nullptr);
    EXPECT_EQ(palette->searchField()->text(), QStringLiteral("name"));
    std::map<Source, int> counts;
    for (const DictionarySearchResult& hit : palette->searchResultsView()->results())
        ++counts[SourceOf(hit.entry)];
    EXPECT_GT(counts[kAdditions], 0);
    EXPECT_GT(counts[kAppleScript], 0);
    EXPECT_GT(counts[kTextPad], 0);
    EXPECT_EQ(counts[kOther], 0);
    // Hits of several dictionaries: each row shows its dictionary's icon before its kind icon.
    const QModelIndex first = palette->searchResultsView()->model()->index(0, 0);
    const QIcon icon = first.data(Qt::DecorationRole).value<QIcon>();
    ASSERT_FALSE(icon.availableSizes().isEmpty());
    EXPECT_GE(icon.availableSizes().front().width(), 2 * icon.availableSizes().front().height())
        << "one icon where two stand side by side";
    const QSize shown = palette->searchResultsView()->iconSize();
    EXPECT_GE(shown.width(), 2 * shown.height()) << "the row squeezes its two icons into the room of one";
}

TEST_F(LookupTermPaletteTest, WithoutATellBlockTheTellTargetAddsNothing)
{
    // The tell target is the only source, so without one nothing is searched and the search ends
    // like one without hits, in a beep.
    SetOptions(LookupTermPaletteController::kSearchTellTarget | kKinds);
    NewScript(QStringLiteral("set x to 1\n"))->makeKeyAndOrderFront();
    const int beeps = AppKit::App()->beepCount();
    EXPECT_TRUE(Search(QStringLiteral("name")).empty());
    EXPECT_EQ(AppKit::App()->beepCount(), beeps + 1);
    palette->validateSearchMenu();
    bool found = false;
    for (QAction* item : palette->searchMenu()->actions())
        if (item->data().toULongLong() == LookupTermPaletteController::kSearchTellTarget) {
            found = true;
            EXPECT_EQ(item->text(), LookupTermPaletteController::tellTargetTitle());
            EXPECT_FALSE(item->text().contains(QStringLiteral("TextPad")));
        }
    // Without this the loop would pass even if the menu had no such item.
    EXPECT_TRUE(found);
}

TEST_F(LookupTermPaletteTest, AnApplicationRunningAndKnownIsSearchedOnceAndAnAdditionFileNever)
{
    TextPadProcess textPad;
    textPad.Start();
    const fs::path osax = fs::path(std::getenv("TRACELEAF_PLATFORM_ROOT")) / "System/Library/ScriptingAdditions/StandardAdditions.osax";
    // TextPad is now both running and known, two ways to be picked for one search. The addition is
    // put among the known applications to show that it gets no step of its own there.
    gApplicationModel.AddKnownApplications({textPad.Application(), Spec(osax)});
    // 0x1F000000 turns on the five bits of the top byte that a stored word can keep.
    SetOptions(0x1F000000 | kKinds);
    const std::map<Source, int> counts = Search(QStringLiteral("name"));
    EXPECT_EQ(Count(QStringLiteral("Searching TextPad…")), 1) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(messages.join(QLatin1Char('|')).contains(QStringLiteral("Searching StandardAdditions")));
    EXPECT_GT(counts.at(kTextPad), 0);
}

TEST_F(LookupTermPaletteTest, TwoApplicationsNeedingALaunchBringUpTheChooserAndCancelSearchesNeither)
{
    TextPadProcess textPad;  // known, not running: its sdef needs no launch
    gApplicationModel.AddKnownApplications({textPad.Application(), Spec(MakeDynamicApplication(scratch / "App 10.app")),
                                            Spec(MakeDynamicApplication(scratch / "App 9.app"))});
    SetOptions(LookupTermPaletteController::kSearchKnown | kKinds);
    QStringList shown;
    // The chooser comes up while Search is still in progress, so nothing after that call could
    // answer it. The timer looks for the visible panel every 20 ms, notes the names it lists,
    // presses cancel and stops itself.
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(window);
            if (!dialog || !dialog->isVisible() || dialog->objectName() != QStringLiteral("SearchKnownAppsPanel"))
                continue;
            auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("applications"));
            for (int row = 0; table && row < table->rowCount(); ++row)
                for (int column = 0; column < table->columnCount(); ++column)
                    if (table->item(row, column) && !table->item(row, column)->text().isEmpty())
                        shown << table->item(row, column)->text();
            dialog->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
            answer.stop();
        }
    });
    answer.start();
    const std::map<Source, int> counts = Search(QStringLiteral("name"));
    // Sorted as text, so "App 10" comes before "App 9" whatever order the panel showed.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"App 10", "App 9"}));
    const QString steps = messages.join(QLatin1Char('|'));
    // Cancelling passes over just the two that need a launch; TextPad is still searched.
    EXPECT_FALSE(steps.contains(QStringLiteral("Searching App"))) << steps.toStdString();
    EXPECT_EQ(Count(QStringLiteral("Searching TextPad…")), 1) << steps.toStdString();
    EXPECT_GT(counts.at(kTextPad), 0);
}

TEST_F(LookupTermPaletteTest, StopPassesOverTheRemainingApplicationsAndKeepsTheHits)
{
    TextPadProcess textPad;
    textPad.Start();
    SetOptions(LookupTermPaletteController::kSearchAdditions | LookupTermPaletteController::kSearchRunning | kKinds);
    // The hook interrupts when this step is announced, so TextPad gives no hits, while those of
    // the additions are already found.
    stopAt = QStringLiteral("Searching TextPad");
    const int beeps = AppKit::App()->beepCount();
    const std::map<Source, int> counts = Search(QStringLiteral("name"));
    EXPECT_GT(counts.at(kAdditions), 0);
    // Uses count() and not at(), since the key is expected to be missing.
    EXPECT_EQ(counts.count(kTextPad), 0u);
    EXPECT_EQ(AppKit::App()->beepCount(), beeps);
}

TEST_F(LookupTermPaletteTest, OpeningAPropertyHitShowsItsClassPage)
{
    TextPadProcess textPad;
    gApplicationModel.AddKnownApplications({textPad.Application()});
    SetOptions(LookupTermPaletteController::kSearchKnown | kKinds);
    Search(QStringLiteral("name"));
    DictionarySearchResultView* table = palette->searchResultsView();
    int row = -1;
    const auto& hits = table->results();
    // Takes the first TextPad hit of kind property whose true entry is another one, namely the
    // entry that the opened page has to show.
    for (size_t i = 0; i < hits.size() && row < 0; ++i)
        if (hits[i].entry->GetTrueEntry() != hits[i].entry && SourceOf(hits[i].entry) == kTextPad
            && ToCFString(hits[i].entry->GetKind().data(), hits[i].entry->GetKind().size()) == QStringLiteral("property"))
            row = int(i);
    ASSERT_GE(row, 0);
    const Entry* owner = hits[size_t(row)].entry->GetTrueEntry();
    table->selectRow(row);
    palette->doOpenSearchItem(table);
    ASSERT_EQ(PellamDocumentController::openDictionaries().size(), 1);
    ApplicationViewer* viewer = PellamDocumentController::openDictionaries().first();
    EXPECT_TRUE(viewer->window()->isVisible());
    const auto& shown = viewer->currentPage().mEntries;
    EXPECT_NE(std::find(shown.begin(), shown.end(), owner), shown.end());
}

TEST_F(LookupTermPaletteTest, AnAdditionHitOpensTheScriptingAdditionsWindow)
{
    SetOptions(LookupTermPaletteController::kSearchAdditions | kKinds);
    Search(QStringLiteral("display dialog"));
    DictionarySearchResultView* table = palette->searchResultsView();
    ASSERT_FALSE(table->isEmpty());
    table->selectRow(0);
    palette->doOpenSearchItem(table);
    ASSERT_TRUE(ScriptingAdditionsViewer::hasScriptingAdditionsViewer());
    EXPECT_TRUE(ScriptingAdditionsViewer::scriptingAdditionsViewer()->window()->isVisible());
    // The additions window isn't among the open dictionaries, so this list stays empty.
    EXPECT_TRUE(PellamDocumentController::openDictionaries().isEmpty());
}

}  // namespace

