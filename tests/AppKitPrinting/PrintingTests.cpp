/*
 * Checks the way of a print job from its settings to the finished PDF. Settings live in a
 * PrintInfo, which the page setup dialogs edit and a PrintOperation takes to paginate a widget, a
 * view that lays out its own pages, or a drawing function. Dialogs shown as sheets are fetched
 * from their window and driven directly, while modal ones are driven by a timer queued before the
 * blocking call. Results are read back from PDF files in scratch folders, by page count, title and
 * absence of unfinished files. Events handled while a job runs are tested last, with cancelling
 * and an owner deleted between pages.
 */
#include "AppKit/PageLayout.h"
#include "AppKit/PrintInfo.h"
#include "AppKit/PrintOperation.h"
#include "AppKit/PrintProgressPanel.h"
#include "AppKit/Sheets.h"
#include "QtValuePrinting.h"

#include "support/ScratchFolder.h"

#include <QApplication>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <filesystem>
#include <gtest/gtest.h>

using namespace AppKit;
namespace fs = std::filesystem;

namespace {

// A portrait A4 print info with margins that are easy to recognise.
PrintInfo samplePrintInfo()
{
    PrintInfo info;
    info.setPaperName(QStringLiteral("A4"));
    // A4 in whole points. With the margins below, the printable area is 595 - 72 = 523 wide and
    // 842 - 96 = 746 high, which the page counts further down rely on.
    info.setPaperSize(QSizeF(595, 842));
    info.setLeftMargin(36);
    info.setRightMargin(36);
    info.setTopMargin(48);
    info.setBottomMargin(48);
    return info;
}

// The dialog shown modally now (the windowless form). When there is none the test fails and
// whatever modal window there is closes, so a wrong turn never leaves the test waiting.
template <typename Dialog>
Dialog* visibleDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<Dialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    // Records the failure without leaving the function, so that the modal window below is still
    // closed and the blocked caller gets control back.
    ADD_FAILURE() << "no " << Dialog::staticMetaObject.className() << " is shown";
    if (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
    return nullptr;
}

// Turns the sheet to landscape and sets the left margin to 2 of the dialog's units; answers
// that margin in points.
double editPageSetup(QPageSetupDialog* dialog)
{
    // The widgets are found by the object names that Qt's own page setup form gives them, so these
    // lookups depend on that form being the one shown.
    dialog->findChild<QRadioButton*>(QStringLiteral("landscape"))->click();
    auto* units = dialog->findChild<QComboBox*>(QStringLiteral("unitCombo"));
    const auto unit = units->currentData().value<QPageLayout::Unit>();
    dialog->findChild<QDoubleSpinBox*>(QStringLiteral("leftMargin"))->setValue(2.0);
    // The dialog's unit is not fixed, so the expected margin is worked out by QPageLayout from the
    // unit in use: 2 inches, for example, become 144 points.
    QPageLayout probe(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(2, 0, 0, 0), unit);
    return probe.margins(QPageLayout::Point).left();
}

// A plain shown widget for sheets to attach to. Tests declare it ahead of what they attach, so it
// is destroyed last.
struct Window {
    Window()
    {
        widget.resize(400, 300);
        widget.show();
    }
    QWidget widget;
};

// A widget with something on it, the size of `size`.
std::unique_ptr<QWidget> paintedWidget(QSize size)
{
    // The layout and the label belong to the widget, so the returned pointer owns all three. The
    // widget is sized but not shown; printing has to work without that.
    auto widget = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(widget.get());
    layout->addWidget(new QLabel(QStringLiteral("tell application \"Finder\" to get name of window 1")));
    widget->resize(size);
    return widget;
}

QByteArray readAll(const fs::path& path)
{
    return QByteArray::fromStdString(testsupport::ReadFileBytes(path));
}

// Counts page objects in the raw file text. Latin-1 turns each byte into one character, so binary
// streams in the file do not disturb the search.
int pdfPageCount(const QByteArray& pdf)
{
    // The lookahead leaves out the page tree's "/Type /Pages" and longer names, so "/Type /Page"
    // followed by a line break counts and the tree node does not.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    return static_cast<int>(QString::fromLatin1(pdf).count(page));
}

// Looks only at the entries directly in the folder, which must exist. A name ending in ".part" is
// taken as output that a job began and did not clear away.
bool hasLeftovers(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().ends_with(".part"))
            return true;
    return false;
}

}  // namespace

