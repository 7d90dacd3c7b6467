// A script document's libraries through real compiled script files and the real AppleScript
// component: the list saved and read back, anchors after a move, the merge into a compile
// (handlers that run, the duplicates panel, its Cancel), the flattened export and the
// libraries table's drops.
#include "Application/MainController.h"
#include "support/MainLoop.h"
#include "support/ProgramObjects.h"
#include "ScriptDocument/LibrariesSheetController.h"
#include "ScriptDocument/ScriptExporter.h"
#include "ScriptDocument/ScriptLibraries.h"
#include "ScriptDocument/LibrariesView.h"
#include "ScriptDocument/LibraryDuplicatesSheetController.h"
#include "ScriptDocument/LibraryItem.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptModel.h"

#include "storage/ScriptFileIO.h"

#include "languages/ApplicationModel.h"
#include "services/OSALock.h"
#include "MacToolboxLib/Applications.h"
#include "support/ScratchFolder.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/Pasteboard.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"
#include "Foundation/UserDefaults.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QStandardItemModel>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QMessageBox>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace fs = std::filesystem;

namespace {


using testsupport::RunMainLoopUntil;

// Goes through a file URL rather than handing CFileSpec the raw path, so the tests can pass the
// same QString to this, to saveToURL and to QFile.
CFileSpec Spec(const QString& path)
{
    return CFileSpec(QUrl::fromLocalFile(path));
}

// The library most tests share. greet reads the greeting property, so a result such as "hello you"
// proves that both the handler and the property reached the calling script. ___hidden exists to
// show that names with that prefix are treated differently in a merge.
const QString kLibrarySource = QStringLiteral(
    "property greeting : \"hello\"\n"
    "on greet(who)\n\treturn greeting & \" \" & who\nend greet\n"
    "on ___hidden()\n\treturn 0\nend ___hidden\n");

}  // namespace

