// The application badge: where its parts are drawn, how pressing fades it in, and which
// address a click opens. Opened addresses are caught with Qt's own URL handlers.
#include "Views/SmallViews/QVXApplicationBadgeView.h"
#include "Views/SmallViews/QVXBackgroundView.h"

#include "Foundation/Bundle.h"
#include "Foundation/PropertyList.h"
#include "Processes/LaunchServices.h"
#include "support/ScratchFolder.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

class ApplicationBadge : public testing::Test {
protected:
    void SetUp() override
    {
        Processes::SetSystemOpener([this](const QUrl& url) {
            catcher.open(url);
            return OSStatus(noErr);
        });
        backdrop.resize(600, 420);
        badge = new QVXApplicationBadgeView(&backdrop);
        badge->setGeometry(backdrop.rect());
        backdrop.show();
    }

    void TearDown() override
    {
        Processes::SetSystemOpener({});
        Foundation::Bundle::SetMainBundle(nullptr);
        QApplication::setWindowIcon(QIcon());
    }

    // Makes a main bundle whose information holds `info`.
    static void useMainBundle(const QVariantMap& info)
    {
        const auto folder = testsupport::MakeScratchFolder("Badge.app");
        const QString contents = QString::fromStdString((folder / "Contents").string());
        std::filesystem::create_directories(folder / "Contents");
        ASSERT_EQ(Foundation::WritePropertyListFile(contents + QStringLiteral("/Info.plist"), info,
                                                    Foundation::PropertyListFormat::XML),
                  noErr);
        Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QString::fromStdString(folder.string())));
        ASSERT_NE(Foundation::Bundle::MainBundle(), nullptr);
    }

    static void useSolidIcon(QColor color)
    {
        QImage image(128, 128, QImage::Format_ARGB32);
        image.fill(color);
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
    }

    QImage grab() { return backdrop.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    void click(QPoint releaseAt)
    {
        QTest::mousePress(badge, Qt::LeftButton, {}, QPoint(300, 210));
        QTest::mouseRelease(badge, Qt::LeftButton, {}, releaseAt);
    }

    UrlCatcher catcher;
    QVXBackgroundView backdrop;
    QVXApplicationBadgeView* badge = nullptr;
};

