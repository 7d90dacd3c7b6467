// Quitting and the next launch: unsaved scripts are asked about first and Cancel keeps
// everything; the open windows are recorded back to front and come back as the start-up
// settings say; the autosaved items go, but only those inside the Autosave Information folder.
#include "ShellFixture.h"

#include "AppKit/Application.h"
#include "AppKit/Document.h"
#include "AppKit/DocumentController.h"
#include "AppKit/Window.h"
#include "AppKit/WindowController.h"
#include "Application/MainController.h"
#include "Files/Folders.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"
#include "MacToolboxLib/CFileSpec.h"
#include "PellamKit/Application/PellamApplication.h"
#include "PellamKit/Application/PellamDocumentController.h"
#include "PellamKit/DictionaryViewer/ApplicationViewer.h"
#include "ScriptDocument/ScriptDocumentBase.h"
#include "dictionary/DictionaryFileAlias.h"
#include "support/ScratchFolder.h"

#include "CarbonCore/MacMemory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using shelltest::Shell;

// Returns the one shared store. It outlives any single Shell, so a test can write a setting or a
// window record first and then build the Shell that reads it as the next launch.
Foundation::UserDefaults& defaults()
{
    return Foundation::UserDefaults::standardUserDefaults();
}

// Gives the raw bytes of an alias to the file, the form in which the window record and the
// autosave list hold a file. Take the alias while the file still exists; the tests that need a
// dead alias delete the file afterwards.
QByteArray aliasOf(const QString& path)
{
    DictionaryFileAlias alias;
    alias.Make(CFileSpec(QUrl::fromLocalFile(path)));
    // A Handle is a pointer to a pointer to the block and carries no length itself, hence the
    // double dereference and GetHandleSize. QByteArray copies the bytes, so the result stays valid
    // after the local alias is destroyed.
    const Handle record = reinterpret_cast<Handle>(alias.mHandle);
    return QByteArray(*record, qsizetype(GetHandleSize(record)));
}

// WriteOnly truncates, so writing an existing name replaces its contents. The QFile goes out of
// scope on return, which flushes and closes it, so callers can open the path at once.
QString writeFile(const std::filesystem::path& folder, const QString& name, const QByteArray& text)
{
    const QString path = QDir(QString::fromStdString(folder.string())).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return path;
}

// The reverse of aliasOf for one entry of the window record: it rebuilds the alias from the stored
// bytes and resolves it to a path. Tests compare the result with canonicalFilePath, so that a link
// somewhere in the scratch path does not make equal files look different.
QString fileOfEntry(const QVariant& entry)
{
    DictionaryFileAlias alias;
    const QByteArray bytes = entry.toMap().value(QStringLiteral("alias")).toByteArray();
    alias.Make(bytes.constData(), long(bytes.size()));
    return QString::fromStdString(alias.GetFileSpec().GetPath());
}

// Orders the window to the front and also tells the application directly, so the recorded order
// does not depend on when the window system delivers an activation event. The widget must be an
// AppKit::Window, as the cast result is used unchecked.
void bringToFront(QWidget* window)
{
    qobject_cast<AppKit::Window*>(window)->makeKeyAndOrderFront(nullptr);
    AppKit::App()->noteWindowActivated(window);
}

// No error object is requested, so a failed open shows only in the returned pointer, which callers
// test before use.
AppKit::Document* openScript(Shell& shell, const QString& path)
{
    return shell.documents()->openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true, nullptr);
}

class QuitTest : public testing::Test {
protected:
    // The defaults are shared between tests, so every key these tests write is cleared first.
    // Otherwise a record or start-up setting left by one test would change what the next one
    // restores.
    void SetUp() override
    {
        folder = testsupport::MakeScratchFolder("scripts");
        for (const char* key : {"PrefOpenDocuments", "PrefStartupRememberOpenScripts", "PrefStartupRememberOpenDicts",
                                "PrefStartupCreateNew", "PrefRelaunchCreateNew"})
            defaults().removeObjectForKey(QString::fromLatin1(key));
    }
    std::filesystem::path folder;
};

