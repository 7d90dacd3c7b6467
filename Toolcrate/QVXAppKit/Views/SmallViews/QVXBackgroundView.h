#pragma once
// A view that fills itself with one colour (white until one is set).
#include <QColor>
#include <QWidget>

class QVXBackgroundView : public QWidget {
    Q_OBJECT
public:
    explicit QVXBackgroundView(QWidget* parent = nullptr);

    // An invalid colour means none: the view is white.
    QColor backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(const QColor& color);

    bool isOpaque() const { return true; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor mBackgroundColor;
};
