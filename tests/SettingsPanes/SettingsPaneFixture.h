#pragma once
// The general, AppleScript formatting and text correction panes, loaded from their built
// bundles with dlopen and driven offscreen, over the defaults the program registers at
// start-up and inside a scratch copy of the program's bundle (so that Launch Services and
// Internet Config see an application with the program's signature).
#include "AppKit/PreferencePane.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"

#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace settings_panes {

// The notifications of the given names while it lives, in the order posted, each with
// " (other object)" added when its object was not `expectedObject`.
class NotificationLog {
public:
    NotificationLog(QStringList names, const void* expectedObject);
    ~NotificationLog();
    QStringList names() const { return m_names; }

private:
    QStringList m_names;
};

Foundation::UserDefaults& Defaults();

// Clicks a checkbox or radio button on its indicator (its middle may lie past its title).
void ClickIndicator(QWidget* button);

// The scratch copy of the program's bundle, the main bundle of the tests.
std::filesystem::path AppBundle();

class SettingsPaneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void TearDown() override;

    // Loads the pane bundle of that name from the build and answers its page.
    QWidget* loadPane(const QString& name);

    template <typename T>
    T* control(const QString& outlet) const
    {
        T* found = m_view ? m_view->findChild<T*>(outlet) : nullptr;
        EXPECT_NE(found, nullptr) << outlet.toStdString();
        return found;
    }

    AppKit::PreferencePane* m_pane = nullptr;
    QWidget* m_view = nullptr;
};

}  // namespace settings_panes