// Gives each test its own folder on disk, a record of the alerts raised, and ownership of the
// documents made through NewDocument, Open and SaveScript. Tests build libraries by saving real
// compiled scripts into the folder and then attach them to a main script.
class ScriptLibrariesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once for the whole suite, before the first fixture creates a document.
        testsupport::StartProgramObjects();
    }

    void SetUp() override
    {
        // While this hook is set, alerts are answered at once with 1000 and their text is kept as
        // "message | informative". Tests can then assert that none came up, or look for a file
        // name in the text, without anybody pressing a button.
        AppKit::Alert::setTestHook([this](AppKit::Alert& alert) -> std::optional<int> {
            alerts << alert.messageText() + QStringLiteral(" | ") + alert.informativeText();
            return 1000;
        });
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder is named after the running test, so two tests of this suite cannot see each
        // other's files. It is wiped first because an earlier run may have left scripts, or a
        // symlink, behind.
        folder = QString::fromStdString((testsupport::ScratchRoot() / "libraries" / info->name()).string());
        fs::remove_all(folder.toStdString());
        fs::create_directories(folder.toStdString());
        // Some tests set these two preferences, and the standard defaults are shared by the whole
        // process. Removing them here returns each test to the defaults whatever order the tests
        // run in.
        Foundation::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("PrefFlattenAtBeginning"));
        Foundation::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("PrefWarnDuplicateLibraries"));
    }

    void TearDown() override
    {
        // The hook captured this fixture, so it has to go before the fixture is destroyed; a later
        // alert would otherwise write to a dead alerts list.
        AppKit::Alert::setTestHook(nullptr);
        // Tests may delete documents themselves. The QPointer is null by then, and deleting null
        // does nothing, so no document is deleted twice.
        for (auto& document : documents)
            delete document.data();
    }

    // The document returned has source but no file yet. The fixture owns it: callers may delete it
    // early but need not.
    ScriptDocument* NewDocument(const QString& source)
    {
        auto* document = new ScriptDocument;
        documents.append(document);
        document->setSourceString(source);
        return document;
    }

    ScriptDocument* Open(const QString& path)
    {
        auto* document = new ScriptDocument;
        // Registered before the read, so a document that fails to load is still deleted in
        // TearDown.
        documents.append(document);
        QString error;
        // This is an EXPECT, so a failed read marks the test as failed but still returns the
        // document; callers never get null from here.
        EXPECT_TRUE(document->readFromURL(QUrl::fromLocalFile(path), QStringLiteral("ScriptDocument"), &error))
            << error.toStdString();
        // Set separately after the read, because later steps rely on fileURL(): saving in place,
        // and finding what a script-relative library is relative to.
        document->setFileURL(QUrl::fromLocalFile(path));
        return document;
    }

    // Saves a new compiled script at `path`, with libraries (anchored at the script) when given.
    ScriptDocument* SaveScript(const QString& path, const QString& source, const QStringList& libraries = {})
    {
        // Saving takes two passes. The libraries are added with the kProject anchor, which refers
        // to the script's own location, so the script is first saved to gain a file. Only then are
        // the libraries added, and a second save puts the list into that file.
        ScriptDocument* document = NewDocument(source);
        QString error;
        EXPECT_TRUE(document->saveToURL(QUrl::fromLocalFile(path), QString(), AppKit::SaveOperation::SaveAs, &error))
            << error.toStdString();
        for (const QString& library : libraries)
            document->scriptLibraries().addLibrary(Spec(library), LibraryItem::kProject);
        // Without libraries the first save already wrote everything, so the second is skipped.
        if (!libraries.isEmpty()) {
            EXPECT_TRUE(document->saveToURL(document->fileURL(), QString(), AppKit::SaveOperation::Save, &error))
                << error.toStdString();
        }
        return document;
    }

    // Execution goes on after doExecute returns, so the main loop is run until the document
    // reports that it has stopped. The return value is that of the wait, not of the script: a
    // script that ended in an error counts as stopped too, so callers check the result or the
    // error number themselves.
    static bool RunToEnd(ScriptDocumentBase* document)
    {
        document->doExecute(nullptr);
        return RunMainLoopUntil([&] { return document->isStopped(); });
    }

    // Asks the model for the last result as Unicode text. Call it after RunToEnd, when there is a
    // result to describe.
    static QString ResultText(ScriptDocumentBase* document)
    {
        QString text;
        document->scriptModel()->resultDesc(typeUnicodeText).GetString(text);
        return text;
    }

    // Answers the duplicates panel of the next compile with OK or Cancel, noting its rows.
    void AnswerDuplicatesPanel(bool ok)
    {
        // Rows of an earlier panel are dropped, so a test that answers two panels compares only
        // the latest.
        panelRows.clear();
        // Has to be called before the compile. The compile blocks in the modal panel, so the
        // answer is queued on a zero timer, which fires once an event loop runs. The callback then
        // keeps the loop going until the active modal widget is the duplicates panel.
        QTimer::singleShot(0, [this, ok] {
            RunMainLoopUntil([] { return qobject_cast<LibraryDuplicatesSheetController*>(QApplication::activeModalWidget()); });
            auto* panel = qobject_cast<LibraryDuplicatesSheetController*>(QApplication::activeModalWidget());
            // Inside a lambda, ASSERT leaves only the lambda. The test is marked as failed, but
            // the compile that started the panel carries on.
            ASSERT_NE(panel, nullptr);
            QTableWidget* table = panel->duplicatesView();
            // The rows are read before done() closes the panel; column 0 holds the duplicate's
            // name.
            for (int row = 0; row < table->rowCount(); ++row)
                panelRows << table->item(row, 0)->text();
            panel->done(ok ? 1 : 0);
        });
    }

    // Scratch directory of the current test, without a trailing slash, so file names are appended
    // as "/Name.scpt".
    QString folder;
    // One entry per alert the hook answered, in order of appearance.
    QStringList alerts;
    // Names shown by the last duplicates panel that AnswerDuplicatesPanel met.
    QStringList panelRows;
    // Weak pointers, so a document deleted in the middle of a test turns into null here instead of
    // dangling.
    QList<QPointer<ScriptDocumentBase>> documents;
};

