// The navigation bar above the panes, the contextual menu of the script text view with the
// validation of its items, the breakpoint and navigation commands, the go-to-line sheet and
// the print view, on real views over a script model speaking AppleScript.
#include "ScriptTextViewTestSupport.h"

#include "ScriptEditor/TLOSAScriptGotoLineController.h"
#include "ScriptEditor/TLOSAScriptNavBarView.h"
#include "ScriptEditor/TLOSAScriptPrintView.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "ScriptEditor/TLOSAScriptView.h"

#include "QVXTextEditor/QVXClippingsMenuController.h"

#include "QVXSplitEditor/QVXSplitEditorScrollView.h"

#include "AppKit/Alert.h"
#include "AppKit/MainMenu.h"
#include "AppKit/PrintOperation.h"
#include "Foundation/UserDefaults.h"

#include <QFontMetricsF>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace scripttextviewtest;

namespace {

// The slot is named like the action string it answers, and the test looks for the command here
// after it has gone up from the text view. The object is the parent widget of the script view, so
// it stands above that view in the widget chain.
class Responder : public QWidget {
    Q_OBJECT
public:
    // One entry is added for each call, in order of arrival, so a command sent twice shows up as a
    // second entry and not only as a wrong order.
    QStringList received;
public slots:
    void doExecute(QObject*) { received << QStringLiteral("doExecute:"); }
};

// Each test gets a shown window with one script view over the model. The model has to exist before
// the view is attached, so the base SetUp runs first; taking down goes the other way round, with
// the widgets destroyed before the base TearDown.
class EditorCommandsTest : public ScriptEditorTest {
protected:
    void SetUp() override
    {
        ScriptEditorTest::SetUp();
        responder = std::make_unique<Responder>();
        auto* layout = new QVBoxLayout(responder.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new TLOSAScriptView(responder.get());
        layout->addWidget(view);
        view->setScriptModel(model.get());
        responder->resize(700, 400);
        responder->show();
        // Taken after the model is set and the window shown. It is the view's only pane at this
        // point; a test that splits the pane must fetch the second one from textViews().
        textView = view->currentTextView();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The go-to-line test installs a hook that captures a local counter by reference.
        // Replacing it with one that captures nothing keeps a later alert from writing to a
        // variable that is gone.
        AppKit::Alert::setTestHook([](AppKit::Alert&) -> std::optional<int> { return 1000; });
        // Toggling the navigation bar stores its state in the user defaults. Removing the key lets
        // the next test start from the default and not from a bar hidden or shown by this one.
        Foundation::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("showTextNavBar"));
        // Deletes the script view and its panes too, as child widgets, so view and textView must
        // not be used after this line.
        responder.reset();
        ScriptEditorTest::TearDown();
    }
    // The actions of the menu's items in order ("-" separators, "Goto" the table of contents,
    // the paste submenus by title).
    static QStringList Actions(QMenu* menu)
    {
        // The order of the tests matters: separators first, then items with a submenu, and only
        // then plain menu items by their action. An action that is none of these adds nothing, so
        // a position in this list equals the position in the menu only while no such action comes
        // before it.
        QStringList out;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                out << QStringLiteral("-");
            else if (action->menu())
                out << (action->text().startsWith(QLatin1String("Paste")) ? action->text() : QStringLiteral("Goto"));
            else if (auto* item = qobject_cast<AppKit::MenuItem*>(action))
                out << item->action();
        }
        return out;
    }
    // Validates an item for the action as a menu would; answers enabled and the title.
    std::pair<bool, QString> Validate(const QString& action)
    {
        // The item starts with a placeholder title, and validation may rewrite it in place. A test
        // that expects a real title therefore also fails when validation leaves the title alone.
        // Nothing is triggered here.
        AppKit::MenuItem item(QStringLiteral("title"), action);
        const bool enabled = textView->validateMenuItem(item);
        return {enabled, item.title()};
    }

