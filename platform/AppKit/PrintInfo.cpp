#include "AppKit/PrintInfo.h"

#include <QLocale>
#include <QPageSize>
#include <QPrinter>
#include <algorithm>
#include <cmath>

namespace AppKit {
namespace {

constexpr double DefaultSideMargin = 72.0;
constexpr double DefaultEndMargin = 90.0;
// Margins never take more than this share of the paper between them.
constexpr double MostMarginShare = 0.9;
constexpr double SmallestScale = 0.01;
constexpr double LargestScale = 100.0;
// About 5 m: anything larger is no paper.
constexpr double LargestPaperSide = 14400.0;

QPageSize defaultPaper()
{
    return QPageSize(QLocale().measurementSystem() == QLocale::MetricSystem ? QPageSize::A4 : QPageSize::Letter);
}

bool isSoundSize(const QSizeF& size)
{
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() >= 1.0 &&
           size.height() >= 1.0 && size.width() <= LargestPaperSide && size.height() <= LargestPaperSide;
}

QVariantMap defaults()
{
    const QPageSize paper = defaultPaper();
    return {
        {PrintPaperName, paper.name()},
        {PrintPaperSize, paper.size(QPageSize::Point)},
        {PrintOrientation, int(PrintInfo::Portrait)},
        {PrintLeftMargin, DefaultSideMargin},
        {PrintRightMargin, DefaultSideMargin},
        {PrintTopMargin, DefaultEndMargin},
        {PrintBottomMargin, DefaultEndMargin},
        {PrintScalingFactor, 1.0},
        {PrintHorizontalPagination, int(PrintInfo::AutoPagination)},
        {PrintVerticalPagination, int(PrintInfo::AutoPagination)},
        {PrintHorizontallyCentered, true},
        {PrintVerticallyCentered, true},
        {PrintCopies, 1},
        {PrintAllPages, true},
        {PrintFirstPage, 1},
        {PrintLastPage, 1},
        {PrintPrinterName, QString()},
        {PrintJobDisposition, PrintSpoolJob},
        {PrintJobSavingURL, QUrl()},
    };
}

PrintInfo& sharedInfo()
{
    static PrintInfo info;
    return info;
}

PrintInfo::Pagination paginationFrom(const QVariant& value)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok || n < PrintInfo::AutoPagination || n > PrintInfo::ClipPagination)
        return PrintInfo::AutoPagination;
    return static_cast<PrintInfo::Pagination>(n);
}

}  // namespace

PrintInfo::PrintInfo() : m_dictionary(defaults()) {}

PrintInfo::PrintInfo(const QVariantMap& dictionary) : m_dictionary(defaults())
{
    for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it)
        m_dictionary.insert(it.key(), it.value());
}

PrintInfo PrintInfo::sharedPrintInfo()
{
    return sharedInfo();
}

void PrintInfo::setSharedPrintInfo(const PrintInfo& info)
{
    sharedInfo() = info;
}

double PrintInfo::number(const QString& key, double fallback) const
{
    bool ok = false;
    const double value = m_dictionary.value(key).toDouble(&ok);
    return ok && std::isfinite(value) ? value : fallback;
}

QString PrintInfo::paperName() const
{
    return m_dictionary.value(PrintPaperName).toString();
}

void PrintInfo::setPaperName(const QString& name)
{
    m_dictionary.insert(PrintPaperName, name);
}

QSizeF PrintInfo::paperSize() const
{
    const QVariant stored = m_dictionary.value(PrintPaperSize);
    QSizeF size = stored.typeId() == QMetaType::QSize ? QSizeF(stored.toSize()) : stored.toSizeF();
    if (!isSoundSize(size))
        size = defaultPaper().size(QPageSize::Point);
    // The orientation says how the sheet lies; a size that disagrees is turned to match.
    const bool wide = size.width() > size.height();
    const bool landscape = m_dictionary.value(PrintOrientation).toInt() == Landscape;
    if (wide != landscape && size.width() != size.height())
        size.transpose();
    return size;
}

void PrintInfo::setPaperSize(const QSizeF& size)
{
    m_dictionary.insert(PrintPaperSize, size);
    if (size.width() != size.height())
        m_dictionary.insert(PrintOrientation, int(size.width() > size.height() ? Landscape : Portrait));
}