TEST_F(ScriptLibrariesTest, TheListIsSavedAndFollowsTheFolderWhenItMoves)
{
    // Main and Lib sit together in Project, while Elsewhere stays one level up. Renaming Project
    // therefore moves the script and its relative library but leaves the absolute one where it
    // was, which tells the two anchors apart.
    const QString project = folder + QStringLiteral("/Project");
    fs::create_directories(project.toStdString());
    SaveScript(project + QStringLiteral("/Lib.scpt"), kLibrarySource);
    SaveScript(folder + QStringLiteral("/Elsewhere.scpt"), QStringLiteral("on other()\n\treturn 2\nend other"));
    ScriptDocument* main = SaveScript(project + QStringLiteral("/Main.scpt"), QStringLiteral("greet(\"you\")"),
                                      {project + QStringLiteral("/Lib.scpt")});
    // Added after SaveScript has finished, so the list on disk lacks it until the save below.
    main->scriptLibraries().addLibrary(Spec(folder + QStringLiteral("/Elsewhere.scpt")), LibraryItem::kAbsolute);
    QString error;
    ASSERT_TRUE(main->saveToURL(main->fileURL(), QString(), AppKit::SaveOperation::Save, &error));
    // The same file is not listed twice.
    main->scriptLibraries().addLibrary(Spec(project + QStringLiteral("/Lib.scpt")), LibraryItem::kAbsolute);
    EXPECT_EQ(main->libraries().size(), 2);
    // The open documents go before the rename, so what follows can come only from the saved files
    // and not from state in memory.
    for (auto& document : documents)
        delete document.data();

    const QString moved = folder + QStringLiteral("/Moved");
    fs::rename(project.toStdString(), moved.toStdString());
    ScriptDocument* reopened = Open(moved + QStringLiteral("/Main.scpt"));
    ASSERT_EQ(reopened->libraries().size(), 2);
    const auto& relative = reopened->libraries()[0];
    EXPECT_EQ(relative->relativeTo(), LibraryItem::kProject);
    // The path now leads into Moved although Project was saved: a kProject library is found from
    // the script's present location.
    EXPECT_EQ(QString::fromStdString(relative->fileSpec().GetPath()), moved + QStringLiteral("/Lib.scpt"));
    EXPECT_EQ(relative->displayPath(), QStringLiteral("{Project}Lib.scpt"));
    const auto& absolute = reopened->libraries()[1];
    EXPECT_EQ(absolute->relativeTo(), LibraryItem::kAbsolute);
    // An absolute path is displayed without its leading slash, hence mid(1): "/x/Elsewhere.scpt"
    // reads "x/Elsewhere.scpt".
    EXPECT_EQ(absolute->displayPath(), (folder + QStringLiteral("/Elsewhere.scpt")).mid(1));
    // The library list reached the compile: the moved script still calls its library.
    ASSERT_TRUE(RunToEnd(reopened));
    EXPECT_EQ(ResultText(reopened), QStringLiteral("hello you"));
}

// A LibraryItem remembers that its file could not be found. Even with the file back in place the
// same item keeps throwing; a new item built from its alias and anchor starts without that memory
// and finds the file.
TEST_F(ScriptLibrariesTest, AFailedResolutionSticksToItsItemUntilAFreshCopy)
{
    const QString path = folder + QStringLiteral("/Lib.scpt");
    SaveScript(path, kLibrarySource);
    ScriptDocument* document = NewDocument(QStringLiteral("return 1"));
    LibraryItem item(Spec(path), LibraryItem::kAbsolute, document);
    // The copy is kept outside the test's folder, so SetUp does not clear it. It is removed first
    // because copy_file throws when its target exists.
    const fs::path aside = testsupport::ScratchRoot() / "libraries-aside.scpt";
    fs::remove(aside);
    fs::copy_file(path.toStdString(), aside);
    fs::remove(path.toStdString());
    // The first lookup happens after the file is gone. It throws a long status, and from then on
    // displayPath gives the "missing" text instead of a path.
    EXPECT_THROW(item.fileSpec(), long);
    EXPECT_EQ(item.displayPath(), QStringLiteral("Library \"Lib.scpt\" missing"));
    fs::copy_file(aside, path.toStdString());
    EXPECT_THROW(item.fileSpec(), long);
    LibraryItem fresh(item.alias(), item.relativeTo(), document);
    EXPECT_EQ(QString::fromStdString(fresh.fileSpec().GetPath()), path);
    // Anchor 2 of a document without a file is the root.
    LibraryItem project(Spec(path), LibraryItem::kProject, document);
    // With the root as anchor, everything after the first slash is the relative part:
    // "/x/Lib.scpt" is shown as "{Project}x/Lib.scpt".
    EXPECT_EQ(project.displayPath(), QStringLiteral("{Project}") + path.mid(1));
}

TEST_F(ScriptLibrariesTest, ACompileMergesTheLibrarysHandlersAndProperties)
{
    const QString path = folder + QStringLiteral("/Lib.scpt");
    SaveScript(path, kLibrarySource);
    ScriptDocument* document = NewDocument(QStringLiteral("greet(\"there\")"));
    document->scriptLibraries().addLibrary(Spec(path), LibraryItem::kAbsolute);
    // Compiled explicitly first, so a failing merge is told apart from a failing run.
    ASSERT_TRUE(document->ensureCompiled(false, false));
    ASSERT_TRUE(RunToEnd(document));
    EXPECT_EQ(document->scriptModel()->errorNumber(), 0);
    // The script defines neither greet nor greeting, so "hello there" can come only from the
    // merged library.
    EXPECT_EQ(ResultText(document), QStringLiteral("hello there"));
    // The "___" handler stayed in the library.
    const SOSAThreadLocker locker;
    CAEDesc name;
    name.SetString(QStringLiteral("___hidden"));
    OSAID handler = kOSANullScript;
    // The compiled script is asked directly for the handler by name. The main source has no
    // ___hidden of its own, so finding one would mean that the merge had copied it.
    EXPECT_NE(OSAGetHandler(document->scriptModel()->component().GetComponent(), 0, document->scriptModel()->scriptID(),
                            &name, &handler),
              noErr);
}

