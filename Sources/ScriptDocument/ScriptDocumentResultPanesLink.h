#pragma once
// Private to the script document's result and watch-expression code: the one object through
// which the result pane, the expressions outline and the result's viewer row reach their
// document.
#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptResultPanes.h"

#include "ScriptEditor/TLOSAScriptTextView.h"

#include "CResultBrowserItem.h"
#include "ExpressionsView.h"
#include "ValueView.h"

// What the panes and the result row ask of the document, answered by the document.
class ScriptResultPanes::ResultPanesLink : public ValueViewDocument,
                                           public ExpressionsDocument,
                                           public ResultViewerDocument {
public:
    explicit ResultPanesLink(ScriptDocumentBase* document) : mDocument(document) {}

    QObject* ownerController() override { return mDocument; }
    QWidget* scriptTextView() override
    {
        TLOSAScriptView* editor = mDocument->editorView();
        return editor ? editor->currentTextView() : nullptr;
    }
    void doShowResultInViewer(QObject* sender) override { mDocument->doShowResultInViewer(sender); }
    void makeEvaluationID(COSAID& context, bool includeHandlers) override
    {
        mDocument->makeEvaluationID(context, includeHandlers);
    }
    QVariantMap resultInViewerState() override { return mDocument->resultInViewerState(); }

private:
    ScriptDocumentBase* const mDocument;
};
