#include "Preferences/MVPreferencesController.h"

#include "AppKit/Alert.h"
#include "AppKit/Exceptions.h"
#include "AppKit/MainMenu.h"
#include "AppKit/ScreenFit.h"
#include "AppKit/Window.h"
#include "CocoaAdditions/QVXToolbarAdditions.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/PropertyList.h"
#include "Foundation/SystemLog.h"
#include "Foundation/UserDefaults.h"
#include "Views/QVXFrameworkImages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The window's least width, seven icons across; it is wider when its toolbar needs it, and its
// width never changes once built.
constexpr int kWindowWidth = 668;
const QString kCenterWindowKey = QStringLiteral("MWPreferencesCenterWindow");
const QString kFrameName = QStringLiteral("MVPreferencesWindow");

QString StringValue(const QVariant& value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// The height a view asks for: its own when it was given one, else what it would like.
int ViewHeight(const QWidget* view)
{
    return view->testAttribute(Qt::WA_Resized) ? view->height() : std::max(1, view->sizeHint().height());
}

// Punctuation and symbols at both ends of a string, as the search trims them.
QString TrimPunctuation(const QString& text)
{
    auto isPunctuation = [](QChar c) { return c.isPunct() || c.isSymbol(); };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isPunctuation(text.at(start)))
        ++start;
    while (end > start && isPunctuation(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Whether the key is the one of the main menu's Find item (as the user set it), the platform's
// Find key when the menu has no such item. The window has no menu bar of its own: the key is
// all that reaches the find actions it answers.
bool IsFindKey(const QKeyEvent& key)
{
    static const QStringList findActions{QStringLiteral("find:"), QStringLiteral("performFindPanelAction:"),
                                         QStringLiteral("doFind:")};
    const QKeySequence pressed(QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key())));
    bool menuHasFind = false;
    for (const AppKit::MenuItem* item : AppKit::MainMenu::shared().allItems()) {
        if (!findActions.contains(item->action()))
            continue;
        menuHasFind = true;
        if (!item->shortcut().isEmpty() && item->shortcut() == pressed)
            return true;
    }
    return !menuHasFind && key.matches(QKeySequence::Find);
}

}  // namespace

MVPreferencesController* MVPreferencesController::instance()
{
    static MVPreferencesController* shared = new MVPreferencesController(Foundation::Bundle::MainBundle());
    return shared;
}

MVPreferencesController::MVPreferencesController(std::shared_ptr<Foundation::Bundle> applicationBundle, QObject* parent)
    : QObject(parent), m_applicationBundle(std::move(applicationBundle))
{
    findPanes();
    buildWindow();
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, AppKit::PreferencePaneDoUnselectNotification, nullptr,
        [this](const Foundation::Notification&) { AppKit::CatchAtBoundary("a pane's deferred reply", [this] { doUnselect(); }); });
}

MVPreferencesController::~MVPreferencesController()
{
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_window)
        m_window->setDelegate(nullptr);
    delete m_window;
    delete m_parking;
    qDeleteAll(m_loadedPanes);
}

QString MVPreferencesController::localized(const QString& key) const
{
    return m_applicationBundle ? m_applicationBundle->LocalizedString(key) : key;
}

QString MVPreferencesController::localizedGroupName(const QString& identifier) const
{
    return m_applicationBundle ? m_applicationBundle->LocalizedString(identifier, QString(), QStringLiteral("MVPreferencePaneGroups"))
                               : identifier;
}

