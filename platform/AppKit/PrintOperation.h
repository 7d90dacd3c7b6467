#pragma once
// Print operations: print a view, or pages drawn by a callback, through QPrinter, with or
// without the print panel, as a sheet on a window or on their own.
//
// The job follows the operation's print info: paper, margins, scaling, pagination and
// centring place the pages; the job settings send it to a printer or save it as a PDF file.
// While the pages go out the program keeps answering: between pages it handles what is waiting
// (events from other processes, repainting; the user's input only once the progress panel
// holds it), and a job that runs longer than a moment shows the progress panel, whose Cancel
// stops it. The operation belongs to no one while it prints, so whatever those events close
// cannot destroy it under its own pages.
// A PDF is written to a temporary file beside the destination and moved over it only when the
// whole job succeeded, so a failed job never destroys an existing file. When the print panel
// is shown, what the user chooses there (printer or file, copies, pages, paper) becomes the
// operation's print info before printing.
//
// Page geometry, in points from the paper's top-left corner: the printable area is the paper
// inside the margins; a page of the view, scaled by the scaling factor, is placed at the
// area's top-left corner, or centred in it when the print info asks, it is smaller, and the
// view is not cut into several pages in that direction.
#include "AppKit/PrintInfo.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <vector>

class QPainter;
class QPrinter;
class QWidget;

namespace AppKit {

// A view that lays out its own pages implements this next to QWidget; the operation then asks
// it for its pages instead of cutting the view into pieces the size of the printable area.
class Printable {
public:
    virtual ~Printable() = default;
    // The pages, counted from 1, when the view knows them; false lets the operation paginate.
    virtual bool knowsPageRange(int& first, int& last) = 0;
    // The part of the view, in its own coordinates, that page `page` shows.
    virtual QRectF rectForPage(int page) = 0;
    // Draws headers and footers around the page just printed. The painter spans the whole
    // sheet in the view's units: origin at the paper's top-left corner, scaled by the scaling
    // factor, so the sheet measures paperSize / scaling factor.
    virtual void drawPageBorder(QPainter& painter, const QSizeF& paperSize) { (void)painter, (void)paperSize; }
    // The job's title; empty leaves the operation's own.
    virtual QString printJobTitle() const { return {}; }
    // Draws what page `page` (from 1) shows of the view, `source` (view coordinates) at the
    // painter's origin, with the painter's own drawing calls, so text stays text on the
    // sheet; false leaves the operation to render the widget (as pixels).
    virtual bool drawPage(QPainter& painter, int page, const QRectF& source)
    {
        (void)painter, (void)page, (void)source;
        return false;
    }
};

class PrintOperation : public QObject {
    Q_OBJECT
public:
    // Draws page `page` (from 1). The painter's origin is the printable area's top-left corner
    // (after centring), in points scaled by the scaling factor; `area` is the printable area in
    // those units, starting at (0, 0).
    using PageRenderer = std::function<void(QPainter& painter, int page, const QRectF& area)>;
    using Completion = std::function<void(bool success)>;

    // Prints `view` (a Printable view lays out its own pages; any other widget is cut into
    // pages of the printable area, as the pagination modes say).
    PrintOperation(QWidget* view, const PrintInfo& printInfo, QObject* parent = nullptr);
    // Prints `pageCount` pages drawn by `renderer`.
    PrintOperation(int pageCount, PageRenderer renderer, const PrintInfo& printInfo, QObject* parent = nullptr);
    ~PrintOperation() override;

    // The operation printing now (inside a page's drawing), or null.
    static PrintOperation* currentOperation();

    PrintInfo& printInfo() { return m_printInfo; }
    const PrintInfo& printInfo() const { return m_printInfo; }
    void setPrintInfo(const PrintInfo& info) { m_printInfo = info; }

    bool showsPrintPanel() const { return m_showsPrintPanel; }
    void setShowsPrintPanel(bool shows) { m_showsPrintPanel = shows; }
    // Whether a job that runs longer than a moment shows its progress panel (PrintProgressPanel).
    bool showsProgressPanel() const { return m_showsProgressPanel; }
    void setShowsProgressPanel(bool shows) { m_showsProgressPanel = shows; }

    // The job's title: the Printable view's, else this one, else the view's window title.
    QString jobTitle() const;
    void setJobTitle(const QString& title) { m_jobTitle = title; }

    // The number of pages the job has, and the one being drawn (from 1; 0 outside printing).
    int pageCount();
    int currentPage() const { return m_currentPage; }

    // Runs the operation now: the print panel modally when it shows (Cancel ends it with
    // false), then the job. Answers whether the pages were printed or saved.
    bool runOperation();
    // Runs the operation with the print panel as a sheet on `window` (without a window: as a
    // modal panel) and returns; `didRun` hears whether the job succeeded (false also on
    // Cancel). Without the print panel the job runs at once and `didRun` is called before
    // this returns. The operation must live until `didRun` has run.
    void runOperationModalForWindow(QWidget* window, Completion didRun);

    // Why the last run failed, for a message to the user; empty after success, and after a
    // job the user cancelled.
    QString errorString() const { return m_error; }
    // Whether the user cancelled the last job from its progress panel.
    bool wasCancelled() const { return m_cancelled; }

private:
    struct Page {
        int number = 1;
        QRectF source;     // view coordinates (the renderer's printable area when there is no view)
        double fit = 1.0;  // extra scaling of a view made to fit the page
        // Whether the page may be centred across and down: a view cut into several pages in
        // a direction is not, so its pieces line up.
        bool centresAcross = true;
        bool centresDown = true;
    };
    std::vector<Page> layoutPages();
    bool print();
    bool printTo(QPrinter& printer, const std::vector<Page>& pages);
    void drawPage(QPainter& painter, const Page& page, double pointsToDevice);

    QPointer<QWidget> m_view;
    QPointer<QWidget> m_window;  // the window the job was started from, for its progress panel
    Printable* m_printable = nullptr;
    int m_rendererPages = 0;
    PageRenderer m_renderer;
    PrintInfo m_printInfo;
    bool m_showsPrintPanel = true;
    bool m_showsProgressPanel = true;
    QString m_jobTitle;
    int m_currentPage = 0;
    QString m_error;
    bool m_cancelled = false;
};

}  // namespace AppKit
