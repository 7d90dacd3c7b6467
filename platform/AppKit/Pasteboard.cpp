#include "AppKit/Pasteboard.h"

#include "Foundation/PropertyList.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QMimeData>
#include <QUrl>
#include <QUuid>

namespace AppKit {
namespace {

const QString PlainTextMime = QStringLiteral("text/plain");
const QString UriListMime = QStringLiteral("text/uri-list");
const QString URLsWithTitlesMime = QStringLiteral("text/x-moz-url");
// Every other type travels under this prefix followed by its name, spelled with letters,
// digits, '-' and '.' as they are and every other UTF-8 byte as '_' and two hex digits.
const QString PrivateMimePrefix = QStringLiteral("application/x-traceleaf-pboard.");

QHash<QString, QPointer<Pasteboard>>& registry()
{
    static QHash<QString, QPointer<Pasteboard>> boards;
    return boards;
}

bool isPlainSpelling(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;  // lower case is not what we write, so it is not ours
}

QByteArray propertyListBytes(const QVariant& value, bool* ok)
{
    QByteArray bytes;
    *ok = Foundation::WritePropertyList(value, Foundation::PropertyListFormat::XML, bytes) == 0;
    return bytes;
}

QVariant propertyListFrom(const QByteArray& bytes)
{
    QVariant value;
    if (bytes.isEmpty() || Foundation::ReadPropertyList(bytes, value) != 0)
        return {};
    return value;
}

// The paths of a file-names property list; empty when the data is no such list.
QList<QUrl> fileUrlsFrom(const QByteArray& data)
{
    const QVariant list = propertyListFrom(data);
    QList<QUrl> urls;
    if (list.typeId() != QMetaType::QVariantList)
        return urls;
    for (const QVariant& item : list.toList()) {
        const QString path = item.toString();
        if (item.typeId() == QMetaType::QString && !path.isEmpty())
            urls.append(QUrl::fromLocalFile(path));
    }
    return urls;
}

// The URL of a URL-type entry: a property list [text, base] or, failing that, plain text.
// Links with titles from their property list ({URLs, titles}) to this desktop's form: UTF-16,
// a URL and its title on lines of their own. Empty when the list is not of that shape.
QByteArray urlsWithTitlesMimeFrom(const QByteArray& data)
{
    const QVariantList arrays = propertyListFrom(data).toList();
    if (arrays.size() != 2)
        return {};
    const QVariantList urls = arrays[0].toList();
    const QVariantList titles = arrays[1].toList();
    QStringList lines;
    for (qsizetype i = 0; i < urls.size(); ++i)
        lines << urls[i].toString() << (i < titles.size() ? titles[i].toString() : QString());
    const QString text = lines.join(u'\n');
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// The reverse: the property list of the URLs and titles a drag of links carries.
QByteArray urlsWithTitlesFromMime(const QByteArray& data, bool* ok)
{
    *ok = false;
    if (data.size() % 2 != 0)
        return {};
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.remove(u'\r');
    const QStringList lines = text.split(u'\n');
    QVariantList urls;
    QVariantList titles;
    for (qsizetype i = 0; i < lines.size(); i += 2) {
        if (lines[i].isEmpty())
            continue;  // the line break after the last title
        urls.append(lines[i]);
        titles.append(i + 1 < lines.size() ? lines[i + 1] : QString());
    }
    if (urls.isEmpty())
        return {};
    return propertyListBytes(QVariantList{urls, titles}, ok);
}

QUrl urlFrom(const QByteArray& data)
{
    const QVariant list = propertyListFrom(data);
    QString text;
    if (list.typeId() == QMetaType::QVariantList && !list.toList().isEmpty())
        text = list.toList().first().toString();
    else if (!list.isValid())
        text = QString::fromUtf8(data).trimmed();
    const QUrl url(text, QUrl::TolerantMode);
    return url.isValid() && !url.isEmpty() ? url : QUrl();
}

struct ClipboardKinds {
    bool text = false;
    bool urls = false;
};

// What the system clipboard holds, kept up to date from its change notices.
const ClipboardKinds& clipboardKinds()
{
    static ClipboardKinds kinds;
    static QPointer<QObject> watch;
    if (!qGuiApp) {
        kinds = {};
        return kinds;
    }
    if (!watch) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        const auto look = [clipboard] {
            const QMimeData* mime = clipboard->mimeData(QClipboard::Clipboard);
            kinds = {mime && mime->hasText(), mime && mime->hasUrls()};
        };
        watch = new QObject(qGuiApp);
        QObject::connect(clipboard, &QClipboard::dataChanged, watch, look);
        look();
    }
    return kinds;
}

}  // namespace

bool Pasteboard::clipboardHoldsText()
{
    return clipboardKinds().text;
}

bool Pasteboard::clipboardHoldsURLs()
{
    return clipboardKinds().urls;
}

Pasteboard::Pasteboard(const QString& name, Mirror mirror, QObject* parent)
    : QObject(parent), m_name(name), m_mirror(mirror)
{
    if (m_mirror != Mirror::None && qGuiApp)
        connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
            const QClipboard::Mode mine = m_mirror == Mirror::FindBuffer ? QClipboard::FindBuffer : QClipboard::Clipboard;
            if (mode == mine)
                systemChanged();
        });
}

