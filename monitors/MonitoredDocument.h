#pragma once
// What the run monitors ask of a script document and of its engine: the open-resources and
// manifest sheets, and the debugging of scripts handed over by other processes. The document
// and its engine live above the monitors and implement these; the sheets and the task hold
// them by these interfaces.

#include "MacToolboxLib/CAEDesc.h"
#include "OSA/OSA.h"

#include <QString>

namespace AppKit {
class Document;
}
class Closures;
class COSAComponent;
class ExternalDebuggingTask;

// The file kinds a document saves as.
enum ScriptType {
    kScriptTypeText = 1,
    kScriptTypeDataFork = 2,
    kScriptTypeResourceFork = 3,
    kScriptTypeBundle = 4,
    kScriptTypeApplet = 5,
    kScriptTypeBundleApplet = 6,
};

// The engine of a document's runs.
class MonitoredRun {
public:
    // The status of the last failed compile or run (0 after one without error) and its
    // message (a null descriptor when there is none).
    virtual OSAError errorNumber() const = 0;
    virtual const CAEDesc& errorMessage() const = 0;
    // The last run's result, as a descriptor of the desired type.
    virtual bool hasResult() const = 0;
    virtual CAEDesc resultDesc(DescType desired = typeWildCard) const = 0;
    // The compiled script as stored data. Throws the status.
    virtual void StoreScript(CAEDesc& data) const = 0;
    // The component instance the script runs in.
    virtual COSAComponent& component() = 0;
    // The resources the runs left open.
    virtual Closures& closures() = 0;

protected:
    ~MonitoredRun() = default;
};

class MonitoredDocument {
public:
    // The platform's document it is: its name, file and windows, closing it.
    virtual AppKit::Document* monitoredDocument() = 0;
    // Its engine; null before it has one.
    virtual MonitoredRun* monitoredRun() const = 0;
    // The kind of script file it is (ScriptType).
    virtual int scriptType() const = 0;

    // --- A script handed over for debugging ---------------------------------------------------
    virtual bool isStopped() const = 0;
    // Compiles when needed; false (with the error shown) when it does not compile.
    virtual bool ensureCompiled(bool showError, bool saving) = 0;
    // Takes the handed-over script (source text, or compiled data) as where the user's editing
    // starts: unchanged, with nothing to undo.
    virtual void takeScript(const CAEDescReader& script) = 0;
    // A document made for the request: the requester owns it, and `title` is its name.
    virtual void setRequester(const CAEDescReader& address, const QString& title) = 0;
    // The target of commands outside any tell block.
    virtual bool hasDefaultTarget() const = 0;
    virtual const CAEDesc& defaultTargetDesc() const = 0;
    virtual void setDefaultTarget(const AEDesc& target) = 0;
    // The request the current run serves: the document tells it when the run ends. Not owned.
    virtual void setExternalDebuggingTask(ExternalDebuggingTask* task) = 0;
    virtual void makeKeyAndOrderFront() = 0;
    // Runs the handler of `event` (as the Run command does with an event chosen).
    virtual void doExecuteEvent(const AEDesc& event, bool autoBreak, bool tracing, bool makeCurrentEvent) = 0;

protected:
    ~MonitoredDocument() = default;
};
