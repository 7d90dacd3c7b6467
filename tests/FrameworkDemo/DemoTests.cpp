// The framework demo as a user meets it: a window per family of views, one with a sheet; Page
// Setup and Print (to a PDF file) on the document's window; Quit asks to save the document.
#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/DocumentController.h"
#include "AppKit/Sheets.h"
#include "AppKit/Window.h"
#include "Application/QVXApplication.h"
#include "DemoController.h"
#include "Foundation/Bundle.h"
#include "DemoDocument.h"
#include "Views/QVXExcelTabView/QVXExcelTabView.h"
#include "Views/QVXExcelTabView/QVXExcelTabsView.h"
#include "Views/BarViews/QVXSmallSplitView.h"
#include "Views/QVXSourceList/QVXSourceListButton.h"
#include "Views/QVXSourceList/QVXSourceListResizeView.h"
#include "Views/QVXSourceList/QVXSourceListView.h"
#include "Views/SmallViews/QVXApplicationBadgeView.h"
#include "Views/SmallViews/QVXPlacardView.h"
#include "support/ScratchFolder.h"

#include <QApplication>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The application as the demo's main function makes it, launched.
class DemoLaunch : public testing::Test {
protected:
    // Calls the launch steps by hand and in order, because the tests never run the application's
    // own event loop. If an ASSERT fails here the test body is skipped, but TearDown() still runs.
    void SetUp() override
    {
        // The program's bundle, whose debugging component the controller's start-up installs.
        Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QStringLiteral(TRACELEAF_APP_BUNDLE)));
        application = std::make_unique<QVXApplication>();
        // A plain pointer that TearDown() never deletes; the application is passed to it here.
        documents = new AppKit::DocumentController(application.get());
        application->setDocumentController(documents);
        controller = std::make_unique<DemoController>(QString());
        controller->awakeFromNib();
        application->setDelegate(controller.get());
        controller->applicationWillFinishLaunching(application.get());
        controller->applicationDidFinishLaunching(application.get());
        QCoreApplication::processEvents();
        // Checked before first() is called, which needs a list that is not empty.
        ASSERT_EQ(documents->documents().size(), 1);
        document = qobject_cast<DemoDocument*>(documents->documents().first());
        ASSERT_NE(document, nullptr);
        director = qobject_cast<DemoDocumentDirector*>(document->windowControllers().first());
        ASSERT_NE(director, nullptr);
    }

    // The order matters: the delegate is unset, documents are closed, windows deleted, and only
    // then do the controller and the application go. The documents are walked in a copy of the
    // list, since closing one may change the original.
    void TearDown() override
    {
        application->setDelegate(nullptr);
        // A document still open is closed unsaved, as its window goes.
        for (AppKit::Document* open : QList<AppKit::Document*>(documents->documents()))
            open->close();
        // Carries out pending deleteLater() calls at once, so windows already on their way out are
        // not gathered below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Sheets go with their windows: hold every window weakly while deleting. The shared
        // main menu stays for the next test.
        QList<QPointer<QWidget>> windows;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<AppKit::Window*>(window))
                windows << window;
        // Deleting one window can take another with it; its QPointer is then null, and deleting
        // null does nothing.
        for (const QPointer<QWidget>& window : windows)
            delete window.data();
        controller.reset();
        application.reset();
    }

    // Searches the children of each top-level widget for a view of this type and returns the first
    // whose window is visible, or null. The view's own visibility is not looked at, and a window
    // that is itself a View is not matched.
    template <typename View>
    static View* shownView()
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* view = window->findChild<View*>(); view && window->isVisible())
                return view;
        }
        return nullptr;
    }

    std::unique_ptr<QVXApplication> application;
    AppKit::DocumentController* documents = nullptr;
    std::unique_ptr<DemoController> controller;
    DemoDocument* document = nullptr;
    DemoDocumentDirector* director = nullptr;
};

