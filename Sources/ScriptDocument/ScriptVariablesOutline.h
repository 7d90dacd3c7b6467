#pragma once
// The variables outline of a script document's window and the frame it follows: the compiled
// script's properties, the current frame's `me` and its locals, kept in step with the run's
// stack as frames become current. The document owns one.
#include <QPointer>

class BrowserView;
class ScriptDocumentBase;
class StackFrame;

class ScriptVariablesOutline {
public:
    explicit ScriptVariablesOutline(ScriptDocumentBase& document);

    // The outline of the window (null without one); asking has the result panes built.
    BrowserView* view() const;
    // The outline as it stands, without building the panes.
    BrowserView* builtView() const;
    // The window's outline (null to let go of it: its rows are taken down first).
    void setView(BrowserView* view);
    // Builds the outline's root over the compiled script, or refreshes it, and reads the
    // current frame's `me` and locals when they may have changed.
    void update();
    // Makes a frame current (null for none), optionally selecting its statement.
    void setStackFrame(StackFrame* frame, bool selectStatement);
    // Selects the paragraph of the current frame's statement (while paused).
    void gotoCurrentLine();

private:
    ScriptDocumentBase& m_document;
    QPointer<BrowserView> m_view;
};