void MVPreferencesController::findPanes()
{
    if (!m_applicationBundle)
        return;
    const QDir folder(m_applicationBundle->BundlePath() + QStringLiteral("/Contents/PreferencePanes"));
    const QStringList entries = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
    QSet<QString> identifiers;
    for (const QString& entry : entries) {
        const std::shared_ptr<Foundation::Bundle> bundle = Foundation::Bundle::BundleWithPath(folder.filePath(entry));
        if (!bundle)
            continue;
        const QString identifier = bundle->Identifier();
        if (identifier.isEmpty()) {
            Foundation::SystemLog(QStringLiteral("Preference pane %1 left out: it has no bundle identifier").arg(entry));
            continue;
        }
        if (bundle->InfoString(QStringLiteral("NSPrincipalClass")).isEmpty()) {
            Foundation::SystemLog(QStringLiteral("Preference pane %1 left out: it names no principal class").arg(entry));
            continue;
        }
        if (identifiers.contains(identifier)) {
            Foundation::SystemLog(
                QStringLiteral("Preference pane %1 left out: another pane has the identifier %2").arg(entry, identifier));
            continue;
        }
        identifiers.insert(identifier);
        m_panes.append(bundle);
    }
    // The application's order (its default toolbar's), whatever order the folder lists them
    // in; panes it does not name follow by identifier.
    const QStringList order = defaultPaneIdentifiers();
    std::stable_sort(m_panes.begin(), m_panes.end(), [&](const MVPreferencePaneBundle& a, const MVPreferencePaneBundle& b) {
        const qsizetype ia = order.indexOf(a->Identifier());
        const qsizetype ib = order.indexOf(b->Identifier());
        if (ia != ib)
            return ia >= 0 && (ib < 0 || ia < ib);
        return ia < 0 && a->Identifier() < b->Identifier();
    });
}

QStringList MVPreferencesController::defaultPaneIdentifiers() const
{
    QStringList identifiers;
    if (!m_applicationBundle)
        return identifiers;
    const QString path = m_applicationBundle->PathForResource(QStringLiteral("MVPreferencePaneDefaults"), QStringLiteral("plist"));
    QVariant value;
    if (!path.isEmpty() && Foundation::ReadPropertyListFile(path, value) == 0 && value.typeId() == QMetaType::QVariantList) {
        for (const QVariant& identifier : value.toList())
            if (!StringValue(identifier).isEmpty())
                identifiers.append(StringValue(identifier));
    } else if (!path.isEmpty()) {
        Foundation::SystemLog(QStringLiteral("The default preference panes in %1 could not be read").arg(path));
    }
    return identifiers;
}

