/*
 * Turns a view or a page callback into a list of laid-out pages and sends them through QPrinter,
 * to a printer or into a PDF file. Both ways of running a job, directly or with a sheet, end in
 * print(), which lays out the pages, keeps the chosen range, sets up the printer and hands over to
 * printTo(). That loop draws the pages with drawPage() and handles waiting events between them, so
 * the view, the owner or the progress panel can disappear in the middle of a job. QPointers notice
 * this, and a pointer shared by all operations names the one that is printing.
 */
#include "AppKit/PrintOperation.h"

#include "AppKit/Exceptions.h"
#include "AppKit/PrintProgressPanel.h"
#include "AppKit/Sheets.h"
#include "Files/AtomicWrite.h"

#include <QCoreApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegion>
#include <QUuid>
#include <QWidget>
#include <cmath>
#include <cstdio>

namespace AppKit {
namespace {

// More pages than this is a layout gone wrong (a tiny scale over a huge view), not a job.
constexpr int MostPages = 10000;
// Widgets are drawn into an image at the printer's resolution: 300 dots per inch keeps text
// sharp while a page's image stays a few megabytes.
constexpr int PrintResolution = 300;
// Between pages the job handles what is waiting at least this often (milliseconds), so that a
// question from another process waits no longer than about this for its answer.
constexpr qint64 AnswerInterval = 50;
// A job still printing after this long (milliseconds) shows its progress panel.
constexpr qint64 ProgressPanelDelay = 400;

PrintOperation*& printingNow()
{
    static PrintOperation* operation = nullptr;
    return operation;
}

// The printer a print panel edits, made before the panel that points at it.
struct PrintPanelPrinter {
    explicit PrintPanelPrinter(const PrintInfo& info) : m_panelPrinter(QPrinter::HighResolution) { info.applyToPrinter(m_panelPrinter); }
    QPrinter m_panelPrinter;
};

// Qt's print dialog puts the user's choices into its printer in accept(); a sheet ended with
// done(1) (EndSheet) goes through accept() too, so the choices are never lost.
class PrintPanel : private PrintPanelPrinter, public QPrintDialog {
public:
    PrintPanel(const PrintInfo& info, int pageCount, QWidget* parent)
        : PrintPanelPrinter(info), QPrintDialog(&m_panelPrinter, parent)
    {
        setMinMax(1, std::max(1, pageCount));
    }

    void accept() override
    {
        m_accepting = true;
        QPrintDialog::accept();
        m_accepting = false;
    }

    void done(int code) override
    {
        // QPrintDialog::accept() itself ends in done(Accepted), so the flag tells the two ways in
        // apart: a done() from outside is sent through accept() first, and the one coming from
        // accept() goes on to the base class. Without the flag the two would call each other
        // without end.
        if (code == Accepted && !m_accepting) {
            accept();
            return;
        }
        QPrintDialog::done(code);
    }

