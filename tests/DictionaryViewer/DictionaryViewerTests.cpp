// The dictionary pane of a real window on TextPad's dictionary, offscreen: pages and their
// history, links, search, the column browser, text size, export and stylesheet failures.
#include "ViewerTestSupport.h"

#include "AppKit/PrintInfo.h"
#include "AppKit/Toolbar.h"
#include "AppKit/Window.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "MacToolboxLib/Folders.h"
#include "PellamKit/DictionaryViewer/ApplicationViewer.h"
#include "PellamKit/DictionaryViewer/ImageAndTextCell.h"
#include "Views/QVXSourceList/QVXSourceListSplitView.h"
#include "Processes/LaunchServices.h"
#include "dictionary/SDEFEntries.h"
#include "support/ScratchFolder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <QStandardItemModel>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace viewertest;
using EntryList = DictionaryPages::EntryList;

namespace {

// Gives each test a fresh window on TEXTPAD_SDEF. SetUp records alerts, opens the viewer and lets
// it come to rest; TearDown closes and deletes it and removes the alert hook. Both can be called
// again inside a test to swap the window for a new one, as the stylesheet test does.
class DictionaryPane : public ::testing::Test {
protected:
    // Runs once, before the first test of the fixture. Tests below that open a dictionary without
    // the fixture have to make the same call themselves.
    static void SetUpTestSuite() { UseProgramBundle(); }

    void SetUp() override
    {
        // The recorder goes in before the file is opened, so an alert raised while opening is
        // recorded too.
        RecordAlerts();
        viewer = ApplicationViewer::withContentsOfFile(QStringLiteral(TEXTPAD_SDEF));
        // A fatal failure here skips the rest of SetUp and the test body, but gtest still runs
        // TearDown, which is why that method checks viewer before using it.
        ASSERT_NE(viewer, nullptr);
        viewer->showWindow(nullptr);
        viewer->window()->resize(700, 520);
        settle();
        dictionary = viewer->dictionary();
    }

    void TearDown() override
    {
        // The pointer is null when SetUp could not open the file.
        if (viewer)
            viewer->window()->close();
        // Events queued by the close are handled here, while the viewer still exists, and only
        // then is it deleted.
        QCoreApplication::processEvents();
        // A QPointer turns null when its object goes, so this deletes nothing if the viewer is
        // already gone, and no stale pointer stays in the field.
        delete viewer.data();
        AppKit::Alert::setTestHook({});
    }

    // Lets pending loads finish.
    void settle()
    {
        // Handling one event may queue another, so a single pass is not enough. The calls do not
        // wait for new events: a page that needs longer than fifty passes fails the check below.
        for (int turn = 0; turn < 50; ++turn)
            QCoreApplication::processEvents();
        // ASSERT returns from settle alone. The calling test is marked as failed but runs on.
        ASSERT_FALSE(viewer->webView()->isLoading());
    }

    // Goes through the viewer's own entry point, so history and the browser's selection follow as
    // they would in use. Showing the entry already on the page adds nothing to the history.
    void show(const SDEFDictionary::EntryBase* entry)
    {
        viewer->showDocumentationForEntry(entry);
        settle();
    }

    QString pageText() { return viewer->webView()->pageText(); }

    // Both finders return the base type, so their results compare directly with members of an
    // EntryList. A test that needs a field of the derived type has to cast.
    const SDEFDictionary::EntryBase* command(const char16_t* name) { return dictionary->FindCommandByName(name); }
    const SDEFDictionary::EntryBase* type(const char16_t* name) { return dictionary->FindTypeByName(name); }

    QPointer<ApplicationViewer> viewer;
    // Fetched from the viewer in SetUp and not cleared in TearDown, so it may be used only between
    // the two. Entries have to be looked up again once a new window has been opened.
    Dictionary* dictionary = nullptr;
};

}  // namespace

// Walks suite, document, back, forward, back, and then changes an option. The lists hold one page
// at most: the document puts the suite on the back list, and going back moves the document to the
// forward list.
TEST_F(DictionaryPane, HistoryReturnsToTheSamePagesAndOffsets)
{
    const auto* suite = dictionary->FindSuiteByName(u"Standard Suite");
    const auto* document = type(u"document");
    ASSERT_TRUE(suite && document);
    // The blank first page has no entries and does not enter the history. That is why two pages
    // shown below leave one page on the back list, not two.
    EXPECT_TRUE(viewer->currentPage().mEntries.empty());

    show(suite);
    EXPECT_TRUE(pageText().contains(QLatin1String("Standard Suite")));
    EXPECT_EQ(viewer->currentPage().mScrollPosition, QStringLiteral("0,0"));
    // The view keeps one scroll bar for its pages, so the same pointer gives the offset of
    // whichever page is showing.
    QScrollBar* bar = viewer->webView()->verticalScrollBar();
    // A scroll bar clamps what it is given to its range. On a page with a maximum of 30, setting
    // 40 would store 30, and the check after going back would fail because of the layout and not
    // the history.
    ASSERT_GT(bar->maximum(), 40) << "the suite's page should need scrolling";
    bar->setValue(40);

    show(document);
    EXPECT_EQ(bar->value(), 0);  // a new page starts at the top
    EXPECT_EQ(viewer->backwardList().size(), 1);
    EXPECT_FALSE(viewer->forwardButton()->isEnabled());
    EXPECT_TRUE(viewer->backButton()->isEnabled());

    // The shown entries again: nothing changes.
    show(document);
    EXPECT_EQ(viewer->backwardList().size(), 1);

    viewer->doGoBackward(nullptr);
    settle();
    // Going back has to restore three things together: the entries, the offset of 40 left behind,
    // and the selection in the browser. Restoring that selection must not count as a new visit, or
    // the forward list would be lost.
    EXPECT_EQ(viewer->currentPage().mEntries, EntryList{suite});
    EXPECT_EQ(bar->value(), 40);
    EXPECT_EQ(viewer->browserView()->selectedEntries(), EntryList{suite});
    EXPECT_TRUE(viewer->forwardButton()->isEnabled());
    EXPECT_FALSE(viewer->backButton()->isEnabled());

    viewer->doGoForward(nullptr);
    settle();
    EXPECT_EQ(viewer->currentPage().mEntries, EntryList{document});
    EXPECT_TRUE(pageText().contains(QLatin1String("modified")));

    // An option change re-renders without history and empties the forward list.
    viewer->doGoBackward(nullptr);
    settle();
    // Makes sure that there is a page to lose. Otherwise an empty forward list after the option
    // change would prove nothing.
    ASSERT_EQ(viewer->forwardList().size(), 1);
    viewer->setShowAECodes(true);
    settle();
    EXPECT_TRUE(viewer->forwardList().isEmpty());
    EXPECT_TRUE(viewer->backwardList().isEmpty());
    EXPECT_EQ(viewer->currentPage().mEntries, EntryList{suite});
    // The opening guillemet serves as the sign that the codes have reached the page's text, so the
    // option has changed the page and not just a flag.
    EXPECT_TRUE(pageText().contains(QStringLiteral("«")));
}

