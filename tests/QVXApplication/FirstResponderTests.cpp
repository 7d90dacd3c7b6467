// First-responder changes: the delegate hears each, the notification comes once per turn.
#include "AppKit/Application.h"
#include "Application/QVXWindow.h"
#include "Foundation/NotificationCenter.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

class Listener : public QObject, public QVXWindowFirstResponderDelegate {
public:
    QList<QVariantMap> heard;
    void windowDidMakeFirstResponder(const Foundation::Notification& note) override { heard << note.userInfo; }
};

}  // namespace

TEST(FirstResponder, ChangesInOneTurnPostOnceAndTheDelegateHearsEach)
{
    QVXWindow window;
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* a = new QLineEdit;
    auto* b = new QLineEdit;
    layout->addWidget(a);
    layout->addWidget(b);
    window.setCentralWidget(central);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(10);

    Listener listener;
    window.setDelegate(&listener);
    QList<QVariantMap> posted;
    int owner = 0;
    Foundation::NotificationCenter::defaultCenter().addObserver(
        &owner, QVXWindowDidMakeFirstResponder, &window, [&](const Foundation::Notification& note) { posted << note.userInfo; });

    EXPECT_TRUE(window.makeFirstResponder(a));
    EXPECT_TRUE(window.makeFirstResponder(b));
    EXPECT_TRUE(window.makeFirstResponder(a));
    EXPECT_TRUE(posted.isEmpty()) << "nothing is delivered inside makeFirstResponder";
    QTest::qWait(20);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].value("FirstResponder").value<QObject*>(), a);
    EXPECT_EQ(listener.heard.size(), 3);

    posted.clear();
    EXPECT_TRUE(window.makeFirstResponder(nullptr));
    QTest::qWait(20);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_FALSE(posted[0].contains("FirstResponder"));
    Foundation::NotificationCenter::defaultCenter().removeObserver(&owner);
    window.setDelegate(nullptr);
}