TEST(PrintInfo, DictionaryCopiesAreIndependent)
{
    PrintInfo original = samplePrintInfo();
    original.setScalingFactor(0.5);
    original.setPageRange(2, 3);
    // Sets two things at once, the disposition to saving and the file as a URL; both are checked
    // on the copy.
    original.setSavingToPDF(QStringLiteral("/tmp/out.pdf"));
    QVariantMap withExtra = original.dictionary();
    // A key that PrintInfo does not know must survive the round trip, so callers can keep values
    // of their own in the dictionary.
    withExtra.insert(QStringLiteral("CallerKey"), 42);

    PrintInfo copy(withExtra);
    EXPECT_EQ(copy.dictionary().value(QStringLiteral("CallerKey")).toInt(), 42);
    EXPECT_EQ(copy.scalingFactor(), 0.5);
    EXPECT_EQ(copy.paperSize(), QSizeF(595, 842));
    EXPECT_FALSE(copy.allPages());
    EXPECT_EQ(copy.firstPage(), 2);
    EXPECT_EQ(copy.lastPage(), 3);
    EXPECT_EQ(copy.jobDisposition(), PrintSaveJob);
    EXPECT_EQ(copy.jobSavingURL(), QUrl::fromLocalFile(QStringLiteral("/tmp/out.pdf")));

    // Turning the page swaps the paper's sides, 595 x 842 to 842 x 595, in the copy alone; the
    // original would change too if the two shared their values.
    copy.setOrientation(PrintInfo::Landscape);
    EXPECT_EQ(copy.paperSize(), QSizeF(842, 595));
    EXPECT_EQ(original.orientation(), PrintInfo::Portrait);
    EXPECT_EQ(original.paperSize(), QSizeF(595, 842));

    // The page layout carries paper, orientation and margins both ways.
    PrintInfo back;
    // The margins keep their sides when the page is turned: left is still 36 and top still 48. The
    // paper's width gets a wider tolerance for the conversion to a page layout and back.
    back.setPageLayout(copy.pageLayout());
    EXPECT_EQ(back.orientation(), PrintInfo::Landscape);
    EXPECT_NEAR(back.paperSize().width(), 842, 0.5);
    EXPECT_NEAR(back.leftMargin(), 36, 0.01);
    EXPECT_NEAR(back.topMargin(), 48, 0.01);
}

