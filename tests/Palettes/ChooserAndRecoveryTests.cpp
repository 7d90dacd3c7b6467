// The application chooser and script recovery, driven through their real panels.
#include "PaletteFixture.h"

#include "Application/MainController.h"
#include "Application/ScriptRecovery.h"
#include "Application/SearchKnownAppsPanelController.h"

#include "support/ScratchFolder.h"
#include "support/OpenedItems.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/COSAID.h"
#include "TCLClasses/CResFile.h"
#include "storage/ScriptFileKind.h"

#include "AppKit/DocumentController.h"
#include "Application/QVXApplication.h"
#include "Components/Components.h"
#include "Foundation/NotificationCenter.h"
#include "OSA/OSA.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace palettetest;
namespace fs = std::filesystem;

namespace {

// --- The chooser ---------------------------------------------------------------------------

class ChooserTest : public PaletteTest {
protected:
    // Only the folder skeleton of an application is made, with no Info.plist and no executable.
    // The tests compare the answer with these same URLs, so each test keeps the ones it passes in.
    QUrl App(const std::string& name)
    {
        const fs::path bundle = scratch / "Apps" / (name + ".app");
        fs::create_directories(bundle / "Contents/MacOS");
        return QUrl::fromLocalFile(QString::fromStdString(bundle.string()));
    }
    // Shows the chooser and, once it is up, does `work` with it.
    QList<QUrl> Choose(const QList<QUrl>& apps, const std::function<void(SearchKnownAppsPanelController&)>& work)
    {
        // The timer is set before showDialog, but can fire only once the dialog runs the event
        // loop. Its lambda holds `chooser` and `work` by reference, so showDialog must not return
        // before it has run.
        SearchKnownAppsPanelController chooser;
        QTimer::singleShot(0, [&] { work(chooser); });
        return chooser.showDialog(apps);
    }
};

TEST_F(ChooserTest, ListsByNameCaseAsideAndAnswersTheMarkedOnes)
{
    const QUrl beta = App("beta");
    const QUrl alpha = App("Alpha");
    const QUrl gamma = App("gamma");
    // Handed over in reverse order, so that the sorted rows can't come from the order of the
    // input.
    const QList<QUrl> apps{gamma, beta, alpha};

    QStringList names;
    QList<QUrl> chosen = Choose(apps, [&](SearchKnownAppsPanelController& chooser) {
        names = chooser.rowNames();
        // A double click flips the mark of its row.
        chooser.tableView()->setCurrentCell(1, 1);
        // Row 1 is "beta" once the rows are sorted, not the second URL of `apps` by position.
        chooser.doubleclick();
        chooser.ok();
    });
    EXPECT_EQ(names, QStringList({"Alpha", "beta", "gamma"}));
    // The rows start out marked: the one flip takes beta away and leaves rows 0 and 2. The answer
    // follows the order of the rows, not that of `apps`, which had gamma first.
    EXPECT_EQ(chosen, QList<QUrl>({alpha, gamma}));

    chosen = Choose(apps, [](SearchKnownAppsPanelController& chooser) {
        chooser.selectNone();
        chooser.ok();
    });
    EXPECT_TRUE(chosen.isEmpty());

    chosen = Choose(apps, [](SearchKnownAppsPanelController& chooser) {
        // Since the rows start marked, they are cleared first; otherwise selectAll could do
        // nothing and the answer would still be right.
        chooser.selectNone();
        chooser.selectAll();
        chooser.ok();
    });
    EXPECT_EQ(chosen, QList<QUrl>({alpha, beta, gamma}));

    // The rows are still marked here, so the empty answer comes from the cancel and not from an
    // empty choice.
    chosen = Choose(apps, [](SearchKnownAppsPanelController& chooser) { chooser.cancel(); });
    EXPECT_TRUE(chosen.isEmpty());

    // Quitting while the chooser is up cancels it.
    chosen = Choose(apps, [](SearchKnownAppsPanelController&) {
        // Neither ok nor cancel is called: the notification alone has to end the dialog, or
        // showDialog would not return.
        Foundation::NotificationCenter::defaultCenter().postNotificationName(QVXApplicationTerminatingNotification, nullptr);
    });
    EXPECT_TRUE(chosen.isEmpty());
}

TEST_F(ChooserTest, HomeAndEndScrollWithoutChangingTheSelection)
{
    QList<QUrl> apps;
    // The numbers run from 100 to 159, all three digits long, so sorting by name keeps them in
    // numeric order.
    for (int i = 0; i < 60; ++i)
        apps << App("App " + std::to_string(100 + i));
    Choose(apps, [](SearchKnownAppsPanelController& chooser) {
        QTableWidget* table = chooser.tableView();
        // The window is kept too low for 60 rows. If they all fitted, the scroll bar's maximum
        // would be 0 and the checks for End and Home would pass without any scrolling.
        chooser.window()->resize(300, 200);
        table->setCurrentCell(5, 1);
        table->setFocus();
        QTest::keyClick(table, Qt::Key_End);
        EXPECT_EQ(table->currentRow(), 5);
        EXPECT_EQ(table->verticalScrollBar()->value(), table->verticalScrollBar()->maximum());
        QTest::keyClick(table, Qt::Key_Home);
        EXPECT_EQ(table->currentRow(), 5);
        EXPECT_EQ(table->verticalScrollBar()->value(), 0);
        // Other keys move as usual.
        QTest::keyClick(table, Qt::Key_Down);
        // The step down starts from row 5, which shows that the two scrolling keys left the
        // current row alone and not merely the marks.
        EXPECT_EQ(table->currentRow(), 6);
        chooser.cancel();
    });
}

// --- Recovery ------------------------------------------------------------------------------

class RecoveryTest : public PaletteTest {
protected:
    // A compiled script in the data fork, with `recovery` as 'TEXT' 2000 of its resource fork
    // when given.
    fs::path CompiledScript(const std::string& name, const QString& source, const QByteArray& recovery)
    {
        const fs::path path = scratch / name;
        testsupport::WriteFileBytes(path, "");
        const CFileSpec file(QUrl::fromLocalFile(QString::fromStdString(path.string())));
        ComponentInstance component = OpenDefaultComponent(kOSAComponentType, FOUR_CHAR_CODE("ascr"));
        {
            // The inner block destroys the script ID before CloseComponent runs, because the ID
            // belongs to that component instance and has to be given up while it is still open.
            COSAID script(component);
            const QByteArray utf8 = source.toUtf8();
            CAEDesc text;
            // The length is that of the UTF-8 bytes, not of the QString, which would be too short
            // for text beyond ASCII.
            AECreateDesc(typeUTF8Text, utf8.constData(), utf8.size(), &text);
            script.Compile(&text, kOSAModeNull);
            script.StoreFile(file, kOSAModeNull);
        }
        CloseComponent(component);
        // An empty `recovery` leaves out the resource step altogether, which gives the tests a
        // valid script without saved source. The step comes after StoreFile, so the resource is
        // added to a script already written.
        if (!recovery.isEmpty()) {
            CResFile resources;
            resources.Specify(file, false);
            resources.CreateNew(FOUR_CHAR_CODE("ToyS"), FOUR_CHAR_CODE("osas"));
            resources.Open(fsRdWrPerm);
            resources.StoreData(FOUR_CHAR_CODE("TEXT"), 2000, recovery.constData(), recovery.size(), nullptr, 0);
            resources.Close();
        }
        return path;
    }
    fs::path Bundle(const std::string& name, const QString& recovery)
    {
        const fs::path scripts = scratch / name / "Contents/Resources/Scripts";
        fs::create_directories(scripts);
        // The inner script is compiled without a 'TEXT' resource, so the text file beside it is
        // the only place the bundle's saved source can come from. It is moved rather than copied,
        // so no loose script stays in the scratch folder.
        const fs::path inner = CompiledScript(name + "-main.scpt", QStringLiteral("return 1"), {});
        fs::rename(inner, scripts / "main.scpt");
        QByteArray utf16;
        // Written as UTF-16 with the high byte first and no byte order mark: "s", U+0073, becomes
        // the bytes 00 73.
        for (QChar c : recovery)
            utf16 += char(c.unicode() >> 8), utf16 += char(c.unicode() & 0xFF);
        testsupport::WriteFileBytes(scripts / "main.recover.txt", utf16.toStdString());
        return scratch / name;
    }
    static QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }
    // Runs the recovery command and, once its panel is up, does `work` with it. A panel that
    // `work` leaves up is a failure and is cancelled, so that the command always returns.
    void Recover(const std::function<void(QFileDialog*)>& work)
    {
        // doRecoverScript returns only when its panel is done, so the panel has to be found from
        // within the event loop that the command runs. The timer looks for a visible file dialog
        // every 10 milliseconds.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* panel = qobject_cast<QFileDialog*>(widget); panel && panel->isVisible()) {
                    // Stopped before `work`, as key clicks and other calls in there may process
                    // events and would otherwise let the timer start `work` again.
                    poll.stop();
                    work(panel);
                    // The panel is used again after `work`, so `work` may close it but must not
                    // delete it.
                    if (panel->isVisible()) {
                        ADD_FAILURE() << "the recovery panel is still up";
                        panel->reject();
                    }
                    return;
                }
        });
        poll.start();
        shell->controller()->doRecoverScript(nullptr);
    }
};

