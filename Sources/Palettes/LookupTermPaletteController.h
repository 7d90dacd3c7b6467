#pragma once
// The Lookup Term palette: an inspector panel in which the user types a term and gets, in one
// ranked table, the matching entries of several dictionaries at once: the scripting additions,
// AppleScript's own dictionary, the application the tell block at the front script's selection
// talks to, the running scriptable applications and the known applications. Double-clicking a
// hit opens its page in its dictionary window. The editor's Find Definition command shows the
// palette with the selected text and searches at once.
//
// A search runs on the main thread inside a progress scope, so the user can stop it; when more
// than one application would have to be launched for its terminology, the user chooses which.
#include "QVXInspectors/QVXInspector.h"

#include "dictionary/Dictionary.h"
#include "services/SmartPtr.h"

#include "MacToolboxLib/CFileSpec.h"

#include <QPointer>

#include <functional>
#include <vector>

class DictionarySearchResultView;
class QAction;
class QLineEdit;
class QMenu;
class QToolButton;
class SProgressDialog;

class LookupTermPaletteController : public QVXInspectorPanel {
    Q_OBJECT
public:
    static constexpr const char* kIdentifier = "LookupTermPalette";
    static constexpr const char* kOptionsKey = "PrefLookupTermPaletteOptionsII";

    // The option word. Bits 24 to 28 choose the dictionaries searched; the low 16 bits go to
    // the dictionaries' search as they stand.
    enum : UInt32 {
        kSearchRunning = 0x10000000,
        kSearchTellTarget = 0x08000000,
        kSearchKnown = 0x04000000,
        kSearchAdditions = 0x02000000,
        kSearchAppleScript = 0x01000000,
        kDefaultOptions = 0x0A002F7F,
        // The bits the word may hold; the others are dropped from a stored word.
        kUsedOptions = 0x1F00FFFF,
    };

    // Registers the stored option word (0: the default).
    static void registerDefaults();
    // The option word a stored value stands for: stray bits dropped, 0 the default.
    static UInt32 optionsFromStored(qint64 stored);

    LookupTermPaletteController();
    ~LookupTermPaletteController() override;

    // The single instance, or null before the program's inspector made it.
    static LookupTermPaletteController* inspector();
    // Find Definition: shows the palette, takes the text view's selected text and searches.
    // Does nothing while the palette does not exist.
    static void findDefinition(QObject* sender);

    QString identifier() const override { return QString::fromLatin1(kIdentifier); }
    QString title() const override { return tr("Lookup Term"); }
    QWidget* view() override;
    int minimumHeight() const override { return 200; }

    UInt32 searchFlags() const { return mSearchFlags; }
    DictionarySearchResultView* searchResultsView();
    QLineEdit* searchField();
    // The search field's options menu: one item per option bit offered (its data is the bit).
    QMenu* searchMenu();

    void setSearchString(const QString& text);
    // The title of the tell-target option item: names the front script's tell target.
    static QString tellTargetTitle();

    // Test hook: called after each step of a search has set the panel's first message and
    // before the panel runs, so a test can press Stop at a chosen point.
    using ProgressHook = std::function<void(SProgressDialog& progress, const QString& message)>;
    static void setProgressHook(ProgressHook hook);

public slots:
    // Flips the item's option bit (its data) and stores the word; no new search.
    void doChangeSearchOptions(QObject* sender);
    void doSearch(QObject* sender = nullptr);
    void doOpenSearchItem(QObject* sender = nullptr);
    void searchSelectionChanged(QObject* sender = nullptr);
    // Sets the options items' titles and check marks.
    void validateSearchMenu();

private:
    void searchDictionaries(SProgressDialog& progress, const TCLString& text);
    void step(SProgressDialog& progress, const QString& message);

    QPointer<QWidget> mContentView;
    DictionarySearchResultView* mSearchResultsView = nullptr;
    QLineEdit* mSearchField = nullptr;
    QToolButton* mOptionsButton = nullptr;
    QMenu* mSearchMenu = nullptr;
    UInt32 mSearchFlags = kDefaultOptions;
    // The dictionaries whose hits the table shows, kept while it shows them.
    std::vector<aux::smart_ptr<Dictionary>> mShownDictionaries;
};
