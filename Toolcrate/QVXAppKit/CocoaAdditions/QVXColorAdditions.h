#pragma once
// The desktop's named greys, and lighter, darker and contrasting colours.

#include <QColor>

namespace QVX {

// The named greys: dark gray is one third white, light gray two thirds.
QColor DarkGrayColor();
QColor LightGrayColor();

// By hue, saturation, brightness and alpha: less saturated (by 0.12) and brighter (by 0.3).
QColor LightenedColor(const QColor& color);
// More saturated (by 0.12; a nearly grey colour becomes grey) and a little darker (by 0.045).
QColor DarkenedColor(const QColor& color);
// Black on a colour whose mean of red, green and blue is at least one half, else white;
// black for an invalid colour.
QColor ContrastingLabelColor(const QColor& color);
// The colour in which changed values stand out on this one: yellow on reddish colours, else
// red.
QColor ContrastingChangedColor(const QColor& color);

}  // namespace QVX
