// The dictionary window's two modes over the running sample application TextPad: Explorer
// shows the application's live objects, a page brings the dictionary back, and a plain sdef
// file offers no Explorer at all.
#include "ViewerTestSupport.h"
#include "support/ComponentBundles.h"

#include "TextPadProcess.h"

#include "CBrowserAbstractItem.h"
#include "explorer/ExplorerView.h"
#include "AppKit/MainMenu.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"
#include "Foundation/UserDefaults.h"
#include "PellamKit/DictionaryViewer/ApplicationViewer.h"
#include "languages/ApplicationModel.h"
#include "services/OSALock.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace viewertest;
using dictionarytest::RunMainLoopUntil;
using dictionarytest::TextPadProcess;

namespace {

void InstallAppleScript()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    testsupport::InstallComponentBundles();
    gApplicationModel.ScanOSAComponents();
}

QStringList TopTitles(ExplorerView* view)
{
    QStringList titles;
    CBrowserAbstractItem* root = view->rootItem();
    if (!root)
        return titles;
    SOSAThreadLocker scripting;
    ItemLock lock(root->GetMutex());
    for (CBrowserAbstractItem* child : root->CBrowserAbstractItem::GetSubItems())
        titles << QString::fromStdU16String(child->GetTitle());
    return titles;
}

// The program's bundle and scripting set up as at its start, and TextPad running.
void StartWithTextPad(TextPadProcess& textPad)
{
    UseProgramBundle();
    Foundation::SetMainThread();
    InitOSALock();
    InstallAppleScript();
    RecordAlerts();
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
}

}  // namespace