// Two quits run in the same Shell: the first is cancelled and must leave no trace, the second
// saves and must go through. That also shows a cancelled quit can be started again.
TEST_F(QuitTest, AnEditedScriptIsAskedAboutFirstAndCancelKeepsEverything)
{
    Shell shell;
    const QString path = writeFile(folder, QStringLiteral("A.applescript"), "return 1");
    // QPointer turns null when the document is destroyed, which lets the test tell a document that
    // is still open from one that the quit has closed and deleted.
    QPointer<AppKit::Document> document = openScript(shell, path);
    ASSERT_TRUE(document);
    auto* script = qobject_cast<ScriptDocumentBase*>(document.data());
    ASSERT_NE(script, nullptr);
    script->setSourceString(QStringLiteral("return 2"));
    ASSERT_TRUE(document->isDocumentEdited());
    // The autosave goes to a file of its own, so the script on disk still reads "return 1" while
    // the draft holds the edit. The later checks follow both files separately.
    ASSERT_TRUE(document->autosaveDocument(nullptr));
    const QString autosaved = document->autosavedContentsFileURL().toLocalFile();
    ASSERT_TRUE(QFile::exists(autosaved));
    // A marker that no quit would write. Finding it unchanged after Cancel proves that the window
    // record is not touched until the questions have been answered.
    const QVariantList before{QStringLiteral("previous run")};
    defaults().setArray(QStringLiteral("PrefOpenDocuments"), before);

    QSignalSpy terminated(shell.application(), &AppKit::Application::willTerminate);
    shell.answerAlerts({AppKit::AlertSecondButtonReturn});  // Cancel
    shell.application()->terminate(nullptr);
    // Part of a quit may run from the event loop, so pending events are handled before the signal
    // count is checked. A zero taken straight after terminate could merely mean that the signal
    // had not come yet.
    QCoreApplication::processEvents();
    ASSERT_EQ(shell.alerts().size(), 1u);
    EXPECT_TRUE(shell.alerts()[0].message.contains(QStringLiteral("A.applescript"))) << shell.alerts()[0].message.toStdString();
    // The button order gives the return codes their meaning here: first is Save, second is Cancel,
    // third is Don't Save. Reordering the buttons would change what the scripted answers do in
    // these tests.
    EXPECT_EQ(shell.alerts()[0].buttons, (QStringList{QStringLiteral("Save"), QStringLiteral("Cancel"), QStringLiteral("Don't Save")}));
    EXPECT_EQ(terminated.count(), 0);
    EXPECT_TRUE(document);
    EXPECT_FALSE(shell.controller()->isTerminating());
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(QFile::exists(autosaved));
    EXPECT_EQ(defaults().arrayForKey(QStringLiteral("PrefOpenDocuments")), before);
    EXPECT_EQ(testsupport::ReadFileBytes(path.toStdString()), "return 1");

    // Asked again, Save: the file is written, the window recorded, the document closed.
    shell.answerAlerts({AppKit::AlertFirstButtonReturn});
    shell.application()->terminate(nullptr);
    // The quit may finish after terminate returns, so the test runs the event loop until the
    // signal arrives, for at most three seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminated.count() == 1; }, 3000));
    EXPECT_EQ(terminated.count(), 1);
    // Script text is written back as it was read: UTF-8 without a byte order mark.
    EXPECT_EQ(testsupport::ReadFileBytes(path.toStdString()), "return 2");
    const QVariantList recorded = defaults().arrayForKey(QStringLiteral("PrefOpenDocuments"));
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(fileOfEntry(recorded[0]), QFileInfo(path).canonicalFilePath());
    EXPECT_TRUE(recorded[0].toMap().value(QStringLiteral("script")).toBool());
    // Objects released with deleteLater wait for a DeferredDelete event, which plain event
    // processing outside a running loop may not deliver. Sending those events explicitly makes the
    // null check on the next line reliable.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(document);
    EXPECT_FALSE(QFile::exists(autosaved));
}

