// The framework demo's picture: tools/screenshot.sh runs this build's demo on a virtual X
// display and saves the screen. The picture must show the windows, not an empty screen.
#include "support/ScratchFolder.h"

#include <QColor>
#include <QImage>
#include <QSet>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

TEST(FrameworkScreenshot, ShowsTheDemoWindows)
{
    const auto picture = testsupport::MakeScratchFolder("screenshot") / "framework.png";
    const std::string command = std::string("bash '") + TRACELEAF_SOURCE_DIR + "/tools/screenshot.sh' '" + TRACELEAF_BUILD_DIR
        + "' '" + picture.string() + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    QImage image(QString::fromStdString(picture.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1280, 800));
    // The bare screen is black: the windows must cover a good part of it, in many colours.
    qint64 covered = 0;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb pixel = image.pixel(x, y);
            covered += qGray(pixel) > 16;
            colours.insert(pixel);
        }
    }
    const qint64 sampled = qint64(image.width() / 2) * (image.height() / 2);
    EXPECT_GT(covered * 100 / sampled, 35);
    EXPECT_GT(colours.size(), 100);
}