    // Owns the whole widget tree. The two raw pointers below point into that tree and own nothing.
    std::unique_ptr<Responder> responder;
    TLOSAScriptView* view = nullptr;
    TLOSAScriptTextView* textView = nullptr;
};

}  // namespace

TEST_F(EditorCommandsTest, NavigationBarShowsLineColumnLengthAndHandler)
{
    TLOSAScriptNavBarView* bar = view->navBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->currentTextView(), textView);
    EXPECT_EQ(bar->language(), AppleScriptLanguage());
    // The language's name is shown whole: a line of the pop-up's font fits in the bar.
    EXPECT_LE(QFontMetrics(bar->languageMenu()->font()).height(), bar->languageMenu()->height());
    QString source = QStringLiteral("on run\n");
    for (int i = 2; i <= 20; ++i)
        source += QStringLiteral("\tbeep %1\n").arg(i);
    source += QStringLiteral("end run\nbeep\n");
    model->setString(source);
    const SInt32 line12 = model->paragraphToOffset(11);
    // Polls for up to five seconds, because the bar writes its text after a delay and an immediate
    // comparison would still read the old one.
    auto shows = [&](const QString& text) {
        return QTest::qWaitFor([&] { return bar->locationText() == text; }, 5000);
    };
    textView->setSelectedRange({line12 + 2, 5});
    QCoreApplication::processEvents();
    // A burst of changes shows once, after the delay.
    EXPECT_TRUE(bar->locationUpdatePending());
    EXPECT_TRUE(shows(QStringLiteral("12:3 \u2206 5  \uFFFC on run"))) << bar->locationText().toStdString();
    EXPECT_TRUE(bar->locationShowsIcon());

    // Paragraph 22 is the empty last line, behind "end run", so no handler encloses the caret.
    // With nothing selected the length part is left out as well.
    textView->setSelectedRange({model->paragraphToOffset(22), 0});
    EXPECT_TRUE(shows(QStringLiteral("23:1  <no selected symbol>"))) << bar->locationText().toStdString();

    // Without a table of contents only line and column, with no delay.
    model->setLanguage(nullptr);
    // Three units are selected this time, yet the expected text has no length: that part goes away
    // together with the handler name.
    textView->setSelectedRange({line12 + 2, 3});
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar->locationUpdatePending());
    EXPECT_TRUE(shows(QStringLiteral("12:3"))) << bar->locationText().toStdString();
}

TEST_F(EditorCommandsTest, NavigationBarFollowsTheFocusedPaneAndHides)
{
    TLOSAScriptNavBarView* bar = view->navBar();
    model->setString(QStringLiteral("global g\non run\n\tbeep\nend run\n"));
    // Climbs from the text view to the nearest split scroll view around it and splits only that
    // one. The assertion after the loop catches the case where no such ancestor was found.
    for (QWidget* widget = textView; widget; widget = widget->parentWidget())
        if (auto* pane = qobject_cast<QVXSplitEditorScrollView*>(widget)) {
            pane->splitVertically();
            break;
        }
    ASSERT_EQ(view->textViews().size(), 2);
    TLOSAScriptTextView* second = view->textViews().value(1);
    second->setFocus();
    // The bar is told of the focus change by the notification itself, so the check does not hang
    // on the test window really becoming active on the desktop.
    Foundation::NotificationCenter::defaultCenter().postNotificationName(QVXTextViewBecameFirstResponder,
                                                                         static_cast<QVXTextView*>(second));
    EXPECT_EQ(bar->currentTextView(), second);

    // Pressing the pop-up with Option held lists without globals and properties.
    bar->rebuildTOCMenu(Qt::AltModifier);
    QStringList titles;
    // The titles are read from a property of each action, not from its visible text, so any
    // formatting of the menu entry does not matter here.
    for (QAction* action : bar->tocMenu()->menu()->actions())
        titles << action->property("entryTitle").toString();
    EXPECT_EQ(titles, QStringList{QStringLiteral("on run")});
    bar->rebuildTOCMenu({});
    EXPECT_EQ(bar->tocMenu()->menu()->actions().size(), 3);   // global, separator, handler

    // The same item is validated before and after hiding. Only a change of title is checked, so
    // the wording can change without breaking the test.
    AppKit::MenuItem item(QStringLiteral("x"), QStringLiteral("doToggleNavBar:"));
    bar->validateMenuItem(item);
    const QString hideTitle = item.title();
    bar->doToggleNavBar();
    EXPECT_FALSE(bar->isBarVisible());
    EXPECT_EQ(Foundation::UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("showTextNavBar")), QVariant(false));
    // A hidden bar follows no pane: it gives up its text view as well as its place on screen.
    EXPECT_EQ(bar->currentTextView(), nullptr);
    bar->validateMenuItem(item);
    EXPECT_NE(item.title(), hideTitle);
    bar->doToggleNavBar();
    EXPECT_TRUE(bar->isBarVisible());
}