// Values go in through the dictionary, past the setters, so the constructor or the getters have to
// replace what makes no sense. Unusable margins read as the defaults, 72 at the left and 90 at the
// top.
TEST(PrintInfo, NonsenseValuesReadAsSoundOnes)
{
    struct Case {
        const char* what;
        QVariantMap dictionary;
        std::function<void(const PrintInfo&)> check;
    };
    const std::vector<Case> cases = {
        {"negative margin", {{PrintLeftMargin, -5.0}}, [](const PrintInfo& i) { EXPECT_EQ(i.leftMargin(), 72.0); }},
        {"margin not a number", {{PrintTopMargin, QStringLiteral("wide")}},
         [](const PrintInfo& i) { EXPECT_EQ(i.topMargin(), 90.0); }},
        {"margins wider than the paper",
         {{PrintPaperSize, QSizeF(600, 800)}, {PrintLeftMargin, 500.0}, {PrintRightMargin, 500.0}},
         [](const PrintInfo& i) {
             // The two margins ask for 1000 points on paper 600 wide and are cut to 540 together,
             // nine tenths of the width, which leaves 60 points to print on.
             EXPECT_NEAR(i.leftMargin() + i.rightMargin(), 540.0, 1e-9);
             EXPECT_GT(i.imageableRect().width(), 0.0);
         }},
        {"zero scale", {{PrintScalingFactor, 0.0}}, [](const PrintInfo& i) { EXPECT_EQ(i.scalingFactor(), 1.0); }},
        {"infinite scale", {{PrintScalingFactor, qInf()}}, [](const PrintInfo& i) { EXPECT_EQ(i.scalingFactor(), 1.0); }},
        {"no paper", {{PrintPaperSize, QSizeF(0, -3)}}, [](const PrintInfo& i) { EXPECT_GT(i.paperSize().height(), 500); }},
        {"unknown disposition", {{PrintJobDisposition, QStringLiteral("NSPrintFaxJob")}},
         [](const PrintInfo& i) { EXPECT_EQ(i.jobDisposition(), PrintSpoolJob); }},
        {"unknown pagination", {{PrintHorizontalPagination, 9}},
         [](const PrintInfo& i) { EXPECT_EQ(i.horizontalPagination(), PrintInfo::AutoPagination); }},
        {"pages backwards", {{PrintAllPages, false}, {PrintFirstPage, 4}, {PrintLastPage, 2}},
         [](const PrintInfo& i) { EXPECT_EQ(i.lastPage(), 4); }},
        {"no copies", {{PrintCopies, 0}}, [](const PrintInfo& i) { EXPECT_EQ(i.copies(), 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PrintInfo info(c.dictionary);
        c.check(info);
        // Whatever the dictionary held, the layout handed on to Qt has to be valid, so this is
        // checked for each case besides its own.
        EXPECT_TRUE(info.pageLayout().isValid());
    }
}

TEST(PageLayout, SheetAppliesEditsOnlyOnOK)
{
    Window window;
    const PrintInfo original = samplePrintInfo();

    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "OK" : "Cancel");
        // No sheet answers with -1, so the value still being there after beginSheet shows that the
        // completion has not run yet.
        int code = -1;
        PrintInfo answer;
        PageLayout::beginSheet(original, &window.widget, [&](int returnCode, const PrintInfo& info) {
            code = returnCode;
            answer = info;
        });
        // The sheet is window-modal and beginSheet returns at once, so the test can take the
        // dialog from the window and drive it without a timer.
        auto* sheet = qobject_cast<QPageSetupDialog*>(AttachedSheet(&window.widget));
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(code, -1) << "the sheet returns before it ends";
        const double left = editPageSetup(sheet);
        if (confirm)
            sheet->accept();
        else
            EndSheet(sheet, SheetCancel);

        if (confirm) {
            EXPECT_EQ(code, SheetOK);
            EXPECT_EQ(answer.orientation(), PrintInfo::Landscape);
            EXPECT_NEAR(answer.paperSize().width(), 842, 0.5);
            EXPECT_NEAR(answer.paperSize().height(), 595, 0.5);
            EXPECT_NEAR(answer.leftMargin(), left, 0.01);
            // Margins the user left alone come back through the dialog's rounding.
            EXPECT_NEAR(answer.topMargin(), 48, 0.5);
        } else {
            EXPECT_EQ(code, SheetCancel);
            // On Cancel the completion still gets a print info, equal to the one passed in,
            // although the dialog's fields had been edited before.
            EXPECT_EQ(answer, original);
        }
        EXPECT_EQ(AttachedSheet(&window.widget), nullptr);
    }
}

TEST(PageLayout, SheetEndedWithEndSheetOKKeepsTheEdits)
{
    Window window;
    PrintInfo answer;
    PageLayout::beginSheet(samplePrintInfo(), &window.widget, [&](int, const PrintInfo& info) { answer = info; });
    auto* sheet = qobject_cast<QPageSetupDialog*>(AttachedSheet(&window.widget));
    ASSERT_NE(sheet, nullptr);
    editPageSetup(sheet);
    // Ends the sheet from code instead of by accept(); the edits have to be read from the dialog
    // on this way out as well.
    EndSheet(sheet, SheetOK);
    EXPECT_EQ(answer.orientation(), PrintInfo::Landscape);
}

TEST(PageLayout, ModalPanelAppliesEditsOnlyOnOK)
{
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "OK" : "Cancel");
        PrintInfo info = samplePrintInfo();
        const PrintInfo before = info;
        double left = -1;
        bool driven = false;
        // Queued before runModal, which blocks: the callback fires inside the panel's event loop,
        // once the dialog is up.
        QTimer::singleShot(0, [&] {
            auto* dialog = visibleDialog<QPageSetupDialog>();
            if (!dialog)
                return;
            EXPECT_TRUE(dialog->isModal());
            left = editPageSetup(dialog);
            driven = true;
            confirm ? dialog->accept() : dialog->reject();
        });
        // The print info is changed in place on OK, so a copy taken beforehand serves to show that
        // Cancel leaves it alone.
        const int code = PageLayout::runModal(info);
        // If the callback found no dialog, the code and margins say nothing about the edits, so
        // the test stops here.
        ASSERT_TRUE(driven);
        if (confirm) {
            EXPECT_EQ(code, SheetOK);
            EXPECT_EQ(info.orientation(), PrintInfo::Landscape);
            EXPECT_NEAR(info.leftMargin(), left, 0.01);
        } else {
            EXPECT_EQ(code, SheetCancel);
            EXPECT_EQ(info, before);
        }
    }
}