    const QPrinter& chosen() const { return m_panelPrinter; }

protected:
    // Qt fills in the printers and the file to print to as the panel shows: each field gets
    // the room its text needs, and the panel grows to hold them.
    void showEvent(QShowEvent* event) override
    {
        QPrintDialog::showEvent(event);
        for (QLineEdit* field : findChildren<QLineEdit*>()) {
            if (!field->isVisibleTo(this) || field->text().isEmpty())
                continue;
            const int textWidth = field->fontMetrics().horizontalAdvance(field->text());
            const QMargins margins = field->textMargins() + field->contentsMargins();
            field->setMinimumWidth(std::max(field->minimumWidth(), textWidth + margins.left() + margins.right() + 12));
        }
        for (QComboBox* popUp : findChildren<QComboBox*>()) {
            if (popUp->isVisibleTo(this))
                popUp->setMinimumWidth(std::max(popUp->minimumWidth(), popUp->sizeHint().width()));
        }
        resize(size().expandedTo(sizeHint()));
    }

private:
    bool m_accepting = false;
};

}  // namespace

// The view and its Printable side are one object, but only m_view is cleared when that object is
// destroyed. m_printable would then dangle, so it may be used only while m_view is set.
PrintOperation::PrintOperation(QWidget* view, const PrintInfo& printInfo, QObject* parent)
    : QObject(parent), m_view(view), m_printable(dynamic_cast<Printable*>(view)), m_printInfo(printInfo)
{
}

PrintOperation::PrintOperation(int pageCount, PageRenderer renderer, const PrintInfo& printInfo, QObject* parent)
    : QObject(parent), m_rendererPages(std::max(0, pageCount)), m_renderer(std::move(renderer)), m_printInfo(printInfo)
{
}

PrintOperation::~PrintOperation()
{
    if (printingNow() == this)
        printingNow() = nullptr;
}

PrintOperation* PrintOperation::currentOperation()
{
    return printingNow();
}

QString PrintOperation::jobTitle() const
{
    if (m_printable && m_view) {
        const QString title = m_printable->printJobTitle();
        if (!title.isEmpty())
            return title;
    }
    if (!m_jobTitle.isEmpty())
        return m_jobTitle;
    return m_view ? m_view->window()->windowTitle() : QString();
}

int PrintOperation::pageCount()
{
    return static_cast<int>(layoutPages().size());
}

std::vector<PrintOperation::Page> PrintOperation::layoutPages()
{
    std::vector<Page> pages;
    const QRectF area = m_printInfo.imageableRect();
    const double scale = m_printInfo.scalingFactor();
    // The printable area measured in view units: at a scaling factor of 0.5, an area 468 points
    // wide holds 936 units of the view.
    const QSizeF areaInView(area.width() / scale, area.height() / scale);

    if (!m_view) {
        if (!m_renderer)
            return pages;
        for (int n = 1; n <= std::min(m_rendererPages, MostPages); ++n)
            pages.push_back({n, QRectF(QPointF(0, 0), areaInView), 1.0, false, false});
        return pages;
    }

    int first = 0;
    int last = 0;
    if (m_printable && m_printable->knowsPageRange(first, last)) {
        first = std::max(first, 1);
        last = std::min(last, first + MostPages - 1);
        for (int n = first; n <= last; ++n)
            pages.push_back({n, m_printable->rectForPage(n), 1.0, true, true});
        return pages;
    }

    QSizeF whole = m_view->size();
    if (whole.isEmpty())
        whole = m_view->sizeHint();
    if (whole.isEmpty())
        return pages;
    const auto horizontal = m_printInfo.horizontalPagination();
    const auto vertical = m_printInfo.verticalPagination();
    // One factor serves both directions, so the view keeps its proportions; it starts at 1.0 and
    // can only shrink. At scaling 1, an area of 468 by 648 and a view 936 wide, fitted across
    // only, give 0.5, and each page then holds 1296 units of the view's height.
    double fit = 1.0;
    if (horizontal == PrintInfo::FitPagination)
        fit = std::min(fit, areaInView.width() / whole.width());
    if (vertical == PrintInfo::FitPagination)
        fit = std::min(fit, areaInView.height() / whole.height());
    // Whole view pixels per page, so neighbouring pages neither overlap nor leave gaps.
    const double pageWidth = std::max(1.0, std::floor(areaInView.width() / fit));
    const double pageHeight = std::max(1.0, std::floor(areaInView.height() / fit));
    // Only automatic pagination cuts a direction into several pages; any other mode has one page
    // there, and what lies beyond it is left out. With a view 1000 wide and pages of 468, ceil
    // gives 3 columns, the last of them 64 wide.
    const int columns = horizontal == PrintInfo::AutoPagination ? int(std::ceil(whole.width() / pageWidth)) : 1;
    const int rows = vertical == PrintInfo::AutoPagination ? int(std::ceil(whole.height() / pageHeight)) : 1;
    if (double(columns) * rows > MostPages)
        return pages;
    int number = 1;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QPointF origin(column * pageWidth, row * pageHeight);
            const QSizeF size(std::min(pageWidth, whole.width() - origin.x()),
                              std::min(pageHeight, whole.height() - origin.y()));
            pages.push_back({number++, QRectF(origin, size), fit, columns == 1, rows == 1});
        }
    }
    return pages;
}

bool PrintOperation::runOperation()
{
    m_error.clear();
    if (m_showsPrintPanel) {
        PrintPanel panel(m_printInfo, pageCount(), nullptr);
        if (RunModal(&panel) != SheetOK)
            return false;
        // print() lays the pages out afresh from these choices, since another paper or scale can
        // change the count the panel was given.
        m_printInfo.takeFromPrinter(panel.chosen());
    }
    return print();
}

