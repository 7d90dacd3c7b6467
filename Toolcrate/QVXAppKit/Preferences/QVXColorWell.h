#pragma once
// A colour well: a button that shows a colour. Clicking it makes it the active well and
// brings up the application's shared colour panel; while it is active every colour chosen in
// the panel becomes its colour and is announced by colorChanged. One well is active at a
// time; clicking the active well again, or deactivate(), lets the panel go. The active well
// and the panel are the library's, one per process, whichever module shows the wells.
#include <QColor>
#include <QColorDialog>
#include <QPointer>
#include <QPushButton>

class QVXColorWell : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)
public:
    explicit QVXColorWell(QWidget* parent = nullptr);
    ~QVXColorWell() override;

    QColor color() const { return m_color; }
    // Shows `color` without announcing it.
    void setColor(const QColor& color);

    bool isActive() const;
    void activate();
    void deactivate();

    // The one colour panel of the application, made on first use (never a native dialog, so
    // it behaves alike everywhere).
    static QColorDialog* sharedColorPanel();
    static QVXColorWell* activeWell();

signals:
    // The user chose a colour for this well in the shared panel.
    void colorChanged(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void panelColorChanged(const QColor& color);

    QColor m_color = Qt::black;
};
