/*
 * Makes the pages of a dictionary: it finds stylesheet bundles, writes entries as XML and turns
 * XML into HTML with libxslt. GetDictionaryStylesheets() fills a list that stays until
 * ResetDictionaryStylesheets() clears it; a bundle's stylesheetPath() is the kind of path
 * TransformDictionaryXML() takes. The transform gets the parsed stylesheet through a cache, parses
 * the XML, applies one to the other and returns the bytes. Library messages are gathered along the
 * way, and a failed step throws DictionaryTransformError, often with those messages as its text.
 */
#include "PellamKit/DictionaryViewer/DictionaryPages.h"

#include "Foundation/Bundle.h"
#include "Foundation/CaughtFailure.h"
#include "MacToolboxLib/Folders.h"
#include "dictionary/SDEFDictionary.h"
#include "dictionary/SDEFEntries.h"

#include "CarbonCore/TryOr.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <sstream>

namespace DictionaryPages {

QString Text(const char* key, const QString& fallback)
{
    const std::shared_ptr<Foundation::Bundle> bundle = Foundation::Bundle::MainBundle();
    if (!bundle)
        return fallback;
    return bundle->LocalizedString(QString::fromLatin1(key), fallback, QStringLiteral("PellamKit"));
}

}  // namespace DictionaryPages

// --- Stylesheet bundles ------------------------------------------------------------------------

namespace {

QList<DictionaryStylesheet>& Stylesheets()
{
    static QList<DictionaryStylesheet> list;
    return list;
}

void AddBundles(const std::vector<CFileSpec>& items, QList<DictionaryStylesheet>& list)
{
    for (const CFileSpec& item : items) {
        try {
            const QString path = QString::fromStdString(item.GetPath());
            if (!QFileInfo(path).isDir())
                continue;
            const std::shared_ptr<Foundation::Bundle> bundle = Foundation::Bundle::BundleWithPath(path);
            if (!bundle)
                continue;
            DictionaryStylesheet sheet;
            sheet.bundlePath = path;
            sheet.name = bundle->InfoValue(QStringLiteral("CFBundleName")).toString();
            sheet.identifier = bundle->InfoValue(QStringLiteral("CFBundleIdentifier")).toString();
            sheet.stylesheet = bundle->InfoValue(QStringLiteral("TLStylesheet"));
            bool taken = false;
            // The first bundle with an identifier wins. Bundles without one compare equal as empty
            // strings, so only the first of those is kept.
            for (const DictionaryStylesheet& other : list)
                taken = taken || other.identifier == sheet.identifier;
            if (taken || !sheet.stylesheet.isValid() || sheet.name.isEmpty())
                continue;
            if (sheet.stylesheetPath().isEmpty())
                continue;
            list.append(sheet);
        } catch (...) {
            // A bundle that cannot be read is left out; the others still count.
            Foundation::LogCaughtFailure(QStringLiteral("A dictionary stylesheet's bundle was not read; it is left out"));
        }
    }
}

}  // namespace

QString DictionaryStylesheet::stylesheetPath() const
{
    if (stylesheet.typeId() != QMetaType::QString)
        return {};
    const std::shared_ptr<Foundation::Bundle> bundle = Foundation::Bundle::BundleWithPath(bundlePath);
    if (!bundle)
        return {};
    const QString path = bundle->PathForResource(stylesheet.toString());
    return QFileInfo(path).isFile() ? path : QString();
}

const QList<DictionaryStylesheet>& GetDictionaryStylesheets()
{
    // Callers get a reference to the shared list, so a reset empties it under them; copy what must
    // outlive one. An empty list is not taken as a cached result: while no stylesheets are found,
    // each call searches again.
    QList<DictionaryStylesheet>& list = Stylesheets();
    if (!list.isEmpty())
        return list;
    // A support folder that cannot be searched offers no stylesheets.
    using Found = std::vector<CFileSpec>;
    // This folder is searched first, so its bundle is kept when a later one has the same
    // identifier.
    AddBundles(TryOr(Found(), [] { return FindInSupportFolderOfType(u".dictSyntax", u"Dictionary Stylesheets"); }), list);
    AddBundles(TryOr(Found(), [] { return FindInSupportFolderOfType(u".dictSyntax"); }), list);
    return list;
}

