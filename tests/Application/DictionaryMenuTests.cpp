// The application lists' menus, the Open Dictionary panel's filter and the report of an
// application that quit mid-send, driven offscreen through the program's own controller with
// TextPad running as a real process.
#include "PaletteFixture.h"

#include "Application/MainController.h"
#include "PellamKit/Application/ApplicationDiedReport.h"
#include "PellamKit/Application/PellamAppMenuIconLoader.h"
#include "languages/ApplicationModel.h"
#include "languages/COSAComponent.h"
#include "services/AttributedString.h"
#include "services/OSALock.h"

#include "../dictionary/TextPadProcess.h"
#include "support/ScratchFolder.h"
#include "support/OpenedItems.h"

#include "MacToolboxLib/IconCache.h"
#include "PellamKit/Application/PellamDocumentController.h"
#include "PellamKit/DictionaryViewer/ApplicationViewer.h"
#include "PellamKit/DictionaryViewer/DictionaryBrowserView.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "ScriptEditor/TLOSAScriptView.h"
#include "Processes/ProcessRegistry.h"

#include "AppKit/MainMenu.h"
#include "AppleEvents/AEObjects.h"
#include "CarbonCore/MacMemory.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"

#include <QFileDialog>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QTimer>

#include <atomic>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using dictionarytest::RunMainLoopUntil;
using dictionarytest::TextPadProcess;

