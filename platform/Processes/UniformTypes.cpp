/*
 * Answers questions about uniform type identifiers from one fixed table held in memory.
 * Declarations() builds the table on first use and ByIdentifier() indexes it by lower-cased name;
 * both stay constant afterwards, so pointers to rows can be passed around. Conformance is found by
 * walking from a type up through its parents, while a tag is found by scanning the rows in table
 * order. A tag that no row claims becomes an identifier starting with "dyn.", which has no row and
 * is recognised by that prefix.
 */
#include "Processes/UniformTypes.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/TextEncodings.h"

#include <QHash>

#include <vector>

namespace {

// One row of the table. The strings are literals that the row does not own, and rows are filled by
// position, so the order of these fields must match the order inside the braces in Declarations().
struct TypeDeclaration {
    const char* identifier;
    // Direct parents only; Conforms() reaches the more distant ones by recursion.
    std::vector<const char*> parents;
    // In this list and the two below, the first entry is the one UTTypeCopyPreferredTagWithClass()
    // returns: "jpg" stands before "jpeg", so "jpg" is the extension given for public.jpeg.
    std::vector<const char*> extensions;
    std::vector<const char*> osTypes;
    std::vector<const char*> mimeTypes;
    const char* description;
};

// The kinds this system knows. A type appears after its parents; the first type that
// declares a tag is the tag's preferred type.
const std::vector<TypeDeclaration>& Declarations()
{
    static const std::vector<TypeDeclaration> declarations = {
        {"public.item", {}, {}, {}, {}, "Item"},
        {"public.content", {"public.item"}, {}, {}, {}, "Content"},
        {"public.data", {"public.item"}, {}, {}, {"application/octet-stream"}, "Document"},
        {"public.directory", {"public.item"}, {}, {}, {}, "Folder"},
        {"public.folder", {"public.directory"}, {}, {"fold"}, {"inode/directory"}, "Folder"},
        {"public.volume", {"public.folder"}, {}, {"disk"}, {}, "Volume"},
        {"com.apple.package", {"public.directory"}, {}, {}, {}, "Package"},
        {"com.apple.bundle", {"public.directory"}, {"bundle"}, {"BNDL"}, {}, "Bundle"},
        {"com.apple.plugin", {"com.apple.bundle", "com.apple.package"}, {"plugin", "component"}, {}, {}, "Plug-in"},
        {"com.apple.osax", {"com.apple.bundle", "com.apple.package"}, {"osax"}, {"osax"}, {}, "Scripting Addition"},
        {"public.executable", {"public.item"}, {}, {}, {}, "Executable"},
        {"public.unix-executable", {"public.data", "public.executable"}, {}, {},
         {"application/x-executable", "application/x-pie-executable"}, "Unix Executable File"},
        {"public.text", {"public.data", "public.content"}, {}, {}, {}, "Text"},
        {"public.plain-text", {"public.text"}, {"txt", "text"}, {"TEXT"}, {"text/plain"}, "Plain Text Document"},
        {"public.utf8-plain-text", {"public.plain-text"}, {}, {"utf8"}, {}, "Unicode (UTF-8) Text"},
        {"public.utf16-plain-text", {"public.plain-text"}, {}, {"utxt"}, {}, "Unicode (UTF-16) Text"},
        {"public.rtf", {"public.text"}, {"rtf"}, {"RTF "}, {"text/rtf", "application/rtf"}, "Rich Text Document"},
        {"public.html", {"public.text"}, {"html", "htm"}, {"HTML"}, {"text/html"}, "HTML Document"},
        {"public.xml", {"public.text"}, {"xml"}, {}, {"application/xml", "text/xml"}, "XML Document"},
        {"public.source-code", {"public.plain-text"}, {}, {}, {}, "Source Code"},
        {"public.script", {"public.source-code"}, {}, {}, {}, "Script"},
        {"public.shell-script", {"public.script"}, {"sh", "command"}, {},
         {"application/x-shellscript", "application/x-sh", "text/x-shellscript"}, "Shell Script"},
        {"com.apple.property-list", {"public.data"}, {"plist"}, {}, {"application/x-plist"}, "Property List"},
        {"com.apple.scripting-definition", {"public.xml"}, {"sdef"}, {}, {"application/x-scripting-definition+xml"},
         "Scripting Definition"},
        {"com.apple.applescript.text", {"public.plain-text"}, {"applescript"}, {}, {"text/x-applescript"}, "Script Text"},
        {"com.apple.applescript.script", {"public.data"}, {"scpt"}, {"osas"}, {"application/x-compiled-applescript"},
         "Compiled Script"},
        {"com.quorvex.osa.bundle", {"com.apple.bundle", "com.apple.package"}, {"scptd"}, {}, {}, "Script Bundle"},
        {"com.apple.application", {"public.executable"}, {}, {}, {}, "Application"},
        {"com.apple.application-bundle",
         {"com.apple.application", "com.apple.bundle", "com.apple.package"}, {"app"}, {}, {}, "Application"},
        {"com.apple.application-file", {"com.apple.application", "public.data"}, {}, {"APPL"}, {}, "Application"},
        {"public.image", {"public.data", "public.content"}, {}, {}, {}, "Image"},
        {"public.png", {"public.image"}, {"png"}, {"PNGf"}, {"image/png"}, "PNG Image"},
        {"public.jpeg", {"public.image"}, {"jpg", "jpeg"}, {"JPEG"}, {"image/jpeg"}, "JPEG Image"},
        {"com.apple.icns", {"public.image"}, {"icns"}, {"icns"}, {"image/x-icns"}, "Icon Image"},
    };
    return declarations;
}

// Identifiers compare without regard to case; the table's keys are folded.
const QHash<QString, const TypeDeclaration*>& ByIdentifier()
{
    static const QHash<QString, const TypeDeclaration*> table = [] {
        QHash<QString, const TypeDeclaration*> byIdentifier;
        // The index stores addresses of rows, which works because the vector in Declarations() is
        // constant and is not destroyed before the program ends. If two rows had the same
        // identifier, the later one would replace the earlier one here.
        for (const TypeDeclaration& declaration : Declarations())
            byIdentifier.insert(QString::fromLatin1(declaration.identifier).toLower(), &declaration);
        return byIdentifier;
    }();
    return table;
}

const TypeDeclaration* Find(const QString& identifier)
{
    return ByIdentifier().value(identifier.toLower(), nullptr);
}

bool IsDynamic(const QString& identifier)
{
    return identifier.startsWith(QLatin1String("dyn."), Qt::CaseInsensitive);
}

// Searches depth first through the parents, in the order they are declared. From public.png to
// public.item it passes public.image and public.data and succeeds at depth 3.
bool Conforms(const QString& identifier, const QString& target, int depth)
{
    if (identifier.compare(target, Qt::CaseInsensitive) == 0)
        return true;
    // Bounds the recursion should the table ever contain a cycle of parents. The name is compared
    // before this test, so a match at depth 17 still counts.
    if (depth > 16)
        return false;
    // A made-up type has no row to walk, so its ancestors are fixed here: public.data and, above
    // that, public.item.
    if (IsDynamic(identifier))
        return target.compare(kUTTypeData, Qt::CaseInsensitive) == 0
            || target.compare(kUTTypeItem, Qt::CaseInsensitive) == 0;
    const TypeDeclaration* declaration = Find(identifier);
    if (!declaration)
        return false;
    for (const char* parent : declaration->parents) {
        if (Conforms(QString::fromLatin1(parent), target, depth + 1))
            return true;
    }
    return false;
}

// Gives the row's own list, not a copy, or null for a tag class other than the three known ones.
// The class name is compared exactly, including case.
const std::vector<const char*>* TagsOfClass(const TypeDeclaration& declaration, const QString& tagClass)
{
    if (tagClass == kUTTagClassFilenameExtension)
        return &declaration.extensions;
    if (tagClass == kUTTagClassOSType)
        return &declaration.osTypes;
    if (tagClass == kUTTagClassMIMEType)
        return &declaration.mimeTypes;
    return nullptr;
}

bool TagMatches(const QString& tagClass, const char* declared, const QString& tag)
{
    // Four-character codes are exact; extensions and MIME types ignore case.
    if (tagClass == kUTTagClassOSType)
        return QString::fromLatin1(declared) == tag;
    return tag.compare(QLatin1String(declared), Qt::CaseInsensitive) == 0;
}

QString DynamicIdentifier(const QString& tagClass, const QString& tag)
{
    QString shortClass = QStringLiteral("tag");
    if (tagClass == kUTTagClassFilenameExtension)
        shortClass = QStringLiteral("ext");
    else if (tagClass == kUTTagClassOSType)
        shortClass = QStringLiteral("ostype");
    else if (tagClass == kUTTagClassMIMEType)
        shortClass = QStringLiteral("mime");
    // Percent-encoding keeps separators and spaces out of the identifier: the extension "a b"
    // gives "dyn.ext.a%20b". Both arguments are filled in by one arg() call, so a "%20" in the tag
    // is not mistaken for a placeholder.
    return QStringLiteral("dyn.%1.%2").arg(shortClass, QString::fromLatin1(tag.toUtf8().toPercentEncoding()));
}

}  // namespace

