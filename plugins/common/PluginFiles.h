#pragma once
// Careful reads of the files a plug-in is asked about. Any file it is handed is outside
// input: these read it under the rule every reader of a bundle's files keeps
// (Files/BundleFiles.h): only regular files, opened without waiting on a FIFO, up to a size
// limit, and a file inside a bundle only when its real path stays inside that bundle, so a
// bundle with symbolic links cannot pull another file of the user into a preview or the index.

#include "CarbonCore/TextEncodings.h"

#include <QByteArray>
#include <QString>

namespace ScriptPlugins {

inline constexpr qint64 kMaximumFileSize = 32 * 1024 * 1024;

enum class ReadResult { Read, Missing, NotRegular, TooLarge, Failed };

// The whole file, read without following it into anything but a regular file.
ReadResult ReadRegularFile(const QString& path, QByteArray& out, qint64 limit = kMaximumFileSize);

// `relative` under `root` when that item exists and its real path lies inside the real path
// of `root`; empty otherwise.
QString PathInsideBundle(const QString& root, const QString& relative);

// The resources folder `resources` of the bundle at `root` when its real path lies inside the
// bundle (it is the bundle itself for a flat one); empty when a link leads it elsewhere.
QString ResourcesInsideBundle(const QString& root, const QString& resources);

// Text in the usual encodings of a plain-text file: a byte-order mark (UTF-8, UTF-16), else
// UTF-8 when the bytes are valid UTF-8, else Mac OS Roman.
QString DecodeDefaultText(const QByteArray& bytes);
QString DecodeMacRoman(const QByteArray& bytes);
// Bytes in one of the platform's text encodings; null when they are not text in it.
QString DecodeText(const QByteArray& bytes, TextEncoding encoding);

}  // namespace ScriptPlugins