TEST(PrintOperation, PrintsAWidgetToAPDFFileWithoutThePanel)
{
    const fs::path folder = testsupport::MakeScratchFolder("pdf");
    const fs::path file = folder / "window.pdf";
    // Something is already at the target path, so the job has to replace a file and not merely
    // create one.
    testsupport::WriteFileBytes(file, "an older file");
    auto view = paintedWidget(QSize(300, 200));
    PrintInfo info = samplePrintInfo();
    info.setSavingToPDF(QString::fromStdString(file.string()));

    PrintOperation operation(view.get(), info);
    operation.setShowsPrintPanel(false);
    // The widget's 300 x 200 fits the printable 523 x 746, so one page is enough.
    EXPECT_EQ(operation.pageCount(), 1);
    ASSERT_TRUE(operation.runOperation()) << operation.errorString().toStdString();
    const QByteArray pdf = readAll(file);
    EXPECT_TRUE(pdf.startsWith("%PDF")) << "the older file is replaced";
    EXPECT_GT(pdf.size(), 2000);
    EXPECT_EQ(pdfPageCount(pdf), 1);
    EXPECT_FALSE(hasLeftovers(folder));
}

TEST(PrintOperation, PaginatesATallWidgetAsThePrintInfoSays)
{
    const fs::path folder = testsupport::MakeScratchFolder("pages");
    PrintInfo info = samplePrintInfo();
    const double pageHeight = info.imageableRect().height();
    // 746 x 2.5 gives a height of 1865, which fills two pages and half of a third. The width of
    // 300 fits on one page, so only the vertical pagination decides the count.
    auto view = paintedWidget(QSize(300, int(pageHeight * 2.5)));

    struct Case {
        PrintInfo::Pagination vertical;
        int pages;
    };
    // Automatic pagination continues on further pages, fitting shrinks the view to one page, and
    // clipping prints one page and drops the rest.
    for (const Case& c : {Case{PrintInfo::AutoPagination, 3}, Case{PrintInfo::FitPagination, 1},
                          Case{PrintInfo::ClipPagination, 1}}) {
        SCOPED_TRACE(int(c.vertical));
        info.setVerticalPagination(c.vertical);
        PrintOperation operation(view.get(), info);
        EXPECT_EQ(operation.pageCount(), c.pages);
    }

    // Only the pages asked for are printed.
    info.setVerticalPagination(PrintInfo::AutoPagination);
    for (const auto& [all, expected] : {std::pair{true, 3}, std::pair{false, 1}}) {
        const fs::path file = folder / (all ? "all.pdf" : "second.pdf");
        // A copy for each round keeps the file and the page range of one job out of the shared
        // info.
        PrintInfo job = info;
        job.setSavingToPDF(QString::fromStdString(file.string()));
        if (!all)
            job.setPageRange(2, 2);
        PrintOperation operation(view.get(), job);
        operation.setShowsPrintPanel(false);
        ASSERT_TRUE(operation.runOperation());
        EXPECT_EQ(pdfPageCount(readAll(file)), expected);
    }
}

