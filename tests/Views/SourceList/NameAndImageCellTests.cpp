// The name-and-image cell and the source list's row cells, drawn into images.
#include "SourceListTestSupport.h"

#include "AppKit/Exceptions.h"
#include "Views/QVXSourceList/QVXNameAndImageCell.h"
#include "Views/QVXSourceList/QVXSourceListCell.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

using namespace sourcelisttest;

namespace {

QImage Draw(QVXNameAndImageCell& cell, const QRectF& frame, QWidget* view = nullptr, QSize canvas = {200, 50})
{
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    cell.drawWithFrame(&painter, frame, view);
    return image;
}

bool IsRed(const QColor& c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

const QImage kRed32 = SolidImage(32, 32, Qt::red);

}  // namespace

TEST(NameAndImageCell, DrawsTheIconAtItsScaledSizeBesideTheText)
{
    struct Case {
        const char* what;
        bool scaled;
        QSize icon;
        QRect drawnIcon;
        qreal textLeft;
    };
    // Every case draws in a frame 200 wide and 18 high at y = 10.
    const Case cases[] = {
        {"large icon scaled to the frame's height", true, {32, 32}, {3, 10, 18, 18}, 23.0},
        {"large icon unscaled", false, {32, 32}, {3, 3, 32, 32}, 37.0},
        {"small icon at its own size", true, {16, 16}, {3, 11, 16, 16}, 21.0},
        {"wide icon: its width becomes the height", true, {40, 20}, {3, 14, 18, 9}, 23.0},
    };
    const QRectF frame(0.0, 10.0, 200.0, 18.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVXNameAndImageCell cell;
        cell.setScaled(c.scaled);
        cell.setImage(SolidImage(c.icon.width(), c.icon.height(), Qt::red));
        const QImage drawn = Draw(cell, frame);
        EXPECT_EQ(BoundsOf(drawn, IsRed), c.drawnIcon);
        EXPECT_EQ(cell.editingFrame(frame).left(), c.textLeft);
        EXPECT_EQ(cell.editingFrame(frame).right(), frame.right());
    }
}

TEST(NameAndImageCell, RightEdgeIconLeavesTheTextOnItsLeft)
{
    QVXNameAndImageCell cell;
    cell.setRightEdge(true);
    cell.setImage(SolidImage(16, 16, Qt::red));
    const QRectF frame(0.0, 0.0, 200.0, 20.0);
    EXPECT_EQ(BoundsOf(Draw(cell, frame), IsRed), QRect(182, 2, 16, 16));
    EXPECT_EQ(cell.editingFrame(frame), QRectF(0.0, 0.0, 179.0, 20.0));
    EXPECT_EQ(cell.imageFrameForCellFrame(frame), QRectF(179.0, 2.0, 16.0, 16.0));
}

TEST(NameAndImageCell, ScaledSizeIsKeptUntilTheIconOrTheFlagChanges)
{
    QVXNameAndImageCell cell;
    EXPECT_TRUE(cell.isScaled());
    cell.setImage(kRed32);
    EXPECT_TRUE(cell.scaledSize().isNull());
    Draw(cell, QRectF(0.0, 0.0, 200.0, 18.0));
    EXPECT_EQ(cell.scaledSize(), QSizeF(18.0, 18.0));

    // The same icon again (as each row sets it) and a bigger frame keep the size.
    cell.setImage(kRed32);
    Draw(cell, QRectF(0.0, 0.0, 200.0, 24.0));
    EXPECT_EQ(cell.scaledSize(), QSizeF(18.0, 18.0));

    cell.setImage(SolidImage(32, 32, Qt::blue));
    EXPECT_TRUE(cell.scaledSize().isNull());
    Draw(cell, QRectF(0.0, 0.0, 200.0, 24.0));
    EXPECT_EQ(cell.scaledSize(), QSizeF(24.0, 24.0));

    cell.setScaled(false);
    EXPECT_TRUE(cell.scaledSize().isNull());
}

TEST(NameAndImageCell, CellSizeCountsTheIconStrip)
{
    QVXNameAndImageCell cell;
    cell.setStringValue(QStringLiteral("Scripts"));
    const qreal textWidth = cell.textCellSize().width();
    EXPECT_EQ(cell.cellSize().width(), textWidth + 5.0);

    cell.setImage(kRed32);
    Draw(cell, QRectF(0.0, 0.0, 200.0, 18.0));
    EXPECT_EQ(cell.cellSize().width(), textWidth + 23.0);

    // Unscaled, the icon is drawn at its own size and measured so.
    cell.setScaled(false);
    EXPECT_EQ(cell.cellSize().width(), textWidth + 37.0);
}

TEST(NameAndImageCell, ObjectValueTakesAMapOrAPlainName)
{
    QVXNameAndImageCell cell;
    cell.setObjectValue(QVariantMap{{"name", "Notes"}, {"icon", kRed32}, {"edited", true}});
    EXPECT_EQ(cell.stringValue(), "Notes");
    EXPECT_TRUE(cell.isEdited());
    EXPECT_EQ(cell.image(), kRed32);
    const QVariantMap value = cell.objectValue().toMap();
    EXPECT_EQ(value.keys(), QStringList({"icon", "name"}));
    EXPECT_EQ(value.value("name").toString(), "Notes");

    // A plain value is the name alone; the icon stays.
    cell.setObjectValue(QStringLiteral("Other"));
    EXPECT_EQ(cell.stringValue(), "Other");
    EXPECT_EQ(cell.image(), kRed32);

    // A map without an icon has none; an icon given as QIcon is taken at its largest size.
    cell.setObjectValue(QVariantMap{{"name", "Bare"}});
    EXPECT_TRUE(cell.image().isNull());
    EXPECT_FALSE(cell.objectValue().toMap().contains("icon"));
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(SolidImage(16, 16, Qt::red)));
    icon.addPixmap(QPixmap::fromImage(SolidImage(48, 48, Qt::red)));
    cell.setObjectValue(QVariantMap{{"name", "Icon"}, {"icon", icon}});
    EXPECT_EQ(cell.image().size(), QSize(48, 48));
}

