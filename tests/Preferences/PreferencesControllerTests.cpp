// The preferences window with real pane modules in scratch application bundles.
#include "PreferencesTestSupport.h"

#include "AppKit/Application.h"
#include "AppKit/Window.h"
#include "CocoaAdditions/QVXToolbarAdditions.h"
#include "Foundation/NotificationCenter.h"
#include "Preferences/MVPreferencesController.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace prefs_test;

namespace {

const QString kGeneral = QStringLiteral("org.example.general");
const QString kEditing = QStringLiteral("org.example.editing");
const QString kLater = QStringLiteral("org.example.later");
const QString kBroken = QStringLiteral("org.example.broken");

PaneSpec Pane(const QString& folder, const QString& identifier, const QString& name, const QVariantMap& extra = {})
{
    return PaneSpec{folder, PaneInfo(identifier, name, extra)};
}

// Three working panes, one that asks to be left later and one whose page fails, in two groups.
AppSpec StandardApp()
{
    AppSpec spec;
    spec.panes = {Pane(QStringLiteral("General"), kGeneral, QStringLiteral("General"),
                       {{QStringLiteral("TestViewHeight"), 300},
                        {QStringLiteral("TestTexts"), QStringList{QStringLiteral("Open windows at startup:"), QStringLiteral("Colors and fonts")}}}),
                  Pane(QStringLiteral("Editing"), kEditing, QStringLiteral("Editing"),
                       {{QStringLiteral("MVPreferencesKeywords"), QStringList{QStringLiteral("indentation"), QStringLiteral("tabs")}}}),
                  Pane(QStringLiteral("Later"), kLater, QStringLiteral("Later"), {{QStringLiteral("TestShouldUnselect"), 2}}),
                  Pane(QStringLiteral("Broken"), kBroken, QStringLiteral("Broken"), {{QStringLiteral("TestFailsToLoad"), true}})};
    spec.groups = QVariantList{QVariantMap{{QStringLiteral("identifier"), QStringLiteral("Basics")},
                                           {QStringLiteral("panes"), QStringList{kGeneral, kEditing}}},
                               QVariantMap{{QStringLiteral("identifier"), QStringLiteral("Other")},
                                           {QStringLiteral("panes"), QStringList{kLater, kBroken, QStringLiteral("org.example.missing")}}}};
    spec.defaults = QStringList{kGeneral, kEditing};
    return spec;
}

class PreferencesController : public ::testing::Test {
protected:
    void open(const AppSpec& spec)
    {
        controller = std::make_unique<MVPreferencesController>(MakeApplication("app", spec));
        controller->showPreferences(nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
    }
    QStringList calls(const QString& identifier) { return Calls(*controller, identifier); }

    std::unique_ptr<MVPreferencesController> controller;
};

TEST_F(PreferencesController, FindsPaneBundlesAndLeavesOutThoseItCannotUse)
{
    AppSpec spec;
    PaneSpec noInfo{QStringLiteral("NoInfo"), {}};
    noInfo.writeInfo = false;
    QVariantMap noClass = PaneInfo(QStringLiteral("org.example.noclass"), QStringLiteral("No class"));
    noClass.remove(QStringLiteral("NSPrincipalClass"));
    spec.panes = {Pane(QStringLiteral("General"), kGeneral, QStringLiteral("General")),
                  noInfo,
                  PaneSpec{QStringLiteral("NoClass"), noClass},
                  Pane(QStringLiteral("Twin"), kGeneral, QStringLiteral("Twin of General")),
                  Pane(QStringLiteral("Editing"), kEditing, QStringLiteral("Editing"))};
    spec.defaults = QVariantList{kEditing, 42, QStringLiteral("org.example.missing")};
    open(spec);

    QStringList found;
    for (const auto& bundle : controller->panes())
        found << bundle->Identifier();
    found.sort();
    EXPECT_EQ(found, (QStringList{kEditing, kGeneral}));
    EXPECT_EQ(controller->multiView()->numberOfIcons(), 2) << "without a groups file the overview is the plain grid";
    EXPECT_EQ(controller->overview(), controller->multiView());

    EXPECT_EQ(controller->toolbar()->itemIdentifiers(),
              (QStringList{MVToolbarShowAllItemIdentifier, AppKit::ToolbarSeparatorItemIdentifier, kEditing,
                           AppKit::ToolbarFlexibleSpaceItemIdentifier, MVToolbarSearchItemIdentifier}));
    EXPECT_EQ(controller->toolbar()->selectedItemIdentifier(), MVToolbarShowAllItemIdentifier);
    EXPECT_EQ(controller->window()->windowTitle(), QStringLiteral("Testapp Preferences"));
}

TEST_F(PreferencesController, WithoutPanesTheWindowSaysSo)
{
    open(AppSpec{});
    auto* label = qobject_cast<QLabel*>(controller->window()->centralWidget());
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().contains(QStringLiteral("No preference panes")));
    EXPECT_TRUE(controller->window()->isVisible());
    controller->selectPreferencePaneByIdentifier(kGeneral);
    controller->nextPane(nullptr);
    EXPECT_EQ(controller->window()->centralWidget(), label);
}

TEST_F(PreferencesController, LabelsAndImagesComeFromTheBundle)
{
    AppSpec spec;
    PaneSpec localized = Pane(QStringLiteral("Localized"), QStringLiteral("org.example.localized"), QStringLiteral("Plain name"),
                              {{QStringLiteral("NSPrefPaneIconFile"), QStringLiteral("pane.png")}});
    localized.infoPlistStrings = QStringLiteral("\"CFBundleName\" = \"Translated name\";\n\"NSPrefPaneIconLabel\" = \"Translated\\nicon label\";\n");
    localized.iconFile = QStringLiteral("pane.png");
    PaneSpec named = Pane(QStringLiteral("Named"), QStringLiteral("org.example.named"), QStringLiteral("Named"),
                          {{QStringLiteral("CFBundleIconFile"), QStringLiteral("app.png")}});
    named.iconFile = QStringLiteral("app.png");
    spec.panes = {localized, named, Pane(QStringLiteral("Bare"), QStringLiteral("org.example.bare"), QString())};
    open(spec);

    struct Row {
        QString identifier, label, paletteLabel;
        bool image;
    } rows[] = {{QStringLiteral("org.example.localized"), QStringLiteral("Translated name"), QStringLiteral("Translated\nicon label"), true},
                {QStringLiteral("org.example.named"), QStringLiteral("Named"), QStringLiteral("Named"), true},
                {QStringLiteral("org.example.bare"), QStringLiteral("org.example.bare"), QStringLiteral("org.example.bare"), false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.identifier.toStdString());
        const auto bundle = controller->bundleForIdentifier(row.identifier);
        ASSERT_TRUE(bundle);
        EXPECT_EQ(controller->labelForPaneBundle(bundle), row.label);
        EXPECT_EQ(controller->paletteLabelForPaneBundle(bundle), row.paletteLabel);
        EXPECT_EQ(!controller->imageForPaneBundle(bundle).isNull(), row.image);
    }
}

TEST_F(PreferencesController, SelectingAPaneShowsItsPageOnce)
{
    open(StandardApp());
    QVariantMap posted;
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, MVPreferencesWindowNotification, controller.get(), [&posted](const Foundation::Notification& n) { posted = n.userInfo; });