TEST_F(RecoveryTest, ThePanelListsOnlyScriptsWithSavedSourceAndFolders)
{
    const fs::path withText = CompiledScript("saved.scpt", QStringLiteral("return 2"), "display dialog \"saved\"");
    const fs::path without = CompiledScript("bare.scpt", QStringLiteral("return 3"), {});
    const fs::path bundle = Bundle("kept.scptd", QStringLiteral("say \"kept\""));
    const fs::path text = scratch / "plain.applescript";
    testsupport::WriteFileBytes(text, "return 4\n");
    const fs::path folder = scratch / "More";
    fs::create_directories(folder);
    // This one has no saved source, which is why it is not listed. Damaged scripts that do have
    // one are covered by the last test.
    const fs::path damaged = scratch / "damaged.scpt";
    testsupport::WriteFileBytes(damaged, std::string("\xFA\xDE\xDE\xAD", 4));

    const struct {
        fs::path path;
        bool shown;
    } cases[] = {{withText, true}, {without, false}, {bundle, true}, {text, false}, {folder, true}, {damaged, false}};
    for (const auto& item : cases)
        EXPECT_EQ(RecoveryPanelShows(Q(item.path)), item.shown) << item.path;
    // A file that tells no size (as the kernel's files do, whose reads may never return) is
    // passed over unread.
    const fs::path silent = testsupport::MakeScratchFolder("silent");
    testsupport::WriteFileBytes(silent / "kmsg", "");
    // The watch starts after the file is written, so the test's own write is not among the names.
    // Without the check that it is watching, an empty set would prove nothing.
    testsupport::OpenedItems opened(silent);
    ASSERT_TRUE(opened.watching());
    EXPECT_FALSE(RecoveryPanelShows(Q(silent / "kmsg")));
    EXPECT_EQ(opened.names(), std::set<std::string>{});
    // The answer is the saved source and not the compiled one, "return 2". The two calls cover
    // both places it is kept: the resource of a single file and the text file inside a bundle.
    EXPECT_EQ(RecoveredScriptText(Q(withText)), QStringLiteral("display dialog \"saved\""));
    EXPECT_EQ(RecoveredScriptText(Q(bundle)), QStringLiteral("say \"kept\""));
    // Only the recovery panel is filtered.
    QObject otherPanel;
    // The recovery filter refused this same file above, so the different answer can only come from
    // the sender.
    EXPECT_TRUE(shell->controller()->panelShouldShowFilename(&otherPanel, Q(text)));
}

