/*
 * Opens a folder as a bundle and answers for its information, its resources and its localised
 * strings. The constructor only settles where the contents and resources lie; the property list,
 * the language folders and each strings table are read on first use and kept as long as the object
 * lives. Resource lookups build candidate paths from the caller's names and accept one only when
 * Contains does, and file bytes come in through ReadFile. Table joins the two: it finds a strings
 * file with PathForResource, reads it with ReadFile and serves the localised lookups.
 */
#include "Foundation/Bundle.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TextEncodings.h"
#include "Files/BundleFiles.h"
#include "Foundation/PropertyList.h"
#include "Foundation/SystemLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace Foundation {

namespace {

const QString kDefaultTable = QStringLiteral("Localizable");
const QString kInfoPlistTable = QStringLiteral("InfoPlist");
constexpr OSType kUnknownCode = FOUR_CHAR_CODE("????");

std::mutex gMainBundleMutex;
std::shared_ptr<Bundle> gMainBundle;

// A relative path inside the bundle: no absolute paths and no ".." steps out of it.
bool StaysInside(const QString& relative)
{
    if (relative.startsWith(u'/'))
        return false;
    // Whole parts are compared, so "a..b/c" passes while "a/../b" is refused. An empty path passes
    // too, which PathForResource relies on when no subfolder is given.
    const QStringList parts = relative.split(u'/');
    return !parts.contains(QStringLiteral(".."));
}

QString Join(const QString& folder, const QString& relative)
{
    // With one side empty no slash is added: an empty folder and "a.png" give "a.png", not the
    // absolute "/a.png".
    if (folder.isEmpty() || relative.isEmpty())
        return folder + relative;
    return folder + u'/' + relative;
}

// The language of a locale name such as "de_DE.UTF-8@euro", in the forms a language folder
// may be named: "de_DE", "de-DE", "de". Nothing for the C and POSIX locales.
QStringList LanguageForms(QString locale)
{
    // The second cut matters for a name without a character set, such as "de_DE@euro".
    locale = locale.section(u'.', 0, 0).section(u'@', 0, 0);
    if (locale.isEmpty() || locale == u"C" || locale == u"POSIX")
        return {};
    QStringList forms{locale};
    if (locale.contains(u'_')) {
        forms.append(QString(locale).replace(u'_', u'-'));
        forms.append(locale.section(u'_', 0, 0));
    }
    return forms;
}

OSType CodeFromString(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return kUnknownCode;
    const QString text = value.toString();
    std::string bytes;
    if (CarbonCore::EncodeText(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())),
                               kTextEncodingMacRoman, bytes)
            != noErr
        || bytes.size() < 4)
        return kUnknownCode;
    return CarbonCore::FourCharCodeFromBytes(std::string_view(bytes).substr(0, 4));
}

}  // namespace

Bundle::Bundle(const QString& path) : m_path(path)
{
    const QString contents = path + QStringLiteral("/Contents");
    if (QFileInfo(contents).isDir()) {
        m_contentsPath = contents;
        m_resourcesPath = contents + QStringLiteral("/Resources");
    } else {
        m_contentsPath = path;
        const QString resources = path + QStringLiteral("/Resources");
        // A flat bundle without a Resources folder keeps its resources beside its Info.plist, so
        // the bundle folder itself is searched.
        m_resourcesPath = QFileInfo(resources).isDir() ? resources : path;
    }
}

// The information dictionary is read on first use: many bundles are opened only to find
// their resources, and parsing the property list is most of what opening one costs.
const QVariantMap& Bundle::Info() const
{
    // The read happens once even when it fails: the dictionary then stays empty, and an Info.plist
    // that appears later goes unnoticed. As m_info never changes afterwards, callers may use the
    // returned reference without a lock.
    std::call_once(m_infoOnce, [this] {
        const QString infoPath = m_contentsPath + QStringLiteral("/Info.plist");
        QByteArray bytes;
        OSStatus status = ReadFile(infoPath, Files::BundleFileLimits::kPropertyList, bytes);
        // A bundle may lack an Info.plist, so this case is not logged.
        if (status == fnfErr)
            return;
        QVariant info;
        if (status == noErr)
            status = ReadPropertyList(bytes, info);
        if (status == noErr && info.typeId() == QMetaType::QVariantMap)
            m_info = info.toMap();
        else
            SystemLog("Bundle: cannot read %s (error %d)", qUtf8Printable(infoPath), int(status));
    });
    return m_info;
}

