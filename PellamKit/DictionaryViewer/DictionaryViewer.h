#pragma once
// The pane of every dictionary window: a column browser over the dictionary, the page of the
// selected entries (rendered by the chosen stylesheet), a search field whose hits show in a
// results list above the page, a history of pages with back and forward, text size, page
// options, export of a page's sdef XML and printing. ApplicationViewer and
// ScriptingAdditionsViewer give it their dictionary and window title.
#include "PellamKit/DictionaryViewer/DictionaryBrowserView.h"
#include "PellamKit/DictionaryViewer/DictionaryPageView.h"
#include "PellamKit/DictionaryViewer/DictionaryPages.h"
#include "PellamKit/DictionaryViewer/DictionarySearchResultView.h"

#include "Application/QVXDirector.h"
#include "AppKit/Toolbar.h"
#include "Views/QVXSourceList/QVXSourceListSplitView.h"
#include "dictionary/Dictionary.h"
#include "services/SmartPtr.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QSplitter>
#include <QToolButton>
#include <QUrl>
#include <QTimer>
#include <QVariantMap>

#include <functional>

class QMenu;
class QVXClipping;
class TLOSAScriptTextView;


class DictionaryViewer : public QVXDirector, public AppKit::ToolbarDelegate {
    Q_OBJECT
public:
    using EntryBase = SDEFDictionary::EntryBase;
    using EntryList = DictionaryPages::EntryList;

    // The search option word of a new pane: every kind, every field, "contains".
    static constexpr UInt32 kDefaultSearchFlags = 0x2F7F;
    static constexpr UInt32 kMatchModeMask = 0xFF000;

    ~DictionaryViewer() override;

    // Registers the pane's user defaults (done before the first pane is made).
    static void registerDefaults();

    QString windowNibName() const override { return QStringLiteral("DictionaryViewer"); }
    Dictionary* dictionary() const { return mDictionary.get(); }
    DictionaryPageView* webView();
    DictionaryBrowserView* browserView();
    DictionarySearchResultView* searchResultsView();
    QComboBox* stylesheetPopUp();
    // The split view of the search results (division 0) above the page.
    QSplitter* htmlSplitView();
    QLineEdit* searchField();
    // The search field's menu of options: the kinds of entry searched, the fields compared and
    // how the text matches. The magnifier at the field's start opens it.
    QMenu* searchOptionsMenu();
    // Stores the window's frame in the user defaults, under the name of its dictionary.
    virtual void saveState();
    // Moves a further window on the dictionary, which took the saved frame of the window it
    // repeats, one cascade step down and right of it, on the screen and clear of the palettes.
    void cascadeWindowPosition();
    virtual bool isScriptingAdditionsPane() const { return false; }

    // --- Pages -----------------------------------------------------------------------------------
    void showDocumentationForXML(const QString& xml, const QString& name, const QString& signature,
                                 const QString& bundleID);
    void showDocumentation(const EntryList& entries);
    void showDocumentationForHistory(const HistoryEntry& page);
    void showDocumentationForEntry(const EntryBase* entry, const QString& anchor = QString());
    void showDocumentationForClass(const QString& className);
    const EntryBase* entryForURL(const QUrl& url);
    virtual const EntryBase* entryForScriptingAddition(const QString& name);
    void savePageLocation();
    const HistoryEntry& currentPage() const { return mCurrentPage; }
    const QList<HistoryEntry>& backwardList() const { return mBackwardList; }
    const QList<HistoryEntry>& forwardList() const { return mForwardList; }

    // --- Options -----------------------------------------------------------------------------------
    bool showAECodes() const { return mShowAECodes; }
    void setShowAECodes(bool value);
    bool showHidden() const { return mShowHidden; }
    void setShowHidden(bool value);
    bool showExtraDocumentation() const { return mShowExtraDocumentation; }
    void setShowExtraDocumentation(bool value);
    bool showInheritedElements() const { return mShowInheritedElements; }
    void setShowInheritedElements(bool value);
    bool showInheritedProperties() const { return mShowInheritedProperties; }
    void setShowInheritedProperties(bool value);