TEST_F(DictionaryPane, TheDocumentationPageTakesOptionsWithoutRerendering)
{
    // TextPad's dictionary has no documentation: its first page is blank.
    EXPECT_TRUE(pageText().trimmed().isEmpty());
    // One action switches both inherited settings off together. It runs while the blank page is
    // showing, which must stay blank; the choice takes effect on the document page shown next.
    viewer->doToggleShowInherited(nullptr);
    EXPECT_FALSE(viewer->showInheritedElements());
    EXPECT_FALSE(viewer->showInheritedProperties());
    EXPECT_TRUE(viewer->currentPage().mEntries.empty());
    show(type(u"document"));
    EXPECT_FALSE(pageText().contains(QLatin1String("(from item)")));
    // Back to the blank page: the document page goes onto the back list.
    viewer->showDocumentation({});
    settle();
    EXPECT_EQ(viewer->backwardList().size(), 1);
    EXPECT_TRUE(pageText().trimmed().isEmpty());
}

// First checks the lookup alone with a table of links, then sends clicks through the web view to
// see what the viewer does with each kind of link.
TEST_F(DictionaryPane, LinksNameEntriesByScheme)
{
    const auto* close = command(u"close");
    const auto* document = type(u"document");
    const auto* suite = dictionary->FindSuiteByName(u"Standard Suite");
    struct Case {
        const char* url;
        const SDEFDictionary::EntryBase* entry;
    };
    // A null entry means that the link names nothing here. The suite's name is found with its
    // space written as %20 or as it is, and a suite that does not match gives null even though the
    // command exists in another one.
    const Case cases[] = {
        {"commandref:close", close},
        {"suitecommandref:Standard%20Suite|close", close},
        {"suitecommandref:Other|close", nullptr},
        {"suitecommandref:close", nullptr},  // no bar: "close" as suite and command
        {"typeref:document", document},
        {"typeref:/document", document},
        {"suiteref:Standard Suite", suite},
        {"ref:document", document},
        {"ref:docu", nullptr},  // exact names only
        {"osaxref:StandardAdditions", nullptr},
        {"vloperationref:x", nullptr},
        {"https://example.org/document", nullptr},
    };
    for (const Case& test : cases)
        EXPECT_EQ(viewer->entryForURL(QUrl(QString::fromUtf8(test.url))), test.entry) << test.url;

    // A clicked entry link shows its page; a web link goes to the desktop's opener (which
    // tells the user when nothing could open it); a file link is refused with a beep.
    QList<QUrl> opened;
    // The opener stands in for the desktop and reports success, so no browser starts and no
    // failure is shown. It holds a reference to the local list, so it has to be taken out again
    // before the test ends.
    Processes::SetSystemOpener([&](const QUrl& url) {
        opened.append(url);
        return OSStatus(noErr);
    });
    // The count belongs to the application and runs on from test to test, so only the difference
    // can be checked.
    const int beeps = AppKit::App()->beepCount();
    emit viewer->webView()->linkClicked(QUrl(QStringLiteral("typeref:paragraph")));
    settle();
    EXPECT_EQ(viewer->currentPage().mEntries, EntryList{type(u"paragraph")});
    emit viewer->webView()->linkClicked(QUrl(QStringLiteral("https://example.org/terms")));
    emit viewer->webView()->linkClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    emit viewer->webView()->linkClicked(QUrl(QStringLiteral("typeref:no such class")));
    settle();
    Processes::SetSystemOpener({});
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/terms"))});
    // One beep is for the file link and one for the class that does not exist. The web link gives
    // none, since the opener took it.
    EXPECT_EQ(AppKit::App()->beepCount(), beeps + 2);
    // Neither the web link nor the two refused links moves the pane from the paragraph page.
    EXPECT_EQ(viewer->currentPage().mEntries, EntryList{type(u"paragraph")});
}

