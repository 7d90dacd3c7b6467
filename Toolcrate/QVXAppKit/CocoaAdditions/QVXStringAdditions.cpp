#include "CocoaAdditions/QVXStringAdditions.h"

#include "MacToolboxLib/CFileSpec.h"

#include "Files/Aliases.h"
#include "Files/Files.h"
#include "Processes/UniformTypes.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace QVX {
namespace {

const QString kRoot = QStringLiteral("/");
const QString kParent = QStringLiteral("..");

// "~" and "~/..." name the home folder; other uses of "~" are left alone.
QString ExpandTilde(const QString& path)
{
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// The standardised path as components: "~" expanded, empty and "." components dropped, and
// in an absolute path each ".." taken together with the component before it.
QStringList StandardComponents(const QString& path)
{
    const QString expanded = ExpandTilde(path);
    const bool absolute = expanded.startsWith(QLatin1Char('/'));
    QStringList components;
    if (absolute)
        components << kRoot;
    for (const QString& part : expanded.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (absolute && part == kParent) {
            if (components.size() > 1)
                components.removeLast();
            continue;
        }
        components << part;
    }
    return components;
}

// Drops each ".." with the one component before it that is neither the root nor dropped
// already; a ".." right after the root goes alone.
QStringList ResolveParents(const QStringList& components)
{
    QStringList resolved;
    for (const QString& component : components) {
        if (component == kParent) {
            if (resolved.size() > 1)
                resolved.removeLast();
            continue;
        }
        resolved << component;
    }
    return resolved;
}

QString JoinComponents(const QStringList& components)
{
    if (components.isEmpty())
        return QString(QLatin1String(""));
    if (components.front() == kRoot)
        return kRoot + components.mid(1).join(QLatin1Char('/'));
    return components.join(QLatin1Char('/'));
}

bool IsUnreserved(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
        || c == '_' || c == '.' || c == '~';
}

void AppendEscape(QString& out, unsigned char byte)
{
    static const char kHex[] = "0123456789ABCDEF";
    out += QLatin1Char('%');
    out += QLatin1Char(kHex[byte >> 4]);
    out += QLatin1Char(kHex[byte & 0x0F]);
}

// Calls `visit` with each code point; a surrogate without its partner is U+FFFD.
template <typename Visit>
void ForEachCodePoint(const QString& text, Visit visit)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text.at(i).unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            visit(QChar::surrogateToUcs4(unit, text.at(i + 1).unicode()));
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            visit(char32_t(0xFFFD));
        } else {
            visit(char32_t(unit));
        }
    }
}

bool IsParagraphTerminator(QChar c)
{
    return c == QChar(0x0A) || c == QChar(0x0D) || c == QChar(0x2029);
}

}  // namespace

// --- Uniform type identifiers ------------------------------------------------------------------

bool ConformsToUTI(const QString& uti, const QString& otherUTI)
{
    return UTTypeConformsTo(uti, otherUTI);
}

bool EqualToUTI(const QString& uti, const QString& otherUTI)
{
    return UTTypeEqual(uti, otherUTI);
}

// --- Aliases -----------------------------------------------------------------------------------

QString StringByResolvingAliasAtPath(const QString& path)
{
    if (path.isEmpty())
        return path;
    // The item itself, not what a symbolic link at the path leads to: a link is one of the
    // alias files to follow.
    const QByteArray bytes = path.toUtf8();
    FSRef ref{};
    if (FSPathMakeRefWithOptions(reinterpret_cast<const UInt8*>(bytes.constData()),
                                 kFSPathMakeRefDoNotFollowLeafSymlink, &ref, nullptr) != noErr)
        return path;
    Boolean isFolder = false;
    Boolean wasAliased = false;
    if (FSResolveAliasFile(&ref, true, &isFolder, &wasAliased) != noErr || !wasAliased)
        return path;
    try {
        return QString::fromStdString(CFileSpec(ref).GetPath());
    } catch (long) {
        return path;
    }
}

