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

// An image file read as QImage(path) reads it. A PNG file, the format of the images the program
// and the framework carry, is read by the decoder built into Qt without asking each image-format
// plug-in first: that question loads every plug-in and the libraries behind it, which would cost
// each start-up several milliseconds for images that need none of them.
QImage ReadImageFile(const QString& path);

// An image by name as the program looks it up: among the main bundle's resources first, then
// in the framework's own artwork. Null when neither has it.
QImage NamedImage(const QString& name);

}  // namespace QVX