TEST_F(DictionaryPane, SearchShowsRankedHitsAndTheFirstHitsPage)
{
    // The blanks and the line end around the word must not take part in the match: the exact hit
    // still comes first.
    viewer->setSearchString(QStringLiteral("  document\n"));
    settle();
    EXPECT_TRUE(viewer->searchResultsVisible());
    EXPECT_NE(qobject_cast<QVXSourceListSplitView*>(viewer->htmlSplitView()), nullptr)
        << "the hits and the page share the framework's source-list split view";
    const auto& hits = viewer->searchResultsView()->results();
    // At least two hits are needed for the order to mean anything, and for the plural in the
    // label.
    ASSERT_GT(hits.size(), 1u);
    EXPECT_EQ(viewer->searchLabel(), QStringLiteral("%1 items found").arg(hits.size()));
    EXPECT_EQ(hits.front().entry, type(u"document"));  // the exact hit first
    EXPECT_EQ(viewer->currentPage().mEntries, EntryList{type(u"document")});

    // Matching mode replaces the mode group; a kind item flips only its bit.
    viewer->changeSearchOptions(0x1000);
    EXPECT_EQ(viewer->searchOptions(), 0x1F7Fu);
    // Flipping 0x0008 in 0x1F7F gives 0x1F77, and flipping 0x0002 in that gives 0x1F75. The mode
    // in the top digit stays at 1 through both.
    viewer->changeSearchOptions(0x0008);
    EXPECT_EQ(viewer->searchOptions(), 0x1F77u);
    viewer->changeSearchOptions(0x0002);
    EXPECT_EQ(viewer->searchOptions(), 0x1F75u);
    viewer->setSearchOptions(0x1102);  // classes, names, exact
    // The label is read with no settle in between, so the search itself has to finish inside
    // setSearchString. Only the page of the first hit may arrive later.
    viewer->setSearchString(QStringLiteral("paragraph"));
    EXPECT_EQ(viewer->searchLabel(), QStringLiteral("1 item found"));
    // Zero takes the plural, and an empty result keeps its label, unlike the cleared search that
    // follows.
    viewer->setSearchString(QStringLiteral("nothing of that name"));
    EXPECT_EQ(viewer->searchLabel(), QStringLiteral("0 items found"));

    // Text made only of white space counts as no search at all: the hit list empties and hides,
    // and the label goes back to its resting word.
    viewer->setSearchString(QStringLiteral(" \n\t"));
    EXPECT_FALSE(viewer->searchResultsVisible());
    EXPECT_EQ(viewer->searchLabel(), QStringLiteral("Search"));
    EXPECT_TRUE(viewer->searchResultsView()->isEmpty());
}

// A command's direct parameter has no name of its own: its hit, found by its description, is
// named by its command and sorts with it.
TEST_F(DictionaryPane, ADirectParametersHitIsNamedByItsCommand)
{
    viewer->setSearchOptions(0x2208);  // commands, by description, containing the text
    viewer->setSearchString(QStringLiteral("to be counted"));
    settle();
    // The direct parameter and the each parameter of count.
    const auto& hits = viewer->searchResultsView()->results();
    // The cast holds because command() looks among commands only. The parameter is then recognised
    // among the hits by its address, since it has no name to compare.
    const auto* direct = static_cast<const SDEFDictionary::CommandEntry*>(command(u"count"))->mDirectParameter;
    const auto hit = std::find_if(hits.begin(), hits.end(), [&](const auto& each) { return each.entry == direct; });
    ASSERT_NE(hit, hits.end());
    // Hits and model rows share one order, so the hit's offset in the list is also its row.
    const QModelIndex row = viewer->searchResultsView()->model()->index(int(hit - hits.begin()), 0);
    EXPECT_TRUE(row.data().toString().startsWith(QStringLiteral("count  direct-parameter"))) << row.data().toString().toStdString();
    // Five is the length of "count". The cell uses this number to tell where the name ends and the
    // smaller gray text begins.
    EXPECT_EQ(row.data(DictionarySearchResultModel::NameLengthRole).toInt(), 5);
}

TEST_F(DictionaryPane, TheBrowserWalksToEntriesAndBack)
{
    DictionaryBrowserView* browser = viewer->browserView();
    const auto* close = command(u"close");
    browser->selectEntries({close});
    EXPECT_EQ(browser->path(), QStringLiteral("/Suites/Standard Suite/Commands/close"));
    EXPECT_EQ(browser->selectedEntries(), EntryList{close});
    // Columns count from 0 and the path has four parts: Suites in 0, Standard Suite in 1, Commands
    // in 2 and close in 3.
    ASSERT_NE(browser->browserForColumn(3), nullptr);
    EXPECT_EQ(browser->browserForColumn(5), nullptr);  // past the selection: none, no failure

    // Several commands of one column end up selected together.
    const auto* open = command(u"open");
    browser->selectEntries({close, open});
    EXPECT_EQ(browser->selectedEntries(), (EntryList{close, open}));

    // An empty list clears the selection, and with it the path.
    browser->selectEntries({});
    EXPECT_TRUE(browser->path().isEmpty());
    browser->setPath(QStringLiteral("/Suites/Standard Suite/Classes/document"));
    EXPECT_EQ(browser->selectedEntries(), EntryList{type(u"document")});
    // The walk stops at the first part that has no match and keeps what it has found, so the path
    // ends at Suites and does not become empty.
    browser->setPath(QStringLiteral("/Suites/No Such Suite/Classes"));
    EXPECT_EQ(browser->path(), QStringLiteral("/Suites"));

    // A selection made by the user shows its page on the next turn.
    browser->setPath(QStringLiteral("/Suites/Standard Suite/Classes/paragraph"));
    // The index is taken while the class is selected and stays valid afterwards because the model
    // does not change. Moving back to Suites makes the next step a real change of selection.
    const QModelIndex paragraph = browser->currentIndex();
    browser->setPath(QStringLiteral("/Suites"));
    // Going through the selection model is what a click does, unlike setPath, which is the
    // program's own way in.
    browser->selectionModel()->setCurrentIndex(paragraph, QItemSelectionModel::ClearAndSelect);
    settle();
    EXPECT_EQ(viewer->currentPage().mEntries, EntryList{type(u"paragraph")});
    EXPECT_EQ(viewer->currentPage().mPath, QStringLiteral("/Suites/Standard Suite/Classes/paragraph"));
}