    // --- Search ------------------------------------------------------------------------------------
    QString searchString() const;
    void setSearchString(const QString& text);
    UInt32 searchOptions() const { return mSearchFlags; }
    void setSearchOptions(UInt32 options);
    bool searchResultsVisible() const;
    virtual void setSearchResultsVisible(bool visible);
    void clearSearch();
    // What a search option item with this tag does (the items carry their bit as tag).
    void changeSearchOptions(int tag);
    QString searchLabel() const { return mSearchLabel; }

    // --- Export and printing -------------------------------------------------------------------------
    // Writes the current page's sdef XML; false (with an alert) when it cannot be written, and
    // an existing file is then left as it was.
    bool exportPage(const QString& path);
    // The file name the export proposes.
    QString exportFileName() const;
    Q_INVOKABLE void printShowingPrintPanel(bool showPanels);

    // --- Toolbar -------------------------------------------------------------------------------------
    QStringList toolbarAllowedItemIdentifiers(AppKit::Toolbar* toolbar) override;
    QStringList toolbarDefaultItemIdentifiers(AppKit::Toolbar* toolbar) override;
    AppKit::ToolbarItem* toolbarItemForItemIdentifier(AppKit::Toolbar* toolbar, const QString& identifier,
                                                      bool willBeInserted) override;
    void toolbarWillAddItem(AppKit::Toolbar* toolbar, AppKit::ToolbarItem* item) override;
    void toolbarDidRemoveItem(AppKit::Toolbar* toolbar, AppKit::ToolbarItem* item) override;
    AppKit::Toolbar* toolbar() const { return mToolbar; }
    QToolButton* backButton() const { return mTBBack; }
    QToolButton* forwardButton() const { return mTBForward; }
    QToolButton* smallerButton() const { return mTBSmaller; }
    QToolButton* largerButton() const { return mTBLarger; }

    bool validateMenuItem(AppKit::ValidatedItem& item) override;
    bool validateToolbarItem(AppKit::ValidatedItem& item) override;

