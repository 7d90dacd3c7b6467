/*
 * Shows the classes of a dictionary as a tree of boxes that grows from left to right, linked
 * either by containment or by subclassing. A node owns its child nodes, creates them when it is
 * expanded and drops them when it is collapsed. Either change clears the cached sizes from that
 * node up to the root, and the view then measures the tree again and resizes itself. Sizes are
 * cached without a position: painting and hit testing start at (0, 0) and hand origins down the
 * tree. The scroll view supplies the tiled background and a pop-up that picks the root class.
 */
#include "PellamKit/DictionaryViewer/DictionaryDiagram.h"

#include "Views/QVXNavigationBarView/QVXNavigationBar.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <cmath>
#include <map>

namespace {

using ClassEntry = SDEFDictionary::ClassEntry;

// Layout, hit testing and drawing all take the expander's size from here, so the picture and its
// clickable area change together.
constexpr QSizeF kExpanderSize(11, 11);

// The expander pictures: a right-pointing triangle opens a box, a left-pointing one closes it.
QPixmap ExpanderImage(bool close, bool pressed)
{
    // One slot per combination of direction and pressed state, painted the first time it is asked
    // for.
    static QPixmap images[2][2];
    QPixmap& image = images[close][pressed];
    if (image.isNull()) {
        image = QPixmap(kExpanderSize.toSize());
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(pressed ? QColor(0x30, 0x30, 0x30) : QColor(0xff, 0xff, 0xff, 0xe0));
        painter.drawEllipse(QRectF(0.5, 0.5, 10, 10));
        painter.setBrush(pressed ? QColor(Qt::white) : QColor(0x40, 0x40, 0x40));
        QPolygonF triangle;
        if (close)
            triangle << QPointF(7.5, 2.5) << QPointF(7.5, 8.5) << QPointF(2.8, 5.5);
        else
            triangle << QPointF(3.5, 2.5) << QPointF(3.5, 8.5) << QPointF(8.2, 5.5);
        painter.drawPolygon(triangle);
    }
    return image;
}

QPixmap BackgroundTile()
{
    static QPixmap tile;
    if (tile.isNull()) {
        tile = QPixmap(16, 16);
        tile.fill(QColor(0xf4, 0xf6, 0xf8));
        QPainter painter(&tile);
        painter.setPen(QColor(0xe3, 0xe7, 0xec));
        painter.drawLine(0, 15, 15, 15);
        painter.drawLine(15, 0, 15, 15);
    }
    return tile;
}

// Mixes each channel linearly, alpha included: fraction 0 gives `from` and 1 gives `to`. A channel
// going from 0.5 to 1.0 at 0.6 becomes 0.8.
QColor Blend(const QColor& from, const QColor& to, qreal fraction)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * fraction),
                            float(from.greenF() + (to.greenF() - from.greenF()) * fraction),
                            float(from.blueF() + (to.blueF() - from.blueF()) * fraction),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * fraction));
}

}  // namespace

// --- Nodes ---------------------------------------------------------------------------------------

DictionaryDiagramNode::DictionaryDiagramNode(ClassEntry* classEntry, DictionaryDiagramView* view,
                                             DictionaryDiagramNode* parent)
    : mClassEntry(classEntry), mView(view), mParent(parent)
{
}

// frame() measures with this font and drawAt() paints with it; if the two differed, names would no
// longer fit their boxes.
QFont DictionaryDiagramNode::TextFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(9);
    return font;
}

// Compares classes, not nodes, so a class that appears in several boxes is highlighted in all of
// them.
bool DictionaryDiagramNode::isSelected() const
{
    return mView->selectedClass() != nullptr && mView->selectedClass() == mClassEntry;
}

// Tests the raw element or subclass list, hidden entries included. setExpanded() leaves those out,
// so an expanded node can end up with an empty child list.
bool DictionaryDiagramNode::isExpandable() const
{
    if (mView->showContainment())
        return !mClassEntry->GetAllElements().empty();
    return !mClassEntry->GetSubclassNames().empty();
}