// A link from a page in one branch to an entry in another marks the rows leading to it in
// every column, not only in the column next to the entry's own.
TEST_F(DictionaryPane, AFollowedLinkMarksTheRowsOfItsPathInEveryColumn)
{
    DictionaryBrowserView* browser = viewer->browserView();
    // Collects the columns as they are seen, from left to right. Children come back in no useful
    // screen order and may include hidden columns, so these are dropped and the rest sorted by
    // position.
    auto shownColumns = [browser] {
        QList<QAbstractItemView*> columns =
            browser->viewport()->findChildren<QAbstractItemView*>(Qt::FindDirectChildrenOnly);
        columns.removeIf([](QAbstractItemView* column) { return column->isHidden(); });
        std::sort(columns.begin(), columns.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
        return columns;
    };
    // The view slides to a new selection and hands its own selection to that column at the end.
    auto markedRows = [browser, shownColumns] {
        // Waits until a visible column uses the browser's own selection model and is rooted at the
        // parent of the current row. Reading earlier would catch the columns in mid-slide. EXPECT
        // is used because ASSERT cannot stand in a lambda that returns a value.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const QList<QAbstractItemView*> columns = shownColumns();
            return std::any_of(columns.begin(), columns.end(), [browser](QAbstractItemView* column) {
                return column->selectionModel() == browser->selectionModel()
                       && column->rootIndex() == browser->currentIndex().parent();
            });
        }));
        QStringList marked;
        for (QAbstractItemView* column : shownColumns()) {
            // A column may be without a selection model and then has no rows to report.
            if (!column->selectionModel())
                continue;
            for (const QModelIndex& row : column->selectionModel()->selectedIndexes()) {
                // A selection model can hold rows that lie outside the column using it. Only rows
                // directly under the column's root are shown there, so others are left out and
                // none is reported for the wrong column.
                if (row.parent() == column->rootIndex())
                    marked.append(row.data().toString());
            }
        }
        return marked.join(QLatin1Char('/'));
    };
    // The starting page lies in another suite, so following the link has to change the marked row
    // in every column after the first.
    show(type(u"text"));
    EXPECT_EQ(markedRows(), QStringLiteral("Suites/Type Definitions/Types/text"));
    emit viewer->webView()->linkClicked(QUrl(QStringLiteral("typeref:document")));
    settle();
    EXPECT_EQ(browser->path(), QStringLiteral("/Suites/Standard Suite/Classes/document"));
    EXPECT_EQ(markedRows(), QStringLiteral("Suites/Standard Suite/Classes/document"));
    // Clicks the button itself, so its connection to the history is tested along with the browser.
    QTest::mouseClick(viewer->backButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(markedRows(), QStringLiteral("Suites/Type Definitions/Types/text"));
}

// In a wide window the browser's columns share its width, a column opened later too, and a
// name too long for its column keeps its start.
TEST_F(DictionaryPane, BrowserColumnsShareTheWindowsWidth)
{
    DictionaryBrowserView* browser = viewer->browserView();
    browser->setPath(QStringLiteral("/Suites/Standard Suite/Commands"));
    viewer->window()->resize(1400, 600);
    settle();
    // Integer division, so the columns may leave a few pixels over at the right.
    const int share = browser->viewport()->width() / DictionaryBrowserView::kVisibleColumns;
    // If the share were below the least width, the columns would take that width instead and the
    // comparison could not hold.
    ASSERT_GT(share, DictionaryBrowserView::kNarrowestColumn);
    const auto allShare = [&] {
        const QList<int> widths = browser->columnWidths();
        // all_of is true for an empty range, so a browser without columns has to be ruled out
        // separately.
        return !widths.isEmpty() && std::all_of(widths.begin(), widths.end(), [&](int width) { return width == share; });
    };
    EXPECT_TRUE(allShare()) << browser->columnWidths().size() << " columns, the first " << browser->columnWidths().value(0);
    const qsizetype before = browser->columnWidths().size();
    // Going one step deeper opens another column, which must get the common share at once and not
    // a default width.
    browser->setPath(QStringLiteral("/Suites/Standard Suite/Commands/close"));
    settle();
    EXPECT_GT(browser->columnWidths().size(), before);
    EXPECT_TRUE(allShare()) << "the new column is " << browser->columnWidths().back();
    EXPECT_EQ(browser->textElideMode(), Qt::ElideRight);

    // Narrowed, the columns keep their least width.
    viewer->window()->resize(500, 600);
    settle();
    for (int width : browser->columnWidths())
        EXPECT_EQ(width, DictionaryBrowserView::kNarrowestColumn);
}