TEST_F(RecoveryTest, RecoveringThreeFilesOneWithoutTextOpensTwoEditedUntitledScripts)
{
    const fs::path withText = CompiledScript("saved.scpt", QStringLiteral("return 2"), "display dialog \"saved\"");
    const fs::path without = CompiledScript("bare.scpt", QStringLiteral("return 3"), {});
    // A bundle is a folder on disk: the panel takes it as one item.
    const fs::path bundle = Bundle("kept.scptd", QStringLiteral("say \"kept\""));
    AppKit::DocumentController* documents = shell->documents();
    const qsizetype before = documents->documents().size();

    // The three names go into the panel's name field at once, as pasted, and Return confirms
    // them, whether or not the panel has taken the keyboard focus yet.
    bool panelSeen = false;
    Recover([&](QFileDialog* panel) {
        panelSeen = true;
        // The kit's own panel, so that the filter works on its model.
        EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(shell->controller()->recoverPanel(), panel);
        panel->setDirectory(Q(scratch));
        QString names;
        // Each name is quoted and followed by a space, giving "saved.scpt" "bare.scpt"
        // "kept.scptd", the form in which Qt's file dialog takes several names. They are relative
        // to the directory set above.
        for (const fs::path& path : {withText, without, bundle})
            names += QStringLiteral("\"%1\" ").arg(QString::fromStdString(path.filename().string()));
        auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // A failed ASSERT leaves only this lambda, not the test. Recover then finds the panel
        // still up, reports that and cancels it.
        ASSERT_NE(name, nullptr);
        name->setText(names.trimmed());
        QTest::keyClick(name, Qt::Key_Return);
    });
    // If no panel had appeared, the checks inside the lambda would have been skipped without a
    // word.
    ASSERT_TRUE(panelSeen);

    QStringList texts;
    // Recovered documents are expected at the end of the list, so those from index `before` on are
    // the new ones.
    for (qsizetype k = before; k < documents->documents().size(); ++k) {
        auto* document = qobject_cast<ScriptDocumentBase*>(documents->documents().at(k));
        ASSERT_NE(document, nullptr);
        EXPECT_TRUE(document->fileURL().isEmpty());
        EXPECT_TRUE(document->isDocumentEdited());
        texts << document->sourceString();
    }
    // Sorted because the order in which the files open is not what is tested. Two texts for three
    // files means that bare.scpt opened nothing.
    texts.sort();
    EXPECT_EQ(texts, QStringList({QStringLiteral("display dialog \"saved\""), QStringLiteral("say \"kept\"")}));
    EXPECT_EQ(shell->controller()->recoverPanel(), nullptr);

    // Cancelling opens nothing and leaves no panel behind.
    const qsizetype recovered = documents->documents().size();
    Recover([](QFileDialog* panel) { static_cast<QDialog*>(panel)->reject(); });
    EXPECT_EQ(documents->documents().size(), recovered);
    EXPECT_EQ(shell->controller()->recoverPanel(), nullptr);
}