TEST(PrintOperation, RendererDrawsEachPageWhileCurrent)
{
    const fs::path file = testsupport::MakeScratchFolder("renderer") / "pages.pdf";
    PrintInfo info = samplePrintInfo();
    info.setScalingFactor(0.5);
    info.setSavingToPDF(QString::fromStdString(file.string()));
    std::vector<int> drawn;
    QRectF seenArea;
    // The drawing function is built before the operation exists, so it captures this pointer,
    // which is filled in before the job starts. Drawing happens only during runOperation, when it
    // is set.
    PrintOperation* operation = nullptr;
    PrintOperation op(2, [&](QPainter& painter, int page, const QRectF& area) {
        drawn.push_back(page);
        // Keeps the area of the last page drawn. At half scale the printable width of 523 points
        // becomes 523 / 0.5 = 1046 units for the renderer.
        seenArea = area;
        EXPECT_EQ(PrintOperation::currentOperation(), operation);
        EXPECT_EQ(operation->currentPage(), page);
        painter.drawText(area, Qt::AlignCenter, QStringLiteral("Page %1").arg(page));
    }, info);
    operation = &op;
    op.setShowsPrintPanel(false);
    ASSERT_TRUE(op.runOperation());
    EXPECT_EQ(drawn, (std::vector<int>{1, 2}));
    // The area is in the view's units: the printable area divided by the scale.
    EXPECT_NEAR(seenArea.width(), (595 - 72) / 0.5, 1e-6);
    EXPECT_EQ(PrintOperation::currentOperation(), nullptr);
    // Page numbers start at 1, so 0 says that no page is being drawn.
    EXPECT_EQ(op.currentPage(), 0);
    EXPECT_EQ(pdfPageCount(readAll(file)), 2);
}

namespace {

// A view that lays out its own two pages, side by side, and draws a footer on each.
class TwoPageView : public QWidget, public Printable {
public:
    TwoPageView() { resize(400, 100); }
    // Answering true means that the view sets its own page range, inclusive at both ends, and
    // rectForPage is then asked for each page's part.
    bool knowsPageRange(int& first, int& last) override
    {
        first = 1;
        last = 2;
        return true;
    }
    // Pages count from 1: page 1 starts at x = 0 and page 2 at x = 200, which together cover the
    // view's 400 x 100.
    QRectF rectForPage(int page) override { return QRectF((page - 1) * 200, 0, 200, 100); }
    void drawPageBorder(QPainter& painter, const QSizeF& paperSize) override
    {
        // Relies on an operation being current, so the border can only be drawn from inside a
        // running job.
        borders.push_back(PrintOperation::currentOperation()->currentPage());
        // Maps the device's viewport back through the painter's transform, which gives the sheet
        // in the view's units. At half scale that is about 1190 x 1684, while the paper size
        // passed in stays 595 x 842.
        sheet = painter.transform().inverted().mapRect(QRectF(painter.viewport())).size();
        paper = paperSize;
        painter.drawText(QPointF(20, 20), QStringLiteral("footer"));
    }
    QString printJobTitle() const override { return QStringLiteral("Script Title"); }

    std::vector<int> borders;
    QSizeF sheet;
    QSizeF paper;
};

}  // namespace

TEST(PrintOperation, PrintableViewLaysOutItsOwnPages)
{
    const fs::path file = testsupport::MakeScratchFolder("printable") / "script.pdf";
    TwoPageView view;
    PrintInfo info = samplePrintInfo();
    info.setScalingFactor(0.5);
    info.setSavingToPDF(QString::fromStdString(file.string()));
    PrintOperation operation(&view, info);
    // A title from the view itself takes precedence over one set on the operation.
    operation.setJobTitle(QStringLiteral("ignored"));
    operation.setShowsPrintPanel(false);
    EXPECT_EQ(operation.jobTitle(), QStringLiteral("Script Title"));
    EXPECT_EQ(operation.pageCount(), 2);
    ASSERT_TRUE(operation.runOperation());

    EXPECT_EQ(view.borders, (std::vector<int>{1, 2}));
    // The border is drawn over the whole sheet in the view's units: the paper over the scale.
    EXPECT_EQ(view.paper, QSizeF(595, 842));
    // The viewport is measured in whole device pixels, so the size mapped back may be off by a
    // fraction of a unit.
    EXPECT_NEAR(view.sheet.width(), 595 / 0.5, 1.0);
    EXPECT_NEAR(view.sheet.height(), 842 / 0.5, 1.0);
    const QByteArray pdf = readAll(file);
    EXPECT_EQ(pdfPageCount(pdf), 2);
    // The title is stored in the PDF as UTF-16 with the high byte first, so "S" becomes the bytes
    // 00 53. The loop also meets the literal's closing NUL, which the test for zero leaves out.
    QByteArray bigEndian;
    for (char16_t c : u"Script Title")
        if (c)
            bigEndian.append(char(c >> 8)).append(char(c & 0xFF));
    EXPECT_TRUE(pdf.contains(bigEndian)) << "the job carries the view's title";
}

