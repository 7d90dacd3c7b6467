#pragma once
// The class diagram of a dictionary: a tree of boxes growing to the right from a root class.
// Each box's children are the classes of its elements, inherited ones included (containment),
// or its subclasses (inheritance). Boxes open and close with the expander in each box; a click
// on a box selects its class and reports it. The scroll view holds the diagram and, left of
// its horizontal scroll bar, the menu that picks the root class.
//
// Nodes are made one level at a time as boxes open, so a containment cycle costs nothing until
// the user follows it. Box and subtree frames are cached per node; opening or closing a box
// recomputes that node and its ancestors only.
#include "dictionary/Dictionary.h"
#include "dictionary/SDEFEntries.h"

#include <QComboBox>
#include <QLineF>
#include <QPointer>
#include <QRectF>
#include <QScrollArea>
#include <QWidget>
#include <memory>
#include <vector>

class DictionaryDiagramView;
class QVXNavigationBar;

class DictionaryDiagramNode {
public:
    using ClassEntry = SDEFDictionary::ClassEntry;

    DictionaryDiagramNode(ClassEntry* classEntry, DictionaryDiagramView* view, DictionaryDiagramNode* parent);

    ClassEntry* classEntry() const { return mClassEntry; }
    DictionaryDiagramView* view() const { return mView; }
    DictionaryDiagramNode* parent() const { return mParent; }
    bool expanded() const { return mSubitems != nullptr; }
    const std::vector<std::unique_ptr<DictionaryDiagramNode>>* subitems() const { return mSubitems.get(); }
    bool isSelected() const;
    bool isExpandable() const;
    void setExpanded(bool expanded);

    // The box (origin 0,0), the subtree, a child's subtree in view coordinates, the box in
    // view coordinates.
    QRectF frame();
    QRectF totalFrame();
    QRectF frameForSubNode(const DictionaryDiagramNode* child);
    QRectF nodeRect();
    void invalidateCachedFrames();

    // The node under `point` in the subtree drawn at `origin`; `expanderHit` tells whether the
    // point is on that node's expander.
    DictionaryDiagramNode* findNodeHit(const QPointF& point, const QPointF& origin, bool* expanderHit);
    void drawAt(QPainter& painter, const QPointF& origin, const QRectF& area);

    // The connector lines of a box with children: from the box to its right edge, down the
    // children's column, and across to each child.
    static std::vector<QLineF> ConnectorLines(const QRectF& box, const QPointF& origin, qreal subtreeHeight,
                                              const std::vector<qreal>& childHeights);
    // The body of a box: rounded, a shadow on its lower half, a gradient from the colour at the
    // bottom to a lighter tone at the top.
    static void DrawLabel(QPainter& painter, const QRectF& rect, const QColor& color);
    static QFont TextFont();

private:
    QRectF boxAt(const QPointF& origin);

    ClassEntry* mClassEntry;
    DictionaryDiagramView* mView;
    DictionaryDiagramNode* mParent;
    std::unique_ptr<std::vector<std::unique_ptr<DictionaryDiagramNode>>> mSubitems;
    QRectF mFrame;
    QRectF mTotalFrame;
    QSizeF mSize;
};

class DictionaryDiagramView : public QWidget {
    Q_OBJECT
public:
    using ClassEntry = SDEFDictionary::ClassEntry;

    explicit DictionaryDiagramView(QWidget* parent = nullptr);
    ~DictionaryDiagramView() override;

    SDEFDictionary* model() const { return mModel; }
    // Shows the dictionary with its application class as the root, opened one level.
    void setModel(SDEFDictionary* dictionary);
    ClassEntry* rootClass() const { return mRootClass; }
    void setRootClass(ClassEntry* classEntry);
    DictionaryDiagramNode* rootNode() const { return mRootProxy.get(); }
    ClassEntry* selectedClass() const { return mSelectedClass; }
    // Selects without a report.
    void selectClass(ClassEntry* classEntry);
    bool showContainment() const { return mShowContainment; }
    void setShowContainment(bool containment);
    DictionaryDiagramNode* pressedNode() const { return mPressedNode; }
    bool isPressInNode() const { return mPressInNode; }

    // Called by the root node when its frames change.
    void rootFramesChanged();

signals:
    // A click selected a class, or none on empty space.
    void classClicked(SDEFDictionary::ClassEntry* classEntry);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    DictionaryDiagramNode* hitTest(const QPointF& point, bool* expanderHit) const;

    SDEFDictionary* mModel = nullptr;
    ClassEntry* mRootClass = nullptr;
    ClassEntry* mSelectedClass = nullptr;
    std::unique_ptr<DictionaryDiagramNode> mRootProxy;
    bool mShowContainment = true;
    DictionaryDiagramNode* mPressedNode = nullptr;
    bool mPressInNode = false;
};

// The viewport: the tiled background behind the diagram.
class DictionaryDiagramScrollClipView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class DictionaryDiagramScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit DictionaryDiagramScrollView(QWidget* parent = nullptr);

    DictionaryDiagramView* diagramView() const { return mDiagram; }
    QComboBox* rootMenu() const { return mRootMenu; }
    void setModel(SDEFDictionary* dictionary);
    SDEFDictionary* model() const { return mDiagram->model(); }
    void setRootClass(SDEFDictionary::ClassEntry* classEntry);
    void setShowContainment(bool containment) { mDiagram->setShowContainment(containment); }
    bool showContainment() const { return mDiagram->showContainment(); }
    void populateRootMenu();

public slots:
    void rootMenuChanged();

private:
    QPointer<DictionaryDiagramView> mDiagram;
    QPointer<QVXNavigationBar> mRootNavBar;
    QPointer<QComboBox> mRootMenu;
};