Pasteboard::~Pasteboard() = default;

Pasteboard* Pasteboard::named(const QString& name, Mirror mirror)
{
    auto& boards = registry();
    QPointer<Pasteboard>& slot = boards[name];
    if (!slot)
        slot = new Pasteboard(name, mirror, QCoreApplication::instance());
    return slot;
}

Pasteboard* Pasteboard::general()
{
    return named(GeneralPboard, Mirror::Clipboard);
}

Pasteboard* Pasteboard::find()
{
    const bool systemHasOne = qGuiApp && QGuiApplication::clipboard()->supportsFindBuffer();
    return named(FindPboard, systemHasOne ? Mirror::FindBuffer : Mirror::None);
}

Pasteboard* Pasteboard::drag()
{
    return named(DragPboard, Mirror::None);
}

Pasteboard* Pasteboard::withName(const QString& name)
{
    if (name == GeneralPboard)
        return general();
    if (name == FindPboard)
        return find();
    return named(name, Mirror::None);
}

Pasteboard* Pasteboard::withUniqueName()
{
    QString name;
    do
        name = QStringLiteral("Pasteboard-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    while (registry().contains(name));
    return named(name, Mirror::None);
}

void Pasteboard::releaseGlobally()
{
    if (m_name == GeneralPboard || m_name == FindPboard || m_name == DragPboard)
        return;
    auto& boards = registry();
    auto it = boards.find(m_name);
    if (it != boards.end() && it.value() == this)
        boards.erase(it);
    deleteLater();
}

int Pasteboard::declareTypes(const QStringList& types, QObject* owner)
{
    m_entries.clear();
    m_owner = owner;
    ++m_changeCount;
    for (const QString& type : types)
        if (!type.isEmpty() && !entry(type))
            m_entries.append({type, {}, false});
    publish();
    return m_changeCount;
}

int Pasteboard::addTypes(const QStringList& types, QObject* owner)
{
    loadFromSystem();
    bool added = false;
    for (const QString& type : types) {
        if (!type.isEmpty() && !entry(type)) {
            m_entries.append({type, {}, false});
            added = true;
        }
    }
    if (owner)
        m_owner = owner;
    if (added)
        publish();
    return m_changeCount;
}

int Pasteboard::clearContents()
{
    return declareTypes({}, nullptr);
}

QStringList Pasteboard::types()
{
    loadFromSystem();
    QStringList names;
    names.reserve(m_entries.size());
    for (const Entry& e : std::as_const(m_entries))
        names.append(e.type);
    return names;
}

QString Pasteboard::availableTypeFromArray(const QStringList& types)
{
    loadFromSystem();
    for (const QString& type : types)
        if (entry(type))
            return type;
    return {};
}

bool Pasteboard::setData(const QByteArray& data, const QString& type)
{
    loadFromSystem();
    Entry* e = entry(type);
    if (!e)
        return false;
    e->data = data;
    e->hasData = true;
    publish();
    return true;
}

bool Pasteboard::setString(const QString& string, const QString& type)
{
    return setData(string.toUtf8(), type);
}

bool Pasteboard::setPropertyList(const QVariant& propertyList, const QString& type)
{
    bool ok = false;
    const QByteArray bytes = propertyListBytes(propertyList, &ok);
    return ok && setData(bytes, type);
}

QByteArray Pasteboard::dataForType(const QString& type)
{
    loadFromSystem();
    const Entry* e = entry(type);
    if (!e || !e->hasData)
        return {};
    // A present but empty entry still answers a non-null array.
    return e->data.isNull() ? QByteArray("") : e->data;
}

QString Pasteboard::stringForType(const QString& type)
{
    const QByteArray data = dataForType(type);
    if (data.isNull())
        return {};
    if (type == URLPboardType) {
        const QUrl url = urlFrom(data);
        if (url.isValid())
            return url.toString();
    }
    const QString text = QString::fromUtf8(data);
    return text.isNull() ? QString("") : text;
}

QVariant Pasteboard::propertyListForType(const QString& type)
{
    return propertyListFrom(dataForType(type));
}

QMimeData* Pasteboard::makeMimeData() const
{
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const Entry& e : m_entries) {
        if (e.type == StringPboardType) {
            if (e.hasData)
                mime->setText(QString::fromUtf8(e.data));
            continue;
        }
        if (e.type == FilenamesPboardType || e.type == URLPboardType) {
            if (!e.hasData)
                continue;
            QList<QUrl> these;
            if (e.type == FilenamesPboardType) {
                these = fileUrlsFrom(e.data);
            } else if (const QUrl url = urlFrom(e.data); url.isValid()) {
                these.append(url);
            }
            if (these.isEmpty()) {
                // Data that has no URL form still travels, under the type's private name.
                mime->setData(PrivateMimePrefix + e.type, e.data);
                continue;
            }
            for (const QUrl& url : std::as_const(these))
                if (!urls.contains(url))
                    urls.append(url);
            continue;
        }
        if (e.type == WebURLsWithTitlesPboardType && e.hasData) {
            if (const QByteArray links = urlsWithTitlesMimeFrom(e.data); !links.isEmpty()) {
                mime->setData(URLsWithTitlesMime, links);
                continue;
            }
            mime->setData(PrivateMimePrefix + e.type, e.data);
            continue;
        }
        mime->setData(mimeTypeForType(e.type), e.hasData ? e.data : QByteArray());
    }
    if (!urls.isEmpty())
        mime->setUrls(urls);
    return mime;
}