TEST_F(EditorCommandsTest, ContextualMenuItemsByEditability)
{
    model->setString(QStringLiteral("on run\n\tbeep\nend run\n"));
    // The caller owns the menu that menuForEvent builds, hence the unique_ptr in each place that
    // asks for one.
    std::unique_ptr<QMenu> menu(textView->menuForEvent(QPointF(5, 5)));
    const QStringList actions = Actions(menu.get());
    // Gives -1 for an action that is not in the menu. The neighbour checks below add 1 to the
    // result, so a missing anchor would make them compare from the start of the menu and fail.
    auto indexOf = [&](const char* action) { return actions.indexOf(QLatin1String(action)); };
    for (const char* action : {"cut:", "paste:", "clear:", "doComment:", "doUncomment:", "doShiftLeft:"})
        EXPECT_GE(indexOf(action), 0) << action;
    // The table of contents after Select All, viewer and lookup after Uncomment, breakpoint
    // display before line numbers.
    EXPECT_EQ(actions.mid(indexOf("selectAll:") + 1, 4),
              (QStringList{QStringLiteral("-"), QStringLiteral("Goto"), QStringLiteral("doGotoNextHandler:"),
                           QStringLiteral("doGotoPrevHandler:")}));
    EXPECT_EQ(actions.mid(indexOf("doUncomment:") + 1, 3),
              (QStringList{QStringLiteral("-"), QStringLiteral("doOpenViewer:"), QStringLiteral("doFindDefinition:")}));
    EXPECT_EQ(indexOf("doToggleShowBreakpoints:") + 1, indexOf("doToggleShowLineNumbers:"));

    // Editability is read while a menu is being built, so a second menu is made for the locked
    // script; the first one keeps its items.
    model->setEditable(false);
    std::unique_ptr<QMenu> readOnly(textView->menuForEvent(QPointF(5, 5)));
    const QStringList locked = Actions(readOnly.get());
    for (const char* action : {"cut:", "paste:", "clear:", "doComment:", "doShiftLeft:"})
        EXPECT_FALSE(locked.contains(QLatin1String(action))) << action;
    for (const char* action : {"copy:", "doBalance:", "selectAll:", "doToggleWrapLines:"})
        EXPECT_TRUE(locked.contains(QLatin1String(action))) << action;
}

