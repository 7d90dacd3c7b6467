#pragma once
// What a script file is read into and written from: a script document as the script-file
// classes see it. The settings are plain values the classes read and write; the compiled
// script goes through the four script operations, which a document answers with its own
// scripting component.
//
// `ComponentScriptDocument` answers them with one scripting-component instance and a script
// ID of its own: a document without a window, for the program's hidden documents, the file
// tools and the tests. The program's script document answers them with its script model.
#include "AppleEvents/AEDataModel.h"
#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/COSAID.h"
#include "services/LineEndings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A library the script uses: the alias record of its file and how the record is anchored
// (0 absolute, 1 the application's "Script Libraries" folder, 2 the script's own folder).
struct LibraryReference {
    QByteArray alias;
    int relativeTo = 0;
    friend bool operator==(const LibraryReference&, const LibraryReference&) = default;
};

// The settings a script file keeps beside the script.
struct ScriptFileSettings {
    QString description;
    bool showStartup = true;
    bool stayOpen = false;
    bool appleScriptStudio = false;
    bool wrapLines = false;
    bool breakpointsEnabled = true;
    bool breakOnExceptions = false;
    bool showInvisibles = false;
    bool showLineNumbers = false;
    // A bundle applet's preference for 32-bit code: kept, but it changes nothing here.
    bool only32Bit = false;
    // Absent: the file says nothing about libraries and the document keeps its list.
    std::optional<QList<LibraryReference>> libraries;
    QStringList expressions;
    // The document's window layout, opaque here.
    QByteArray windowState;
    // The scripting language by its component subtype (text files); absent when unknown.
    std::optional<OSType> languageID;
    LineEndings lineEndings = kLineEndingsCR;
    // The encoding a text script was read in, and is written back in; absent: UTF-8.
    std::optional<TextEncoding> textEncoding;
    // Whether a text script's UTF-8 or UTF-16 text follows a byte order mark: as the file
    // read had it, so that a file without one is written back without one; new text has one.
    bool byteOrderMark = true;
    // A text script's text as the file holds it, line ends and all (CR, LF, CR LF or several
    // kinds), so that a save that keeps line ends gives each line the user left as it was its
    // own end again, and a new line the end the file uses most. Null for a compiled script. A
    // text save sets it to what it wrote.
    QString textAsRead;
};

class ScriptFileDocument {
public:
    virtual ~ScriptFileDocument() = default;

    ScriptFileSettings settings;

    // The source: the compiled script's, or the uncompiled text.
    virtual QString sourceString() const = 0;
    // Uncompiled source text replaces the script.
    virtual void setSourceString(const QString& source) = 0;
    // Stored script data ('scpt') becomes the document's script. Throws the component's status.
    virtual void setScript(const AEDesc& stored) = 0;
    // The compiled script as stored data; run-only without its source. Throws the status
    // (errOSAScriptError when the source does not compile).
    virtual void storeScript(CAEDesc& stored, bool runOnly) = 0;
    // A script compiled from " " that carries the script's debugging settings, stored: what a
    // file saved without its contents holds. Throws the status.
    virtual void storePlaceholder(CAEDesc& stored, bool runOnly) = 0;
    // Whether the script has an open handler (a droplet).
    virtual bool hasOpenHandler() = 0;
    // Another stored script (one kept inside a package) stored again without its source.
    // Throws the status.
    virtual void storeRunOnly(const AEDesc& stored, CAEDesc& runOnly) = 0;

    // Whether the document was changed by reading (recovered or converted source).
    bool dirty = false;
    // Whether the document holds uncompiled source.
    bool uncompiled = false;
};

// A document of one scripting-component instance. The caller holds the scripting lock
// around every call, as for every component call.
class ComponentScriptDocument : public ScriptFileDocument {
public:
    explicit ComponentScriptDocument(ComponentInstance component);

    ComponentInstance component() const { return mComponent; }
    // The compiled script; no ID while the document holds uncompiled source.
    const COSAID& script() const { return mScript; }
    // Compiles the uncompiled source (a no-op when compiled). Throws the status.
    void compile();

    QString sourceString() const override;
    void setSourceString(const QString& source) override;
    void setScript(const AEDesc& stored) override;
    void storeScript(CAEDesc& stored, bool runOnly) override;
    void storePlaceholder(CAEDesc& stored, bool runOnly) override;
    bool hasOpenHandler() override;
    void storeRunOnly(const AEDesc& stored, CAEDesc& runOnly) override;

private:
    ComponentInstance mComponent;
    COSAID mScript;
    QString mSource;
};
