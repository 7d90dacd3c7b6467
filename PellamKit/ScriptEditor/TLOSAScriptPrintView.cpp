/*
 * Turns styled script text into a paginated text document and draws its pages, on paper through
 * the Printable calls and on screen through paintEvent. Setting the text or the print info runs
 * layOut, which rebuilds the document, counts its pages and resizes the widget, so page count and
 * geometry follow whatever was set last. Both drawing paths end in drawDocumentPage, which puts
 * one page at the painter's origin. The Printable calls count pages from 1, while the geometry
 * methods and drawDocumentPage count from 0.
 */
#include "ScriptEditor/TLOSAScriptPrintView.h"

#include "ScriptEditor/TLOSAScriptModel.h"

#include "AppKit/TextDocumentPages.h"
#include "Foundation/UserDefaults.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

// Starts from the typing font and lets the attributes override it, so text without a font
// attribute, or with one that holds no QFont, still prints in the editor's font.
QTextCharFormat FormatOf(const QVariantMap& attributes)
{
    QTextCharFormat format;
    format.setFont(TLOSAScriptModel::typingFont());
    const QVariant font = attributes.value(QLatin1String(NSFontAttributeName));
    if (font.canConvert<QFont>())
        format.setFont(font.value<QFont>());
    const QVariant color = attributes.value(QLatin1String(NSForegroundColorAttributeName));
    if (color.canConvert<QColor>())
        format.setForeground(color.value<QColor>());
    if (attributes.value(QLatin1String(NSUnderlineStyleAttributeName)).toInt() != 0)
        format.setFontUnderline(true);
    return format;
}

}  // namespace

TLOSAScriptPrintView::TLOSAScriptPrintView(QWidget* parent) : QWidget(parent)
{
    setPrintInfo(AppKit::PrintInfo::sharedPrintInfo());
}

TLOSAScriptPrintView::~TLOSAScriptPrintView() = default;

// Joins description and script into one text before handing it over, because the view lays out a
// single document. Each run keeps its own attributes.
std::unique_ptr<TLOSAScriptPrintView> TLOSAScriptPrintView::printableView(const AttributedString& script, const QString& title,
                                                                        const AttributedString& description)
{
    auto view = std::make_unique<TLOSAScriptPrintView>();
    AttributedString text;
    // The description comes first, then a form feed: the script starts on a page of its own.
    if (description.length() > 0) {
        text.append(description);
        text.append(QString(QChar(0x0C)), {});
    }
    for (const AttributedString::Run& run : script.runs())
        text.append(script.string().mid(run.start, run.length), run.attributes);
    // Without runs the loop above adds nothing, so the plain string is appended here or the script
    // would be lost.
    if (script.runs().empty())
        text.append(script.string(), {});
    view->setPrintInfo(AppKit::PrintInfo::sharedPrintInfo());
    view->setTitle(title);
    view->setTextStorage(text);
    view->setPrintDate(QDateTime::currentDateTime());
    return view;
}

double TLOSAScriptPrintView::scale() const
{
    // The print info keeps its factor within sound bounds; guard against zero all the same.
    const double s = mPrintInfo.scalingFactor();
    return s > 0.0 ? s : 1.0;
}

// The margins come off the paper first and the rest is divided by the scale: paper 612 wide with
// margins of 72 at scale 0.5 gives 468 / 0.5 = 936 units. The minimum of 1 keeps the page size
// positive when the margins use up the sheet.
QSizeF TLOSAScriptPrintView::documentSizeInPage() const
{
    const QSizeF paper = mPrintInfo.paperSize();
    const QMarginsF margins = mPrintInfo.margins();
    const double s = scale();
    return {std::max(1.0, (paper.width() - (margins.left() + margins.right())) / s),
            std::max(1.0, (paper.height() - (margins.top() + margins.bottom())) / s)};
}

// Page tops are one page height plus one gap apart: at scale 1 with paper 792 high, page 2 starts
// at 2 * 797 = 1594.
QRectF TLOSAScriptPrintView::pageRect(int page) const
{
    const QSizeF paper = mPrintInfo.paperSize();
    const double s = scale();
    return {0, page * (pageSeparatorHeight() + paper.height() / s), paper.width() / s, paper.height() / s};
}

QRectF TLOSAScriptPrintView::documentRect(int page) const
{
    const QMarginsF margins = mPrintInfo.margins();
    return {pageRect(page).topLeft() + QPointF(margins.left(), margins.top()), documentSizeInPage()};
}

// The gap below a page counts as part of that page. At a pitch of 797, a rectangle from 800 to
// 1600 gives pages 1 and 2. Only the last index is capped by the page count, so a rectangle below
// the final page gives a first index above the last, and the loops in paintEvent then draw
// nothing.
std::pair<int, int> TLOSAScriptPrintView::pageRangeForRect(const QRectF& rect) const
{
    // Pages follow each other at their own height in view units plus the gap.
    const double pitch = mPrintInfo.paperSize().height() / scale() + pageSeparatorHeight();
    const int first = std::max(0, int(std::floor(rect.top() / pitch)));
    const int last = std::max(first, int(std::floor(rect.bottom() / pitch)));
    return {first, std::min(last, std::max(0, mNumPages - 1))};
}

