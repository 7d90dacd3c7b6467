// The script window's toolbar artwork: simple glyphs drawn at run time for the toolbar's named
// images, so the toolbar shows pictures wherever no image of that name is installed and the
// desktop offers no icon theme.

#include "ScriptDocument/ScriptToolbarArtwork.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Side of a glyph in logical units. The shapes below use literal coordinates on this 32 by 32
// grid, so changing the constant alone resizes the canvas and not the drawings.
constexpr int kSide = 32;

const QColor kInk(60, 60, 66);
const QColor kRed(200, 40, 40);
const QColor kGreen(40, 150, 60);
const QColor kBlue(40, 100, 200);
const QColor kAmber(220, 150, 30);

void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& color)
{
    p.setPen(QPen(color, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    // Runs from the tip back to the tail, so the wings start at the tip. For an arrow from (4, 16)
    // to (13, 16) its angle is 180 degrees, and wings at 215 and 145 degrees end near (7.3, 20)
    // and (7.3, 12).
    const QLineF line(to, from);
    QLineF wing = line;
    wing.setLength(7);
    wing.setAngle(line.angle() + 35);
    p.drawLine(wing);
    wing.setAngle(line.angle() - 35);
    p.drawLine(wing);
}

// Lines of text, as the editing glyphs show a page.
void TextLines(QPainter& p, qreal left, qreal right, int count)
{
    p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < count; ++i) {
        // Four lines fall at y 8, 14, 20 and 26; odd ones stop 4 units short, so with right at 27
        // they end at 27, 23, 27 and 23.
        const qreal y = 8 + i * 6;
        p.drawLine(QPointF(left, y), QPointF(right - (i % 2) * 4, y));
    }
}

// A line through the glyph: the setting is off.
void Crossed(QPainter& p)
{
    p.setPen(QPen(kRed, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6, 26), QPointF(26, 6));
}

// Draws the glyph of `name`; false for a name it has no glyph for.
bool Draw(QPainter& p, const QString& name)
{
    // The first matching branch wins, and some match by prefix, suffix or substring, so a new name
    // must be placed ahead of any looser test that would also catch it. The helpers change the
    // painter's pen, so a branch sets its own again after calling them.
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(6, 6, 20, 20);
    if (name == QLatin1String("Record")) {
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawEllipse(box);
    } else if (name.startsWith(QLatin1String("Stop"))) {
        p.setPen(Qt::NoPen);
        // The exact name gets the dark square; longer names that begin with it get the red one.
        p.setBrush(name == QLatin1String("Stop") ? kInk : kRed);
        p.drawRoundedRect(box.adjusted(2, 2, -2, -2), 2, 2);
    } else if (name == QLatin1String("Run")) {
        QPainterPath triangle;
        triangle.moveTo(9, 6);
        triangle.lineTo(26, 16);
        triangle.lineTo(9, 26);
        triangle.closeSubpath();
        p.fillPath(triangle, kGreen);
    } else if (name == QLatin1String("Pause")) {
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawRect(QRectF(9, 7, 5, 18));
        p.drawRect(QRectF(18, 7, 5, 18));
    } else if (name == QLatin1String("StepOver")) {
        p.setPen(QPen(kBlue, 2.6, Qt::SolidLine, Qt::RoundCap));
        QPainterPath arc;
        arc.moveTo(6, 20);
        // The curve rises to about y 9 midway and ends at (26, 18), where the arrow drawn next
        // puts its head.
        arc.cubicTo(8, 6, 24, 6, 26, 18);
        p.drawPath(arc);
        Arrow(p, QPointF(26, 12), QPointF(26, 19), kBlue);
        p.fillRect(QRectF(12, 24, 8, 3), kInk);
    } else if (name == QLatin1String("StepInto")) {
        Arrow(p, QPointF(16, 5), QPointF(16, 21), kBlue);
        p.fillRect(QRectF(10, 25, 12, 3), kInk);
    } else if (name == QLatin1String("StepOut")) {
        Arrow(p, QPointF(16, 24), QPointF(16, 7), kBlue);
        p.fillRect(QRectF(10, 25, 12, 3), kInk);
    } else if (name == QLatin1String("CheckSyntax")) {
        p.setPen(QPen(kGreen, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(7, 17), QPointF(13, 23), QPointF(25, 9)}));
    } else if (name == QLatin1String("ShowResult") || name == QLatin1String("HideResult")) {
        p.setPen(QPen(kInk, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(5, 7, 22, 18));
        // The filled strip is the pane at the right inside the frame: light blue for showing, dark
        // for hiding.
        p.fillRect(QRectF(18, 8, 8, 16), name == QLatin1String("ShowResult") ? kBlue.lighter(150) : kInk);
    } else if (name == QLatin1String("ShowLastError")) {
        p.setPen(Qt::NoPen);
        p.setBrush(kAmber);
        QPainterPath sign;
        sign.moveTo(16, 5);
        sign.lineTo(28, 26);
        sign.lineTo(4, 26);
        sign.closeSubpath();
        p.drawPath(sign);
        p.fillRect(QRectF(15, 11, 2.5, 9), Qt::white);
        p.fillRect(QRectF(15, 22, 2.5, 2.5), Qt::white);
    } else if (name == QLatin1String("shiftLeft") || name == QLatin1String("shiftRight")) {
        TextLines(p, 16, 27, 4);
        if (name == QLatin1String("shiftLeft"))
            Arrow(p, QPointF(13, 16), QPointF(4, 16), kBlue);
        else
            Arrow(p, QPointF(4, 16), QPointF(13, 16), kBlue);
    } else if (name == QLatin1String("Comment") || name == QLatin1String("Uncomment")) {
        TextLines(p, 14, 27, 4);
        // TextLines left its own dark pen set, so the two comment dashes need the green one chosen
        // here.
        p.setPen(QPen(kGreen, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 12), QPointF(10, 12));
        p.drawLine(QPointF(4, 18), QPointF(10, 18));
        if (name == QLatin1String("Uncomment"))
            Crossed(p);
    } else if (name == QLatin1String("Entab") || name == QLatin1String("Detab")) {
        TextLines(p, 6, 27, 4);
        // The arrow lies on y 26, the height of the fourth text line, and is drawn afterwards so
        // that it covers it.
        Arrow(p, QPointF(8, 26), QPointF(22, 26), name == QLatin1String("Entab") ? kGreen : kBlue);
    } else if (name.endsWith(QLatin1String("BreakOnBreakpoints"))) {
        QPainterPath mark;
        mark.moveTo(4, 10);
        mark.lineTo(22, 10);
        mark.lineTo(28, 16);
        mark.lineTo(22, 22);
        mark.lineTo(4, 22);
        mark.closeSubpath();
        p.fillPath(mark, kBlue);
        // The suffix test above accepts the name with or without this prefix; the stroke goes on
        // last so that it lies over the mark.
        if (name.startsWith(QLatin1String("Dont")))
            Crossed(p);
    } else if (name.endsWith(QLatin1String("BreakOnExceptions"))) {
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawEllipse(box);
        p.fillRect(QRectF(14.8, 10, 2.6, 8), Qt::white);
        p.fillRect(QRectF(14.8, 20, 2.6, 2.6), Qt::white);
        if (name.startsWith(QLatin1String("Dont")))
            Crossed(p);
    } else if (name.contains(QLatin1String("Description")) || name == QLatin1String("Manifest")
               || name == QLatin1String("ExportRunOnly")) {
        p.setPen(QPen(kInk, 2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8, 4, 16, 24));
        TextLines(p, 11, 21, 3);
        // The square covers x 18 to 24 and y 20 to 26, the lower right of the page, so it has to
        // follow the page and its lines.
        if (name == QLatin1String("HasDescription"))
            p.fillRect(QRectF(18, 20, 6, 6), kBlue);
        if (name == QLatin1String("ExportRunOnly"))
            p.fillRect(QRectF(10, 20, 12, 6), kInk);
    } else if (name.contains(QLatin1String("Resources"))) {
        p.setPen(QPen(kInk, 2));
        // Only this exact name fills the two boxes; other names containing the word leave them
        // white.
        p.setBrush(name == QLatin1String("HasResources") ? kAmber : Qt::white);
        p.drawRect(QRectF(5, 10, 10, 14));
        p.drawRect(QRectF(17, 6, 10, 18));
    } else if (name.contains(QLatin1String("StayOpen")) || name.contains(QLatin1String("ShowStartup"))) {
        p.setPen(QPen(kInk, 2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5, 6, 22, 20));
        p.fillRect(QRectF(6, 7, 20, 4), kBlue);
        if (name.startsWith(QLatin1String("Dont")))
            Crossed(p);
    } else if (name == QLatin1String("AppleEventLog") || name == QLatin1String("Closures")) {
        TextLines(p, 6, 26, 4);
        p.setPen(QPen(name == QLatin1String("Closures") ? kAmber : kBlue, 2.4));
        // No brush has been set in this branch, so the circle stays an open ring with the text
        // lines visible through it.
        p.drawEllipse(QRectF(18, 18, 9, 9));
    } else {
        // Nothing has been painted by now, only a render hint set, and the caller turns this
        // result into a null icon.
        return false;
    }
    return true;
}

}  // namespace

QIcon PaintedScriptToolbarImage(const QString& name)
{
    // Names without a glyph are kept too, as null icons, so each name goes through Draw once. The
    // table has no lock and pixmaps belong to the GUI thread, so call this from there.
    static QHash<QString, QIcon> painted;
    if (const auto known = painted.constFind(name); known != painted.constEnd())
        return *known;
    QPixmap pixmap(kSide * 2, kSide * 2);
    // The 64 by 64 pixels now count as 32 by 32 units, which lets Draw use its grid at double
    // resolution. It must be set before the painter opens, since the painter takes its scale from
    // the pixmap.
    pixmap.setDevicePixelRatio(2);
    // A new pixmap holds undefined pixels, which would otherwise show around the glyph.
    pixmap.fill(Qt::transparent);
    bool drawn = false;
    {
        // The inner block ends the painter before the pixmap is copied into the icon; a pixmap
        // should not be copied while it is still being painted on.
        QPainter painter(&pixmap);
        drawn = Draw(painter, name);
    }
    const QIcon icon = drawn ? QIcon(pixmap) : QIcon();
    painted.insert(name, icon);
    return icon;
}
