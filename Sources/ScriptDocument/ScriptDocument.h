#pragma once
// The editable script document: a window with the script's editor (split panes on the
// document's script model, compiled source styled), below it the stack, the variables, the
// result of the last run and the watch expressions, and a bar with the Compile, Run and Stop
// commands.
// Registered with the document controller as "ScriptDocument".
#include "ScriptDocument/ScriptDocumentBase.h"

#include "AppKit/WindowController.h"

#include <QListView>

class QAction;
class QLabel;
class QSlider;
class QSplitter;
class QToolBar;
class TLOSAScriptTextView;


class ScriptDocument : public ScriptDocumentBase {
    Q_OBJECT
public:
    explicit ScriptDocument(QObject* parent = nullptr);

    void makeWindowControllers() override;

    // The current text view of the editor (null before the window is made).
    TLOSAScriptTextView* sourceView() const;
    // The last run's result as text, or the last run's or compile's error.
    QString resultPaneText() const;
    // The stack table (null before the window).
    QListView* stackView() const { return m_stackView; }

protected:
    void saveWindowState(QVariantMap& state) const override;
    void restoreWindowState(const QVariantMap& state, bool positionWindows) override;

private:
    friend class ScriptWindowController;

    QPointer<QListView> m_stackView;
    QPointer<QWidget> m_window;
    QPointer<QSplitter> m_panes;  // stack, variables, result
    QPointer<QToolBar> m_toolbar;
};

// The window controller of a script document's window.
class ScriptWindowController : public AppKit::WindowController {
    Q_OBJECT
public:
    explicit ScriptWindowController(ScriptDocument* document);

    void loadWindow() override;

private:
    void updateCommands();

    QPointer<ScriptDocument> m_document;
    QAction* m_compile = nullptr;
    QAction* m_run = nullptr;
    QAction* m_stop = nullptr;
    QAction* m_pause = nullptr;
    QAction* m_stepOver = nullptr;
    QAction* m_stepInto = nullptr;
    QAction* m_stepOut = nullptr;
    QAction* m_debugging = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_traceBar = nullptr;
};

// Registers the document classes of script documents with the document controller.
void RegisterScriptDocumentClasses();
