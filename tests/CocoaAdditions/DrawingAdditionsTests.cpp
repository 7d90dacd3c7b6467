// Image, colour, path and text-attribute additions: the opaque area of images, scaling,
// rotating, flipping, tinting, badging, tiling and drawing upside down, lighter, darker and
// contrasting colours, rounded rectangles and the truncating styles.

#include "CocoaAdditions/QVXBezierPathAdditions.h"
#include "CocoaAdditions/QVXColorAdditions.h"
#include "CocoaAdditions/QVXImageAdditions.h"
#include "CocoaAdditions/QVXTextAttributes.h"

#include <QGuiApplication>
#include <QLabel>

#include <gtest/gtest.h>

using namespace QVX;

namespace {

QImage Filled(int width, int height, const QColor& color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// A transparent image with one opaque red pixel.
QImage OnePixel(int width, int height, int column, int row)
{
    QImage image = Filled(width, height, Qt::transparent);
    image.setPixelColor(column, row, Qt::red);
    return image;
}

}  // namespace

TEST(ImageAdditions, OpaqueArea)
{
    EXPECT_EQ(OpaqueImageArea(Filled(7, 5, Qt::blue)), QRectF(0, 0, 7, 5));
    // One pixel at column 3, row 1 from the top.
    EXPECT_EQ(OpaqueImageArea(OnePixel(7, 5, 3, 1)), QRectF(3, 1, 1, 1));
    EXPECT_EQ(OpaqueImageArea(OnePixel(7, 5, 0, 4)), QRectF(0, 4, 1, 1));
    EXPECT_EQ(OpaqueImageArea(Filled(7, 5, Qt::transparent)), QRectF(7, 5, -7, -5));

    // Two pixels span their rectangle; a pixel below the alpha threshold does not count.
    QImage image = OnePixel(10, 8, 2, 6);
    image.setPixelColor(8, 1, Qt::green);
    image.setPixelColor(0, 0, QColor(255, 255, 255, 19));
    EXPECT_EQ(OpaqueImageArea(image), QRectF(2, 1, 7, 6));
    // Thresholds apply to every sample: only the red pixel has enough red.
    EXPECT_EQ(OpaqueImageArea(image, 200, 0, 0, 20), QRectF(2, 6, 1, 1));
}

TEST(ImageAdditions, ScaledRotatedAndFlipped)
{
    const QImage image = OnePixel(4, 2, 0, 0);
    EXPECT_EQ(ScaledImage(image, QSize(4, 2)).cacheKey(), image.cacheKey());
    EXPECT_EQ(ScaledImage(image, QSize(8, 0)).size(), QSize(8, 1));
    EXPECT_EQ(ScaledImage(image, QSize(-3, 6)).size(), QSize(1, 6));

    // The top-left pixel goes to the top-right corner turning clockwise, to the bottom-left
    // turning counterclockwise.
    const QImage clockwise = RotateClockwise(image);
    EXPECT_EQ(clockwise.size(), QSize(2, 4));
    EXPECT_EQ(OpaqueImageArea(clockwise), QRectF(1, 0, 1, 1));
    EXPECT_EQ(OpaqueImageArea(RotateCounterclockwise(image)), QRectF(0, 3, 1, 1));

    QImage flipped = image;
    FlipVertically(flipped);
    EXPECT_EQ(OpaqueImageArea(flipped), QRectF(0, 1, 1, 1));
    FlipHorizontally(flipped);
    EXPECT_EQ(OpaqueImageArea(flipped), QRectF(3, 1, 1, 1));
    EXPECT_EQ(flipped.pixelColor(3, 1), QColor(Qt::red));
}

TEST(ImageAdditions, TintAndBadge)
{
    // Source-atop colours the opaque pixels only.
    const QImage tinted = TintedImage(OnePixel(3, 3, 1, 1), Qt::blue);
    EXPECT_EQ(tinted.pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_EQ(tinted.pixelColor(0, 0).alpha(), 0);
    // Source-over fills everything.
    EXPECT_EQ(TintedImage(OnePixel(3, 3, 1, 1), Qt::blue, QPainter::CompositionMode_SourceOver).pixelColor(0, 0),
              QColor(Qt::blue));

    QImage image = Filled(10, 10, Qt::white);
    ApplyBadge(image, Filled(4, 4, Qt::red), 1.0f, 0.5f);
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(9, 9), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(4, 9), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(9, 4), QColor(Qt::white));
    const QImage unchanged = image;
    ApplyBadge(image, QImage(), 1.0f, 0.5f);
    EXPECT_EQ(image, unchanged);
}

TEST(ImageAdditions, TilingAndDrawingUpsideDown)
{
    // Tiles of 4 x 4 with a red top-left pixel, from an origin at (6, 6) moved back by whole
    // tiles to (-2, -2): red pixels at -2, 2, 6 and 10 in each direction, 10 lying outside.
    QImage canvas = Filled(12, 12, Qt::white);
    {
        QPainter painter(&canvas);
        DrawTiledInRect(painter, OnePixel(4, 4, 0, 0), QRectF(0, 0, 10, 10), QPointF(6, 6));
    }
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool red = (x == 2 || x == 6) && (y == 2 || y == 6);
            const bool tiled = x < 10 && y < 10;   // tiles start left of and above the far edges
            const QColor expected = red ? QColor(Qt::red) : tiled ? QColor(Qt::transparent) : QColor(Qt::white);
            EXPECT_EQ(canvas.pixelColor(x, y), expected) << x << "," << y;
        }
    }

    QImage topRowRed = Filled(4, 4, Qt::white);
    for (int x = 0; x < 4; ++x)
        topRowRed.setPixelColor(x, 0, Qt::red);
    QImage target = Filled(8, 8, Qt::black);
    {
        QPainter painter(&target);
        DrawFlippedInRect(painter, topRowRed, QRectF(2, 3, 4, 4), QPainter::CompositionMode_SourceOver);
    }
    EXPECT_EQ(target.pixelColor(3, 6), QColor(Qt::red));
    EXPECT_EQ(target.pixelColor(3, 3), QColor(Qt::white));
    EXPECT_EQ(target.pixelColor(3, 2), QColor(Qt::black));
}