TEST_F(EditorCommandsTest, PasteSubmenusLookupAndOpenSelection)
{
    model->setString(QStringLiteral("tell application \"Nowhere\"\n\tbeep\nend tell\n"));
    // A controller that already exists is reused. One made here is given the application object
    // and not the fixture, so it stays for later tests.
    if (!QVXClippingsMenuController::controller())
        (new QVXClippingsMenuController(qApp))->initWithMenu(new QMenu(QStringLiteral("Clippings")));
    QMenu* clippings = QVXClippingsMenuController::controller()->rootMenu();
    ASSERT_NE(clippings, nullptr);

    // Without the program's builder the known applications fill Paste Tell (none here).
    {
        std::unique_ptr<QMenu> menu(textView->menuForEvent(QPointF(5, 5)));
        const QStringList actions = Actions(menu.get());
        const qsizetype literal = actions.indexOf(QStringLiteral("doPasteAsStringLiteral:"));
        // An assertion and not an expectation, since the position is used as an index just below
        // and -1 would pick the wrong items.
        ASSERT_GE(literal, 0);
        EXPECT_EQ(actions.mid(literal + 1, 2), (QStringList{QStringLiteral("Paste Tell"), QStringLiteral("Paste Clipping")}));
        // Carries a position in the list from Actions over to the menu's own list, which holds as
        // long as every action before it was recorded there.
        QAction* tell = menu->actions().at(literal + 1);
        QAction* clipping = menu->actions().at(literal + 2);
        EXPECT_TRUE(tell->isEnabled());
        // With no known applications the submenu still opens and holds a single disabled entry, so
        // it is never an empty pop-up.
        ASSERT_EQ(tell->menu()->actions().size(), 1);
        EXPECT_FALSE(tell->menu()->actions().first()->isEnabled());
        // The submenu is the controller's own menu and not a copy. Destroying this contextual menu
        // must leave it alive, because more menus are built from it further down.
        EXPECT_EQ(clipping->menu(), clippings);
        EXPECT_TRUE(clipping->icon().isNull());
    }
    // The program's builder fills it; its items send their action up the chain.
    TLOSAScriptTextView::setPasteTellMenuBuilder([](QMenu* menu) {
        // The item is made a child of the submenu it is added to, so it is freed together with
        // that menu.
        auto* item = new AppKit::MenuItem(QStringLiteral("TextPad"), QStringLiteral("doPasteAppTell:"), {}, menu);
        menu->addAction(item);
    });
    {
        std::unique_ptr<QMenu> menu(textView->menuForEvent(QPointF(5, 5)));
        QMenu* tellMenu = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == QLatin1String("Paste Tell"))
                tellMenu = action->menu();
        ASSERT_NE(tellMenu, nullptr);
        ASSERT_EQ(tellMenu->actions().size(), 1);
        EXPECT_EQ(tellMenu->actions().first()->text(), QStringLiteral("TextPad"));
    }
    // The builder is set on the class and not on one view, so it would otherwise stay in force for
    // the menus of later tests.
    TLOSAScriptTextView::setPasteTellMenuBuilder({});
    // A read-only script offers neither.
    model->setEditable(false);
    {
        std::unique_ptr<QMenu> menu(textView->menuForEvent(QPointF(5, 5)));
        EXPECT_FALSE(Actions(menu.get()).contains(QStringLiteral("Paste Tell")));
        EXPECT_FALSE(Actions(menu.get()).contains(QStringLiteral("Paste Clipping")));
    }
    model->setEditable(true);

    // A menu item toggles its option once per choice.
    {
        std::unique_ptr<QMenu> menu(textView->menuForEvent(QPointF(5, 5)));
        // Comparing with the state before the click catches a double trigger: if the item fired
        // its command twice, the option would flip back and equal this value again.
        const bool before = textView->showBreakpoints();
        for (QAction* action : menu->actions())
            if (auto* item = qobject_cast<AppKit::MenuItem*>(action); item && item->action() == QLatin1String("doToggleShowBreakpoints:"))
                item->trigger();
        EXPECT_EQ(textView->showBreakpoints(), !before);
    }

    // Look Up Definition hands the view to the installed lookup.
    TLOSAScriptTextView* looked = nullptr;
    QString term;
    // The lookup writes to two locals by reference and is shared by all views of the class, so it
    // has to be cleared before this test returns.
    TLOSAScriptTextView::setDefinitionLookup([&](TLOSAScriptTextView* view) {
        looked = view;
        term = view->selectedString();
    });
    // Skips the tab at the start of the second line, so the four selected characters are exactly
    // "beep".
    textView->setSelectedRange({model->paragraphToOffset(1) + 1, 4});
    textView->doFindDefinition();
    EXPECT_EQ(looked, textView);
    EXPECT_EQ(term, QStringLiteral("beep"));
    TLOSAScriptTextView::setDefinitionLookup({});
    textView->doFindDefinition();   // no lookup: a beep, nothing else

    // Open Selection needs a tell context naming an application file; the bare model cannot
    // evaluate one, so the item keeps its generic title, disabled, and the command does nothing.
    EXPECT_EQ(Validate(QStringLiteral("doOpenSelection:")), std::make_pair(false, QStringLiteral("Open Selection")));
    textView->doOpenSelection();
}