void MVPreferencesController::buildWindow()
{
    m_parking = new QWidget;
    m_window = new AppKit::Window;
    m_window->setShowsMainMenu(false);
    m_window->setObjectName(QStringLiteral("MVPreferencesWindow"));

    // What the window shows while a pane loads: its icon and a line of text.
    m_loadingView = new QWidget(m_parking);
    auto* loadingLayout = new QHBoxLayout(m_loadingView);
    m_loadingImageView = new QLabel(m_loadingView);
    m_loadingImageView->setFixedSize(32, 32);
    m_loadingTextField = new QLabel(m_loadingView);
    m_loadingTextField->setTextFormat(Qt::PlainText);
    loadingLayout->addStretch();
    loadingLayout->addWidget(m_loadingImageView);
    loadingLayout->addWidget(m_loadingTextField);
    loadingLayout->addStretch();
    m_loadingView->resize(kWindowWidth, 100);

    m_searchField = makeSearchField();

    // The overview: grouped when the application groups its panes.
    QVariantList groups;
    bool grouped = false;
    if (m_applicationBundle) {
        const QString groupsPath = m_applicationBundle->PathForResource(QStringLiteral("MVPreferencePaneGroups"), QStringLiteral("plist"));
        if (!groupsPath.isEmpty()) {
            QVariant value;
            if (Foundation::ReadPropertyListFile(groupsPath, value) == 0 && value.typeId() == QMetaType::QVariantList) {
                groups = value.toList();
                grouped = true;
            } else {
                Foundation::SystemLog(QStringLiteral("The preference pane groups in %1 could not be read; the panes are shown ungrouped").arg(groupsPath));
            }
        }
    }
    const QRect overviewFrame(0, 0, kWindowWidth, 100);
    m_multiView = new MVPreferencesMultipleIconView(overviewFrame, m_parking);
    m_groupView = new MVPreferencesGroupedIconView(overviewFrame, m_parking);
    if (grouped) {
        m_groupView->setPreferencesController(this);
        m_groupView->setPreferencePanes(m_panes);
        m_groupView->setPreferencePaneGroups(groups);
        m_mainView = m_groupView;
    } else {
        m_multiView->setPreferencesController(this);
        m_multiView->setPreferencePanes(m_panes);
        m_mainView = m_multiView;
    }
    if (m_panes.isEmpty()) {
        // Nothing to show: say so rather than show an empty window.
        m_emptyOverview = new QLabel(tr("No preference panes are installed."), m_parking);
        static_cast<QLabel*>(m_emptyOverview)->setAlignment(Qt::AlignCenter);
        m_emptyOverview->setObjectName(QStringLiteral("MVPreferencesNoPanes"));
        m_emptyOverview->resize(kWindowWidth, 120);
        m_mainView = m_emptyOverview;
    }

    m_toolbar = new AppKit::Toolbar(QStringLiteral("preferences.toolbar"), m_window);
    m_toolbar->setAllowsUserCustomization(true);
    m_toolbar->setAutosavesConfiguration(true);
    m_toolbar->setDelegate(this);
    QVX::SetAlwaysCustomizableByDrag(m_toolbar, true);
    QVX::SetShowsContextMenu(m_toolbar, true);
    QVX::SetIndexOfFirstMovableItem(m_toolbar, 2);
    m_toolbar->setDisplayMode(AppKit::Toolbar::DisplayModeIconAndLabel);
    m_window->setToolbar(m_toolbar);

    m_window->setExcludedFromWindowsMenu(true);
    m_window->setDelegate(this);
    m_window->installEventFilter(this);
    // Wide enough for every item of the toolbar, the search field among them.
    int width = kWindowWidth;
    if (QToolBar* bar = m_toolbar->bar())
        width = std::max(width, bar->sizeHint().width());
    m_window->setFixedWidth(width);
    for (QWidget* view : {m_loadingView, static_cast<QWidget*>(m_multiView), static_cast<QWidget*>(m_groupView), m_emptyOverview})
        if (view)
            view->resize(width, view->height());
    // Where the user left the window; kept when it closes and when the program quits.
    m_window->setFrameUsingName(kFrameName);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (m_window && m_window->isVisible())
            m_window->saveFrameUsingName(kFrameName);
    });
    showAll(nullptr);
}

QLineEdit* MVPreferencesController::makeSearchField()
{
    auto* field = new QLineEdit(m_parking);
    field->setObjectName(QStringLiteral("MVPreferencesSearchField"));
    field->setPlaceholderText(localized(QStringLiteral("Search")));
    field->setClearButtonEnabled(true);
    field->setFixedWidth(160);
    connect(field, &QLineEdit::textChanged, this, [this] { AppKit::CatchAtBoundary("searching the preferences", [this] { doSearch(nullptr); }); });
    return field;
}

MVPreferencePaneBundle MVPreferencesController::bundleForIdentifier(const QString& identifier) const
{
    for (const MVPreferencePaneBundle& bundle : m_panes) {
        if (bundle->Identifier() == identifier)
            return bundle;
    }
    return nullptr;
}

QString MVPreferencesController::labelForPaneBundle(const MVPreferencePaneBundle& bundle)
{
    if (!bundle)
        return QString();
    PaneInfo& info = m_paneInfo[bundle->Identifier()];
    if (info.label.isNull()) {
        QString label = StringValue(bundle->ObjectForInfoDictionaryKey(QStringLiteral("CFBundleName")));
        info.label = label.isEmpty() ? bundle->Identifier() : label;
    }
    return info.label;
}

QString MVPreferencesController::paletteLabelForPaneBundle(const MVPreferencePaneBundle& bundle)
{
    if (!bundle)
        return QString();
    PaneInfo& info = m_paneInfo[bundle->Identifier()];
    if (info.paletteLabel.isNull()) {
        const QString label = StringValue(bundle->ObjectForInfoDictionaryKey(QStringLiteral("NSPrefPaneIconLabel")));
        info.paletteLabel = label.isEmpty() ? labelForPaneBundle(bundle) : label;
    }
    return info.paletteLabel;
}