void ResetDictionaryStylesheets()
{
    Stylesheets().clear();
}

// --- Page XML ----------------------------------------------------------------------------------

QString MakeEntriesXML(const DictionaryPages::EntryList& entries)
{
    // A single entry supplies its whole text through GetXML(). Several entries are wrapped in one
    // dictionary element here, since XML allows one root only; an empty list gives an empty
    // dictionary element.
    if (entries.size() == 1)
        return QString::fromStdU16String(entries.front()->GetXML());
    std::basic_ostringstream<char16_t> out;
    out << u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dictionary>\n";
    for (const DictionaryPages::Entry* entry : entries)
        entry->GenerateXML(out, SDEFDictionary::kXMLPageOutput);
    out << u"</dictionary>\n";
    return QString::fromStdU16String(out.str());
}

QString MakeExportXML(const DictionaryPages::EntryList& entries)
{
    // Members go out as the entry that declares them, each declaring entry once.
    DictionaryPages::EntryList declared;
    for (const DictionaryPages::Entry* entry : entries) {
        const DictionaryPages::Entry* top = entry;
        if (!top)
            continue;
        // Climbs until the parent is the suite or there is none. For a parameter of a command in a
        // suite, that is the command; two parameters of it then add it just once, at the place of
        // the first.
        while (top->GetParentEntry() && top->GetParentEntry() != top->GetSuiteEntry())
            top = top->GetParentEntry();
        if (top && std::find(declared.begin(), declared.end(), top) == declared.end())
            declared.push_back(top);
    }
    std::basic_ostringstream<char16_t> out;
    out << u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dictionary>\n";
    const SDEFDictionary::SuiteEntry* open = nullptr;
    auto closeSuite = [&] {
        if (open)
            out << u"</suite>\n";
        open = nullptr;
    };
    for (const DictionaryPages::Entry* entry : declared) {
        const SDEFDictionary::SuiteEntry* suite = entry->GetSuiteEntry();
        // A whole suite, or an entry outside any suite, stands directly under the dictionary
        // element, so the open suite must be closed first.
        if (suite == entry || !suite) {
            closeSuite();
            entry->GenerateXML(out, 0);
            out << u"\n";
            continue;
        }
        // Only neighbours share a suite element: entries from suites A, A, B, A give the elements
        // A, B and A, in the order asked for.
        if (suite != open) {
            closeSuite();
            out << u"<suite";
            suite->WriteAttributes(out, 0);
            out << u">\n";
            open = suite;
        }
        entry->GenerateXML(out, 0);
        out << u"\n";
    }
    closeSuite();
    out << u"</dictionary>\n";
    return QString::fromStdU16String(out.str());
}

// The documentation goes in unescaped, so it must already be well-formed XML content; a bare "&"
// would make the page unreadable to the parser.
QString MakeDocumentationXML(const QString& documentation)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><dictionary><documentation>") + documentation +
           QStringLiteral("</documentation></dictionary>");
}

// --- Transform ---------------------------------------------------------------------------------

