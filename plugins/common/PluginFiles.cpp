#include "common/PluginFiles.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TextEncodings.h"
#include "Files/BundleFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace ScriptPlugins {

ReadResult ReadRegularFile(const QString& path, QByteArray& out, qint64 limit)
{
    out.clear();
    std::string bytes;
    switch (Files::ReadRegularFile(QFile::encodeName(path).toStdString(), std::uint64_t(std::max<qint64>(limit, 0)), bytes)) {
    case noErr:
        out = QByteArray::fromStdString(bytes);
        return ReadResult::Read;
    case fnfErr:
        return ReadResult::Missing;
    case notAFileErr:
        return ReadResult::NotRegular;
    case fsDataTooBigErr:
        return ReadResult::TooLarge;
    default:
        return ReadResult::Failed;
    }
}

QString PathInsideBundle(const QString& root, const QString& relative)
{
    if (relative.isEmpty() || QDir::isAbsolutePath(relative))
        return QString();
    const QString path = QDir(root).filePath(relative);
    return Files::LiesInsideBundle(QFile::encodeName(root).toStdString(), QFile::encodeName(path).toStdString())
        ? path
        : QString();
}

QString ResourcesInsideBundle(const QString& root, const QString& resources)
{
    if (resources.isEmpty())
        return QString();
    // A flat bundle's resources are the bundle itself (the same path, as the bundle makes it).
    if (resources == root)
        return resources;
    return PathInsideBundle(root, QDir(root).relativeFilePath(resources)).isEmpty() ? QString() : resources;
}

namespace {

QString Decode(const QByteArray& bytes, TextEncoding encoding, bool externalRepresentation = false)
{
    std::u16string text;
    if (CarbonCore::DecodeText(std::string_view(bytes.constData(), size_t(bytes.size())), encoding, text,
                               externalRepresentation) != noErr)
        return QString();
    return QString::fromStdU16String(text);
}

}  // namespace

QString DecodeText(const QByteArray& bytes, TextEncoding encoding)
{
    return Decode(bytes, encoding);
}

QString DecodeMacRoman(const QByteArray& bytes)
{
    return Decode(bytes, kTextEncodingMacRoman);
}

QString DecodeDefaultText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return Decode(bytes.mid(3), kTextEncodingUTF8);
    if (bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xFF\xFE")) {
        const QString text = Decode(bytes, kTextEncodingUTF16BE, true);
        if (!text.isNull() || bytes.size() == 2)
            return text.isNull() ? QStringLiteral("") : text;
    }
    if (bytes.isEmpty())
        return QStringLiteral("");
    const QString utf8 = Decode(bytes, kTextEncodingUTF8);
    if (!utf8.isNull())
        return utf8;
    return DecodeMacRoman(bytes);
}

}  // namespace ScriptPlugins