TEST_F(EditorCommandsTest, ValidationTitlesAndStates)
{
    model->setString(QStringLiteral("-- a comment\nbeep\n"));
    textView->setSelectedRange({2, 0});   // on the comment
    for (const char* action : {"doToggleBreakpoint:", "doToggleTempBreakpoint:", "doExecuteToHere:"})
        EXPECT_FALSE(Validate(QLatin1String(action)).first) << action;
    textView->setSelectedRange({model->paragraphToOffset(1), 0});
    EXPECT_EQ(Validate(QStringLiteral("doToggleBreakpoint:")), std::make_pair(true, QStringLiteral("Set Breakpoint")));
    EXPECT_TRUE(Validate(QStringLiteral("doToggleTempBreakpoint:")).first);
    textView->doToggleBreakpoint();
    // Read from the model, because the breakpoint belongs to the paragraph there and the menu
    // title is derived from it. While a permanent breakpoint is set, the temporary one cannot be
    // toggled.
    EXPECT_EQ(model->paragraphBP(1), kParagraphBP);
    EXPECT_EQ(Validate(QStringLiteral("doToggleBreakpoint:")), std::make_pair(true, QStringLiteral("Clear Breakpoint")));
    EXPECT_FALSE(Validate(QStringLiteral("doToggleTempBreakpoint:")).first);

    // Execute To Here on a line with a breakpoint runs without a temporary one; without one it
    // adds it first.
    textView->doExecuteToHere();
    EXPECT_EQ(model->paragraphBP(1), kParagraphBP);
    textView->doToggleBreakpoint();
    textView->doExecuteToHere();
    // The temporary breakpoint is still there because nothing runs the script in this test: the
    // responder only notes the command. The two entries checked next are the runs with and without
    // a permanent breakpoint.
    EXPECT_EQ(model->paragraphBP(1), kParagraphTempBP);
    EXPECT_EQ(responder->received, (QStringList{QStringLiteral("doExecute:"), QStringLiteral("doExecute:")}));

    // Look Up Definition names the trimmed selection; blanks only disable it.
    model->setString(QStringLiteral("set  total  to 1\n"));
    // Offsets 4 to 10 cover one blank, "total" and one blank, so an untrimmed title would contain
    // " total ". The later range of two units at offset 3 covers only the two blanks.
    textView->setSelectedRange({4, 7});
    const auto lookUp = Validate(QStringLiteral("doFindDefinition:"));
    EXPECT_TRUE(lookUp.first);
    EXPECT_TRUE(lookUp.second.contains(QStringLiteral("total")));
    EXPECT_FALSE(lookUp.second.contains(QStringLiteral(" total ")));
    textView->setSelectedRange({3, 2});
    EXPECT_FALSE(Validate(QStringLiteral("doFindDefinition:")).first);

    // One paragraph: no Go To Line; a compiled script: no Check Syntax until edited.
    model->setString(QStringLiteral("beep"));
    EXPECT_FALSE(Validate(QStringLiteral("doGotoLine:")).first);
    // Sets the model's flag directly, without compiling, and clearing it stands in for an edit.
    model->setCompiled(true);
    EXPECT_FALSE(Validate(QStringLiteral("doCheckSyntax:")).first);
    model->setCompiled(false);
    EXPECT_TRUE(Validate(QStringLiteral("doCheckSyntax:")).first);

    // Display toggles carry check marks; the pane's state keeps its line numbers.
    textView->setShowLineNumbers(true);
    AppKit::MenuItem toggle(QStringLiteral("x"), QStringLiteral("doToggleShowLineNumbers:"));
    textView->validateMenuItem(toggle);
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_EQ(textView->saveState().value(QStringLiteral("ShowLineNumbers")), QVariant(true));
    // The restored state has no entry for line numbers, and the numbers turned on above go off: a
    // missing key counts as false and does not mean "leave as it is".
    textView->restoreState({{QStringLiteral("QVXTextViewWrapLines"), false}});
    EXPECT_FALSE(textView->showLineNumbers());
}