// The row of a hit draws the name in the main colour and the rest (kind and suite) smaller in
// gray; a hit without a name is all in the gray style.
TEST(SearchResultCell, ATextWithoutANameIsAllInTheSmallGrayStyle)
{
    QStandardItemModel model(1, 1);
    // The role is an arbitrary number. The cell reads the length of the name from whichever role
    // it has been given.
    const int nameLengthRole = Qt::UserRole + 7;
    ImageAndTextCell cell;
    cell.setNameLengthRole(nameLengthRole);
    // Paints one row and returns the gray value of its darkest pixel, from 0 for black to 255 for
    // untouched white. A name in the main colour pulls the result down; gray text alone cannot.
    const auto darkest = [&](const QString& text, int nameLength) {
        model.setData(model.index(0, 0), text, Qt::DisplayRole);
        model.setData(model.index(0, 0), nameLength, nameLengthRole);
        QImage image(320, 22, QImage::Format_RGB32);
        // A new QImage holds undefined pixels, which could be darker than the text.
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.state = QStyle::State_Enabled;
        option.palette = QApplication::palette();
        // Black is set by hand so that the limits below do not depend on the colours of the
        // desktop.
        option.palette.setColor(QPalette::Text, Qt::black);
        option.font = QApplication::font();
        option.fontMetrics = QFontMetrics(option.font);
        cell.paint(&painter, option, model.index(0, 0));
        painter.end();
        int lowest = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                lowest = std::min(lowest, qGray(image.pixel(x, y)));
        return lowest;
    };
    // Five letters are the name "count", so black strokes must appear. With a length of 0 the
    // darkest pixel has to stay above 90. The gap between the limits leaves room for smoothed
    // edges.
    EXPECT_LT(darkest(QStringLiteral("count command from Standard Suite"), 5), 60) << "the name is black";
    EXPECT_GT(darkest(QStringLiteral("command from Standard Suite"), 0), 90) << "no part is drawn as a name";
}

TEST(DictionaryBrowser, PathsEscapeSlashesInNames)
{
    UseProgramBundle();
    const fs::path folder = testsupport::MakeScratchFolder("slashes");
    testsupport::WriteFileBytes(folder / "Slashes.sdef",
                                "<?xml version=\"1.0\"?><dictionary><suite name=\"In/Out\" code=\"inou\">"
                                "<class name=\"a/b\" code=\"abab\"/></suite></dictionary>");
    // The browser below gets only a bare pointer. Being declared after the dictionary, it is
    // destroyed first and does not outlive its model.
    std::unique_ptr<Dictionary> dictionary = ReadDictionary((folder / "Slashes.sdef").string());
    DictionaryBrowserView browser;
    browser.setModel(dictionary.get());
    const auto* entry = dictionary->FindClassByName(u"a/b");
    ASSERT_NE(entry, nullptr);
    browser.selectEntries({entry});
    const QString path = browser.path();
    // In the path itself each escaped slash has a single backslash before it; the literal doubles
    // it. Unescaped, "In/Out" would read as two steps, and the walk back would look for a suite
    // called "In".
    EXPECT_EQ(path, QStringLiteral("/Suites/In\\/Out/Classes/a\\/b"));
    // Clears the selection first, so that the entry found afterwards can only come from reading
    // the path.
    browser.selectEntries({});
    browser.setPath(path);
    EXPECT_EQ(browser.selectedEntries(), EntryList{entry});
}

TEST_F(DictionaryPane, TextSizeWorksWithAndWithoutItsToolbarItem)
{
    const double start = viewer->webView()->textSizeMultiplier();
    viewer->doLargerText(nullptr);
    EXPECT_GT(viewer->webView()->textSizeMultiplier(), start);
    AppKit::Toolbar* toolbar = viewer->toolbar();
    // An application's window does not show the item by default: the user adds it.
    if (!toolbar->itemIdentifiers().contains(QStringLiteral("dictionaryToolbar.textSize")))
        toolbar->insertItemWithItemIdentifier(QStringLiteral("dictionaryToolbar.textSize"), 1);
    // The position is looked up, since the item may have been in the toolbar already, and it is
    // used again to put the item back where it was.
    const int index = toolbar->itemIdentifiers().indexOf(QStringLiteral("dictionaryToolbar.textSize"));
    ASSERT_GE(index, 0);
    toolbar->removeItemAtIndex(index);
    // Without the item there is no button, so the text size actions below have to work on the view
    // alone.
    EXPECT_EQ(viewer->smallerButton(), nullptr);
    // One step up and two down end below the starting size.
    viewer->doSmallerText(nullptr);
    viewer->doSmallerText(nullptr);
    EXPECT_LT(viewer->webView()->textSizeMultiplier(), start);
    // Twenty more steps are meant to reach the lower limit while the item is out. The buttons made
    // afterwards must therefore take their state from the current size and not from a change they
    // saw.
    for (int i = 0; i < 20; ++i)
        viewer->doSmallerText(nullptr);
    toolbar->insertItemWithItemIdentifier(QStringLiteral("dictionaryToolbar.textSize"), index);
    ASSERT_NE(viewer->smallerButton(), nullptr);
    EXPECT_FALSE(viewer->smallerButton()->isEnabled());  // at the smallest size
    EXPECT_TRUE(viewer->largerButton()->isEnabled());
}

TEST_F(DictionaryPane, ExportWritesThePagesXMLAndAFailureKeepsWhatWasThere)
{
    const fs::path folder = testsupport::MakeScratchFolder("export");
    // With no entries on the page there is nothing to write. The refusal is silent, as the empty
    // alert list further down confirms.
    EXPECT_FALSE(viewer->exportPage(QString::fromStdString((folder / "empty.xml").string())));  // no entries shown
    const auto* document = type(u"document");
    show(document);
    EXPECT_EQ(viewer->exportFileName(), QStringLiteral("document.xml"));
    const QString path = QString::fromStdString((folder / "document.xml").string());
    ASSERT_TRUE(viewer->exportPage(path));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    // The file must hold exactly the XML built for the entry on the page, with nothing added by
    // the writing.
    EXPECT_EQ(text, MakeExportXML({document}));
    // The class goes out inside its suite, as a dictionary file declares it.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("<suite [^>]*>\\s*<class name=\"document\""))))
        << text.toStdString();
    EXPECT_TRUE(Alerts().isEmpty());

    // A folder in the way: an alert, and the folder with its contents stays.
    testsupport::WriteFileBytes(folder / "taken.xml" / "kept", "kept");
    EXPECT_FALSE(viewer->exportPage(QString::fromStdString((folder / "taken.xml").string())));
    EXPECT_EQ(Alerts().size(), 1);
    EXPECT_TRUE(fs::exists(folder / "taken.xml" / "kept"));
}

