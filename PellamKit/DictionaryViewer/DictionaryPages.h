#pragma once
// Dictionary pages: the stylesheet bundles that turn an entry's sdef XML into HTML, the XML a
// page is made from, the transform itself, and one page of a pane's history.
//
// A stylesheet bundle is a folder with the extension ".dictSyntax" whose Info.plist names the
// XSLT file ("TLStylesheet") among its resources, its title ("CFBundleName") and its identity
// ("CFBundleIdentifier"). Bundles are found in the "Dictionary Stylesheets" folders of the
// application's support places, then directly in those places; a bundle in the user's place
// hides a built-in one of the same file name, and of several bundles with one identifier only
// the first is taken.
#include "dictionary/SDEFEntryBase.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <stdexcept>
#include <vector>

class SDEFDictionary;

namespace DictionaryPages {

using Entry = SDEFDictionary::EntryBase;
using EntryList = std::vector<const Entry*>;

// The localized text of `key` in the kit's strings table, `fallback` when the table lacks it.
QString Text(const char* key, const QString& fallback);

}  // namespace DictionaryPages

// One installed stylesheet bundle.
struct DictionaryStylesheet {
    QString bundlePath;
    QString name;          // "CFBundleName"
    QString identifier;    // "CFBundleIdentifier"
    QVariant stylesheet;   // "TLStylesheet" as read: normally the XSLT file's name
    // The XSLT file inside the bundle; empty when the key is damaged or the file is gone.
    QString stylesheetPath() const;
};

// The process's list of stylesheet bundles, built on first use (and again while empty).
const QList<DictionaryStylesheet>& GetDictionaryStylesheets();
// Forgets the list so that the next call scans again (tests install bundles).
void ResetDictionaryStylesheets();

// The sdef XML of a page: one entry's own document, or every entry's element in order.
QString MakeEntriesXML(const DictionaryPages::EntryList& entries);
// The entries of a page as an sdef file of their own: each inside its suite (a member inside
// the entry it belongs to), without what only the pages show (cross references, inherited
// members), so that the file reads back as a dictionary.
QString MakeExportXML(const DictionaryPages::EntryList& entries);
// The page of a dictionary's documentation (the stored markup inside "<documentation>").
QString MakeDocumentationXML(const QString& documentation);

// A transform that failed: parse error, damaged stylesheet, failing XSLT.
class DictionaryTransformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString text() const { return QString::fromUtf8(what()); }
};

// Turns page XML into HTML with the stylesheet file. The XML is read without network access
// and without loading a DTD; the stylesheet may not write files, make folders or reach the
// network. Throws DictionaryTransformError with the failure's text.
QByteArray TransformDictionaryXML(const QString& xml, const QString& stylesheetFile, bool showAECodes,
                                  bool showHidden, bool showDocumentation, bool showInheritedElements,
                                  bool showInheritedProperties, const QString& signature,
                                  const QString& bundleID, bool isScriptingAdditions);

// One page of a pane's history.
struct HistoryEntry {
    QString mPath;                          // the column browser's path when it was shown
    QString mScrollPosition;                // "x,y"
    DictionaryPages::EntryList mEntries;    // empty: the dictionary's documentation page
};

// The small key-value store each pane keeps for its pages.
class DictionaryCookies {
public:
    void setCookie(const QString& name, const QVariant& value) { mState.insert(name, value); }
    QVariant getCookie(const QString& name) const { return mState.value(name); }

private:
    QMap<QString, QVariant> mState;
};