TEST_F(DemoLaunch, ShowsAWindowPerViewOneWithASheet)
{
    auto* tabs = shownView<QVXExcelTabView>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->numberOfTabViewItems(), 3);
    // All three tabs must draw the plain close button, not just the selected one.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tabs->excelTabs()->closableForSegment(i), QVXExcelTabsView::ClosablePlain);
    auto* list = shownView<QVXSourceListView>();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->itemIsSourceGroup(list->model()->index(0, 0)));
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 1);
    EXPECT_NE(shownView<QVXPlacardView>(), nullptr);

    // The views no window of the program holds, where a user can try them: the badge beside a
    // list in a small split view, the list's buttons and its resize handle.
    EXPECT_NE(shownView<QVXApplicationBadgeView>(), nullptr);
    auto* split = shownView<QVXSmallSplitView>();
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->count(), 2);
    auto* handle = split->findChild<QVXSourceListResizeView*>();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->paneToResize(), split->widget(0)) << "the handle drags the list's pane";
    auto* add = split->findChild<QVXSourceListButton*>(QStringLiteral("addButton"));
    auto* disabledAdd = split->findChild<QVXSourceListButton*>(QStringLiteral("disabledAddButton"));
    ASSERT_NE(add, nullptr);
    ASSERT_NE(disabledAdd, nullptr);
    EXPECT_FALSE(add->icon().isNull());
    EXPECT_FALSE(disabledAdd->isEnabled());
    EXPECT_FALSE(disabledAdd->disabledImage().isNull()) << "the disabled button draws its disabled image";
    auto* action = split->findChild<QVXSourceListPopUpButton*>();
    ASSERT_NE(action, nullptr);
    // An ordinary button emits clicked() on release, so a count of 1 before the release shows that
    // this one acts on the press.
    QSignalSpy pressed(action, &QAbstractButton::clicked);
    QTest::mousePress(action, Qt::LeftButton);
    EXPECT_EQ(pressed.count(), 1) << "the action button acts as it is pressed";
    QTest::mouseRelease(action, Qt::LeftButton);
    // The press may have opened a menu. The active popup is asked for again after each close,
    // until none is left to take the input of later tests.
    for (QWidget* popup = QApplication::activePopupWidget(); popup; popup = QApplication::activePopupWidget())
        popup->close();

    int sheets = 0;
    // Each window whose sheet is a message box adds 1, and a window without a sheet or with
    // another kind adds 0.
    for (QWidget* window : QApplication::topLevelWidgets())
        sheets += qobject_cast<QMessageBox*>(AppKit::AttachedSheet(window)) != nullptr;
    EXPECT_EQ(sheets, 1);
    // The quit test relies on this: a document without changes would give no reason to ask.
    EXPECT_TRUE(document->isDocumentEdited());
}

TEST_F(DemoLaunch, PageSetupAndPrintToAPDFFileWorkOnTheDocumentWindow)
{
    QWidget* window = director->window();
    auto* kitWindow = qobject_cast<AppKit::Window*>(window);
    ASSERT_NE(kitWindow, nullptr);
    // The actions below are sent without a target, so the document's window has to be key for them
    // to reach it.
    kitWindow->makeKeyAndOrderFront(nullptr);
    QCoreApplication::processEvents();

    ASSERT_TRUE(AppKit::App()->sendAction(QStringLiteral("runPageLayout:"), nullptr, nullptr));
    // The dialog is a sheet, so sendAction() has already returned and the test can work its
    // controls itself.
    auto* setup = qobject_cast<QPageSetupDialog*>(AppKit::AttachedSheet(window));
    ASSERT_NE(setup, nullptr);
    setup->findChild<QRadioButton*>(QStringLiteral("landscape"))->click();
    setup->accept();
    // Accepting the sheet hands its settings to the director, where the print step below picks
    // them up.
    ASSERT_TRUE(director->hasPrintInfo());
    EXPECT_EQ(director->printInfo().orientation(), AppKit::PrintInfo::Landscape);

    const auto file = testsupport::MakeScratchFolder("print") / "script.pdf";
    // Changes a copy and sets it back, which keeps the landscape choice and adds the file, so that
    // printing needs no printer.
    AppKit::PrintInfo info = director->printInfo();
    info.setSavingToPDF(QString::fromStdString(file.string()));
    director->setPrintInfo(info);
    ASSERT_TRUE(AppKit::App()->sendAction(QStringLiteral("printDocument:"), nullptr, nullptr));
    auto* panel = qobject_cast<QPrintDialog*>(AppKit::AttachedSheet(window));
    ASSERT_NE(panel, nullptr);
    panel->accept();
    // Lets work queued by accept() run before the file is read.
    QCoreApplication::processEvents();
    // PDF files begin with these characters, so this shows that a document was really written and
    // not just an empty file.
    EXPECT_TRUE(testsupport::ReadFileBytes(file).starts_with("%PDF"));
}

TEST_F(DemoLaunch, QuitAsksToSaveTheEditedDocument)
{
    // Watches for the signal from before the request, so a quit that did not wait would be
    // counted.
    QSignalSpy terminated(application.get(), &AppKit::Application::willTerminate);
    AppKit::App()->terminate(nullptr);
    auto* prompt = qobject_cast<QMessageBox*>(AppKit::AttachedSheet(director->window()));
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(prompt->text().contains(document->displayName())) << prompt->text().toStdString();
    // terminate() has returned with the sheet still open, and the quit waits for the answer.
    EXPECT_EQ(terminated.count(), 0);

    // Found by its label, as the prompt has several buttons; it stays null if none carries that
    // text.
    QPushButton* dontSave = nullptr;
    for (QAbstractButton* button : prompt->buttons())
        if (button->text() == QStringLiteral("Don't Save"))
            dontSave = qobject_cast<QPushButton*>(button);
    ASSERT_NE(dontSave, nullptr);
    dontSave->click();
    // The quit may go on from the event loop once the sheet is answered, so pending events run
    // before the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(terminated.count(), 1);
}

}  // namespace
