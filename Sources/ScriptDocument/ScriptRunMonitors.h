#pragma once
// A script document's side of the run monitors: the Manifest command (what the compiled script
// uses), and the debugging request of another process that a run serves. The document owns
// one; it stays the monitors' document.
#include <QPointer>

#include <memory>

class ExternalDebuggingTask;
class Manifest;
class ScriptDocumentBase;

class ScriptRunMonitors {
public:
    explicit ScriptRunMonitors(ScriptDocumentBase& document);
    ~ScriptRunMonitors();

    // The manifest of the compiled script (compiled first, showing a compile error): its
    // applications with their dictionaries' events, scripting additions and unknown events.
    // Null when the script is not AppleScript or does not compile; a failing status is thrown.
    std::unique_ptr<Manifest> generateManifest();
    // Shows the manifest sheet of the compiled script.
    void doShowManifest();

    // The debugging request of another process that the current run serves; the document
    // tells it when the run ends (after the did-stop handling) and forgets it. Not owned.
    void setExternalDebuggingTask(ExternalDebuggingTask* task);
    ExternalDebuggingTask* externalDebuggingTask() const;
    // The run ended: the debugging request gets its outcome.
    void tellExternalDebuggingTaskDidStop();
    // The document stays open when the request's run has ended (it shows an error or what
    // the run left open, or the user closed it meanwhile).
    void keepExternalDebuggingDocumentOpen();

private:
    ScriptDocumentBase& m_document;
    QPointer<ExternalDebuggingTask> m_externalDebugTask;
};
