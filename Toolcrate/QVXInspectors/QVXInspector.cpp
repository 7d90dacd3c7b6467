#include "QVXInspector.h"

#include "CocoaAdditions/QVXWindowAdditions.h"
#include "Foundation/NotificationCenter.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

QPointer<QVXInspectorWindow> sInspectorWindow;

// The heights the open panels get: what each asks for when it all fits in `room`; otherwise
// `room` shared in proportion to what they ask, a panel whose share is below what it needs
// taking what it needs and the others sharing the rest.
std::vector<int> ShareRoom(int room, const std::vector<int>& asked, const std::vector<int>& needed)
{
    const qint64 total = std::accumulate(asked.begin(), asked.end(), qint64(0));
    if (total <= room)
        return asked;
    std::vector<int> heights(asked.size(), 0);
    std::vector<bool> atNeed(asked.size(), false);
    for (bool settled = false; !settled;) {
        settled = true;
        qint64 rest = room;
        qint64 restAsked = 0;
        for (std::size_t i = 0; i < asked.size(); ++i) {
            if (atNeed[i])
                rest -= needed[i];
            else
                restAsked += asked[i];
        }
        for (std::size_t i = 0; i < asked.size(); ++i) {
            if (atNeed[i])
                continue;
            const int share = restAsked > 0 ? int(std::max<qint64>(0, rest) * asked[i] / restAsked) : 0;
            if (share < needed[i]) {
                atNeed[i] = true;
                settled = false;
            }
            heights[i] = std::max(share, needed[i]);
        }
    }
    for (std::size_t i = 0; i < asked.size(); ++i)
        if (atNeed[i])
            heights[i] = needed[i];
    return heights;
}

}  // namespace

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
    int headers = 0;
    std::vector<QVXInspectorController*> open;
    std::vector<int> asked;
    std::vector<int> needed;
    for (QVXInspectorController* controller : m_controllers) {
        headers += controller->m_disclosure->sizeHint().height();
        if (controller->m_expanded && controller->m_body) {
            open.push_back(controller);
            asked.push_back(controller->m_panel->minimumHeight());
            needed.push_back(controller->m_body->layout()->minimumSize().height());
        }
    }
    // The open panels ask for their minimum heights. When the screen cannot hold them all, they
    // share the room it has in proportion to what they ask, none below what its own controls
    // need: a window taller than the screen would put the lower panels' buttons out of reach.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const std::vector<int> minimums =
        screen ? ShareRoom(screen->availableGeometry().height() - int(QVX::TitleBarHeight(this)) - headers, asked, needed)
               : asked;
    int height = headers;
    for (std::size_t i = 0; i < open.size(); ++i) {
        QWidget* body = open[i]->m_body;
        body->setMinimumHeight(minimums[i]);
        height += std::max(minimums[i], body->sizeHint().height());
    }
    // The window's own minimum follows its panels' before it takes its new height; as it grows
    // it is kept on the screen.
    m_column->activate();
    centralWidget()->updateGeometry();
    if (layout())
        layout()->activate();
    resize(width(), std::max(height, 40));
}

#include "moc_QVXInspector.cpp"