QImage MVPreferencesController::imageForPaneBundle(const MVPreferencePaneBundle& bundle)
{
    if (!bundle)
        return QImage();
    PaneInfo& info = m_paneInfo[bundle->Identifier()];
    if (info.image.isNull()) {
        for (const char* key : {"NSPrefPaneIconFile", "CFBundleIconFile"}) {
            const QString name = bundle->InfoString(QString::fromLatin1(key));
            const QString path = name.isEmpty() ? QString() : bundle->PathForImageResource(name);
            if (!path.isEmpty() && info.image.load(path))
                break;
        }
    }
    return info.image;
}

void MVPreferencesController::setContentView(QWidget* view)
{
    QWidget* old = m_window->centralWidget();
    if (old == view)
        return;
    if (old) {
        m_window->takeCentralWidget();
        old->hide();
        old->setParent(m_parking);
    }
    m_window->setCentralWidget(view);
    view->show();
}

void MVPreferencesController::resizeWindowForContentView(QWidget* view)
{
    int height = ViewHeight(view);
    if (m_toolbar->isVisible())
        height += int(std::floor(m_toolbar->bar() ? m_toolbar->bar()->sizeHint().height() : 0));
    const QRect frame = m_window->geometry();
    // Keep the top edge and the width; only the bottom moves, unless it would leave the screen.
    m_window->setFixedHeight(height);
    if (m_window->isVisible())
        AppKit::KeepWindowOnScreen(m_window, QSize(frame.width(), height));
    else
        m_window->setGeometry(frame.x(), frame.y(), frame.width(), height);
}

void MVPreferencesController::selectToolbarItem(const QString& identifier)
{
    m_toolbar->setSelectedItemIdentifier(identifier);
}

void MVPreferencesController::focusSearchField()
{
    if (m_searchField && !m_searchField->hasFocus())
        m_window->makeFirstResponder(m_searchField);
}

void MVPreferencesController::showPreferences(QObject*)
{
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    if (!defaults.boolForKey(kCenterWindowKey)) {
        const QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            QRect frame = m_window->geometry();
            frame.moveCenter(area.center());
            m_window->move(frame.topLeft());
        }
        defaults.setBool(kCenterWindowKey, true);
    }
    m_window->makeKeyAndOrderFront(nullptr);
}

AppKit::PreferencePane* MVPreferencesController::paneForIdentifier(const QString& identifier, QString* error)
{
    if (AppKit::PreferencePane* pane = m_loadedPanes.value(identifier))
        return pane;
    const MVPreferencePaneBundle bundle = bundleForIdentifier(identifier);
    AppKit::PreferencePane* pane = AppKit::InstantiatePreferencePane(bundle, error);
    if (pane)
        m_loadedPanes.insert(identifier, pane);
    return pane;
}

QWidget* MVPreferencesController::loadedMainView(AppKit::PreferencePane* pane)
{
    if (!pane)
        return nullptr;
    QWidget* view = pane->mainView();
    if (!view) {
        AppKit::CatchAtBoundary("loading a preference pane's page", [&] { view = pane->loadMainView(); });
        if (view && !pane->mainView())
            pane->setMainView(view);
    }
    return view;
}