Boolean UTTypeConformsTo(const QString& inUTI, const QString& inConformsToUTI)
{
    // An empty name is no type, so it does not conform even to another empty name.
    if (inUTI.isEmpty() || inConformsToUTI.isEmpty())
        return false;
    return Conforms(inUTI, inConformsToUTI, 0);
}

Boolean UTTypeEqual(const QString& inUTI1, const QString& inUTI2)
{
    // Testing the first name for emptiness is enough: an empty second name cannot equal a first
    // name that has text.
    return !inUTI1.isEmpty() && inUTI1.compare(inUTI2, Qt::CaseInsensitive) == 0;
}

QStringList UTTypeCreateAllIdentifiersForTag(const QString& inTagClass, const QString& inTag,
                                             const QString& inConformingToUTI)
{
    QStringList identifiers;
    if (inTag.isEmpty())
        return identifiers;
    for (const TypeDeclaration& declaration : Declarations()) {
        const auto* tags = TagsOfClass(declaration, inTagClass);
        if (!tags)
            continue;
        for (const char* declared : *tags) {
            if (!TagMatches(inTagClass, declared, inTag))
                continue;
            const QString identifier = QString::fromLatin1(declaration.identifier);
            if (inConformingToUTI.isEmpty() || UTTypeConformsTo(identifier, inConformingToUTI))
                identifiers.append(identifier);
            // One matching tag settles the row, whether or not it passed the conformance test, so
            // a type is listed at most once.
            break;
        }
    }
    // This also applies when types were found but the conformance test refused them: "txt"
    // restricted to public.image gives "dyn.ext.txt".
    if (identifiers.isEmpty())
        identifiers.append(DynamicIdentifier(inTagClass, inTag));
    return identifiers;
}