TEST(ImageAdditions, DragImageIsHalfTransparent)
{
    QLabel view;
    view.setAutoFillBackground(true);
    view.setStyleSheet("background: rgb(0, 0, 255);");
    view.resize(40, 30);
    const QImage drag = DragImageForView(&view, QRect(10, 10, 20, 10));
    ASSERT_EQ(drag.deviceIndependentSize(), QSizeF(20, 10));
    const QColor pixel = drag.pixelColor(5, 5);
    EXPECT_NEAR(pixel.alpha(), 128, 1);
    EXPECT_EQ(pixel.blue(), 255);
}

TEST(ColorAdditions, LighterDarkerAndContrasting)
{
    const QColor base = QColor::fromHsvF(0.5f, 0.5f, 0.5f, 0.75f);
    const QColor lighter = LightenedColor(base);
    EXPECT_NEAR(lighter.hsvHueF(), 0.5, 0.01);
    EXPECT_NEAR(lighter.hsvSaturationF(), 0.38, 0.01);
    EXPECT_NEAR(lighter.valueF(), 0.8, 0.01);
    EXPECT_NEAR(lighter.alphaF(), 0.75, 0.01);
    const QColor darker = DarkenedColor(base);
    EXPECT_NEAR(darker.hsvSaturationF(), 0.62, 0.01);
    EXPECT_NEAR(darker.valueF(), 0.455, 0.01);

    // Held at the ends; a nearly grey colour darkens to grey.
    EXPECT_NEAR(LightenedColor(QColor::fromHsvF(0.1f, 0.05f, 0.9f)).valueF(), 1.0, 0.001);
    EXPECT_NEAR(LightenedColor(QColor::fromHsvF(0.1f, 0.05f, 0.9f)).hsvSaturationF(), 0.0, 0.001);
    EXPECT_NEAR(DarkenedColor(QColor::fromHsvF(0.1f, 0.03f, 0.02f)).hsvSaturationF(), 0.0, 0.001);
    EXPECT_NEAR(DarkenedColor(QColor::fromHsvF(0.1f, 0.95f, 0.02f)).valueF(), 0.0, 0.001);
    EXPECT_NEAR(DarkenedColor(QColor::fromHsvF(0.1f, 0.95f, 0.5f)).hsvSaturationF(), 1.0, 0.001);

    struct Case {
        QColor color;
        QColor label;
        QColor changed;
    };
    const Case cases[] = {
        {QColor::fromRgbF(0.5f, 0.5f, 0.5f), Qt::black, Qt::red},
        {QColor::fromRgbF(0.9f, 0.2f, 0.2f), Qt::white, Qt::yellow},
        {QColor::fromRgbF(0.2f, 0.2f, 0.9f), Qt::white, Qt::red},
        {Qt::white, Qt::black, Qt::red},
        {QColor(), Qt::black, Qt::red},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContrastingLabelColor(c.color), c.label) << c.color.name().toStdString();
        EXPECT_EQ(ContrastingChangedColor(c.color), c.changed) << c.color.name().toStdString();
    }
}

