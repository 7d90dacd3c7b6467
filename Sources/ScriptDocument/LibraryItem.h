#pragma once
// One library script of a script document: an alias record of the library's file made
// relative to an anchor, so that a document and its libraries can move together.
//
// Anchors (as stored with the script file):
//   0  absolute: the root folder "/";
//   1  the application's "Script Libraries" folder in Application Support (user, then local
//      domain), else the folder that holds the application;
//   2  the document's own file; anchor 0 while the document has no file.
// Any other number counts as anchor 0.
//
// The first failed resolution sticks to the item: every later one fails at once with the
// same status. A fresh item made of the same alias resolves anew.
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/SAliasHandle.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <memory>

class ScriptDocumentBase;

class LibraryItem {
public:
    enum Anchor { kAbsolute = 0, kApplicationSupport = 1, kProject = 2 };

    // A new alias record of `file` relative to the anchor. Throws the status.
    LibraryItem(const CFileSpec& file, int relativeTo, ScriptDocumentBase* document);
    // A copy of another alias record (an empty holder gives an empty alias). Throws the status.
    LibraryItem(const SAliasHandleBase& alias, int relativeTo, ScriptDocumentBase* document);
    // An alias record as stored bytes (empty bytes give an empty alias). Throws the status.
    LibraryItem(const QByteArray& aliasRecord, int relativeTo, ScriptDocumentBase* document);
    LibraryItem(const LibraryItem&) = delete;
    LibraryItem& operator=(const LibraryItem&) = delete;

    const SAliasHandleBase& alias() const { return mAlias; }
    // The alias record's bytes, as the script file keeps them.
    QByteArray aliasRecord() const;
    int relativeTo() const { return mRelativeTo; }
    ScriptDocumentBase* document() const { return mDocument; }

    // The library's file, resolved relative to its anchor. Throws the status (and keeps it).
    CFileSpec fileSpec() const;
    // The POSIX path of the file the alias finds by itself, without the anchor. Throws.
    QString path() const;
    // The anchor's prefix and the file's path relative to the anchor; "Library "name"
    // missing" (or "Library Missing") when it cannot be resolved. Never throws.
    QString displayPath() const;
    // The name the alias record keeps; empty when it has none.
    QString storedName() const;

    // For a library of a script that is not open: anchor 2 is that script's file.
    void setOwnerFile(const QString& path) { mOwnerFile = path; }

    // The anchor's file for a document. Throws the status.
    static CFileSpec fileSpecForRelativeTo(int relativeTo, const ScriptDocumentBase* document);
    // The application's "Script Libraries" folder of the user domain (Application Support made
    // when missing); fnfErr when it does not exist.
    static CFileSpec userLibrariesFolder();
    static QString displayPrefix(int relativeTo);

private:
    CFileSpec anchorFile() const;

    QPointer<ScriptDocumentBase> mDocument;
    QString mOwnerFile;
    SAliasHandle mAlias;
    int mRelativeTo = kAbsolute;
    mutable SInt32 mResolveErr = 0;
};

using LibraryItemPtr = std::shared_ptr<LibraryItem>;

// The file reference of a POSIX path: -108 when no URL can be made of it, -43 when nothing is there.
CFileSpec FileSpecOfPath(const QString& path);