    const int topBefore = controller->window()->geometry().top();
    controller->selectPreferencePaneByIdentifier(kGeneral);
    EXPECT_EQ(calls(kGeneral), (QStringList{QStringLiteral("loadMainView"), QStringLiteral("willSelect"), QStringLiteral("didSelect")}));
    AppKit::PreferencePane* pane = controller->loadedPane(kGeneral);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(controller->window()->centralWidget(), pane->mainView());
    EXPECT_EQ(controller->window()->windowTitle(), QStringLiteral("General"));
    EXPECT_EQ(controller->currentPaneIdentifier(), kGeneral);
    EXPECT_EQ(controller->toolbar()->selectedItemIdentifier(), kGeneral);
    EXPECT_EQ(posted.value(QStringLiteral("window")).value<QObject*>(), controller->window());
    EXPECT_EQ(controller->window()->focusWidget(), pane->initialKeyView());

    // The window's content is the page's 300 points below the toolbar, and its top stays put.
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->mainView()->height(), 300);
    EXPECT_EQ(controller->window()->height(), 300 + controller->toolbar()->bar()->height());
    EXPECT_EQ(controller->window()->geometry().top(), topBefore);

    ClearCalls(*controller, kGeneral);
    controller->selectPreferencePaneByIdentifier(kGeneral);
    EXPECT_TRUE(calls(kGeneral).isEmpty()) << "selecting the current pane again does nothing";

    controller->selectPreferencePaneByIdentifier(kEditing);
    EXPECT_EQ(calls(kGeneral), (QStringList{QStringLiteral("shouldUnselect"), QStringLiteral("willUnselect"), QStringLiteral("didUnselect")}));
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(PreferencesController, ToolbarItemsShowTheirPanesAndShowAllTheOverview)
{
    AppKit::Application application;
    open(StandardApp());
    AppKit::ToolbarItem* editing = QVX::ItemWithIdentifier(controller->toolbar(), kEditing);
    ASSERT_NE(editing, nullptr);
    EXPECT_EQ(editing->label(), QStringLiteral("Editing"));
    EXPECT_TRUE(editing->performAction());
    EXPECT_EQ(controller->currentPaneIdentifier(), kEditing);
    EXPECT_TRUE(QVX::ItemWithIdentifier(controller->toolbar(), MVToolbarShowAllItemIdentifier)->performAction());
    EXPECT_EQ(controller->window()->centralWidget(), controller->overview());
    EXPECT_EQ(controller->toolbar()->selectedItemIdentifier(), MVToolbarShowAllItemIdentifier);
    EXPECT_FALSE(controller->toolbar()->allowedItemIdentifiers().contains(MVToolbarShowAllItemIdentifier));
}

