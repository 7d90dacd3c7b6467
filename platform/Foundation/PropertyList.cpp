#include "Foundation/PropertyList.h"

#include "CarbonCore/MacErrors.h"
#include "Files/BundleFiles.h"
#include "Foundation/PropertyListChecks.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace Foundation {

namespace {

using namespace PropertyListChecks;

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// libplist hands out strings allocated with malloc.
struct MallocDeleter {
    void operator()(char* p) const { std::free(p); }
};
using MallocString = std::unique_ptr<char, MallocDeleter>;

// The reference date of property-list dates: 2001-01-01 00:00:00 UTC.
const QDateTime& ReferenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

// libplist 2.2 makes some values only through its XML reader: unsigned integers above the
// signed 64-bit range (which it marks as such, so both writers keep them unsigned) and dates
// beyond its 32-bit seconds API.
PlistPtr NodeFromXMLFragment(const QByteArray& element)
{
    const QByteArray xml = "<plist version=\"1.0\">" + element + "</plist>";
    plist_t node = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &node);
    return PlistPtr(node);
}

// ---------------------------------------------------------------------------------------
// Reading

bool ToVariant(plist_t node, QVariant& out, int depth);

bool DateToVariant(plist_t node, QVariant& out)
{
    // The 32-bit getter clips dates outside 1933-2069; the node's XML form holds the full
    // value (in whole seconds, which is all the XML format keeps anyway).
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    if (!xml)
        return false;
    const QByteArray text(xml, int(length));
    plist_to_xml_free(xml);
    const int start = text.indexOf("<date>");
    const int end = text.indexOf("</date>");
    if (start < 0 || end < start)
        return false;
    const QString iso = QString::fromLatin1(text.mid(start + 6, end - start - 6).trimmed());
    QDateTime date = QDateTime::fromString(iso, Qt::ISODate);
    if (!date.isValid())
        return false;
    out = date.toUTC();
    return true;
}

bool IntegerToVariant(plist_t node, QVariant& out)
{
    uint64_t value = 0;
    plist_get_uint_val(node, &value);
    if (value <= uint64_t(std::numeric_limits<qint64>::max())) {
        out = qlonglong(value);
        return true;
    }
    // Above the signed range the same bits are either a negative integer or a large
    // unsigned one; libplist tells them apart by the node's width, which a comparison with
    // a node of the ordinary width reveals.
    PlistPtr ordinary(plist_new_uint(value));
    if (plist_compare_node_value(node, ordinary.get()))
        out = qlonglong(qint64(value));
    else
        out = qulonglong(value);
    return true;
}

bool ArrayToVariant(plist_t node, QVariant& out, int depth)
{
    QVariantList list;
    const uint32_t count = plist_array_get_size(node);
    list.reserve(int(count));
    for (uint32_t i = 0; i < count; ++i) {
        QVariant item;
        if (!ToVariant(plist_array_get_item(node, i), item, depth + 1))
            return false;
        list.append(std::move(item));
    }
    out = std::move(list);
    return true;
}

bool DictionaryToVariant(plist_t node, QVariant& out, int depth)
{
    QVariantMap map;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    if (!it)
        return false;
    bool ok = true;
    for (;;) {
        // The checks before parsing ensure keys hold no NUL, which the key getter asserts.
        char* rawKey = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, it, &rawKey, &value);
        MallocString key(rawKey);
        if (!value)
            break;
        QVariant item;
        if (!key || !ToVariant(value, item, depth + 1)) {
            ok = false;
            break;
        }
        map.insert(QString::fromUtf8(key.get()), std::move(item));
    }
    std::free(it);
    if (ok)
        out = std::move(map);
    return ok;
}

