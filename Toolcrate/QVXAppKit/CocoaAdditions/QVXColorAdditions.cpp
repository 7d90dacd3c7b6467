#include "CocoaAdditions/QVXColorAdditions.h"

#include <algorithm>

namespace QVX {

QColor DarkGrayColor()
{
    return QColor::fromRgbF(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f);
}

QColor LightGrayColor()
{
    return QColor::fromRgbF(2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f);
}

QColor LightenedColor(const QColor& color)
{
    const QColor hsv = color.toHsv();
    return QColor::fromHsvF(hsv.hsvHueF(), std::max(hsv.hsvSaturationF() - 0.12f, 0.0f),
                            std::min(hsv.valueF() + 0.3f, 1.0f), hsv.alphaF());
}

QColor DarkenedColor(const QColor& color)
{
    const QColor hsv = color.toHsv();
    const float saturation = hsv.hsvSaturationF();
    return QColor::fromHsvF(hsv.hsvHueF(), saturation > 0.04f ? std::min(saturation + 0.12f, 1.0f) : 0.0f,
                            std::max(hsv.valueF() - 0.045f, 0.0f), hsv.alphaF());
}

QColor ContrastingLabelColor(const QColor& color)
{
    if (!color.isValid())
        return Qt::black;
    const QColor rgb = color.toRgb();
    const float mean = (rgb.redF() + rgb.greenF() + rgb.blueF()) / 3.0f;
    return mean >= 0.5f ? QColor(Qt::black) : QColor(Qt::white);
}

QColor ContrastingChangedColor(const QColor& color)
{
    if (!color.isValid())
        return Qt::red;
    const QColor rgb = color.toRgb();
    return rgb.redF() > rgb.greenF() && rgb.redF() > rgb.blueF() ? QColor(Qt::yellow) : QColor(Qt::red);
}

}  // namespace QVX
