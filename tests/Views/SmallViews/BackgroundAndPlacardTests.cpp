// The background view and the placard, drawn offscreen and read back pixel by pixel.
#include "Views/SmallViews/QVXBackgroundView.h"
#include "Views/SmallViews/QVXPlacardView.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

QImage grabImage(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

const QRgb White = qRgb(255, 255, 255);
const QRgb LightGray = qRgb(170, 170, 170);

// The smallest rectangle holding every pixel of `image` inside `area` that differs from
// `background`.
QRect inkBounds(const QImage& image, const QRect& area, QRgb background)
{
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != background)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

TEST(BackgroundView, FillsWithItsColourAndWhiteWithoutOne)
{
    QVXBackgroundView view;
    view.resize(40, 30);
    EXPECT_TRUE(view.isOpaque());
    EXPECT_EQ(grabImage(view).pixel(20, 15), White);

    view.setBackgroundColor(QColor(200, 40, 10));
    const QImage red = grabImage(view);
    EXPECT_EQ(red.pixel(0, 0), qRgb(200, 40, 10));
    EXPECT_EQ(red.pixel(39, 29), qRgb(200, 40, 10));

    view.setBackgroundColor(QColor());
    EXPECT_EQ(grabImage(view).pixel(20, 15), White);
}

TEST(PlacardView, BackgroundIsWhiteWithALightGrayBottomLineUntilColoured)
{
    QVXPlacardView placard;
    placard.resize(120, 40);
    EXPECT_FALSE(placard.isOpaque());
    placard.setDrawsBackground(true);
    EXPECT_TRUE(placard.isOpaque());

    QImage image = grabImage(placard);
    EXPECT_EQ(image.pixel(60, 10), White);
    EXPECT_EQ(image.pixel(60, 38), White);
    for (int x : {0, 60, 119})
        EXPECT_EQ(image.pixel(x, 39), LightGray) << x;

    placard.setBackgroundColor(QColor(250, 240, 100));
    image = grabImage(placard);
    EXPECT_EQ(image.pixel(60, 10), qRgb(250, 240, 100));
    EXPECT_EQ(image.pixel(60, 39), LightGray);
}

TEST(PlacardView, WithoutBackgroundOnlyItsTextCoversWhatLiesBehind)
{
    QVXBackgroundView behind;
    behind.resize(200, 60);
    behind.setBackgroundColor(QColor(30, 60, 200));
    auto* placard = new QVXPlacardView(&behind);
    placard->setGeometry(0, 0, 200, 60);
    const QRgb blue = qRgb(30, 60, 200);

    QImage image = grabImage(behind);
    EXPECT_TRUE(inkBounds(image, image.rect(), blue).isNull()) << "an empty placard draws nothing";

    placard->setString(QStringLiteral("Undefined"));
    image = grabImage(behind);
    const QRect ink = inkBounds(image, image.rect(), blue);
    ASSERT_FALSE(ink.isNull());
    EXPECT_EQ(image.pixel(0, 59), blue) << "no bottom line without the background";
    bool black = false;
    for (int y = ink.top(); y <= ink.bottom(); ++y)
        for (int x = ink.left(); x <= ink.right(); ++x)
            black = black || image.pixel(x, y) == qRgb(0, 0, 0);
    EXPECT_TRUE(black) << "text without a colour is black";
}

TEST(PlacardView, CentresOneLineOfTextInItsColourAndFont)
{
    QVXPlacardView placard;
    placard.resize(300, 80);
    placard.setDrawsBackground(true);
    QFont font = placard.font();
    font.setPixelSize(24);
    placard.setTextFont(font);
    placard.setTextColor(QColor(220, 0, 0));

    for (const QString& text : {QStringLiteral("No value"), QStringLiteral("two\nlines")}) {
        placard.setString(text);
        const QImage image = grabImage(placard);
        const QRect ink = inkBounds(image, QRect(0, 0, 300, 79), White);
        ASSERT_FALSE(ink.isNull()) << text.toStdString();
        // Centred both ways, give or take the glyphs' side bearings.
        EXPECT_NEAR(ink.left(), 299 - ink.right(), 4) << text.toStdString();
        EXPECT_NEAR(ink.top(), 78 - ink.bottom(), 8) << text.toStdString();
        EXPECT_LT(ink.height(), 30) << "one line only: " << text.toStdString();
        EXPECT_GT(ink.height(), 10) << text.toStdString();
        bool red = false;
        for (int y = ink.top(); y <= ink.bottom(); ++y)
            for (int x = ink.left(); x <= ink.right(); ++x)
                red = red || image.pixel(x, y) == qRgb(220, 0, 0);
        EXPECT_TRUE(red) << text.toStdString();
    }

    placard.setString(QString());
    const QImage empty = grabImage(placard);
    EXPECT_TRUE(inkBounds(empty, QRect(0, 0, 300, 79), White).isNull());
}

}  // namespace
