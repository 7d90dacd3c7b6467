#include "AppKit/TextDocumentPages.h"

#include <QPainter>
#include <QTextDocument>

namespace AppKit {

void DrawTextDocumentPage(QPainter& painter, const QTextDocument& document, int page,
                          QAbstractTextDocumentLayout::PaintContext context)
{
    const QSizeF size = document.pageSize();
    const QRectF area(0, page * size.height(), size.width(), size.height());
    painter.save();
    painter.translate(0, -area.top());
    painter.setClipRect(area, Qt::IntersectClip);
    // The layout draws every line that meets its clip, edges included: the line that starts
    // the next page, or ends the one before, touches this page's edge and would be drawn here
    // too, hidden by the painter's clip (or not, on a painter that has none) but still text of
    // this page for whoever reads the file. Every line lies within one page, so a clip a little
    // inside the edges takes exactly this page's lines.
    constexpr double kInsideEdge = 0.5;
    context.clip = area.adjusted(0, kInsideEdge, 0, -kInsideEdge);
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}

}  // namespace AppKit
