/*
 * Lays out the preferences overview as a column of titled icon grids with thin lines between them,
 * and during a search darkens it except around the matching panes. Groups are checked against the
 * controller's bundles when they are set, so the controller has to be set before them. Grids are
 * made on demand in index order, because a grid's position depends on the row counts of those
 * above it; sizing, painting and focus handling all trigger that step. Search results are only
 * stored when they arrive: a child widget stacked above the grids calls back into the grouped view
 * to draw the shade, and is redrawn when application or window activation changes.
 */
#include "Preferences/MVPreferencesGroupedIconView.h"

#include "Preferences/MVPreferencesController.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QPainter>
#include <QPaintEvent>
#include <QRadialGradient>

using namespace MVPreferencesLayout;

namespace {

// The soft holes a search cuts into the darkened overview: opaque in the middle and fading
// out towards the edge; the dim one only half as strong.
QImage MakeSpotlight(double strength)
{
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient gradient(QPointF(64, 64), 64);
    gradient.setColorAt(0.0, QColor::fromRgbF(0, 0, 0, strength));
    // The strength holds out to 0.6 of the radius, about 38 of 64 pixels, and then falls to
    // nothing at the edge, so the image's corners stay transparent.
    gradient.setColorAt(0.6, QColor::fromRgbF(0, 0, 0, strength));
    gradient.setColorAt(1.0, QColor::fromRgbF(0, 0, 0, 0));
    painter.fillRect(image.rect(), gradient);
    return image;
}

const QImage& SpotlightImage(bool bright)
{
    // Both images are built once, on the first call, and shared by later paints.
    static const QImage spotlight = MakeSpotlight(1.0);
    static const QImage dim = MakeSpotlight(0.5);
    return bright ? spotlight : dim;
}

}  // namespace

// Draws the search's darkening above the group grids, which are children of the grouped
// view and would otherwise cover it. Clicks pass through it.
class MVSpotlightOverlay : public QWidget {
public:
    // The plain owner pointer stays valid because the overlay is the owner's child and is
    // destroyed with it.
    explicit MVSpotlightOverlay(MVPreferencesGroupedIconView* owner) : QWidget(owner), m_owner(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_owner->paintSearchedPanes(painter);
    }

private:
    MVPreferencesGroupedIconView* m_owner;
};

MVPreferencesGroupedIconView::MVPreferencesGroupedIconView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    // The widget is still hidden here, so Qt defers the resize event; resizeEvent, which uses
    // m_overlay, does not run before the overlay exists.
    setGeometry(frame);
    setFocusPolicy(Qt::StrongFocus);
    m_overlay = new MVSpotlightOverlay(this);
    m_overlay->setGeometry(rect());
    // Redraw when the application or the window becomes active or stops being so: the
    // darkening shows only then.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this] { m_overlay->update(); });
}

MVPreferencesGroupedIconView::~MVPreferencesGroupedIconView() = default;

void MVPreferencesGroupedIconView::setPreferencePanes(const MVPreferencePaneBundles& panes)
{
    m_panes = panes;
    sizeToFit();
    update();
}

void MVPreferencesGroupedIconView::setPreferencesController(MVPreferencesController* controller)
{
    m_controller = controller;
    sizeToFit();
    update();
}

// Keeps a group if at least one of its identifiers is a string the controller has a bundle for.
// With panes "a" and "x" where only "a" is installed, the group stays and its grid later skips
// "x"; without a controller no group is kept.
void MVPreferencesGroupedIconView::setPreferencePaneGroups(const QVariantList& groups)
{
    m_groups.clear();
    for (const QVariant& entry : groups) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap group = entry.toMap();
        const QVariantList identifiers = group.value(QStringLiteral("panes")).toList();
        bool known = false;
        for (const QVariant& identifier : identifiers) {
            if (identifier.typeId() == QMetaType::QString && m_controller && m_controller->bundleForIdentifier(identifier.toString())) {
                known = true;
                break;
            }
        }
        if (known)
            m_groups.append(group);
    }
    sizeToFit();
    update();
}