TEST(PrintOperation, PrintPanelSheetPrintsOnOKOnly)
{
    Window window;
    const fs::path folder = testsupport::MakeScratchFolder("sheet");
    auto view = paintedWidget(QSize(200, 100));

    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "OK" : "Cancel");
        const fs::path file = folder / (confirm ? "ok.pdf" : "cancel.pdf");
        PrintInfo info = samplePrintInfo();
        info.setSavingToPDF(QString::fromStdString(file.string()));
        PrintOperation operation(view.get(), info);
        int calls = 0;
        // Starts as the opposite of what is expected, so the check passes only if the completion
        // has really set it.
        bool success = !confirm;
        operation.runOperationModalForWindow(&window.widget, [&](bool ok) {
            ++calls;
            success = ok;
        });
        auto* sheet = qobject_cast<QPrintDialog*>(AttachedSheet(&window.widget));
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(calls, 0);
        // On OK the whole job runs inside accept(), so the completion has been called and the file
        // exists by the next line.
        confirm ? sheet->accept() : sheet->reject();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(success, confirm) << operation.errorString().toStdString();
        EXPECT_EQ(fs::exists(file), confirm);
        if (confirm) {
            EXPECT_TRUE(readAll(file).startsWith("%PDF"));
            EXPECT_EQ(operation.printInfo().jobSavingURL(), QUrl::fromLocalFile(QString::fromStdString(file.string())));
        }
    }
}

// File ▸ Print's panel comes up large enough for what it fills in as it shows: the printer's
// name ("Print to File") and the path of the file to print to are seen whole.
TEST(PrintOperation, ThePrintPanelShowsThePrinterAndTheFileWhole)
{
    Window window;
    // The long folder name makes the path wide enough to be cut off in a panel that does not grow
    // for it.
    const fs::path file = testsupport::MakeScratchFolder("a folder whose name makes a long path") / "printed script.pdf";
    auto view = paintedWidget(QSize(200, 100));
    PrintInfo info = samplePrintInfo();
    info.setSavingToPDF(QString::fromStdString(file.string()));
    PrintOperation operation(view.get(), info);
    operation.runOperationModalForWindow(&window.widget, nullptr);
    auto* sheet = qobject_cast<QPrintDialog*>(AttachedSheet(&window.widget));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->isVisible());
    int fields = 0;
    for (QLineEdit* field : sheet->findChildren<QLineEdit*>()) {
        // Hidden and empty fields have nothing to cut off, and the line edit inside a spin box is
        // sized by the spin box.
        if (!field->isVisible() || field->text().isEmpty() || qobject_cast<QAbstractSpinBox*>(field->parentWidget()))
            continue;
        ++fields;
        EXPECT_GE(field->width(), field->fontMetrics().horizontalAdvance(field->text())) << field->text().toStdString();
    }
    // Without this the loop would also pass if the panel showed no file field at all.
    EXPECT_GE(fields, 1) << "the file to print to is shown";
    for (QComboBox* popUp : sheet->findChildren<QComboBox*>()) {
        if (popUp->isVisible())
            EXPECT_GE(popUp->width(), popUp->sizeHint().width()) << popUp->currentText().toStdString();
    }
    EXPECT_GE(sheet->width(), sheet->sizeHint().width());
    // Ends the sheet while the operation and the window, both locals of this test, still exist; as
    // it is cancelled, nothing is printed.
    sheet->reject();
}

TEST(PrintOperation, ModalPrintPanelCanBeCancelled)
{
    const fs::path file = testsupport::MakeScratchFolder("modal") / "never.pdf";
    auto view = paintedWidget(QSize(200, 100));
    PrintInfo info = samplePrintInfo();
    info.setSavingToPDF(QString::fromStdString(file.string()));
    PrintOperation operation(view.get(), info);
    bool driven = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = visibleDialog<QPrintDialog>();
        if (!dialog)
            return;
        driven = true;
        dialog->reject();
    });
    // Cancelling and failing both answer false. The empty error string is what tells a cancelled
    // job from a failed one, so callers know not to report it.
    EXPECT_FALSE(operation.runOperation());
    EXPECT_TRUE(driven);
    EXPECT_TRUE(operation.errorString().isEmpty());
    EXPECT_FALSE(fs::exists(file));
}

