#pragma once
// What the kit's text view tests share: the application object (made once), the editor
// defaults registered and reset before each test, and a shown view.

#include "QVXTextEditor/QVXTextView.h"

#include "AppKit/Application.h"
#include "Foundation/UserDefaults.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <ostream>

// Strings print as text in failure messages.
inline void PrintTo(const QString& string, std::ostream* out)
{
    *out << '"' << string.toStdString() << '"';
}

namespace texttest {

inline AppKit::Application* KitApplication()
{
    static AppKit::Application* application = AppKit::App() ? AppKit::App() : new AppKit::Application(qApp);
    return application;
}

inline Foundation::UserDefaults& Defaults()
{
    return Foundation::UserDefaults::standardUserDefaults();
}

class TextViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KitApplication();
        QVXTextView::initializePreferences();
        // Each test starts from the registered defaults.
        for (const QString& key : QVXTextView::registeredPreferences().keys())
            Defaults().removeObjectForKey(key);
        Defaults().removeObjectForKey(QStringLiteral("PrefEditorTextSubstitutions"));
        QVXTextView::discardSubstitutionTable();
    }

    // A view of the text, shown in its own window, caret at `caret` (the end when negative).
    QVXTextView& show(const QString& text, qsizetype caret = -1, QSize size = QSize(400, 300))
    {
        m_view = std::make_unique<QVXTextView>();
        m_view->setString(text);
        m_view->resize(size);
        m_view->show();
        QApplication::processEvents();
        m_view->setSelectedRange({caret < 0 ? text.size() : caret, 0});
        return *m_view;
    }

    std::unique_ptr<QVXTextView> m_view;
};

}  // namespace texttest
