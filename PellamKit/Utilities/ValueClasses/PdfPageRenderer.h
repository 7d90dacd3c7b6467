#pragma once
// The first page of a PDF value is drawn by the built-in plug-in PdfPageRenderer, which links
// Qt's PDF library: it is loaded when the first PDF value is shown, so that a launch does not
// load that library. The module links none of ours; this table is all it shares.
#include <QByteArray>
#include <QImage>
#include <QSize>

#include <cstdint>

namespace ValuePdf {

inline constexpr std::uint32_t InterfaceVersion = 1;
inline constexpr char ModuleName[] = "PdfPageRenderer";
inline constexpr char ModuleSymbol[] = "PdfPageRendererModule";

struct Module {
    std::uint32_t interfaceVersion;
    // Draws the first page of the document `bytes` to fit `bounds`; false when the bytes are no
    // readable PDF document or it has no page.
    bool (*renderFirstPage)(const QByteArray& bytes, QSize bounds, QImage& image);
};

}  // namespace ValuePdf
