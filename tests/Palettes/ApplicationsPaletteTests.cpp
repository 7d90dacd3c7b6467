// The Applications palette over the real registry: known application bundles in a scratch
// folder, TextPad's real dictionary, the standard scripting additions, a real script window
// receiving pastes and drops, and the icon choice kept in the user defaults.
#include "PaletteFixture.h"

#include "Palettes/ApplicationsPaletteController.h"
#include "Palettes/Palettes.h"

#include "ScriptDocument/ScriptDocument.h"
#include "ScriptEditor/TLOSAScriptTextView.h"

#include "PellamKit/Application/PellamDocumentController.h"
#include "PellamKit/DictionaryViewer/ApplicationViewer.h"

#include "dictionary/SDEFCommandEntry.h"
#include "languages/ApplicationModel.h"

#include "../dictionary/TextPadProcess.h"
#include "support/ScratchFolder.h"

#include "AppKit/Pasteboard.h"
#include "Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>

using namespace palettetest;
using dictionarytest::TextPadProcess;
namespace fs = std::filesystem;

namespace {

fs::path MakeBundle(const fs::path& path, const std::string& type)
{
    fs::create_directories(path / "Contents/MacOS");
    testsupport::WriteFileBytes(path / "Contents/Info.plist",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>CFBundlePackageType</key><string>" + type + "</string>"
        "<key>CFBundleSignature</key><string>\?\?\?\?</string></dict></plist>\n");
    return path;
}

CFileSpec Spec(const fs::path& path)
{
    return CFileSpec(QUrl::fromLocalFile(QString::fromStdString(path.string())));
}

class ApplicationsPaletteTest : public PaletteTest {
protected:
    void SetUp() override
    {
        PaletteTest::SetUp();
        gApplicationModel.ScanOSAComponents();
        gApplicationModel.ForgetAllKnownApplications();
        const fs::path additions = fs::path(std::getenv("TRACELEAF_PLATFORM_ROOT")) / "System/Library/ScriptingAdditions";
        fs::create_directories(additions);
        std::error_code ignored;
        fs::copy(STANDARD_ADDITIONS_BUNDLE, additions / "StandardAdditions.osax",
                 fs::copy_options::recursive | fs::copy_options::skip_existing, ignored);
        ProgramInspector()->show();
        palette = ApplicationsPaletteController::inspector();
        ASSERT_NE(palette, nullptr);
        view = palette->applicationsView();
        model = view->applicationsModel();
    }
    void TearDown() override
    {
        gApplicationModel.ForgetAllKnownApplications();
        PaletteTest::TearDown();
    }

    QStringList TopNames() const
    {
        QStringList names;
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, 0).data().toString();
        return names;
    }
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
    QAction* MenuItem(QMenu* menu, const char* key) const
    {
        for (QAction* item : menu->actions())
            if (item->objectName() == QLatin1String(key))
                return item;
        return nullptr;
    }

    ApplicationsPaletteController* palette = nullptr;
    ApplicationsView* view = nullptr;
    ApplicationsModel* model = nullptr;
};

TEST_F(ApplicationsPaletteTest, ListsTheAdditionsFirstThenApplicationsAsTheFileBrowserSortsThem)
{
    EXPECT_EQ(TopNames(), QStringList{"Scripting Additions"});
    const fs::path folder = scratch / "apps";
    gApplicationModel.AddKnownApplications({Spec(MakeBundle(folder / "App 10.app", "APPL")),
                                            Spec(MakeBundle(folder / "app 9.app", "APPL")),
                                            Spec(MakeBundle(folder / "Beta.app", "APPL")),
                                            Spec(MakeBundle(folder / "Extra.osax", "osax"))});
    EXPECT_EQ(TopNames(), (QStringList{"Scripting Additions", "app 9", "App 10", "Beta"}));
    EXPECT_TRUE(model->index(2, 0).data(Qt::ToolTipRole).toString().endsWith(QStringLiteral("apps/App 10.app")));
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
        EXPECT_EQ(model->parent(suiteRow), application);
        ProxyBase* suiteItem = ApplicationsModel::proxy(suiteRow);
        EXPECT_GT(suiteItem->subNodeCount(), 0) << suiteItem->name().toStdString();
        // Asking again hands back the same items while the dictionary is the same.
        EXPECT_EQ(model->index(suite, 0, application).internalPointer(), suiteRow.internalPointer());
        // A suite acts on its application's file.
        EXPECT_EQ(suiteItem->fileSpec().GetPath(), textPad.Application().GetPath());
        EXPECT_TRUE(suiteItem->canForget());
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
    EXPECT_FALSE(item->hasFileSpec());
    EXPECT_GT(model->rowCount(additions), 0);
    view->setCurrentIndex(additions);
    QMenu* menu = view->menuForRow(additions);
    EXPECT_FALSE(MenuItem(menu, "ForgetApplication")->isEnabled());
    EXPECT_FALSE(MenuItem(menu, "RevealInFinder")->isEnabled());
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
    view->setCurrentIndex(command);
    palette->doOpenDictionary(palette->openDictionaryButton());
    ASSERT_EQ(PellamDocumentController::openDictionaries().size(), 1);
    ApplicationViewer* viewer = PellamDocumentController::openDictionaries().first();
    EXPECT_TRUE(viewer->window()->isVisible());
    const auto& shown = viewer->currentPage().mEntries;
    EXPECT_NE(std::find(shown.begin(), shown.end(), ApplicationsModel::proxy(command)->dictEntry()), shown.end());
}