// Paper, margins and scale all decide where lines and pages break, so a new print info needs a
// full layout and not just a repaint.
void TLOSAScriptPrintView::setPrintInfo(const AppKit::PrintInfo& info)
{
    mPrintInfo = info;
    layOut();
}

void TLOSAScriptPrintView::setTextStorage(const AttributedString& text)
{
    mText = text;
    layOut();
}

void TLOSAScriptPrintView::setLineColor(const QColor& color)
{
    mLineColor = color;
    update();
}

void TLOSAScriptPrintView::setMarginColor(const QColor& color)
{
    mMarginColor = color;
    update();
}

// The order matters: the text goes in first, the page size is set next, the page count is read
// from the result, and updateFrame needs that count. The old document is dropped on each call, so
// no pointer to it may be kept across a setter.
void TLOSAScriptPrintView::layOut()
{
    // One document paginated at the page's text size; a form feed starts a new page.
    mDocument = std::make_unique<QTextDocument>();
    mDocument->setDocumentMargin(0);
    mDocument->setDefaultFont(TLOSAScriptModel::typingFont());
    QTextOption option = mDocument->defaultTextOption();
    option.setTabStopDistance(tabStopDistance());
    mDocument->setDefaultTextOption(option);
    QTextCursor cursor(mDocument.get());
    // Cuts a piece at line breaks and form feeds and inserts the text between them. In "ab", CR,
    // LF, "cd" the CR at index 2 flushes "ab", the LF is skipped, one block is started and the
    // next text begins at index 4.
    auto insert = [&](const QString& piece, const QTextCharFormat& format) {
        qsizetype from = 0;
        for (qsizetype i = 0; i <= piece.size(); ++i) {
            // The loop takes one extra turn past the last character, so text after the final break
            // is flushed too.
            const bool end = i == piece.size();
            const QChar c = end ? QChar() : piece.at(i);
            const bool lineBreak = !end && (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2029));
            const bool formFeed = !end && c == QChar(0x0C);
            if (!end && !lineBreak && !formFeed)
                continue;
            if (i > from)
                cursor.insertText(piece.mid(from, i - from), format);
            if (lineBreak || formFeed) {
                if (lineBreak && c == QLatin1Char('\r') && i + 1 < piece.size() && piece.at(i + 1) == QLatin1Char('\n'))
                    ++i;
                // A new block format for each break keeps the page-break policy of a form feed
                // from passing on to the paragraphs after it.
                QTextBlockFormat block;
                if (formFeed)
                    block.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
                cursor.insertBlock(block, format);
            }
            from = i + 1;
        }
    };
    if (mText.runs().empty())
        insert(mText.string(), FormatOf({}));
    for (const AttributedString::Run& run : mText.runs())
        insert(mText.string().mid(run.start, run.length), FormatOf(run.attributes));
    mDocument->setPageSize(documentSizeInPage());
    // An empty script still counts as one page, which the frame and the print range rely on.
    mNumPages = std::max(1, mDocument->pageCount());
    updateFrame();
    update();
}

// n pages have n - 1 gaps between them: three pages of 792 at scale 1 are 2376 + 10 = 2386 high.
// Rounding up keeps the last partial unit inside the widget.
void TLOSAScriptPrintView::updateFrame()
{
    const QSizeF paper = mPrintInfo.paperSize();
    const double s = scale();
    const int n = std::max(1, mNumPages);
    const double height = (n * paper.height() + (n - 1) * pageSeparatorHeight()) / s;
    resize(int(std::ceil(paper.width() / s)), int(std::ceil(height)));
}

bool TLOSAScriptPrintView::knowsPageRange(int& first, int& last)
{
    first = 1;
    last = mNumPages;
    return true;
}

// Converts from the printing side's count, which starts at 1, to the index used by the geometry
// methods.
QRectF TLOSAScriptPrintView::rectForPage(int page)
{
    return documentRect(page - 1);
}

// Cuts the extension at the last dot, so "a.b.scpt" gives "a.b". A dot in first place is kept,
// since cutting there would leave an empty title.
QString TLOSAScriptPrintView::printJobTitle() const
{
    const int dot = mTitle.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? mTitle.left(dot) : mTitle;
}

