// Writes the program's desktop integration files from its Info.plist at build time:
//   <share>/applications/<bundle identifier>.desktop   the desktop entry
//   <share>/mime/packages/<bundle identifier>.xml      the MIME types of its own documents
// The document types ("CFBundleDocumentTypes", roles other than "None") give the MIME types
// through their content types and extensions, as the platform's type table maps them; types
// without a MIME type are left out. The entry also claims the URL schemes the program
// handles.
//
// Usage: DesktopFiles <Info.plist> <executable> <share folder>

#include "Foundation/PropertyList.h"
#include "Processes/UniformTypes.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

namespace {

// Each scheme ends up in the entry's MimeType list with the prefix "x-scheme-handler/".
const QStringList kURLSchemes{QStringLiteral("applescript"), QStringLiteral("tlapplescript")};

// One entry per MIME name. The uti is that of the first type that mapped to the name and later
// supplies the description and parent; globs holds patterns such as "*.txt" without duplicates.
struct MimeType {
    QString name;
    QString uti;
    QStringList globs;
};

// Adds a type, or merges its patterns into the entry that already has the same MIME name. The
// extension may be empty, as it is for types that come from LSItemContentTypes.
void AddMimeType(QList<MimeType>& types, const QString& uti, const QString& extension)
{
    const QString name = UTTypeCopyPreferredTagWithClass(uti, kUTTagClassMIMEType);
    if (name.isEmpty())
        return;
    auto found = std::find_if(types.begin(), types.end(), [&](const MimeType& type) { return type.name == name; });
    if (found == types.end()) {
        types.append({name, uti, {}});
        // Appending may move the list's storage, so the iterator is taken anew.
        found = types.end() - 1;
    }
    // Both the declared extension and the type's preferred one are added. With "htm" declared and
    // "html" preferred, the entry gets "*.htm" and "*.html"; if both are the same, it gets one
    // pattern.
    for (const QString& ext : {extension, UTTypeCopyPreferredTagWithClass(uti, kUTTagClassFilenameExtension)})
        if (!ext.isEmpty() && !found->globs.contains(QStringLiteral("*.") + ext))
            found->globs.append(QStringLiteral("*.") + ext);
}

QList<MimeType> DocumentMimeTypes(const QVariantMap& info)
{
    QList<MimeType> types;
    // A missing key gives an empty list, so a plist without document types yields no MIME types
    // and is no error.
    for (const QVariant& entry : info.value(QStringLiteral("CFBundleDocumentTypes")).toList()) {
        const QVariantMap type = entry.toMap();
        if (type.value(QStringLiteral("CFBundleTypeRole")).toString() == QLatin1String("None"))
            continue;
        // Content types go before extensions, so within one document type their identifier is the
        // one kept when both lead to the same MIME name.
        for (const QVariant& uti : type.value(QStringLiteral("LSItemContentTypes")).toList())
            AddMimeType(types, uti.toString(), QString());
        for (const QVariant& extension : type.value(QStringLiteral("CFBundleTypeExtensions")).toList())
            AddMimeType(types, UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, extension.toString()),
                        extension.toString());
    }
    return types;
}

// The MIME type a type of ours is a kind of; empty when it is plain data.
QString ParentMimeType(const QString& uti)
{
    // The first match wins, so a type that conforms to both gets XML as its parent. The equality
    // test keeps a type from becoming its own parent.
    for (const QString& parent : {kUTTypeXML, kUTTypePlainText})
        if (!UTTypeEqual(uti, parent) && UTTypeConformsTo(uti, parent))
            return UTTypeCopyPreferredTagWithClass(parent, kUTTagClassMIMEType);
    return {};
}

// Desktop entry values escape backslashes and line breaks; Exec arguments are quoted.
QString EntryValue(QString text)
{
    // Backslashes must go first; otherwise the one written for a line break would be doubled too,
    // and the break would be read back as a backslash and an "n".
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return text;
}

QString ExecArgument(QString path)
{
    // The backslash leads the list so that those added for the other characters are not escaped
    // again. EntryValue then doubles them all, as the value is unescaped before its quoting is
    // read: /opt/a$b becomes "/opt/a\\$b".
    for (const char* special : {"\\", "\"", "`", "$"})
        path.replace(QLatin1String(special), QLatin1String("\\") + QLatin1String(special));
    return EntryValue(QLatin1Char('"') + path + QLatin1Char('"'));
}

