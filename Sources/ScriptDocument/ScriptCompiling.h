#pragma once
// The compile of a script document: compiling its text (with the question about starting an
// application whose terms the script uses), compiling before a run or a save, the Check
// Syntax command with the undo and redo of its rendering, and the hand-off of a compile or
// run error to the error sheet. The document owns one and forwards its commands to it.
#include "AppKit/TextRange.h"
#include "OSA/OSA.h"
#include "ScriptEditor/TLPackedText.h"

#include <QString>

#include <optional>

class QObject;
class ScriptDocumentBase;

class ScriptCompiling {
public:
    explicit ScriptCompiling(ScriptDocumentBase& document);
    ScriptCompiling(const ScriptCompiling&) = delete;
    ScriptCompiling& operator=(const ScriptCompiling&) = delete;

    // Compiles the text; false with the error kept by the engine. With `mayAsk`, an
    // application that would have to be started to tell its terms is started when the user
    // agrees; otherwise the compile fails on it and starts nothing.
    bool compile(bool mayAsk = false);
    // See ScriptDocumentBase::ensureCompiled.
    bool ensureCompiled(bool showError, bool saving);

    // Check Syntax. A failed check explains itself unless the check was the document's own
    // (`sender` is the document).
    void doCheckSyntax(QObject* sender);
    // The script views' Redo: right after the undo of a check, the redo is that check again,
    // made here (true); false leaves the redo to the editor.
    bool redoCheckSyntax();
    // Called for each edit of the text: the undo of a check brings its selection back and
    // makes the check the next redo; any other edit forgets that.
    void followCheckSyntaxUndoRedo();

    // Shows the last error in the error sheet (an alert when there is neither number nor message).
    void doShowScriptError();
    // The error sheet of the last error; `mayWait`: the error of a run the user is not watching
    // (the sheet may wait until the user comes to the window, see ScriptErrorSheetController).
    void showErrorSheet(bool saving, bool showLeaks, bool mayWait = false);
    // Selects the range of the last error.
    void doGotoLastError();
    // Marks where a script failed, in editor offsets (only while stopped).
    void setOSAErrorRangeStart(long start, long end);

private:
    // The engine's compile of `source`, under the progress scope of a compile.
    OSAError compileUnderProgress(const QString& source, SInt32 mode);
    bool askToStartApplicationForTerms();
    // A check that failed with `status`: a syntax error goes to the error sheet unless the
    // check was the document's own (`sender` is the document), duplicates the user refused
    // show nothing, any other status an alert.
    void reportCheckSyntaxFailure(QObject* sender, long status);

    ScriptDocumentBase& m_document;
    long m_lastCompileStatus = 0;
    // What a successful check replaced, for its undo: the typed text and selection. The text,
    // as large as the script, waits packed for an undo that may never come.
    struct CheckSyntaxUndo {
        TLPackedText source;
        AppKit::TextRange selection;
    };
    std::optional<CheckSyntaxUndo> m_checkSyntaxUndo;
    // The undo of a check was the last edit: the typed text it brought back.
    std::optional<QString> m_checkSyntaxRedo;
};
