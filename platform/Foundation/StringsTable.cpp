#include "Foundation/StringsTable.h"

#include "CarbonCore/HexDigits.h"
#include "CarbonCore/MacErrors.h"
#include "Files/BundleFiles.h"
#include "Foundation/PropertyList.h"
#include "Foundation/PropertyListChecks.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QVariant>

namespace Foundation {

namespace {

// Reads the old-style text form into `entries`, stopping at the first fault.
class StringsTextParser {
public:
    explicit StringsTextParser(const QString& text)
        : m_p(text.constData()), m_end(text.constData() + text.size())
    {
    }

    bool Parse(QHash<QString, QString>& entries, StringsTableError& error)
    {
        for (;;) {
            if (!SkipSpaceAndComments())
                return Fail(error);
            if (m_p == m_end)
                return true;
            QString key;
            if (!ReadString(key, "a key"))
                return Fail(error);
            if (!SkipSpaceAndComments())
                return Fail(error);
            QString value;
            if (m_p < m_end && *m_p == u';') {
                value = key;  // "Key"; stands for "Key" = "Key";
            } else if (m_p < m_end && *m_p == u'=') {
                ++m_p;
                if (!SkipSpaceAndComments() || !ReadString(value, "a value")
                    || !SkipSpaceAndComments())
                    return Fail(error);
                if (m_p == m_end || *m_p != u';')
                    return Expected("';' after the value", error);
            } else {
                return Expected("'=' or ';' after the key", error);
            }
            ++m_p;
            entries.insert(key, value);
        }
    }

private:
    bool Fail(StringsTableError& error)
    {
        error.line = m_faultLine ? m_faultLine : m_line;
        error.reason = m_reason;
        return false;
    }

    bool Expected(const char* what, StringsTableError& error)
    {
        m_reason = m_p == m_end ? QStringLiteral("unexpected end of text, expected %1").arg(QLatin1String(what))
                                : QStringLiteral("expected %1").arg(QLatin1String(what));
        return Fail(error);
    }

    // Steps over one character, counting lines ("\r\n", "\n" and a lone "\r" each end one).
    QChar Take()
    {
        const QChar c = *m_p++;
        if (c == u'\n' || (c == u'\r' && (m_p == m_end || *m_p != u'\n')))
            ++m_line;
        return c;
    }

    bool SkipSpaceAndComments()
    {
        while (m_p < m_end) {
            if (m_p->isSpace()) {
                Take();
            } else if (*m_p == u'/' && m_p + 1 < m_end && m_p[1] == u'/') {
                while (m_p < m_end && *m_p != u'\n' && *m_p != u'\r')
                    ++m_p;
            } else if (*m_p == u'/' && m_p + 1 < m_end && m_p[1] == u'*') {
                const int startLine = m_line;
                m_p += 2;
                for (;;) {
                    if (m_p == m_end) {
                        m_faultLine = startLine;
                        m_reason = QStringLiteral("comment never closed");
                        return false;
                    }
                    if (*m_p == u'*' && m_p + 1 < m_end && m_p[1] == u'/') {
                        m_p += 2;
                        break;
                    }
                    Take();
                }
            } else {
                return true;
            }
        }
        return true;
    }

    static bool IsTokenCharacter(QChar c)
    {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
               || u == u'_' || u == u'$' || u == u'+' || u == u'/' || u == u':' || u == u'.'
               || u == u'-';
    }

    bool ReadString(QString& out, const char* what)
    {
        if (m_p < m_end && (*m_p == u'"' || *m_p == u'\''))
            return ReadQuoted(out);
        const QChar* start = m_p;
        while (m_p < m_end && IsTokenCharacter(*m_p))
            ++m_p;
        if (m_p == start) {
            m_reason = m_p == m_end ? QStringLiteral("unexpected end of text, expected %1").arg(QLatin1String(what))
                                    : QStringLiteral("expected %1, found '%2'").arg(QLatin1String(what), QString(*m_p));
            return false;
        }
        out = QString(start, m_p - start);
        return true;
    }

    bool ReadQuoted(QString& out)
    {
        const QChar quote = *m_p++;
        const int startLine = m_line;
        out.clear();
        while (m_p < m_end && *m_p != quote) {
            if (*m_p != u'\\') {
                out.append(Take());
                continue;
            }
            ++m_p;
            if (m_p == m_end)
                break;
            out.append(Escape());
        }
        if (m_p == m_end) {
            m_faultLine = startLine;
            m_reason = QStringLiteral("quoted string never closed");
            return false;
        }
        ++m_p;
        return true;
    }

    // The character an escape (after its backslash) stands for.
    QChar Escape()
    {
        const QChar c = Take();
        switch (c.unicode()) {
        case u'a': return QChar(0x07);
        case u'b': return QChar(0x08);
        case u'f': return QChar(0x0C);
        case u'n': return QChar(0x0A);
        case u'r': return QChar(0x0D);
        case u't': return QChar(0x09);
        case u'v': return QChar(0x0B);
        case u'U':
        case u'u': {
            // Up to four hex digits: one UTF-16 unit. Pairs of them make surrogate pairs.
            char16_t unit = 0;
            int digits = 0;
            while (digits < 4 && m_p < m_end && HexDigitValue(m_p->unicode()) >= 0) {
                unit = char16_t(unit * 16 + HexDigitValue((m_p++)->unicode()));
                ++digits;
            }
            return digits ? QChar(unit) : c;
        }
        default:
            if (c >= u'0' && c <= u'7') {
                // Up to three octal digits: a byte, taken as Latin-1.
                int value = c.unicode() - u'0';
                for (int digits = 1; digits < 3 && m_p < m_end && *m_p >= u'0' && *m_p <= u'7'; ++digits)
                    value = value * 8 + (m_p++->unicode() - u'0');
                return QChar(char16_t(value & 0xFF));
            }
            return c;  // \" \' \\ and any other character stand for themselves
        }
    }