TEST(PrintOperation, FailuresAreReportedAndTouchNothing)
{
    const fs::path folder = testsupport::MakeScratchFolder("fail");
    auto view = paintedWidget(QSize(200, 100));
    struct Case {
        const char* what;
        QString path;
    };
    // The first path lies in a folder that is not there, the second names the folder itself, and
    // the third case asks for saving without giving a file.
    for (const Case& c : {Case{"missing folder", QString::fromStdString((folder / "nowhere" / "x.pdf").string())},
                          Case{"folder as file", QString::fromStdString(folder.string())},
                          Case{"no file", QString()}}) {
        SCOPED_TRACE(c.what);
        PrintInfo info = samplePrintInfo();
        info.setJobDisposition(PrintSaveJob);
        info.setJobSavingURL(c.path.isEmpty() ? QUrl() : QUrl::fromLocalFile(c.path));
        PrintOperation operation(view.get(), info);
        operation.setShowsPrintPanel(false);
        EXPECT_FALSE(operation.runOperation());
        EXPECT_FALSE(operation.errorString().isEmpty());
    }
    // The job must not create a missing folder on its way to failing.
    EXPECT_FALSE(fs::exists(folder / "nowhere"));
    EXPECT_FALSE(hasLeftovers(folder));

    // An empty widget has nothing to print.
    QWidget empty;
    // A view without any area yields no page, so the job fails before a file appears, even though
    // the target path is usable.
    empty.resize(0, 0);
    PrintInfo info = samplePrintInfo();
    info.setSavingToPDF(QString::fromStdString((folder / "empty.pdf").string()));
    PrintOperation operation(&empty, info);
    operation.setShowsPrintPanel(false);
    EXPECT_FALSE(operation.runOperation());
    EXPECT_FALSE(fs::exists(folder / "empty.pdf"));
}

// A long job keeps the program answering and shows its progress: what was waiting is handled
// while the pages go out (not after the last one), the progress panel comes up and tells the
// page, and its Cancel stops the job without a message and without a file. A short job shows
// no panel.
TEST(PrintOperation, ALongJobAnswersShowsItsProgressAndCanBeCancelled)
{
    const fs::path folder = testsupport::MakeScratchFolder("progress");
    const fs::path file = folder / "long.pdf";
    PrintInfo info = samplePrintInfo();
    info.setSavingToPDF(QString::fromStdString(file.string()));
    // At 2 ms or more a page the whole job would take at least 20 seconds, which leaves ample time
    // for the panel to appear and be cancelled.
    constexpr int kPages = 10000;
    int drawn = 0;
    // Each page takes a few milliseconds to draw, as a page of dense text might.
    PrintOperation operation(kPages, [&](QPainter& painter, int page, const QRectF& area) {
        ++drawn;
        painter.drawText(area, Qt::AlignCenter, QStringLiteral("Page %1").arg(page));
        QElapsedTimer drawing;
        drawing.start();
        // Waits without running an event loop, so the timers below can fire only if the operation
        // itself handles events between pages.
        while (drawing.elapsed() < 2) {
        }
    }, info);
    operation.setShowsPrintPanel(false);

    int answeredOnPage = 0;
    // Already waiting when the job starts, and notes the page current when it is handled. It stays
    // 0 if the job handles no events, or if that happens outside a page.
    QTimer::singleShot(0, &operation, [&] { answeredOnPage = operation.currentPage(); });
    QString progress;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* panel = qobject_cast<PrintProgressPanel*>(widget);
            // Once the labels have been collected the text is no longer empty, so the panel is
            // read and Escape is sent just once.
            if (!panel || !panel->isVisible() || !progress.isEmpty())
                continue;
            for (QLabel* label : panel->findChildren<QLabel*>())
                progress += label->text() + QLatin1Char('|');
            // Escape stands for the panel's Cancel, and the job is expected to stop at a later
            // page boundary.
            QTest::keyClick(panel, Qt::Key_Escape);
        }
    });
    watch.start(10);

    EXPECT_FALSE(operation.runOperation());
    watch.stop();
    EXPECT_GT(answeredOnPage, 0) << "a waiting event was handled only after the job";
    EXPECT_TRUE(progress.contains(QRegularExpression(QStringLiteral("Page \\d+ of 10000")))) << progress.toStdString();
    EXPECT_TRUE(operation.wasCancelled());
    EXPECT_TRUE(operation.errorString().isEmpty()) << operation.errorString().toStdString();
    // Fewer pages than asked for shows that the job really stopped early instead of finishing and
    // then reporting a cancel.
    EXPECT_LT(drawn, kPages);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(hasLeftovers(folder));
    EXPECT_EQ(PrintOperation::currentOperation(), nullptr);

    // A short job is over before any panel would help: no panel shows in a job's first 400 ms
    // (on a loaded machine three pages may take longer, and then the panel is right to show).
    constexpr qint64 kPanelDelay = 400;
    QElapsedTimer jobClock;
    // Stays at -1 as long as no panel has been seen, so a negative value at the end means that
    // none was found on any page.
    qint64 panelShownAfter = -1;
    PrintInfo shortJob = samplePrintInfo();
    shortJob.setSavingToPDF(QString::fromStdString((folder / "short.pdf").string()));
    PrintOperation quick(3, [&](QPainter& painter, int page, const QRectF& area) {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (panelShownAfter < 0 && qobject_cast<PrintProgressPanel*>(widget) && widget->isVisible())
                panelShownAfter = jobClock.elapsed();
        painter.drawText(area, Qt::AlignCenter, QStringLiteral("Page %1").arg(page));
    }, shortJob);
    quick.setShowsPrintPanel(false);
    // Started right before the job, so the time noted at a page is never shorter than the time the
    // job itself has been running.
    jobClock.start();
    EXPECT_TRUE(quick.runOperation()) << quick.errorString().toStdString();
    // Passes if no panel was seen or if it was first seen after 400 ms, so a slow machine does not
    // fail the test.
    EXPECT_TRUE(panelShownAfter < 0 || panelShownAfter >= kPanelDelay)
        << "the progress panel showed " << panelShownAfter << " ms into a job";
    EXPECT_FALSE(quick.wasCancelled());
    EXPECT_EQ(pdfPageCount(readAll(folder / "short.pdf")), 3);
}