void DictionaryDiagramNode::setExpanded(bool expand)
{
    if (expand == expanded())
        return;
    // Collapsing destroys the whole subtree, so deeper boxes that were open come back closed.
    // Pointers to nodes below this one dangle afterwards; the view must not keep its pressed node
    // among them.
    if (!expand || !isExpandable()) {
        mSubitems.reset();
        invalidateCachedFrames();
        return;
    }
    // Keyed by name, the map both sorts the children and merges duplicates: a class reached
    // through two elements gets one box, and the first entry found is kept.
    std::map<TCLString, ClassEntry*, SDEFDictionary::CaseBlindLess> children;
    SDEFDictionary* dictionary = mView->model();
    if (mView->showContainment()) {
        for (SDEFDictionary::ClassElement* element : mClassEntry->GetAllElements()) {
            if (element->mHidden)
                continue;
            // An element can be visible while its class is hidden or not found, so the class needs
            // its own test.
            ClassEntry* child = element->GetClassEntry();
            if (child && !child->mHidden)
                children.try_emplace(child->mName, child);
        }
    } else if (dictionary) {
        for (const TCLString& name : mClassEntry->GetSubclassNames()) {
            ClassEntry* child = dictionary->FindClassByName(name);
            if (child && !child->mHidden)
                children.try_emplace(child->mName, child);
        }
    }
    mSubitems = std::make_unique<std::vector<std::unique_ptr<DictionaryDiagramNode>>>();
    // Children start out collapsed, so one level is built per expansion. Classes that contain each
    // other therefore cannot cause endless recursion.
    for (const auto& [name, child] : children)
        mSubitems->push_back(std::make_unique<DictionaryDiagramNode>(child, mView, this));
    // Has to follow the filling of the list: the call reaches the view, which measures the tree at
    // once and would otherwise cache sizes that lack the new children.
    invalidateCachedFrames();
}

// The size of the box alone, placed at (0, 0). A null rectangle means "not measured yet", which
// the minimum width of 90 keeps distinct from any real result. It also sets mSize, which drawAt()
// needs to place the text.
QRectF DictionaryDiagramNode::frame()
{
    if (mFrame.isNull()) {
        const QFontMetricsF metrics(TextFont());
        mSize = QSizeF(metrics.horizontalAdvance(QString::fromStdU16String(mClassEntry->mName)), metrics.height());
        // The 38 covers the 18 points left of the text and the margins on its right. A name 60
        // wide with an expander gives 60 + 11 + 38 = 109; one 30 wide without an expander gives 68
        // and is raised to 90.
        const qreal width = std::max(mSize.width() + (isExpandable() ? kExpanderSize.width() : 0) + 38, 90.0);
        const qreal height = std::max(mSize.height(), kExpanderSize.height()) + 8;
        mFrame = QRectF(0, 0, std::ceil(width), std::ceil(height));
    }
    return mFrame;
}

// The space of the node with its open subtree: its own width plus the widest child subtree, and
// the larger of its own height and the children's heights added up. Three closed children 20 high
// beside a box 20 high give a height of 60.
QRectF DictionaryDiagramNode::totalFrame()
{
    if (mTotalFrame.isNull()) {
        qreal height = 0;
        qreal width = 0;
        if (mSubitems) {
            for (const auto& child : *mSubitems) {
                const QRectF total = child->totalFrame();
                height += total.height();
                width = std::max(width, total.width());
            }
        }
        const QRectF box = frame();
        mTotalFrame = QRectF(0, 0, box.width() + width, std::max(height, box.height()));
    }
    return mTotalFrame;
}

