// Bar views: frames of bar and content at each edge, hiding and showing, the visibility kept
// in the user defaults (and read back from a real defaults file), saved states and the hooks a
// subclass must answer.

#include "Views/BarViews/QVXHBarView.h"
#include "Views/BarViews/QVXVBarView.h"

#include "AppKit/Exceptions.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "support/ScratchFolder.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

#include <functional>
#include <gtest/gtest.h>

namespace {

class EdgeBarView : public QVXHBarView {
public:
    explicit EdgeBarView(bool top, QString key = {}, bool initiallyVisible = true)
        : m_top(top), m_key(std::move(key)), m_initiallyVisible(initiallyVisible)
    {
    }
    bool positionBarAtTop() const override { return m_top; }
    QString barDefaultsKey() const override { return m_key; }
    bool isInitiallyVisible() const override { return m_initiallyVisible; }

private:
    bool m_top;
    QString m_key;
    bool m_initiallyVisible;
};

class SideBarView : public QVXVBarView {
public:
    explicit SideBarView(bool left) : m_left(left) {}
    bool positionBarAtLeft() const override { return m_left; }

private:
    bool m_left;
};

// A bar the subclass paints itself, hidden at first, whose thickness it changes.
class DrawnBarView : public QVXHBarView {
public:
    bool positionBarAtTop() const override { return true; }
    bool isInitiallyVisible() const override { return false; }
    double barHeight() const override { return m_thickness; }
    void setThickness(double thickness)
    {
        const QRectF before = calcContentFrame();
        m_thickness = thickness;
        tile(before);
    }

private:
    double m_thickness = 18;
};

// A top bar that answers nothing about its thickness.
class TopWithoutBarHeight : public QVXHBarView {
public:
    bool positionBarAtTop() const override { return true; }
};

Foundation::UserDefaults& Defaults()
{
    return Foundation::UserDefaults::standardUserDefaults();
}

QWidget* MakeBar(int width, int height)
{
    auto* bar = new QWidget;
    bar->resize(width, height);
    return bar;
}

// A 200 x 100 view with a 20-point bar at the top.
std::unique_ptr<EdgeBarView> TopBarView(const QString& key = {}, bool initiallyVisible = true)
{
    auto view = std::make_unique<EdgeBarView>(true, key, initiallyVisible);
    view->resize(200, 100);
    view->setBarView(MakeBar(200, 20));
    return view;
}

TEST(BarView, FramesAtEachEdgeFollowVisibilityAndSize)
{
    struct Case {
        const char* name;
        std::function<QVXHBarView*()> make;
        QSize barSize;
        QRect bar, content;                  // 200 x 100, bar shown
        QRect barResized, contentResized;    // after growing to 300 x 150
    };
    const Case cases[] = {
        {"top", [] { return new EdgeBarView(true); }, {200, 20},
         {0, 0, 200, 20}, {0, 20, 200, 80}, {0, 0, 300, 20}, {0, 20, 300, 130}},
        {"bottom", [] { return new EdgeBarView(false); }, {200, 20},
         {0, 80, 200, 20}, {0, 0, 200, 80}, {0, 130, 300, 20}, {0, 0, 300, 130}},
        {"left", [] { return new SideBarView(true); }, {30, 100},
         {0, 0, 30, 100}, {30, 0, 170, 100}, {0, 0, 30, 150}, {30, 0, 270, 150}},
        {"right", [] { return new SideBarView(false); }, {30, 100},
         {170, 0, 30, 100}, {0, 0, 170, 100}, {270, 0, 30, 150}, {0, 0, 270, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QVXHBarView> view(c.make());
        view->resize(200, 100);
        QWidget* bar = MakeBar(c.barSize.width(), c.barSize.height());
        auto* content = new QWidget;
        view->setBarView(bar);
        view->setContentView(content);
        EXPECT_EQ(bar->geometry(), c.bar);
        EXPECT_EQ(content->geometry(), c.content);
        EXPECT_FALSE(bar->isHidden());

        // Hidden, not removed: the content takes the whole view, the bar stays where it was.
        view->setBarVisible(false);
        EXPECT_FALSE(view->isBarVisible());
        EXPECT_EQ(content->geometry(), QRect(0, 0, 200, 100));
        EXPECT_TRUE(bar->isHidden());
        EXPECT_EQ(bar->parentWidget(), view.get());
        EXPECT_EQ(bar->geometry(), c.bar);

        view->setBarVisible(true);
        EXPECT_FALSE(bar->isHidden());
        EXPECT_EQ(bar->geometry(), c.bar);
        EXPECT_EQ(content->geometry(), c.content);

        // Never shown, so the resize event is still pending when the frames are asked for.
        view->resize(300, 150);
        view->setBarVisible(false);
        view->setBarVisible(true);
        EXPECT_EQ(bar->geometry(), c.barResized);
        EXPECT_EQ(content->geometry(), c.contentResized);
    }
}

TEST(BarView, ContentKeepsItsInsetsWhenBarOrViewChanges)
{
    auto made = TopBarView();
    EdgeBarView& view = *made;
    auto* content = new QWidget;
    content->setGeometry(5, 25, 190, 70);  // 5 points in from every side of the content area
    view.setContentViewNoResize(content);
    EXPECT_EQ(content->geometry(), QRect(5, 25, 190, 70));

    view.setBarVisible(false);
    EXPECT_EQ(content->geometry(), QRect(5, 5, 190, 90));
    view.setBarVisible(true);
    EXPECT_EQ(content->geometry(), QRect(5, 25, 190, 70));

    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.resize(300, 120);
    EXPECT_EQ(content->geometry(), QRect(5, 25, 290, 90));
}

TEST(BarView, SelfDrawnBarRetilesWhenItsThicknessChanges)
{
    DrawnBarView view;
    view.resize(200, 100);
    auto* content = new QWidget;
    view.setContentView(content);
    EXPECT_FALSE(view.isBarVisible());
    EXPECT_EQ(content->geometry(), QRect(0, 0, 200, 100));

    view.setBarVisible(true);
    EXPECT_EQ(content->geometry(), QRect(0, 18, 200, 82));
    EXPECT_EQ(view.rectForFrame(view.calcBarFrame()), QRect(0, 0, 200, 18));

    view.setThickness(30);
    EXPECT_EQ(content->geometry(), QRect(0, 30, 200, 70));
}

TEST(BarView, SettingTheSameVisibilityWritesNothingAndLeavesFramesAlone)
{
    const QString key = QStringLiteral("barTests.sameVisibility");
    Defaults().removeObjectForKey(key);
    int changes = 0;
    auto& center = Foundation::NotificationCenter::defaultCenter();
    const Foundation::ObserverToken token = center.addObserver(
        nullptr, Foundation::UserDefaultsDidChangeNotification, nullptr, [&](const auto&) { ++changes; });

    auto made = TopBarView(key);
    EdgeBarView& view = *made;
    auto* content = new QWidget;
    view.setContentView(content);
    content->setGeometry(1, 2, 3, 4);

    view.setBarVisible(true);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(content->geometry(), QRect(1, 2, 3, 4));

    view.setBarVisible(false);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Defaults().objectForKey(key), QVariant(false));
    center.removeObserver(token);
}

TEST(BarView, VisibilityUnderADefaultsKeyCarriesToNewViews)
{
    const QString key = QStringLiteral("barTests.persist");
    Defaults().removeObjectForKey(key);
    {
        auto first = TopBarView(key);
        EXPECT_TRUE(first->isBarVisible());  // initially visible: shown on first use
        first->setBarVisible(false);
    }
    auto second = TopBarView(key);
    EXPECT_FALSE(second->isBarVisible());
    second->setBarVisible(true);
    EXPECT_TRUE(TopBarView(key)->isBarVisible());

    // Without a key every view starts from its initial visibility.
    TopBarView(QString(), false)->setBarVisible(true);
    EXPECT_FALSE(TopBarView(QString(), false)->isBarVisible());
}

TEST(BarView, VisibilityIsReadFromTheDefaultsFileAndWrongTypesCountAsAbsent)
{
    struct Case {
        const char* value;  // the property-list element stored under the key
        bool initiallyVisible;
        bool expected;
    };
    const Case cases[] = {
        {"<false/>", true, false},
        {"<true/>", false, true},
        {"<integer>0</integer>", true, false},
        {"<integer>1</integer>", false, true},
        {"<string>NO</string>", true, true},
        {"<string>YES</string>", false, false},
        {"<dict><key>visible</key><true/></dict>", false, false},
        {"<array/>", true, true},
        {"<date>2020-01-01T00:00:00Z</date>", true, true},
    };
    Foundation::UserDefaults& defaults = Defaults();
    ASSERT_TRUE(defaults.synchronize());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const QString key = QStringLiteral("barTests.file.%1").arg(++n);
        const std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>"
            + key.toStdString() + "</key>" + c.value + "</dict></plist>\n";
        testsupport::WriteFileBytes(defaults.filePath().toStdString(), plist);
        ASSERT_TRUE(defaults.synchronize());  // reloads what the file holds
        ASSERT_TRUE(defaults.objectForKey(key).isValid());
        EXPECT_EQ(EdgeBarView(true, key, c.initiallyVisible).isBarVisible(), c.expected);
    }
}

TEST(BarView, RestoreStateTakesOnlyABooleanVisible)
{
    auto saved = TopBarView();
    saved->setBarVisible(false);
    const QVariantMap state = saved->saveState();
    EXPECT_EQ(state, (QVariantMap{{QStringLiteral("visible"), false}}));

    auto restored = TopBarView();
    EdgeBarView& view = *restored;
    view.restoreState(state);
    EXPECT_FALSE(view.isBarVisible());

    for (const QVariantMap& ignored : {QVariantMap{},
                                       QVariantMap{{QStringLiteral("visible"), QStringLiteral("YES")}},
                                       QVariantMap{{QStringLiteral("visible"), QVariantList{true}}},
                                       QVariantMap{{QStringLiteral("shown"), true}}}) {
        view.restoreState(ignored);
        EXPECT_FALSE(view.isBarVisible());
    }
    view.restoreState({{QStringLiteral("visible"), 1}});
    EXPECT_TRUE(view.isBarVisible());
}

TEST(BarView, MissingHooksRaiseSubclassResponsibilityWhenNeeded)
{
    auto raisesSubclassResponsibility = [](const std::function<void()>& work) {
        try {
            work();
        } catch (const AppKit::Exception& error) {
            return error.reason().contains(QStringLiteral("subclass responsibility"));
        }
        return false;
    };

    QVXHBarView base;
    EXPECT_TRUE(raisesSubclassResponsibility([&] { base.setBarView(MakeBar(10, 10)); }));

    TopWithoutBarHeight noHeight;
    EXPECT_TRUE(raisesSubclassResponsibility([&] { noHeight.calcContentFrame(); }));

    QVXVBarView side;
    side.resize(100, 100);
    EXPECT_TRUE(raisesSubclassResponsibility([&] { side.setBarView(MakeBar(10, 100)); }));
}

TEST(BarView, ReplacedViewsAreDestroyedUnlessTakenOutFirst)
{
    auto made = TopBarView();
    EdgeBarView& view = *made;

    QPointer<QWidget> dropped = new QWidget;
    view.setContentView(dropped);
    QWidget keeper;
    QPointer<QWidget> kept = new QWidget;
    view.setContentView(kept);
    kept->setParent(&keeper);  // taken out before it is replaced
    view.setContentView(new QWidget);
    QPointer<QWidget> oldBar = view.barView();
    view.setBarView(MakeBar(200, 30));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_TRUE(dropped.isNull());
    EXPECT_FALSE(kept.isNull());
    EXPECT_TRUE(oldBar.isNull());
    EXPECT_EQ(view.contentView()->geometry(), QRect(0, 30, 200, 70));
}

}  // namespace
