#pragma once
// The two entries of the script-file family a document calls: read any script file into a
// document by its kind, and write a document as a given kind with the parts a flag word
// names. Both run under the caller's scripting lock; failures are thrown as `long`.
#include "storage/ScriptFileDocument.h"
#include "storage/ScriptFileKind.h"

#include "MacToolboxLib/CFileSpec.h"

#include <QString>

#include <memory>

class CScriptFile;

// The write flags.
enum ScriptWriteFlags : unsigned {
    kWriteContents = 0x01,
    kWriteDescription = 0x02,
    kWriteLibraries = 0x04,
    kWriteExpressions = 0x08,
    kWriteRunOnly = 0x10,
    kWriteInnerScriptsRunOnly = 0x20,
    kWrite32BitOnly = 0x40,
};

// The class that reads a file of this kind into `document`; null for a kind no class reads.
std::unique_ptr<CScriptFile> ScriptFileReaderForKind(ScriptFileKind kind, ScriptFileDocument& document);

// Reads the file into the document. Returns the kind the document is saved as from now on:
// the file's own, except that an old debugger's file is converted to a compiled script.
// 1002 for a file that is no script. `fileKind` (may be null) receives the kind of the file
// itself.
ScriptFileKind ReadScriptFile(const CFileSpec& file, ScriptFileDocument& document, bool positionWindows,
                              ScriptFileKind* fileKind = nullptr);

// Writes the document as `name` in `folder`. False when the kind cannot be written (an
// applet in one file is written as a Carbon applet, kind 5; kind 7 is never written). A name
// holding '/' or NUL, or "." or "..", is refused with bdNamErr.
bool WriteScriptFile(ScriptFileDocument& document, const CFileSpec& folder, const QString& name, int kind,
                     SInt32 lineEndings, bool showStartup, bool stayOpen, unsigned writeFlags,
                     const CFileSpec* original);

// Writes a run-only copy to `destination` (a full path), as a save writes the document: built
// beside it and then exchanged with whatever lies there, so a failure leaves the destination as
// it was, and a file replaced keeps its permissions. `writeFlags` gain the run-only bit.
void ExportRunOnly(ScriptFileDocument& document, const QString& destination, int kind, SInt32 lineEndings,
                   bool showStartup, bool stayOpen, unsigned writeFlags, const CFileSpec* original);
