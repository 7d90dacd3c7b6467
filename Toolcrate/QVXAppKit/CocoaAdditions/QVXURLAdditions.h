#pragma once
// Additions to URLs.

#include <QString>
#include <QUrl>

namespace QVX {

// The content type Launch Services reports for the file the URL names; a null string when
// the URL names no existing item or its type cannot be read.
QString UniformTypeIdentifier(const QUrl& url);

}  // namespace QVX
