// The Applications palette over the real registry: known application bundles in a scratch
// folder, TextPad's real dictionary, the standard scripting additions, a real script window
// receiving pastes and drops, and the icon choice kept in the user defaults.
#include "PaletteFixture.h"

#include "Palettes/ApplicationsPaletteController.h"
#include "Palettes/LookupTermPaletteController.h"
#include "Palettes/Palettes.h"
#include "PellamKit/DictionaryViewer/DictionarySearchResultView.h"
#include "QVXInspectors/QVXInspector.h"

#include "Application/MainController.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptEditor/TLOSAScriptTextView.h"

#include "PellamKit/Application/PellamDocumentController.h"
#include "MacToolboxLib/IconCache.h"
#include "PellamKit/Application/ApplicationLists.h"
#include "Files/Folders.h"
#include "Processes/IconServices.h"
#include "PellamKit/DictionaryViewer/ApplicationViewer.h"

#include "dictionary/SDEFCommandEntry.h"
#include "languages/ApplicationModel.h"

#include "../dictionary/TextPadProcess.h"
#include "support/ScratchFolder.h"

#include "AppKit/Pasteboard.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "FileSpecs.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QMenu>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>

using namespace palettetest;
using dictionarytest::TextPadProcess;
namespace fs = std::filesystem;

namespace {

// Writes the least a bundle needs here: an empty Contents/MacOS folder and an Info.plist with the
// given package type, "APPL" for an application or "osax" for an addition. The plist names no
// icon, which the icon test relies on. The path is handed back so a call can be nested inside
// Spec(...).
fs::path MakeBundle(const fs::path& path, const std::string& type)
{
    fs::create_directories(path / "Contents/MacOS");
    testsupport::WriteFileBytes(path / "Contents/Info.plist",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>CFBundlePackageType</key><string>" + type + "</string>"
        "<key>CFBundleSignature</key><string>\?\?\?\?</string></dict></plist>\n");
    return path;
}

// Each test gets a fresh fixture object, but the application registry, the inspector window and
// the user defaults outlive it. SetUp and TearDown therefore empty the registry, and a test that
// changes another shared setting has to put it back itself.
class ApplicationsPaletteTest : public PaletteTest {
protected:
    // The order matters: the registry is emptied and the additions bundle is in place before the
    // palette is shown and expanded, and only then are the palette, its view and its model
    // fetched. If the assertion fails, view and model stay null, but googletest then skips the
    // test body and goes straight to TearDown, which uses neither.
    void SetUp() override
    {
        PaletteTest::SetUp();
        gApplicationModel.ScanOSAComponents();
        gApplicationModel.ForgetAllKnownApplications();
        // The environment variable has to be set before this runs, since a path cannot be built
        // from a null pointer.
        const fs::path additions = fs::path(std::getenv("TRACELEAF_PLATFORM_ROOT")) / "System/Library/ScriptingAdditions";
        fs::create_directories(additions);
        // The copy is repeated for every test, so files that are already there are skipped. The
        // error code overload keeps a failed copy from throwing; a missing addition shows up
        // later, in the tests that look at the additions row.
        std::error_code ignored;
        fs::copy(STANDARD_ADDITIONS_BUNDLE, additions / "StandardAdditions.osax",
                 fs::copy_options::recursive | fs::copy_options::skip_existing, ignored);
        ProgramInspector()->show();
        ProgramInspector()->controllerForIdentifier(QString::fromLatin1(ApplicationsPaletteController::kIdentifier))->setExpanded(true);
        palette = ApplicationsPaletteController::inspector();
        ASSERT_NE(palette, nullptr);
        view = palette->applicationsView();
        model = view->applicationsModel();
    }
    // Undoes SetUp in reverse: the registry is emptied while the base fixture is still up, and the
    // base goes last.
    void TearDown() override
    {
        gApplicationModel.ForgetAllKnownApplications();
        PaletteTest::TearDown();
    }

