#pragma once
// How a script document reads its file: the script-file classes' read of a file and what it
// found becoming the document's script and settings, an autosaved copy read over its file's
// kind, plain bytes as text or stored script data, and the question before a compiled script
// whose display would start applications. The document owns one and forwards its reads to it.
#include "CarbonCore/MacTypes.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

class COSALanguage;
class ScriptDocumentBase;
class ScriptDocumentFile;

class ScriptReading {
public:
    explicit ScriptReading(ScriptDocumentBase& document);

    // File URLs whose documents are being read right now.
    static QSet<QUrl> openingDocumentURLs();
    // The language of the component that stored compiled script data (its trailer names the
    // component); null when no installed language has that component.
    static COSALanguage* languageOfStoredScript(const QByteArray& data);

    bool readFromURL(const QUrl& url, QString* error);
    bool readAutosavedContents(const QUrl& autosaved, const QString& type, QString* error);
    // Stored script data becomes the script; anything else is read as text.
    bool readFromData(const QByteArray& data, QString* error);
    // What a script file's read found becomes the document's script, as readFromData makes
    // it of the bytes read; a script the read already loaded into the document's component
    // instance is taken over as it is instead of being loaded again.
    bool takeWhatWasRead(ScriptDocumentFile& read, QString* error);

private:
    bool readScriptFromURL(const QUrl& url, QString* error);
    // What the user chose when opening a compiled script that would start applications.
    enum class LaunchAnswer { Continue, Cancel, OpenAsText };
    // Asks before a compiled AppleScript whose display would start applications (those not
    // running, scriptable and not on the "PrefConfirmAppLaunchOnOpenIgnored" list) is shown;
    // offers its saved source as plain text when the file keeps one. `stored` is the script's
    // bytes as the file holds them. Any failure answers Continue.
    LaunchAnswer askBeforeLaunchingApplications(const QUrl& url, const QByteArray& stored);
    // The source range (start, end, in the component's offsets) an open-documents event being
    // handled names with its 'erng' parameter; none without one. Throws when the parameter is
    // there but unusable.
    static std::optional<std::pair<SInt32, SInt32>> sourceErrorRangeOfEvent();

    ScriptDocumentBase& m_document;
};