// The language folders this bundle has, in the order of the user's preferences; looked for
// on first use. The suffix is matched by hand: a name filter compiles a pattern each time.
const QStringList& Bundle::LocalizationFolders() const
{
    std::call_once(m_foldersOnce, [this] {
        QStringList present;
        for (QDirIterator it(m_resourcesPath, QDir::Dirs | QDir::NoDotAndDotDot); it.hasNext();) {
            it.next();
            if (it.fileName().endsWith(QStringLiteral(".lproj")))
                present.append(it.fileName());
        }
        // Going through the preferences on the outside gives the result their order, not the
        // disk's. With LANG=de_DE and the folders de, en and fr, the result is "de.lproj",
        // "en.lproj"; French is never searched.
        for (const QString& language : PreferredLanguages()) {
            const QString folder = language + QStringLiteral(".lproj");
            if (present.contains(folder) && !m_localizationFolders.contains(folder))
                m_localizationFolders.append(folder);
        }
    });
    return m_localizationFolders;
}

std::shared_ptr<Bundle> Bundle::BundleWithPath(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return nullptr;
    // The constructor is private, so std::make_shared could not call it. The absolute path keeps
    // the bundle on the same folder if the working directory changes later.
    return std::shared_ptr<Bundle>(new Bundle(info.absoluteFilePath()));
}

std::shared_ptr<Bundle> Bundle::MainBundle()
{
    // The pointer is copied under the lock, so the caller's bundle stays alive even if
    // SetMainBundle replaces it meanwhile.
    std::lock_guard<std::mutex> lock(gMainBundleMutex);
    return gMainBundle;
}

void Bundle::SetMainBundle(std::shared_ptr<Bundle> bundle)
{
    std::lock_guard<std::mutex> lock(gMainBundleMutex);
    gMainBundle = std::move(bundle);
}

QStringList Bundle::PreferredLanguages()
{
    QStringList languages;
    // The first variable that is set and not empty decides alone: LC_ALL=C hides LANG=de_DE and
    // leaves just the fallbacks.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            languages = LanguageForms(QString::fromLocal8Bit(value));
            break;
        }
    }
    // LANG=en_US gives en_US, en-US, en, English, Base: "en" is already there and is not added
    // twice.
    for (const char* fallback : {"en", "English", "Base"}) {
        if (!languages.contains(QLatin1String(fallback)))
            languages.append(QLatin1String(fallback));
    }
    return languages;
}

