#pragma once
// The editable script document: a window with the script's editor (split panes on the
// document's script model, compiled source styled), the result drawer (ScriptDocumentBase),
// and a bar with the Compile, Run and Stop commands. New untitled documents start
// from the stored defaults.
// Registered with the document controller as "ScriptDocument".
#include "ScriptDocument/ResultDrawerSplitView.h"
#include "ScriptDocument/ScriptDocumentBase.h"

#include "AppKit/WindowController.h"

#include <QDockWidget>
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

    // --- Stored defaults, file kind, applet options and the result drawer -----------------------
    // New documents start from the defaults document unless made without them (set before the
    // window loads).
    Q_INVOKABLE void setDontLoadDefaults(bool dontLoad) { m_dontLoadDefaults = dontLoad; }
    bool dontLoadDefaults() const { return m_dontLoadDefaults; }
    // The defaults document: "Traceleaf Defaults" in the program's preferences folder (made
    // when missing). Statuses are thrown as `long`.
    static QString defaultsFilePath();
    // Writes this document as the defaults document, with its window state and the parts the
    // flags name. A document that is no text file must compile first (a cancelled compile
    // says nothing, another failure shows the error); nothing is written then. A failed write
    // says so in an alert and leaves the previous defaults as they were. True when written.
    bool doSaveSizeAndState(bool saveText, bool saveDesc, bool saveLibs, bool saveExprs);
    // Whether the document's file can be saved as `kind`: always without a file, else when
    // the file's extension (if any) is the kind's.
    bool canSaveAsScriptType(int kind) const;
    bool validateUserInterfaceItem(AppKit::ValidatedItem& item) override;

public slots:
    // Compiles when needed, then asks which parts to store as the defaults.
    void doSetDefaultWindowSizeAndState(QObject* sender);
    // The file kind the document is saved as: text, compiled script (data or resource fork),
    // script bundle, applet, bundle applet.
    void doSetTextFile(QObject* sender);
    void doSetCompiledDataForkFile(QObject* sender);
    void doSetCompiledRsrcForkFile(QObject* sender);
    void doSetCompiledBundleFile(QObject* sender);
    void doSetCarbonApplicationFile(QObject* sender);
    void doSetBundleApplicationFile(QObject* sender);
    void doToggle32BitOnly(QObject* sender);
    void doToggleStayOpen(QObject* sender);
    void doToggleShowStartup(QObject* sender);
    // Opens the folder that holds the document's file in the file manager; beeps when it cannot.
    void doRevealInFinder(QObject* sender);

protected:
    bool loadDefaultScript() override;
    void placeNewWindow(int width, int height) override;
    // --- End of defaults, file kind and drawer ----------------------------------------------------
    // --- Toolbar and menu rules of the editable document (ScriptDocument_Toolbar.cpp) ------------
    QStringList toolbarAllowedItemIdentifiers(AppKit::Toolbar* toolbar) override;
    QStringList toolbarDefaultItemIdentifiers(AppKit::Toolbar* toolbar) override;
    AppKit::ToolbarItem* toolbarItemForItemIdentifier(AppKit::Toolbar* toolbar, const QString& identifier,
                                                      bool willBeInserted) override;
    void toolbarWillAddItem(AppKit::Toolbar* toolbar, AppKit::ToolbarItem* item) override;
    void toolbarDidRemoveItem(AppKit::Toolbar* toolbar, AppKit::ToolbarItem* item) override;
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
    QPointer<QWidget> m_window;
    bool m_dontLoadDefaults = false;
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
