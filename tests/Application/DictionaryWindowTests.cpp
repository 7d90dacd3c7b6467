// The document controller's decisions over real files, and dictionary windows of real
// applications and additions: the sample application TextPad and StandardAdditions.osax, both
// built in the tree and copied into the test's scratch folder.
#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/Exceptions.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Toolbar.h"
#include "AppKit/Window.h"
#include "Application/TLDocumentController.h"
#include "Foundation/Bundle.h"
#include "MacToolboxLib/CFileSpec.h"
#include "PellamKit/Application/PellamDocumentController.h"
#include "PellamKit/DictionaryViewer/ApplicationViewer.h"
#include "BrowserView.h"
#include "CBrowserAEDescItem.h"
#include "ValueView.h"
#include "services/OSALock.h"
#include "services/COSAComponent.h"
#include "support/ScratchFolder.h"
#include "storage/ScriptFileKind.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QFile>
#include <QAbstractButton>
#include <QScreen>
#include <QToolBar>
#include <QUrl>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const std::string kTrailer("\x00\x00\x00\x00" "ascr" "\xFA\xDE\xDE\xAD", 12);

void Write(const fs::path& path, const std::string& bytes)
{
    testsupport::WriteFileBytes(path, bytes);
}

// A bundle with Contents/Info.plist of the given package type and creator.
fs::path MakeBundle(const fs::path& path, const char* type, const char* creator)
{
    Write(path / "Contents/Info.plist",
          std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                      "<key>CFBundlePackageType</key><string>") +
              type + "</string><key>CFBundleSignature</key><string>" + creator +
              "</string><key>CFBundleExecutable</key><string>x</string></dict></plist>\n");
    Write(path / "Contents/PkgInfo", std::string(type) + creator);
    return path;
}

CFileSpec Spec(const fs::path& path)
{
    return CFileSpec(QUrl::fromLocalFile(QString::fromStdString(path.string())));
}

// Every row's text of the window's column browser, depth first.
QStringList AllRows(DictionaryViewer* viewer, const QModelIndex& parent = QModelIndex())
{
    DictionaryBrowserModel* model = viewer->browserView()->browserModel();
    QStringList rows;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        rows << index.data().toString() << AllRows(viewer, index);
    }
    return rows;
}

class DictionaryWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!AppKit::App())
            new AppKit::Application(qApp);
        const fs::path root = testsupport::ScratchRoot() / "platform-root";
        fs::create_directories(root / "System/Library/Components");
        fs::create_directories(root / "System/Library/ScriptingAdditions");
        std::error_code ignored;
        fs::copy(APPLESCRIPT_COMPONENT_BUNDLE, root / "System/Library/Components/AppleScript.component",
                 fs::copy_options::recursive | fs::copy_options::skip_existing, ignored);
        fs::copy(STANDARD_ADDITIONS_BUNDLE, root / "System/Library/ScriptingAdditions/StandardAdditions.osax",
                 fs::copy_options::recursive | fs::copy_options::skip_existing, ignored);
    }

    void SetUp() override
    {
        // The program's declared document types.
        controller.loadDocumentTypes(Foundation::Bundle::BundleWithPath(QStringLiteral(TRACELEAF_APP_BUNDLE))->InfoDictionary());
        folder = testsupport::MakeScratchFolder("dictionaries");
        fs::copy(TEXTPAD_BUNDLE, folder / "TextPad.app", fs::copy_options::recursive);
        fs::copy(STANDARD_ADDITIONS_BUNDLE, folder / "StandardAdditions.osax", fs::copy_options::recursive);
        AppKit::Alert::setTestHook([this](AppKit::Alert& alert) -> std::optional<int> {
            alerts << alert.messageText();
            return alert.buttonReturnCodes().value(0);
        });
    }

    void TearDown() override
    {
        const QList<ApplicationViewer*> open = PellamDocumentController::openDictionaries();
        for (ApplicationViewer* viewer : open)
            viewer->window()->close();
        QApplication::processEvents();
        AppKit::Alert::setTestHook({});
    }

    fs::path folder;
    QStringList alerts;
    PellamDocumentController controller;
};

}  // namespace