// Discarding must leave the file at "return 1" and raise a single alert: closing the edited
// document during the quit must not ask again.
TEST_F(QuitTest, DontSaveClosesWithoutAskingTwice)
{
    Shell shell;
    const QString path = writeFile(folder, QStringLiteral("B.applescript"), "return 1");
    QPointer<AppKit::Document> document = openScript(shell, path);
    ASSERT_TRUE(document);
    qobject_cast<ScriptDocumentBase*>(document.data())->setSourceString(QStringLiteral("return 3"));
    QSignalSpy terminated(shell.application(), &AppKit::Application::willTerminate);
    shell.answerAlerts({AppKit::AlertThirdButtonReturn});  // Don't Save
    shell.application()->terminate(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminated.count() == 1; }, 3000));
    EXPECT_EQ(terminated.count(), 1);
    EXPECT_EQ(shell.alerts().size(), 1u);
    EXPECT_EQ(testsupport::ReadFileBytes(path.toStdString()), "return 1");
    // The flag stays set once the quit has gone through, whereas after Cancel it must be false
    // again.
    EXPECT_TRUE(shell.controller()->isTerminating());
}

TEST_F(QuitTest, UntitledScriptsAreNotRecordedAndTheOrderRunsBackToFront)
{
    Shell shell;
    const QString a = writeFile(folder, QStringLiteral("A.applescript"), "return 1");
    const QString b = writeFile(folder, QStringLiteral("B.applescript"), "return 2");
    QPointer<AppKit::Document> first = openScript(shell, a);
    QPointer<AppKit::Document> second = openScript(shell, b);
    ASSERT_TRUE(first && second);
    AppKit::Document* untitled = shell.controller()->createNewScript();
    ASSERT_NE(untitled, nullptr);
    // Front to back: A, untitled, B.
    for (AppKit::Document* document : {second.data(), untitled, first.data()})
        bringToFront(document->windowControllers().constFirst()->window());
    // The windows were raised in the order B, untitled, A, so back to front the record is B, A
    // once the untitled script, which has no file to point to, is left out. The scripts were
    // opened as A, then B, so a record in opening order would fail here.
    const QVariantList record = shell.controller()->openWindowsRecord();
    ASSERT_EQ(record.size(), 2);
    EXPECT_EQ(fileOfEntry(record[0]), QFileInfo(b).canonicalFilePath());
    EXPECT_EQ(fileOfEntry(record[1]), QFileInfo(a).canonicalFilePath());
}