TEST_F(EditorCommandsTest, HandlerNavigationAndGotoLineSheet)
{
    // Seven lines end in a line break, so the empty line after the last one makes eight, which is
    // the highest number the sheet accepts.
    model->setString(QStringLiteral("on first()\n\tbeep\nend first\non second()\n\tbeep\nend second\nbeep\n"));
    textView->setSelectedRange({0, 0});
    textView->doGotoNextHandler();
    EXPECT_EQ(textView->selectedString(), QStringLiteral("second()"));
    textView->doGotoPrevHandler();
    EXPECT_EQ(textView->selectedString(), QStringLiteral("first()"));

    int alerts = 0;
    // Answers each alert at once, so no dialog waits for a click, and counts it so that a refused
    // entry can be matched to exactly one alert.
    AppKit::Alert::setTestHook([&](AppKit::Alert&) -> std::optional<int> {
        ++alerts;
        return 1000;
    });
    textView->setSelectedRange({model->paragraphToOffset(4) + 1, 0});
    auto controller = TLOSAScriptGotoLineController::controller();
    controller->showSheetFor(textView);
    auto* field = qobject_cast<QLineEdit*>(controller->view(1));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("5"));
    EXPECT_EQ(controller->maxLines(), 8);
    // The entries cover no number at all, numbers below 1, one above the last line (9 of 8), and a
    // number too large for 64 bits. Each must raise one alert and leave the sheet open for another
    // try.
    for (const char* entry : {"", "abc", "0", "-3", "9", "99999999999999999999"}) {
        SCOPED_TRACE(entry);
        field->setText(QLatin1String(entry));
        const int before = alerts;
        controller->doOK(nullptr);
        EXPECT_EQ(alerts, before + 1);
        EXPECT_TRUE(controller->isShown());
    }
    // The last line, empty, takes the caret at its start.
    field->setText(QStringLiteral("8"));
    controller->doOK(nullptr);
    EXPECT_FALSE(controller->isShown());
    EXPECT_EQ(textView->selectedRange(), (AppKit::TextRange{model->length(), 0}));

    // Cancel leaves the selection.
    auto again = TLOSAScriptGotoLineController::controller();
    again->showSheetFor(textView);
    qobject_cast<QLineEdit*>(again->view(1))->setText(QStringLiteral("2"));
    again->doCancel(nullptr);
    EXPECT_EQ(textView->selectedRange(), (AppKit::TextRange{model->length(), 0}));
}

namespace {

// The number of pages of a PDF file Qt wrote.
int PdfPageCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray data = file.readAll();
    int pages = 0;
    // The search text is also the beginning of "/Type /Pages", the node that groups pages. It is
    // 11 bytes long, so the byte at offset 11 tells them apart: an "s" there is the group and is
    // not counted. A file that cannot be opened gives -1, which matches no real page count.
    for (qsizetype at = data.indexOf("/Type /Page"); at >= 0; at = data.indexOf("/Type /Page", at + 1))
        if (data.mid(at + 11, 1) != "s")
            ++pages;
    return pages;
}

