// The application chooser and script recovery, driven through their real panels.
#include "PaletteFixture.h"

#include "Application/MainController.h"
#include "Application/ScriptRecovery.h"
#include "Application/SearchKnownAppsPanelController.h"

#include "support/ScratchFolder.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/COSAID.h"
#include "TCLClasses/CResFile.h"

#include "AppKit/DocumentController.h"
#include "Application/QVXApplication.h"
#include "Components/Components.h"
#include "Foundation/NotificationCenter.h"
#include "OSA/OSA.h"

#include <QApplication>
#include <QFileDialog>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace palettetest;
namespace fs = std::filesystem;

namespace {

// --- The chooser ---------------------------------------------------------------------------

class ChooserTest : public PaletteTest {
protected:
    QUrl App(const std::string& name)
    {
        const fs::path bundle = scratch / "Apps" / (name + ".app");
        fs::create_directories(bundle / "Contents/MacOS");
        return QUrl::fromLocalFile(QString::fromStdString(bundle.string()));
    }
    // Shows the chooser and, once it is up, does `work` with it.
    QList<QUrl> Choose(const QList<QUrl>& apps, const std::function<void(SearchKnownAppsPanelController&)>& work)
    {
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
    const QList<QUrl> apps{gamma, beta, alpha};

    QStringList names;
    QList<QUrl> chosen = Choose(apps, [&](SearchKnownAppsPanelController& chooser) {
        names = chooser.rowNames();
        // A double click flips the mark of its row.
        chooser.tableView()->setCurrentCell(1, 1);
        chooser.doubleclick();
        chooser.ok();
    });
    EXPECT_EQ(names, QStringList({"Alpha", "beta", "gamma"}));
    EXPECT_EQ(chosen, QList<QUrl>({alpha, gamma}));

    chosen = Choose(apps, [](SearchKnownAppsPanelController& chooser) {
        chooser.selectNone();
        chooser.ok();
    });
    EXPECT_TRUE(chosen.isEmpty());

    chosen = Choose(apps, [](SearchKnownAppsPanelController& chooser) {
        chooser.selectNone();
        chooser.selectAll();
        chooser.ok();
    });
    EXPECT_EQ(chosen, QList<QUrl>({alpha, beta, gamma}));

    chosen = Choose(apps, [](SearchKnownAppsPanelController& chooser) { chooser.cancel(); });
    EXPECT_TRUE(chosen.isEmpty());

    // Quitting while the chooser is up cancels it.
    chosen = Choose(apps, [](SearchKnownAppsPanelController&) {
        Foundation::NotificationCenter::defaultCenter().postNotificationName(QVXApplicationTerminatingNotification, nullptr);
    });
    EXPECT_TRUE(chosen.isEmpty());
}

TEST_F(ChooserTest, HomeAndEndScrollWithoutChangingTheSelection)
{
    QList<QUrl> apps;
    for (int i = 0; i < 60; ++i)
        apps << App("App " + std::to_string(100 + i));
    Choose(apps, [](SearchKnownAppsPanelController& chooser) {
        QTableWidget* table = chooser.tableView();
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
            COSAID script(component);
            const QByteArray utf8 = source.toUtf8();
            CAEDesc text;
            AECreateDesc(typeUTF8Text, utf8.constData(), utf8.size(), &text);
            script.Compile(&text, kOSAModeNull);
            script.StoreFile(file, kOSAModeNull);
        }
        CloseComponent(component);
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
        const fs::path inner = CompiledScript(name + "-main.scpt", QStringLiteral("return 1"), {});
        fs::rename(inner, scripts / "main.scpt");
        QByteArray utf16;
        for (QChar c : recovery)
            utf16 += char(c.unicode() >> 8), utf16 += char(c.unicode() & 0xFF);
        testsupport::WriteFileBytes(scripts / "main.recover.txt", utf16.toStdString());
        return scratch / name;
    }
    static QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }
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
    const fs::path damaged = scratch / "damaged.scpt";
    testsupport::WriteFileBytes(damaged, std::string("\xFA\xDE\xDE\xAD", 4));

    const struct {
        fs::path path;
        bool shown;
    } cases[] = {{withText, true}, {without, false}, {bundle, true}, {text, false}, {folder, true}, {damaged, false}};
    for (const auto& item : cases)
        EXPECT_EQ(RecoveryPanelShows(Q(item.path)), item.shown) << item.path;
    EXPECT_EQ(RecoveredScriptText(Q(withText)), QStringLiteral("display dialog \"saved\""));
    EXPECT_EQ(RecoveredScriptText(Q(bundle)), QStringLiteral("say \"kept\""));
    // Only the recovery panel is filtered.
    QObject otherPanel;
    EXPECT_TRUE(shell->controller()->panelShouldShowFilename(&otherPanel, Q(text)));
}

}  // namespace