TEST(DocumentTypes, UndeclaredFilesAreScriptsOrApplications)
{
    const fs::path folder = testsupport::MakeScratchFolder("types");
    Write(folder / "notes", "tell application \"TextPad\" to activate\n");
    Write(folder / "Compiled", "FasdUAS compiled bytes" + kTrailer);
    Write(folder / "Trailer only", kTrailer.substr(8));  // four bytes: too short to be a script
    MakeBundle(folder / "Droplet.app", "APPL", "dplt");
    MakeBundle(folder / "Applet.app", "APPL", "????");
    Write(folder / "Applet.app/Contents/Resources/Scripts/main.scpt", "script" + kTrailer);
    MakeBundle(folder / "Broken Applet.app", "APPL", "????");
    Write(folder / "Broken Applet.app/Contents/Resources/Scripts/main.scpt", "not a stored script");
    MakeBundle(folder / "Framework.framework", "FMWK", "????");
    fs::copy(TEXTPAD_BUNDLE, folder / "TextPad.app", fs::copy_options::recursive);
    fs::copy(STANDARD_ADDITIONS_BUNDLE, folder / "StandardAdditions.osax", fs::copy_options::recursive);
    Write(folder / "Locked", "secret");
    fs::permissions(folder / "Locked", fs::perms::none);

    struct Case {
        const char* name;
        const char* type;
    };
    const Case cases[] = {
        {"notes", "Script"},                        // plain text, no type: offered to the script document
        {"Compiled", "Script"},                     // data fork ends with the stored-script trailer
        {"Trailer only", "Script"},                 // neither script nor application: a script
        {"Droplet.app", "Script"},                  // 'APPL' of creator 'dplt'
        {"Applet.app", "Script"},                   // a bundle whose main script is a stored script
        {"Broken Applet.app", "Application"},       // 'APPL' whose main.scpt is no stored script
        {"TextPad.app", "Application"},             // an application without a script
        {"StandardAdditions.osax", "Application"},  // 'osax'
        {"Framework.framework", "Application"},     // 'FMWK'
        {"Locked", "Script"},                       // unreadable contents: the script document reports it
    };
    for (const Case& test : cases)
        EXPECT_EQ(TypeOfUndeclaredFile(Spec(folder / test.name)), QString::fromLatin1(test.type)) << test.name;

    EXPECT_TRUE(IsDataForkScript(Spec(folder / "Compiled")));
    EXPECT_FALSE(IsDataForkScript(Spec(folder / "Trailer only")));
    EXPECT_FALSE(IsDataForkScript(Spec(folder / "Locked")));
    EXPECT_TRUE(GetBundleMainScript(Spec(folder / "Applet.app")));
    EXPECT_FALSE(GetBundleMainScript(Spec(folder / "Compiled")));
    EXPECT_FALSE(HasScriptResource(Spec(folder / "notes")));
    EXPECT_FALSE(HasAppletScriptResources(Spec(folder / "TextPad.app")));
    EXPECT_FALSE(GetAppletResourceKind(Spec(folder / "TextPad.app")));
    fs::permissions(folder / "Locked", fs::perms::owner_all);
}

TEST_F(DictionaryWindows, AnApplicationsDictionaryOpensOnceInItsBrowser)
{
    const CFileSpec textPad = Spec(folder / "TextPad.app");
    ApplicationViewer* viewer = controller.openDictionaryFromFileSpec(textPad, true);
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("; ").toStdString();
    EXPECT_TRUE(viewer->window()->isVisible());
    EXPECT_EQ(viewer->window()->windowTitle(), QStringLiteral("TextPad"));
    EXPECT_EQ(viewer->fileName(), QString::fromStdString((folder / "TextPad.app").string()));
    const QStringList rows = AllRows(viewer);
    for (const char* expected : {"Suites", "Commands", "Classes", "document"})
        EXPECT_TRUE(rows.contains(QString::fromLatin1(expected))) << expected << ": " << rows.join(", ").toStdString();

    // Opening again shows the same window; the list holds it once.
    EXPECT_EQ(controller.openDictionaryFromFileSpec(textPad, true), viewer);
    EXPECT_EQ(controller.dictionaryForFileSpec(textPad), viewer);
    EXPECT_EQ(PellamDocumentController::openDictionaries().size(), 1);
    // A duplicate is a second window; closing the first forgets exactly that one.
    ApplicationViewer* second = controller.newDictionaryFromFileSpec(textPad, true, true);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(PellamDocumentController::openDictionaries().size(), 2);
    viewer->window()->close();
    QApplication::processEvents();
    EXPECT_EQ(PellamDocumentController::openDictionaries(), (QList<ApplicationViewer*>{second}));
    EXPECT_EQ(controller.dictionaryForFileSpec(textPad), second);
}