void PrintOperation::runOperationModalForWindow(QWidget* window, Completion didRun)
{
    m_error.clear();
    m_window = window ? window->window() : nullptr;
    if (!m_showsPrintPanel) {
        const bool success = print();
        if (didRun)
            didRun(success);
        return;
    }
    auto* panel = new PrintPanel(m_printInfo, pageCount(), window ? window->window() : nullptr);
    // The operation may be destroyed while the sheet is open. The guard is then null, nothing is
    // printed, and didRun still hears false.
    QPointer<PrintOperation> guard(this);
    BeginSheet(panel, window, [guard, panel, didRun = std::move(didRun)](int code) {
        bool success = false;
        if (guard && code == SheetOK) {
            guard->m_printInfo.takeFromPrinter(panel->chosen());
            success = guard->print();
        }
        panel->deleteLater();
        if (didRun)
            didRun(success);
    });
}

bool PrintOperation::print()
{
    m_error.clear();
    m_cancelled = false;
    std::vector<Page> pages = layoutPages();
    if (!m_printInfo.allPages()) {
        const int first = m_printInfo.firstPage();
        const int last = m_printInfo.lastPage();
        // Pages keep the numbers of the full layout: a range of 3 to 5 from ten pages leaves three
        // entries, still numbered 3, 4 and 5.
        std::erase_if(pages, [first, last](const Page& page) { return page.number < first || page.number > last; });
    }
    if (pages.empty()) {
        m_error = tr("There is nothing to print.");
        return false;
    }

    QPrinter printer(QPrinter::HighResolution);
    printer.setResolution(PrintResolution);
    m_printInfo.applyToPrinter(printer);
    printer.setDocName(jobTitle());

    const bool toFile = m_printInfo.jobDisposition() == PrintSaveJob;
    if (!toFile) {
        // QPrinter falls back to PDF output when the system has no printer, so a format other than
        // the native one means there is nowhere to send the job.
        if (printer.outputFormat() != QPrinter::NativeFormat) {
            m_error = tr("No printer is available.");
            return false;
        }
        return printTo(printer, pages);
    }

    const QUrl url = m_printInfo.jobSavingURL();
    if (!url.isLocalFile() || url.toLocalFile().isEmpty()) {
        m_error = tr("No file was chosen to save the PDF in.");
        return false;
    }
    // Write beside the destination, then move the finished file over it.
    const QString destination = QFileInfo(url.toLocalFile()).absoluteFilePath();
    const QFileInfo place(destination);
    if (place.isDir()) {
        m_error = tr("“%1” is a folder.").arg(destination);
        return false;
    }
    // Report.pdf becomes something like .Report.pdf.1a2b3c4d.part in the same folder. Staying in
    // one folder keeps both names on one file system, which rename() needs to replace the file in
    // one step.
    const QString partial = place.absolutePath() + QStringLiteral("/.") + place.fileName() + u'.' +
                            QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".part");
    {
        QFile reserve(partial);
        // NewOnly refuses a name that already exists, so no other file is overwritten. The block
        // closes the file before the printer opens it by name.
        if (!reserve.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            m_error = tr("The PDF file can't be written in “%1”: %2").arg(place.absolutePath(), reserve.errorString());
            return false;
        }
    }
    Files::TakePermissions(QFile::encodeName(partial).toStdString(), QFile::encodeName(destination).toStdString());
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(partial);
    const bool printed = printTo(printer, pages);
    // On POSIX systems std::rename replaces an existing destination, which QFile::rename refuses
    // to do. When printTo() failed it has already set the error, or left it empty after Cancel, so
    // only a failed rename writes one here.
    if (!printed || std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(destination).constData()) != 0) {
        if (printed)
            m_error = tr("The PDF file “%1” can't be replaced.").arg(destination);
        QFile::remove(partial);
        return false;
    }
    return true;
}

