#pragma once
// Helpers shared by the source-list tests: solid images, looking for colours in a drawing,
// window activation and mouse events delivered straight to a widget.
#include <QColor>
#include <QEvent>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <functional>

class QWidget;

namespace sourcelisttest {

QImage SolidImage(int width, int height, const QColor& color);

// Whether the two colours differ by at most `tolerance` in each component.
bool Near(const QColor& a, const QColor& b, int tolerance = 2);

// The smallest rectangle holding every pixel of `image` (inside `area`, when given) that
// satisfies `test`; empty when none does.
QRect BoundsOf(const QImage& image, const std::function<bool(const QColor&)>& test, QRect area = {});

// Shows `window`, makes it the active window and waits until the window system says so.
bool ShowActive(QWidget* window);

// Sends a mouse event of `type` at `position` (in `widget`'s coordinates) to `widget`.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint position, Qt::MouseButton button,
               Qt::MouseButtons buttons);

}  // namespace sourcelisttest
