#pragma once
// CScriptFile: the base of the classes that read a script file into a script document and
// write a document into a script file. An object names one file (it is a CResFile), lives for
// one LoadScript or SaveScript call, and reads and writes what every script file has in
// common: watch expressions ('DBGE', and the older 'DBGe'), the window layout ('CWst'), the
// checkout resource 'ckid', and the program's list of resources never carried over from a
// previous file ('RDls' 128 of the program's own resource file).
//
// Saving never changes the file in place: the new file is built complete under a hidden
// temporary name in the same folder and then exchanged with whatever lies at the target (a
// file or a package), sidecar included. A failure at any step leaves the target as it was and
// removes the temporary file. Failures are thrown as `long`.
#include "storage/ScriptFileDocument.h"

#include "MacToolboxLib/CFileSpec.h"
#include "TCLClasses/CResFile.h"

#include <QString>

class CScriptFile : public CResFile {
public:
    explicit CScriptFile(ScriptFileDocument* document);
    ~CScriptFile() override;

    ScriptFileDocument* document() const { return mDocument; }

    // Makes the file's resource map current (opening it read-only when it is not open).
    virtual void MakeResourcesCurrent();
    // Writes the document at this object's file; `original` (may be null, may be the target
    // itself) is the file the document was read from, whose resources and Finder flags the
    // new file keeps. A reference made before an earlier save replaced that file names the
    // replaced item and counts as no original.
    virtual void SaveScript(const CFileSpec* original, bool showStartup, bool stayOpen);
    // Reads the file into the document.
    virtual void LoadScript(bool positionWindows, bool flag);
    virtual void RemoveCheckoutInfo();
    // 0 no checkout information, 1 checked out, 2 read-only, 3 read-only and modified.
    virtual int GetCheckoutState();
    virtual void MarkModifiedReadOnly();
    // The source a damaged script file keeps for recovery; null when there is none.
    virtual QString RecoveredSource();

    void SetSaveContents(bool on) { SetFlag(kSaveContents, on); }
    void SetSaveDescription(bool on) { SetFlag(kSaveDescription, on); }
    void SetSaveLibraries(bool on) { SetFlag(kSaveLibraries, on); }
    void SetSaveExpressions(bool on) { SetFlag(kSaveExpressions, on); }
    bool SavesContents() const { return mFlags & kSaveContents; }
    bool SavesDescription() const { return mFlags & kSaveDescription; }
    bool SavesLibraries() const { return mFlags & kSaveLibraries; }
    bool SavesExpressions() const { return mFlags & kSaveExpressions; }

protected:
    // Writes the file at this object's specification (the temporary file of a save).
    virtual void WriteScript(const CFileSpec* original, bool showStartup, bool stayOpen);
    // Copies the original file's resource fork into this file, then removes what the
    // program's removal list names. A missing fork is no error.
    virtual void CopyResourceFork(const CFileSpec& original);
    virtual void RemoveResources(CResFile* target);
    virtual void ReadExtraSettings(CResFile& source);
    // True when at least one expression was read.
    virtual bool ReadExpressions(CResFile& source);
    virtual void ReadWindowState(CResFile& source, bool positionWindows);
    virtual void WriteExtraSettings(CResFile& target);
    virtual void WriteExpressions(CResFile& target);
    virtual void WriteWindowState(CResFile& target);

    // The resource's bytes; empty (and `exists` false) when there is none.
    static QByteArray ResourceBytes(CResFile& file, OSType type, short id, bool* exists = nullptr);
    // The file's checkout record, read through a read-only open.
    QByteArray CheckoutRecord(bool* exists);
    static void StoreBytes(CResFile& file, OSType type, short id, const QByteArray& bytes,
                           const unsigned char* name = nullptr);
    // The file's POSIX path.
    std::string Path() const;
    // The file's name, for alerts.
    QString DisplayName() const;
    // After an open failed with `status`: offers the source text saved beside the script
    // (null when there is none, and then the status is thrown again unless it is 0); on
    // Recover the document takes the text, uncompiled and edited; Cancel throws
    // userCanceledErr.
    void OfferRecoveredSource(const QString& text, long status);

private:
    enum : unsigned { kSaveContents = 1, kSaveDescription = 2, kSaveLibraries = 4, kSaveExpressions = 8 };
    void SetFlag(unsigned flag, bool on) { mFlags = on ? (mFlags | flag) : (mFlags & ~flag); }

    ScriptFileDocument* mDocument;
    unsigned mFlags = 0;
};

// Whether the item a reference names still exists.
bool ItemExists(const CFileSpec& item);
// Text in the system's encoding (Mac OS Roman): how older resources keep their text.
QString DecodeSystemText(const QByteArray& bytes);
// Characters the system's encoding lacks become '?'.
QByteArray EncodeSystemText(const QString& text);

// A script's description kept in resources of `id`: 'TEXT' in the system's encoding, the form
// every reader of script files knows, and, when the text has characters that encoding lacks,
// 'utxt' with the whole text in UTF-16 (big-endian), which the readers of this family prefer.
// Line ends are stored as CR. Styles ('styl') of an older text are removed.
void StoreDescription(CResFile& file, short id, const QString& description);
// The description kept under `id`; null when there is none.
QString ReadDescription(CResFile& file, short id);