TEST_F(PreferencesController, APaneThatAnswersLaterKeepsTheWindowUntilItReplies)
{
    open(StandardApp());
    controller->selectPreferencePaneByIdentifier(kLater);
    ClearCalls(*controller, kLater);

    // Another pane: the toolbar keeps this one selected; after the reply the other one shows
    // without asking again.
    controller->selectPreferencePaneByIdentifier(kEditing);
    EXPECT_EQ(controller->currentPaneIdentifier(), kLater);
    EXPECT_EQ(controller->toolbar()->selectedItemIdentifier(), kLater);
    EXPECT_EQ(controller->pendingPane(), kEditing);
    controller->loadedPane(kLater)->replyToShouldUnselect(true);
    EXPECT_EQ(controller->currentPaneIdentifier(), kEditing);
    EXPECT_FALSE(controller->pendingPane());
    EXPECT_EQ(calls(kLater), (QStringList{QStringLiteral("shouldUnselect"), QStringLiteral("willUnselect"), QStringLiteral("didUnselect")}));

    // Show All is asked again when the reply comes.
    controller->selectPreferencePaneByIdentifier(kLater);
    ClearCalls(*controller, kLater);
    controller->showAll(nullptr);
    EXPECT_EQ(controller->currentPaneIdentifier(), kLater);
    EXPECT_EQ(controller->pendingPane(), QString());
    controller->loadedPane(kLater)->replyToShouldUnselect(true);
    EXPECT_EQ(calls(kLater), (QStringList{QStringLiteral("shouldUnselect"), QStringLiteral("shouldUnselect")}));
    EXPECT_EQ(controller->currentPaneIdentifier(), kLater) << "the pane answered later once more";

    // Closing: the window stays open and closes on the reply; reopened, the pane is still there.
    controller->window()->performClose(nullptr);
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_TRUE(controller->closesWhenPaneIsReady());
    ClearCalls(*controller, kLater);
    controller->loadedPane(kLater)->replyToShouldUnselect(true);
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_TRUE(calls(kLater).contains(QStringLiteral("didUnselect")));
    ClearCalls(*controller, kLater);
    controller->showPreferences(nullptr);
    EXPECT_EQ(controller->window()->centralWidget(), controller->loadedPane(kLater)->mainView());
    EXPECT_TRUE(calls(kLater).isEmpty()) << "reopening selects nothing anew";
}