bool ToVariant(plist_t node, QVariant& out, int depth)
{
    if (!node || depth > kMaxDepth)
        return false;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        out = value != 0;
        return true;
    }
    case PLIST_UINT:
        return IntegerToVariant(node, out);
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        out = value;
        return true;
    }
    case PLIST_STRING: {
        // Not plist_get_string_val, which asserts the string holds no NUL: the checks before
        // parsing refuse such strings, but a failed assertion is no way to learn of a miss.
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        if (!text || length > uint64_t(kMaxBytes))
            return false;
        out = QString::fromUtf8(text, qsizetype(length));
        return true;
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        if (length > uint64_t(kMaxBytes) || (!bytes && length != 0))
            return false;
        out = QByteArray(bytes, qsizetype(length));
        return true;
    }
    case PLIST_DATE:
        return DateToVariant(node, out);
    case PLIST_ARRAY:
        return ArrayToVariant(node, out, depth);
    case PLIST_DICT:
        return DictionaryToVariant(node, out, depth);
    default:  // keys outside dictionaries, UIDs: not part of the value model
        return false;
    }
}

// Skips a UTF-8 byte-order mark and white space.
qsizetype XMLStart(const QByteArray& bytes)
{
    qsizetype i = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < bytes.size() && std::strchr(" \t\r\n", bytes[i]) && bytes[i] != '\0')
        ++i;
    return i;
}

// ---------------------------------------------------------------------------------------
// Writing

PlistPtr FromVariant(const QVariant& value, int depth);

PlistPtr StringNode(const QString& text)
{
    // libplist keeps C strings: an embedded NUL would silently cut the text, and unpaired
    // surrogates have no UTF-8 form.
    if (text.contains(QChar(0)) || !text.isValidUtf16())
        return nullptr;
    return PlistPtr(plist_new_string(text.toUtf8().constData()));
}

PlistPtr DateNode(const QDateTime& date)
{
    if (!date.isValid())
        return nullptr;
    // Whole seconds, rounded down, as the XML form keeps them.
    const qint64 msecs = ReferenceDate().msecsTo(date);
    const qint64 seconds = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
    if (seconds >= std::numeric_limits<int32_t>::min() && seconds <= std::numeric_limits<int32_t>::max())
        return PlistPtr(plist_new_date(int32_t(seconds), 0));
    const QDateTime whole = ReferenceDate().addSecs(seconds);
    if (whole.date().year() < 1 || whole.date().year() > 9999)
        return nullptr;
    return NodeFromXMLFragment("<date>" + whole.toString(Qt::ISODate).toLatin1() + "</date>");
}

PlistPtr UnsignedNode(quint64 value)
{
    if (value <= quint64(std::numeric_limits<qint64>::max()))
        return PlistPtr(plist_new_uint(value));
    return NodeFromXMLFragment("<integer>" + QByteArray::number(value) + "</integer>");
}

PlistPtr ArrayNode(const QVariantList& list, int depth)
{
    PlistPtr array(plist_new_array());
    for (const QVariant& item : list) {
        PlistPtr node = FromVariant(item, depth + 1);
        if (!node)
            return nullptr;
        plist_array_append_item(array.get(), node.release());
    }
    return array;
}

template <typename Map>
PlistPtr DictionaryNode(const Map& map, int depth)
{
    PlistPtr dictionary(plist_new_dict());
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString& key = it.key();
        if (key.contains(QChar(0)) || !key.isValidUtf16())
            return nullptr;
        PlistPtr node = FromVariant(it.value(), depth + 1);
        if (!node)
            return nullptr;
        plist_dict_set_item(dictionary.get(), key.toUtf8().constData(), node.release());
    }
    return dictionary;
}

PlistPtr FromVariant(const QVariant& value, int depth)
{
    if (depth > kMaxDepth)
        return nullptr;
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return DictionaryNode(value.toMap(), depth);
    case QMetaType::QVariantHash:
        return DictionaryNode(value.toHash(), depth);
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return ArrayNode(value.toList(), depth);
    case QMetaType::QString:
        return StringNode(value.toString());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return PlistPtr(plist_new_data(bytes.constData(), uint64_t(bytes.size())));
    }
    case QMetaType::QDateTime:
        return DateNode(value.toDateTime());
    case QMetaType::Bool:
        return PlistPtr(plist_new_bool(value.toBool()));
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char:
        return PlistPtr(plist_new_uint(uint64_t(value.toLongLong())));
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return UnsignedNode(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return PlistPtr(plist_new_real(value.toDouble()));
    default:
        return nullptr;
    }
}

