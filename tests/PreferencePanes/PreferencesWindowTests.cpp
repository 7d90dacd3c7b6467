// The program's preferences window over its real panes: the whole toolbar in view, the panes
// in the program's order and groups, a search that spotlights the pane it finds, and the
// window's place kept for the next time.
#include "PaneTestSupport.h"

#include "AppKit/Window.h"
#include "Foundation/Bundle.h"
#include "Preferences/MVPreferencesGroupedIconView.h"
#include "Preferences/MVPreferencesMultipleIconView.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

using namespace panes_test;

const QString kPrefix = QStringLiteral("com.qvx.traceleaf.prefpane.");

QStringList Names(const MVPreferencePaneBundles& bundles)
{
    QStringList names;
    for (const MVPreferencePaneBundle& bundle : bundles)
        names.append(bundle->Identifier().mid(kPrefix.size()));
    return names;
}

class PreferencesWindow : public PaneTest {
protected:
    void open()
    {
        m_controller = std::make_unique<MVPreferencesController>(Foundation::Bundle::BundleWithPath(QStringLiteral(TRACELEAF_APP_BUNDLE)));
        m_controller->showPreferences(nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_controller->window()));
    }
};

TEST_F(PreferencesWindow, ShowsTheWholeToolbarAndThePanesInTheProgramsOrderAndGroups)
{
    open();
    auto* bar = m_controller->window()->findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    // No item is folded behind the toolbar's extension button; the search field is shown.
    auto* extension = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    EXPECT_TRUE(!extension || !extension->isVisible()) << "toolbar items are hidden behind its extension button";
    EXPECT_TRUE(m_controller->searchField()->isVisible());
    EXPECT_GE(m_controller->window()->width(), bar->sizeHint().width());

    const QStringList order{"GeneralSettingsPane",    "AppleScriptSettingsPane", "EditorSettingsPane", "TextCorrectionPane",
                            "DebuggerSettingsPane",   "DictionarySettingsPane",  "MenuKeysPane",       "SoftwareUpdatePane"};
    EXPECT_EQ(Names(m_controller->panes()), order);
    ASSERT_EQ(m_controller->overview(), m_controller->groupView());
    ASSERT_EQ(m_controller->groupView()->numberOfGroups(), 3);
    QStringList grouped;
    for (int group = 0; group < 3; ++group)
        grouped += Names(m_controller->groupView()->groupView(group)->preferencePanes());
    EXPECT_EQ(grouped, order);

    // A search spotlights the pane whose page has the word.
    m_controller->searchField()->setText(QStringLiteral("indent"));
    ASSERT_TRUE(m_controller->groupView()->searchedPanes());
    EXPECT_TRUE(m_controller->groupView()->searchedPanes()->contains(kPrefix + QStringLiteral("EditorSettingsPane")));
}

TEST_F(PreferencesWindow, TheWindowOpensWhereTheUserLeftIt)
{
    open();
    // A place where the whole window is seen, as far as the screen is wide enough for it.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const int spare = std::max(0, area.width() - m_controller->window()->frameGeometry().width());
    m_controller->window()->move(area.x() + std::min(173, spare), area.y() + 141);
    const QPoint place = m_controller->window()->pos();
    // Closed as the close box closes it.
    m_controller->window()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_controller->window()->isVisible(); }));
    m_controller.reset();

    open();
    EXPECT_EQ(m_controller->window()->pos(), place);
}

}  // namespace
