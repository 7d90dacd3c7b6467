#pragma once
// Small helpers the source-list classes share. The greys, the scaled image and the named image
// stand in for additions that belong with the framework's image and colour classes and may
// move there.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>

class QAbstractItemModel;

namespace QVX::SourceListSupport {

// The desktop's named greys: dark gray is one third white, light gray two thirds.
QColor DarkGray();
QColor LightGray();

// A copy of `image` drawn at `size` (smoothly resampled); null for a null image or an empty
// size.
QImage ScaledImage(const QImage& image, const QSizeF& size);

// An image by name as the program looks it up: among the main bundle's resources first, then
// in the framework's own artwork. Null when neither has it.
QImage NamedImage(const QString& name);

// The role under which `model` answers `key` (a name of its roleNames()), else `fallback`.
int RoleForKey(const QAbstractItemModel* model, const QByteArray& key, int fallback);

}  // namespace QVX::SourceListSupport