QString XmlText(QString text)
{
    // The ampersand is replaced first; later it would also hit the entities just written and turn
    // "&lt;" into "&amp;lt;".
    return text.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
        .replace(QLatin1Char('>'), QStringLiteral("&gt;"))
        .replace(QLatin1Char('"'), QStringLiteral("&quot;"));
}

bool WriteFile(const QString& path, const QString& text)
{
    // The result is not checked, since a folder that could not be made shows up as a failure to
    // open the file.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The text goes to a temporary file that replaces the target only in commit(), so a failure
    // leaves an existing file as it was. A failed write also makes commit() return false.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

}  // namespace

int main(int argc, char** argv)
{
    // Exit status 2 means wrong usage; 1 means the input could not be used or an output not
    // written.
    if (argc != 4) {
        std::fprintf(stderr, "usage: DesktopFiles <Info.plist> <executable> <share folder>\n");
        return 2;
    }
    QVariant plist;
    if (Foundation::ReadPropertyListFile(QString::fromLocal8Bit(argv[1]), plist) != 0 ||
        plist.typeId() != QMetaType::QVariantMap) {
        std::fprintf(stderr, "DesktopFiles: cannot read %s\n", argv[1]);
        return 1;
    }
    const QVariantMap info = plist.toMap();
    const QString identifier = info.value(QStringLiteral("CFBundleIdentifier")).toString();
    const QString name = info.value(QStringLiteral("CFBundleName")).toString();
    // Both are required: the identifier names the two output files, and the name fills the entry's
    // Name line.
    if (identifier.isEmpty() || name.isEmpty()) {
        std::fprintf(stderr, "DesktopFiles: %s names no bundle identifier or name\n", argv[1]);
        return 1;
    }
    const QString share = QString::fromLocal8Bit(argv[3]);
    const QList<MimeType> types = DocumentMimeTypes(info);

    QStringList mimeTypes;
    for (const MimeType& type : types)
        mimeTypes.append(type.name);
    for (const QString& scheme : kURLSchemes)
        mimeTypes.append(QStringLiteral("x-scheme-handler/") + scheme);
    // All places are filled in one pass, so a "%2" inside the name stays as it is. "%U" is no
    // place for arg() and remains in the Exec line, where the desktop puts the URLs to open.
    QString entry = QStringLiteral("[Desktop Entry]\n"
                                   "Type=Application\n"
                                   "Version=1.5\n"
                                   "Name=%1\n"
                                   "GenericName=Script Editor\n"
                                   "Comment=Write, run and debug scripts\n"
                                   "Exec=%2 %U\n"
                                   "Terminal=false\n"
                                   "Categories=Development;IDE;\n"
                                   "MimeType=%3;\n")
                        .arg(EntryValue(name), ExecArgument(QString::fromLocal8Bit(argv[2])), mimeTypes.join(QLatin1Char(';')));
    if (!WriteFile(share + QStringLiteral("/applications/") + identifier + QStringLiteral(".desktop"), entry))
        return 1;

    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n");
    // The part after the slash decides: "application/x-foo" gives "x-foo" and is described, while
    // "text/plain" is skipped here though it stays in the entry's MimeType list.
    for (const MimeType& type : types) {
        // Only the types this program names itself; the desktop knows the common ones.
        if (!type.name.section(QLatin1Char('/'), 1).startsWith(QLatin1String("x-")))
            continue;
        xml += QStringLiteral("  <mime-type type=\"%1\">\n    <comment>%2</comment>\n")
                   .arg(XmlText(type.name), XmlText(UTTypeCopyDescription(type.uti)));
        if (const QString parent = ParentMimeType(type.uti); !parent.isEmpty())
            xml += QStringLiteral("    <sub-class-of type=\"%1\"/>\n").arg(XmlText(parent));
        for (const QString& glob : type.globs)
            xml += QStringLiteral("    <glob pattern=\"%1\"/>\n").arg(XmlText(glob));
        xml += QStringLiteral("  </mime-type>\n");
    }
    xml += QStringLiteral("</mime-info>\n");
    // The desktop entry is already in place by now, so a failure here leaves it behind and is
    // reported only by the exit status.
    return WriteFile(share + QStringLiteral("/mime/packages/") + identifier + QStringLiteral(".xml"), xml) ? 0 : 1;
}
