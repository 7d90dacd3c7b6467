#pragma once
// What a script file holds to be run, read as the program reads the file: for a tool that runs
// script files (the command-line host) every kind the program opens and saves, text in the
// encodings the program reads, and nothing loaded or shown on the way.
#include "storage/ScriptFileKind.h"

#include "MacToolboxLib/CFileSpec.h"

#include <QByteArray>
#include <QString>

struct ScriptToRun {
    ScriptFileKind kind = kNotAScript;
    // The stored script of a compiled kind; empty for a text script.
    QByteArray stored;
    // The source of a text script.
    QString source;
};

// Reads the file. Throws the status as `long`: 1002 for an item that holds no script.
ScriptToRun ReadScriptToRun(const CFileSpec& file);