OSStatus FileErrorStatus(const QFileDevice& file, const QString& path)
{
    if (file.error() == QFileDevice::PermissionsError)
        return permErr;
    if (!QFileInfo(path).absoluteDir().exists())
        return dirNFErr;
    return ioErr;
}

}  // namespace

OSStatus ReadPropertyList(const QByteArray& bytes, QVariant& out, PropertyListFormat* format)
{
    out = QVariant();
    if (bytes.isEmpty() || std::size_t(bytes.size()) > kMaxBytes)
        return coreFoundationUnknownErr;

    PlistPtr root;
    PropertyListFormat found;
    if (bytes.startsWith("bplist")) {
        if (!IsSoundBinaryPropertyList(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                       std::size_t(bytes.size())))
            return coreFoundationUnknownErr;
        plist_t node = nullptr;
        plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &node);
        root.reset(node);
        found = PropertyListFormat::Binary;
    } else {
        const qsizetype start = XMLStart(bytes);
        if (start >= bytes.size() || bytes[start] != '<'
            || !IsXMLWithinParserLimits(bytes.constData(), std::size_t(bytes.size())))
            return coreFoundationUnknownErr;
        // libplist accepts a document that ends inside its <plist> element, which is how a
        // truncated file looks. XML never holds NUL characters; libplist would keep them in
        // its strings and then fail an assertion reading a key that has one.
        if ((bytes.indexOf("<plist") >= 0 && bytes.indexOf("</plist") < 0) || bytes.contains('\0'))
            return coreFoundationUnknownErr;
        plist_t node = nullptr;
        plist_from_xml(bytes.constData() + start, uint32_t(bytes.size() - start), &node);
        root.reset(node);
        found = PropertyListFormat::XML;
    }

    QVariant value;
    if (!root || !ToVariant(root.get(), value, 0))
        return coreFoundationUnknownErr;
    out = std::move(value);
    if (format)
        *format = found;
    return noErr;
}

bool HasPropertyListForm(const QVariant& value)
{
    return FromVariant(value, 0) != nullptr;
}

OSStatus WritePropertyList(const QVariant& value, PropertyListFormat format, QByteArray& out)
{
    out.clear();
    PlistPtr root = FromVariant(value, 0);
    if (!root)
        return paramErr;
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == PropertyListFormat::Binary) {
        plist_to_bin(root.get(), &bytes, &length);
        if (!bytes)
            return coreFoundationUnknownErr;
        out = QByteArray(bytes, qsizetype(length));
        plist_to_bin_free(bytes);
    } else {
        plist_to_xml(root.get(), &bytes, &length);
        if (!bytes)
            return coreFoundationUnknownErr;
        out = QByteArray(bytes, qsizetype(length));
        plist_to_xml_free(bytes);
    }
    return noErr;
}

OSStatus ReadPropertyListFile(const QString& path, QVariant& out, PropertyListFormat* format)
{
    out = QVariant();
    std::string bytes;
    switch (const OSErr status = Files::ReadRegularFile(QFile::encodeName(path).toStdString(), kMaxBytes, bytes)) {
    case noErr:
        return ReadPropertyList(QByteArray::fromStdString(bytes), out, format);
    case fsDataTooBigErr:
        return coreFoundationUnknownErr;
    default:
        return status;
    }
}

OSStatus WritePropertyListFile(const QString& path, const QVariant& value, PropertyListFormat format)
{
    QByteArray bytes;
    const OSStatus status = WritePropertyList(value, format, bytes);
    if (status != noErr)
        return status;
    // The new contents go to a temporary file beside the old one and replace it only once
    // they are completely written.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return FileErrorStatus(file, path);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return ioErr;
    }
    if (!file.commit())
        return FileErrorStatus(file, path);
    return noErr;
}

}  // namespace Foundation