TEST_F(DictionaryWindows, AScriptingAdditionOpensByURLAndPathsCompareAsStrings)
{
    const QString path = QString::fromStdString((folder / "StandardAdditions.osax").string());
    QString error = QStringLiteral("untouched");
    EXPECT_EQ(controller.typeForContentsOfURL(QUrl::fromLocalFile(path), nullptr), QStringLiteral("Scripting Addition"));
    EXPECT_EQ(controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), false, &error), nullptr);
    EXPECT_TRUE(error.isEmpty());
    ASSERT_EQ(PellamDocumentController::openDictionaries().size(), 1);
    ApplicationViewer* viewer = PellamDocumentController::openDictionaries().first();
    EXPECT_TRUE(viewer->window()->isVisible());
    EXPECT_EQ(viewer->fileName(), path);
    EXPECT_EQ(viewer->window()->windowTitle(), QStringLiteral("StandardAdditions"));
    const QStringList rows = AllRows(viewer);
    EXPECT_TRUE(rows.contains(QStringLiteral("display dialog"))) << rows.join(", ").toStdString();

    EXPECT_EQ(controller.openDictionaryFromPath(path, true), viewer);
    // Another spelling of the same item is another window.
    const QString other = QString::fromStdString((folder / "." / "StandardAdditions.osax").string());
    ApplicationViewer* second = controller.openDictionaryFromPath(other, true);
    EXPECT_NE(second, viewer);
    EXPECT_EQ(PellamDocumentController::openDictionaries().size(), 2);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("; ").toStdString();
}

TEST_F(DictionaryWindows, AnUnreadableDictionaryAlertsAndOpensNothing)
{
    Write(folder / "Damaged.sdef", "<dictionary><suite name=\"broken\"");
    const CFileSpec damaged = Spec(folder / "Damaged.sdef");
    EXPECT_EQ(controller.openDictionaryFromFileSpec(damaged, true), nullptr);
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_TRUE(PellamDocumentController::openDictionaries().isEmpty());

    // By path the failure ends the command silently, after the loader's alert.
    const QString path = QString::fromStdString((folder / "Damaged.sdef").string());
    try {
        controller.openDictionaryFromPath(path, true);
        ADD_FAILURE() << "no exception";
    } catch (const AppKit::Exception& exception) {
        EXPECT_EQ(exception.name(), QStringLiteral("NSAppKitIgnoredException"));
    }
    EXPECT_EQ(alerts.size(), 2);
    EXPECT_TRUE(PellamDocumentController::openDictionaries().isEmpty());
}

TEST_F(DictionaryWindows, TheScriptControllerAsksTheDeclaredTypesFirstThenTheFile)
{
    TLDocumentController scripts;
    scripts.loadDocumentTypes(Foundation::Bundle::BundleWithPath(QStringLiteral(TRACELEAF_APP_BUNDLE))->InfoDictionary());
    Write(folder / "Notes.scpt", "not really compiled");  // declared by its extension: never examined
    Write(folder / "Compiled", "FasdUAS" + kTrailer);
    auto type = [&](const char* name) {
        return scripts.typeForContentsOfURL(QUrl::fromLocalFile(QString::fromStdString((folder / name).string())), nullptr);
    };
    EXPECT_EQ(type("Notes.scpt"), QStringLiteral("Script"));
    EXPECT_EQ(type("Compiled"), QStringLiteral("Script"));
    EXPECT_EQ(type("TextPad.app"), QStringLiteral("Application"));
    EXPECT_EQ(type("StandardAdditions.osax"), QStringLiteral("Scripting Addition"));
    QString error;
    EXPECT_TRUE(scripts.typeForContentsOfURL(QUrl::fromLocalFile(QString::fromStdString((folder / "Gone").string())), &error)
                    .isEmpty());
    EXPECT_FALSE(error.isEmpty());

    // An application opened like a document shows its dictionary.
    error = QStringLiteral("untouched");
    EXPECT_EQ(scripts.openDocumentWithContentsOfURL(
                  QUrl::fromLocalFile(QString::fromStdString((folder / "TextPad.app").string())), true, &error),
              nullptr);
    EXPECT_TRUE(error.isEmpty());
    ASSERT_EQ(PellamDocumentController::openDictionaries().size(), 1);
    EXPECT_EQ(PellamDocumentController::openDictionaries().first()->window()->windowTitle(), QStringLiteral("TextPad"));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("; ").toStdString();
}