TEST(ExplorerMode, TheRunningApplicationsObjectsAndBackToThePage)
{
    TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(StartWithTextPad(textPad));

    QPointer<ApplicationViewer> viewer = ApplicationViewer::withContentsOfFileSpec(textPad.Application());
    ASSERT_NE(viewer, nullptr);
    viewer->showWindow(nullptr);
    ASSERT_TRUE(viewer->isLaunchable());
    ASSERT_TRUE(viewer->canShowExplorer());
    EXPECT_TRUE(viewer->modeControl()->button(1)->isEnabled());
    EXPECT_TRUE(viewer->showingDictionary());
    EXPECT_EQ(viewer->explorerView()->rootItem(), nullptr) << "the tree is made at the first switch";

    viewer->modeControl()->button(1)->click();
    EXPECT_TRUE(viewer->showingExplorer());
    ASSERT_NE(viewer->explorerView()->rootItem(), nullptr);
    EXPECT_TRUE(RunMainLoopUntil([&] { return TopTitles(viewer->explorerView()).contains(QStringLiteral("documents")); }))
        << TopTitles(viewer->explorerView()).join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(viewer->backButton()->isEnabled());

    // A page, from a link or a search, shows the dictionary again; the tree stays.
    CBrowserAbstractItem* root = viewer->explorerView()->rootItem();
    viewer->showDocumentationForEntry(viewer->dictionary()->FindClassByName(u"document"));
    RunMainLoopUntil([&] { return !viewer->webView()->isLoading(); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(viewer->showingDictionary());
    EXPECT_TRUE(viewer->modeControl()->button(0)->isChecked());
    viewer->setShowingDictionary(false);
    EXPECT_EQ(viewer->explorerView()->rootItem(), root);

    viewer->window()->close();
    QCoreApplication::processEvents();
    delete viewer.data();
    textPad.End();
}

// The field below the explorer shows the row the user clicks as script text, and nothing
// while no row is selected.
TEST(ExplorerMode, TheSelectedRowsSpecifierShowsAsScriptText)
{
    TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(StartWithTextPad(textPad));
    QPointer<ApplicationViewer> viewer = ApplicationViewer::withContentsOfFileSpec(textPad.Application());
    ASSERT_NE(viewer, nullptr);
    viewer->showWindow(nullptr);
    QLineEdit* field = viewer->explorerObjectSpecField();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->text().isEmpty());

    viewer->modeControl()->button(1)->click();
    ExplorerView* explorer = viewer->explorerView();
    ASSERT_TRUE(RunMainLoopUntil([&] { return TopTitles(explorer).contains(QStringLiteral("documents")); }));
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(field->text().isEmpty()) << "no row is selected yet";

    // The user clicks the documents row.
    // The row shows once the view has taken it from the worker's rows.
    QModelIndex documents;
    RunMainLoopUntil([&] {
        SOSAThreadLocker scripting;
        CBrowserAbstractItem* root = explorer->rootItem();
        ItemLock lock(root->GetMutex());
        for (CBrowserAbstractItem* child : root->CBrowserAbstractItem::GetSubItems())
            if (child->GetTitle() == u"documents")
                documents = explorer->indexForItem(child);
        return documents.isValid();
    });
    ASSERT_TRUE(documents.isValid());
    explorer->scrollTo(documents);
    QTest::mouseClick(explorer->viewport(), Qt::LeftButton, {}, explorer->visualRect(documents).center());
    EXPECT_TRUE(RunMainLoopUntil([&] { return !field->text().isEmpty(); }));
    EXPECT_EQ(field->text().toStdString(), "every document of application \"TextPad\"");

    // The row's own pop-up makes it another element form: the field follows the row's object,
    // though the selection stays on the same row.
    CBrowserAbstractItem* documentsRow = explorer->selectedBrowserItem();
    ASSERT_NE(documentsRow, nullptr);
    for (const auto& form : {std::pair{"doLastElement:", "last document of application \"TextPad\""},
                             std::pair{"doEveryElement:", "every document of application \"TextPad\""}}) {
        const char* action = form.first;
        const std::string expected = form.second;
        std::unique_ptr<QMenu> elements(explorer->elementsMenuForItem(documentsRow));
        ASSERT_NE(elements, nullptr);
        emit elements->aboutToShow();
        AppKit::MenuItem* chosen = nullptr;
        for (QAction* entry : elements->actions())
            if (auto* item = qobject_cast<AppKit::MenuItem*>(entry); item && item->action() == QLatin1String(action))
                chosen = item;
        ASSERT_NE(chosen, nullptr) << action;
        chosen->trigger();
        EXPECT_TRUE(RunMainLoopUntil([&] { return field->text().toStdString() == expected; }))
            << action << ": " << field->text().toStdString();
        EXPECT_EQ(explorer->selectedBrowserItem(), documentsRow);
    }

    // Without a selection the field is empty again.
    explorer->clearSelection();
    EXPECT_TRUE(field->text().isEmpty());

    viewer->window()->close();
    QCoreApplication::processEvents();
    delete viewer.data();
    textPad.End();
}

TEST(ExplorerMode, TheSettingToOpenInTheExplorerOutlastsTheFirstPage)
{
    TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(StartWithTextPad(textPad));
    Foundation::UserDefaults& defaults = Foundation::UserDefaults::standardUserDefaults();
    defaults.setInteger(QStringLiteral("kPrefDictMode.5"), 1);

    // The window opens on the explorer, and the dictionary's own page, loaded behind it,
    // leaves it there.
    QPointer<ApplicationViewer> viewer = ApplicationViewer::withContentsOfFileSpec(textPad.Application());
    ASSERT_NE(viewer, nullptr);
    viewer->showWindow(nullptr);
    EXPECT_TRUE(viewer->showingExplorer());
    RunMainLoopUntil([&] { return !viewer->webView()->isLoading(); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(viewer->showingExplorer());
    EXPECT_TRUE(viewer->modeControl()->button(1)->isChecked());

    // A page the user asks for still brings the dictionary back.
    viewer->showDocumentationForEntry(viewer->dictionary()->FindClassByName(u"document"));
    RunMainLoopUntil([&] { return !viewer->webView()->isLoading(); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(viewer->showingDictionary());

    defaults.removeObjectForKey(QStringLiteral("kPrefDictMode.5"));
    viewer->window()->close();
    QCoreApplication::processEvents();
    delete viewer.data();
    textPad.End();
}

TEST(ExplorerMode, APlainSdefFileHasNoExplorerWhateverTheSettingsSay)
{
    UseProgramBundle();
    Foundation::UserDefaults& defaults = Foundation::UserDefaults::standardUserDefaults();
    defaults.setInteger(QStringLiteral("kPrefDictMode.5"), 1);
    QPointer<ApplicationViewer> viewer = ApplicationViewer::withContentsOfFile(QStringLiteral(TEXTPAD_SDEF));
    ASSERT_NE(viewer, nullptr);
    EXPECT_FALSE(viewer->isLaunchable());
    EXPECT_FALSE(viewer->canShowExplorer());
    EXPECT_FALSE(viewer->modeControl()->button(1)->isEnabled());
    EXPECT_TRUE(viewer->showingDictionary());
    viewer->doShowExplorer();
    EXPECT_TRUE(viewer->showingDictionary());
    EXPECT_EQ(viewer->explorerView()->rootItem(), nullptr);

    // The drawer's state comes back with the next window.
    viewer->showWindow(nullptr);
    viewer->setDiagramVisible(true);
    viewer->setShowingContainment(false);
    viewer->window()->close();
    QCoreApplication::processEvents();
    delete viewer.data();
    defaults.removeObjectForKey(QStringLiteral("kPrefDictMode.5"));
    viewer = ApplicationViewer::withContentsOfFile(QStringLiteral(TEXTPAD_SDEF));
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->diagramVisible());
    EXPECT_FALSE(viewer->showingContainment());
    EXPECT_EQ(viewer->inheritanceView()->diagramView()->rootClass(), viewer->dictionary()->GetApplicationClass());
    viewer->window()->close();
    QCoreApplication::processEvents();
    delete viewer.data();
}
