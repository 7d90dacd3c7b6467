#pragma once
// Dictionary windows: the scripting dictionary of one application, scripting addition, sdef
// or resource file (ApplicationViewer), and the one window of all installed scripting
// additions (ScriptingAdditionsViewer). Both are dictionary panes (DictionaryViewer.h).
//
// Dictionaries come from the application model's registry (gApplicationModel), shared with
// every other user of the same file.
#include "PellamKit/DictionaryViewer/DictionaryViewer.h"

#include "PellamKit/DictionaryViewer/DictionaryDiagram.h"

#include "MacToolboxLib/CFileSpec.h"

#include <QButtonGroup>

#include "explorer/ExplorerView.h"
#include <QIcon>
#include <QDockWidget>
#include <QStackedWidget>

#include <functional>

// The title-bar button of a dictionary window whose dictionary changed since it was read.
class OutOfDateBadge {
public:
    bool isShown() const { return mShown; }
    QToolButton* button() const { return mButton; }
    // Puts the button in `window`'s title bar with `toolTip`; a click calls `explain` while
    // `receiver` lives.
    void show(QWidget* window, const QString& toolTip, QObject* receiver, std::function<void()> explain);
    // After a reload: the button goes.
    void clear();

private:
    bool mShown = false;
    QPointer<QToolButton> mButton;
};

// Makes the application model build the dictionary of the scripting additions from the
// installed ScriptingAdditions folders (done on first use of the additions window).
void InstallScriptingAdditionsFactory();

class ApplicationViewer : public DictionaryViewer {
    Q_OBJECT
public:
    // The viewer of the file's dictionary; null when it cannot be read (an alert has told the
    // user why).
    static ApplicationViewer* withContentsOfFileSpec(const FSRef& file);
    // The same from a path. A path whose dictionary cannot be read raises the kit's
    // exception named "NSAppKitIgnoredException" (reason: the "CannotReadDictionaryOSErr"
    // text), which ends the command that asked without a further message.
    static ApplicationViewer* withContentsOfFile(const QString& path);
    ~ApplicationViewer() override;

    // The file whose dictionary the window shows, and its path.
    CFileSpec fileSpec() const { return m_file; }
    QString fileName() const { return m_path; }

    // The dictionary's file changed since it was read: the title bar shows a button that
    // offers to read it again.
    bool isOutOfDate() const { return mOutOfDate.isShown(); }
    QToolButton* outOfDateButton() const { return mOutOfDate.button(); }
    // Reads the dictionary again; false when it cannot be read (the window stays as it was).
    bool reloadDictionary();

    // The two modes: the dictionary's pages, or the live objects of the running application
    // (Explorer, offered only for applications whose dictionary has an application class or
    // asks for the explorer).
    bool isLaunchable() const { return mIsLaunchable; }
    bool canShowExplorer() const;
    bool showingDictionary() const;
    bool showingExplorer() const { return !showingDictionary(); }
    void setShowingDictionary(bool dictionary);
    ExplorerView* explorerView() const { return mExplorerView; }
    // Below the explorer: the selected row's object specifier as script text, empty without a
    // selected row.
    QLineEdit* explorerObjectSpecField() const { return mExplorerObjectSpec; }
    QButtonGroup* modeControl() { return &mTBModeControl; }

    // The class diagrams in the drawer at the window's right: containment and inheritance.
    bool diagramVisible() const;
    void setDiagramVisible(bool visible);
    bool showingContainment() const;
    void setShowingContainment(bool containment);
    DictionaryDiagramScrollView* containmentView() const { return mContainmentView; }
    DictionaryDiagramScrollView* inheritanceView() const { return mInheritanceView; }

    QStringList toolbarAllowedItemIdentifiers(AppKit::Toolbar* toolbar) override;
    QStringList toolbarDefaultItemIdentifiers(AppKit::Toolbar* toolbar) override;
    AppKit::ToolbarItem* toolbarItemForItemIdentifier(AppKit::Toolbar* toolbar, const QString& identifier,
                                                      bool willBeInserted) override;