bool PrintOperation::printTo(QPrinter& printer, const std::vector<Page>& pages)
{
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (m_error.isEmpty())
            m_error = tr("The print job could not be started.");
        return false;
    }
    const double pointsToDevice = printer.resolution() / 72.0;
    // What is handled between pages may close the document that owns this operation: it
    // belongs to no one until the job ends, and goes later if its owner went meanwhile.
    const QPointer<QObject> owner = parent();
    // The QPointer alone can't tell an operation that never had a parent from one whose parent
    // went away; this flag can, and the end of the job treats the two differently.
    const bool owned = owner != nullptr;
    setParent(nullptr);
    const bool hadView = m_view != nullptr;
    PrintOperation* const outer = printingNow();
    printingNow() = this;
    QPointer<PrintProgressPanel> panel;
    QElapsedTimer clock;
    clock.start();
    qint64 answered = 0;
    bool ok = true;
    for (size_t i = 0; i < pages.size() && ok; ++i) {
        if (i > 0 && !printer.newPage())
            ok = false;
        else
            ok = CatchAtBoundary("printing a page", [&] { drawPage(painter, pages[i], pointsToDevice); });
        // With pages taking 20 ms each, events are first handled after the third, at 60 ms.
        // Nothing is handled after the last page, as the job is about to end.
        if (!ok || i + 1 == pages.size() || clock.elapsed() - answered < AnswerInterval)
            continue;
        if (!panel && m_showsProgressPanel && clock.elapsed() >= ProgressPanelDelay) {
            panel = new PrintProgressPanel(jobTitle(), int(pages.size()), m_window);
            panel->show();
        }
        if (panel)
            panel->setPrinted(int(i + 1));
        // Until the panel holds the user's input, that input waits for the job's end.
        QCoreApplication::processEvents(panel ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        answered = clock.elapsed();
        printingNow() = this;
        // Both checks come before the next page is drawn: with the view gone, drawPage() would
        // fall through to m_renderer, which is empty in an operation made for a view.
        if (panel && panel->cancelled()) {
            m_cancelled = true;
            ok = false;
        } else if (hadView && !m_view) {
            m_error = tr("The view being printed was closed.");
            ok = false;
        }
    }
    delete panel.data();
    printingNow() = outer;
    m_currentPage = 0;
    if (m_cancelled)
        printer.abort();
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        ok = false;
    if (!ok && m_error.isEmpty() && !m_cancelled)
        m_error = tr("The print job failed.");
    // The old parent takes the operation back if it still exists. If it went away, nobody else
    // will delete the operation; deleteLater() waits for the event loop, so callers further up can
    // still read the result.
    if (owner)
        setParent(owner);
    else if (owned)
        deleteLater();
    return ok;
}

void PrintOperation::drawPage(QPainter& painter, const Page& page, double pointsToDevice)
{
    m_currentPage = page.number;
    const QRectF area = m_printInfo.imageableRect();
    const double viewScale = m_printInfo.scalingFactor();
    const double scale = viewScale * page.fit;

    QPointF origin = area.topLeft();
    const QSizeF placed = page.source.size() * scale;
    // For a printable area starting at 72 and 468 wide, a page placed 234 wide starts at 72 + (468
    // - 234) / 2 = 189. A page as wide as the area or wider stays at the corner.
    if (page.centresAcross && m_printInfo.isHorizontallyCentered() && placed.width() < area.width())
        origin.rx() += (area.width() - placed.width()) / 2;
    if (page.centresDown && m_printInfo.isVerticallyCentered() && placed.height() < area.height())
        origin.ry() += (area.height() - placed.height()) / 2;

    painter.save();
    painter.resetTransform();
    // The order counts: first the units become points, then the origin moves in points, and only
    // then does the view's scale apply. Scaling before the move would scale the margins too.
    painter.scale(pointsToDevice, pointsToDevice);
    painter.translate(origin);
    painter.scale(scale, scale);
    if (m_view && m_printable && m_printable->drawPage(painter, page.number, page.source)) {
        // The view drew the page itself.
    } else if (m_view) {
        // Rounding out to whole pixels can take in parts of the neighbouring pages, so the clip
        // keeps the drawing to this page. For a source starting at 10.4 the pixels start at 10,
        // and the shift of -0.4 puts 10.4 back on the origin.
        painter.setClipRect(QRectF(QPointF(0, 0), page.source.size()));
        // Widgets render whole pixels: start at the pixel holding the page's corner.
        const QRect pixels = page.source.toAlignedRect();
        painter.translate(QPointF(pixels.topLeft()) - page.source.topLeft());
        m_view->render(&painter, QPoint(0, 0), QRegion(pixels), QWidget::DrawChildren);
    } else {
        m_renderer(painter, page.number, QRectF(QPointF(0, 0), page.source.size()));
    }
    painter.restore();

    if (m_printable && m_view) {
        // The border starts from a fresh state at the paper's corner: the page's clip is gone, and
        // neither its origin nor its fit factor applies.
        painter.save();
        painter.resetTransform();
        painter.scale(pointsToDevice * viewScale, pointsToDevice * viewScale);
        m_printable->drawPageBorder(painter, m_printInfo.paperSize());
        painter.restore();
    }
}

}  // namespace AppKit

#include "moc_PrintOperation.cpp"
