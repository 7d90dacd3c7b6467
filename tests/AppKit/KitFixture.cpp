#include "KitFixture.h"

#include "AppKit/Application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace kittest {
namespace {

class KitEnvironment : public testing::Environment {
public:
    void SetUp() override { m_application = new AppKit::Application; }
    void TearDown() override { delete m_application; }

private:
    AppKit::Application* m_application = nullptr;
};

[[maybe_unused]] testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new KitEnvironment);

}  // namespace

QMessageBox* VisibleMessageBox(const QString& fragment)
{
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible() && box->text().contains(fragment))
            return box;
    }
    return nullptr;
}

bool WaitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 5000);
}

bool PressAlertButton(const QString& title)
{
    QMessageBox* box = nullptr;
    if (!WaitFor([&] { return (box = VisibleMessageBox()) != nullptr; }))
        return false;
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == title) {
            button->click();
            return true;
        }
    }
    return false;
}

}  // namespace kittest