void Pasteboard::readMimeData(const QMimeData* mime)
{
    ++m_changeCount;
    m_owner = nullptr;
    replaceFrom(mime);
    publish();
}

void Pasteboard::replaceFrom(const QMimeData* mime)
{
    m_entries.clear();
    if (!mime)
        return;
    auto add = [this](const QString& type, const QByteArray& data) {
        if (!entry(type))
            m_entries.append({type, data, true});
    };
    for (const QString& format : mime->formats()) {
        if (format == PlainTextMime || format.startsWith(PlainTextMime + u';')) {
            if (mime->hasText())
                add(StringPboardType, mime->text().toUtf8());
        } else if (format == UriListMime) {
            const QList<QUrl> urls = mime->urls();
            if (urls.isEmpty())
                continue;
            QVariantList paths;
            for (const QUrl& url : urls)
                if (url.isLocalFile())
                    paths.append(url.toLocalFile());
            bool ok = false;
            if (paths.size() == urls.size()) {
                const QByteArray bytes = propertyListBytes(paths, &ok);
                if (ok)
                    add(FilenamesPboardType, bytes);
            }
            const QByteArray urlList = propertyListBytes(QVariantList{urls.first().toString(), QString()}, &ok);
            if (ok)
                add(URLPboardType, urlList);
        } else if (format == URLsWithTitlesMime) {
            bool ok = false;
            const QByteArray links = urlsWithTitlesFromMime(mime->data(format), &ok);
            if (ok)
                add(WebURLsWithTitlesPboardType, links);
        } else if (const QString type = typeForMimeType(format);
                   !type.isEmpty() && format.startsWith(PrivateMimePrefix)) {
            add(type, mime->data(format));
        }
        // Anything else names no pasteboard type of ours and is left alone.
    }
}