QString UTTypeCreatePreferredIdentifierForTag(const QString& inTagClass, const QString& inTag,
                                              const QString& inConformingToUTI)
{
    if (inTag.isEmpty())
        return QString();
    // constFirst() needs a list with something in it. A tag with text yields at least the made-up
    // identifier, and the empty tag, which yields an empty list, has been turned away above.
    return UTTypeCreateAllIdentifiersForTag(inTagClass, inTag, inConformingToUTI).constFirst();
}

QString UTTypeCopyPreferredTagWithClass(const QString& inUTI, const QString& inTagClass)
{
    const TypeDeclaration* declaration = Find(inUTI);
    if (!declaration)
        return QString();
    // Parents are not consulted: public.source-code has no extension here, although its parent
    // public.plain-text has "txt". A made-up identifier has no row and returned above.
    const auto* tags = TagsOfClass(*declaration, inTagClass);
    return tags && !tags->empty() ? QString::fromLatin1(tags->front()) : QString();
}

QString UTTypeCopyDescription(const QString& inUTI)
{
    const TypeDeclaration* declaration = Find(inUTI);
    return declaration ? QString::fromLatin1(declaration->description) : QString();
}

QString UTCreateStringForOSType(OSType inOSType)
{
    std::u16string text;
    // A code that cannot be decoded gives a null string instead of a partial one.
    if (CarbonCore::DecodeText(CarbonCore::FourCharCodeToBytes(inOSType), kTextEncodingMacRoman, text) != noErr)
        return QString();
    return QString::fromStdU16String(text);
}

OSType UTGetOSTypeFromString(const QString& inTag)
{
    std::string bytes;
    // The length is counted in Mac Roman bytes after encoding. "RTF " with its trailing space
    // passes, while "RTF" has three bytes and gives 0, as does text that Mac Roman cannot express.
    if (CarbonCore::EncodeText(inTag.toStdU16String(), kTextEncodingMacRoman, bytes) != noErr || bytes.size() != 4)
        return 0;
    return CarbonCore::FourCharCodeFromBytes(bytes);
}
