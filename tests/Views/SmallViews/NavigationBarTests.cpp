// The navigation bar's artwork and how the bar lays its three pieces out.
#include "Views/QVXFrameworkImages.h"
#include "Views/QVXNavigationBarView/QVXNavigationBar.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(FrameworkArtwork, EveryNamedImageLoads)
{
    // The names the views ask for...
    const char* const named[] = {"NSApplicationIcon", "NavigationBarLeft", "NavigationBarMiddle", "NavigationBarRight",
        "QVXSourceListSplitViewBar", "QVXSourceListSplitViewDimple", "highlight_blue", "highlight_grey",
        "SelectedTabLeft", "SelectedTabLeftOpen", "SelectedTabMiddle", "SelectedTabRight", "SelectedTabRightOpen",
        "TabLeftRight", "TabMiddle", "TabOpenLeft", "TabOpenRight", "TabsBackground", "TabClose.tif",
        "TabClose_Rollover.tif", "TabClose_Pressed.tif", "TabCloseEdited.tif", "TabCloseEdited_Rollover.tif",
        "TabCloseEdited_Pressed.tif"};
    for (const char* name : named) {
        EXPECT_FALSE(QVX::FrameworkImage(QString::fromLatin1(name)).isNull()) << name;
        EXPECT_FALSE(QVX::FrameworkIcon(QString::fromLatin1(name)).isNull()) << name;
    }
    // ...and every piece of artwork the framework carries, none of it damaged.
    int files = 0;
    for (QDirIterator it(QStringLiteral(":/QVXAppKit/images"), QDir::Files); it.hasNext();) {
        const QString name = it.next().section(QLatin1Char('/'), -1).chopped(4);
        EXPECT_FALSE(QVX::FrameworkImage(name).isNull()) << name.toStdString();
        ++files;
    }
    EXPECT_GE(files, int(std::size(named)));
    // Looked up as the program does, a name the program's bundle lacks falls back to the artwork.
    EXPECT_FALSE(QVX::NamedImage(QStringLiteral("highlight_blue")).isNull());
    EXPECT_TRUE(QVX::NamedImage(QStringLiteral("NoSuchImage")).isNull());
    EXPECT_TRUE(QVX::NamedImage(QString()).isNull());

    const QVXNavigationBarView::Images& pieces = QVXNavigationBarView::images();
    EXPECT_EQ(pieces.left.height(), pieces.middle.height());
    EXPECT_EQ(pieces.right.height(), pieces.middle.height());
}

TEST(FrameworkArtwork, AnImageFileReadsAsQtReadsIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage picture(12, 7, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int x = 0; x < 12; ++x)
        picture.setPixelColor(x, x % 7, QColor(200, 20 * x, 40, 128 + x));
    auto write = [&](const QString& name, const char* format) {
        const QString path = folder.filePath(name);
        EXPECT_TRUE(picture.save(path, format)) << name.toStdString();
        return path;
    };
    const QString damaged = folder.filePath(QStringLiteral("damaged.png"));
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG\r\n\x1a\nnot an image");
    file.close();
    const struct {
        QString path;
        bool reads;
    } cases[] = {
        {write(QStringLiteral("plain.png"), "PNG"), true},
        {write(QStringLiteral("SHOUTED.PNG"), "PNG"), true},
        // Another format behind the PNG name, and one under its own.
        {write(QStringLiteral("misnamed.png"), "BMP"), true},
        {write(QStringLiteral("picture.tif"), "TIFF"), true},
        {damaged, false},
        {folder.filePath(QStringLiteral("missing.png")), false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path.toStdString());
        const QImage read = QVX::ReadImageFile(test.path);
        EXPECT_EQ(read.isNull(), !test.reads);
        EXPECT_EQ(read, QImage(test.path));
    }
}

int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

TEST(NavigationBarView, CapsKeepTheirWidthAndTheMiddleFillsTheRest)
{
    const QVXNavigationBarView::Images& pieces = QVXNavigationBarView::images();
    const QImage left = pieces.left.convertToFormat(QImage::Format_RGB32);
    const QImage middle = pieces.middle.convertToFormat(QImage::Format_RGB32);
    const QImage right = pieces.right.convertToFormat(QImage::Format_RGB32);
    const int artHeight = middle.height();

    QVXNavigationBar bar;
    EXPECT_TRUE(bar.isOpaque());
    bar.resize(200, artHeight);
    const QImage image = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < artHeight; ++y) {
        for (int x = 0; x < left.width(); ++x)
            EXPECT_EQ(image.pixel(x, y), left.pixel(x, y)) << x << "," << y;
        for (int x : {left.width(), 100, 199 - right.width()})
            EXPECT_EQ(image.pixel(x, y), middle.pixel(0, y)) << x << "," << y;
        for (int x = 0; x < right.width(); ++x)
            EXPECT_EQ(image.pixel(200 - right.width() + x, y), right.pixel(x, y)) << x << "," << y;
    }

    // A taller bar stretches every piece in height; the caps stay as wide as their artwork.
    bar.resize(300, artHeight * 2);
    const QImage tall = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int midRow = artHeight / 2;
    EXPECT_LE(channelDistance(tall.pixel(0, artHeight), left.pixel(0, midRow)), 2);
    EXPECT_LE(channelDistance(tall.pixel(299, artHeight), right.pixel(right.width() - 1, midRow)), 2);
    EXPECT_LE(channelDistance(tall.pixel(left.width(), artHeight), middle.pixel(0, midRow)), 2);
    EXPECT_LE(channelDistance(tall.pixel(150, 0), middle.pixel(0, 0)), 2);
    EXPECT_LE(channelDistance(tall.pixel(150, artHeight * 2 - 1), middle.pixel(0, artHeight - 1)), 2);
}

}  // namespace