PrintInfo::Orientation PrintInfo::orientation() const
{
    return m_dictionary.value(PrintOrientation).toInt() == Landscape ? Landscape : Portrait;
}

void PrintInfo::setOrientation(Orientation orientation)
{
    if (orientation == this->orientation())
        return;
    QSizeF size = paperSize();
    m_dictionary.insert(PrintOrientation, int(orientation));
    size.transpose();
    m_dictionary.insert(PrintPaperSize, size);
}

QMarginsF PrintInfo::margins() const
{
    auto read = [this](const QString& key, double fallback) {
        const double value = number(key, fallback);
        return value >= 0.0 ? value : fallback;
    };
    double left = read(PrintLeftMargin, DefaultSideMargin);
    double right = read(PrintRightMargin, DefaultSideMargin);
    double top = read(PrintTopMargin, DefaultEndMargin);
    double bottom = read(PrintBottomMargin, DefaultEndMargin);
    const QSizeF paper = paperSize();
    auto keepRoom = [](double& first, double& second, double across) {
        const double most = across * MostMarginShare;
        if (first + second > most) {
            const double share = most / (first + second);
            first *= share;
            second *= share;
        }
    };
    keepRoom(left, right, paper.width());
    keepRoom(top, bottom, paper.height());
    return QMarginsF(left, top, right, bottom);
}

double PrintInfo::leftMargin() const { return margins().left(); }
double PrintInfo::rightMargin() const { return margins().right(); }
double PrintInfo::topMargin() const { return margins().top(); }
double PrintInfo::bottomMargin() const { return margins().bottom(); }
void PrintInfo::setLeftMargin(double points) { m_dictionary.insert(PrintLeftMargin, points); }
void PrintInfo::setRightMargin(double points) { m_dictionary.insert(PrintRightMargin, points); }
void PrintInfo::setTopMargin(double points) { m_dictionary.insert(PrintTopMargin, points); }
void PrintInfo::setBottomMargin(double points) { m_dictionary.insert(PrintBottomMargin, points); }

QRectF PrintInfo::imageableRect() const
{
    return QRectF(QPointF(0, 0), paperSize()).marginsRemoved(margins());
}

double PrintInfo::scalingFactor() const
{
    const double factor = number(PrintScalingFactor, 1.0);
    if (factor <= 0.0)
        return 1.0;
    return std::clamp(factor, SmallestScale, LargestScale);
}

void PrintInfo::setScalingFactor(double factor)
{
    m_dictionary.insert(PrintScalingFactor, factor);
}

PrintInfo::Pagination PrintInfo::horizontalPagination() const
{
    return paginationFrom(m_dictionary.value(PrintHorizontalPagination));
}

PrintInfo::Pagination PrintInfo::verticalPagination() const
{
    return paginationFrom(m_dictionary.value(PrintVerticalPagination));
}

void PrintInfo::setHorizontalPagination(Pagination pagination)
{
    m_dictionary.insert(PrintHorizontalPagination, int(pagination));
}

void PrintInfo::setVerticalPagination(Pagination pagination)
{
    m_dictionary.insert(PrintVerticalPagination, int(pagination));
}

bool PrintInfo::isHorizontallyCentered() const { return m_dictionary.value(PrintHorizontallyCentered).toBool(); }
bool PrintInfo::isVerticallyCentered() const { return m_dictionary.value(PrintVerticallyCentered).toBool(); }
void PrintInfo::setHorizontallyCentered(bool centered) { m_dictionary.insert(PrintHorizontallyCentered, centered); }
void PrintInfo::setVerticallyCentered(bool centered) { m_dictionary.insert(PrintVerticallyCentered, centered); }

int PrintInfo::copies() const
{
    bool ok = false;
    const int n = m_dictionary.value(PrintCopies).toInt(&ok);
    return ok ? std::clamp(n, 1, 9999) : 1;
}

void PrintInfo::setCopies(int copies)
{
    m_dictionary.insert(PrintCopies, copies);
}

bool PrintInfo::allPages() const
{
    return m_dictionary.value(PrintAllPages, true).toBool();
}

int PrintInfo::firstPage() const
{
    bool ok = false;
    const int n = m_dictionary.value(PrintFirstPage).toInt(&ok);
    return ok && n >= 1 ? n : 1;
}