namespace {

QString Q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// The path goes in as a local-file URL, so scratch paths with spaces or other special characters
// ("Zed 10.app") are quoted by QUrl rather than by each test.
CFileSpec Spec(const fs::path& path)
{
    return CFileSpec(QUrl::fromLocalFile(Q(path)));
}

std::string InfoPlist(const std::string& type, const std::string& extra = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundlePackageType</key><string>" + type + "</string>"
           "<key>CFBundleSignature</key><string>\?\?\?\?</string>" + extra + "</dict></plist>\n";
}

// A bundle folder with an Info.plist of that package type.
fs::path MakeBundle(const fs::path& path, const std::string& type, const std::string& extra = {})
{
    // The MacOS folder stays empty: such a bundle can be listed and told apart by its package
    // type, but there is nothing in it to launch.
    fs::create_directories(path / "Contents/MacOS");
    testsupport::WriteFileBytes(path / "Contents/Info.plist", InfoPlist(type, extra));
    return path;
}

// TextPad in the platform root with an icon of its own (red), so that its arrival shows.
void InstallTextPadWithIcon()
{
    // The environment variable has to be set before the fixture's SetUp runs, since a path can't
    // be made from the null that std::getenv returns otherwise.
    const fs::path bundle = fs::path(std::getenv("TRACELEAF_PLATFORM_ROOT")) / "Applications/TextPad.app";
    // The icon is the last file written, so finding it means an earlier run finished the whole
    // job. If a run broke off halfway, the copy below writes over what is there, the plist too,
    // and the icon key is not inserted twice.
    if (fs::exists(bundle / "Contents/Resources/TextPad.png"))
        return;
    fs::create_directories(bundle.parent_path());
    fs::copy(TEXTPAD_BUNDLE, bundle, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::ifstream in(bundle / "Contents/Info.plist");
    std::string plist((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The new pair goes in right before an existing key, so it falls between two complete pairs of
    // the same dict. The position has to be checked first: inserting at npos throws.
    const auto at = plist.find("<key>CFBundleExecutable</key>");
    ASSERT_NE(at, std::string::npos);
    plist.insert(at, "<key>CFBundleIconFile</key><string>TextPad</string>\n\t");
    testsupport::WriteFileBytes(bundle / "Contents/Info.plist", plist);
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(Q(bundle / "Contents/Resources/TextPad.png")));
}

QStringList Titles(QMenu* menu)
{
    QStringList titles;
    for (QAction* item : menu->actions())
        titles << (item->isSeparator() ? QStringLiteral("---") : item->text());
    return titles;
}

// Compares the whole text and stops at the first match at or after `from`; a caller passes the
// index of a header to search just the part below it. The result is null when no text matches, and
// also when the matching action is no AppKit::MenuItem.
AppKit::MenuItem* ItemTitled(QMenu* menu, const QString& title, int from = 0)
{
    const QList<QAction*> items = menu->actions();
    for (qsizetype i = from; i < items.size(); ++i)
        if (items[i]->text() == title)
            return qobject_cast<AppKit::MenuItem*>(items[i]);
    return nullptr;
}

// Size and format are fixed here because QImage's comparison takes both into account: two icons
// with the same pixels in different formats would count as different.
QImage IconImage(QAction* item)
{
    return item->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage GenericApplicationIcon()
{
    return QVX::gIconCache.GetIcon16(FOUR_CHAR_CODE("macs"), FOUR_CHAR_CODE("APPL")).convertToFormat(QImage::Format_ARGB32);
}

// Opens the menu as the platform does (it fills itself) until `done` holds.
bool OpenMenuUntil(QMenu* menu, const std::function<bool()>& done)
{
    // The signal is sent before the test in each round, so `done` looks at the items of that very
    // filling. Callers store the item they find from inside `done` for this reason: a pointer kept
    // from an earlier filling may no longer belong to the menu.
    return RunMainLoopUntil([&] {
        emit menu->aboutToShow();
        return done();
    });
}

class DictionaryMenuTest : public palettetest::PaletteTest {
protected:
    void SetUp() override
    {
        // TextPad has to be on disk before the base fixture starts the rest. The application model
        // is a global that outlives a test, so it is emptied after the base set-up here and again
        // in TearDown; otherwise applications known to one test would turn up in the menus of the
        // next.
        InstallTextPadWithIcon();
        PaletteTest::SetUp();
        gApplicationModel.ForgetAllKnownApplications();
    }
    void TearDown() override
    {
        gApplicationModel.ForgetAllKnownApplications();
        PaletteTest::TearDown();
    }
    MainController* controller() const { return shell->controller(); }
};

// --- The menus -------------------------------------------------------------------------------

TEST_F(DictionaryMenuTest, TextPadIsListedAsRunningWithTheGenericIconFirstThenAsKnownOnceItQuits)
{
    TextPadProcess textPad;
    const CFileSpec file = textPad.Application();
    // An earlier test in the same process may have left TextPad's red icon in the cache. It would
    // then be set at once, and the check for the generic icon further down would fail.
    QVX::gIconCache.FlushCachedIcon(file);
    gApplicationModel.AddKnownApplications({file});
    QMenu* menu = controller()->openDictionaryMenu();
    ASSERT_TRUE(menu);
    // The number of fixed items is also the index of the first item after them. With 3 fixed
    // items, the separator is at index 3, the running header at 4 and the applications start at 5.
    const int fixed = controller()->openDictionaryItems();
    ASSERT_GT(fixed, 0);

    textPad.Start();
    AppKit::MenuItem* item = nullptr;
    ASSERT_TRUE(OpenMenuUntil(menu, [&] { return (item = ItemTitled(menu, QStringLiteral("TextPad"))) != nullptr; }))
        << Titles(menu).join(QLatin1Char('|')).toStdString();
    // The filled menu as it stands before the icon's worker had any say.
    EXPECT_EQ(IconImage(item), GenericApplicationIcon());
    // The list is taken after the menu was filled, so the positions checked below and `item` come
    // from the same filling.
    const QList<QAction*> items = menu->actions();
    EXPECT_TRUE(items[fixed]->isSeparator());
    EXPECT_EQ(items[fixed + 1]->text(), QStringLiteral("Running Scriptable Applications"));
    EXPECT_FALSE(items[fixed + 1]->isEnabled());
    EXPECT_GT(items.indexOf(item), fixed + 1);
    EXPECT_FALSE(ItemTitled(menu, QStringLiteral("Known Applications"))) << "a running known application is listed once";
    EXPECT_EQ(item->action(), QStringLiteral("doOpenAppSpec:"));
    EXPECT_EQ(item->representedObject().toByteArray(), PellamAppMenuIconLoader::ReferenceData(file));
    EXPECT_TRUE(item->toolTip().endsWith(QStringLiteral("Applications/TextPad.app"))) << item->toolTip().toStdString();

    // TextPad's own icon arrives later, on the main thread.
    ASSERT_TRUE(RunMainLoopUntil([&] { return IconImage(item).pixelColor(8, 8) == QColor(Qt::red); }));

    // A kill leaves its registry entry behind; the next opening still sees it gone.
    textPad.End();
    AppKit::MenuItem* known = nullptr;
    ASSERT_TRUE(OpenMenuUntil(menu, [&] {
        // While there is no Known Applications header, ItemTitled gives null, indexOf gives -1 and
        // the round fails. Once it is there, the search starts at the header, so a TextPad still
        // listed in the running part above can't be taken for the known one.
        const int header = int(menu->actions().indexOf(ItemTitled(menu, QStringLiteral("Known Applications"))));
        return header > 0 && (known = ItemTitled(menu, QStringLiteral("TextPad"), header)) != nullptr;
    })) << Titles(menu).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(menu->actions().count(known), 1);
    // Counted over the whole menu: the item moved from the running part to the known part and was
    // not merely added there.
    EXPECT_EQ(Titles(menu).count(QStringLiteral("TextPad")), 1);
    EXPECT_EQ(IconImage(known).pixelColor(8, 8), QColor(Qt::red)) << "a cached icon is set at once";
}

TEST_F(DictionaryMenuTest, TheKnownPartSortsAsTheFileBrowserAndListsApplicationsOnly)
{
    const fs::path folder = scratch / "apps";
    std::vector<CFileSpec> known;
    // The names are chosen so that a plain character comparison gives another order: it puts "Zed
    // 10" before "zed 9", both because 'Z' sorts before 'z' and because '1' sorts before '9'. The
    // expected order ignores case and reads the digits as numbers.
    for (const char* name : {"Zed 10.app", "zed 9.app", "Alpha.app", "Beta.app"})
        known.push_back(Spec(MakeBundle(folder / name, "APPL")));
    // The addition and the definition file are made known like the applications. The comparison
    // below takes in every title after the header, so either of them showing up would make it
    // fail.
    known.push_back(Spec(MakeBundle(folder / "Extra.osax", "osax")));
    testsupport::WriteFileBytes(folder / "Notes.sdef", "<dictionary/>");
    known.push_back(Spec(folder / "Notes.sdef"));
    gApplicationModel.AddKnownApplications(known);

    QMenu* menu = controller()->pasteTellMenu();
    ASSERT_TRUE(menu);
    emit menu->aboutToShow();
    const QStringList titles = Titles(menu);
    const qsizetype header = titles.indexOf(QStringLiteral("Known Applications"));
    ASSERT_GT(header, 0) << titles.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(titles.mid(header + 1), (QStringList{"Alpha", "Beta", "zed 9", "Zed 10"}));
    // This menu has no fixed items in front, unlike the Open Dictionary menu, so the running
    // header is at index 0 and the known header has to come later.
    EXPECT_EQ(titles.first(), QStringLiteral("Running Scriptable Applications"));

    // With nothing known the menu is the running part alone: opening it again drops the rest.
    gApplicationModel.ForgetAllKnownApplications();
    emit menu->aboutToShow();
    EXPECT_FALSE(Titles(menu).contains(QStringLiteral("Known Applications")));
    EXPECT_FALSE(Titles(menu).contains(QStringLiteral("Alpha")));
    // The one extra item is the running header: with 2 running applications the menu has 3 items,
    // with none it has just the header.
    EXPECT_EQ(menu->actions().size(), controller()->countRunningApplications() + 1);
}

TEST_F(DictionaryMenuTest, AKnownApplicationNamedLikeARunningOneIsLeftOut)
{
    TextPadProcess textPad;
    textPad.Start();
    // Same name, different folder: the two are matched by the name shown and not by their path. As
    // this is the one known application, leaving it out takes the known header away too.
    const fs::path other = MakeBundle(scratch / "elsewhere/TextPad.app", "APPL");
    gApplicationModel.AddKnownApplications({Spec(other)});
    QMenu* menu = controller()->pasteTellMenu();
    ASSERT_TRUE(OpenMenuUntil(menu, [&] { return ItemTitled(menu, QStringLiteral("TextPad")) != nullptr; }));
    EXPECT_EQ(Titles(menu).count(QStringLiteral("TextPad")), 1);
    EXPECT_FALSE(Titles(menu).contains(QStringLiteral("Known Applications")));
}

TEST_F(DictionaryMenuTest, PasteTellInsertsATellBlockForTheChosenApplication)
{
    TextPadProcess textPad;
    textPad.Start();
    // A script in its own window with its editor.
    auto* script = new ScriptDocument;
    documents.append(script);
    shell->documents()->addDocument(script);
    script->makeWindowControllers();
    script->showWindows();
    // The menu item carries an application but no script, so the window is brought to the front
    // before the command is chosen, and the text is then expected in this document.
    script->makeKeyAndOrderFront();
    QMenu* menu = controller()->pasteTellMenu();
    AppKit::MenuItem* item = nullptr;
    ASSERT_TRUE(OpenMenuUntil(menu, [&] { return (item = ItemTitled(menu, QStringLiteral("TextPad"))) != nullptr; }));
    // Validation decides whether the item is enabled, which the platform does before a menu shows.
    // Here nobody opens the menu on screen, so it has to be asked for before isEnabled means
    // anything.
    AppKit::MainMenu::validateMenu(menu);
    ASSERT_TRUE(item->isEnabled());
    ASSERT_TRUE(item->performAction());
    // Written as the dictionary windows write it: one step, named as theirs.
    EXPECT_EQ(script->sourceString().toStdString(),
              "tell application \"TextPad\"\n\t-- your TextPad code goes here\nend tell\n");
    EXPECT_EQ(script->sourceView()->lastActionName(), QStringLiteral("Insert Tell Block"));
    // A single undo has to bring back the empty script, which shows that the insertion was
    // recorded as one step.
    script->sourceView()->undo();
    EXPECT_EQ(script->sourceString(), QString());
}

TEST_F(DictionaryMenuTest, TheEditorsPasteTellSubmenuListsTheSameApplications)
{
    TextPadProcess textPad;
    textPad.Start();
    // The menus below are filled once by a direct call and not again and again as in
    // OpenMenuUntil, so the running application has to be counted before the first filling.
    ASSERT_TRUE(RunMainLoopUntil([&] { return controller()->countRunningApplications() > 0; }));
    QMenu menu;
    PellamMainController::fillApplicationPart(&menu, QStringLiteral("doPasteAppTell:"), nullptr);
    AppKit::MenuItem* item = ItemTitled(&menu, QStringLiteral("TextPad"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->action(), QStringLiteral("doPasteAppTell:"));
    // A selection naming the application checks its item.
    const CFileSpec file = textPad.Application();
    QMenu selected;
    PellamMainController::fillApplicationPart(&selected, QStringLiteral("doPasteAppTell:"), &file);
    EXPECT_EQ(ItemTitled(&selected, QStringLiteral("TextPad"))->state(), AppKit::OnState);
}

// --- Uncompiled source -----------------------------------------------------------------------

TEST_F(DictionaryMenuTest, UncompiledSourceTakesStyleZeroOfTheSharedComponent)
{
    const ComponentInstance component = PellamMainController::appleScriptComponent().GetComponent();
    Handle styles = nullptr;
    {
        // The lock is taken in a small block around each call into the component and given back
        // before the notification is posted and the controller asked.
        SOSAThreadLocker locker;
        ASSERT_EQ(ASGetSourceStyles(component, &styles), noErr);
    }
    // The test touches three two-byte colour values at offsets 12, 14 and 16, the last ending at
    // byte 18, so a shorter record could not be edited in place.
    ASSERT_GE(GetHandleSize(styles), 18);
    // The component is shared by the whole process, so its record is copied before the edit and
    // written back at the end; otherwise later tests would see the red style.
    const std::string saved(*styles, std::size_t(GetHandleSize(styles)));
    auto* record = reinterpret_cast<UInt8*>(*styles);
    // Red gets the bytes FF FF, the full 65535, while green and blue get 00 00. The controller's
    // colour is therefore expected as exactly 1.0, 0.0, 0.0, with no rounding in between.
    for (int field : {12, 14, 16}) {
        record[field] = field == 12 ? 0xFF : 0;
        record[field + 1] = field == 12 ? 0xFF : 0;
    }
    {
        SOSAThreadLocker locker;
        ASSERT_EQ(ASSetSourceStyles(component, styles), noErr);
    }
    // The record was changed directly in the component, so whoever listens for a change of
    // formatting has to be told before the attributes are read.
    Foundation::NotificationCenter::defaultCenter().postNotificationName(
        QStringLiteral("kPrefAppleScriptFormattingChanged"), &Foundation::UserDefaults::standardUserDefaults());

    const QVariantMap attributes = controller()->uncompiledTextAttributes();
    const QColor colour = attributes.value(QString::fromLatin1(NSForegroundColorAttributeName)).value<QColor>();
    EXPECT_EQ(colour.redF(), 1.0);
    EXPECT_EQ(colour.greenF(), 0.0);
    EXPECT_EQ(colour.blueF(), 0.0);
    EXPECT_EQ(attributes.value(QString::fromLatin1(PellamTokenAttributeName)), QVariant(0));
    // The component keeps the record as set.
    Handle stored = nullptr;
    {
        SOSAThreadLocker locker;
        ASSERT_EQ(ASGetSourceStyles(component, &stored), noErr);
    }
    const auto* bytes = reinterpret_cast<const UInt8*>(*stored);
    // Each value is put together from its bytes, high byte first, so the check doesn't depend on
    // the byte order of the machine: FF shifted by 8 plus FF gives 65535.
    EXPECT_EQ((bytes[12] << 8) | bytes[13], 65535);
    EXPECT_EQ((bytes[14] << 8) | bytes[15], 0);
    EXPECT_EQ((bytes[16] << 8) | bytes[17], 0);
    DisposeHandle(stored);

    // The handle still has the size it had when it was saved, so the bytes fit back exactly. Both
    // handles received from the component belong to the test, which disposes of each.
    std::memcpy(*styles, saved.data(), saved.size());
    {
        SOSAThreadLocker locker;
        ASSERT_EQ(ASSetSourceStyles(component, styles), noErr);
    }
    DisposeHandle(styles);
}

// --- The Open Dictionary panel ---------------------------------------------------------------

TEST_F(DictionaryMenuTest, ThePanelListsItemsWithADictionaryAndFoldersOnly)
{
    const fs::path folder = scratch / "choose";
    TextPadProcess textPad;  // installed, not started
    const fs::path textPadBundle = fs::path(std::getenv("TRACELEAF_PLATFORM_ROOT")) / "Applications/TextPad.app";
    MakeBundle(folder / "Finder.app", "FNDR");
    MakeBundle(folder / "Extra.osax", "osax");
    MakeBundle(folder / "Quiet.app", "APPL");
    MakeBundle(folder / "Thing.plugin", "BNDL");
    fs::create_directories(folder / "Sub");
    testsupport::WriteFileBytes(folder / "Notes.sdef", "<dictionary/>");
    // Differs from the file above in case alone, and the table expects one shown and the other
    // hidden: the extension is compared with its case. The two are separate files on a file system
    // that tells case apart.
    testsupport::WriteFileBytes(folder / "Notes.SDEF", "<dictionary/>");
    testsupport::WriteFileBytes(folder / "readme.txt", "text");
    // A file that tells no size (as the kernel's files do, whose reads may never return) is
    // passed over unread.
    testsupport::WriteFileBytes(folder / "kmsg", "");
    // The watch begins after the files are written, so that creating kmsg does not itself count as
    // opening it.
    testsupport::OpenedItems opened(folder);
    ASSERT_TRUE(opened.watching());

    const struct {
        fs::path path;
        bool shown;
    } cases[] = {
        {folder / "Finder.app", true},     {folder / "Extra.osax", true},     {textPadBundle, true},
        {folder / "Quiet.app", false},     {folder / "Notes.sdef", true},     {folder / "Notes.SDEF", false},
        {folder / "Thing.plugin", false},  {folder / "Sub", true},            {folder / "readme.txt", false},
        {folder / "missing.sdef", false},  {folder / "kmsg", false},
    };
    bool ran = false;
    // chooseApplications runs the panel and does not return until it is closed. The checks are
    // therefore queued beforehand and run from the panel's own event loop, the one time
    // openDictPanel has something to give; rejecting the panel at the end lets the call below
    // return.
    QTimer::singleShot(0, [&] {
        auto* panel = qobject_cast<QFileDialog*>(controller()->openDictPanel());
        ASSERT_TRUE(panel);
        for (const auto& c : cases)
            EXPECT_EQ(controller()->panelShouldShowFilename(panel, Q(c.path)), c.shown) << c.path;
        EXPECT_EQ(opened.names().count("kmsg"), 0u);
        // An empty name is let through, and so is any file when the sender is not the Open
        // Dictionary panel: readme.txt, hidden in the table above, is shown for another object.
        EXPECT_TRUE(controller()->panelShouldShowFilename(panel, QString()));
        QObject other;
        EXPECT_TRUE(controller()->panelShouldShowFilename(&other, Q(folder / "readme.txt")));
        // Cancelled after moving on: the next run starts where the user was.
        panel->setDirectory(Q(folder / "Sub"));
        ran = true;
        panel->reject();
    });
    // Cancelling gives no applications, yet the folder is remembered. `ran` proves that the checks
    // in the timer were reached, since a timer that never fired would leave no failure behind.
    EXPECT_TRUE(controller()->chooseApplications().isEmpty());
    EXPECT_TRUE(ran);
    EXPECT_EQ(PellamMainController::openDictionaryFolder(), Q(folder / "Sub"));
    EXPECT_FALSE(controller()->openDictPanel());
}

// --- The report of an application that quit ---------------------------------------------------

// 'core'/'getd' of the name of document 1.
CAEDesc NameOfDocumentOneSpecifier()
{
    // Built from the inside out: first document 1 of the null container, then the name property of
    // that document. The `true` passed to CreateObjSpecifier makes it dispose of the descriptors
    // it is given, so none of the four is disposed of here; doing so as well would free them
    // twice.
    AEDesc none{typeNull, nullptr}, index{typeNull, nullptr}, document{typeNull, nullptr};
    AEDesc property{typeNull, nullptr};
    const SInt32 one = 1;
    AECreateDesc(typeSInt32, &one, sizeof one, &index);
    CreateObjSpecifier(FOUR_CHAR_CODE("docu"), &none, formAbsolutePosition, &index, true, &document);
    const DescType name = FOUR_CHAR_CODE("pnam");
    AECreateDesc(typeType, &name, sizeof name, &property);
    CAEDesc specifier;
    CreateObjSpecifier(FOUR_CHAR_CODE("prop"), &document, formPropertyID, &property, true, &specifier);
    return specifier;
}

TEST_F(DictionaryMenuTest, TextPadKilledMidSendIsReportedInItsOwnTermsFromTheWorkerThread)
{
    // As the program does at launch.
    InstallApplicationDiedReport();
    // Clears the host on every way out of the test, an early return from a failed ASSERT_
    // included. Being declared before the process and the dictionary, it is destroyed after them.
    struct HostReset {
        ~HostReset() { Dictionary::SetHost(nullptr); }
    } reset;
    TextPadProcess textPad;
    textPad.Start();
    auto dictionary = gApplicationModel.GetDictionary(textPad.Application(), false, false);
    ASSERT_TRUE(dictionary);
    // Paused, TextPad stays alive but can't answer, so the event sent below is certain to be
    // waiting when the process is killed.
    textPad.Pause();

    std::atomic<bool> finished{false};
    std::atomic<SInt32> status{0};
    // The failure is caught inside the thread because an exception leaving a thread's function
    // ends the whole program. If nothing is thrown, `status` keeps its 0 and the check after the
    // join fails. `finished` is set last, when the status is already stored.
    std::thread worker([&] {
        const CAEDesc specifier = NameOfDocumentOneSpecifier();
        const QVX::CAEParameter direct(keyDirectObject, &specifier);
        CAEDesc reply;
        try {
            dictionary->SendEvent(reply, kAEWaitReply, FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("getd"), &direct);
        } catch (const Dictionary::AEException& failure) {
            status = failure.mError;
        }
        finished = true;
    });
    // Killed once the event is out and waiting for its reply.
    EXPECT_TRUE(RunMainLoopUntil([&] { return dictionary->GetCurrentReturnID() != 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    textPad.End();
    // The worker goes on without waiting for the user.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // This loop looks for dead events but does not run the main loop, so a report handed to the
    // main thread can't show yet. The worker finishing here with no alert seen proves that it
    // didn't wait for one; the alert comes once the main loop runs again below.
    while (!finished && std::chrono::steady_clock::now() < deadline) {
        QVX::WatchForDeadEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    worker.join();
    ASSERT_EQ(status, connectionInvalid);
    EXPECT_TRUE(shell->alerts().empty());

    ASSERT_TRUE(RunMainLoopUntil([&] { return !shell->alerts().empty(); }));
    const shelltest::SeenAlert& alert = shell->alerts().front();
    EXPECT_TRUE(alert.message.contains(QStringLiteral("TextPad"))) << alert.message.toStdString();
    EXPECT_TRUE(alert.informative.contains(QStringLiteral("name of document 1"))) << alert.informative.toStdString();
    // The doubled backslash is a single one in the text. The message is expected to hold the event
    // in raw form as well as the readable "name of document 1".
    EXPECT_TRUE(alert.informative.contains(QStringLiteral("'core'\\'getd'{'----':'obj '"))) << alert.informative.toStdString();
}

TEST_F(DictionaryMenuTest, TheReportOnTheMainThreadShowsBeforeItReturnsWhateverTheEvent)
{
    TextPadProcess textPad;  // installed, not started
    const CFileSpec file = textPad.Application();
    CAEDesc event;
    const CAEDesc specifier = NameOfDocumentOneSpecifier();
    AEDesc address{typeNull, nullptr};
    // The event is addressed by signature, which takes no running process, so it can be built
    // although TextPad was never started.
    const OSType signature = FOUR_CHAR_CODE("TxPd");
    AECreateDesc(typeApplSignature, &signature, sizeof signature, &address);
    ASSERT_EQ(AECreateAppleEvent(FOUR_CHAR_CODE("core"), FOUR_CHAR_CODE("getd"), &address, kAutoGenerateReturnID,
                                 kAnyTransactionID, &event), noErr);
    AEDisposeDesc(&address);
    AEPutParamDesc(&event, keyDirectObject, &specifier);
    CAEDesc number;
    const SInt32 seven = 7;
    number.Set(typeSInt32, &seven, sizeof seven);
    // A null descriptor stands for an event about which nothing is known: the report then has no
    // source text, but its title still names the application.
    const AEDesc none{typeNull, nullptr};

    const struct {
        const AEDesc* event;
        const char* source;  // a part of the source text; null: none
    } cases[] = {{&event, "name of document 1"}, {&none, nullptr}};
    for (const auto& c : cases) {
        const ApplicationDiedTexts texts = MakeApplicationDiedTexts(file, *c.event);
        if (c.source)
            EXPECT_TRUE(texts.source.contains(QString::fromLatin1(c.source))) << texts.source.toStdString();
        else
            EXPECT_TRUE(texts.source.isEmpty()) << texts.source.toStdString();
        EXPECT_TRUE(texts.title.contains(QStringLiteral("TextPad")));
    }
    // The shared component is aimed at TextPad only while the report is made: a reference
    // rooted in nothing shows whose it is.
    const ComponentInstance component = PellamMainController::appleScriptComponent().GetComponent();
    // Turns the specifier into a script value and that into source text. The specifier is rooted
    // in the null container, so the component's default target, if one is set, appears in the text
    // and gives itself away. The value is disposed of, as the component would otherwise keep it.
    const auto referenceSource = [&] {
        SOSAThreadLocker locker;
        OSAID value = kOSANullScript;
        EXPECT_EQ(OSACoerceFromDesc(component, &specifier, kOSAModeNull, &value), noErr);
        CAEDesc text;
        EXPECT_EQ(OSADisplay(component, value, typeUnicodeText, kOSAModeNull, &text), noErr);
        OSADispose(component, value);
        QString shown;
        text.GetString(shown);
        return shown;
    };
    {
        CAEDesc textPadTarget;
        // First the probe itself is tested: with the target set to TxPd the text has to name it,
        // and with the target cleared it must not. Without this, finding no TxPd after the report
        // would prove nothing.
        textPadTarget.Set(typeApplSignature, &signature, sizeof signature);
        SOSAThreadLocker locker;
        OSASetDefaultTarget(component, &textPadTarget);
    }
    ASSERT_TRUE(referenceSource().contains(QStringLiteral("TxPd"))) << referenceSource().toStdString();
    {
        SOSAThreadLocker locker;
        OSASetDefaultTarget(component, nullptr);
    }
    ASSERT_FALSE(referenceSource().contains(QStringLiteral("TxPd")));

    // The count is compared right after the call, with no main loop run in between, so the alert
    // has to have been shown by the time ReportApplicationDied returns. The event passed is a bare
    // number, 7, and no Apple event at all; its value still appears in the message.
    const std::size_t before = shell->alerts().size();
    ReportApplicationDied(file, number);
    ASSERT_EQ(shell->alerts().size(), before + 1);
    EXPECT_TRUE(shell->alerts().back().informative.contains(QStringLiteral("7")));
    EXPECT_FALSE(referenceSource().contains(QStringLiteral("TxPd"))) << referenceSource().toStdString();
}

// --- Commands --------------------------------------------------------------------------------

// Every row's text of a dictionary window's column browser, depth first.
QStringList AllRows(DictionaryViewer* viewer, const QModelIndex& parent = QModelIndex())
{
    DictionaryBrowserModel* model = viewer->browserView()->browserModel();
    QStringList rows;
    // A row is followed by its whole subtree before the next row: A with children B and C, then D,
    // gives A, B, C, D. The default parent is the invalid index, which is the model's root.
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        rows << index.data().toString() << AllRows(viewer, index);
    }
    return rows;
}

// Finds an item by its command, so the tests don't depend on its title, which validation may
// change. Separators and other plain actions fail the cast and are passed over; the result is null
// if no item has the command.
AppKit::MenuItem* ItemWithAction(QMenu* menu, const QString& action)
{
    for (QAction* item : menu->actions())
        if (auto* menuItem = qobject_cast<AppKit::MenuItem*>(item); menuItem && menuItem->action() == action)
            return menuItem;
    return nullptr;
}

TEST_F(DictionaryMenuTest, TheScriptingAdditionsCommandShowsTheirWindow)
{
    const fs::path additions = fs::path(std::getenv("TRACELEAF_PLATFORM_ROOT")) / "System/Library/ScriptingAdditions";
    fs::create_directories(additions);
    std::error_code ignored;
    // The platform root is kept from test to test, so the addition may be there already. Existing
    // files are skipped and the error code is not looked at; a copy that went wrong shows in the
    // checks on the window.
    fs::copy(STANDARD_ADDITIONS_BUNDLE, additions / "StandardAdditions.osax",
             fs::copy_options::recursive | fs::copy_options::skip_existing, ignored);
    AppKit::MenuItem* item = ItemWithAction(controller()->openDictionaryMenu(), QStringLiteral("doOpenScriptingAdditionsDict:"));
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->performAction());
    // Asked first because scriptingAdditionsViewer makes the viewer if there is none, so calling
    // it straight away would not show that the command had done so.
    ASSERT_TRUE(ScriptingAdditionsViewer::hasScriptingAdditionsViewer());
    EXPECT_TRUE(ScriptingAdditionsViewer::scriptingAdditionsViewer()->window()->isVisible());
}

TEST_F(DictionaryMenuTest, TheAppleScriptCommandOpensTheLanguagesOwnDictionary)
{
    AppKit::MenuItem* item = ItemWithAction(controller()->openDictionaryMenu(), QStringLiteral("doOpenAppleScriptDict:"));
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->performAction());
    // Checked before the window so that a failed opening is reported with the alert's own words.
    // The streamed text is evaluated on failure alone, when there is an alert for front() to
    // return.
    ASSERT_TRUE(shell->alerts().empty()) << shell->alerts().front().message.toStdString() << ": "
                                          << shell->alerts().front().informative.toStdString();
    ASSERT_EQ(PellamDocumentController::openDictionaries().size(), 1);
    ApplicationViewer* viewer = PellamDocumentController::openDictionaries().first();
    EXPECT_TRUE(viewer->window()->isVisible());
    EXPECT_TRUE(viewer->window()->windowTitle().startsWith(QStringLiteral("AppleScript")))
        << viewer->window()->windowTitle().toStdString();
    // The language's own terms, from the component's terminology.
    const QStringList rows = AllRows(viewer);
    // Each of these four is the first child of the one before, so together they are the path down
    // to the first command.
    EXPECT_EQ(rows.mid(0, 4), (QStringList{"Suites", "AppleScript", "Commands", "activate"})) << rows.join(", ").toStdString();
}

TEST_F(DictionaryMenuTest, TheDockCommandNamesTheFrontApplicationAndOpensItsDictionary)
{
    TextPadProcess textPad;
    textPad.Start();
    // The command takes its application from the process in front, so TextPad is put there through
    // the registry. Validation then writes the name into the item's title, and has to run before
    // the title is read.
    ASSERT_EQ(Processes::Registry::SetFront(textPad.Pid()), noErr);
    QMenu* dock = controller()->dockMenu();
    ASSERT_TRUE(dock);
    AppKit::MenuItem* item = ItemWithAction(dock, QStringLiteral("doDockOpenDictionary:"));
    ASSERT_TRUE(item);
    AppKit::MainMenu::validateMenu(dock);
    EXPECT_EQ(item->title(), QStringLiteral("Open TextPad Dictionary"));
    EXPECT_TRUE(item->isEnabled());

    // Chosen: the program opens TextPad's dictionary in a window of its own.
    ASSERT_TRUE(PellamDocumentController::openDictionaries().isEmpty());
    ASSERT_TRUE(item->performAction());
    // The window may come after performAction has returned, so the main loop runs until the list,
    // empty before the command, has an entry.
    ASSERT_TRUE(RunMainLoopUntil([] { return !PellamDocumentController::openDictionaries().isEmpty(); }));
    EXPECT_TRUE(shell->alerts().empty());
    ApplicationViewer* viewer = PellamDocumentController::openDictionaries().first();
    EXPECT_TRUE(viewer->window()->isVisible());
    EXPECT_TRUE(viewer->window()->windowTitle().startsWith(QStringLiteral("TextPad")))
        << viewer->window()->windowTitle().toStdString();
}

}  // namespace
