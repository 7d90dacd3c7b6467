#pragma once
// What the tell context needs of the editor's script model beyond its text: its document's
// default target, the evaluation of a small script in the context of the document's script,
// and a progress scope the user can stop.

#include "languages/ScriptSourceModel.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/TCLString.h"

#include "Files/FSRef.h"

#include <memory>

// A progress scope: it shows its title and message while it lives, and ends when destroyed.
class EvaluationProgress {
public:
    virtual ~EvaluationProgress() = default;
    virtual void SetMessage1(const TCLString& message) = 0;
    // Lets the progress panel handle its events once.
    virtual void Run() = 0;
    // True once the user has pressed Stop.
    virtual bool IsInterrupted() const = 0;
};

class TellContextModel : public ScriptSourceModel {
public:
    // Whether the model's document has a default target application, and its file.
    virtual bool hasDefaultTarget() const = 0;
    virtual FSRef defaultTargetFile() const = 0;

    // Compiles `source` ('utxt') and runs it in the context of the document's script with the
    // scripting component, inside a progress scope with `title` and the limit flags `limits`
    // (EvaluationLimits.h), which the component's send procedure enforces on every Apple event
    // the script sends; `allowInteraction` false lets nothing ask the user anything. The result
    // goes into `result` in `desiredType`. Failures are thrown as `long`.
    virtual void evaluate(const CAEDescReader& source, DescType desiredType, bool allowInteraction,
                          CAEDesc& result, const TCLString& title, long limits) = 0;

    // Opens a progress scope with `title`; it ends when the returned object is destroyed.
    virtual std::unique_ptr<EvaluationProgress> openProgress(const TCLString& title) = 0;
};