    // The window's state, kept per application in the user defaults under
    // "dictionary:<signature>:<bundle identifier>" (the signature as OSTypeToKeyText spells
    // it): frame, page options, search options, stylesheet, text size and the height of the
    // search results.
    QString stateKey() const;
    void saveState() override;
    void restoreState();

public slots:
    // The check the window's timer runs every 4 seconds.
    void periodic();
    // The out-of-date button's action: asks whether to read the dictionary again.
    void doExplainWarning(QObject* sender = nullptr);
    // Writes to the log every group of terms of this dictionary and the installed scripting
    // additions that clash (OSAXConflicts.h); a failure shows an error alert.
    void doFindOSAXConflicts(QObject* sender = nullptr);
    void doToggleDiagramDrawer(QObject* sender = nullptr);
    void doShowDictionary(QObject* sender = nullptr) { (void)sender, setShowingDictionary(true); }
    void doShowExplorer(QObject* sender = nullptr) { (void)sender, setShowingDictionary(false); }
    void doUpdateExplorer(QObject* sender = nullptr);
    // The mode control chose a segment.
    void modeChanged(int segment);
    // The explorer's selection changed: the object-specifier field follows it.
    void explorerSelectionChanged();
    // A diagram's class was clicked: its page.
    void diagramSelectionChanged(SDEFDictionary::ClassEntry* classEntry);

protected:
    void awakeFromNib() override;
    QString toolbarIdentifier() const override { return QStringLiteral("ApplicationViewer"); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ApplicationViewer(aux::smart_ptr<Dictionary> dictionary, const CFileSpec& file, const QString& path);
    void makeDiagramDrawer();
    void makeModeTabs();
    // Back, forward and text size are the page's: off while the explorer shows.
    void configureModeControls();
    // The diagrams select the class of a page that shows one class.
    void selectPageClassInDiagrams();

    // --- Commands on the application and its file (ApplicationViewer_Commands.cpp) -----------
public:
    // What the command items read: whether the window has a dictionary (and its file a display
    // name), whether the file is an application, whether it runs and as a background-only
    // process, the mode, the drawer and whether the dictionary has an application class.
    struct CommandState {
        bool hasDictionary = false;
        bool nameKnown = false;
        bool launchable = false;
        bool running = false;
        bool fba = false;
        bool explorer = false;
        bool drawerOpen = false;
        bool hasApplicationClass = false;
    };
    // How an item looks: enabled (-1: the pane's own answer), and, when not empty, the
    // string-table keys of its title (label) and tip, each formatted with the file's display
    // name when marked so; the image name ("AppIcon" for the application's icon); the check
    // mark (-1: unchanged).
    struct ItemLook {
        int enabled = -1;
        QString title;
        bool titleFormatted = false;
        QString toolTip;
        bool toolTipFormatted = false;
        QString image;
        int checked = -1;
    };
    static ItemLook toolbarItemLook(const QString& identifier, const CommandState& state);
    static ItemLook menuItemLook(const QString& action, const CommandState& state);
    CommandState commandState() const;
    bool isRunning() const { return mIsRunning; }
    bool isFBA() const { return mIsFBA; }
    ProcessSerialNumber psn() const { return mPSN; }
    // Looks for the application's process again (the periodic check does this too).
    void updateRunningState();
    QImage buildAppIcon() const;
    QImage buildSmallAppIcon() const;
    QImage buildTellIcon() const;
    QImage buildKillIcon() const;
    // The diagram item's picture: one to open the diagram drawer, or one to close it.
    static QIcon diagramItemImage(bool drawerOpen);
    bool validateToolbarItem(AppKit::ValidatedItem& item) override;
    bool validateMenuItem(AppKit::ValidatedItem& item) override;

public slots:
    void doActivateOrLaunch(QObject* sender = nullptr);
    void doKill(QObject* sender = nullptr);
    void doTell(QObject* sender = nullptr);
    void doTellNewDocument(QObject* sender = nullptr);
    void doOpenInNewWindow(QObject* sender = nullptr);
    void doRevealInFinder(QObject* sender = nullptr);

private:
    // Paste Tell into the front script, or into a new one when `newScript` is set.
    void tell(bool newScript);
    // Takes the item now at the window's path when its file was replaced by a new copy.
    void followReplacedFile();
    AppKit::ToolbarItem* makeCommandToolbarItem(const QString& identifier);
    QString fileDisplayName(bool* ok) const;
    void sendQuitEvent();
    ProcessSerialNumber mPSN{0, 0};
    bool mIsRunning = false;
    bool mIsFBA = false;
    // --- end of commands on the application ---------------------------------------------------

    CFileSpec m_file;
    QString m_path;
    OutOfDateBadge mOutOfDate;
    QTimer mPeriodic;
    bool mIsLaunchable = false;
    QPointer<QStackedWidget> mModeTabs;
    QButtonGroup mTBModeControl;
    QPointer<ExplorerView> mExplorerView;
    QPointer<QLineEdit> mExplorerObjectSpec;
    QPointer<QDockWidget> mDiagramDrawer;
    QPointer<QStackedWidget> mDiagramTabs;
    QButtonGroup mDiagramModeControl;
    QPointer<DictionaryDiagramScrollView> mContainmentView;
    QPointer<DictionaryDiagramScrollView> mInheritanceView;
};

// The window of every installed scripting addition. Normally there is one; "open in new
// window" makes more, and the newest open one answers scriptingAdditionsViewer.
class ScriptingAdditionsViewer : public DictionaryViewer {
    Q_OBJECT
public:
    // A new viewer on the additions' dictionary; null when the dictionary cannot be made.
    static ScriptingAdditionsViewer* makeScriptingAdditionsViewer();
    // The newest open viewer, else a new one.
    static ScriptingAdditionsViewer* scriptingAdditionsViewer();
    static bool hasScriptingAdditionsViewer();
    // The open viewers, oldest first.
    static QList<ScriptingAdditionsViewer*> scriptingAdditionsViewers();

