#pragma once
// A split view whose divider thickness can be set. Zero (the value after creation) and
// negative values stand for the style's own thickness.
#include <QSplitter>

class QVXSplitView : public QSplitter {
    Q_OBJECT
public:
    explicit QVXSplitView(QWidget* parent = nullptr);
    explicit QVXSplitView(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Stores a changed value and lays the subviews out again with the new thickness.
    void setDividerThickness(double thickness);
    // The stored thickness when it is above 0, else the style's.
    virtual double dividerThickness() const;

protected:
    // Applies dividerThickness() to the dividers; subclasses whose thickness changes call it.
    void layOutDividers();

private:
    double m_dividerThickness = 0.0;
};
