#pragma once
// The result and watch-expression panes of a script document's window, the result's viewer
// row, and evaluation in the script's context. The document owns one and forwards its
// commands to it; the panes themselves belong to their parent widget.
#include "MacToolboxLib/CAEDesc.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class COSAID;
class COSALanguage;
class CResultBrowserItem;
class ExpressionsView;
class QAbstractButton;
class QWidget;
class ResultView;
class ScriptDocumentBase;
class StackFrame;

class ScriptResultPanes : public QObject {
    Q_OBJECT
public:
    explicit ScriptResultPanes(ScriptDocumentBase& document);
    ~ScriptResultPanes() override;

    // The window's result pane and watch-expressions pane. The window set-up (or the result
    // drawer) asks for them; their parent widget owns them, the document remembers and feeds
    // them. The expressions pane is the outline with its new, refresh and delete buttons.
    ResultView* makeResultView(QWidget* parent);
    QWidget* makeExpressionsPane(QWidget* parent);
    ResultView* resultView() const;
    ExpressionsView* expressionsView() const;
    // The panes as they are, without building deferred ones.
    ResultView* builtResultView() const;
    ExpressionsView* builtExpressionsView() const;

    // Reads the paused script's result so far (AppleScript only): it goes to the result pane,
    // to the viewer's row and to the engine, whose result becomes the previous result. Throws
    // the component's status (a call that has given no result yet has none to read).
    void _updateResult();
    // A run starts: the pane lets go of the last run's result, so that a pause before the run
    // has a result of its own shows none (the engine keeps the value until the run ends).
    void clearShownResult();
    // Evaluates every watch expression again in the current evaluation context.
    void _updateExpressions();
    // The row behind the result viewer window; null until the viewer is first asked for and
    // again once a result update finds the window closed.
    CResultBrowserItem* resultItem() const { return m_resultItem.get(); }
    // The state the result viewer window opens with: the open window's own, else the last
    // one kept, else the "viewerDefaults" user default, else one made from the result pane.
    QVariantMap resultInViewerState() const;
    void setResultInViewerState(const QVariantMap& state) { m_resultInViewerState = state; }

    // The watch expressions. Before the window exists they are kept and handed to the
    // expressions outline when it is made; without an outline `getExpressions` leaves
    // `texts` as it is.
    void setExpressions(const QStringList& texts);
    void getExpressions(QStringList& texts) const;
    bool hasExpressions() const;
    // The expressions kept while there is no outline (what a save writes then).
    const std::optional<QStringList>& keptExpressions() const { return m_expressionsList; }

    // Builds into `context` the script an expression runs in: while paused in a debuggable
    // language, a context holding the current frame's `me` properties and locals whose
    // parent is the compiled script; otherwise a context whose parent is the compiled script.
    // `includeHandlers` changes nothing. Throws the first failing status.
    void makeEvaluationID(COSAID& context, bool includeHandlers);
    // Compiles and runs `expression` (source text) in the evaluation context, under a
    // progress scope titled "Evaluate" with `title` in its message and the scope's `limits`.
    // The result goes into `result` as display text for the text types, else coerced to
    // `desiredType`; without a result `result` is left alone. Throws the first failing
    // status (the scope's Stop and time limit included).
    void evaluate(const CAEDescReader& expression, DescType desiredType, bool allowInteraction, CAEDesc& result,
                  const QString& title, long limits);

    // The stack table's selection: the frame becomes current with its statement selected,
    // and the watch expressions follow it (except while a pause or stop updates the panes).
    void stackSelectionDidChange(StackFrame* frame);

    // Opens the result's viewer window (stopped or paused AppleScript documents only) or
    // brings it forward.
    void doShowResultInViewer();
    void doNewExpression();
    // A new expression from the script text's selection; nothing without one.
    void doCopyToExpression();
    void doDeleteExpression();
    void doDeleteAllExpressions();
    void doRefreshExpression();

    // By "PrefShowResultOnScriptEnd" (0 never, 2 the result's viewer window, anything else
    // the result drawer): at the first pause of a run, and at the end of a successful run.
    void revealResultAtFirstPause();
    void revealResultAtRunEnd();

    // A window whose panes are built only when first shown or asked for says so once it is
    // set up; `ensureResultPanes` then has them built (by the drawer) before anything reads
    // them. Every accessor of the panes goes through it, so callers never see the difference,
    // only the moment of building moves. Letting go of the panes ends it.
    void deferResultPanes() { m_resultPanesDeferred = true; }
    void ensureResultPanes() const;

    // The window's panes go: the rows are taken down and the views let go of the document.
    void releaseResultPanes();
    // The panes' part of the window state.
    void saveResultPanesState(QVariantMap& state) const;
    void restoreResultPanesState(const QVariantMap& state);

private:
    class ResultPanesLink;
    // Deletes the link and the result row where their classes are known.
    struct ResultPanesDeleter {
        void operator()(ResultPanesLink* link) const;
        void operator()(CResultBrowserItem* row) const;
    };
    // The engine's result reached the document (a run ended, a compile, a new language):
    // the pane and the viewer's row follow it.
    void showModelResult();
    void expressionsDidChange();
    void updateExpressionButtons();
    // Opens the result's viewer window when the engine holds a result (a reveal's viewer choice).
    void showResultInViewerWhenThereIsOne();

    ScriptDocumentBase& m_document;
    std::unique_ptr<ResultPanesLink, ResultPanesDeleter> m_resultPanesLink;
    QPointer<ResultView> m_resultView;
    QPointer<ExpressionsView> m_expressionsView;
    QPointer<QAbstractButton> m_newExpressionButton;
    QPointer<QAbstractButton> m_refreshExpressionButton;
    QPointer<QAbstractButton> m_deleteExpressionButton;
    std::unique_ptr<CResultBrowserItem, ResultPanesDeleter> m_resultItem;
    std::optional<QStringList> m_expressionsList;
    // The language the expressions were compiled for.
    COSALanguage* m_expressionsLanguage = nullptr;
    // The window's panes are still to be built (see `deferResultPanes`).
    bool m_resultPanesDeferred = false;
    // The watch expressions were due for evaluation while their outline was still to be built.
    bool m_expressionsOutdated = false;
    mutable QVariantMap m_resultInViewerState;
};