QString Pasteboard::mimeTypeForType(const QString& type)
{
    if (type == StringPboardType)
        return PlainTextMime;
    if (type == FilenamesPboardType || type == URLPboardType)
        return UriListMime;
    if (type == WebURLsWithTitlesPboardType)
        return URLsWithTitlesMime;
    QString mime = PrivateMimePrefix;
    const QByteArray utf8 = type.toUtf8();
    for (char c : utf8) {
        if (isPlainSpelling(c)) {
            mime += QLatin1Char(c);
        } else {
            mime += u'_';
            mime += QString::number(static_cast<unsigned char>(c), 16).toUpper().rightJustified(2, u'0');
        }
    }
    return mime;
}

QString Pasteboard::typeForMimeType(const QString& mimeType)
{
    if (mimeType == PlainTextMime || mimeType.startsWith(PlainTextMime + u';'))
        return StringPboardType;
    if (mimeType == UriListMime)
        return URLPboardType;
    if (mimeType == URLsWithTitlesMime)
        return WebURLsWithTitlesPboardType;
    if (!mimeType.startsWith(PrivateMimePrefix))
        return {};
    const QStringView spelled = QStringView(mimeType).mid(PrivateMimePrefix.size());
    if (spelled.isEmpty())
        return {};
    QByteArray utf8;
    for (qsizetype i = 0; i < spelled.size(); ++i) {
        const QChar c = spelled[i];
        if (c == u'_') {
            if (i + 2 >= spelled.size())
                return {};
            const int high = hexValue(spelled[i + 1]);
            const int low = hexValue(spelled[i + 2]);
            const int byte = high * 16 + low;
            // Only bytes we would have escaped count: one spelling per name.
            if (high < 0 || low < 0 || isPlainSpelling(static_cast<char>(byte)))
                return {};
            utf8 += static_cast<char>(byte);
            i += 2;
        } else if (c.unicode() < 0x80 && isPlainSpelling(static_cast<char>(c.unicode()))) {
            utf8 += static_cast<char>(c.unicode());
        } else {
            return {};
        }
    }
    const QString type = QString::fromUtf8(utf8);
    // Bytes that are not UTF-8 come back as replacement characters and so spell another name.
    if (type.toUtf8() != utf8)
        return {};
    return type;
}

Pasteboard::Entry* Pasteboard::entry(const QString& type)
{
    for (Entry& e : m_entries)
        if (e.type == type)
            return &e;
    return nullptr;
}

void Pasteboard::publish()
{
    if (m_mirror == Mirror::None || !qGuiApp)
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QClipboard::Mode mode = m_mirror == Mirror::FindBuffer ? QClipboard::FindBuffer : QClipboard::Clipboard;
    QMimeData* mime = makeMimeData();
    m_publishing = true;
    m_published = mime;
    clipboard->setMimeData(mime, mode);  // the clipboard owns it now
    m_publishing = false;
}

bool Pasteboard::foreignContents() const
{
    if (m_mirror == Mirror::None || !qGuiApp)
        return false;
    const QClipboard::Mode mode = m_mirror == Mirror::FindBuffer ? QClipboard::FindBuffer : QClipboard::Clipboard;
    return QGuiApplication::clipboard()->mimeData(mode) != m_published;
}

void Pasteboard::systemChanged()
{
    if (m_publishing || !foreignContents())
        return;
    ++m_changeCount;
    m_owner = nullptr;
}

void Pasteboard::loadFromSystem()
{
    if (!foreignContents())
        return;
    const QClipboard::Mode mode = m_mirror == Mirror::FindBuffer ? QClipboard::FindBuffer : QClipboard::Clipboard;
    replaceFrom(QGuiApplication::clipboard()->mimeData(mode));
}

}  // namespace AppKit

#include "moc_Pasteboard.cpp"