    const QChar* m_p;
    const QChar* const m_end;
    int m_line = 1;
    int m_faultLine = 0;  // where the construct that failed began, when that is more useful
    QString m_reason;
};

enum class Encoding { UTF8, UTF16LE, UTF16BE };

// Sniffs the encoding and strips a byte-order mark. Without a mark, a NUL in one of the first
// two bytes but not the other betrays UTF-16 (UTF-8 text never holds NULs).
Encoding SniffEncoding(QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE")) {
        bytes.remove(0, 2);
        return Encoding::UTF16LE;
    }
    if (bytes.startsWith("\xFE\xFF")) {
        bytes.remove(0, 2);
        return Encoding::UTF16BE;
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
        return Encoding::UTF8;
    }
    if (bytes.size() >= 2 && (bytes[0] == '\0') != (bytes[1] == '\0'))
        return bytes[0] == '\0' ? Encoding::UTF16BE : Encoding::UTF16LE;
    return Encoding::UTF8;
}

int LineOfOffset(const QString& text, qsizetype offset)
{
    return 1 + int(QStringView(text).left(offset).count(u'\n'));
}

bool Decode(QByteArray bytes, Encoding encoding, QString& text, StringsTableError& error)
{
    const QStringDecoder::Encoding qtEncoding = encoding == Encoding::UTF8      ? QStringDecoder::Utf8
                                                : encoding == Encoding::UTF16LE ? QStringDecoder::Utf16LE
                                                                                : QStringDecoder::Utf16BE;
    if (encoding != Encoding::UTF8 && bytes.size() % 2 != 0) {
        bytes.chop(1);
        const QString readable = QStringDecoder(qtEncoding).decode(bytes);
        error.line = LineOfOffset(readable, readable.size());
        error.reason = QStringLiteral("UTF-16 text with an odd number of bytes");
        return false;
    }
    QStringDecoder decoder(qtEncoding, QStringDecoder::Flag::Stateless);
    text = decoder.decode(bytes);
    if (!decoder.hasError())
        return true;
    // The first replacement character marks where the bytes went wrong.
    const qsizetype bad = text.indexOf(QChar(QChar::ReplacementCharacter));
    error.line = LineOfOffset(text, bad < 0 ? text.size() : bad);
    error.reason = encoding == Encoding::UTF8 ? QStringLiteral("malformed UTF-8")
                                              : QStringLiteral("malformed UTF-16");
    text.clear();
    return false;
}

bool ReadPropertyListTable(const QByteArray& bytes, QHash<QString, QString>& entries, StringsTableError& error)
{
    QVariant value;
    if (ReadPropertyList(bytes, value) != noErr) {
        error.reason = QStringLiteral("malformed property list");
        return false;
    }
    if (value.typeId() != QMetaType::QVariantMap) {
        error.reason = QStringLiteral("property list is not a dictionary");
        return false;
    }
    const QVariantMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // Only strings can be looked up as text.
        if (it.value().typeId() == QMetaType::QString)
            entries.insert(it.key(), it.value().toString());
    }
    return true;
}

}  // namespace

OSStatus StringsTable::Read(const QByteArray& input, StringsTableError* error)
{
    m_entries.clear();
    StringsTableError fault;
    QHash<QString, QString> entries;
    bool ok;
    if (std::size_t(input.size()) > PropertyListChecks::kMaxBytes) {
        fault.reason = QStringLiteral("table too large");
        ok = false;
    } else if (input.startsWith("bplist")) {
        ok = ReadPropertyListTable(input, entries, fault);
    } else {
        QByteArray bytes = input;
        const Encoding encoding = SniffEncoding(bytes);
        QString text;
        ok = Decode(std::move(bytes), encoding, text, fault);
        if (ok && QStringView(text).trimmed().startsWith(u'<'))
            ok = ReadPropertyListTable(text.toUtf8(), entries, fault);
        else if (ok)
            ok = StringsTextParser(text).Parse(entries, fault);
    }
    if (!ok) {
        if (error)
            *error = fault;
        return coreFoundationUnknownErr;
    }
    m_entries = std::move(entries);
    return noErr;
}

OSStatus StringsTable::ReadFile(const QString& path, StringsTableError* error)
{
    m_entries.clear();
    std::string bytes;
    switch (const OSErr status =
                Files::ReadRegularFile(QFile::encodeName(path).toStdString(), PropertyListChecks::kMaxBytes, bytes)) {
    case noErr:
        return Read(QByteArray::fromStdString(bytes), error);
    case notAFileErr:  // a folder, FIFO or device holds no table
        return fnfErr;
    case fsDataTooBigErr:
        if (error)
            *error = {0, QStringLiteral("table too large")};
        return coreFoundationUnknownErr;
    default:
        return status;
    }
}

QString StringsTable::Lookup(const QString& key, const QString& defaultValue) const
{
    const auto it = m_entries.constFind(key);
    if (it != m_entries.cend())
        return *it;
    return defaultValue.isEmpty() ? key : defaultValue;
}

}  // namespace Foundation