TEST(NameAndImageCell, EditedItemShowsABulletButKeepsItsName)
{
    QVXNameAndImageCell edited;
    edited.setStringValue(QStringLiteral("Notes"));
    edited.setEdited(true);
    QVXNameAndImageCell bulleted;
    bulleted.setStringValue(QStringLiteral("\u2022 Notes"));
    QVXNameAndImageCell plain;
    plain.setStringValue(QStringLiteral("Notes"));

    const QRectF frame(0.0, 0.0, 200.0, 20.0);
    const QImage shown = Draw(edited, frame);
    EXPECT_EQ(shown, Draw(bulleted, frame));
    EXPECT_NE(shown, Draw(plain, frame));
    EXPECT_EQ(edited.stringValue(), "Notes");
}

TEST(NameAndImageCell, ImageFrameSitsFiveInFromTheIconSide)
{
    QVXNameAndImageCell cell;
    const QRectF frame(10.0, 10.0, 100.0, 21.0);
    EXPECT_TRUE(cell.imageFrameForCellFrame(frame).isNull());
    cell.setImage(SolidImage(16, 16, Qt::red));
    EXPECT_EQ(cell.imageFrameForCellFrame(frame), QRectF(15.0, 13.0, 16.0, 16.0));
    cell.setRightEdge(true);
    EXPECT_EQ(cell.imageFrameForCellFrame(frame), QRectF(89.0, 13.0, 16.0, 16.0));
}

TEST(NameAndImageCell, CopyKeepsItsClassAndGoesOnAlone)
{
    QVXSourceListSourceGroupCell group;
    group.setStringValue(QStringLiteral("Places"));
    group.setImage(kRed32);
    std::unique_ptr<QVXNameAndImageCell> copy = group.copy();
    ASSERT_NE(dynamic_cast<QVXSourceListSourceGroupCell*>(copy.get()), nullptr);
    EXPECT_EQ(copy->image(), kRed32);
    copy->setStringValue(QStringLiteral("Elsewhere"));
    copy->setScaled(false);
    EXPECT_EQ(group.stringValue(), "Places");
    EXPECT_TRUE(group.isScaled());
}

TEST(SourceListCell, RefusesToDrawOutsideASourceList)
{
    QWidget notAList;
    QVXSourceListCell cell;
    cell.setStringValue(QStringLiteral("Notes"));
    cell.setEdited(true);
    try {
        Draw(cell, QRectF(0.0, 0.0, 200.0, 20.0), &notAList);
        FAIL() << "drawing outside a source list was accepted";
    } catch (const AppKit::Exception& error) {
        EXPECT_TRUE(error.reason().startsWith("Invalid parameter not satisfying: ")) << error.what();
        EXPECT_TRUE(error.file().endsWith("QVXSourceListCell"));
    }
    // The bullet shown while drawing never sticks to the name.
    EXPECT_EQ(cell.stringValue(), "Notes");
}

TEST(SourceListCell, GroupTitleIsShownInUpperCase)
{
    QVXSourceListSourceGroupCell mixed;
    mixed.setStringValue(QStringLiteral("Places"));
    QVXSourceListSourceGroupCell upper;
    upper.setStringValue(QStringLiteral("PLACES"));
    const QRectF frame(0.0, 0.0, 200.0, 24.0);
    const QImage shown = Draw(mixed, frame);
    EXPECT_EQ(shown, Draw(upper, frame));
    // The title itself is dark gray (its white copy beneath vanishes on a white canvas).
    EXPECT_FALSE(BoundsOf(shown, [](const QColor& c) { return c.red() < 100 && c.blue() < 100; }).isEmpty());
}
