#include "Foundation/SequentialArchive.h"

#include "CarbonCore/MacErrors.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstring>
#include <limits>

namespace Foundation {

namespace {

constexpr char kMagic[4] = {'T', 'L', 's', 'a'};
constexpr quint8 kVersion = 1;

void PutUInt32(QByteArray& out, quint32 value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

void PutUInt64(QByteArray& out, quint64 value)
{
    PutUInt32(out, quint32(value >> 32));
    PutUInt32(out, quint32(value));
}

bool PutBytes(QByteArray& out, char tag, const QByteArray& bytes)
{
    if (quint64(bytes.size()) > std::numeric_limits<quint32>::max())
        return false;
    out.append(tag);
    PutUInt32(out, quint32(bytes.size()));
    out.append(bytes);
    return true;
}

bool Write(const QVariant& value, QByteArray& out, int depth)
{
    if (depth > 256)
        return false;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        out.append('N');
        return true;
    case QMetaType::Bool:
        out.append(value.toBool() ? 'T' : 'F');
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        out.append('i');
        PutUInt64(out, quint64(value.toLongLong()));
        return true;
    case QMetaType::ULongLong:
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return false;
        out.append('i');
        PutUInt64(out, value.toULongLong());
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double real = value.toDouble();
        quint64 bits;
        std::memcpy(&bits, &real, sizeof bits);
        out.append('r');
        PutUInt64(out, bits);
        return true;
    }
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            return false;
        out.append('d');
        PutUInt64(out, quint64(date.toMSecsSinceEpoch()));
        return true;
    }
    case QMetaType::QString:
        return PutBytes(out, 's', value.toString().toUtf8());
    case QMetaType::QByteArray:
        return PutBytes(out, 'x', value.toByteArray());
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list = value.toList();
        out.append('a');
        PutUInt32(out, quint32(list.size()));
        for (const QVariant& item : list)
            if (!Write(item, out, depth + 1))
                return false;
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        out.append('D');
        PutUInt32(out, quint32(map.size()));
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (!PutBytes(out, 's', it.key().toUtf8()) || !Write(it.value(), out, depth + 1))
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

class Reader {
public:
    Reader(const QByteArray& bytes, const SequentialArchiveLimits& limits) : m_bytes(bytes), m_limits(limits) {}

    bool ReadHeader()
    {
        if (m_bytes.size() < 5 || std::memcmp(m_bytes.constData(), kMagic, 4) != 0 || quint8(m_bytes[4]) != kVersion)
            return false;
        m_at = 5;
        return true;
    }

    bool ReadValue(QVariant& out, int depth)
    {
        if (depth > m_limits.maximumDepth)
            return false;
        char tag;
        if (!Take(tag))
            return false;
        switch (tag) {
        case 'N':
            out = QVariant();
            return true;
        case 'T':
        case 'F':
            out = QVariant(tag == 'T');
            return true;
        case 'i': {
            quint64 value;
            if (!Take64(value))
                return false;
            out = QVariant(qlonglong(value));
            return true;
        }
        case 'r': {
            quint64 bits;
            if (!Take64(bits))
                return false;
            double real;
            std::memcpy(&real, &bits, sizeof real);
            out = QVariant(real);
            return true;
        }
        case 'd': {
            quint64 value;
            if (!Take64(value))
                return false;
            const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(value), Qt::UTC);
            if (!date.isValid())
                return false;
            out = QVariant(date);
            return true;
        }
        case 's': {
            QByteArray bytes;
            if (!TakeBytes(bytes))
                return false;
            out = QVariant(QString::fromUtf8(bytes));
            return true;
        }
        case 'x': {
            QByteArray bytes;
            if (!TakeBytes(bytes))
                return false;
            out = QVariant(bytes);
            return true;
        }
        case 'a': {
            quint32 count;
            // Every value takes at least one byte, so a count beyond the bytes left is a lie.
            if (!Take32(count) || count > quint64(m_bytes.size() - m_at))
                return false;
            QVariantList list;
            list.reserve(qsizetype(count));
            for (quint32 i = 0; i < count; ++i) {
                QVariant item;
                if (!ReadValue(item, depth + 1))
                    return false;
                list.append(item);
            }
            out = QVariant(list);
            return true;
        }
        case 'D': {
            quint32 count;
            if (!Take32(count) || count > quint64(m_bytes.size() - m_at) / 2)
                return false;
            QVariantMap map;
            for (quint32 i = 0; i < count; ++i) {
                char keyTag;
                QByteArray key;
                QVariant item;
                if (!Take(keyTag) || keyTag != 's' || !TakeBytes(key) || !ReadValue(item, depth + 1))
                    return false;
                map.insert(QString::fromUtf8(key), item);
            }
            out = QVariant(map);
            return true;
        }
        default:
            return false;
        }
    }

    bool AtEnd() const { return m_at == m_bytes.size(); }

private:
    bool Take(char& out)
    {
        if (m_at >= m_bytes.size())
            return false;
        out = m_bytes[m_at++];
        return true;
    }
    bool Take32(quint32& out)
    {
        if (m_bytes.size() - m_at < 4)
            return false;
        const auto* p = reinterpret_cast<const quint8*>(m_bytes.constData() + m_at);
        out = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
        m_at += 4;
        return true;
    }
    bool Take64(quint64& out)
    {
        quint32 high, low;
        if (!Take32(high) || !Take32(low))
            return false;
        out = (quint64(high) << 32) | low;
        return true;
    }
    bool TakeBytes(QByteArray& out)
    {
        quint32 length;
        if (!Take32(length) || quint64(length) > quint64(m_bytes.size() - m_at))
            return false;
        out = m_bytes.mid(m_at, qsizetype(length));
        m_at += qsizetype(length);
        return true;
    }

    const QByteArray& m_bytes;
    const SequentialArchiveLimits& m_limits;
    qsizetype m_at = 0;
};

}  // namespace

OSStatus ArchiveSequentially(const QVariant& value, QByteArray& out)
{
    QByteArray bytes(kMagic, 4);
    bytes.append(char(kVersion));
    if (!Write(value, bytes, 0)) {
        out.clear();
        return paramErr;
    }
    out = bytes;
    return noErr;
}

OSStatus UnarchiveSequentially(const QByteArray& bytes, QVariant& out, const SequentialArchiveLimits& limits)
{
    out = QVariant();
    if (bytes.size() > limits.maximumBytes)
        return coreFoundationUnknownErr;
    Reader reader(bytes, limits);
    QVariant value;
    if (!reader.ReadHeader() || !reader.ReadValue(value, 0) || !reader.AtEnd())
        return coreFoundationUnknownErr;
    out = value;
    return noErr;
}

}  // namespace Foundation