// Finds a child's subtree rectangle in view coordinates by climbing to the root for the origin,
// then adding the heights of the siblings before it. Under a root 100 wide, the third of several
// children 20 high starts at (100, 40). The argument must be a direct child of this node; for
// others it asserts, and with assertions off it returns an empty rectangle.
QRectF DictionaryDiagramNode::frameForSubNode(const DictionaryDiagramNode* child)
{
    const QPointF origin = mParent ? mParent->frameForSubNode(this).topLeft() : QPointF(0, 0);
    qreal y = origin.y();
    if (mSubitems) {
        for (const auto& item : *mSubitems) {
            const QRectF total = item->totalFrame();
            if (item.get() == child)
                return QRectF(origin.x() + frame().width(), y, total.width(), total.height());
            y += total.height();
        }
    }
    Q_ASSERT_X(false, "frameForSubNode", "NO");
    return {};
}

// Centres the box vertically within its subtree: a box 20 high in a subtree 60 high starts 20
// below the origin.
QRectF DictionaryDiagramNode::boxAt(const QPointF& origin)
{
    const QRectF box = frame();
    const QRectF total = totalFrame();
    return box.translated(origin.x(), origin.y() + (total.height() - box.height()) * 0.5);
}

QRectF DictionaryDiagramNode::nodeRect()
{
    const QPointF origin = mParent ? mParent->frameForSubNode(this).topLeft() : QPointF(0, 0);
    return boxAt(origin);
}

// Ancestors are cleared too because their totals include this subtree; siblings and descendants
// keep their cached sizes. The climb ends at the root, which has no parent and tells the view.
void DictionaryDiagramNode::invalidateCachedFrames()
{
    mFrame = QRectF();
    mTotalFrame = QRectF();
    if (mParent)
        mParent->invalidateCachedFrames();
    else
        mView->rootFramesChanged();
}

// Returns the node whose box holds the point, with `origin` as the top left of this node's
// subtree. The expander flag is written only when a box is hit, so the caller must preset it.
DictionaryDiagramNode* DictionaryDiagramNode::findNodeHit(const QPointF& point, const QPointF& origin, bool* expanderHit)
{
    const QRectF box = boxAt(origin);
    if (box.contains(point)) {
        if (expanderHit) {
            // The same geometry as in drawAt(), apart from rounding to whole pixels there; change
            // both together. For a box of 109 by 20 at (0, 0) the expander starts at x = 99 - 11 -
            // 4 = 84 and y = 2 + 2.5 = 4.5.
            const QRectF inner = box.adjusted(10, 2, -10, -2);
            const QRectF expander(inner.right() - kExpanderSize.width() - 4,
                                  inner.y() + (inner.height() - kExpanderSize.height()) * 0.5, kExpanderSize.width(),
                                  kExpanderSize.height());
            *expanderHit = isExpandable() && expander.contains(point);
        }
        return this;
    }
    // Children begin at the box's right edge, so a point in the box's own column, above or below
    // the box, hits nothing.
    if (point.x() <= origin.x() + frame().width() || !mSubitems)
        return nullptr;
    qreal y = origin.y();
    for (const auto& child : *mSubitems) {
        const QRectF total = child->totalFrame();
        const QPointF childOrigin(origin.x() + frame().width(), y);
        // Sibling subtrees are stacked without overlap, so the first one holding the point settles
        // the answer, even when that answer is null.
        if (QRectF(childOrigin, total.size()).contains(point))
            return child->findNodeHit(point, childOrigin, expanderHit);
        y += total.height();
    }
    return nullptr;
}

