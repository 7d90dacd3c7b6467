#include "Views/QVXFrameworkImages.h"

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

}  // namespace QVX