TEST_F(DictionaryPane, AStylesheetThatVanishedShowsAnErrorPageAndKeepsHistory)
{
    // The bundle goes into the support folder, where it would be found by later windows too. The
    // test therefore deletes it at the end and resets the stylesheets once more.
    const fs::path user = fs::path(CFileSpec(MakeInSupportFolder(u"Dictionary Stylesheets")).GetPath());
    const fs::path bundle = user / "Zebra.dictSyntax";
    testsupport::WriteFileBytes(bundle / "Contents/Info.plist",
                                "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleName</key>"
                                "<string>Zebra</string><key>CFBundleIdentifier</key><string>org.example.zebra</string>"
                                "<key>TLStylesheet</key><string>Zebra.xsl</string></dict></plist>");
    testsupport::WriteFileBytes(bundle / "Contents/Resources/Zebra.xsl",
                                "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                                "<xsl:template match=\"/\"><html><body>zebra page</body></html></xsl:template></xsl:stylesheet>");
    ResetDictionaryStylesheets();
    // A new window lists both stylesheets and picks the built-in one by its title.
    TearDown();
    // Sets viewer and dictionary anew, so entries are looked up only after this. The TearDown that
    // gtest runs at the end closes this second window.
    SetUp();
    QComboBox* popUp = viewer->stylesheetPopUp();
    ASSERT_EQ(popUp->count(), 2);
    EXPECT_EQ(popUp->currentText(), QStringLiteral("AppleScript"));

    show(type(u"document"));
    // Chosen by its title, so the test does not depend on the order of the list.
    popUp->setCurrentIndex(popUp->findText(QStringLiteral("Zebra")));
    settle();
    EXPECT_TRUE(pageText().contains(QLatin1String("zebra page")));
    EXPECT_TRUE(viewer->backwardList().isEmpty());  // a re-render, not a new page

    // Only the XSL file goes. The bundle and its Info.plist stay, so the stylesheet is still the
    // chosen one and fails when the next page is made.
    fs::remove(bundle / "Contents/Resources/Zebra.xsl");
    show(type(u"paragraph"));
    EXPECT_TRUE(pageText().contains(QLatin1String("Zebra"))) << pageText().toStdString();
    EXPECT_TRUE(pageText().contains(QLatin1String("paragraph")));
    // The error page counts as a visit like any other: the document page goes onto the back list.
    EXPECT_EQ(viewer->backwardList().size(), 1);
    fs::remove_all(bundle);
    ResetDictionaryStylesheets();
}

TEST(DictionaryWindow, AChangedDictionaryShowsTheBadgeUntilReloaded)
{
    UseProgramBundle();
    RecordAlerts();
    const fs::path folder = testsupport::MakeScratchFolder("outofdate");
    // Works on a copy, since the test changes the file's time and the original serves other tests.
    fs::copy_file(TEXTPAD_SDEF, folder / "TextPad.sdef");
    QPointer<ApplicationViewer> viewer =
        ApplicationViewer::withContentsOfFile(QString::fromStdString((folder / "TextPad.sdef").string()));
    ASSERT_NE(viewer, nullptr);
    viewer->showWindow(nullptr);
    viewer->showDocumentationForEntry(viewer->dictionary()->FindClassByName(u"document"));
    QCoreApplication::processEvents();
    // Called directly instead of waiting for a timer. With the file unchanged it must neither mark
    // the window nor make a badge.
    viewer->periodic();
    EXPECT_FALSE(viewer->isOutOfDate());
    EXPECT_EQ(viewer->outOfDateButton(), nullptr);

    // Thirty seconds ahead is enough to differ from the time seen at opening, even on a file
    // system that keeps coarse times.
    fs::last_write_time(folder / "TextPad.sdef", fs::file_time_type::clock::now() + std::chrono::seconds(30));
    viewer->periodic();
    ASSERT_TRUE(viewer->isOutOfDate());
    QToolButton* badge = viewer->outOfDateButton();
    ASSERT_NE(badge, nullptr);
    // Seen however narrow the window, when part of its toolbar has gone behind the overflow
    // button.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer->window()));
    viewer->window()->resize(480, viewer->window()->height());
    // This is the object name Qt gives to the button a toolbar shows when its items do not fit.
    auto* overflow = viewer->window()->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_NE(overflow, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return overflow->isVisible(); }));
    // A widget counts as visible even when it is wholly covered or clipped, so the visible region
    // is checked too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return badge->isVisible() && !badge->visibleRegion().isEmpty(); }));
    // The badge's corner is mapped to the window's coordinates, because its own geometry is
    // relative to its parent.
    const QRect inWindow(badge->mapTo(viewer->window(), QPoint(0, 0)), badge->size());
    EXPECT_TRUE(viewer->window()->rect().contains(inWindow));
    viewer->periodic();
    EXPECT_EQ(viewer->outOfDateButton(), badge);  // one badge only

    ASSERT_TRUE(viewer->reloadDictionary());
    EXPECT_FALSE(viewer->isOutOfDate());
    EXPECT_EQ(viewer->outOfDateButton(), nullptr);
    // Pages hold pointers to entries of the dictionary they were made from, so after a reload the
    // page starts blank, the history is empty, and the class is looked up afresh.
    EXPECT_TRUE(viewer->currentPage().mEntries.empty());
    EXPECT_TRUE(viewer->backwardList().isEmpty());
    EXPECT_NE(viewer->dictionary()->FindClassByName(u"document"), nullptr);
    EXPECT_TRUE(Alerts().isEmpty()) << Alerts().join(QStringLiteral("; ")).toStdString();
    viewer->window()->close();
    QCoreApplication::processEvents();
    delete viewer.data();
    AppKit::Alert::setTestHook({});
}