    using DictionaryViewer::showWindow;
    void showWindow() { DictionaryViewer::showWindow(this); }
    bool isScriptingAdditionsPane() const override { return true; }
    QString displayName() const;

    // The addition of that name (case ignored), for the pages' "osaxref" links.
    const EntryBase* entryForScriptingAddition(const QString& name) override;

    bool isOutOfDate() const { return mOutOfDate.isShown(); }
    QToolButton* outOfDateButton() const { return mOutOfDate.button(); }
    // Takes the model's current dictionary of the additions; false when there is none (the
    // window stays as it was).
    bool reloadDictionary();

    // The window's state under "osaxViewer".
    void saveState() override;
    void restoreState();

    bool validateMenuItem(AppKit::ValidatedItem& item) override;

    // The toolbar adds a Paste Tell item, enabled while the page shows one command
    // (ApplicationViewer_Commands.cpp).
    QStringList toolbarAllowedItemIdentifiers(AppKit::Toolbar* toolbar) override;
    QStringList toolbarDefaultItemIdentifiers(AppKit::Toolbar* toolbar) override;
    AppKit::ToolbarItem* toolbarItemForItemIdentifier(AppKit::Toolbar* toolbar, const QString& identifier,
                                                      bool willBeInserted) override;
    bool validateToolbarItem(AppKit::ValidatedItem& item) override;

    ~ScriptingAdditionsViewer() override;

public slots:
    // The check the window's timer runs every 4 seconds.
    void periodic();
    // The out-of-date button's action: asks whether to read the additions again.
    void doExplainWarning(QObject* sender = nullptr);
    // Another window on the additions, starting from this one's state.
    void doOpenInNewWindow(QObject* sender = nullptr);
    // Writes the call of the page's one command into the front script (a new script while
    // Option is held); only a page of one command or event offers it.
    void doTell(QObject* sender = nullptr);
    // The same into a new script.
    void doTellNewDocument(QObject* sender = nullptr);

protected:
    void awakeFromNib() override;
    QString toolbarIdentifier() const override { return QStringLiteral("osaxDictionaryView.toolbar"); }
    QString documentationPageName() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ScriptingAdditionsViewer(aux::smart_ptr<Dictionary> dictionary);
    void applyDictionaryDefaults();
    void forget();
    bool pageShowsOneCommand() const;
    void tell(bool newScript);

    OutOfDateBadge mOutOfDate;
    QTimer mPeriodic;
};