TEST_F(PreferencesController, PanesThatCannotLoadReportAndReturnToTheOverview)
{
    AppSpec spec = StandardApp();
    QVariantMap otherInterface = PaneInfo(QStringLiteral("org.example.other"), QStringLiteral("Other version"));
    PaneSpec other{QStringLiteral("Other"), otherInterface};
    other.module = QStringLiteral(OTHER_INTERFACE_PANE_MODULE);
    PaneSpec noModule = Pane(QStringLiteral("NoModule"), QStringLiteral("org.example.nomodule"), QStringLiteral("No module"));
    noModule.module.clear();
    PaneSpec garbage = Pane(QStringLiteral("Garbage"), QStringLiteral("org.example.garbage"), QStringLiteral("Garbage"));
    garbage.module = QStringLiteral(TRACELEAF_TEST_DATA "/../CMakeLists.txt");
    PaneSpec wrongClass = Pane(QStringLiteral("WrongClass"), QStringLiteral("org.example.wrongclass"), QStringLiteral("Wrong class"),
                               {{QStringLiteral("NSPrincipalClass"), QStringLiteral("NoSuchPane")}});
    spec.panes << other << noModule << garbage << wrongClass;
    open(spec);

    const std::pair<QString, QString> cases[] = {{kBroken, QStringLiteral("Broken")},
                                                 {QStringLiteral("org.example.other"), QStringLiteral("Other version")},
                                                 {QStringLiteral("org.example.nomodule"), QStringLiteral("No module")},
                                                 {QStringLiteral("org.example.garbage"), QStringLiteral("Garbage")},
                                                 {QStringLiteral("org.example.wrongclass"), QStringLiteral("Wrong class")}};
    for (const auto& testCase : cases) {
        const QString& identifier = testCase.first;
        SCOPED_TRACE(identifier.toStdString());
        controller->selectPreferencePaneByIdentifier(kGeneral);
        const QStringList alerts = AlertsDuring([&] { controller->selectPreferencePaneByIdentifier(identifier); });
        EXPECT_EQ(alerts, QStringList{QStringLiteral("Preferences Error / Could not load ") + testCase.second});
        EXPECT_EQ(controller->window()->centralWidget(), controller->overview());
        EXPECT_TRUE(controller->currentPaneIdentifier().isEmpty());
        EXPECT_EQ(controller->toolbar()->selectedItemIdentifier(), MVToolbarShowAllItemIdentifier);
    }
}

TEST_F(PreferencesController, PreviousAndNextFollowTheGroupsAndNeedACurrentPane)
{
    AppSpec spec = StandardApp();
    spec.panes << Pane(QStringLiteral("Loose"), QStringLiteral("org.example.loose"), QStringLiteral("Loose"));
    open(spec);
    controller->nextPane(nullptr);
    controller->previousPane(nullptr);
    EXPECT_TRUE(controller->currentPaneIdentifier().isEmpty()) << "no pane is shown: nothing to step from";

    controller->selectPreferencePaneByIdentifier(kGeneral);
    controller->nextPane(nullptr);
    EXPECT_EQ(controller->currentPaneIdentifier(), kEditing);
    controller->nextPane(nullptr);
    EXPECT_EQ(controller->currentPaneIdentifier(), kLater) << "on into the next group";
    controller->loadedPane(kLater)->replyToShouldUnselect(true);  // nothing waits: no effect
    EXPECT_EQ(controller->currentPaneIdentifier(), kLater);

    controller->selectPreferencePaneByIdentifier(QStringLiteral("org.example.loose"));  // deferred by Later
    controller->loadedPane(kLater)->replyToShouldUnselect(true);
    EXPECT_EQ(controller->currentPaneIdentifier(), QStringLiteral("org.example.loose"));
    controller->nextPane(nullptr);
    EXPECT_EQ(controller->currentPaneIdentifier(), QStringLiteral("org.example.loose")) << "a pane in no group has no neighbours";

    controller->selectPreferencePaneByIdentifier(kGeneral);
    const QStringList alerts = AlertsDuring([&] { controller->previousPane(nullptr); });
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Preferences Error / Could not load Broken")})
        << "previous from the first pane wraps to the last one a group lists and the controller knows";
}

