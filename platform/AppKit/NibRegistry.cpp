#include "AppKit/NibRegistry.h"

#include "AppKit/Exceptions.h"

#include <QHash>

namespace AppKit {
namespace {

QHash<QString, NibBuilder>& builders()
{
    static QHash<QString, NibBuilder> table;
    return table;
}

}  // namespace

void RegisterNib(const QString& name, NibBuilder builder)
{
    builders().insert(name, std::move(builder));
}

bool HasNib(const QString& name)
{
    return builders().contains(name);
}

QWidget* LoadNib(const QString& name, QObject* owner)
{
    auto it = builders().constFind(name);
    QWidget* top = it == builders().constEnd() ? nullptr : (*it)(owner);
    if (!top)
        throw Exception(InternalInconsistencyException, QStringLiteral("Unable to load nib %1").arg(name));
    return top;
}

}  // namespace AppKit