TEST_F(DictionaryWindows, TheScriptingAdditionsHaveOneWindowOfTheirOwn)
{
    EXPECT_FALSE(ScriptingAdditionsViewer::hasScriptingAdditionsViewer());
    ScriptingAdditionsViewer* viewer = ScriptingAdditionsViewer::scriptingAdditionsViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(ScriptingAdditionsViewer::hasScriptingAdditionsViewer());
    EXPECT_EQ(ScriptingAdditionsViewer::scriptingAdditionsViewer(), viewer);
    viewer->showWindow();
    EXPECT_TRUE(viewer->window()->isVisible());
    const QStringList rows = AllRows(viewer);
    EXPECT_TRUE(rows.contains(QStringLiteral("display dialog"))) << rows.join(", ").toStdString();
    // It is no dictionary window of the controller's list.
    EXPECT_TRUE(PellamDocumentController::openDictionaries().isEmpty());
    viewer->window()->hide();
}

// The Diagram button of an application's dictionary window is on the toolbar itself at the
// window's first width, not under the toolbar's overflow chevron (on a screen too narrow for the
// whole toolbar the window takes the screen's width), and on; a dictionary with no application
// class to draw turns it off. Clicked, it sends its command once.
TEST_F(DictionaryWindows, TheDiagramButtonShowsAtTheFirstWidthAndIsOffWithoutAnApplicationClass)
{
    struct Case {
        const char* file;
        bool enabled;
    };
    // A dictionary of one suite with a class and a command, and no application class.
    Write(folder / "Plain.sdef",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<dictionary title=\"Plain\"><suite name=\"Plain Suite\" code=\"plai\">"
          "<class name=\"thing\" code=\"thng\" plural=\"things\"><property name=\"size\" code=\"ssiz\" type=\"integer\"/></class>"
          "<command name=\"poke\" code=\"plaipoke\"/></suite></dictionary>\n");
    for (const Case& test : {Case{"TextPad.app", true}, Case{"Plain.sdef", false}}) {
        SCOPED_TRACE(test.file);
        ApplicationViewer* viewer = controller.openDictionaryFromFileSpec(Spec(folder / test.file), true);
        ASSERT_NE(viewer, nullptr);
        QWidget* window = viewer->window();
        ASSERT_TRUE(window->isVisible());
        AppKit::Toolbar* toolbar = viewer->toolbar();
        toolbar->validateVisibleItems();
        AppKit::ToolbarItem* diagram = nullptr;
        for (AppKit::ToolbarItem* item : toolbar->items())
            if (item->identifier() == QLatin1String("dictionaryToolbar.toggleDiagram"))
                diagram = item;
        ASSERT_NE(diagram, nullptr) << "no Diagram item in the default toolbar";
        EXPECT_EQ(diagram->isEnabled(), test.enabled);
        // Laid out at the window's size: a button the bar has no room for is hidden and
        // listed behind the chevron instead.
        QApplication::processEvents();
        QWidget* button = toolbar->bar()->widgetForAction(diagram->barAction());
        ASSERT_NE(button, nullptr);
        // The window is as wide as its toolbar wants (titled as validation titles the items),
        // as far as the screen allows.
        const int room = window->screen()->availableGeometry().width();
        const int wanted = toolbar->bar()->sizeHint().width();
        if (wanted <= room) {
            EXPECT_TRUE(button->isVisible()) << "Diagram is behind the chevron at a width of " << window->width();
            EXPECT_TRUE(toolbar->bar()->rect().contains(button->geometry())) << window->width();
        } else {
            EXPECT_EQ(window->frameGeometry().width(), room) << "the toolbar wants " << wanted;
        }
        // It has its picture, one to open the diagrams and another to close them.
        auto picture = [&] { return diagram->image().pixmap(QSize(32, 32)).toImage(); };
        const QImage toOpen = picture();
        EXPECT_FALSE(toOpen.isNull()) << "the Diagram item shows no picture";
        // Clicked, it opens the diagrams once (a second run would close them again).
        if (test.enabled) {
            ASSERT_NE(qobject_cast<QAbstractButton*>(button), nullptr);
            qobject_cast<QAbstractButton*>(button)->click();
            EXPECT_TRUE(viewer->diagramVisible());
            toolbar->validateVisibleItems();
            EXPECT_FALSE(picture().isNull());
            EXPECT_NE(picture(), toOpen) << "the item to close the diagrams looks like the one to open them";
        }
        window->close();
        QApplication::processEvents();
    }
}

