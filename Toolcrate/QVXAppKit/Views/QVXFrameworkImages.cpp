#include "Views/QVXFrameworkImages.h"

#include "Foundation/Bundle.h"

#include <QFile>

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

QImage FrameworkImage(const QString& name)
{
    const QString path = resourcePath(name);
    return path.isEmpty() ? QImage() : QImage(path);
}

QIcon FrameworkIcon(const QString& name)
{
    const QString path = resourcePath(name);
    return path.isEmpty() ? QIcon() : QIcon(path);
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

}  // namespace QVX
