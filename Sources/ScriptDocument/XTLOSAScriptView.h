#pragma once
// The editor view and the text views of a script document's window: the script editor's
// views bound to their document, which they ask before the script's text changes.

#include "ScriptEditor/TLOSATooltip.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "ScriptEditor/TLOSAScriptView.h"

#include <QPointer>

class ScriptDocumentBase;

class XTLOSAScriptTextView : public TLOSAScriptTextView, public TLOSATooltipOwner {
    Q_OBJECT
public:
    XTLOSAScriptTextView(ScriptDocumentBase* document, TLOSAScriptModel* model, QWidget* gutterView = nullptr,
                         QWidget* parent = nullptr);

    ScriptDocumentBase* document() const { return mDocument; }
    // While the script runs, its text stays as it is.
    bool shouldChangeTextInRange(AppKit::TextRange range, const QString& replacement) override;
    // The script text view's menu with the breakpoint commands before Show Breakpoints.
    QMenu* menuForEvent(QPointF point) override;
    // A failed compile shows the error (doGotoLastError: of the document).
    void doCheckSyntax(QObject* sender = nullptr) override;
    // The document's rules hold for the commands of the view that start or shape a run, and
    // nothing of the view is enabled while a sheet is on the document's window.
    bool validateMenuItem(AppKit::ValidatedItem& item) override;
    bool validateUserInterfaceItem(AppKit::ValidatedItem& item) override;
    // Redo right after the undo of a check checks the script again (the document decides);
    // the redo keys come here too rather than straight to the editor underneath.
    void redo() override;

public slots:
    // The breakpoint commands and Run to Here are the document's, which validates them: they act
    // on the statement that holds the caret (its first line when it goes on over several lines),
    // and a temporary breakpoint replaces a plain one. The view's own would act on the caret's
    // line, so an item the menu offers could do nothing or something else.
    void doToggleBreakpoint(QObject* sender = nullptr);
    void doToggleTempBreakpoint(QObject* sender = nullptr);
    void doExecuteToHere(QObject* sender = nullptr);

public:

    // --- Drops and inserted values (XTLOSAScriptTextView_Drops.cpp) ---------------------------
    // A stopped script with an open handler may run it with dropped files.
    bool canRunOpenHandlerForDrop() override;
    void runOpenEventForDrop(const AEDesc& event) override;
    // Application objects ("application \"Name\"") are found among the installed applications.
    bool applicationFileOf(const CAEDescReader& application, FSRef& file) const override;
    // Nothing while the view has no document.
    void insertAEDesc(const CAEDescReader& descriptor, bool selected) override;
    // --- End of drops and inserted values ------------------------------------------------------
    // --- Expression tooltips (XTLOSAScriptTextView_Tooltips.cpp) -----------------------------
    // The text of the tooltip at a point of this widget: the expression under it and its value
    // in the paused (or, if allowed, stopped and compiled) script; null for no tooltip.
    QString stringForToolTip(QPointF point) override;
    // The expression's range for a point in content coordinates (empty: none). `fromSelection`
    // tells whether it is the user's explicit selection.
    AppKit::TextRange tooltipExpressionRange(QPointF contentPoint, bool* fromSelection);
    // The answer for an expression of the script at a range, evaluated now.
    QString evaluateTooltipExpression(AppKit::TextRange range, bool fromSelection);
    // -------------------------------------------------------------------------------------------

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The mouse resting on the text asks for the tooltip; leaving or typing clears it.
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Whether the document forbids `item` before the view is asked; `verdict` is then its answer.
    bool documentDecides(AppKit::ValidatedItem& item, bool* verdict);

    QPointer<ScriptDocumentBase> mDocument;
};

class XTLOSAScriptView : public TLOSAScriptView {
    Q_OBJECT
public:
    explicit XTLOSAScriptView(ScriptDocumentBase* document, QWidget* parent = nullptr);

    ScriptDocumentBase* document() const { return mDocument; }

protected:
    TLOSAScriptTextView* makeScriptTextView(TLOSAScriptModel* model, QWidget* gutter) override;

private:
    QPointer<ScriptDocumentBase> mDocument;
};
