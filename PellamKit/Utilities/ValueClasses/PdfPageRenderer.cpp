// The built-in plug-in that draws the first page of a PDF value (see PdfPageRenderer.h).
#include "PdfPageRenderer.h"

#include <QBuffer>
#include <QPdfDocument>

namespace ValuePdf {
namespace {

bool RenderFirstPage(const QByteArray& bytes, QSize bounds, QImage& image)
{
    // The buffer is declared before the document, which reads from it, so it is destroyed after
    // it.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
        return false;
    QSizeF points = document.pagePointSize(0);
    if (!points.isValid() || points.isEmpty())
        return false;
    // The page fills the bounds in one direction only: 612 x 792 points in 300 x 300 gives 232 x
    // 300 pixels.
    points.scale(QSizeF(bounds), Qt::KeepAspectRatio);
    image = document.render(0, points.toSize());
    return !image.isNull();
}

const Module kModule = {InterfaceVersion, RenderFirstPage};

}  // namespace
}  // namespace ValuePdf

// C linkage keeps the exported name unmangled, so it can be looked up as ModuleSymbol.
extern "C" Q_DECL_EXPORT const ValuePdf::Module* PdfPageRendererModule()
{
    return &ValuePdf::kModule;
}
