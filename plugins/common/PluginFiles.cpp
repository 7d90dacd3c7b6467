#include "common/PluginFiles.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TextEncodings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ScriptPlugins {

ReadResult ReadRegularFile(const QString& path, QByteArray& out, qint64 limit)
{
    out.clear();
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so that opening a FIFO never waits for a writer.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return ReadResult::Failed;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return ReadResult::NotRegular;
    }
    if (info.st_size > limit) {
        ::close(fd);
        return ReadResult::TooLarge;
    }
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;  // the file shrank meanwhile: keep what is there
        done += got;
    }
    ::close(fd);
    bytes.truncate(done);
    out = bytes;
    return ReadResult::Read;
}

namespace {

// The path with every link resolved; empty when it does not exist.
QByteArray RealPath(const QString& path)
{
    char resolved[PATH_MAX];
    return ::realpath(QFile::encodeName(path).constData(), resolved) ? QByteArray(resolved) : QByteArray();
}

}  // namespace

QString PathInsideBundle(const QString& root, const QString& relative)
{
    const QString path = QDir(root).filePath(relative);
    if (QDir::isAbsolutePath(relative))
        return QString();
    // Usually no step below the root is a link and none goes up: then the item lies inside
    // the root when it exists, and one lstat a step tells so. Anything else is settled by
    // comparing real paths.
    const QStringList steps = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    bool plain = !steps.isEmpty();
    QByteArray walked = QFile::encodeName(QDir(root).absolutePath());
    struct stat info {};
    for (const QString& step : steps) {
        if (step == QLatin1String("..") || step == QLatin1String(".")) {
            plain = false;
            break;
        }
        walked += '/' + QFile::encodeName(step);
        if (::lstat(walked.constData(), &info) != 0)
            return QString();
        if (S_ISLNK(info.st_mode)) {
            plain = false;
            break;
        }
    }
    if (plain)
        return path;
    const QByteArray realRoot = RealPath(root);
    const QByteArray realPath = RealPath(path);
    if (realRoot.isEmpty() || realPath.size() <= realRoot.size() || !realPath.startsWith(realRoot)
        || realPath[realRoot.size()] != '/')
        return QString();
    return path;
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
