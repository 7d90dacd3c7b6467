#pragma once
// The program's preference panes, loaded from the built application bundle by the real
// preferences window, over user defaults registered by the program's own start-up function.
#include "AppKit/PreferencePane.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Preferences/MVPreferencesController.h"

#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace panes_test {

// The notifications of the given names, in the order they were posted, while it lives; each
// is recorded only when posted with `expectedObject` (null: any object).
class NotificationLog {
public:
    explicit NotificationLog(QStringList names, const void* expectedObject = &Foundation::UserDefaults::standardUserDefaults());
    ~NotificationLog();
    QStringList names() const { return m_names; }
    void clear() { m_names.clear(); }

private:
    QStringList m_names;
};

// The names of every notification the panes post.
QStringList PaneNotificationNames();

Foundation::UserDefaults& Defaults();

class PaneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();

    // Removes what earlier tests stored under the keys.
    static void ForgetKeys(const QStringList& keys);

    // Opens the preferences window on the pane of that bundle name ("EditorSettingsPane");
    // answers its page.
    QWidget* openPane(const QString& name);
    AppKit::PreferencePane* pane() const { return m_pane; }
    MVPreferencesController* controller() const { return m_controller.get(); }

    template <typename T>
    T* control(const QString& outlet) const
    {
        T* found = m_view ? m_view->findChild<T*>(outlet) : nullptr;
        EXPECT_NE(found, nullptr) << outlet.toStdString();
        return found;
    }

    void TearDown() override;

    std::unique_ptr<MVPreferencesController> m_controller;
    AppKit::PreferencePane* m_pane = nullptr;
    QWidget* m_view = nullptr;
};

// The beeps heard so far.
int Beeps();

}  // namespace panes_test