// A file replaced by a new copy in its place (as an update installs an application) is the
// window's file from then on: the badge's Reload reads the copy, and nothing says it has gone.
TEST(DictionaryWindow, AFileReplacedInItsPlaceIsReloadedFromTheBadge)
{
    UseProgramBundle();
    RecordAlerts();
    const fs::path folder = testsupport::MakeScratchFolder("replaced");
    const fs::path file = folder / "TextPad.sdef";
    fs::copy_file(TEXTPAD_SDEF, file);
    QPointer<ApplicationViewer> viewer = ApplicationViewer::withContentsOfFile(QString::fromStdString(file.string()));
    ASSERT_NE(viewer, nullptr);
    viewer->showWindow(nullptr);
    QCoreApplication::processEvents();
    // The class must be missing at first, so that finding it later proves the new copy was read.
    ASSERT_EQ(viewer->dictionary()->FindClassByName(u"zebra"), nullptr);

    // The new copy: another file at the same path, with one class more.
    std::string text = testsupport::ReadFileBytes(TEXTPAD_SDEF);
    const std::string suiteEnd = "</suite>";
    const size_t at = text.find(suiteEnd);
    ASSERT_NE(at, std::string::npos);
    // Inserted before the first closing tag, so the class becomes the last item of the first suite
    // and the file stays well formed.
    text.insert(at, "<class name=\"zebra\" code=\"zbra\" description=\"A new class.\"/>");
    fs::remove(file);
    testsupport::WriteFileBytes(file, text);
    fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::seconds(30));

    viewer->periodic();
    ASSERT_TRUE(viewer->isOutOfDate());
    QToolButton* badge = viewer->outOfDateButton();
    ASSERT_NE(badge, nullptr);
    badge->click();  // the question's first button is Reload
    // The reload takes place while events are handled, hence the wait. The pointer is tested first
    // because the viewer could go away in the meantime.
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer && !viewer->isOutOfDate(); }));
    // The joined text equals one message, so the question was the only alert and none followed
    // about a missing file.
    EXPECT_EQ(Alerts().join(QStringLiteral("; ")).toStdString(), "The dictionary has changed");
    EXPECT_NE(viewer->dictionary()->FindClassByName(u"zebra"), nullptr);
    EXPECT_EQ(viewer->fileSpec().GetPath(), file.string());
    viewer->window()->close();
    QCoreApplication::processEvents();
    delete viewer.data();
    AppKit::Alert::setTestHook({});
}

// A dictionary window opened again beside one near the screen's bottom-right corner cascades
// within the screen: back at its top-left corner rather than past its edges.
TEST(DictionaryWindow, AnotherWindowOfTheDictionaryCascadesWithinTheScreen)
{
    UseProgramBundle();
    ApplicationViewer* viewer = ApplicationViewer::withContentsOfFile(QStringLiteral(TEXTPAD_SDEF));
    viewer->showWindow(nullptr);
    QWidget* window = viewer->window();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    window->resize(400, 300);
    // Leaves a few pixels at the right and the bottom. On an area ending at 1919, a frame 400 wide
    // starts at 1514 and ends at 1913, so an ordinary cascade step would cross the edge.
    window->move(area.right() - window->frameGeometry().width() - 5, area.bottom() - window->frameGeometry().height() - 5);
    const QPoint before = window->frameGeometry().topLeft();
    viewer->cascadeWindowPosition();
    // Frame geometry includes the title bar and borders, so the decorations have to fit on the
    // screen as well.
    EXPECT_TRUE(area.contains(window->frameGeometry())) << window->frameGeometry().x() << "," << window->frameGeometry().y();
    EXPECT_NE(window->frameGeometry().topLeft(), before);
    window->close();
    QCoreApplication::processEvents();
    delete viewer;
}