// Builds a stub out of the parent, a vertical line spanning the children's centres, and a stub
// into each child. With a box at (0, 20) of 100 by 20, the origin at (0, 0) and three children 20
// high, the vertical line stands at x = 100.5 from y = 10.5 to 50.5, and the child stubs lie at
// 10.5, 30.5 and 50.5.
std::vector<QLineF> DictionaryDiagramNode::ConnectorLines(const QRectF& box, const QPointF& origin, qreal subtreeHeight,
                                                          const std::vector<qreal>& childHeights)
{
    std::vector<QLineF> lines;
    if (childHeights.empty())
        return lines;
    const QRectF inner = box.adjusted(10, 2, -10, -2);
    const qreal middle = std::floor(box.y() + box.height() * 0.5) + 0.5;
    const qreal edge = box.right() + 0.5;
    lines.emplace_back(inner.right(), middle, edge, middle);
    // A single child is centred at the same height as its parent, so the two stubs meet without a
    // vertical line.
    if (childHeights.size() > 1) {
        lines.emplace_back(edge, std::floor(origin.y() + childHeights.front() * 0.5) + 0.5, edge,
                           std::floor(origin.y() + subtreeHeight - childHeights.back() * 0.5) + 0.5);
    }
    qreal y = origin.y();
    for (const qreal height : childHeights) {
        const qreal c = std::floor(y + height * 0.5) + 0.5;
        // The 10 matches the inset of a child's label within its box, so the stub ends where the
        // label begins.
        lines.emplace_back(box.right(), c, box.right() + 10, c);
        y += height;
    }
    return lines;
}

void DictionaryDiagramNode::DrawLabel(QPainter& painter, const QRectF& rect, const QColor& color)
{
    const QColor base = color.toRgb();
    const QColor light = Blend(base, Qt::white, 0.6);
    const qreal x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    // Half the shorter side as the radius makes the ends fully round.
    const qreal r = w > h ? h * 0.5 : w * 0.5;
    const int n = int(h);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow: the lower half of the rounded box.
    QPainterPath shadow;
    shadow.moveTo(x, y + r);
    shadow.arcTo(QRectF(x, y + h - 2 * r, 2 * r, 2 * r), 180, 90);
    shadow.lineTo(x + w - r, y + h);
    shadow.arcTo(QRectF(x + w - 2 * r, y + h - 2 * r, 2 * r, 2 * r), 270, 90);
    shadow.closeSubpath();
    painter.fillPath(shadow, QColor(0, 0, 0, 77));
    // The body, one line at a time from the base colour at the bottom towards the light one.
    const qreal b = y + h - 1;
    // The body is one pixel shorter than the label, which leaves the bottom edge of the shadow
    // showing beneath it.
    QPainterPath body;
    body.addRoundedRect(QRectF(x, y, w, b - y), r, r);
    body.setFillRule(Qt::OddEvenFill);
    painter.setClipPath(body);
    // Row 0 is the bottom one in the base colour. With 16 rows, row 8 is halfway to the light
    // colour and row 15, at the top, is 15/16 of the way. The clip path trims the rows to the
    // rounded shape.
    for (int i = 0; i < n; ++i)
        painter.fillRect(QRectF(x, b - i, w, 1), Blend(base, light, qreal(i) / n));
    painter.restore();
}