// Front to back: script A, the dictionary of TextPad, an untitled script. The quit records
// them back to front without the untitled one, and the next launch brings back what the
// start-up settings ask for.
TEST_F(QuitTest, ScriptsAndDictionaryWindowsAreRecordedBackToFrontAndComeBackAsAsked)
{
    const QString a = writeFile(folder, QStringLiteral("A.applescript"), "return 1");
    const QString textPad = QStringLiteral(TEXTPAD_BUNDLE);
    {
        // The inner block destroys this Shell before the loop below builds new ones. Only the
        // defaults and the files on disk carry over, as between two real launches.
        Shell shell;
        AppKit::Document* untitled = shell.controller()->createNewScript();
        ASSERT_NE(untitled, nullptr);
        auto* documents = qobject_cast<PellamDocumentController*>(shell.documents());
        ASSERT_NE(documents, nullptr);
        ApplicationViewer* dictionary = documents->openDictionaryFromFileSpec(CFileSpec(QUrl::fromLocalFile(textPad)), true);
        ASSERT_NE(dictionary, nullptr);
        AppKit::Document* script = openScript(shell, a);
        ASSERT_NE(script, nullptr);
        // The last window raised ends up in front. Raising untitled, dictionary, script therefore
        // gives dictionary at index 0 and script at index 1 after the untitled one is dropped.
        bringToFront(untitled->windowControllers().constFirst()->window());
        bringToFront(dictionary->window());
        bringToFront(script->windowControllers().constFirst()->window());

        QSignalSpy terminated(shell.application(), &AppKit::Application::willTerminate);
        shell.application()->terminate(nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return terminated.count() == 1; }, 3000));
        EXPECT_TRUE(shell.alerts().empty()) << "nothing was edited";
        const QVariantList recorded = defaults().arrayForKey(QStringLiteral("PrefOpenDocuments"));
        ASSERT_EQ(recorded.size(), 2);
        EXPECT_TRUE(recorded[0].toMap().value(QStringLiteral("dictionary")).toBool());
        EXPECT_EQ(fileOfEntry(recorded[0]), QFileInfo(textPad).canonicalFilePath());
        EXPECT_TRUE(recorded[1].toMap().value(QStringLiteral("script")).toBool());
        EXPECT_EQ(fileOfEntry(recorded[1]), QFileInfo(a).canonicalFilePath());
        // An entry holds exactly two keys, the flag for its kind and the alias.
        EXPECT_EQ(recorded[0].toMap().size(), 2);
    }

    struct Case {
        bool scripts;
        bool dictionaries;
        bool expectScript;
        bool expectDictionary;
    };
    // The create-new setting is on in all four rows, so the untitled answer depends on the other
    // two. With scripts off and dictionaries on, the recorded dictionary alone is enough to
    // prevent an untitled script; only the last row, which restores nothing, allows one.
    for (const Case& test : {Case{true, true, true, true}, Case{false, true, false, true}, Case{true, false, true, false},
                             Case{false, false, false, false}}) {
        defaults().setBool(QStringLiteral("PrefStartupRememberOpenScripts"), test.scripts);
        defaults().setBool(QStringLiteral("PrefStartupRememberOpenDicts"), test.dictionaries);
        defaults().setBool(QStringLiteral("PrefStartupCreateNew"), true);
        Shell shell(false);
        // This is asked before anything is restored, so the answer has to come from the settings
        // and the record, not from the windows already open.
        EXPECT_EQ(shell.controller()->applicationShouldOpenUntitledFile(shell.application()),
                  !test.scripts && !test.dictionaries);
        shell.controller()->restoreOpenDocuments();
        EXPECT_EQ(shell.documents()->documentForURL(QUrl::fromLocalFile(a)) != nullptr, test.expectScript)
            << test.scripts << test.dictionaries;
        // The list of open dictionaries is static, not held by a Shell. The third row expects 0
        // after the second had 1, so viewers from an earlier Shell must not linger in it.
        EXPECT_EQ(PellamDocumentController::openDictionaries().size(), test.expectDictionary ? 1 : 0)
            << test.scripts << test.dictionaries;
        // Twice restored, still one window each.
        shell.controller()->restoreOpenDocuments();
        EXPECT_EQ(PellamDocumentController::openDictionaries().size(), test.expectDictionary ? 1 : 0);
        // In the first row both a script and a dictionary are open and the limit is still one, so
        // dictionary windows do not count as documents.
        EXPECT_LE(shell.documents()->documents().size(), 1);
    }
}

