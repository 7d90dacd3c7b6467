#pragma once
// The editable script document: a window with the script's editor (split panes on the
// document's script model, compiled source styled), the result of the last run (or the last
// error) in a read-only pane below it, and a bar with the Compile, Run and Stop commands.
// Registered with the document controller as "ScriptDocument".
#include "ScriptDocument/ScriptDocumentBase.h"

#include "AppKit/WindowController.h"

#include <QListView>
#include <QPlainTextEdit>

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

    // The current text view of the editor and the result pane of the document's window (null
    // before it is made).
    TLOSAScriptTextView* sourceView() const;
    QPlainTextEdit* resultView() const { return m_resultView; }
    // The text the result pane shows for the last run or compile.
    QString resultPaneText() const;
    // The stack table (null before the window).
    QListView* stackView() const { return m_stackView; }

    // --- Toolbar and menu rules of the editable document (ScriptDocument_Toolbar.cpp) ------------
    QStringList toolbarAllowedItemIdentifiers(AppKit::Toolbar* toolbar) override;
    QStringList toolbarDefaultItemIdentifiers(AppKit::Toolbar* toolbar) override;
    AppKit::ToolbarItem* toolbarItemForItemIdentifier(AppKit::Toolbar* toolbar, const QString& identifier,
                                                      bool willBeInserted) override;
    void toolbarWillAddItem(AppKit::Toolbar* toolbar, AppKit::ToolbarItem* item) override;
    void toolbarDidRemoveItem(AppKit::Toolbar* toolbar, AppKit::ToolbarItem* item) override;
    bool isResultShown() const override;
    // The libraries item's pop-up button while the item is in the toolbar, else null.
    QWidget* librariesView() const { return mLibrariesView; }

protected:
    ScriptToolbarPresentation toolbarPresentation(const QString& identifier, const ScriptWindowFlags& flags) const override;
    ScriptMenuPresentation menuPresentation(const QString& action, int tag, const ScriptWindowFlags& flags) const override;

private:
    QPointer<QWidget> mLibrariesView;
    // --- end of the editable document's toolbar block -------------------------------------------

protected:
    void saveWindowState(QVariantMap& state) const override;
    void restoreWindowState(const QVariantMap& state, bool positionWindows) override;

private:
    friend class ScriptWindowController;
    void updateResultPane();

    QPointer<QPlainTextEdit> m_resultView;
    QPointer<QListView> m_stackView;
    QPointer<QWidget> m_window;
    QPointer<QSplitter> m_panes;  // stack, variables, result
};

// The window controller of a script document's window.
class ScriptWindowController : public AppKit::WindowController {
    Q_OBJECT
public:
    explicit ScriptWindowController(ScriptDocument* document);

    void loadWindow() override;

private:
    QPointer<ScriptDocument> m_document;
    QLabel* m_status = nullptr;
    QWidget* m_traceBar = nullptr;
};

// Registers the document classes of script documents with the document controller.
void RegisterScriptDocumentClasses();
