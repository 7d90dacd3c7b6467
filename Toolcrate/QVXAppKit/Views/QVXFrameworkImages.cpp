#include "Views/QVXFrameworkImages.h"

#include "Foundation/Bundle.h"

#include <QFile>
#include <QImageReader>

namespace QVX {
namespace {

QString resourcePath(const QString& name)
{
    for (const char* suffix : {".png", ".svg"}) {
        const QString path = QStringLiteral(":/QVXAppKit/images/") + name + QLatin1String(suffix);
        if (QFile::exists(path))
            return path;
    }
    return {};
}

}  // namespace

QImage ReadImageFile(const QString& path)
{
    if (path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        QImageReader reader(path, "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            return image;
        // Not PNG inside after all: the plug-ins may know it.
    }
    return QImage(path);
}

QImage FrameworkImage(const QString& name)
{
    const QString path = resourcePath(name);
    return path.isEmpty() ? QImage() : ReadImageFile(path);
}

QIcon FrameworkIcon(const QString& name)
{
    const QString path = resourcePath(name);
    if (path.isEmpty())
        return QIcon();
    // SVG artwork stays an icon of its own, drawn afresh at each size.
    if (!path.endsWith(QLatin1String(".png")))
        return QIcon(path);
    const QImage image = ReadImageFile(path);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

QImage NamedImage(const QString& name)
{
    if (name.isEmpty())
        return {};
    if (const auto bundle = Foundation::Bundle::MainBundle()) {
        const QString path = bundle->PathForImageResource(name);
        if (!path.isEmpty()) {
            const QImage image = ReadImageFile(path);
            if (!image.isNull())
                return image;
        }
    }
    return FrameworkImage(name);
}

}  // namespace QVX