int PrintInfo::lastPage() const
{
    bool ok = false;
    const int n = m_dictionary.value(PrintLastPage).toInt(&ok);
    return ok ? std::max(n, firstPage()) : firstPage();
}

void PrintInfo::setAllPages()
{
    m_dictionary.insert(PrintAllPages, true);
}

void PrintInfo::setPageRange(int firstPage, int lastPage)
{
    m_dictionary.insert(PrintAllPages, false);
    m_dictionary.insert(PrintFirstPage, firstPage);
    m_dictionary.insert(PrintLastPage, lastPage);
}

QString PrintInfo::printerName() const
{
    return m_dictionary.value(PrintPrinterName).toString();
}

void PrintInfo::setPrinterName(const QString& name)
{
    m_dictionary.insert(PrintPrinterName, name);
}

QString PrintInfo::jobDisposition() const
{
    return m_dictionary.value(PrintJobDisposition).toString() == PrintSaveJob ? PrintSaveJob : PrintSpoolJob;
}

void PrintInfo::setJobDisposition(const QString& disposition)
{
    m_dictionary.insert(PrintJobDisposition, disposition);
}

QUrl PrintInfo::jobSavingURL() const
{
    return m_dictionary.value(PrintJobSavingURL).toUrl();
}

void PrintInfo::setJobSavingURL(const QUrl& url)
{
    m_dictionary.insert(PrintJobSavingURL, url);
}

void PrintInfo::setSavingToPDF(const QString& path)
{
    if (path.isEmpty()) {
        setJobDisposition(PrintSpoolJob);
        setJobSavingURL({});
        return;
    }
    setJobDisposition(PrintSaveJob);
    setJobSavingURL(QUrl::fromLocalFile(path));
}

QPageLayout PrintInfo::pageLayout() const
{
    QSizeF upright = paperSize();
    const Orientation turn = orientation();
    if (turn == Landscape)
        upright.transpose();
    const QPageSize paper(upright, QPageSize::Point, paperName(), QPageSize::FuzzyMatch);
    QPageLayout layout(paper, turn == Landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                       QPageLayout::Point);
    layout.setMode(QPageLayout::FullPageMode);
    layout.setMargins(margins());
    return layout;
}

void PrintInfo::setPageLayout(const QPageLayout& layout)
{
    if (!layout.isValid())
        return;
    const QPageSize paper = layout.pageSize();
    QSizeF size = paper.size(QPageSize::Point);
    const bool landscape = layout.orientation() == QPageLayout::Landscape;
    if (landscape)
        size.transpose();
    m_dictionary.insert(PrintPaperName, paper.name());
    m_dictionary.insert(PrintPaperSize, size);
    m_dictionary.insert(PrintOrientation, int(landscape ? Landscape : Portrait));
    const QMarginsF margins = layout.margins(QPageLayout::Point);
    setLeftMargin(margins.left());
    setTopMargin(margins.top());
    setRightMargin(margins.right());
    setBottomMargin(margins.bottom());
}

void PrintInfo::applyToPrinter(QPrinter& printer) const
{
    if (jobDisposition() == PrintSaveJob && jobSavingURL().isLocalFile()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(jobSavingURL().toLocalFile());
    } else {
        printer.setOutputFileName(QString());
        printer.setOutputFormat(QPrinter::NativeFormat);
        if (!printerName().isEmpty())
            printer.setPrinterName(printerName());
    }
    printer.setFullPage(true);
    printer.setPageLayout(pageLayout());
    printer.setCopyCount(copies());
    if (allPages()) {
        printer.setPrintRange(QPrinter::AllPages);
    } else {
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(firstPage(), lastPage());
    }
}

void PrintInfo::takeFromPrinter(const QPrinter& printer)
{
    setPageLayout(printer.pageLayout());
    setCopies(printer.copyCount());
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0)
        setPageRange(printer.fromPage(), std::max(printer.fromPage(), printer.toPage()));
    else
        setAllPages();
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        setSavingToPDF(printer.outputFileName());
    } else {
        setJobDisposition(PrintSpoolJob);
        setPrinterName(printer.printerName());
    }
}

}  // namespace AppKit