// What is handled between pages may destroy the object that owns the operation (a document
// closed by a script while it prints): the job still ends as it should, and the operation goes
// afterwards.
TEST(PrintOperation, AJobOutlivesTheOwnerClosedWhileItPrints)
{
    const fs::path file = testsupport::MakeScratchFolder("owner") / "owned.pdf";
    PrintInfo info = samplePrintInfo();
    info.setSavingToPDF(QString::fromStdString(file.string()));
    auto* owner = new QObject;
    int drawn = 0;
    // The owner is the operation's QObject parent, so deleting it would by Qt's rule delete the
    // operation at once, in the middle of its own run.
    auto* operation = new PrintOperation(200, [&](QPainter& painter, int page, const QRectF& area) {
        ++drawn;
        painter.drawText(area, Qt::AlignCenter, QStringLiteral("Page %1").arg(page));
        QElapsedTimer drawing;
        drawing.start();
        while (drawing.elapsed() < 2) {
        }
    }, info, owner);
    operation->setShowsPrintPanel(false);
    operation->setShowsProgressPanel(false);
    const QPointer<PrintOperation> alive(operation);
    // The callback needs a context other than the owner, which it deletes. As a local, this object
    // also drops the callback if it has not fired by the end of the test.
    QObject context;
    QTimer::singleShot(0, &context, [&] {
        // Runs between two pages, from the events the job handles. The 200 pages take at least 400
        // ms, so there is time for it before the last one.
        delete owner;
        owner = nullptr;
    });
    // The operation is still used after the run, for its error text, so it must outlive both its
    // owner and the return from runOperation.
    EXPECT_TRUE(operation->runOperation()) << operation->errorString().toStdString();
    EXPECT_EQ(owner, nullptr) << "the owner's closing waited for the job";
    EXPECT_EQ(drawn, 200);
    EXPECT_EQ(pdfPageCount(readAll(file)), 200);
    // The operation has to be there still, as its deletion is only posted; sending the deferred
    // deletions by hand then removes it.
    ASSERT_TRUE(alive);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive) << "the operation of an owner that went is not left behind";
}