// Paints the node and its open subtree, with `origin` as the subtree's top left. A subtree that
// lies wholly outside `area` is skipped without visiting its children.
void DictionaryDiagramNode::drawAt(QPainter& painter, const QPointF& origin, const QRectF& area)
{
    const QRectF total = totalFrame();
    if (!QRectF(origin, total.size()).intersects(area))
        return;
    const QRectF box = boxAt(origin);
    QRectF inner = box.adjusted(10, 2, -10, -2);
    if (mSubitems && !mSubitems->empty()) {
        std::vector<qreal> heights;
        for (const auto& child : *mSubitems)
            heights.push_back(child->totalFrame().height());
        const std::vector<QLineF> lines = ConnectorLines(box, origin, total.height(), heights);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(QColor(0, 0, 0, 77), 1));
        for (const QLineF& line : lines)
            painter.drawLine(line);
        // The same lines again in black, one pixel higher, so the translucent ones drawn first
        // remain as a shadow below them.
        painter.setPen(QPen(Qt::black, 1));
        for (const QLineF& line : lines)
            painter.drawLine(line.translated(0, -1));
        painter.restore();
    }
    // Whole-pixel rows keep the label's gradient crisp. The connectors above were computed from
    // the unrounded box.
    inner.moveTop(std::floor(inner.y()));
    if (inner.intersects(area)) {
        DrawLabel(painter, inner, isSelected() ? QColor(252, 99, 89) : QColor(194, 138, 217));
        painter.save();
        painter.setFont(TextFont());
        painter.setPen(Qt::black);
        const QFontMetricsF metrics(TextFont());
        // Uses mSize, which boxAt() has filled through frame() by now. drawText() takes the
        // baseline, so the ascent is added to this top when the name is drawn.
        const qreal top = std::floor(box.y() + (box.height() - mSize.height()) * 0.5 - 0.7);
        painter.drawText(QPointF(origin.x() + 18, top + metrics.ascent()), QString::fromStdU16String(mClassEntry->mName));
        painter.restore();
        if (isExpandable()) {
            // The pressed picture shows only while the pointer is still over the expander, as
            // mouseMoveEvent() tracks it.
            const bool pressed = mView->pressedNode() == this && mView->isPressInNode();
            const QPixmap image = ExpanderImage(expanded(), pressed);
            painter.drawPixmap(QPointF(inner.right() - kExpanderSize.width() - 4,
                                       std::floor(inner.y() + (inner.height() - kExpanderSize.height()) * 0.5 - 0.5)),
                               image);
        }
    }
    if (!mSubitems)
        return;
    // Everything below this node starts at childX, so an area that ends to the left of it needs
    // none of the children.
    const qreal childX = origin.x() + frame().width();
    if (origin.y() > area.bottom() || childX > area.right())
        return;
    qreal y = origin.y();
    for (const auto& child : *mSubitems) {
        child->drawAt(painter, QPointF(childX, y), area);
        y += child->totalFrame().height();
        // Children run downwards, so once one ends below the area the rest lie outside it too.
        if (y > area.bottom())
            break;
    }
}

// --- The diagram ---------------------------------------------------------------------------------

DictionaryDiagramView::DictionaryDiagramView(QWidget* parent) : QWidget(parent)
{
    // The boxes are drawn over the scroll view's background tile, which shows between them.
    setAutoFillBackground(false);
}

DictionaryDiagramView::~DictionaryDiagramView() = default;

// The nodes go before the model changes because they point to class entries of the old dictionary.
// The new model must be in place before setRootClass(), whose expansion looks up subclasses
// through it.
void DictionaryDiagramView::setModel(SDEFDictionary* dictionary)
{
    if (dictionary == mModel)
        return;
    mRootProxy.reset();
    mRootClass = nullptr;
    mSelectedClass = nullptr;
    mPressedNode = nullptr;
    mModel = dictionary;
    update();
    setRootClass(dictionary ? dictionary->GetApplicationClass() : nullptr);
}

void DictionaryDiagramView::setRootClass(ClassEntry* classEntry)
{
    if (classEntry == mRootClass)
        return;
    update();
    mPressedNode = nullptr;
    mRootProxy.reset();
    mRootClass = classEntry;
    mSelectedClass = nullptr;
    if (classEntry) {
        // The node must be stored in mRootProxy before it is expanded, since expanding calls back
        // into rootFramesChanged(), which measures mRootProxy.
        mRootProxy = std::make_unique<DictionaryDiagramNode>(classEntry, this, nullptr);
        mRootProxy->setExpanded(true);
        rootFramesChanged();
        // Inside a scroll area the parent is the viewport and the grandparent the scroll area
        // itself; elsewhere the cast gives null and no scrolling happens. The widget already has
        // its new size here, which the scroll range depends on.
        if (auto* scroll = qobject_cast<QScrollArea*>(parentWidget() ? parentWidget()->parentWidget() : nullptr)) {
            const QRectF box = mRootProxy->nodeRect();
            // ensureVisible() takes a point and margins, so the box's centre with half its size
            // brings the whole box into view: 100 by 20 gives margins of 51 and 11.
            scroll->ensureVisible(int(box.center().x()), int(box.center().y()), int(box.width() / 2 + 1),
                                  int(box.height() / 2 + 1));
        }
    }
}

