#pragma once
// The overview of the preferences window when the application groups its panes: one icon
// grid per group, each under its group's title and, from the second on, below a separator
// line. After a search it darkens the overview by a quarter except around the panes found,
// with a bright spotlight for close matches (score above 0.9) and a dim one for the others.
#include "Preferences/MVPreferencesMultipleIconView.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariantList>
#include <QWidget>

#include <optional>

class QFrame;

// Pane identifier → search score (0 to 1).
using MVSearchedPanes = QHash<QString, float>;

class MVPreferencesGroupedIconView : public QWidget {
    Q_OBJECT
public:
    explicit MVPreferencesGroupedIconView(const QRect& frame, QWidget* parent = nullptr);
    ~MVPreferencesGroupedIconView() override;

    void setPreferencePanes(const MVPreferencePaneBundles& panes);
    const MVPreferencePaneBundles& preferencePanes() const { return m_panes; }
    void setPreferencesController(MVPreferencesController* controller);
    MVPreferencesController* preferencesController() const { return m_controller; }

    // Keeps, in order, the groups ({"identifier", "panes"}) that name at least one pane the
    // controller knows, and sizes the view to show them all.
    void setPreferencePaneGroups(const QVariantList& groups);
    const QVariantList& preferencePaneGroups() const { return m_groups; }

    // The panes a search found (none: nothing is darkened; empty: all of it is).
    void setSearchedPanes(const std::optional<MVSearchedPanes>& panes);
    const std::optional<MVSearchedPanes>& searchedPanes() const { return m_searchedPanes; }

    int numberOfGroups() const { return int(m_groups.size()); }
    // The grid of group `index` (made on first use), null past the last group.
    MVPreferencesMultipleIconView* groupView(int index);
    QRect rectForGroupAtIndex(int index);
    QRect rectForGroupSeparatorAtIndex(int index);
    QString titleForGroupAtIndex(int index) const;

    // Whether the search's darkening shows now: results exist, the application is active
    // and the view's window is the active one.
    bool showsSearchedPanes() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class MVSpotlightOverlay;
    void generateGroupViews();
    void generateGroupViewAtIndex(int index);
    int extraRowsBefore(int index);
    void sizeToFit();
    void paintSearchedPanes(QPainter& painter);

    QPointer<MVPreferencesController> m_controller;
    MVPreferencePaneBundles m_panes;
    QVariantList m_groups;
    std::optional<MVSearchedPanes> m_searchedPanes;
    QList<QPointer<MVPreferencesMultipleIconView>> m_groupViews;
    QList<QPointer<QFrame>> m_separators;
    QWidget* m_overlay = nullptr;
    QPointer<QWidget> m_watchedWindow;
};
