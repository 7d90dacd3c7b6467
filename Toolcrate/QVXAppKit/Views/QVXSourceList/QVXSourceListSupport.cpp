#include "Views/QVXSourceList/QVXSourceListSupport.h"

#include "Foundation/Bundle.h"
#include "Views/QVXFrameworkImages.h"

#include <QAbstractItemModel>

namespace QVX::SourceListSupport {

QColor DarkGray()
{
    return QColor::fromRgbF(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f);
}

QColor LightGray()
{
    return QColor::fromRgbF(2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f);
}

QImage ScaledImage(const QImage& image, const QSizeF& size)
{
    const QSize pixels = size.toSize();
    if (image.isNull() || pixels.isEmpty())
        return {};
    return image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage NamedImage(const QString& name)
{
    if (name.isEmpty())
        return {};
    if (const auto bundle = Foundation::Bundle::MainBundle()) {
        const QString path = bundle->PathForImageResource(name);
        if (!path.isEmpty()) {
            QImage image(path);
            if (!image.isNull())
                return image;
        }
    }
    return FrameworkImage(name);
}

int RoleForKey(const QAbstractItemModel* model, const QByteArray& key, int fallback)
{
    if (model) {
        const QHash<int, QByteArray> names = model->roleNames();
        for (auto it = names.cbegin(); it != names.cend(); ++it)
            if (it.value() == key)
                return it.key();
    }
    return fallback;
}

}  // namespace QVX::SourceListSupport
