#pragma once
// The application's preferences window: it finds the pane bundles in the application bundle's
// Contents/PreferencePanes, shows them as toolbar items and as an icon overview, loads a
// pane's module and page when the pane is first chosen, swaps the page into the window and
// fits the window's height to it, lets a pane finish its work before it is left, and searches
// the panes' visible texts and keywords.
//
// Resources of the application bundle it reads: "MVPreferencePaneGroups.plist" (optional: an
// array of {"identifier": group name key, "panes": [pane identifiers]}; with it the overview is
// grouped), "MVPreferencePaneDefaults.plist" (the pane identifiers the toolbar shows by
// default), the strings table "MVPreferencePaneGroups" for the group names and the default
// strings table for its own texts. User default: "MWPreferencesCenterWindow", set once the
// window has been centred.
//
// Each time a pane has been shown it posts MVPreferencesWindowNotification (object: the
// controller; user info {"window": the window as QObject*}).
#include "AppKit/PreferencePane.h"
#include "AppKit/Toolbar.h"
#include "Preferences/MVPreferencesGroupedIconView.h"
#include "Preferences/MVPreferencesMultipleIconView.h"
#include "Preferences/MVPreferencesSearchIndex.h"

#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;

namespace AppKit {
class Window;
}

inline const QString MVPreferencesWindowNotification = QStringLiteral("MVPreferencesWindowNotification");
inline const QString MVToolbarShowAllItemIdentifier = QStringLiteral("MVToolbarShowAllItem");
inline const QString MVToolbarSearchItemIdentifier = QStringLiteral("MVToolbarSearch");

class MVPreferencesController : public QObject, public AppKit::ToolbarDelegate {
    Q_OBJECT
public:
    // The single controller of the program, over the main bundle; made on first use and kept
    // for the life of the process.
    static MVPreferencesController* instance();

    // A controller over the panes of `applicationBundle` (null: no panes).
    explicit MVPreferencesController(std::shared_ptr<Foundation::Bundle> applicationBundle, QObject* parent = nullptr);
    ~MVPreferencesController() override;

    AppKit::Window* window() const { return m_window; }
    QWidget* overview() const { return m_mainView; }
    MVPreferencesGroupedIconView* groupView() const { return m_groupView; }
    MVPreferencesMultipleIconView* multiView() const { return m_multiView; }
    QLineEdit* searchField() const { return m_searchField; }
    AppKit::Toolbar* toolbar() const { return m_toolbar; }

    // The pane bundles in the order the folder lists them.
    const MVPreferencePaneBundles& panes() const { return m_panes; }
    MVPreferencePaneBundle bundleForIdentifier(const QString& identifier) const;
    // The pane object of a loaded pane, else null.
    AppKit::PreferencePane* loadedPane(const QString& identifier) const { return m_loadedPanes.value(identifier); }
    QString currentPaneIdentifier() const { return m_currentPaneIdentifier; }
    // The target waiting for a pane's deferred reply: a pane identifier, "" for the overview.
    std::optional<QString> pendingPane() const { return m_pendingPane; }
    bool closesWhenPaneIsReady() const { return m_closeWhenPaneIsReady; }

    // The label (toolbar, title), palette label (overview, palette) and image of a pane, as
    // its bundle gives them; each is worked out once.
    QString labelForPaneBundle(const MVPreferencePaneBundle& bundle);
    QString paletteLabelForPaneBundle(const MVPreferencePaneBundle& bundle);
    QImage imageForPaneBundle(const MVPreferencePaneBundle& bundle);
    // A group's name as the application's "MVPreferencePaneGroups" strings table gives it.
    QString localizedGroupName(const QString& identifier) const;

    // Goes to the pane, unless it is shown already or the current pane defers.
    void selectPreferencePaneByIdentifier(const QString& identifier);

    // Fits the window's height to `view` below the toolbar, keeping its top edge.
    void resizeWindowForContentView(QWidget* view);

    // The search index, built from every pane on first use.
    MVPreferencesSearchIndex& searchIndex();

    // Toolbar delegate.
    QStringList toolbarAllowedItemIdentifiers(AppKit::Toolbar* toolbar) override;
    QStringList toolbarDefaultItemIdentifiers(AppKit::Toolbar* toolbar) override;
    QStringList toolbarSelectableItemIdentifiers(AppKit::Toolbar* toolbar) override;
    AppKit::ToolbarItem* toolbarItemForItemIdentifier(AppKit::Toolbar* toolbar, const QString& identifier,
                                                      bool willBeInserted) override;

    // Window delegate.
    Q_INVOKABLE bool windowShouldClose(QObject* sender);
    Q_INVOKABLE void windowWillClose(QObject* sender);

    // The menus' Find key pressed in the window goes to the search field.
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void showPreferences(QObject* sender);
    void showAll(QObject* sender);
    void previousPane(QObject* sender);
    void nextPane(QObject* sender);
    void doSearch(QObject* sender);
    void find(QObject* sender);
    void performFindPanelAction(QObject* sender);
    void doFind(QObject* sender);
    // The action of a pane's toolbar item: the item names the pane.
    void _selectPreferencePane(QObject* sender);

private:
    QString localized(const QString& key) const;
    void findPanes();
    // The pane identifiers of the application's default toolbar, in its order.
    QStringList defaultPaneIdentifiers() const;
    void buildWindow();
    void setContentView(QWidget* view);
    void selectToolbarItem(const QString& identifier);
    void focusSearchField();
    void doUnselect();
    AppKit::PreferencePane* paneForIdentifier(const QString& identifier, QString* error = nullptr);
    QWidget* loadedMainView(AppKit::PreferencePane* pane);
    void collectStrings(QWidget* view, QSet<QString>& strings) const;
    QStringList groupedPaneIdentifiers() const;
    QLineEdit* makeSearchField();

    struct PaneInfo {
        QString label;
        QString paletteLabel;
        QImage image;
    };

    std::shared_ptr<Foundation::Bundle> m_applicationBundle;
    AppKit::Window* m_window = nullptr;
    QWidget* m_loadingView = nullptr;
    QLabel* m_loadingImageView = nullptr;
    QLabel* m_loadingTextField = nullptr;
    MVPreferencesMultipleIconView* m_multiView = nullptr;
    MVPreferencesGroupedIconView* m_groupView = nullptr;
    QWidget* m_emptyOverview = nullptr;  // says that no panes are installed
    QPointer<QLineEdit> m_searchField;
    QWidget* m_mainView = nullptr;
    QWidget* m_parking = nullptr;  // holds the views that are not shown
    AppKit::Toolbar* m_toolbar = nullptr;
    MVPreferencePaneBundles m_panes;
    QHash<QString, AppKit::PreferencePane*> m_loadedPanes;
    QHash<QString, PaneInfo> m_paneInfo;
    QString m_currentPaneIdentifier;
    std::optional<QString> m_pendingPane;
    bool m_closeWhenPaneIsReady = false;
    std::unique_ptr<MVPreferencesSearchIndex> m_searchIndex;
};