// "Show Definition" in a value view's action menu opens the window of the dictionary that
// defines the value's type, on that type's page, through the openers the program installs
// when it starts (the value views lie below the dictionary viewer): the scripting additions
// define the record type "dialog reply". A type no dictionary window can show (a date: the
// additions do not define it) beeps and opens no window.
TEST_F(DictionaryWindows, ShowDefinitionInAValueViewOpensTheTypesPageOrBeeps)
{
    // The program's built-in types (a date among them) join every dictionary, as in the
    // program, which finds them in its bundle.
    const std::shared_ptr<Foundation::Bundle> testBundle = Foundation::Bundle::MainBundle();
    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QStringLiteral(TRACELEAF_APP_BUNDLE)));
    InstallScriptingAdditionsFactory();
    PellamDocumentController::installDictionaryWindowOpeners();
    struct Case {
        const char* name;
        DescType type;
        const char* page;  // null: a beep, no window
    } cases[] = {
        {"dialog reply", FOUR_CHAR_CODE("askr"), "dialog reply"},
        {"date", typeLongDateTime, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValueView view;
        CAEDesc value;
        if (c.type == typeLongDateTime) {
            const SInt64 seconds = 3900000000LL;
            value.Set(typeLongDateTime, &seconds, sizeof seconds);
        } else {
            value.Set(typeType, &c.type, sizeof c.type);
        }
        view.setAEDescValue(value, GetAppleScriptComponent());
        QMenu* menu = view.actionMenu();
        AppKit::MainMenu::validateMenu(menu);
        QAction* definition = nullptr;
        for (QAction* action : menu->actions())
            if (auto* item = qobject_cast<AppKit::MenuItem*>(action); item && item->action() == "doShowDefinition:")
                definition = action;
        ASSERT_NE(definition, nullptr);
        ASSERT_TRUE(definition->isEnabled()) << definition->text().toStdString();
        const int beeps = AppKit::App()->beepCount();
        definition->trigger();

        if (!c.page) {
            EXPECT_EQ(AppKit::App()->beepCount(), beeps + 1);
            EXPECT_FALSE(ScriptingAdditionsViewer::hasScriptingAdditionsViewer()
                         && ScriptingAdditionsViewer::scriptingAdditionsViewer()->window()->isVisible());
            view.clear();
            continue;
        }
        EXPECT_EQ(AppKit::App()->beepCount(), beeps);
        ASSERT_TRUE(ScriptingAdditionsViewer::hasScriptingAdditionsViewer());
        ScriptingAdditionsViewer* viewer = ScriptingAdditionsViewer::scriptingAdditionsViewer();
        EXPECT_TRUE(viewer->window()->isVisible());
        const auto& shown = viewer->currentPage().mEntries;
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(QString::fromStdU16String(shown.front()->mName), QString::fromUtf8(c.page));
        view.clear();
        viewer->window()->close();
        QApplication::processEvents();
    }
    Foundation::Bundle::SetMainBundle(testBundle);
}

// The same from a row of a value outline, as the variables pane's row menu asks: a date row
// beeps, and no window opens.
TEST_F(DictionaryWindows, ShowDefinitionOfADateRowBeeps)
{
    const std::shared_ptr<Foundation::Bundle> testBundle = Foundation::Bundle::MainBundle();
    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QStringLiteral(TRACELEAF_APP_BUNDLE)));
    InstallScriptingAdditionsFactory();
    PellamDocumentController::installDictionaryWindowOpeners();
    BrowserView outline;
    CAEDesc list;
    ASSERT_EQ(AECreateList(nullptr, 0, false, &list), noErr);
    const SInt64 seconds = 3900000000LL;
    ASSERT_EQ(AEPutPtr(&list, 0, typeLongDateTime, &seconds, sizeof seconds), noErr);
    CBrowserAbstractItem* date = nullptr;
    {
        SOSAThreadLocker scripting;
        auto* root = new CBrowserAEDescItem(&outline, static_cast<AEDesc&>(list), true, 0);
        outline.setRootItem(root);
        root->SetExpanded(true, false);
        ASSERT_EQ(root->GetSubItems().size(), 1u);
        date = root->GetSubItems().front();
    }
    outline.setCurrentIndex(outline.indexForItem(date));
    ASSERT_EQ(outline.selectedBrowserItem(), date);
    const int beeps = AppKit::App()->beepCount();
    outline.doShowDefinition(nullptr);
    EXPECT_EQ(AppKit::App()->beepCount(), beeps + 1);
    EXPECT_FALSE(ScriptingAdditionsViewer::hasScriptingAdditionsViewer()
                 && ScriptingAdditionsViewer::scriptingAdditionsViewer()->window()->isVisible());
    outline.setRootItem(nullptr);
    Foundation::Bundle::SetMainBundle(testBundle);
}