// No value means no search and no shade; an empty map is still a search, and darkens the whole
// view.
void MVPreferencesGroupedIconView::setSearchedPanes(const std::optional<MVSearchedPanes>& panes)
{
    m_searchedPanes = panes;
    update();
    m_overlay->update();
}

// An index out of range yields an empty identifier rather than failing, since value() returns a
// default.
QString MVPreferencesGroupedIconView::titleForGroupAtIndex(int index) const
{
    const QString identifier = m_groups.value(index).toMap().value(QStringLiteral("identifier")).toString();
    return m_controller ? m_controller->localizedGroupName(identifier) : identifier;
}

// Asks only for grids below `index`, which keeps the recursion finite: making a grid needs its
// rectangle, and that needs this sum.
int MVPreferencesGroupedIconView::extraRowsBefore(int index)
{
    int rows = 0;
    for (int i = 0; i < index; ++i) {
        if (MVPreferencesMultipleIconView* grid = groupView(i))
            rows += grid->numberOfRows();
    }
    return rows;
}

QRect MVPreferencesGroupedIconView::rectForGroupAtIndex(int index)
{
    // Groups are groupViewHeight + 1 apart, the extra pixel being for the separator, and are
    // pushed down by the rows above. If grids 0 and 1 report 1 and 2 rows, group 2 moves down by 3
    // * extraRowHeight.
    return QRect(0, index * (groupViewHeight + 1) + multiIconViewYOffset + extraRowsBefore(index) * extraRowHeight, width(),
                 groupViewHeight);
}

QRect MVPreferencesGroupedIconView::rectForGroupSeparatorAtIndex(int index)
{
    if (index <= 0)
        return QRect();
    // Leaves out multiIconViewYOffset, so the line lies that far above the grid's top and the
    // title fits between them.
    return QRect(sideGutterWidths, index * (groupViewHeight + 1) + extraRowsBefore(index) * extraRowHeight,
                 width() - 2 * sideGutterWidths, 1);
}

MVPreferencesMultipleIconView* MVPreferencesGroupedIconView::groupView(int index)
{
    if (index < 0 || index >= m_groups.size())
        return nullptr;
    generateGroupViewAtIndex(index);
    return m_groupViews.value(index);
}

void MVPreferencesGroupedIconView::generateGroupViews()
{
    for (int i = 0; i < m_groups.size(); ++i)
        generateGroupViewAtIndex(i);
}

void MVPreferencesGroupedIconView::generateGroupViewAtIndex(int index)
{
    // Both lists grow together with null entries, so an index means the same group in either one.
    while (m_groupViews.size() <= index) {
        m_groupViews.append(nullptr);
        m_separators.append(nullptr);
    }
    if (m_groupViews.at(index))
        return;

    // The grid's place depends on the rows of the grids above it, which exist by now.
    for (int i = 0; i < index; ++i)
        generateGroupViewAtIndex(i);
    MVPreferencePaneBundles panes;
    const QVariantList identifiers = m_groups.at(index).toMap().value(QStringLiteral("panes")).toList();
    for (const QVariant& identifier : identifiers) {
        if (identifier.typeId() != QMetaType::QString || !m_controller)
            continue;
        if (MVPreferencePaneBundle bundle = m_controller->bundleForIdentifier(identifier.toString()))
            panes.append(bundle);
    }
    auto* grid = new MVPreferencesMultipleIconView(rectForGroupAtIndex(index), this);
    grid->setPreferencesController(m_controller);
    grid->setPreferencePanes(panes);
    grid->setTag(index);
    grid->show();
    // Stored before the key views are linked, because with a single group the lookup of grid 0
    // below must find this grid, which then links to itself.
    m_groupViews[index] = grid;

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    const QRect line = rectForGroupSeparatorAtIndex(index);
    separator->setGeometry(line.x(), line.y(), line.width(), 2);
    // The first group has a separator too, but hidden, which keeps the two lists parallel.
    separator->setVisible(index > 0);
    m_separators[index] = separator;

    // Tab runs through the groups in order and from the last back to the first.
    if (index > 0 && m_groupViews.at(index - 1))
        m_groupViews.at(index - 1)->setNextKeyView(grid);
    if (index == m_groups.size() - 1 && m_groupViews.at(0))
        grid->setNextKeyView(m_groupViews.at(0));
    // New children are stacked on top, so without this the grid just made would cover the shade.
    m_overlay->raise();
}