TEST(BezierPathAdditions, RoundedRectRadiusIsClamped)
{
    const QRectF rect(10, 20, 100, 20);
    const QPainterPath stadium = BezierPathWithRoundedRect(rect, 50);
    // With the radius held at 10 the ends are semicircles: the bounds stay the rectangle's,
    // the middle of each end is inside and its corners are cut off.
    EXPECT_EQ(stadium.boundingRect(), rect);
    EXPECT_TRUE(stadium.contains(QPointF(11, 30)));
    EXPECT_TRUE(stadium.contains(QPointF(109, 30)));
    EXPECT_TRUE(stadium.contains(QPointF(60, 21)));
    EXPECT_FALSE(stadium.contains(QPointF(11, 21)));
    EXPECT_FALSE(stadium.contains(QPointF(109, 39)));
    EXPECT_EQ(stadium.toFillPolygon(), BezierPathWithRoundedRect(rect, 10).toFillPolygon());

    EXPECT_EQ(BezierPathWithRoundedRect(rect, -4).boundingRect(), rect);
    EXPECT_TRUE(BezierPathWithRoundedRect(rect, 0).contains(QPointF(10.5, 20.5)));
}

TEST(TextAttributes, TruncatingStyles)
{
    const ParagraphStyle* end = GetTruncateEndAttribute();
    EXPECT_EQ(end, GetTruncateEndAttribute());
    EXPECT_EQ(end->lineBreakMode, 4);
    EXPECT_EQ(end->elideMode, Qt::ElideRight);
    EXPECT_EQ(GetTruncateMiddleAttribute()->lineBreakMode, 5);
    EXPECT_EQ(GetTruncateMiddleAttribute()->elideMode, Qt::ElideMiddle);

    const AttributedText plain = ToAttributedString("name", std::nullopt, std::nullopt, false);
    EXPECT_EQ(plain.font, QGuiApplication::font());
    EXPECT_EQ(plain.foregroundColor, QColor(Qt::black));
    EXPECT_EQ(plain.paragraphStyle, nullptr);
    const AttributedText styled = ToAttributedString("name", QFont("Courier", 10), QColor(Qt::red), true);
    EXPECT_EQ(styled.font, QFont("Courier", 10));
    EXPECT_EQ(styled.foregroundColor, QColor(Qt::red));
    EXPECT_EQ(styled.paragraphStyle, end);
}
