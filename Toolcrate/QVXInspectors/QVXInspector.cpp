#include "QVXInspector.h"

#include "AppKit/ScreenFit.h"
#include "Foundation/NotificationCenter.h"

#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QPointer<QVXInspectorWindow> sInspectorWindow;
}

QVXInspectorController::QVXInspectorController(std::unique_ptr<QVXInspectorPanel> panel, QVXInspectorWindow* window,
                                               QVBoxLayout* column)
    : QObject(window), m_panel(std::move(panel)), m_window(window)
{
    m_panel->setParent(nullptr);
    m_disclosure = new QToolButton(window);
    m_disclosure->setObjectName(m_panel->identifier() + QStringLiteral("Header"));
    m_disclosure->setText(m_panel->title());
    m_disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_disclosure->setArrowType(Qt::RightArrow);
    m_disclosure->setCheckable(true);
    m_disclosure->setAutoRaise(true);
    m_disclosure->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_disclosure);
    connect(m_disclosure, &QToolButton::toggled, this, [this](bool on) { setExpanded(on); });
}

void QVXInspectorController::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    {
        const QSignalBlocker blocker(m_disclosure);
        m_disclosure->setChecked(expanded);
    }
    m_disclosure->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    if (expanded && !m_body) {
        // The body: the panel's view and, when the panel has one, its action button.
        m_body = new QWidget(m_window);
        auto* bodyColumn = new QVBoxLayout(m_body);
        bodyColumn->setContentsMargins(4, 0, 4, 4);
        bodyColumn->setSpacing(2);
        QWidget* view = m_panel->view();
        view->setParent(m_body);
        bodyColumn->addWidget(view, 1);
        if (QMenu* menu = m_panel->actionMenu()) {
            auto* action = new QToolButton(m_body);
            action->setObjectName(QStringLiteral("actionButton"));
            action->setText(QStringLiteral("\u2699"));
            action->setPopupMode(QToolButton::InstantPopup);
            action->setMenu(menu);
            bodyColumn->addWidget(action, 0, Qt::AlignLeft);
        }
        m_body->setMinimumHeight(m_panel->minimumHeight());
        auto* column = static_cast<QVBoxLayout*>(m_window->m_column);
        column->insertWidget(column->indexOf(m_disclosure) + 1, m_body, 1);
    }
    if (m_body) {
        m_body->setVisible(expanded);
        m_body->setEnabled(!m_panel->isDimmed());
    }
    m_window->fitHeight();
    if (expanded)
        Foundation::NotificationCenter::defaultCenter().postNotificationName(QVXInspectorPanelExpandedNotification, this);
}

bool QVXInspectorController::isVisible() const
{
    return m_expanded && m_window && m_window->isVisible();
}

QVXInspectorWindow* QVXInspectorWindow::shared()
{
    if (!sInspectorWindow)
        sInspectorWindow = new QVXInspectorWindow;
    return sInspectorWindow;
}

QVXInspectorWindow::QVXInspectorWindow()
{
    setShowsMainMenu(false);
    setWindowFlag(Qt::Tool);
    setWindowTitle(tr("Inspector"));
    setObjectName(QStringLiteral("Inspector"));
    auto* content = new QWidget(this);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addStretch(0);
    setCentralWidget(content);
    resize(260, 120);
}

QVXInspectorWindow::~QVXInspectorWindow() = default;

QVXInspectorController* QVXInspectorWindow::addPanel(std::unique_ptr<QVXInspectorPanel> panel)
{
    if (QVXInspectorController* existing = controllerForIdentifier(panel->identifier()))
        return existing;
    // New panels go above the closing stretch.
    auto* controller = new QVXInspectorController(std::move(panel), this, m_column);
    m_column->removeWidget(controller->m_disclosure);
    m_column->insertWidget(m_column->count() - 1, controller->m_disclosure);
    m_controllers.push_back(controller);
    fitHeight();
    return controller;
}

QVXInspectorController* QVXInspectorWindow::controllerForIdentifier(const QString& identifier) const
{
    for (QVXInspectorController* controller : m_controllers)
        if (controller->identifier() == identifier)
            return controller;
    return nullptr;
}

void QVXInspectorWindow::setVisible(bool visible)
{
    if (visible && m_heightStale) {
        m_heightStale = false;
        resizeToPanels();
    }
    AppKit::Panel::setVisible(visible);
}

void QVXInspectorWindow::fitHeight()
{
    if (isHidden()) {
        m_heightStale = true;
        return;
    }
    resizeToPanels();
}

void QVXInspectorWindow::resizeToPanels()
{
    int height = 0;
    for (QVXInspectorController* controller : m_controllers) {
        height += controller->m_disclosure->sizeHint().height();
        if (controller->m_expanded && controller->m_body)
            height += std::max(controller->m_panel->minimumHeight(), controller->m_body->sizeHint().height());
    }
    // A panel opened near the bottom of the screen moves the window up, and the window is
    // never taller than the screen's available area.
    if (isVisible())
        AppKit::KeepWindowOnScreen(this, QSize(width(), std::max(height, 40)));
    else
        resize(width(), std::max(height, 40));
}

#include "moc_QVXInspector.cpp"