QString Bundle::InfoString(const QString& key) const
{
    const QVariant value = Info().value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QVariant Bundle::ObjectForInfoDictionaryKey(const QString& key) const
{
    // Contains is asked first because a lookup answers a missing key with a text of its own, which
    // would hide the Info.plist value.
    const StringsTable& localized = Table(kInfoPlistTable);
    if (localized.Contains(key))
        return localized.Lookup(key);
    return Info().value(key);
}

QString Bundle::ExecutablePath() const
{
    const QString name = ExecutableName();
    // The name comes from the bundle's own Info.plist, so it is checked before it becomes part of
    // a path. Whether the program exists is not looked at.
    if (name.isEmpty() || !StaysInside(name))
        return QString();
    return m_contentsPath + QStringLiteral("/MacOS/") + name;
}

void Bundle::GetPackageInfo(OSType& type, OSType& creator) const
{
    type = CodeFromString(Info().value(QStringLiteral("CFBundlePackageType")));
    creator = CodeFromString(Info().value(QStringLiteral("CFBundleSignature")));
    if (type != kUnknownCode && creator != kUnknownCode)
        return;
    QByteArray bytes;
    if (ReadFile(m_contentsPath + QStringLiteral("/PkgInfo"), Files::BundleFileLimits::kPackageInfo, bytes) != noErr
        || bytes.size() < 8)
        return;
    // PkgInfo fills just the code still unknown: the bytes "APPLttxt" hold type 'APPL' and creator
    // 'ttxt'.
    if (type == kUnknownCode)
        type = CarbonCore::FourCharCodeFromBytes(std::string_view(bytes.constData(), 4));
    if (creator == kUnknownCode)
        creator = CarbonCore::FourCharCodeFromBytes(std::string_view(bytes.constData() + 4, 4));
}

QString Bundle::PathForResource(const QString& name, const QString& type, const QString& subfolder) const
{
    QString fileName = name;
    const QString extension = type.startsWith(u'.') ? type.mid(1) : type;
    if (!extension.isEmpty())
        fileName += u'.' + extension;
    // The names are checked as text here; links can be judged only on the full path, which
    // Contains does below. An empty name would otherwise stand for the folder itself or for a bare
    // ".png".
    if (name.isEmpty() || !StaysInside(fileName) || !StaysInside(subfolder))
        return QString();

    const QString relative = Join(subfolder, fileName);
    QString candidate = Join(m_resourcesPath, relative);
    if (Contains(candidate))
        return candidate;
    for (const QString& folder : LocalizationFolders()) {
        // The subfolder lies within the language folder: "Resources/de.lproj/help/index.html", not
        // "Resources/help/de.lproj/index.html".
        candidate = Join(m_resourcesPath + u'/' + folder, relative);
        if (Contains(candidate))
            return candidate;
    }
    return QString();
}

bool Bundle::Contains(const QString& path) const
{
    return Files::LiesInsideBundle(QFile::encodeName(m_path).toStdString(), QFile::encodeName(path).toStdString());
}

// Changes `bytes` on success only. A missing file is left to the caller to report, since
// Info.plist and PkgInfo may both be absent.
OSStatus Bundle::ReadFile(const QString& path, quint64 limit, QByteArray& bytes) const
{
    std::string data;
    const OSStatus status = Files::ReadBundleFile(QFile::encodeName(m_path).toStdString(),
                                                  QFile::encodeName(path).toStdString(), limit, data);
    if (status == noErr)
        bytes = QByteArray::fromStdString(data);
    else if (status != fnfErr)
        SystemLog("Bundle: %s is not read (error %d): only a regular file of a fitting size inside the bundle is",
                  qUtf8Printable(path), int(status));
    return status;
}

QString Bundle::PathForImageResource(const QString& name) const
{
    // The suffix is whatever follows the last dot, so "Logo.v2" is first tried as it stands and
    // then as "Logo.v2.png".
    if (!QFileInfo(name).suffix().isEmpty()) {
        const QString path = PathForResource(name);
        if (!path.isEmpty())
            return path;
    }
    for (const char* extension : {"png", "tiff", "tif", "jpg", "jpeg", "gif", "bmp", "svg", "icns", "ico"}) {
        const QString path = PathForResource(name, QLatin1String(extension));
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

QString Bundle::LocalizedString(const QString& key, const QString& value, const QString& table) const
{
    return Table(table.isEmpty() ? kDefaultTable : table).Lookup(key, value);
}

// The lock is held through the read, so threads asking for the same table load it once. The
// reference stays valid after the lock is gone: the hash holds pointers, and no table is removed
// or replaced while the bundle lives.
const StringsTable& Bundle::Table(const QString& name) const
{
    std::lock_guard<std::mutex> lock(m_tablesMutex);
    auto it = m_tables.constFind(name);
    if (it != m_tables.cend())
        return **it;

    auto table = std::make_shared<StringsTable>();
    const QString path = PathForResource(name, QStringLiteral("strings"));
    QByteArray bytes;
    if (!path.isEmpty() && ReadFile(path, Files::BundleFileLimits::kPropertyList, bytes) == noErr) {
        StringsTableError error;
        if (table->Read(bytes, &error) != noErr)
            SystemLog("Bundle: cannot read strings table %s, line %d: %s", qUtf8Printable(path), error.line,
                      qUtf8Printable(error.reason));
    }
    // A missing or unreadable table is kept as well, so it is searched for and logged once rather
    // than at each lookup.
    m_tables.insert(name, table);
    return *table;
}

}  // namespace Foundation