TEST(DictionaryWindow, TheApplicationsWindowStateComesBackAndBadRecordsAreIgnored)
{
    UseProgramBundle();
    RecordAlerts();
    // Opens a window with no fixture behind it. Each one must go through close below before the
    // next is opened, because closing is what writes the record the next one reads.
    auto open = [] {
        ApplicationViewer* viewer = ApplicationViewer::withContentsOfFile(QStringLiteral(TEXTPAD_SDEF));
        viewer->showWindow(nullptr);
        return QPointer<ApplicationViewer>(viewer);
    };
    auto close = [](QPointer<ApplicationViewer>& viewer) {
        viewer->window()->close();
        QCoreApplication::processEvents();
        delete viewer.data();
    };
    {
        // Earlier windows of this program left a record: start without one.
        QPointer<ApplicationViewer> earlier = open();
        const QString key = earlier->stateKey();
        // This window is opened only to learn the key. It is closed before the record is removed,
        // since closing writes the record again.
        close(earlier);
        Foundation::UserDefaults::standardUserDefaults().removeObjectForKey(key);
    }
    QPointer<ApplicationViewer> first = open();
    ASSERT_NE(first, nullptr);
    const QString key = first->stateKey();
    EXPECT_TRUE(key.startsWith(QLatin1String("dictionary:")));
    EXPECT_GE(first->window()->width(), 725);  // the application's first window
    first->setShowAECodes(true);
    // Only the properties are switched off. The second window must still show inherited elements,
    // which proves that the two settings are kept apart.
    first->setShowInheritedProperties(false);
    first->setSearchOptions(0x4102);
    first->doLargerText(nullptr);
    const double size = first->webView()->textSizeMultiplier();
    // A frame the screen holds whole, decorations and all (one that does not comes back on it).
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // At most 790 by 780, and less on a small screen: an area of 800 by 600 gives 720 by 500.
    first->window()->setGeometry(area.x() + 40, area.y() + 50, std::min(790, area.width() - 80), std::min(780, area.height() - 100));
    const QRect frame = first->window()->geometry();
    close(first);  // closing saves

    QPointer<ApplicationViewer> second = open();
    EXPECT_TRUE(second->showAECodes());
    EXPECT_FALSE(second->showInheritedProperties());
    EXPECT_TRUE(second->showInheritedElements());
    EXPECT_EQ(second->searchOptions(), 0x4102u);
    EXPECT_DOUBLE_EQ(second->webView()->textSizeMultiplier(), size);
    EXPECT_EQ(second->window()->geometry(), frame);
    close(second);

    // Values of the wrong type under real keys. A plain conversion would turn the text "yes" into
    // true, so the false expected below shows that the type is checked and the default kept.
    Foundation::UserDefaults::standardUserDefaults().setObject(
        key, QVariantMap{{QStringLiteral("windowFrame"), 5}, {QStringLiteral("showAECodes"), QStringLiteral("yes")},
                         {QStringLiteral("searchFlags"), QStringLiteral("lots")},
                         {QStringLiteral("textMultiplier"), QStringLiteral("huge")},
                         {QStringLiteral("dictSyntax"), QStringLiteral("No Such Sheet")}});
    QPointer<ApplicationViewer> third = open();
    EXPECT_FALSE(third->showAECodes());
    EXPECT_EQ(third->searchOptions(), DictionaryViewer::kDefaultSearchFlags);
    // A stylesheet name that is not in the list falls back to the built-in one.
    EXPECT_EQ(third->stylesheetPopUp()->currentText(), QStringLiteral("AppleScript"));
    close(third);
    // Here the whole record is of the wrong type, not just its values, and the window must still
    // open.
    Foundation::UserDefaults::standardUserDefaults().setObject(key, QStringLiteral("not a record"));
    QPointer<ApplicationViewer> fourth = open();
    EXPECT_NE(fourth, nullptr);
    close(fourth);
    // Closed windows hear no more of the preferences.
    Foundation::NotificationCenter::defaultCenter().postNotificationName(
        QStringLiteral("kPrefBrowserFontChanged"), &Foundation::UserDefaults::standardUserDefaults());
    // Posted after the last window has been deleted, so an observer left registered would be
    // called on an object that no longer exists.
    Foundation::NotificationCenter::defaultCenter().postNotificationName(
        QStringLiteral("kPrefDictBrowserOptionsChanged"), &Foundation::UserDefaults::standardUserDefaults());
    // Removes the broken record, so that later windows on this dictionary start without one.
    Foundation::UserDefaults::standardUserDefaults().removeObjectForKey(key);
    AppKit::Alert::setTestHook({});
}

TEST_F(DictionaryPane, APagePrintsToPDFWithItsMargins)
{
    show(dictionary->FindSuiteByName(u"Standard Suite"));
    const fs::path folder = testsupport::MakeScratchFolder("print");
    AppKit::PrintInfo info = viewer->printInfo();
    // Sends the output to a file, so the test needs no printer. The changed settings take effect
    // once they are handed back with setPrintInfo.
    info.setSavingToPDF(QString::fromStdString((folder / "page.pdf").string()));
    viewer->setPrintInfo(info);
    // No panel, as it would wait for someone to answer it.
    viewer->printShowingPrintPanel(false);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(viewer->printInfo().topMargin(), 20.0);
    EXPECT_DOUBLE_EQ(viewer->printInfo().leftMargin(), 20.0);
    EXPECT_FALSE(viewer->printInfo().isHorizontallyCentered());
    QFile pdf(QString::fromStdString((folder / "page.pdf").string()));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
    EXPECT_GT(pdf.size(), 1000);

    // The page runs over several sheets, each line on one of them: the line that starts a
    // sheet is not also the last of the sheet before.
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf.fileName(), QStringLiteral("-")});
    // The wait also fails when the program cannot be started, so pdftotext has to be installed on
    // the machine running the test.
    ASSERT_TRUE(text.waitForFinished(60000) && text.exitCode() == 0) << "pdftotext did not run";
    // pdftotext ends each page with a form feed, the character 0x0C, so splitting there gives one
    // string per sheet.
    QStringList sheets = QString::fromUtf8(text.readAllStandardOutput()).split(QChar(0x0C), Qt::SkipEmptyParts);
    for (QString& sheet : sheets)
        sheet = sheet.trimmed();
    // Done after trimming, because a sheet of blanks only is not empty until then and gets past
    // SkipEmptyParts.
    sheets.removeAll(QString());
    ASSERT_GE(sheets.size(), 2);
    // Compares each sheet with the one after it: three sheets give the pairs 1 and 2, then 2 and
    // 3. The trimming above matters here, as a trailing line end would make the last line an empty
    // string.
    for (qsizetype i = 0; i + 1 < sheets.size(); ++i)
        EXPECT_NE(sheets[i].split(QLatin1Char('\n')).last().toStdString(),
                  sheets[i + 1].split(QLatin1Char('\n')).first().toStdString())
            << "between sheets " << i + 1 << " and " << i + 2;
}