    // --- Script text from the dictionary (DictionaryViewer_Tell.cpp) -------------------------
    // What a dictionary entry becomes in a script: a tell block for the dictionary's
    // application, the call of a command, or the handler of an event.
    enum class TellKind { TellBlock, Command, EventHandler };
    // The script window that such text goes into: its editor's current text view, and
    // whether the script may be changed.
    struct ScriptTarget {
        QPointer<TLOSAScriptTextView> textView;
        bool editable = false;
    };
    // Finds the frontmost script, or makes a new one when `newScript` is set or none is open.
    // The application installs it; without one there is no script to write into.
    using ScriptTargetProvider = std::function<ScriptTarget(bool newScript)>;
    static void setScriptTargetProvider(ScriptTargetProvider provider);
    // The provider's answer; an empty target without a provider.
    static ScriptTarget scriptTargetFor(bool newScript);
    static TellKind tellKindOf(const EntryBase* entry);
    // The clipping for a kind: `code` is the language's text for a command or event (written
    // with a tab's indent inside a tell block), `application` the display name of the
    // dictionary's application, `file` that of its file. An event's handler takes the
    // application's terms from a using terms from block where a command gets a tell block.
    // Empty when there is nothing to write (a plain tell block that is not needed).
    static QVXClipping tellClipping(TellKind kind, bool tellNeeded, const QString& application,
                                    const QString& file, const QString& code);
    // The one writer of this text: inserts it at the selection of the frontmost script (of a
    // new script while Option is held) as one undoable change. False after a beep (no
    // dictionary, a script that may not change, nothing to insert). A default target that
    // cannot be made into a descriptor throws its status.
    static bool insertTellBlockFor(const EntryBase* entry, Dictionary* dictionary);
    // The same, into a new script when `newScript` is set whatever the keys held (Paste Tell
    // in New Script).
    static bool insertTellBlockFor(const EntryBase* entry, Dictionary* dictionary, bool newScript);
    // --- end of script text from the dictionary ------------------------------------------------

public slots:
    void doToggleShowAECodes(QObject* sender);
    void doToggleChevronSyntax(QObject* sender);
    void doToggleShowExtraDocumentation(QObject* sender);
    void doToggleShowInheritedElements(QObject* sender);
    void doToggleShowInheritedProperties(QObject* sender);
    void doToggleShowInherited(QObject* sender);
    void doSearch(QObject* sender = nullptr);
    void doChangeSearchOptions(QObject* sender);
    void doFind(QObject* sender);
    void doStop(QObject* sender);
    void doGoBackward(QObject* sender);
    void doGoForward(QObject* sender);
    void doSmallerText(QObject* sender);
    void doLargerText(QObject* sender);
    void doExportSDEF_XML(QObject* sender);
    void configureForwardAndBackward();
    void configureLargerAndSmaller();
    void outlineSelectionChanged();
    void searchResultSelectionChanged();
    void syntaxChanged();
    void browserOptionsDidChange();
    void validationOptionsDidChange();

signals:
    // A page finished loading (its scroll offsets are applied).
    void pageLoaded();

protected:
    DictionaryViewer(aux::smart_ptr<Dictionary> dictionary, QString title, QString autosaveName);
    void setDictionary(aux::smart_ptr<Dictionary> dictionary);
    void loadWindow() override;
    void awakeFromNib() override;
    // The window's toolbar identifier.
    virtual QString toolbarIdentifier() const { return QStringLiteral("DictionaryViewer"); }
    // The name of the documentation page.
    virtual QString documentationPageName() const;
    // The window's state as kept in the user defaults: frame ("x y w h"), search options,
    // height of the search results, stylesheet, page options and text size. Applying a record
    // takes only the values of the right type, and keeps the frame on a screen.
    QVariantMap stateRecord();
    void applyStateRecord(const QVariantMap& record);
    // Widens the window, within its screen, until every toolbar item shows (none is left
    // behind the toolbar's overflow button): for the default frame.
    void widenToShowToolbar();

    HistoryEntry mCurrentPage;
    QList<HistoryEntry> mBackwardList;
    QList<HistoryEntry> mForwardList;
    UInt32 mSearchFlags = kDefaultSearchFlags;
    bool mShowAECodes = false;
    bool mShowHidden = false;
    bool mShowInheritedProperties = true;
    bool mShowInheritedElements = true;
    bool mShowExtraDocumentation = true;

private:
    void showPageOf(const EntryList& entries, bool fromHistory);
    void rerender();
    void loadErrorPage(const QString& name, const QString& failure, bool withText);
    void webLoadEnded();
    void setSearchFieldText(const QString& text);
    void linkClicked(const QUrl& url);
    void installSearchOptionsMenu();

    aux::smart_ptr<Dictionary> mDictionary;
    QString mTitle;
    QString mAutosaveName;
    QString mSearchLabel;
    QString mSearchText;
    DictionaryCookies mHTMLState;
    QPointer<AppKit::Toolbar> mToolbar;
    QPointer<QLineEdit> mTBSearchField;
    QPointer<QMenu> mSearchOptionsMenu;
    QPointer<QToolButton> mTBBack;
    QPointer<QToolButton> mTBForward;
    QPointer<QToolButton> mTBSmaller;
    QPointer<QToolButton> mTBLarger;
    QPointer<AppKit::ToolbarItem> mTBSizeItem;
    QPointer<AppKit::ToolbarItem> mTBSearchItem;
    QPointer<DictionaryBrowserView> mOutlineView;
    QPointer<DictionarySearchResultView> mSearchResultsView;
    QPointer<QVXSourceListSplitView> mHTMLSplitView;
    QPointer<DictionaryPageView> mHTMLView;
    QPointer<QComboBox> mHTMLSyntax;
    QTimer mOutlineTimer;
};