TEST_F(ApplicationsPaletteTest, PasteTellOnAnApplicationWritesATellBlockIntoTheFrontScript)
{
    TextPadProcess textPad;
    gApplicationModel.AddKnownApplications({textPad.Application()});
    ScriptDocument* script = NewScript(QString());
    script->makeKeyAndOrderFront();
    view->setCurrentIndex(Row(QStringLiteral("TextPad")));
    ASSERT_TRUE(palette->pasteTellButton()->isEnabled());
    palette->doPasteTell(palette->pasteTellButton());
    EXPECT_EQ(script->sourceString(), QStringLiteral("tell application \"TextPad\"\n\t\nend tell\n"));
}

TEST_F(ApplicationsPaletteTest, DragsCarryTheFileTypesForApplicationsAndTheNameOtherwise)
{
    TextPadProcess textPad;
    gApplicationModel.AddKnownApplications({textPad.Application()});
    const QString path = QString::fromStdString(textPad.Application().GetPath());
    const struct {
        const char* row;
        QStringList types;
    } cases[] = {
        {"TextPad", {AppKit::FilenamesPboardType, QStringLiteral("kDictionaryPboardType")}},
        {"Scripting Additions", {AppKit::StringPboardType}},
    };
    for (const auto& c : cases) {
        AppKit::Pasteboard* board = AppKit::Pasteboard::withUniqueName();
        WriteApplicationsDrag({ApplicationsModel::proxy(Row(QString::fromLatin1(c.row)))}, board);
        EXPECT_EQ(board->types(), c.types) << c.row;
        if (c.types.size() == 2) {
            EXPECT_EQ(board->propertyListForType(AppKit::FilenamesPboardType).toStringList(), QStringList{path});
            EXPECT_EQ(board->propertyListForType(QStringLiteral("kDictionaryPboardType")).toStringList(), QStringList{path});
        } else {
            EXPECT_EQ(board->stringForType(AppKit::StringPboardType), QStringLiteral("Scripting Additions"));
        }
    }

    // The outline's own drag data dropped on a script's text view gives a tell block.
    ScriptDocument* script = NewScript(QString());
    script->makeKeyAndOrderFront();
    TLOSAScriptTextView* editor = script->sourceView();
    std::unique_ptr<QMimeData> mime(model->mimeData({Row(QStringLiteral("TextPad"))}));
    const QPoint point(editor->textContainerInset().x() + 1, 2);
    QDragEnterEvent enter(point, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor->viewport(), &enter);
    QDragMoveEvent move(point, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor->viewport(), &move);
    QDropEvent drop(QPointF(point), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor->viewport(), &drop);
    EXPECT_TRUE(script->sourceString().startsWith(QStringLiteral("tell application \"TextPad\""))) << script->sourceString().toStdString();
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
    MenuItem(view->menuForRow(Row(QStringLiteral("Beta"))), "ForgetAllApplications")->trigger();
    EXPECT_EQ(TopNames(), QStringList{"Scripting Additions"});
}

TEST_F(ApplicationsPaletteTest, HiddenIconsStayHiddenInANewOutline)
{
    view->setShowIcons(true);
    EXPECT_EQ(MenuItem(view->menuForRow(model->index(0, 0)), "HideIcons")->text(), QStringLiteral("Hide Icons"));
    EXPECT_FALSE(model->index(0, 0).data(Qt::DecorationRole).isNull());
    MenuItem(view->menuForRow(model->index(0, 0)), "HideIcons")->trigger();
    EXPECT_TRUE(model->index(0, 0).data(Qt::DecorationRole).isNull());
    EXPECT_EQ(MenuItem(view->menuForRow(model->index(0, 0)), "HideIcons")->text(), QStringLiteral("Show Icons"));
    ApplicationsView restarted;
    EXPECT_FALSE(restarted.showIcons());
    EXPECT_TRUE(restarted.applicationsModel()->index(0, 0).data(Qt::DecorationRole).isNull());
    view->setShowIcons(true);
}

}  // namespace