TEST_F(PreferencesController, PreviousAndNextWithoutGroupsDoNothing)
{
    AppSpec spec = StandardApp();
    spec.groups.reset();
    open(spec);
    controller->selectPreferencePaneByIdentifier(kGeneral);
    controller->nextPane(nullptr);
    controller->previousPane(nullptr);
    EXPECT_EQ(controller->currentPaneIdentifier(), kGeneral);
}

TEST_F(PreferencesController, AMalformedGroupsFileShowsThePanesUngrouped)
{
    for (const QByteArray& raw : {QByteArray("<?xml version=\"1.0\"?><plist><array><dict><key>identifier"),
                                  QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><string>groups</string></plist>")}) {
        AppSpec spec = StandardApp();
        spec.rawGroups = raw;
        open(spec);
        EXPECT_EQ(controller->overview(), controller->multiView());
        EXPECT_EQ(controller->multiView()->numberOfIcons(), 4);
    }
    // Entries of the wrong kind in a readable file are left out.
    AppSpec spec = StandardApp();
    spec.groups = QVariantList{QStringLiteral("not a group"), QVariantMap{{QStringLiteral("identifier"), 7}},
                               QVariantMap{{QStringLiteral("identifier"), QStringLiteral("Only")}, {QStringLiteral("panes"), QVariantList{kEditing, 3}}}};
    open(spec);
    ASSERT_EQ(controller->groupView()->numberOfGroups(), 1);
    EXPECT_EQ(controller->groupView()->groupView(0)->numberOfIcons(), 1);
}

TEST_F(PreferencesController, SearchingSpotlightsThePanesThatMatch)
{
    open(StandardApp());
    controller->selectPreferencePaneByIdentifier(kEditing);
    controller->searchField()->setText(QStringLiteral("  , tabs "));
    EXPECT_EQ(controller->window()->centralWidget(), controller->overview()) << "a search shows the overview";
    ASSERT_TRUE(controller->groupView()->searchedPanes());
    MVSearchedPanes found = *controller->groupView()->searchedPanes();
    EXPECT_EQ(found.keys(), QList<QString>{kEditing});
    EXPECT_GT(found.value(kEditing), 0.9f);

    // Words of the pages count: "colo" begins "Colors" on the General pane.
    controller->searchField()->setText(QStringLiteral("colo"));
    found = *controller->groupView()->searchedPanes();
    EXPECT_EQ(found.keys(), QList<QString>{kGeneral});
    EXPECT_LT(found.value(kGeneral), 0.9f);

    controller->searchField()->setText(QStringLiteral("zebra"));
    ASSERT_TRUE(controller->groupView()->searchedPanes());
    EXPECT_TRUE(controller->groupView()->searchedPanes()->isEmpty()) << "nothing found darkens the whole overview";

    controller->searchField()->setText(QStringLiteral(" ,;! "));
    EXPECT_FALSE(controller->groupView()->searchedPanes()) << "punctuation only clears the search";

    // Building the index loaded every page, also the broken one's attempt, without an alert
    // and without selecting a pane.
    EXPECT_TRUE(controller->currentPaneIdentifier().isEmpty());
}

}  // namespace
