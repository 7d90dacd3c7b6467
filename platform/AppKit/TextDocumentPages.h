#pragma once
// Printing a text document page by page: a QTextDocument given a page size (setPageSize) lays
// its lines out on pages one below the other, no line crossing from one page to the next; a
// page is drawn with exactly the lines laid out on it.
#include <QAbstractTextDocumentLayout>

class QPainter;
class QTextDocument;

namespace AppKit {

// Draws page `page` (counted from 0) of the paginated document with the page's top-left corner
// at the painter's origin, clipped to the page. `context` gives the palette and the rest of the
// layout's paint context; its clip is this function's to set.
void DrawTextDocumentPage(QPainter& painter, const QTextDocument& document, int page,
                          QAbstractTextDocumentLayout::PaintContext context = {});

}  // namespace AppKit