// Positions are worked out in points of the sheet and divided by the scale, so header and footer
// keep their printed size whatever the scaling factor.
void TLOSAScriptPrintView::drawPageBorder(QPainter& painter, const QSizeF& paperSize)
{
    const double s = scale();
    const double W = paperSize.width();
    const double H = paperSize.height();
    const QMarginsF m = mPrintInfo.margins();
    painter.save();
    QFont font = QGuiApplication::font();
    // Sizes are in the painter's units (points of the sheet, divided by the scale).
    font.setPixelSize(std::max(1, int(std::lround(9.0 / s))));
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetricsF metrics(font);
    // drawText expects the baseline; adding the ascent lets the callers give the top of the text
    // instead.
    auto drawAt = [&](const QString& text, double x, double y) {
        painter.drawText(QPointF(x, y + metrics.ascent()), text);
    };
    // Outside a print operation there is no current page, so the label falls back to page 1.
    AppKit::PrintOperation* operation = AppKit::PrintOperation::currentOperation();
    const int page = operation ? operation->currentPage() : 1;
    const QString pageText = QStringLiteral("Page %1").arg(page);
    const QSizeF pageSize(metrics.horizontalAdvance(pageText), metrics.height());
    // Ends 3 points inside the right margin, centred in the bottom margin's height: with paper 792
    // high, a margin of 72 and text 11 high at scale 1, the top is 792 - 41.5 = 750.5.
    drawAt(pageText, ((W - m.right()) - 3) / s - pageSize.width(), H / s - (m.bottom() / s + pageSize.height()) / 2);
    if (mPrintDate.isValid()) {
        const QString date = QStringLiteral("Printed: %1").arg(QLocale().toString(mPrintDate, QLocale::ShortFormat));
        drawAt(date, (m.left() + 3) / s, H / s - (m.bottom() / s + metrics.height()) / 2);
    }
    if (!mTitle.isEmpty()) {
        const double titleWidth = metrics.horizontalAdvance(mTitle);
        drawAt(mTitle, (W / s - titleWidth) / 2, (m.top() / s - metrics.height() - 4) / 2);
    }
    // One rule at height 0 serves as the template for both lines and is moved into place below.
    const QRectF rule(m.left() / s, 0, (W - m.left() - m.right()) / s, 0.5 / s);
    painter.fillRect(rule.translated(0, (m.top() - 10) / s), Qt::gray);
    painter.fillRect(rule.translated(0, (H - m.bottom() + 10) / s), Qt::gray);
    painter.restore();
}

bool TLOSAScriptPrintView::drawPage(QPainter& painter, int page, const QRectF&)
{
    // The text itself, drawn as text with the script's fonts.
    if (page < 1 || page > mNumPages)
        return true;
    painter.save();
    // The painter's origin must already be the top-left corner of the text area; the clip keeps
    // anything that overhangs it out of the margins.
    painter.setClipRect(QRectF(QPointF(0, 0), documentSizeInPage()));
    drawDocumentPage(painter, page - 1);
    painter.restore();
    return true;
}

double TLOSAScriptPrintView::tabStopDistance() const
{
    qint64 spaces = Foundation::UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("PrefEditorTabSpaces"));
    // An unusable setting falls back to 4 columns: with a space 7.2 wide that makes stops 28.8
    // apart.
    if (spaces < 1 || spaces > 1000)
        spaces = 4;
    // As many columns as in the editor; on paper a column is the font's exact advance, not
    // the whole pixels the screen rounds it to.
    const QFontMetricsF metrics(TLOSAScriptModel::typingFont());
    return metrics.horizontalAdvance(QLatin1Char(' ')) * double(spaces);
}

void TLOSAScriptPrintView::drawDocumentPage(QPainter& painter, int page) const
{
    if (!mDocument)
        return;
    QAbstractTextDocumentLayout::PaintContext context;
    // Text without a colour of its own takes the palette's, so it is set to black here and does
    // not follow the desktop's colours.
    context.palette.setColor(QPalette::Text, Qt::black);
    AppKit::DrawTextDocumentPage(painter, *mDocument, page, context);
}

void TLOSAScriptPrintView::paintEvent(QPaintEvent* event)
{
    // While printing, the pages are drawn by drawPage, as text.
    if (AppKit::PrintOperation::currentOperation())
        return;
    QPainter painter(this);
    // Limits the work to pages touched by the exposed area, so scrolling a long script does not
    // redraw all of it.
    const auto [first, last] = pageRangeForRect(QRectF(event->rect()));
    painter.fillRect(event->rect(), mMarginColor);
    // A pen of width 0 is cosmetic: the frame stays one pixel wide under any transform.
    painter.setPen(QPen(mLineColor, 0));
    for (int i = first; i <= last; ++i)
        painter.drawRect(documentRect(i).adjusted(-1, -1, 1, 1));
    for (int i = first; i <= last; ++i) {
        painter.save();
        // drawDocumentPage draws at the origin, so the painter is moved to each page's text area
        // and restored before the next one.
        painter.translate(documentRect(i).topLeft());
        drawDocumentPage(painter, i);
        painter.restore();
    }
}

#include "moc_TLOSAScriptPrintView.cpp"
