#pragma once
// Inspector panels: small tool panels stacked in one floating inspector window, each under a
// header with a disclosure triangle that expands and collapses it, and optionally an action
// button (a menu) below its view. The program declares its panels; the window makes each
// panel's controller once, asks the panel for its view on the first expansion and hands out
// the controller by the panel's identifier.
//
// QVXInspectorPanelExpandedNotification is posted on the default notification centre when a
// panel is expanded; its object is the panel's QVXInspectorController.
#include "AppKit/Window.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QMenu;
class QToolButton;
class QVBoxLayout;

inline const QString QVXInspectorPanelExpandedNotification = QStringLiteral("QVXInspectorPanelExpanded");

// What a panel supplies. The inspected objects of the program's panels are ignored, so the
// package hands none over.
class QVXInspectorPanel : public QObject {
    Q_OBJECT
public:
    explicit QVXInspectorPanel(QObject* parent = nullptr) : QObject(parent) {}

    virtual QString identifier() const = 0;
    virtual QString title() const = 0;
    // The panel's view, made on the first request; later requests answer the same view.
    virtual QWidget* view() = 0;
    virtual int minimumHeight() const { return 100; }
    virtual bool isDimmed() const { return false; }
    // The menu of the action button under the view (null: no button) and the view its items
    // act on.
    virtual QMenu* actionMenu() { return nullptr; }
    virtual QWidget* actionTargetView() { return nullptr; }
};

class QVXInspectorWindow;

// One panel in the inspector window: its header, its expanded state and its view.
class QVXInspectorController : public QObject {
    Q_OBJECT
public:
    QVXInspectorPanel* panel() const { return m_panel.get(); }
    QString identifier() const { return m_panel->identifier(); }

    bool isExpanded() const { return m_expanded; }
    // Expanding makes the view (first time) and posts the expanded notification.
    void setExpanded(bool expanded);
    // The panel can be seen: the inspector window is on screen and the panel expanded.
    bool isVisible() const;

    QToolButton* disclosureButton() const { return m_disclosure; }

private:
    friend class QVXInspectorWindow;
    QVXInspectorController(std::unique_ptr<QVXInspectorPanel> panel, QVXInspectorWindow* window, QVBoxLayout* column);

    std::unique_ptr<QVXInspectorPanel> m_panel;
    QVXInspectorWindow* m_window = nullptr;
    QToolButton* m_disclosure = nullptr;
    QWidget* m_body = nullptr;
    bool m_expanded = false;
};

class QVXInspectorWindow : public AppKit::Panel {
    Q_OBJECT
public:
    // The one inspector window of the process, made on first use.
    static QVXInspectorWindow* shared();
    ~QVXInspectorWindow() override;

    // Adds a panel below the others, collapsed; the window owns it. Identifiers are unique:
    // adding a second panel with a known identifier answers the existing controller.
    QVXInspectorController* addPanel(std::unique_ptr<QVXInspectorPanel> panel);
    QVXInspectorController* controllerForIdentifier(const QString& identifier) const;
    const std::vector<QVXInspectorController*>& controllers() const { return m_controllers; }

    // The window takes the height of its panels as it comes on screen.
    void setVisible(bool visible) override;

private:
    QVXInspectorWindow();
    friend class QVXInspectorController;
    // Fits the window to its panels; while it is hidden, only notes that it must fit when shown
    // (measuring the headers asks for their fonts, which a program that never shows the window
    // need not load).
    void fitHeight();
    void resizeToPanels();

    QVBoxLayout* m_column = nullptr;
    bool m_heightStale = false;
    std::vector<QVXInspectorController*> m_controllers;
};