// --- Canonical, absolute and relative paths ----------------------------------------------------

std::optional<QStringList> CanonPathComponents(const QString& path)
{
    const QStringList components = StandardComponents(path);
    if (!components.isEmpty() && components.front() == kRoot)
        return ResolveParents(components);
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    if (error) {
        errno = error.value();
        return std::nullopt;
    }
    return CanonPathComponentsRelativeTo(path, QString::fromStdString(folder.string()));
}

std::optional<QStringList> CanonPathComponentsRelativeTo(const QString& path, const QString& base)
{
    QStringList components = StandardComponents(path);
    // An absolute path is where it is, whatever the base.
    if (components.isEmpty() || components.front() != kRoot)
        components = StandardComponents(base) + components;
    if (components.isEmpty() || components.front() != kRoot)
        return std::nullopt;
    return ResolveParents(components);
}

QString StringByMakingPathAbsoluteWithBase(const QString& path, const QString& base)
{
    if (!base.startsWith(QLatin1Char('/'))) {
        errno = EINVAL;
        return QString();
    }
    const std::optional<QStringList> components = CanonPathComponentsRelativeTo(path, base);
    if (!components)
        return QString();
    return JoinComponents(*components);
}

QString StringByMakingPathRelativeTo(const QString& path, const QString& base)
{
    const std::optional<QStringList> target = CanonPathComponents(path);
    if (!target || target->isEmpty() || target->front() != kRoot)
        return path;
    if (!base.startsWith(QLatin1Char('/'))) {
        errno = EINVAL;
        return QString();
    }
    const std::optional<QStringList> from = CanonPathComponents(base);
    if (!from)
        return QString();
    qsizetype common = 0;
    while (common < target->size() && common < from->size() && target->at(common) == from->at(common))
        ++common;
    // The base names a file: the way up starts from the folder that holds it.
    QString relative;
    for (qsizetype up = from->size() - common - 1; up > 0; --up)
        relative += QLatin1String("../");
    relative += target->mid(common).join(QLatin1Char('/'));
    return relative;
}

// --- Lines and status messages -----------------------------------------------------------------

QString LastLine(const QString& text)
{
    const qsizetype lineFeed = text.lastIndexOf(QChar(0x0A));
    if (lineFeed < 0)
        return text.isNull() ? QString(QLatin1String("")) : text;
    return text.mid(lineFeed + 1);
}

bool EndsWithStatusMessage(const QString& text, const QString& message, const QString& user)
{
    const QString line = LastLine(text);
    return line.endsWith(message) && line.startsWith(user + QLatin1String(": "));
}

// --- URL encodings -----------------------------------------------------------------------------

QString URLEncodingForUTF8Character(char32_t character)
{
    if (character == ' ')
        return QStringLiteral("+");
    if (IsUnreserved(character))
        return QString(QChar(char16_t(character)));
    if ((character >= 0xD800 && character <= 0xDFFF) || character > 0x10FFFF)
        character = 0xFFFD;
    QString out;
    if (character <= 0x7F) {
        AppendEscape(out, static_cast<unsigned char>(character));
    } else if (character <= 0x7FF) {
        AppendEscape(out, static_cast<unsigned char>(0xC0 | (character >> 6)));
        AppendEscape(out, static_cast<unsigned char>(0x80 | (character & 0x3F)));
    } else if (character <= 0xFFFF) {
        AppendEscape(out, static_cast<unsigned char>(0xE0 | (character >> 12)));
        AppendEscape(out, static_cast<unsigned char>(0x80 | ((character >> 6) & 0x3F)));
        AppendEscape(out, static_cast<unsigned char>(0x80 | (character & 0x3F)));
    } else {
        AppendEscape(out, static_cast<unsigned char>(0xF0 | (character >> 18)));
        AppendEscape(out, static_cast<unsigned char>(0x80 | ((character >> 12) & 0x3F)));
        AppendEscape(out, static_cast<unsigned char>(0x80 | ((character >> 6) & 0x3F)));
        AppendEscape(out, static_cast<unsigned char>(0x80 | (character & 0x3F)));
    }
    return out;
}