// Changes the highlight without emitting a signal; classClicked comes from mouse presses. The
// whole view is repainted because the class may appear in several boxes.
void DictionaryDiagramView::selectClass(ClassEntry* classEntry)
{
    if (classEntry == mSelectedClass)
        return;
    mSelectedClass = classEntry;
    update();
}

void DictionaryDiagramView::setShowContainment(bool containment)
{
    if (containment == mShowContainment)
        return;
    mShowContainment = containment;
    if (mModel && mRootClass && mRootProxy && mRootProxy->expanded()) {
        // The pressed node may be one of those about to be destroyed. Closing and reopening the
        // root rebuilds its children under the new relation, since expanding an already open node
        // does nothing.
        mPressedNode = nullptr;
        mRootProxy->setExpanded(false);
        mRootProxy->setExpanded(true);
    }
}

void DictionaryDiagramView::rootFramesChanged()
{
    update();
    // Box sizes are rounded up to whole numbers in frame(), so converting their sums to an integer
    // size cuts nothing off.
    if (mRootProxy)
        resize(mRootProxy->totalFrame().size().toSize());
    update();
}

void DictionaryDiagramView::paintEvent(QPaintEvent* event)
{
    if (!mRootProxy)
        return;
    QPainter painter(this);
    mRootProxy->drawAt(painter, QPointF(0, 0), QRectF(event->rect()));
}

DictionaryDiagramNode* DictionaryDiagramView::hitTest(const QPointF& point, bool* expanderHit) const
{
    if (expanderHit)
        *expanderHit = false;
    return mRootProxy ? mRootProxy->findNodeHit(point, QPointF(0, 0), expanderHit) : nullptr;
}

// A press on an expander only arms it, and the release does the toggling. A press elsewhere
// selects at once and reports the class, or null for empty space, even if that class was already
// selected.
void DictionaryDiagramView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    bool onExpander = false;
    DictionaryDiagramNode* hit = hitTest(event->position(), &onExpander);
    if (hit && onExpander) {
        mPressedNode = hit;
        mPressInNode = true;
        update(hit->nodeRect().toAlignedRect());
        return;
    }
    selectClass(hit ? hit->classEntry() : nullptr);
    emit classClicked(hit ? hit->classEntry() : nullptr);
}

void DictionaryDiagramView::mouseMoveEvent(QMouseEvent* event)
{
    if (!mPressedNode)
        return;
    // Only the pressed box's own expander counts: letting go over another box's expander
    // would otherwise toggle the pressed one.
    bool onExpander = false;
    DictionaryDiagramNode* hit = hitTest(event->position(), &onExpander);
    const bool inside = hit == mPressedNode && onExpander;
    if (inside != mPressInNode) {
        mPressInNode = inside;
        update(mPressedNode->nodeRect().toAlignedRect());
    }
}

void DictionaryDiagramView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!mPressedNode)
        return;
    // Updates mPressInNode for the release point. It must run before mPressedNode is cleared,
    // because the handler returns early without a pressed node.
    mouseMoveEvent(event);
    DictionaryDiagramNode* pressed = mPressedNode;
    mPressedNode = nullptr;
    if (mPressInNode) {
        update(pressed->nodeRect().toAlignedRect());
        // Toggling destroys at most the children of this node, so `pressed` itself stays valid.
        pressed->setExpanded(!pressed->expanded());
    }
    mPressInNode = false;
}

// --- The scroll view -----------------------------------------------------------------------------

void DictionaryDiagramScrollClipView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The offset ties the pattern to the viewport's corner, so a partial repaint lines up with its
    // surroundings: one starting at x = 20 begins 4 pixels into a tile.
    painter.drawTiledPixmap(event->rect(), BackgroundTile(), event->rect().topLeft());
}