TEST_F(ScriptLibrariesTest, TheDuplicatesPanelKeepsTheFirstDefinitionsOrRefusesTheCompile)
{
    const QString path = folder + QStringLiteral("/Lib.scpt");
    SaveScript(path, kLibrarySource);
    // The script defines all three names the library has: greeting, greet and ___hidden. Its own
    // versions give different results, so the final text shows whose definitions were kept.
    const QString source = QStringLiteral("property greeting : \"own\"\non greet(who)\n\treturn \"mine \" & who\nend greet\n"
                                          "on ___hidden()\n\treturn 1\nend ___hidden\ngreet(greeting)");
    ScriptDocument* document = NewDocument(source);
    document->scriptLibraries().addLibrary(Spec(path), LibraryItem::kAbsolute);

    // Cancel refuses the compile: the document stays uncompiled with error -30009, and no alert
    // follows, since the user has already answered one question.
    AnswerDuplicatesPanel(false);
    document->doCheckSyntax(nullptr);
    EXPECT_FALSE(document->isCompiled());
    EXPECT_EQ(document->scriptModel()->errorNumber(), -30009);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
    // One property and one handler; the private name is never reported.
    EXPECT_EQ(panelRows, (QStringList{QStringLiteral("greeting"), QStringLiteral("greet()")}));

    // The same document is compiled again, this time with OK, which shows that the earlier refusal
    // left nothing behind that blocks a compile.
    AnswerDuplicatesPanel(true);
    ASSERT_TRUE(document->ensureCompiled(false, false));
    ASSERT_TRUE(RunToEnd(document));
    // The script's own definitions win: greet("own") gives "mine " & "own". The library's handler
    // with the script's property would have given "own own".
    EXPECT_EQ(ResultText(document), QStringLiteral("mine own"));
}

// A compile for a request whose sender waits for the reply cannot ask about the duplicates:
// it is refused at once, and the request keeps the question to refuse itself with. Nobody
// waiting, the panel asks as ever.
TEST_F(ScriptLibrariesTest, ACompileForAWaitingSenderRefusesTheDuplicatesQuestion)
{
    const QString path = folder + QStringLiteral("/Lib.scpt");
    SaveScript(path, kLibrarySource);
    ScriptDocument* document = NewDocument(QStringLiteral("on greet(who)\n\treturn \"mine \" & who\nend greet\ngreet(1)"));
    document->scriptLibraries().addLibrary(Spec(path), LibraryItem::kAbsolute);
    {
        // The argument says that the sender is waiting. It holds until the closing brace, so the
        // second compile further down runs as an ordinary one.
        AppKit::Alert::RequestScope request(true);
        bool asked = false;
        // The timer is tied to this object. If the compile runs no event loop, the timer is still
        // pending at the closing brace; destroying context cancels it, so it cannot fire later
        // with a dangling reference to asked, nor close the panel of the second compile.
        QObject context;
        QTimer::singleShot(0, &context, [&asked] {
            // If the panel does appear, it is closed here, so the test fails on the expectation
            // below instead of hanging in the modal loop.
            if (auto* panel = qobject_cast<LibraryDuplicatesSheetController*>(QApplication::activeModalWidget())) {
                asked = true;
                panel->done(1);
            }
        });
        document->doCheckSyntax(nullptr);
        EXPECT_FALSE(asked) << "the panel asked while the sender waited";
        EXPECT_FALSE(document->isCompiled());
        EXPECT_EQ(document->scriptModel()->errorNumber(), -30009);
        // The scope keeps the refused question, so whoever handles the request can put it in the
        // reply.
        EXPECT_EQ(request.refusedQuestion(), LibraryDuplicatesSheetController::question());
    }
    // The same duplicate outside the scope brings the panel up, and OK lets the compile through.
    AnswerDuplicatesPanel(true);
    document->doCheckSyntax(nullptr);
    EXPECT_TRUE(document->isCompiled());
    EXPECT_EQ(panelRows, QStringList{QStringLiteral("greet()")});
}