bool hasInk(const QImage& image, const QRectF& area)
{
    const QRect pixels = area.toAlignedRect().intersected(image.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            if (qGray(image.pixel(x, y)) < 250)
                return true;
    return false;
}

TEST_F(ApplicationBadge, DrawsAFadedIconNameAndAddressCentredInOneBlock)
{
    useMainBundle({{"CFBundleName", "Badger"}, {"QVXApplicationURL", "www.badger.example"}});
    useSolidIcon(QColor(255, 0, 0));
    EXPECT_EQ(badge->appName(), "Badger");
    EXPECT_EQ(badge->productURL(), "www.badger.example");

    const QVXApplicationBadgeView::Layout layout = badge->badgeLayout();
    EXPECT_DOUBLE_EQ(layout.icon.center().x(), 300);
    EXPECT_DOUBLE_EQ(layout.name.center().x(), 300);
    EXPECT_DOUBLE_EQ(layout.address.center().x(), 300);
    EXPECT_DOUBLE_EQ(layout.icon.size().width(), QVXApplicationBadgeView::IconSize);
    EXPECT_DOUBLE_EQ(layout.name.top() - layout.icon.bottom(), 20);
    EXPECT_DOUBLE_EQ(layout.name.bottom() - layout.address.top(), 2);
    EXPECT_DOUBLE_EQ(layout.icon.top(), 420 - layout.address.bottom()) << "the block is centred vertically";

    const QImage image = grab();
    // Red at 35% over white.
    const QRgb faded = image.pixel(layout.icon.center().toPoint());
    EXPECT_EQ(qRed(faded), 255);
    EXPECT_NEAR(qGreen(faded), 166, 2);
    EXPECT_EQ(image.pixel(QPoint(int(layout.icon.left()) - 2, int(layout.icon.center().y()))), qRgb(255, 255, 255));
    EXPECT_TRUE(hasInk(image, layout.name));
    EXPECT_TRUE(hasInk(image, layout.address));
    EXPECT_FALSE(hasInk(image, QRectF(0, 0, 600, layout.icon.top() - 1)));
    EXPECT_FALSE(hasInk(image, QRectF(0, layout.address.bottom() + 1, 600, 420)));
    EXPECT_FALSE(hasInk(image, QRectF(0, 0, layout.name.left() - 1, 420)));
}

TEST_F(ApplicationBadge, PressingDarkensItAndReleasingAnywhereOpensTheAddress)
{
    useMainBundle({{"CFBundleName", "Badger"}, {"QVXApplicationURL", "www.badger.example"}});
    useSolidIcon(QColor(255, 0, 0));
    const QPoint iconCentre = badge->badgeLayout().icon.center().toPoint();

    QTest::mousePress(badge, Qt::RightButton, {}, iconCentre);
    EXPECT_FALSE(badge->isPressed());
    QTest::mouseRelease(badge, Qt::RightButton, {}, iconCentre);
    QTest::mouseRelease(badge, Qt::LeftButton, {}, iconCentre);
    EXPECT_TRUE(catcher.opened.isEmpty()) << "a release without a press opens nothing";

    QTest::mousePress(badge, Qt::LeftButton, {}, iconCentre);
    EXPECT_TRUE(badge->isPressed());
    EXPECT_NEAR(qGreen(grab().pixel(iconCentre)), 128, 2) << "the icon at 50% while pressed";

    QTest::mouseRelease(badge, Qt::LeftButton, {}, QPoint(-40, -40));
    EXPECT_FALSE(badge->isPressed());
    EXPECT_NEAR(qGreen(grab().pixel(iconCentre)), 166, 2);
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened.front(), QUrl("http://www.badger.example"));
}

TEST_F(ApplicationBadge, OpensTheAddressAsGivenOrAsAWebAddress)
{
    struct Case {
        QVariantMap info;
        QUrl expected;
    };
    const Case cases[] = {
        {{{"QVXApplicationURL", "www.badger.example"}}, QUrl("http://www.badger.example")},
        {{{"QVXApplicationURL", "https://badger.example/support?x=1"}}, QUrl("https://badger.example/support?x=1")},
        {{{"QVXApplicationURL", "http://badger.example"}}, QUrl("http://badger.example")},
        {{}, QUrl("http://" + QVXApplicationBadgeView::defaultProductURL())},
        {{{"QVXApplicationURL", QVariantList{1, 2}}}, QUrl("http://" + QVXApplicationBadgeView::defaultProductURL())},
    };
    for (const Case& c : cases) {
        catcher.opened.clear();
        ASSERT_NO_FATAL_FAILURE(useMainBundle(c.info));
        click(QPoint(300, 210));
        ASSERT_EQ(catcher.opened.size(), 1) << c.expected.toString().toStdString();
        EXPECT_EQ(catcher.opened.front(), c.expected);
    }
}

TEST_F(ApplicationBadge, FallsBackOnTheGenericIconAndTheApplicationsName)
{
    QApplication::setApplicationDisplayName(QStringLiteral("Fallback"));
    EXPECT_EQ(badge->appName(), "Fallback");
    EXPECT_EQ(badge->productURL(), QVXApplicationBadgeView::defaultProductURL());

    const QImage image = grab();
    const QVXApplicationBadgeView::Layout layout = badge->badgeLayout();
    EXPECT_TRUE(hasInk(image, layout.icon.adjusted(30, 30, -30, -30)));
    EXPECT_TRUE(hasInk(image, layout.name));
    QApplication::setApplicationDisplayName(QString());
}

}  // namespace

#include "ApplicationBadgeTests.moc"