// What the next launch does with the recorded scripts, as the start-up settings say.
TEST_F(QuitTest, TheNextLaunchReopensTheRecordedScriptsAsTheSettingsSay)
{
    const QString kept = writeFile(folder, QStringLiteral("Kept.applescript"), "return 1");
    const QString gone = writeFile(folder, QStringLiteral("Gone.applescript"), "return 2");
    // The usable entry comes last on purpose for the check: the deleted file, the plain string and
    // the unreadable alias before it must each be skipped, not end the restore.
    const QVariantList recorded{
        QVariantMap{{QStringLiteral("script"), true}, {QStringLiteral("alias"), aliasOf(gone)}},
        QStringLiteral("not an entry"),
        QVariantMap{{QStringLiteral("script"), true}, {QStringLiteral("alias"), QStringLiteral("not an alias")}},
        QVariantMap{{QStringLiteral("script"), true}, {QStringLiteral("alias"), aliasOf(kept)}},
    };
    // Removed only after its alias was taken above, so the entry is well formed but leads to a
    // file that no longer exists.
    QFile::remove(gone);

    struct Case {
        bool rememberScripts;
        bool startupCreateNew;
        QVariantList entries;
        bool reopensKept;
        bool opensUntitled;
    };
    const QVariantList onlyGone{recorded[0]};
    const Case cases[] = {
        {true, false, recorded, true, false},
        {true, true, recorded, true, false},    // a resolvable entry keeps the untitled script away
        {false, false, recorded, false, false},
        {false, true, recorded, false, true},   // scripts not wanted: only the setting decides
        {true, true, onlyGone, false, true},    // only a deleted script: the setting decides
        {true, false, onlyGone, false, false},
    };
    for (const Case& test : cases) {
        defaults().setArray(QStringLiteral("PrefOpenDocuments"), test.entries);
        defaults().setBool(QStringLiteral("PrefStartupRememberOpenScripts"), test.rememberScripts);
        // Dictionaries are wanted in every row although none is recorded. The fourth row still
        // expects an untitled script, so the setting alone, without a matching entry, must not
        // hold it back.
        defaults().setBool(QStringLiteral("PrefStartupRememberOpenDicts"), true);
        defaults().setBool(QStringLiteral("PrefStartupCreateNew"), test.startupCreateNew);
        Shell shell(false);
        const bool untitled = shell.controller()->applicationShouldOpenUntitledFile(shell.application());
        EXPECT_EQ(untitled, test.opensUntitled) << test.rememberScripts << test.startupCreateNew << test.entries.size();
        shell.controller()->restoreOpenDocuments();
        const bool reopened = shell.documents()->documentForURL(QUrl::fromLocalFile(kept)) != nullptr;
        EXPECT_EQ(reopened, test.reopensKept) << test.rememberScripts << test.startupCreateNew << test.entries.size();
        // A second pass opens nothing new.
        const qsizetype open = shell.documents()->documents().size();
        shell.controller()->restoreOpenDocuments();
        EXPECT_EQ(shell.documents()->documents().size(), open);
        // Entries that cannot be restored are passed over silently, with no alert at launch.
        EXPECT_TRUE(shell.alerts().empty());
    }
}

// The test never calls restoreOpenDocuments itself, so applicationOpenFiles has to bring back the
// remembered script before opening the new files. The same path is passed twice, and the total
// must be two documents, not three.
TEST_F(QuitTest, FilesOpenedAtLaunchComeAfterTheRememberedOnesAndOpenOnlyOnce)
{
    const QString remembered = writeFile(folder, QStringLiteral("Remembered.applescript"), "return 1");
    const QString dropped = writeFile(folder, QStringLiteral("Dropped.applescript"), "return 2");
    defaults().setArray(QStringLiteral("PrefOpenDocuments"),
                        {QVariantMap{{QStringLiteral("script"), true}, {QStringLiteral("alias"), aliasOf(remembered)}}});
    defaults().setBool(QStringLiteral("PrefStartupRememberOpenScripts"), true);
    Shell shell(false);
    ASSERT_EQ(shell.controller()->applicationOpenFiles(shell.application(), {dropped, dropped}), QString());
    const QList<AppKit::Document*> open = shell.documents()->documents();
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open[0]->fileURL(), QUrl::fromLocalFile(remembered));
    EXPECT_EQ(open[1]->fileURL(), QUrl::fromLocalFile(dropped));
}

// The second argument of the reopen call says whether windows are visible. Both values must give
// the same answer, since only PrefRelaunchCreateNew counts once the application is running.
TEST_F(QuitTest, OnReopenTheRelaunchSettingDecides)
{
    Shell shell;
    for (const bool createNew : {false, true}) {
        defaults().setBool(QStringLiteral("PrefRelaunchCreateNew"), createNew);
        EXPECT_EQ(shell.controller()->applicationShouldOpenUntitledFile(shell.application()), createNew);
        EXPECT_EQ(shell.controller()->applicationShouldHandleReopen(shell.application(), true), createNew);
        EXPECT_EQ(shell.controller()->applicationShouldHandleReopen(shell.application(), false), createNew);
    }
}