namespace {

// The messages libxml2 and libxslt report during one transform.
struct ErrorText {
    QString text;
};

void CollectStructuredError(void* context, const xmlError* error)
{
    auto* collected = static_cast<ErrorText*>(context);
    if (!collected || !error || !error->message)
        return;
    if (!collected->text.isEmpty())
        collected->text += QLatin1Char('\n');
    // Trimmed because libxml2 ends its messages with a line break, while the separator between two
    // messages is added above. A line of 0 means the place is unknown, so no "line" prefix is
    // written.
    QString message = QString::fromUtf8(error->message).trimmed();
    if (error->line > 0)
        message = QStringLiteral("line %1: %2").arg(error->line).arg(message);
    collected->text += message;
}

void CollectGenericError(void* context, const char* format, ...)
{
    auto* collected = static_cast<ErrorText*>(context);
    if (!collected)
        return;
    // Longer messages are cut at 1023 bytes. No separator is added, since libxslt may report one
    // message in several calls.
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    collected->text += QString::fromUtf8(buffer);
}

// Installs the collectors for one transform and removes them again.
class ErrorScope {
public:
    explicit ErrorScope(ErrorText& errors)
    {
        // The handlers keep a bare pointer to the error text, so it must outlive the scope;
        // TransformDictionaryXML() declares it before the scope, so it is destroyed after it. The
        // cast covers libxml2 headers that declare the error argument with or without const.
        xmlSetStructuredErrorFunc(&errors, reinterpret_cast<xmlStructuredErrorFunc>(CollectStructuredError));
        xsltSetGenericErrorFunc(&errors, CollectGenericError);
    }
    ~ErrorScope()
    {
        xmlSetStructuredErrorFunc(nullptr, nullptr);
        xsltSetGenericErrorFunc(nullptr, nullptr);
    }
};

// What a stylesheet may do: read files, nothing else.
xsltSecurityPrefsPtr SecurityPrefs()
{
    // Made once and kept for the life of the process. Setting them as the default too matters,
    // because libxslt checks the imports of a stylesheet while parsing it, before a transform
    // context exists.
    static xsltSecurityPrefsPtr prefs = [] {
        xsltSecurityPrefsPtr made = xsltNewSecurityPrefs();
        xsltSetSecurityPrefs(made, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
        xsltSetSecurityPrefs(made, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
        xsltSetSecurityPrefs(made, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
        xsltSetSecurityPrefs(made, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
        xsltSetDefaultSecurityPrefs(made);
        return made;
    }();
    return prefs;
}

struct StylesheetDeleter {
    void operator()(xsltStylesheetPtr sheet) const { xsltFreeStylesheet(sheet); }
};
struct DocDeleter {
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
struct ContextDeleter {
    void operator()(xsltTransformContextPtr context) const { xsltFreeTransformContext(context); }
};
struct ParserDeleter {
    void operator()(xmlParserCtxtPtr context) const { xmlFreeParserCtxt(context); }
};

// Parsed stylesheets, kept while their file stays unchanged.
struct CachedSheet {
    QDateTime modified;
    qint64 size = -1;
    // Shared, so a transform that holds the sheet can go on after a newer one replaces it in the
    // cache.
    std::shared_ptr<xsltStylesheet> sheet;
};

std::shared_ptr<xsltStylesheet> LoadStylesheet(const QString& file, ErrorText& errors)
{
    static QHash<QString, CachedSheet> cache;
    const QFileInfo info(file);
    if (!info.isFile())
        throw DictionaryTransformError("The stylesheet file is missing.");
    auto found = cache.find(file);
    if (found != cache.end() && found->modified == info.lastModified() && found->size == info.size())
        return found->sheet;

    std::unique_ptr<xmlParserCtxt, ParserDeleter> parser(xmlNewParserCtxt());
    if (!parser)
        throw DictionaryTransformError("Out of memory.");
    const QByteArray path = QFile::encodeName(file);
    // The option keeps the parser from fetching a DTD or entity over the network. Syntax errors
    // give null, with their messages already in `errors` by way of the caller's ErrorScope.
    xmlDocPtr styleDoc = xmlCtxtReadFile(parser.get(), path.constData(), nullptr, XML_PARSE_NONET);
    if (!styleDoc)
        throw DictionaryTransformError(errors.text.isEmpty() ? std::string("The stylesheet cannot be read.")
                                                             : errors.text.toStdString());
    // The stylesheet owns the document from here on, also when parsing it fails.
    xsltStylesheetPtr sheet = xsltParseStylesheetDoc(styleDoc);
    if (!sheet) {
        xmlFreeDoc(styleDoc);
        throw DictionaryTransformError(errors.text.isEmpty() ? std::string("The stylesheet is no valid XSLT.")
                                                             : errors.text.toStdString());
    }
    std::shared_ptr<xsltStylesheet> shared(sheet, StylesheetDeleter());
    cache.insert(file, CachedSheet{info.lastModified(), info.size(), shared});
    return shared;
}

}  // namespace

QByteArray TransformDictionaryXML(const QString& xml, const QString& stylesheetFile, bool showAECodes,
                                  bool showHidden, bool showDocumentation, bool showInheritedElements,
                                  bool showInheritedProperties, const QString&, const QString&,
                                  bool isScriptingAdditions)
{
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    ErrorText errors;
    ErrorScope scope(errors);
    // This has to come before LoadStylesheet(), whose parsing relies on the default preferences
    // set here.
    xsltSecurityPrefsPtr security = SecurityPrefs();

    const char* flag[] = {"0", "1"};
    // Names and values alternate up to the null that ends the list. libxslt evaluates each value
    // as an XPath expression, so "0" and "1" arrive as numbers; a text value would need quotes of
    // its own.
    const char* parameters[] = {
        "isTraceleaf", "1",
        "isScriptingAdditions", flag[isScriptingAdditions],
        "showDocumentation", flag[showDocumentation],
        "showSynonyms", "1",
        "showHidden", flag[showHidden],
        "showAECodes", flag[showAECodes],
        "showInheritedElements", flag[showInheritedElements],
        "showInheritedProperties", flag[showInheritedProperties],
        nullptr,
    };

    std::shared_ptr<xsltStylesheet> sheet = LoadStylesheet(stylesheetFile, errors);

    // The XML comes as UTF-16 text; it is handed over as UTF-8, whatever its declaration says.
    const QByteArray bytes = xml.toUtf8();
    std::unique_ptr<xmlParserCtxt, ParserDeleter> parser(xmlNewParserCtxt());
    if (!parser)
        throw DictionaryTransformError("Out of memory.");
    // Locals are destroyed in reverse: result, context, document, then the hold on the sheet, so
    // the context is gone before the document and stylesheet it points to.
    std::unique_ptr<xmlDoc, DocDeleter> document(
        xmlCtxtReadMemory(parser.get(), bytes.constData(), int(bytes.size()), "page.xml", "UTF-8", XML_PARSE_NONET));
    if (!document)
        throw DictionaryTransformError(errors.text.isEmpty() ? std::string("The dictionary XML cannot be read.")
                                                             : errors.text.toStdString());

    std::unique_ptr<xsltTransformContext, ContextDeleter> context(xsltNewTransformContext(sheet.get(), document.get()));
    if (!context)
        throw DictionaryTransformError("Out of memory.");
    xsltSetCtxtSecurityPrefs(security, context.get());
    std::unique_ptr<xmlDoc, DocDeleter> result(
        xsltApplyStylesheetUser(sheet.get(), document.get(), parameters, nullptr, nullptr, context.get()));
    // A result alone does not prove success: an xsl:message with terminate="yes" stops the
    // transform and may still leave a partial tree.
    if (!result || context->state == XSLT_STATE_ERROR || context->state == XSLT_STATE_STOPPED)
        throw DictionaryTransformError(errors.text.isEmpty() ? std::string("The stylesheet failed.")
                                                             : errors.text.toStdString());

    xmlChar* output = nullptr;
    int length = 0;
    // Writes by the stylesheet's own xsl:output settings, which a plain dump of the tree would
    // ignore. A result with no nodes leaves the output null and the length 0, giving an empty
    // page.
    if (xsltSaveResultToString(&output, &length, result.get(), sheet.get()) != 0)
        throw DictionaryTransformError("The page cannot be written.");
    QByteArray html(reinterpret_cast<const char*>(output), length);
    xmlFree(output);
    return html;
}