void MVPreferencesController::selectPreferencePaneByIdentifier(const QString& identifier)
{
    const MVPreferencePaneBundle bundle = bundleForIdentifier(identifier);
    if (!bundle || identifier == m_currentPaneIdentifier)
        return;
    AppKit::PreferencePane* current = m_currentPaneIdentifier.isEmpty() ? nullptr : m_loadedPanes.value(m_currentPaneIdentifier);
    if (!m_pendingPane && current && current->shouldUnselect() != AppKit::PreferencePane::UnselectNow) {
        m_closeWhenPaneIsReady = false;
        m_pendingPane = identifier;
        selectToolbarItem(m_currentPaneIdentifier);
        return;
    }
    m_pendingPane.reset();

    const QString label = labelForPaneBundle(bundle);
    m_loadingImageView->setPixmap(QPixmap::fromImage(imageForPaneBundle(bundle).scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    m_loadingTextField->setText(localized(QStringLiteral("Loading %@...")).replace(QLatin1String("%@"), label));
    m_window->setWindowTitle(label);
    setContentView(m_loadingView);
    if (m_window->isVisible())
        m_window->repaint();

    QString error;
    AppKit::PreferencePane* pane = paneForIdentifier(identifier, &error);
    QWidget* view = loadedMainView(pane);
    if (!view) {
        Foundation::SystemLog(QStringLiteral("Could not load the preference pane %1: %2")
                                  .arg(identifier, error.isEmpty() ? QStringLiteral("it made no page") : error));
        AppKit::Alert alert;
        alert.setAlertStyle(AppKit::Alert::Style::Critical);
        alert.setMessageText(localized(QStringLiteral("Preferences Error")));
        alert.setInformativeText(localized(QStringLiteral("Could not load %@")).replace(QLatin1String("%@"), label));
        alert.runModal();
        showAll(nullptr);
        return;
    }

    pane->willSelect();
    resizeWindowForContentView(view);
    if (current)
        current->willUnselect();
    if (QWidget* focus = m_window->focusWidget())
        focus->clearFocus();
    setContentView(view);
    if (current)
        current->didUnselect();
    pane->didSelect();

    Foundation::NotificationCenter::defaultCenter().postNotificationName(
        MVPreferencesWindowNotification, this, {{QStringLiteral("window"), QVariant::fromValue<QObject*>(m_window)}});

    m_currentPaneIdentifier = identifier;
    selectToolbarItem(identifier);
    if (QWidget* key = pane->initialKeyView())
        m_window->makeFirstResponder(key);
}

void MVPreferencesController::showAll(QObject*)
{
    if (m_window->centralWidget() == m_mainView)
        return;
    AppKit::PreferencePane* current = m_currentPaneIdentifier.isEmpty() ? nullptr : m_loadedPanes.value(m_currentPaneIdentifier);
    if (current && current->shouldUnselect() != AppKit::PreferencePane::UnselectNow) {
        m_closeWhenPaneIsReady = false;
        m_pendingPane = QString(QLatin1String(""));
        return;
    }
    const QString appName = m_applicationBundle ? m_applicationBundle->InfoString(QStringLiteral("CFBundleName")) : QString();
    m_window->setWindowTitle(localized(QStringLiteral("%@ Preferences"))
                                 .replace(QLatin1String("%@"), appName.isEmpty() ? QGuiApplication::applicationDisplayName() : appName));
    resizeWindowForContentView(m_mainView);
    if (current)
        current->willUnselect();
    if (QWidget* focus = m_window->focusWidget())
        focus->clearFocus();
    setContentView(m_mainView);
    if (current)
        current->didUnselect();
    m_currentPaneIdentifier.clear();
    selectToolbarItem(MVToolbarShowAllItemIdentifier);
    focusSearchField();
}

void MVPreferencesController::doUnselect()
{
    if (m_closeWhenPaneIsReady)
        m_window->closeWithoutAsking();
    if (m_pendingPane && m_pendingPane->isEmpty()) {
        m_pendingPane.reset();
        showAll(nullptr);
    } else if (m_pendingPane) {
        selectPreferencePaneByIdentifier(*m_pendingPane);
    }
}

bool MVPreferencesController::windowShouldClose(QObject*)
{
    AppKit::PreferencePane* current = m_currentPaneIdentifier.isEmpty() ? nullptr : m_loadedPanes.value(m_currentPaneIdentifier);
    if (current && current->shouldUnselect() != AppKit::PreferencePane::UnselectNow) {
        m_closeWhenPaneIsReady = true;
        return false;
    }
    return true;
}

void MVPreferencesController::windowWillClose(QObject*)
{
    AppKit::PreferencePane* current = m_currentPaneIdentifier.isEmpty() ? nullptr : m_loadedPanes.value(m_currentPaneIdentifier);
    if (current)
        current->willUnselect();
    if (QWidget* focus = m_window->focusWidget())
        focus->clearFocus();
    if (current)
        current->didUnselect();
    m_window->saveFrameUsingName(kFrameName);
    Foundation::UserDefaults::standardUserDefaults().synchronize();
}

QStringList MVPreferencesController::groupedPaneIdentifiers() const
{
    QStringList identifiers;
    if (m_mainView != m_groupView)
        return identifiers;
    for (const QVariant& group : m_groupView->preferencePaneGroups()) {
        for (const QVariant& identifier : group.toMap().value(QStringLiteral("panes")).toList()) {
            const QString name = StringValue(identifier);
            if (bundleForIdentifier(name))
                identifiers.append(name);
        }
    }
    return identifiers;
}

void MVPreferencesController::previousPane(QObject*)
{
    const QStringList order = groupedPaneIdentifiers();
    const qsizetype index = order.indexOf(m_currentPaneIdentifier);
    // Without a shown pane that a group lists there is nothing to step from.
    if (m_currentPaneIdentifier.isEmpty() || index < 0)
        return;
    selectPreferencePaneByIdentifier(order.at(index == 0 ? order.size() - 1 : index - 1));
}

void MVPreferencesController::nextPane(QObject*)
{
    const QStringList order = groupedPaneIdentifiers();
    const qsizetype index = order.indexOf(m_currentPaneIdentifier);
    if (m_currentPaneIdentifier.isEmpty() || index < 0)
        return;
    selectPreferencePaneByIdentifier(order.at(index + 1 == order.size() ? 0 : index + 1));
}

bool MVPreferencesController::eventFilter(QObject* watched, QEvent* event)
{
    // The find actions are answered here, ahead of the target the menu's Find item has
    // elsewhere in the program.
    const QEvent::Type type = event->type();
    if (watched == m_window && (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) &&
        IsFindKey(*static_cast<QKeyEvent*>(event))) {
        if (type == QEvent::KeyPress)
            AppKit::CatchAtBoundary("the preferences' Find key", [this] { focusSearchField(); });
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void MVPreferencesController::find(QObject*)
{
    focusSearchField();
}

void MVPreferencesController::performFindPanelAction(QObject*)
{
    focusSearchField();
}

void MVPreferencesController::doFind(QObject*)
{
    focusSearchField();
}

void MVPreferencesController::_selectPreferencePane(QObject* sender)
{
    if (auto* item = qobject_cast<AppKit::ToolbarItem*>(sender))
        selectPreferencePaneByIdentifier(item->identifier());
}

void MVPreferencesController::collectStrings(QWidget* view, QSet<QString>& strings) const
{
    for (QObject* child : view->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child))
            collectStrings(widget, strings);
    }
    auto add = [&strings](const QString& text) {
        const QString trimmed = TrimPunctuation(text.trimmed()).trimmed();
        // Empty fields say nothing about the pane.
        if (!trimmed.isEmpty())
            strings.insert(trimmed);
    };
    if (auto* label = qobject_cast<QLabel*>(view))
        add(label->text());
    else if (auto* button = qobject_cast<QAbstractButton*>(view))
        add(button->text().remove(QLatin1Char('&')));
    else if (auto* box = qobject_cast<QGroupBox*>(view))
        add(box->title());
    else if (auto* field = qobject_cast<QLineEdit*>(view)) {
        add(field->text());
        add(field->placeholderText());
    }
}

MVPreferencesSearchIndex& MVPreferencesController::searchIndex()
{
    if (m_searchIndex)
        return *m_searchIndex;
    m_searchIndex = std::make_unique<MVPreferencesSearchIndex>();
    for (const MVPreferencePaneBundle& bundle : m_panes) {
        const QString identifier = bundle->Identifier();
        QSet<QString> strings;
        const QString name = bundle->InfoString(QStringLiteral("CFBundleName"));
        if (!name.isEmpty())
            strings.insert(name);
        for (const QVariant& keyword : bundle->ObjectForInfoDictionaryKey(QStringLiteral("MVPreferencesKeywords")).toList()) {
            if (!StringValue(keyword).isEmpty())
                strings.insert(keyword.toString());
        }
        if (QWidget* view = loadedMainView(paneForIdentifier(identifier)))
            collectStrings(view, strings);
        for (const QString& text : std::as_const(strings))
            m_searchIndex->addDocument(text, identifier);
    }
    return *m_searchIndex;
}

void MVPreferencesController::doSearch(QObject*)
{
    const QString text = m_searchField ? m_searchField->text() : QString();
    const QString query = TrimPunctuation(text.trimmed()).trimmed();
    if (query.isEmpty()) {
        m_groupView->setSearchedPanes(std::nullopt);
        return;
    }
    showAll(nullptr);
    MVSearchedPanes found;
    for (const MVPreferencesSearchIndex::Result& result : searchIndex().search(query, 10)) {
        auto it = found.find(result.name);
        if (it == found.end() || result.score > it.value())
            found.insert(result.name, result.score);
    }
    m_groupView->setSearchedPanes(found);
}

QStringList MVPreferencesController::toolbarAllowedItemIdentifiers(AppKit::Toolbar*)
{
    QStringList identifiers;
    for (const MVPreferencePaneBundle& bundle : m_panes)
        identifiers.append(bundle->Identifier());
    identifiers << MVToolbarSearchItemIdentifier << AppKit::ToolbarSeparatorItemIdentifier
                << AppKit::ToolbarSpaceItemIdentifier << AppKit::ToolbarFlexibleSpaceItemIdentifier
                << AppKit::ToolbarCustomizeToolbarItemIdentifier;
    return identifiers;
}

QStringList MVPreferencesController::toolbarDefaultItemIdentifiers(AppKit::Toolbar*)
{
    QStringList identifiers{MVToolbarShowAllItemIdentifier, AppKit::ToolbarSeparatorItemIdentifier};
    for (const QString& identifier : defaultPaneIdentifiers())
        if (bundleForIdentifier(identifier))
            identifiers.append(identifier);
    identifiers << AppKit::ToolbarFlexibleSpaceItemIdentifier << MVToolbarSearchItemIdentifier;
    return identifiers;
}

QStringList MVPreferencesController::toolbarSelectableItemIdentifiers(AppKit::Toolbar* toolbar)
{
    return toolbarAllowedItemIdentifiers(toolbar) << MVToolbarShowAllItemIdentifier;
}

AppKit::ToolbarItem* MVPreferencesController::toolbarItemForItemIdentifier(AppKit::Toolbar*, const QString& identifier, bool)
{
    if (identifier == MVToolbarShowAllItemIdentifier) {
        auto* item = new AppKit::ToolbarItem(identifier);
        item->setLabel(localized(QStringLiteral("Show All")));
        QImage icon = QVX::NamedImage(QStringLiteral("NSApplicationIcon"));
        item->setImage(!icon.isNull() ? QIcon(QPixmap::fromImage(icon))
                       : !qApp->windowIcon().isNull() ? qApp->windowIcon()
                                                      : qApp->style()->standardIcon(QStyle::SP_FileDialogListView));
        item->setTarget(this);
        item->setAction(QStringLiteral("showAll:"));
        return item;
    }
    if (identifier == MVToolbarSearchItemIdentifier) {
        auto* item = new AppKit::ToolbarItem(identifier);
        item->setLabel(localized(QStringLiteral("Search")));
        item->setPaletteLabel(localized(QStringLiteral("Search")));
        // The toolbar item owns its view: a field removed with its item is made again.
        if (!m_searchField)
            m_searchField = makeSearchField();
        const QSize size = m_searchField->sizeHint().expandedTo(QSize(m_searchField->width(), 0));
        item->setView(m_searchField);
        item->setMinSize(size);
        item->setMaxSize(size);
        return item;
    }
    const MVPreferencePaneBundle bundle = bundleForIdentifier(identifier);
    if (!bundle)
        return nullptr;
    auto* item = new AppKit::ToolbarItem(identifier);
    item->setLabel(labelForPaneBundle(bundle));
    item->setPaletteLabel(paletteLabelForPaneBundle(bundle));
    const QImage image = imageForPaneBundle(bundle);
    if (!image.isNull())
        item->setImage(QIcon(QPixmap::fromImage(image)));
    item->setTarget(this);
    item->setAction(QStringLiteral("_selectPreferencePane:"));
    return item;
}

#include "moc_MVPreferencesController.cpp"