// A compiled script whose data was damaged, its trailer lost, no longer reads as a compiled
// script but as text or as no script at all; the source saved beside it is what recovery is
// for: it is listed, and recovered.
TEST_F(RecoveryTest, ACompiledScriptThatLostItsTrailerIsListedAndItsSavedSourceRecovered)
{
    // The first damage keeps just the first 4 bytes. The second drops 8 at the front and 4 at the
    // end: of 20 bytes, those at 8 to 15 remain. Each leads to a different wrong kind.
    const struct {
        std::string name;
        std::function<std::string(const std::string&)> damage;
        ScriptFileKind readsAs;
    } cases[] = {
        {"cut.scpt", [](const std::string& data) { return data.substr(0, 4); }, kTextScript},
        {"headless.scpt", [](const std::string& data) { return data.substr(8, data.size() - 12); }, kNotAScript},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path damaged = CompiledScript(c.name, QStringLiteral("return 5"), "display dialog \"damaged\"");
        const std::string data = testsupport::ReadFileBytes(damaged);
        // Guards the size arithmetic of the second damage: size() is unsigned, so with fewer than
        // 12 bytes `data.size() - 12` would wrap to a huge count. Above 16, more than 4 bytes are
        // left.
        ASSERT_GT(data.size(), 16u);
        testsupport::WriteFileBytes(damaged, c.damage(data));
        // Confirms that the damage had the intended effect. Were the file still read as a compiled
        // script, the checks below would not test this case.
        EXPECT_EQ(GetScriptFileKind(CFileSpec(QUrl::fromLocalFile(Q(damaged)))), c.readsAs);
        EXPECT_TRUE(RecoveryPanelShows(Q(damaged)));

        AppKit::DocumentController* documents = shell->documents();
        // Counted anew in each round, since the document recovered in the round before is still
        // open.
        const qsizetype before = documents->documents().size();
        Recover([&](QFileDialog* panel) {
            panel->setDirectory(Q(scratch));
            auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(c.name));
            QTest::keyClick(name, Qt::Key_Return);
        });
        // Must stop the test when the count is wrong, because at(before) below needs that one new
        // document to exist.
        ASSERT_EQ(documents->documents().size(), before + 1);
        auto* document = qobject_cast<ScriptDocumentBase*>(documents->documents().at(before));
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->sourceString(), QStringLiteral("display dialog \"damaged\""));
        EXPECT_TRUE(document->isDocumentEdited());
    }
}

}  // namespace