// The autosave information file may name anything; only items inside the folder go.
TEST(RemoveAutosaveFiles, DeletesOnlyWhatLiesInsideTheAutosaveFolderAndNeverThroughALink)
{
    Shell shell;
    // This is the folder the application itself looks up, not a scratch folder, so whatever the
    // test leaves here would stay for later runs.
    const QString folder = QString::fromStdString(Files::FolderPathForType(kUserDomain, kAutosaveInformationFolderType));
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto outsideFolder = testsupport::MakeScratchFolder("outside");
    const QString outside = writeFile(outsideFolder, QStringLiteral("precious.txt"), "keep me");
    const QString inside = writeFile(folder.toStdString(), QStringLiteral("A (Autosaved).applescript"), "draft");
    // A script bundle is a directory with nested contents, so it goes only if the removal is
    // recursive.
    const QString bundle = QDir(folder).filePath(QStringLiteral("B (Autosaved).scptd"));
    ASSERT_TRUE(QDir().mkpath(bundle + QStringLiteral("/Contents/Resources/Scripts")));
    writeFile((bundle + QStringLiteral("/Contents/Resources/Scripts")).toStdString(), QStringLiteral("main.scpt"), "x");
    const QString link = QDir(folder).filePath(QStringLiteral("link (Autosaved)"));
    // The link lies inside the folder but its target lies outside, so a check of the link's own
    // location would not be enough to protect the target.
    ASSERT_TRUE(QFile::link(outside, link));
    const QString dead = writeFile(folder.toStdString(), QStringLiteral("dead"), "gone soon");
    const QByteArray deadAlias = aliasOf(dead);
    QFile::remove(dead);

    // Builds the nested form of an autosave entry. Taking a QVariant lets the list below also hold
    // a string where alias bytes belong.
    auto entry = [](const QVariant& alias) {
        return QVariantMap{{QStringLiteral("autosavedContentsLocation"), QVariantMap{{QStringLiteral("_NSAlias"), alias}}}};
    };
    const QVariantList list{
        entry(aliasOf(inside)),
        entry(aliasOf(bundle)),
        entry(aliasOf(link)),
        entry(aliasOf(outside)),
        entry(deadAlias),
        entry(QStringLiteral("not an alias")),
        QVariantMap{{QStringLiteral("autosavedContentsLocation"), QStringLiteral("not a dictionary")}},
        QStringLiteral("not an entry"),
    };
    const QString info = QDir(folder).filePath(QStringLiteral("com.qvx.traceleaf.plist"));
    ASSERT_EQ(Foundation::WritePropertyListFile(info, list), noErr);

    MainController::removeAutosaveFiles();
    EXPECT_FALSE(QFileInfo::exists(inside));
    EXPECT_FALSE(QFileInfo::exists(bundle));
    // Both the outside alias and the link lead to this file, so comparing its contents covers the
    // two cases at once.
    EXPECT_EQ(testsupport::ReadFileBytes(outside.toStdString()), "keep me");
    EXPECT_FALSE(QFileInfo::exists(info));
    // The test makes no claim about whether the link itself survives. It clears it here, which
    // removes the link and not its target.
    QFile::remove(link);

    // No information file, or none of the right form: nothing happens, nothing is said.
    MainController::removeAutosaveFiles();
    // A dictionary at the top level instead of a list names no items to delete, yet the
    // information file itself must still go.
    ASSERT_EQ(Foundation::WritePropertyListFile(info, QVariantMap{{QStringLiteral("odd"), 1}}), noErr);
    MainController::removeAutosaveFiles();
    EXPECT_FALSE(QFileInfo::exists(info));
    EXPECT_TRUE(shell.alerts().empty());
}

}  // namespace
