#pragma once
// TLOSAScriptPrintView: a script's text laid out on printed pages, with a header and footer on
// each: the title centred at the top, "Page n" at the bottom right, the print date at the
// bottom left and thin grey rules 10 points outside the text area. A form feed in the text
// starts a new page. On screen (print preview) it also draws the page areas, their frames and
// the gaps between pages.
//
// Geometry in view units, with s the print info's scaling factor, (W, H) the paper size and
// L, R, T, B the margins: a page is W/s × H/s, pages follow each other 5 units apart, and the
// text of page i fills its document rectangle (page origin + (L, T), ((W − L − R)/s,
// (H − T − B)/s)).

#include "services/AttributedString.h"

#include "AppKit/PrintInfo.h"
#include "AppKit/PrintOperation.h"

#include <QColor>
#include <QDateTime>
#include <QWidget>

#include <memory>

class QTextDocument;

class TLOSAScriptPrintView : public QWidget, public AppKit::Printable {
    Q_OBJECT
public:
    explicit TLOSAScriptPrintView(QWidget* parent = nullptr);
    ~TLOSAScriptPrintView() override;

    // The view of a script for printing: the description (when given, styled text as its
    // sheet shows it) on a page of its own before the script.
    static std::unique_ptr<TLOSAScriptPrintView> printableView(const AttributedString& script, const QString& title,
                                                               const AttributedString& description = {});

    static constexpr double pageSeparatorHeight() { return 5.0; }

    const AppKit::PrintInfo& printInfo() const { return mPrintInfo; }
    void setPrintInfo(const AppKit::PrintInfo& info);
    QString title() const { return mTitle; }
    void setTitle(const QString& title) { mTitle = title; }
    QDateTime printDate() const { return mPrintDate; }
    void setPrintDate(const QDateTime& date) { mPrintDate = date; }
    const AttributedString& textStorage() const { return mText; }
    void setTextStorage(const AttributedString& text);
    QColor lineColor() const { return mLineColor; }
    void setLineColor(const QColor& color);
    QColor marginColor() const { return mMarginColor; }
    void setMarginColor(const QColor& color);
    int numberOfPages() const { return mNumPages; }

    QSizeF documentSizeInPage() const;
    QRectF pageRect(int page) const;        // page counted from 0
    QRectF documentRect(int page) const;
    // The pages the rectangle (view units) shows: first and last index.
    std::pair<int, int> pageRangeForRect(const QRectF& rect) const;

    // Printable
    bool knowsPageRange(int& first, int& last) override;
    QRectF rectForPage(int page) override;
    void drawPageBorder(QPainter& painter, const QSizeF& paperSize) override;
    QString printJobTitle() const override;
    bool drawPage(QPainter& painter, int page, const QRectF& source) override;
    // The distance between tab stops on the page: as many columns as the editor's tabs span,
    // "PrefEditorTabSpaces" widths of a space of the typing font.
    double tabStopDistance() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double scale() const;
    // Draws the text of page `page` (from 0) with its top-left corner at the painter's origin.
    void drawDocumentPage(QPainter& painter, int page) const;
    void layOut();
    void updateFrame();

    QDateTime mPrintDate;
    AttributedString mText;
    QString mTitle;
    AppKit::PrintInfo mPrintInfo;
    QColor mLineColor{Qt::lightGray};
    QColor mMarginColor{Qt::white};
    int mNumPages = 0;
    std::unique_ptr<QTextDocument> mDocument;
};