QString URLEncodedUTF8String(const QString& text)
{
    QString out;
    ForEachCodePoint(text, [&](char32_t c) { out += URLEncodingForUTF8Character(c); });
    return out;
}

QString URLEncodingForISOLatin1Character(unsigned char byte)
{
    if (byte == ' ')
        return QStringLiteral("+");
    if (IsUnreserved(byte))
        return QString(QLatin1Char(char(byte)));
    QString out;
    AppendEscape(out, byte);
    return out;
}

QString URLEncodedISOLatin1String(const QString& text)
{
    QString out;
    ForEachCodePoint(text, [&](char32_t c) {
        out += URLEncodingForISOLatin1Character(c <= 0xFF ? static_cast<unsigned char>(c) : '?');
    });
    return out;
}

QByteArray ISOLatin1EncodedCString(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    ForEachCodePoint(text, [&](char32_t c) { bytes += c <= 0xFF ? char(c) : '?'; });
    return bytes;
}

QString StringWithISOLatin1EncodedCString(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

// --- Small utilities ---------------------------------------------------------------------------

bool IsPublicKey(const QString& text)
{
    return text.startsWith(QLatin1String("-----BEGIN PGP PUBLIC KEY BLOCK-----"));
}

bool IsPing(const QString& text, const QString& name)
{
    return text.endsWith(QLatin1String("pings ") + name);
}

void ReplaceAllOccurancesOf(QString& text, const QString& target, const QString& replacement)
{
    if (target.isEmpty())
        return;
    text.replace(target, replacement, Qt::CaseSensitive);
}

QString StringByReplacingAllOccurancesOf(const QString& text, const QString& target,
                                         const QString& replacement)
{
    QString copy = text;
    ReplaceAllOccurancesOf(copy, target, replacement);
    return copy;
}

QString StringByRemovingQuotesAndSpaces(const QString& text)
{
    QString out;
    bool insideQuotes = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            insideQuotes = !insideQuotes;
        else if (c == QLatin1Char(' ') && insideQuotes)
            out += QLatin1String("&SP&");
        else
            out += c;
    }
    return out;
}

QString StringByRemovingNonAlphaNum(const QString& text)
{
    // Decomposing first leaves the base letter of an accented one behind as ASCII.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    for (const QChar c : decomposed) {
        const char16_t u = c.unicode();
        if (u == '_' || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))
            out += c;
    }
    return out;
}

int CaseAndSpaceInsensitiveCompare(const QString& text, const QString& other)
{
    QString left = text;
    QString right = other;
    left.remove(QLatin1Char(' '));
    right.remove(QLatin1Char(' '));
    const int order = QString::compare(left, right, Qt::CaseInsensitive);
    return (order > 0) - (order < 0);
}

AppKit::TextRange ParagraphContentRangeForRange(const QString& text, AppKit::TextRange range)
{
    const qsizetype size = text.size();
    qsizetype location = std::clamp<qsizetype>(range.location, 0, size);
    const qsizetype end = std::clamp<qsizetype>(range.end(), location, size);
    // The character the range ends on: its last one, or the one at an empty range.
    const qsizetype last = end > location ? end - 1 : location;

    // A CR LF pair is one terminator: starting on its LF starts on the pair.
    if (location > 0 && location < size && text.at(location) == QChar(0x0A) && text.at(location - 1) == QChar(0x0D))
        --location;
    qsizetype start = location;
    while (start > 0 && !IsParagraphTerminator(text.at(start - 1)))
        --start;

    qsizetype contentsEnd = last;
    if (contentsEnd < size && text.at(contentsEnd) == QChar(0x0A) && contentsEnd > start
        && text.at(contentsEnd - 1) == QChar(0x0D))
        --contentsEnd;
    while (contentsEnd < size && !IsParagraphTerminator(text.at(contentsEnd)))
        ++contentsEnd;
    return {start, contentsEnd - start};
}

}  // namespace QVX
