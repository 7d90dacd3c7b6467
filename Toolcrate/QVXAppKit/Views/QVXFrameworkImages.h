#pragma once
// The framework's own artwork, looked up by name. Each family of views carries its images as
// Qt resources under ":/QVXAppKit/images/"; a name is looked up there as PNG, then SVG.
#include <QIcon>
#include <QImage>
#include <QString>

namespace QVX {

// The named image of the framework; a null image when there is none.
QImage FrameworkImage(const QString& name);
// The same as an icon (SVG artwork scales cleanly).
QIcon FrameworkIcon(const QString& name);

// An image by name as the program looks it up: among the main bundle's resources first, then
// in the framework's own artwork. Null when neither has it.
QImage NamedImage(const QString& name);

}  // namespace QVX
