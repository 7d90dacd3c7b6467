#pragma once
// Print information: the paper, its orientation, margins, scaling and pagination, and the
// settings of the print job (copies, pages, printer, and whether the job goes to a printer or
// is saved as a PDF file).
//
// A print info is a value: copying one copies its settings. Its dictionary form holds every
// setting under the keys below (plus any other keys a caller put there, which travel along
// untouched); making a print info from a dictionary is how a copy is made that can be edited
// while the original stays as it was. Lengths are in points (1/72 inch); the paper size is
// the size of the sheet as it lies for printing, so landscape swaps width and height.
//
// Values that make no sense (a negative margin, a scale of zero, margins wider than the
// paper) are read as the nearest sound value, so a bad dictionary never breaks printing:
// margins keep at most nine tenths of the paper between them, the scale stays within 1% and
// 10000%, and an unknown disposition spools.
#include <QMarginsF>
#include <QPageLayout>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class QPrinter;

namespace AppKit {

// Keys of the dictionary form.
inline const QString PrintPaperName = QStringLiteral("NSPaperName");             // QString
inline const QString PrintPaperSize = QStringLiteral("NSPaperSize");             // QSizeF, points
inline const QString PrintOrientation = QStringLiteral("NSOrientation");         // int: 0 portrait, 1 landscape
inline const QString PrintLeftMargin = QStringLiteral("NSLeftMargin");           // double, points
inline const QString PrintRightMargin = QStringLiteral("NSRightMargin");
inline const QString PrintTopMargin = QStringLiteral("NSTopMargin");
inline const QString PrintBottomMargin = QStringLiteral("NSBottomMargin");
inline const QString PrintScalingFactor = QStringLiteral("NSScalingFactor");     // double, 1.0 is 100%
inline const QString PrintHorizontalPagination = QStringLiteral("NSHorizontalPagination");  // int
inline const QString PrintVerticalPagination = QStringLiteral("NSVerticalPagination");
inline const QString PrintHorizontallyCentered = QStringLiteral("NSHorizontallyCentered");  // bool
inline const QString PrintVerticallyCentered = QStringLiteral("NSVerticallyCentered");
inline const QString PrintCopies = QStringLiteral("NSCopies");                   // int
inline const QString PrintAllPages = QStringLiteral("NSAllPages");               // bool
inline const QString PrintFirstPage = QStringLiteral("NSFirstPage");             // int, from 1
inline const QString PrintLastPage = QStringLiteral("NSLastPage");
inline const QString PrintPrinterName = QStringLiteral("NSPrinterName");         // QString
inline const QString PrintJobDisposition = QStringLiteral("NSJobDisposition");   // QString, below
inline const QString PrintJobSavingURL = QStringLiteral("NSJobSavingURL");       // QUrl of a file

// Job dispositions.
inline const QString PrintSpoolJob = QStringLiteral("NSPrintSpoolJob");  // to the printer
inline const QString PrintSaveJob = QStringLiteral("NSPrintSaveJob");    // to the PDF file of the saving URL

class PrintInfo {
public:
    enum Orientation { Portrait = 0, Landscape = 1 };
    // How a view larger than the printable area is spread over pages: tiled over as many
    // pages as it needs, scaled down to fit one page, or cut at the page's edge.
    enum Pagination { AutoPagination = 0, FitPagination = 1, ClipPagination = 2 };

    // The defaults: the locale's usual paper (Letter where measures are imperial, else A4),
    // portrait, margins of 72 points left and right and 90 top and bottom, scale 1, automatic
    // pagination both ways, centred both ways, one copy of all pages, spooled.
    PrintInfo();
    explicit PrintInfo(const QVariantMap& dictionary);

    // The shared print info of the process, which windows start from.
    static PrintInfo sharedPrintInfo();
    static void setSharedPrintInfo(const PrintInfo& info);

    QVariantMap dictionary() const { return m_dictionary; }

    QString paperName() const;
    void setPaperName(const QString& name);
    QSizeF paperSize() const;
    // Setting the size also sets the orientation it implies (wider than high is landscape).
    void setPaperSize(const QSizeF& size);
    Orientation orientation() const;
    // Turns the sheet: width and height of the paper swap when the orientation changes.
    void setOrientation(Orientation orientation);

    double leftMargin() const;
    double rightMargin() const;
    double topMargin() const;
    double bottomMargin() const;
    void setLeftMargin(double points);
    void setRightMargin(double points);
    void setTopMargin(double points);
    void setBottomMargin(double points);
    // left, top, right, bottom as QMarginsF orders them.
    QMarginsF margins() const;
    // The part of the paper inside the margins, from the paper's top-left corner.
    QRectF imageableRect() const;

    double scalingFactor() const;
    void setScalingFactor(double factor);
    Pagination horizontalPagination() const;
    Pagination verticalPagination() const;
    void setHorizontalPagination(Pagination pagination);
    void setVerticalPagination(Pagination pagination);
    bool isHorizontallyCentered() const;
    bool isVerticallyCentered() const;
    void setHorizontallyCentered(bool centered);
    void setVerticallyCentered(bool centered);

    int copies() const;
    void setCopies(int copies);
    // All pages, or the range firstPage..lastPage (counted from 1).
    bool allPages() const;
    int firstPage() const;
    int lastPage() const;
    void setAllPages();
    void setPageRange(int firstPage, int lastPage);
    QString printerName() const;
    void setPrinterName(const QString& name);
    QString jobDisposition() const;
    void setJobDisposition(const QString& disposition);
    QUrl jobSavingURL() const;
    void setJobSavingURL(const QUrl& url);
    // Sends the job to the PDF file at `path` (disposition Save); an empty path spools again.
    void setSavingToPDF(const QString& path);

    // The paper and margins as a page layout (full-page mode: the margins are ours to keep).
    QPageLayout pageLayout() const;
    void setPageLayout(const QPageLayout& layout);

    // Sets up `printer` for a job with these settings: layout, copies, pages, printer or PDF
    // output file, and full-page painting in points from the paper's corner.
    void applyToPrinter(QPrinter& printer) const;
    // Takes back what a print or page-setup panel changed on `printer`.
    void takeFromPrinter(const QPrinter& printer);

    bool operator==(const PrintInfo& other) const { return m_dictionary == other.m_dictionary; }
    bool operator!=(const PrintInfo& other) const { return !(*this == other); }

private:
    double number(const QString& key, double fallback) const;
    double margin(const QString& key, double fallback, double across) const;

    QVariantMap m_dictionary;
};

}  // namespace AppKit