    // Reads the display text in row order, so comparing the result with a list checks the sorting
    // as well as which rows exist.
    QStringList TopNames() const
    {
        QStringList names;
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, 0).data().toString();
        return names;
    }
    // Returns the first row under the parent whose display text matches exactly, or an invalid
    // index. An invalid index also stands for the root of a model, so a result used as a parent
    // should be checked first: unchecked, a missing application would turn into a walk over the
    // top-level rows.
    QModelIndex Row(const QString& name, const QModelIndex& parent = {}) const
    {
        for (int row = 0; row < model->rowCount(parent); ++row)
            if (model->index(row, 0, parent).data().toString() == name)
                return model->index(row, 0, parent);
        return {};
    }
    // The first command row under the application's suites.
    QModelIndex FirstCommand(const QModelIndex& application) const
    {
        // Goes through the suites in order and passes over rows without a dictionary entry, so a
        // first suite that holds no command does not end the search. With no command anywhere the
        // result is an invalid index.
        for (int suite = 0; suite < model->rowCount(application); ++suite) {
            const QModelIndex suiteRow = model->index(suite, 0, application);
            for (int row = 0; row < model->rowCount(suiteRow); ++row) {
                const QModelIndex command = model->index(row, 0, suiteRow);
                if (ApplicationsModel::proxy(command)->dictEntry())
                    return command;
            }
        }
        return {};
    }
    // A script in a window of its own with its editor, in front.
    ScriptDocument* EditorScript(const QString& source)
    {
        auto* document = new ScriptDocument;
        documents.append(document);
        shell->documents()->addDocument(document);
        document->makeWindowControllers();
        document->showWindows();
        document->setSourceString(source);
        document->makeKeyAndOrderFront();
        return document;
    }
    // Drags `mime` over the top of the text and drops it there; whether the view took it.
    static bool DropOn(TLOSAScriptTextView* editor, QMimeData* mime)
    {
        // One pixel to the right of the text inset and two down, so the point lies over the start
        // of the text and not in the margin.
        const QPoint point(editor->textContainerInset().x() + 1, 2);
        // Enter, move and drop are sent in the order a real drag delivers them, and to the
        // viewport, which is where a scroll area receives its mouse and drag events. The three
        // share one mime object, which stays the caller's.
        QDragEnterEvent enter(point, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(editor->viewport(), &enter);
        QDragMoveEvent move(point, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(editor->viewport(), &move);
        QDropEvent drop(QPointF(point), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(editor->viewport(), &drop);
        // Qt creates a drop event in the ignored state, so it is accepted here only if a handler
        // took it.
        return drop.isAccepted();
    }
    // Looks an item up by its object name and not its title, because titles change with state: the
    // item "HideIcons" reads "Hide Icons" or "Show Icons". Gives null when no item has that name.
    QAction* MenuItem(QMenu* menu, const char* key) const
    {
        for (QAction* item : menu->actions())
            if (item->objectName() == QLatin1String(key))
                return item;
        return nullptr;
    }

    // Borrowed pointers, fetched anew in SetUp for every test and never deleted here.
    ApplicationsPaletteController* palette = nullptr;
    ApplicationsView* view = nullptr;
    ApplicationsModel* model = nullptr;
};

TEST_F(ApplicationsPaletteTest, ListsTheAdditionsFirstThenApplicationsAsTheFileBrowserSortsThem)
{
    EXPECT_EQ(TopNames(), QStringList{"Scripting Additions"});
    const fs::path folder = scratch / "apps";
    // The bundles are added while the palette is already open, so the outline has to take in the
    // change by itself. The osax bundle is there to show that a scripting addition gets no row of
    // its own among the applications.
    gApplicationModel.AddKnownApplications({Spec(MakeBundle(folder / "App 10.app", "APPL")),
                                            Spec(MakeBundle(folder / "app 9.app", "APPL")),
                                            Spec(MakeBundle(folder / "Beta.app", "APPL")),
                                            Spec(MakeBundle(folder / "Extra.osax", "osax"))});
    // The order ignores case and compares digits as numbers. A plain character comparison would
    // put "App 10" before "app 9", both because "A" sorts before "a" and because "1" sorts before
    // "9".
    EXPECT_EQ(TopNames(), (QStringList{"Scripting Additions", "app 9", "App 10", "Beta"}));
    // The row added after the palette opened has its path as tooltip like any other
    // application row; the additions item has none.
    EXPECT_TRUE(model->index(2, 0).data(Qt::ToolTipRole).toString().endsWith(QStringLiteral("apps/App 10.app")));
    EXPECT_TRUE(model->index(0, 0).data(Qt::ToolTipRole).isNull());
}

TEST_F(ApplicationsPaletteTest, AddApplicationsTakesTheChosenFiles)
{
    const fs::path app = MakeBundle(scratch / "chosen" / "Gamma.app", "APPL");
    bool ran = false;
    // Queued before the menu item is triggered, because the trigger does not return until the
    // panel is closed. The zero timer fires inside the panel's own event loop and plays the user.
    // An assertion that fails in the lambda leaves only the lambda, not the test.
    QTimer::singleShot(0, [&] {
        auto* panel = qobject_cast<QFileDialog*>(gMainController->openDictPanel());
        ASSERT_TRUE(panel);
        panel->setDirectory(QString::fromStdString((scratch / "chosen").string()));
        // Typed into the name field, which may already have the keyboard focus.
        if (auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            name->clear();
            QTest::keyClicks(name, QStringLiteral("Gamma.app"));
            // Set only once the name field was found and typed into, so the check after the
            // trigger proves that the typing took place and not merely that the timer fired.
            ran = true;
        }
        // Taken as chosen: an application bundle is a folder the panel would otherwise open.
        QMetaObject::invokeMethod(panel, "done", Q_ARG(int, QDialog::Accepted));
    });
    // Blocks until the lambda has closed the panel. The lambda uses the test's locals by
    // reference, so it has to run before this test returns.
    MenuItem(view->menuForRow(model->index(0, 0)), "AddApplications")->trigger();
    EXPECT_TRUE(ran);
    EXPECT_EQ(TopNames(), (QStringList{"Scripting Additions", "Gamma"}));
}

TEST_F(ApplicationsPaletteTest, AnApplicationExpandsIntoSuitesWithCommandsAndTheirCommands)
{
    TextPadProcess textPad;
    gApplicationModel.AddKnownApplications({textPad.Application()});
    const QModelIndex application = Row(QStringLiteral("TextPad"));
    ASSERT_TRUE(application.isValid());
    ASSERT_GT(model->rowCount(application), 0);
    for (int suite = 0; suite < model->rowCount(application); ++suite) {
        const QModelIndex suiteRow = model->index(suite, 0, application);
        // The parent must lead back to the index the suite was asked from, as views rely on this
        // round trip when they expand rows and move the selection.
        EXPECT_EQ(model->parent(suiteRow), application);
        ProxyBase* suiteItem = ApplicationsModel::proxy(suiteRow);
        // A suite with nothing in it should not be listed, so each one shown has at least one
        // child.
        EXPECT_GT(suiteItem->subNodeCount(), 0) << suiteItem->name().toStdString();
        // Asking again hands back the same items while the dictionary is the same.
        EXPECT_EQ(model->index(suite, 0, application).internalPointer(), suiteRow.internalPointer());
        // A suite acts on its application's file.
        EXPECT_EQ(suiteItem->fileSpec().GetPath(), textPad.Application().GetPath());
        EXPECT_TRUE(suiteItem->canForget());
        // Pasting needs an application or a command; a suite has no text of its own to write into
        // a script.
        EXPECT_FALSE(suiteItem->canPaste());
    }
    // Commands come before events, each group in name order ignoring case.
    const QModelIndex command = FirstCommand(application);
    ASSERT_TRUE(command.isValid());
    EXPECT_TRUE(ApplicationsModel::proxy(command)->canOpen());
}

TEST_F(ApplicationsPaletteTest, TheAdditionsItemListsSuitesButCannotBePastedOrForgotten)
{
    const QModelIndex additions = model->index(0, 0);
    ProxyBase* item = ApplicationsModel::proxy(additions);
    EXPECT_FALSE(item->canPaste());
    EXPECT_FALSE(item->canForget());
    // The additions come from many files and not from one, so the item has no file. Revealing it
    // in the Finder is disabled below for the same reason.
    EXPECT_FALSE(item->hasFileSpec());
    EXPECT_GT(model->rowCount(additions), 0);
    // The palette's buttons follow the current row, so it is set before their state is read.
    view->setCurrentIndex(additions);
    QMenu* menu = view->menuForRow(additions);
    EXPECT_FALSE(MenuItem(menu, "ForgetApplication")->isEnabled());
    EXPECT_FALSE(MenuItem(menu, "RevealInFinder")->isEnabled());
    // This item acts on the whole list and not on the clicked row, so it stays enabled even where
    // Forget Application is not.
    EXPECT_TRUE(MenuItem(menu, "ForgetAllApplications")->isEnabled());
    EXPECT_FALSE(palette->pasteTellButton()->isEnabled());
    EXPECT_TRUE(palette->openDictionaryButton()->isEnabled());
}

TEST_F(ApplicationsPaletteTest, OpeningACommandRowShowsItsPageInTheApplicationsWindow)
{
    TextPadProcess textPad;
    gApplicationModel.AddKnownApplications({textPad.Application()});
    const QModelIndex command = FirstCommand(Row(QStringLiteral("TextPad")));
    ASSERT_TRUE(command.isValid());
    // The open action works on the current row; the button passed to it is only the sender.
    view->setCurrentIndex(command);
    palette->doOpenDictionary(palette->openDictionaryButton());
    // Exactly one viewer is expected, so the test counts on no dictionary window being open when
    // it starts.
    ASSERT_EQ(PellamDocumentController::openDictionaries().size(), 1);
    ApplicationViewer* viewer = PellamDocumentController::openDictionaries().first();
    EXPECT_TRUE(viewer->window()->isVisible());
    const auto& shown = viewer->currentPage().mEntries;
    // Compares entry pointers and not names: the page must show the very entry the outline row
    // holds, which means the window and the outline share one loaded dictionary.
    EXPECT_NE(std::find(shown.begin(), shown.end(), ApplicationsModel::proxy(command)->dictEntry()), shown.end());
}

TEST_F(ApplicationsPaletteTest, PasteTellOnAnApplicationWritesATellBlockIntoTheFrontScript)
{
    TextPadProcess textPad;
    gApplicationModel.AddKnownApplications({textPad.Application()});
    // A script has to be in front before the button is checked, since there would otherwise be
    // nothing to paste into.
    ScriptDocument* script = EditorScript(QString());
    view->setCurrentIndex(Row(QStringLiteral("TextPad")));
    ASSERT_TRUE(palette->pasteTellButton()->isEnabled());
    palette->doPasteTell(palette->pasteTellButton());
    EXPECT_EQ(script->sourceString().toStdString(),
              "tell application \"TextPad\"\n\t-- your TextPad code goes here\nend tell\n");
    // A single undo must take out the whole block and leave the script empty again.
    script->sourceView()->undo();
    EXPECT_EQ(script->sourceString(), QString());

    // A command row writes its call; inside TextPad's own tell block no second tell.
    const QString inside = QStringLiteral("tell application \"TextPad\"\n\t\nend tell\n");
    script->setSourceString(inside);
    // Puts an empty selection just after the tab. The first line is 26 characters long, the line
    // break is at 26 and the tab at 27, so the caret lands at 28, on the blank line inside the
    // tell block.
    script->sourceView()->setSelectedRange({inside.indexOf(QLatin1Char('\t')) + 1, 0});
    const QModelIndex command = FirstCommand(Row(QStringLiteral("TextPad")));
    view->setCurrentIndex(command);
    ASSERT_TRUE(palette->pasteTellButton()->isEnabled());
    palette->doPasteTell(palette->pasteTellButton());
    const QString written = script->sourceString();
    // The one occurrence is the tell line that was there beforehand; a second would mean the paste
    // had wrapped the command in a block of its own.
    EXPECT_EQ(written.count(QStringLiteral("tell application")), 1) << written.toStdString();
    EXPECT_TRUE(written.contains(ApplicationsModel::proxy(command)->name())) << written.toStdString();
    EXPECT_EQ(script->sourceView()->lastActionName(), QStringLiteral("Insert Command"));
}

TEST_F(ApplicationsPaletteTest, DragsCarryTheFileTypesForApplicationsAndTheNameOtherwise)
{
    TextPadProcess textPad;
    gApplicationModel.AddKnownApplications({textPad.Application()});
    const QString path = QString::fromStdString(textPad.Application().GetPath());
    const QString entryType = QStringLiteral("kDictionaryEntryPboardType");
    // Pasteboard types are compared as an ordered list, so the file names type has to be declared
    // before the dictionary type.
    const QStringList fileTypes{AppKit::FilenamesPboardType, QStringLiteral("kDictionaryPboardType")};
    ProxyBase* command = ApplicationsModel::proxy(FirstCommand(Row(QStringLiteral("TextPad"))));
    ASSERT_TRUE(command);
    // No script in front: a command cannot be pasted, so it carries its application's file only.
    const struct {
        ProxyBase* item;
        QStringList types;
    } cases[] = {
        {ApplicationsModel::proxy(Row(QStringLiteral("TextPad"))), fileTypes},
        {ApplicationsModel::proxy(Row(QStringLiteral("Scripting Additions"))), {AppKit::StringPboardType}},
        {command, fileTypes},
    };
    for (const auto& c : cases) {
        // Every case gets a pasteboard of its own, so types left from one item cannot make the
        // next one pass.
        AppKit::Pasteboard* board = AppKit::Pasteboard::withUniqueName();
        WriteApplicationsDrag({c.item}, board);
        EXPECT_EQ(board->types(), c.types) << c.item->name().toStdString();
        // Two types mean a file drag, where both carry the same one-element path list. The
        // additions row has no file and carries only its name as a string.
        if (c.types.size() == 2) {
            EXPECT_EQ(board->propertyListForType(AppKit::FilenamesPboardType).toStringList(), QStringList{path});
            EXPECT_EQ(board->propertyListForType(QStringLiteral("kDictionaryPboardType")).toStringList(), QStringList{path});
        } else {
            EXPECT_EQ(board->stringForType(AppKit::StringPboardType), QStringLiteral("Scripting Additions"));
        }
    }

    // With a script in front the command also carries its entry, as tokens of this process.
    ScriptDocument* script = EditorScript(QString());
    AppKit::Pasteboard* board = AppKit::Pasteboard::withUniqueName();
    WriteApplicationsDrag({command}, board);
    EXPECT_EQ(board->types(), fileTypes + QStringList{entryType});
    const QVariantMap tokens = board->propertyListForType(entryType).toMap();
    // Both tokens must be set: zero is also what a missing key converts to, so this catches an
    // absent token as well.
    EXPECT_NE(tokens.value(QStringLiteral("dict")).toLongLong(), 0);
    EXPECT_NE(tokens.value(QStringLiteral("entry")).toLongLong(), 0);
    // The token must not be the entry's address, so a pointer never travels on the pasteboard.
    EXPECT_NE(tokens.value(QStringLiteral("entry")).toLongLong(), qint64(quintptr(command->dictEntry())));

    // The outline's own drag data dropped on the script's text: the command's call in a tell
    // block, one undo step.
    TLOSAScriptTextView* editor = script->sourceView();
    // Built by the model from the first row of the first suite, as the outline does when the user
    // drags. The test owns the mime data and keeps it alive until the drop is over.
    std::unique_ptr<QMimeData> mime(model->mimeData({model->index(0, 0, model->index(0, 0, Row(QStringLiteral("TextPad"))))}));
    ASSERT_TRUE(DropOn(editor, mime.get()));
    const QString written = script->sourceString();
    EXPECT_TRUE(written.startsWith(QStringLiteral("tell application \"TextPad\"\n\t"))) << written.toStdString();
    EXPECT_EQ(editor->lastActionName(), QStringLiteral("Insert Command"));
    editor->undo();
    EXPECT_EQ(script->sourceString(), QString());

    // Forged, foreign or damaged tokens are refused: the drop falls back to the application's
    // path, or does nothing without one.
    const qint64 dict = tokens.value(QStringLiteral("dict")).toLongLong();
    const qint64 entry = tokens.value(QStringLiteral("entry")).toLongLong();
    // Each case spoils the genuine tokens in one way: both moved up by 200, bit 40 flipped in both
    // with the low bits kept, raw addresses in place of tokens, a right dictionary with an entry
    // two further on, and a plain string where a map is expected.
    const struct {
        const char* what;
        QVariant tokens;
    } forged[] = {
        {"unused serial", QVariantMap{{"dict", dict + 200}, {"entry", entry + 200}}},
        {"other process", QVariantMap{{"dict", dict ^ (qint64(1) << 40)}, {"entry", entry ^ (qint64(1) << 40)}}},
        {"address", QVariantMap{{"dict", qint64(quintptr(command->dictionary()))}, {"entry", qint64(quintptr(command->dictEntry()))}}},
        {"mismatched pair", QVariantMap{{"dict", dict}, {"entry", entry + 2}}},
        {"not a dictionary", QVariant(QStringLiteral("x"))},
    };
    for (const auto& f : forged) {
        // Every bad token is tried with and without the application's path beside it, ten drops in
        // all, because the path is what decides between the fallback and no change.
        for (const bool withPath : {true, false}) {
            AppKit::Pasteboard* fake = AppKit::Pasteboard::withUniqueName();
            fake->declareTypes(withPath ? fileTypes + QStringList{entryType} : QStringList{entryType});
            if (withPath) {
                fake->setPropertyList(QStringList{path}, QStringLiteral("kDictionaryPboardType"));
                fake->setPropertyList(QStringList{path}, AppKit::FilenamesPboardType);
            }
            fake->setPropertyList(f.tokens, entryType);
            script->setSourceString(QString());
            std::unique_ptr<QMimeData> fakeMime(fake->makeMimeData());
            // The result is not checked, since a refused drop is a proper outcome when there is no
            // path. The script text tells what happened.
            DropOn(editor, fakeMime.get());
            EXPECT_EQ(script->sourceString().startsWith(QStringLiteral("tell application \"TextPad\"")), withPath)
                << f.what << " " << script->sourceString().toStdString();
            if (withPath) {
                // The text could begin with the same tell line if the command had been pasted, so
                // the action name is what shows that the path was used and not the tokens.
                EXPECT_EQ(editor->lastActionName(), QStringLiteral("Drop Application")) << f.what;
            }
        }
    }
}

TEST_F(ApplicationsPaletteTest, ForgetRemovesTheRowAndForgetAllLeavesTheAdditions)
{
    const fs::path folder = scratch / "apps";
    gApplicationModel.AddKnownApplications({Spec(MakeBundle(folder / "Alpha.app", "APPL")),
                                            Spec(MakeBundle(folder / "Beta.app", "APPL"))});
    const QModelIndex alpha = Row(QStringLiteral("Alpha"));
    QMenu* menu = view->menuForRow(alpha);
    QAction* forget = MenuItem(menu, "ForgetApplication");
    ASSERT_TRUE(forget->isEnabled());
    forget->trigger();
    EXPECT_EQ(TopNames(), (QStringList{"Scripting Additions", "Beta"}));
    // The row is looked up afresh, as removing Alpha has changed the rows. The command is given
    // from Beta's menu but clears every application.
    MenuItem(view->menuForRow(Row(QStringLiteral("Beta"))), "ForgetAllApplications")->trigger();
    EXPECT_EQ(TopNames(), QStringList{"Scripting Additions"});
}

// An application whose file was deleted since stays listed until the user forgets it, which
// Forget Application does.
TEST_F(ApplicationsPaletteTest, AnApplicationWhoseFileWasDeletedCanBeForgotten)
{
    const fs::path folder = scratch / "gone";
    gApplicationModel.AddKnownApplications({Spec(MakeBundle(folder / "Gamma.app", "APPL"))});
    // Makes sure the row was there under its normal name before the file is deleted; the check
    // after the deletion would otherwise say little.
    ASSERT_TRUE(Row(QStringLiteral("Gamma")).isValid());
    fs::remove_all(folder / "Gamma.app");
    QModelIndex gamma;
    // Searched by the start of the name, because the row's text changes from "Gamma" to "Gamma.app
    // (missing)" and an exact match would find neither reliably.
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data().toString().startsWith(QLatin1String("Gamma")))
            gamma = model->index(row, 0);
    ASSERT_TRUE(gamma.isValid()) << "the deleted application's row went by itself: " << TopNames().join(", ").toStdString();
    EXPECT_EQ(gamma.data().toString(), QStringLiteral("Gamma.app (missing)"));
    // The brush is the palette's disabled text brush, so the row looks greyed out while its Forget
    // Application item still works.
    EXPECT_EQ(gamma.data(Qt::ForegroundRole).value<QBrush>(), QPalette().brush(QPalette::Disabled, QPalette::Text));
    QMenu* menu = view->menuForRow(gamma);
    EXPECT_FALSE(MenuItem(menu, "RevealInFinder")->isEnabled());
    QAction* forget = MenuItem(menu, "ForgetApplication");
    ASSERT_TRUE(forget->isEnabled());
    forget->trigger();
    EXPECT_EQ(TopNames(), QStringList{"Scripting Additions"});
}

// An application moved away (to the Trash) before an outline is built gets its row all the
// same, named as it was last seen and marked missing (an application in the Trash is gone), and Forget Application drops it. The
// outline's observations end with it, so a later notice reaches no freed outline.
TEST_F(ApplicationsPaletteTest, AnApplicationGoneBeforeTheOutlineWasBuiltIsListedMissingAndCanBeForgotten)
{
    const fs::path folder = scratch / "moved";
    gApplicationModel.AddKnownApplications({Spec(MakeBundle(folder / "Delta.app", "APPL")),
                                            Spec(MakeBundle(folder / "Kept.app", "APPL"))});
    FSRef trashRef;
    ASSERT_EQ(FSFindFolder(kOnSystemDisk, kTrashFolderType, kCreateFolder, &trashRef), noErr);
    const fs::path trashed = fs::path(CFileSpec(trashRef).GetPath()) / "Delta.app";
    // Clears what an interrupted earlier run may have left in the Trash: renaming a folder onto
    // one that is not empty fails. The rename also needs the scratch folder and the Trash on the
    // same file system.
    fs::remove_all(trashed);
    fs::rename(folder / "Delta.app", trashed);

    auto& center = Foundation::NotificationCenter::defaultCenter();
    // Kept as a plain address so that observers can still be counted under it after the outline is
    // destroyed. It is only a key and is never dereferenced.
    const void* address = nullptr;
    {
        // Built after the move, so this outline never saw the application in its old place. The
        // inner scope destroys it before the observer count is taken again.
        ApplicationsView outline;
        address = &outline;
        // A new outline registers two observations. The matching check after the scope expects
        // none, so a change to the number of notices it listens to has to be reflected here.
        EXPECT_EQ(center.observerCount(address), 2u);
        ApplicationsModel* rows = outline.applicationsModel();
        QModelIndex delta;
        QStringList names;
        for (int row = 0; row < rows->rowCount(); ++row) {
            names << rows->index(row, 0).data().toString();
            if (names.last().startsWith(QLatin1String("Delta")))
                delta = rows->index(row, 0);
        }
        ASSERT_TRUE(delta.isValid()) << names.join(", ").toStdString();
        EXPECT_EQ(delta.data().toString(), QStringLiteral("Delta.app (missing)"));
        EXPECT_EQ(delta.data(Qt::ForegroundRole).value<QBrush>(), QPalette().brush(QPalette::Disabled, QPalette::Text));
        // Where it was last seen: its alias finds it in the Trash.
        EXPECT_TRUE(delta.data(Qt::ToolTipRole).toString().endsWith(QLatin1String("/Trash/files/Delta.app")))
            << delta.data(Qt::ToolTipRole).toString().toStdString();
        // Passes if the row reports no children or if it reports some but yields none, so a
        // missing application may keep an expander as long as nothing appears below it.
        EXPECT_FALSE(rows->hasChildren(delta) && rows->rowCount(delta) > 0);
        QMenu* menu = outline.menuForRow(delta);
        EXPECT_FALSE(MenuItem(menu, "RevealInFinder")->isEnabled());
        QAction* forget = MenuItem(menu, "ForgetApplication");
        ASSERT_TRUE(forget->isEnabled());
        forget->trigger();
        names.clear();
        for (int row = 0; row < rows->rowCount(); ++row)
            names << rows->index(row, 0).data().toString();
        EXPECT_EQ(names, (QStringList{"Scripting Additions", "Kept"}));
    }
    EXPECT_EQ(center.observerCount(address), 0u);
    // Changes the registry once the outline is gone, which would reach freed memory if an
    // observation had been left behind.
    gApplicationModel.ForgetAllKnownApplications();
    fs::remove_all(trashed);
}

TEST_F(ApplicationsPaletteTest, HiddenIconsStayHiddenInANewOutline)
{
    // The choice persists between outlines and tests, so the test starts from a known state
    // instead of trusting what an earlier one left.
    view->setShowIcons(true);
    EXPECT_EQ(MenuItem(view->menuForRow(model->index(0, 0)), "HideIcons")->text(), QStringLiteral("Hide Icons"));
    EXPECT_FALSE(model->index(0, 0).data(Qt::DecorationRole).isNull());
    MenuItem(view->menuForRow(model->index(0, 0)), "HideIcons")->trigger();
    EXPECT_TRUE(model->index(0, 0).data(Qt::DecorationRole).isNull());
    EXPECT_EQ(MenuItem(view->menuForRow(model->index(0, 0)), "HideIcons")->text(), QStringLiteral("Show Icons"));
    // A second outline stands in for a restart: it is told nothing and must pick up the hidden
    // state from the stored choice.
    ApplicationsView restarted;
    EXPECT_FALSE(restarted.showIcons());
    EXPECT_TRUE(restarted.applicationsModel()->index(0, 0).data(Qt::DecorationRole).isNull());
    // Puts the icons back, since the stored choice would otherwise reach later tests.
    view->setShowIcons(true);
}

// A row's icon as the view draws it, to compare with the icon cache's images.
QImage RowImage(const QModelIndex& row)
{
    // The fixed 16 by 16 size and pixel format matter because image equality covers size and
    // format as well as the pixels.
    return row.data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage Comparable(const QImage& image)
{
    // Sends the image through a pixmap as RowImage does, so both sides of a comparison have gone
    // through the same conversions and differ only if the pictures do.
    return QPixmap::fromImage(image).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// An application with no icon of its own, and one whose bundle has gone, show the generic
// application icon; the additions row shows the additions' own. None shows the question mark
// the icon cache gives for what it cannot read.
TEST_F(ApplicationsPaletteTest, RowsShowTheApplicationOrGenericIconNeverTheQuestionMark)
{
    view->setShowIcons(true);
    const fs::path folder = scratch / "icons";
    // The file spec is made while the bundle exists and is kept, so the same application can be
    // asked about after its folder is deleted.
    const CFileSpec gone = Spec(MakeBundle(folder / "Gone.app", "APPL"));
    gApplicationModel.AddKnownApplications({Spec(MakeBundle(folder / "Plain.app", "APPL")), gone});
    fs::remove_all(folder / "Gone.app");
    // Drops any icon cached while the bundle was still there, so the later lookup has to deal with
    // the missing file.
    QVX::gIconCache.FlushCachedIcon(gone);

    IconRef questionRef = nullptr;
    ASSERT_EQ(GetIconRef(kOnSystemDisk, kSystemIconsCreator, kQuestionMarkIcon, &questionRef), noErr);
    const QImage question = Comparable(QVX::gIconCache.Image16ForIconRef(questionRef));
    const QImage generic = Comparable(QVX::gIconCache.GetIcon16(FOUR_CHAR_CODE("macs"), FOUR_CHAR_CODE("APPL")));
    const QImage additions = Comparable(QVX::gIconCache.GetIcon16(FOUR_CHAR_CODE("ascr"), FOUR_CHAR_CODE("osax")));
    // Guards the comparisons below: if the cache gave the question mark for the generic icon as
    // well, a row showing the question mark would match what is expected.
    ASSERT_NE(generic, question);
    ASSERT_NE(additions, question);
    const struct {
        const char* name;
        QImage expected;
    } cases[] = {{"Plain", generic}, {"Scripting Additions", additions}};
    for (const auto& c : cases) {
        const QModelIndex row = Row(QString::fromLatin1(c.name));
        ASSERT_TRUE(row.isValid()) << c.name;
        EXPECT_EQ(RowImage(row), c.expected) << c.name;
    }
    // The dictionary menus share the rule, which also covers a file that can no longer be read.
    EXPECT_EQ(Comparable(ApplicationIcon16(gone)), generic);
}

}  // namespace

namespace {

// Both dictionary palettes beside a script window. On a real X server (TRACELEAF_SCREENSHOTS
// set) the screen is written to applications-and-lookup-term-palettes.png.
TEST_F(ApplicationsPaletteTest, BothDictionaryPalettesBesideAScriptWindow)
{
    TextPadProcess textPad;
    // A failed assertion inside a helper returns only from that helper. The wrapper stops this
    // test too if TextPad did not start.
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    gApplicationModel.AddKnownApplications({textPad.Application()});
    ScriptDocument* script = EditorScript(QStringLiteral("tell application \"TextPad\"\n\tcount documents\nend tell\n"));
    QVXInspectorWindow* inspector = ProgramInspector();
    // These two panels are collapsed to make room and may be absent, hence the null check. The two
    // dictionary palettes below are required and are used without one.
    for (const char* identifier : {"WindowsPalette", "TellContextPalette"})
        if (QVXInspectorController* panel = inspector->controllerForIdentifier(QString::fromLatin1(identifier)))
            panel->setExpanded(false);
    for (const char* identifier : {LookupTermPaletteController::kIdentifier, ApplicationsPaletteController::kIdentifier})
        inspector->controllerForIdentifier(QString::fromLatin1(identifier))->setExpanded(true);
    const QModelIndex application = Row(QStringLiteral("TextPad"));
    view->expand(application);
    view->expand(model->index(0, 0, application));
    view->setCurrentIndex(model->index(0, 0, model->index(0, 0, application)));
    LookupTermPaletteController* lookup = LookupTermPaletteController::inspector();
    ASSERT_NE(lookup, nullptr);
    // The default options (an earlier test in this process may have changed them), through
    // the options menu as the user flips items.
    for (QAction* item : lookup->searchMenu()->actions()) {
        // Each menu item carries its option bit as data. An item is flipped only when its bit
        // differs between the current flags and the defaults: set now but clear by default means
        // one click to turn it off, and equal bits mean no click.
        const UInt32 bit = UInt32(item->data().toULongLong());
        if (!item->isSeparator()
            && ((lookup->searchFlags() & bit) != 0) != ((LookupTermPaletteController::kDefaultOptions & bit) != 0))
            lookup->doChangeSearchOptions(item);
    }
    ASSERT_EQ(lookup->searchFlags(), UInt32(LookupTermPaletteController::kDefaultOptions));
    // The caret on "count" inside the tell block, so the tell target (TextPad) is searched
    // with the default sources, as when the user looks up a term there.
    const int at = int(script->sourceString().indexOf(QStringLiteral("count")));
    // Selects the word itself: "count" starts at 28, after the 26 characters of the tell line, the
    // line break and the tab, and is 5 long.
    script->sourceView()->setSelectedRanges({AppKit::TextRange{at, 5}});
    lookup->setSearchString(QStringLiteral("count"));
    lookup->doSearch(nullptr);
    EXPECT_FALSE(lookup->searchResultsView()->results().empty());

    // Only the picture depends on this variable; the checks above run either way.
    if (const char* folder = std::getenv("TRACELEAF_SCREENSHOTS")) {
        // The script window spans 20 to 800 across and the inspector starts at 820, so the two
        // stand side by side without overlapping.
        WindowOf(script)->setGeometry(20, 40, 780, 560);
        inspector->show();
        inspector->setGeometry(820, 40, 420, 740);
        inspector->raise();
        // Runs the event loop for a second and a half, so the windows are placed and painted
        // before the screen is grabbed.
        QTest::qWait(1500);
        QDir().mkpath(QString::fromUtf8(folder));
        QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        // Window 0 stands for the whole screen, so both windows land in one picture.
        const QPixmap shot = screen->grabWindow(0);
        EXPECT_FALSE(shot.isNull());
        shot.save(QString::fromUtf8(folder) + QStringLiteral("/applications-and-lookup-term-palettes.png"));
    }
    // Empties the result list while the TextPad helper, a local of this test, still exists.
    lookup->searchResultsView()->clearResults();
}

}  // namespace