TEST_F(ScriptLibrariesTest, FlatteningWritesEachLibraryOnceAndLeavesTheDocumentAlone)
{
    const QString a = folder + QStringLiteral("/A.scpt");
    const QString b = folder + QStringLiteral("/B.scpt");
    // A stored library holds what it merged itself, so A and B each meet their own handlers
    // again: not worth a question here.
    Foundation::UserDefaults::standardUserDefaults().setBool(QStringLiteral("PrefWarnDuplicateLibraries"), false);
    SaveScript(b, QStringLiteral("on fromB()\n\treturn \"b\"\nend fromB"));
    // A is saved with B as its library, so B has to exist on disk before this.
    SaveScript(a, QStringLiteral("on fromA()\n\treturn \"a\"\nend fromA"), {b});
    // B uses A in turn: the cycle ends at files already seen.
    ScriptDocument* libraryB = Open(b);
    // B can list A only now that A has been saved. After this save the files form a cycle, A to B
    // to A, which a flattening that did not track visited files would follow forever.
    libraryB->scriptLibraries().addLibrary(Spec(a), LibraryItem::kProject);
    QString error;
    ASSERT_TRUE(libraryB->saveToURL(libraryB->fileURL(), QString(), AppKit::SaveOperation::Save, &error));
    delete libraryB;

    ScriptDocument* main = SaveScript(folder + QStringLiteral("/Main.scpt"), QStringLiteral("fromA() & fromB()"), {a, b});
    ASSERT_TRUE(main->ensureCompiled(false, false));
    const QString copy = folder + QStringLiteral("/Flat.scpt");
    // Both placements write to the same copy, so the second round also covers replacing an
    // existing file.
    for (bool atBeginning : {true, false}) {
        SCOPED_TRACE(atBeginning);
        Foundation::UserDefaults::standardUserDefaults().setBool(QStringLiteral("PrefFlattenAtBeginning"), atBeginning);
        main->exporter().exportFlattenedTo(copy, false);
        // The export must not flatten the open document itself: it keeps its two libraries and
        // stays unedited.
        EXPECT_EQ(main->libraries().size(), 2);
        EXPECT_FALSE(main->isDocumentEdited());

        ScriptDocument* flat = Open(copy);
        // The copy has to stand alone. If it still listed libraries, running it would not prove
        // that the handlers are in its own text.
        EXPECT_TRUE(flat->libraries().isEmpty());
        const QString text = flat->sourceString();
        // Searching for "on fromA(" counts definitions only; the call in the main script and the
        // "end fromA" line do not match.
        EXPECT_EQ(text.count(QStringLiteral("on fromA(")), 1) << text.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("on fromB(")), 1) << text.toStdString();
        // The "Main Script" marker comes after the library text when flattening at the beginning
        // and before it otherwise. With atBeginning true the comparison must be false, which is
        // why it is checked against !atBeginning.
        EXPECT_EQ(text.indexOf(QStringLiteral("Main Script")) < text.indexOf(QStringLiteral("on fromA(")), !atBeginning);
        // Saved sources joined as they are printed: the copy keeps exactly the text it was
        // compiled from, so the component compiled it once, not again from its printing.
        EXPECT_EQ(text, main->scriptLibraries().flattenedText());
        ASSERT_TRUE(RunToEnd(flat));
        EXPECT_EQ(ResultText(flat), QStringLiteral("ab"));
    }
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
}

TEST_F(ScriptLibrariesTest, FlatteningTakesAFileReachedUnderTwoPathsOnce)
{
    // The main script lists the library itself; A lists it through a linked folder. The two
    // paths name one file, which goes into the copy once. (A holds what it merged, so the
    // main script meets greet twice: no question wanted here.)
    Foundation::UserDefaults::standardUserDefaults().setBool(QStringLiteral("PrefWarnDuplicateLibraries"), false);
    const QString library = folder + QStringLiteral("/Greeting.scpt");
    SaveScript(library, kLibrarySource);
    // The link lies in the folder and points at that same folder, so Linked/Greeting.scpt and
    // Greeting.scpt are one file. remove_all deletes a symlink without following it, so the loop
    // does no harm when SetUp clears the folder.
    fs::create_directory_symlink(folder.toStdString(), folder.toStdString() + "/Linked");
    const QString linked = folder + QStringLiteral("/Linked/Greeting.scpt");
    const QString a = folder + QStringLiteral("/A.scpt");
    SaveScript(a, QStringLiteral("on fromA()\n\treturn \"a\"\nend fromA"), {linked});
    ScriptDocument* main =
        SaveScript(folder + QStringLiteral("/Main.scpt"), QStringLiteral("greet(fromA())"), {library, a});

    const QString text = main->scriptLibraries().flattenedText();
    // Comparing paths as text would take the library twice and give two definitions of greet.
    EXPECT_EQ(text.count(QStringLiteral("on greet(")), 1) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("on fromA(")), 1) << text.toStdString();
    main->exporter().exportFlattenedTo(folder + QStringLiteral("/Flat.scpt"), false);
    ScriptDocument* flat = Open(folder + QStringLiteral("/Flat.scpt"));
    ASSERT_TRUE(RunToEnd(flat));
    // fromA returns "a", and greet puts the merged greeting before it, so both libraries took part
    // in the run.
    EXPECT_EQ(ResultText(flat), QStringLiteral("hello a"));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
}

