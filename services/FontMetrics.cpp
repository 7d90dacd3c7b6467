// Font metrics of classic font families, for the line heights of style records.

#include "services/StyledTextRecords.h"

#include "MacToolboxLib/FontMapping.h"

#include <QFontMetrics>
#include <QGuiApplication>

#include <cmath>

FontInfo FetchFontInfo(SInt16 font, SInt16 size, UInt8 face)
{
    const int points = size > 0 ? size : 12;
    // Measuring needs the font system of a GUI application; without one (tools, fuzzing)
    // the usual proportions of a text face stand in.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const auto ascent = SInt16(std::lround(points * 0.8));
        const auto descent = SInt16(points - ascent);
        return {ascent, descent, SInt16(points), 0};
    }
    const QFontMetrics metrics(QDFontToNSFont(font, face, points));
    return {SInt16(metrics.ascent()), SInt16(metrics.descent()), SInt16(metrics.maxWidth()),
            SInt16(metrics.leading())};
}