QString PdfText(const QString& path)
{
    // The tool is optional. Without it the result is empty, and the caller then skips the checks
    // on the printed text but keeps those on the PDF's bytes.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        return {};
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

TEST_F(EditorCommandsTest, PrintViewPagesHeaderAndFooter)
{
    AppKit::PrintInfo info;
    info.setPaperSize(QSizeF(595, 842));
    const QString folder = QDir::homePath() + QStringLiteral("/print");
    QDir().mkpath(folder);

    auto print = [&](TLOSAScriptPrintView& printView, const QString& name) {
        // Starts from the view's own print info, so the scale and paper of the case go into the
        // job and only the destination is changed.
        AppKit::PrintInfo job = printView.printInfo();
        job.setJobDisposition(AppKit::PrintSaveJob);
        job.setJobSavingURL(QUrl::fromLocalFile(folder + QLatin1Char('/') + name));
        AppKit::PrintOperation operation(&printView, job);
        operation.setShowsPrintPanel(false);
        EXPECT_TRUE(operation.runOperation()) << operation.errorString().toStdString();
        return folder + QLatin1Char('/') + name;
    };

    struct Case {
        const char* what;
        const char* text;   // "\f" starts a new page
        int lines;          // plain lines after it
        const char* description;
        double scale;
        // Zero is used where the exact count depends on font metrics, so the long script is only
        // required to need more than one page.
        int pages;          // 0: two or more
    } cases[] = {
        {"one page", "", 10, nullptr, 1.0, 1},
        {"three pages by form feeds", "beep\fbeep\fbeep\n", 0, nullptr, 1.0, 3},
        {"a long script flows over pages", "", 400, nullptr, 1.0, 0},
        {"description on its own page", "", 10, "About this script", 1.0, 2},
        {"half scale", "", 10, nullptr, 0.5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList lines;
        for (int i = 1; i <= c.lines; ++i)
            lines << QStringLiteral("beep -- line %1").arg(i);
        model->setString(QString::fromLatin1(c.text) + lines.join(QLatin1Char('\n')));
        info.setScalingFactor(c.scale);
        // The scale and paper of a case are not passed to printableView, so the shared print info
        // has to be set before the view is made.
        AppKit::PrintInfo::setSharedPrintInfo(info);
        auto printView = view->printableView(QStringLiteral("Greeting.scpt"),
                                             c.description ? AttributedString(QString::fromLatin1(c.description)) : AttributedString());
        const int pages = printView->numberOfPages();
        if (c.pages) {
            EXPECT_EQ(pages, c.pages);
        } else {
            EXPECT_GE(pages, 2);
        }
        const double H = info.paperSize().height();
        // Pages are stacked with a gap of 5 between them and the sum is divided by the scale.
        // Three pages at full scale give 3 * 842 + 2 * 5 = 2536; one page at half scale gives 842
        // / 0.5 = 1684.
        EXPECT_EQ(printView->height(), int(std::ceil((pages * H + (pages - 1) * 5) / c.scale)));
        EXPECT_EQ(printView->printJobTitle(), QStringLiteral("Greeting"));
        const QString pdf = print(*printView, QStringLiteral("%1-%2.pdf").arg(pages).arg(c.scale));
        // Keeps a copy of the long script's PDF when the variable names a folder. QFile::copy does
        // not overwrite, so an older printed.pdf there stays as it is.
        if (const QString keep = qEnvironmentVariable("TRACELEAF_SCREENSHOTS"); !keep.isEmpty() && c.lines == 400)
            QFile::copy(pdf, keep + QStringLiteral("/printed.pdf"));
        EXPECT_EQ(PdfPageCount(pdf), pages);
        // The pages hold text in the script's fonts, not pictures of it.
        {
            QFile file(pdf);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray data = file.readAll();
            EXPECT_FALSE(data.contains("/Subtype /Image")) << "a picture on the page";
            EXPECT_TRUE(data.contains("/Type /Font"));
            // The limit grows with the page count: 48 KB for one page, 64 KB for three. Pages
            // drawn as shapes or pictures instead of text would soon exceed it.
            EXPECT_LT(data.size(), 40 * 1024 + pages * 8 * 1024);
        }
        const QString text = PdfText(pdf);
        if (!text.isEmpty()) {
            EXPECT_TRUE(text.contains(QStringLiteral("Greeting.scpt")));
            // Every page has its header and footer.
            const QStringList sheets = text.split(QChar(0x0C), Qt::SkipEmptyParts);
            // pdftotext ends each page with a form feed, so splitting there gives one part per
            // page, and skipping empty parts drops the rest after the last one.
            EXPECT_EQ(sheets.size(), pages);
            // The script's text is printed as text, not as a picture of it.
            if (c.lines) {
                EXPECT_TRUE(text.contains(QStringLiteral("beep -- line 1")));
            }
            if (c.description) {
                EXPECT_TRUE(sheets.value(0).contains(QLatin1String(c.description)));
            }
            for (int i = 0; i < sheets.size(); ++i) {
                EXPECT_TRUE(sheets[i].contains(QStringLiteral("Greeting.scpt"))) << i;
                // Holds only for the form feed case, where each of the three pages has its own
                // "beep".
                if (!c.lines && !c.description) {
                    EXPECT_TRUE(sheets[i].contains(QStringLiteral("beep"))) << i;
                }
                EXPECT_TRUE(sheets[i].contains(QStringLiteral("Page %1").arg(i + 1))) << i;
                EXPECT_TRUE(sheets[i].contains(QStringLiteral("Printed: "))) << i;
            }
        }
        // On screen the pages follow at the paper's height in view units plus the gap.
        const double pitch = H / c.scale + 5;
        if (pages >= 2) {
            EXPECT_EQ(printView->pageRangeForRect(QRectF(0, pitch + 10, 10, 10)), std::make_pair(1, 1));
        }
        EXPECT_EQ(printView->pageRangeForRect(QRectF(0, 10, 10, 10)), std::make_pair(0, 0));
    }
    AppKit::PrintInfo::setSharedPrintInfo(AppKit::PrintInfo());

    // Tabs print as many columns wide as the editor shows them.
    const double printedColumn = QFontMetricsF(TLOSAScriptModel::typingFont()).horizontalAdvance(QLatin1Char(' '));
    for (int spaces : {2, 4, 8}) {
        // Written before the print view is made, and a new view is made for each value, so each
        // one is laid out with the preference just set.
        Foundation::UserDefaults::standardUserDefaults().setInteger(QStringLiteral("PrefEditorTabSpaces"), spaces);
        TLOSAScriptPrintView tabs;
        tabs.setTextStorage(AttributedString(QStringLiteral("a\tb\n")));
        EXPECT_DOUBLE_EQ(tabs.tabStopDistance() / printedColumn,
                         textView->indentWidthFromSpaces(spaces) / textView->indentWidthFromSpaces(1)) << spaces;
    }
    Foundation::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("PrefEditorTabSpaces"));

    // Odd margins and scale are clamped: no division by zero, pages still laid out.
    QVariantMap odd = info.dictionary();
    odd.insert(AppKit::PrintScalingFactor, 0.0);
    // Far wider than the 595 units of the paper; subtracted as it is, it would leave a negative
    // text width, which the last check rules out.
    odd.insert(AppKit::PrintLeftMargin, 1e9);
    odd.insert(AppKit::PrintTopMargin, -50.0);
    TLOSAScriptPrintView oddView;
    oddView.setTextStorage(AttributedString(QStringLiteral("beep\n")));
    oddView.setPrintInfo(AppKit::PrintInfo(odd));
    EXPECT_GE(oddView.numberOfPages(), 1);
    EXPECT_GT(oddView.documentSizeInPage().width(), 0);
}

#include "EditorCommandsTests.moc"