TEST_F(ScriptLibrariesTest, FlatteningWithAMissingLibraryNamesItAndWritesNothing)
{
    const QString lib = folder + QStringLiteral("/Gone.scpt");
    // The comma expression saves the library first and then yields its path as the only list
    // entry. Arguments are evaluated before the outer SaveScript starts, so the library exists by
    // the time the main script is saved with it.
    ScriptDocument* main = SaveScript(folder + QStringLiteral("/Main.scpt"), QStringLiteral("return 1"),
                                      {(SaveScript(lib, kLibrarySource), lib)});
    // Removed only after the main script has stored it, so the list still names a file that is no
    // longer there.
    fs::remove(lib.toStdString());
    const QString copy = folder + QStringLiteral("/Flat.scpt");
    try {
        main->exporter().exportFlattenedTo(copy, false);
        ADD_FAILURE() << "exported";
    } catch (long status) {
        // The interactive export reports the missing library in an alert and then ends by throwing
        // -128. The alert carries the name; the status does not.
        EXPECT_EQ(status, -128);
    }
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].contains(QStringLiteral("Gone.scpt")));
    EXPECT_FALSE(QFile::exists(copy));
}

TEST_F(ScriptLibrariesTest, AScriptAskingForAFlattenedCopyHearsWhichLibraryIsMissing)
{
    // The flatten command of a calling script: its answer names the library and the status of
    // a missing file, not a cancel nobody made.
    const QString lib = folder + QStringLiteral("/Gone.scpt");
    ScriptDocument* main = SaveScript(folder + QStringLiteral("/Main.scpt"), QStringLiteral("return 1"),
                                      {(SaveScript(lib, kLibrarySource), lib)});
    fs::remove(lib.toStdString());
    const QString copy = folder + QStringLiteral("/Flat.scpt");
    long status = noErr;
    QString error;
    // This variant returns false and fills in status and error instead of showing an alert and
    // throwing, so the calling script gets the reason.
    EXPECT_FALSE(main->exporter().exportFlattenedScriptAsScriptAsks(copy, &status, &error));
    EXPECT_EQ(status, fnfErr);
    EXPECT_TRUE(error.contains(QStringLiteral("Gone.scpt"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(copy));
    // A later failure of another kind is not answered with this one.
    fs::remove_all((folder + QStringLiteral("/nowhere")).toStdString());
    // The same two variables are passed in again on purpose: text left over from the first call
    // would show up as "Gone.scpt". The library is still missing, yet the answer must be about the
    // folder that does not exist.
    EXPECT_FALSE(main->exporter().exportFlattenedScriptAsScriptAsks(folder + QStringLiteral("/nowhere/Flat.scpt"),
                                                                    &status, &error));
    EXPECT_NE(status, noErr);
    EXPECT_FALSE(error.contains(QStringLiteral("Gone.scpt"))) << error.toStdString();
}

TEST_F(ScriptLibrariesTest, TheAlertAboutAMissingLibraryStaysOnTheWindowUntilTheUserEndsIt)
{
    // File ▸ Export Flattened… of a script whose library is gone, the panel confirmed: nothing
    // is written, and the window tells why until the user presses OK.
    AppKit::Alert::setTestHook(nullptr);
    const QString lib = folder + QStringLiteral("/Gone.scpt");
    ScriptDocument* main = SaveScript(folder + QStringLiteral("/Main.scpt"), QStringLiteral("return 1"),
                                      {(SaveScript(lib, kLibrarySource), lib)});
    fs::remove(lib.toStdString());
    // The alert is attached to the document's window, so this test, unlike the others, needs a
    // real window on screen.
    main->makeWindowControllers();
    main->showWindows();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main->windowForSheet()));

    main->doExportFlattened(nullptr);
    QFileDialog* panel = nullptr;
    // doExportFlattened returns while its panel is still open, so the panel is looked for among
    // the visible top-level widgets as the main loop runs.
    ASSERT_TRUE(RunMainLoopUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                panel = dialog;
        return panel != nullptr;
    }));
    const QString copy = folder + QStringLiteral("/Flat.scpt");
    panel->selectFile(copy);
    // QFileDialog declares accept() protected, while QDialog has it public. The call is virtual,
    // so going through the base class still runs the file dialog's own version.
    static_cast<QDialog*>(panel)->accept();

    QMessageBox* shown = nullptr;
    // Used to wait both for the alert to appear and for it to go. shown is reset on each call, so
    // it never keeps pointing at a box from an earlier pass.
    const auto alertShown = [&] {
        shown = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                shown = box;
        return shown != nullptr;
    };
    // The export has given up by now; its alert is still up.
    ASSERT_TRUE(RunMainLoopUntil(alertShown)) << "no alert on the window";
    EXPECT_TRUE(shown->informativeText().contains(QStringLiteral("Gone.scpt"))) << shown->informativeText().toStdString();
    EXPECT_FALSE(QFile::exists(copy));
    shown->buttons().value(0)->click();
    // The alert leaves only after the click, which shows that the user ended it and not the
    // export.
    EXPECT_TRUE(RunMainLoopUntil([&] { return !alertShown(); }));
}