DictionaryDiagramScrollView::DictionaryDiagramScrollView(QWidget* parent) : QScrollArea(parent)
{
    // Replacing the viewport deletes the old one with its children, so this comes before
    // setWidget() puts the diagram inside it.
    setViewport(new DictionaryDiagramScrollClipView);
    setFrameShape(QFrame::NoFrame);
    // A scroll bar widget is visible only along with its bar, so an always visible bar keeps the
    // root pop-up in reach.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The diagram sets its own size in rootFramesChanged(); the scroll area must not stretch it to
    // the viewport.
    setWidgetResizable(false);
    mDiagram = new DictionaryDiagramView;
    mDiagram->resize(0, 0);
    setWidget(mDiagram);
    // The scroll area gives its widget a filled background; the tile must show through.
    mDiagram->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);

    // The root-class pop-up sits on a navigation bar, beside the horizontal scroll bar.
    mRootNavBar = new QVXNavigationBar;
    auto* layout = new QHBoxLayout(mRootNavBar);
    layout->setContentsMargins(2, 0, 2, 0);
    mRootMenu = new QComboBox(mRootNavBar);
    QFont font = mRootMenu->font();
    font.setPointSizeF(10);
    mRootMenu->setFont(font);
    mRootMenu->setFrame(false);
    layout->addWidget(mRootMenu);
    mRootNavBar->setFixedWidth(150);
    addScrollBarWidget(mRootNavBar, Qt::AlignLeft);
    // `activated` fires for a user's choice but not for setCurrentIndex(), so updating the menu
    // from code does not come back as a root change.
    connect(mRootMenu, &QComboBox::activated, this, &DictionaryDiagramScrollView::rootMenuChanged);
}

void DictionaryDiagramScrollView::setModel(SDEFDictionary* dictionary)
{
    if (dictionary == mDiagram->model())
        return;
    // Comes first because populateRootMenu() reads both the model and the new root class from the
    // diagram.
    mDiagram->setModel(dictionary);
    viewport()->update();
    populateRootMenu();
}

void DictionaryDiagramScrollView::setRootClass(SDEFDictionary::ClassEntry* classEntry)
{
    if (!classEntry)
        return;
    mDiagram->setRootClass(classEntry);
    // Matches the whole title with its exact case. When no title fits, the diagram still changes
    // and the menu keeps its current item.
    const int index = mRootMenu->findText(QString::fromStdU16String(classEntry->mName), Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index >= 0)
        mRootMenu->setCurrentIndex(index);
}

// Lists container classes in containment mode and all class names otherwise, so the content fits
// the mode in force when it is filled. Without a model or a root class the menu stays empty.
void DictionaryDiagramScrollView::populateRootMenu()
{
    mRootMenu->clear();
    SDEFDictionary* dictionary = mDiagram->model();
    if (!dictionary || !mDiagram->rootClass())
        return;
    const SDEFDictionary::NameSet names =
        mDiagram->showContainment() ? dictionary->GetContainerClassNames() : dictionary->GetClassNames();
    // Compared in lower case, so the root is found even when the name set spells it with different
    // capitals.
    const QString root = QString::fromStdU16String(mDiagram->rootClass()->mName).toLower();
    for (const TCLString& name : names) {
        const QString title = QString::fromStdU16String(name);
        mRootMenu->addItem(title);
        if (title.toLower() == root)
            mRootMenu->setCurrentIndex(mRootMenu->count() - 1);
    }
}

void DictionaryDiagramScrollView::rootMenuChanged()
{
    SDEFDictionary* dictionary = mDiagram->model();
    if (!dictionary || mRootMenu->currentIndex() < 0)
        return;
    const auto& classes = dictionary->GetClasses();
    // Menu items carry just a title, so the class is looked up again by name. The diagram is
    // called directly because the menu already shows the choice.
    const auto found = classes.find(mRootMenu->currentText().toStdU16String());
    // A title no class has any more leaves the diagram as it is.
    if (found != classes.end())
        mDiagram->setRootClass(found->second);
}

#include "moc_DictionaryDiagram.cpp"