void MVPreferencesGroupedIconView::sizeToFit()
{
    if (m_groups.isEmpty())
        return;
    generateGroupViews();
    // Room for every row of the last group, not only its first.
    const int last = int(m_groups.size()) - 1;
    // The group rectangle is only groupViewHeight tall, so the last grid's own rows are added
    // here; those of earlier grids are already in its top.
    const int height = rectForGroupAtIndex(last).top() + groupViewHeight + groupView(last)->numberOfRows() * extraRowHeight;
    resize(width(), height);
}

void MVPreferencesGroupedIconView::resizeEvent(QResizeEvent* event)
{
    m_overlay->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void MVPreferencesGroupedIconView::paintEvent(QPaintEvent*)
{
    generateGroupViews();
    QPainter painter(this);
    QFont font = this->font();
    font.setBold(true);
    font.setPointSizeF(13);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    for (int i = 0; i < m_groups.size(); ++i) {
        // The title's baseline sits a point above its grid.
        const QRect grid = rectForGroupAtIndex(i);
        painter.drawText(QPoint(14, grid.top() - 1), titleForGroupAtIndex(i));
    }
    // Follow the window's activation from the first drawing on.
    if (window() != m_watchedWindow) {
        // Checked at each paint, so if the view has moved to another window the filter moves along
        // and the old window no longer triggers redraws.
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
}

bool MVPreferencesGroupedIconView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::ActivationChange)
        m_overlay->update();
    // The event is only observed; the base class returns false, so the window still handles it.
    return QWidget::eventFilter(watched, event);
}

bool MVPreferencesGroupedIconView::showsSearchedPanes() const
{
    return m_searchedPanes && QGuiApplication::applicationState() == Qt::ApplicationActive && isActiveWindow();
}

void MVPreferencesGroupedIconView::paintSearchedPanes(QPainter& painter)
{
    if (!showsSearchedPanes())
        return;
    QImage shade(size(), QImage::Format_ARGB32_Premultiplied);
    shade.fill(Qt::black);
    {
        QPainter cut(&shade);
        // DestinationOut lowers the shade's alpha by the spot's alpha. A full spot leaves 0, a dim
        // one about 0.5, and overlapping spots multiply, so two dim ones leave about 0.25.
        cut.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        for (auto it = m_searchedPanes->cbegin(); it != m_searchedPanes->cend(); ++it) {
            for (const QPointer<MVPreferencesMultipleIconView>& grid : m_groupViews) {
                if (!grid)
                    continue;
                const int index = grid->indexOfIdentifier(it.key());
                if (index == notFound)
                    continue;
                // The cell is in the grid's coordinates, and the shade in those of this view,
                // hence the shift by the grid's position.
                const QRect cell = grid->frameForIndex(index).translated(grid->pos());
                const QImage& spot = SpotlightImage(it.value() > 0.9f);
                // QRect::center() rounds down, and the + 1 makes up for it: a cell at x 0 and 80
                // wide has center 39, the spot starts at 39 - 64 + 1 = -24, and its middle falls
                // on 40.
                cut.drawImage(QPoint(cell.center().x() - spot.width() / 2 + 1, cell.center().y() - spot.height() / 2 + 1), spot);
            }
        }
    }
    // Black at a quarter opacity outside the spots; under the middle of a dim spot about 0.125
    // remains.
    painter.setOpacity(0.25);
    painter.drawImage(QPoint(0, 0), shade);
}

void MVPreferencesGroupedIconView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Hands focus on to the first grid with the original reason, so it can tell Tab from a click.
    // With no groups there is no grid and focus stays here.
    if (MVPreferencesMultipleIconView* first = groupView(0))
        first->setFocus(event->reason());
}

#include "moc_MVPreferencesGroupedIconView.cpp"