TEST_F(ScriptLibrariesTest, DropsAcceptLibraryScriptsOnly)
{
    const QString own = folder + QStringLiteral("/Main.scpt");
    ScriptDocument* document = SaveScript(own, QStringLiteral("return 1"));
    // Used by index below: 0 to 2 are dropped, 3 is already in the table, and 4 is in the table
    // but has its file deleted.
    QStringList compiled;
    for (const char* name : {"One.scpt", "Two.scpt", "Three.scpt", "Listed.scpt", "Gone.scpt"}) {
        compiled << folder + QLatin1Char('/') + QLatin1String(name);
        SaveScript(compiled.last(), kLibrarySource);
    }
    const QString text = folder + QStringLiteral("/Text.applescript");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("return 1\n");
    file.close();

    LibrariesView view;
    view.setDocument(document);
    view.setLibraries({std::make_shared<LibraryItem>(Spec(compiled[3]), LibraryItem::kAbsolute, document),
                       std::make_shared<LibraryItem>(Spec(compiled[4]), LibraryItem::kAbsolute, document)});
    // A library that can no longer be found blocks no drop.
    fs::remove(compiled[4].toStdString());
    // The item was created while its file existed. Resetting after the removal makes the following
    // drops meet a table with one library that cannot be found.
    view.reset();

    // A pasteboard with its own name keeps the test away from the boards the user's copy and drag
    // use.
    AppKit::Pasteboard* board = AppKit::Pasteboard::withUniqueName();
    // Puts the paths on the board as a file drag would and returns the table's verdict without
    // inserting anything, so the cases do not affect one another.
    const auto drop = [&](const QStringList& paths) {
        board->declareTypes({AppKit::FilenamesPboardType});
        board->setPropertyList(QVariant(paths), AppKit::FilenamesPboardType);
        return view.validateDrop(board);
    };
    // A single unsuitable file refuses the whole drop: the fourth case pairs a good script with a
    // text file and gets nothing accepted.
    const struct {
        const char* what;
        QStringList paths;
        bool accepted;
    } cases[] = {
        {"the document itself", {own}, false},
        {"a text script", {text}, false},
        {"a file already listed", {compiled[3]}, false},
        {"one bad file among good ones", {compiled[0], text}, false},
        {"three compiled scripts", {compiled[0], compiled[1], compiled[2]}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(drop(c.paths), c.accepted);
    }
    // Dropped at a row, they end up there in the reverse of the board's order.
    ASSERT_TRUE(drop({compiled[0], compiled[1], compiled[2]}));
    // Row 1 lies between Listed and Gone. Inserting One, Two and Three each at row 1 pushes the
    // earlier ones down, which gives Three, Two, One.
    ASSERT_TRUE(view.acceptDrop(board, 1));
    QStringList order;
    for (const auto& item : view.libraries())
        order << item->storedName();
    EXPECT_EQ(order, (QStringList{QStringLiteral("Listed.scpt"), QStringLiteral("Three.scpt"), QStringLiteral("Two.scpt"),
                                  QStringLiteral("One.scpt"), QStringLiteral("Gone.scpt")}));
    // The last file made into an item is selected.
    EXPECT_EQ(view.selectedLibraryItem(), view.libraries()[1]);

    // Dragging a row out and into another document's table keeps its anchor.
    AppKit::Pasteboard* out = AppKit::Pasteboard::withUniqueName();
    // Row 1 is Three.scpt after the drop above, which is why compiled[2] is expected in the other
    // table.
    ASSERT_TRUE(view.writeRowToPasteboard(1, out));
    LibrariesView other;
    other.setDocument(NewDocument(QStringLiteral("return 2")));
    ASSERT_TRUE(other.validateDrop(out));
    // Row -1 names no particular row; the table is empty, so the library simply becomes its only
    // entry.
    ASSERT_TRUE(other.acceptDrop(out, -1));
    ASSERT_EQ(other.libraries().size(), 1);
    EXPECT_EQ(QString::fromStdString(other.libraries()[0]->fileSpec().GetPath()), compiled[2]);
    // Library data of the wrong kinds is refused.
    out->declareTypes({LibrariesPBoardType});
    // The path is a number where a string belongs. acceptDrop is tried as well as validateDrop,
    // because it has to refuse bad data by itself.
    out->setPropertyList(QVariantMap{{QStringLiteral("path"), 7}, {QStringLiteral("relativeTo"), 0}}, LibrariesPBoardType);
    EXPECT_FALSE(other.validateDrop(out));
    EXPECT_FALSE(other.acceptDrop(out, -1));

    // Removing the selected last row selects the new last row; the only row, nothing.
    view.selectLibraryItem(view.libraries().last());
    // The selection moves to a remaining row, so repeated removals work without selecting again.
    view.removeSelectedLibrary();
    EXPECT_EQ(view.selectedLibraryItem(), view.libraries().last());
    other.selectLibraryItem(other.libraries().first());
    other.removeSelectedLibrary();
    EXPECT_EQ(other.selectedLibraryItem(), nullptr);
}

// The sheet works on its own table, and the document's list changes only with OK. Cancel, OK with
// a change, and OK with nothing to change are tried in turn.
TEST_F(ScriptLibrariesTest, TheSheetEditsCopiesOfTheList)
{
    const QString listed = folder + QStringLiteral("/Listed.scpt");
    const QString added = folder + QStringLiteral("/Added.scpt");
    SaveScript(listed, QStringLiteral("on listed()\nend listed"));
    SaveScript(added, kLibrarySource);
    ScriptDocument* document = NewDocument(QStringLiteral("return 1"));
    document->scriptLibraries().addLibrary(Spec(listed), LibraryItem::kAbsolute);
    // Clears the edited mark left by the setup, so the later checks show only what the sheet did.
    document->updateChangeCount(AppKit::Document::ChangeCleared);

    // Without a "Script Libraries" folder the menu says so in one disabled item.
    QMenu menu;
    LibrariesSheetController::updateSystemLibraryMenu(&menu, document->libraries(), [](const QUrl&) {});
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("No Application Support Libraries"));
    EXPECT_FALSE(menu.actions()[0]->isEnabled());

    // Cancel leaves the list; the anchor "Relative to Script" is off for a document without a file.
    LibrariesSheetController* sheet = LibrariesSheetController::showSheet(nullptr, document);
    ASSERT_NE(sheet, nullptr);
    const auto* anchors = qobject_cast<QStandardItemModel*>(sheet->relativeToPopUp()->model());
    ASSERT_NE(anchors, nullptr);
    // The position in the pop-up matches the anchor's number, so item 2 is the script-relative
    // anchor, which needs a saved file. Item 1 does not and stays available.
    EXPECT_FALSE(anchors->item(2)->isEnabled());
    EXPECT_TRUE(anchors->item(1)->isEnabled());
    // Delete follows the table's selection: it is off while no row is selected and on once the new
    // item is.
    EXPECT_FALSE(sheet->deleteButton()->isEnabled());
    auto item = std::make_shared<LibraryItem>(Spec(added), LibraryItem::kAbsolute, document);
    sheet->librariesView()->addLibraries({item});
    sheet->librariesView()->selectLibraryItem(item);
    EXPECT_TRUE(sheet->deleteButton()->isEnabled());
    sheet->doCancel();
    // The added item lived only in the sheet's table, so cancelling leaves the document with its
    // one library and unedited.
    EXPECT_EQ(document->libraries().size(), 1);
    EXPECT_FALSE(document->isDocumentEdited());

    // OK gives the document the table's list, marks it edited and no longer compiled.
    ASSERT_TRUE(document->ensureCompiled(false, false));
    // A new sheet starts again from the document's list, so the item from the cancelled one is
    // gone. The document was compiled just before, so the final check can show that OK invalidated
    // that compile.
    sheet = LibrariesSheetController::showSheet(nullptr, document);
    item = std::make_shared<LibraryItem>(Spec(added), LibraryItem::kAbsolute, document);
    sheet->librariesView()->addLibraries({item});
    sheet->doOK();
    ASSERT_EQ(document->libraries().size(), 2);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_FALSE(document->isCompiled());

    // OK with no libraries before and none after leaves the document alone.
    ScriptDocument* plain = NewDocument(QStringLiteral("return 2"));
    plain->updateChangeCount(AppKit::Document::ChangeCleared);
    // OK assigns a list even when the user changed nothing; with both lists empty this must not
    // count as an edit.
    LibrariesSheetController::showSheet(nullptr, plain)->doOK();
    EXPECT_FALSE(plain->isDocumentEdited());
}
