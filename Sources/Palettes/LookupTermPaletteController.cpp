/*
 * Runs a term search over several scripting dictionaries and shows all hits in one table. The
 * option word chooses the sources: it is loaded from the user defaults when the palette is made,
 * flipped by the menu and read once per search. A search clears the old hits, takes the scripting
 * additions, then AppleScript, then a merged set of applications, and adds each dictionary's hits
 * as they come. The table's rows point into the dictionaries, so those with hits are held until
 * the table is cleared. A double-click takes the selected entry back to a dictionary window.
 */
#include "Palettes/LookupTermPaletteController.h"

#include "Application/MainController.h"
#include "Application/SearchKnownAppsPanelController.h"
#include "Palettes/Palettes.h"
#include "ScriptDocument/ScriptDocumentBase.h"

#include "PellamKit/Application/ApplicationLists.h"
#include "PellamKit/Application/PellamApplication.h"
#include "PellamKit/Application/PellamDocumentController.h"
#include "PellamKit/DictionaryViewer/ApplicationViewer.h"
#include "PellamKit/DictionaryViewer/DictionarySearchOptions.h"
#include "PellamKit/DictionaryViewer/DictionarySearchResultView.h"
#include "PellamKit/DictionaryViewer/ScriptingAdditionsDictionary.h"

#include "dictionary/SDEFEntryBase.h"
#include "languages/ApplicationModel.h"
#include "services/ApplicationQueries.h"
#include "services/SProgressDialog.h"

#include "MacToolboxLib/Applications.h"
#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/DisplayNameOr.h"
#include "MacToolboxLib/FinderOrder.h"

#include "AppKit/Application.h"
#include "Files/Folders.h"
#include "Foundation/CaughtFailure.h"
#include "Foundation/UserDefaults.h"
#include "QVXTextEditor/QVXTextView.h"
#include "QVXInspectors/QVXInspector.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <cassert>
#include <set>

namespace {

// The one live palette, not owned here: the constructor sets it and the destructor clears it.
LookupTermPaletteController* sLookupTermController = nullptr;

// The hook is a local static handed out by reference, so it exists from the first call on,
// whichever of setProgressHook and step comes first.
LookupTermPaletteController::ProgressHook& ProgressHookSlot()
{
    static LookupTermPaletteController::ProgressHook hook;
    return hook;
}

const QString kKitTable = QStringLiteral("PellamKit");

QString Text(const char* key, const QString& fallback)
{
    return PellamLocalizedString(QString::fromLatin1(key), kKitTable, fallback);
}

// The application the tell block at the front script's selection talks to; false when there
// is no front script, no tell block, or anything fails.
bool TellTargetApplication(CFileSpec& application)
{
    // Every exception becomes false, and application is assigned only once the file is known, so a
    // caller's variable keeps its old value on failure.
    try {
        ScriptDocumentBase* script = gMainController ? gMainController->findTopScript() : nullptr;
        if (!script)
            return false;
        FSRef file{};
        if (!script->tellContext().tellContextApplicationFile(file))
            return false;
        application = CFileSpec(file);
        return true;
    } catch (...) {
        return false;
    }
}

// The launch list: sorted by display name as the file browser sorts, a new entry after those
// of an equal name.
void InsertByName(std::vector<CFileSpec>& list, const CFileSpec& file)
{
    const TCLString name = file.GetDisplayName();
    auto at = list.begin();
    // The <= 0 walks past equal names. With A, B, C in the list, a second B goes in at index 2,
    // after the first.
    while (at != list.end() && CompareLikeTheFinder(at->GetDisplayName(), name) <= 0)
        ++at;
    list.insert(at, file);
}

// Compares display names with the same comparison that orders the launch list, not the files
// themselves, so two files of one name count as the same.
bool ContainsName(const std::vector<CFileSpec>& list, const TCLString& name)
{
    for (const CFileSpec& file : list)
        if (CompareLikeTheFinder(file.GetDisplayName(), name) == 0)
            return true;
    return false;
}

// One of the three is enough: the application runs, its dictionary is loaded, or a cache file for
// it is found. The tests stop at the first that holds.
bool IsLaunchFree(const CFileSpec& application)
{
    return IsApplicationRunning(application) || gApplicationModel.IsDictionaryLoaded(application)
           || gApplicationModel.MakeSDEFCacheSpec(application);
}

// The search menu: the dictionaries searched, then the dictionary search's own options.
const std::vector<std::vector<DictionarySearchOption>>& OptionGroups()
{
    // Built once, on first use. The five dictionary choices form the first group and the search's
    // own groups follow; view() puts a separator between groups.
    static const std::vector<std::vector<DictionarySearchOption>> groups = [] {
        std::vector<std::vector<DictionarySearchOption>> all = {
            {{LookupTermPaletteController::kSearchAdditions, "Scripting Additions"},
             {LookupTermPaletteController::kSearchAppleScript, "AppleScript"},
             {LookupTermPaletteController::kSearchTellTarget, "Tell Target"},
             {LookupTermPaletteController::kSearchRunning, "Running Applications"},
             {LookupTermPaletteController::kSearchKnown, "Known Applications"}}};
        const auto& options = DictionarySearchOptionGroups();
        all.insert(all.end(), options.begin(), options.end());
        return all;
    }();
    return groups;
}

}  // namespace

void LookupTermPaletteController::registerDefaults()
{
    // The registered 0 is not an option word in itself: optionsFromStored turns it into
    // kDefaultOptions, so an unset preference gives the defaults.
    Foundation::UserDefaults::standardUserDefaults().registerDefaults(
        QVariantMap{{QString::fromLatin1(kOptionsKey), qlonglong(0)}});
}

UInt32 LookupTermPaletteController::optionsFromStored(qint64 stored)
{
    // The cast keeps the low 32 bits and the mask drops unused ones. A stored -1 gives 0x1F00FFFF;
    // 0xE0000000 holds only unused bits, gives 0 and so the default. A word saved with every
    // option off is 0 as well and comes back as the default.
    const UInt32 word = UInt32(quint64(stored)) & kUsedOptions;
    return word == 0 ? UInt32(kDefaultOptions) : word;
}

void LookupTermPaletteController::setProgressHook(ProgressHook hook)
{
    // An empty function turns the hook off, as step tests it before the call.
    ProgressHookSlot() = std::move(hook);
}

LookupTermPaletteController::LookupTermPaletteController()
{
    assert(sLookupTermController == nullptr && "sLookupTermController == nil");
    sLookupTermController = this;
    // Must come before the read below, so that a missing preference has a registered value to fall
    // back on.
    registerDefaults();
    mSearchFlags = optionsFromStored(
        Foundation::UserDefaults::standardUserDefaults().integerForKey(QString::fromLatin1(kOptionsKey)));
}

LookupTermPaletteController::~LookupTermPaletteController()
{
    if (sLookupTermController == this)
        sLookupTermController = nullptr;
    // The pointer is a QPointer: if a parent has already destroyed the widget it is null here and
    // the delete does nothing. The field, button, menu and table are descendants of the widget and
    // go with it.
    delete mContentView.data();
}

LookupTermPaletteController* LookupTermPaletteController::inspector()
{
    return sLookupTermController;
}

void LookupTermPaletteController::findDefinition(QObject* sender)
{
    // Asked for before inspector(), which stays null until the program's inspector has made the
    // palette.
    QVXInspectorWindow* window = ProgramInspector();
    QVXInspectorController* panel = window->controllerForIdentifier(QString::fromLatin1(kIdentifier));
    LookupTermPaletteController* controller = inspector();
    if (!panel || !controller)
        return;
    window->orderFront(nullptr);
    panel->setExpanded(true);
    // A sender that is not a text view leaves this empty, and doSearch then clears the table
    // instead of searching.
    QString text;
    if (auto* textView = qobject_cast<QVXTextView*>(sender))
        text = textView->selectedString();
    controller->setSearchString(text);
    controller->doSearch(sender);
}

QWidget* LookupTermPaletteController::view()
{
    // The widgets are built on the first call only. The accessors below call view() first, so
    // their pointers are set even if the panel has not been shown yet.
    if (mContentView)
        return mContentView;
    mContentView = new QWidget;
    mContentView->setObjectName(QString::fromLatin1(kIdentifier));
    mContentView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(mContentView);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    mOptionsButton = new QToolButton(mContentView);
    mOptionsButton->setObjectName(QStringLiteral("searchOptions"));
    mOptionsButton->setText(tr("Options"));
    mOptionsButton->setPopupMode(QToolButton::InstantPopup);
    mSearchMenu = new QMenu(mOptionsButton);
    bool first = true;
    for (const auto& group : OptionGroups()) {
        if (!first)
            mSearchMenu->addSeparator();
        first = false;
        for (const DictionarySearchOption& option : group) {
            QAction* item = mSearchMenu->addAction(tr(option.title));
            item->setCheckable(true);
            // The bit travels with the item; both the toggle and the menu validation read it back
            // from here.
            item->setData(qulonglong(option.bit));
            connect(item, &QAction::triggered, this, [this, item] { doChangeSearchOptions(item); });
        }
    }
    // Refreshed at each opening, because the front script and its tell target can change between
    // openings.
    connect(mSearchMenu, &QMenu::aboutToShow, this, &LookupTermPaletteController::validateSearchMenu);
    mOptionsButton->setMenu(mSearchMenu);
    mSearchField = new QLineEdit(mContentView);
    mSearchField->setObjectName(QStringLiteral("searchField"));
    mSearchField->setPlaceholderText(Text("Search", tr("Search")));
    mSearchField->setClearButtonEnabled(true);
    connect(mSearchField, &QLineEdit::returnPressed, this, [this] { doSearch(mSearchField); });
    row->addWidget(mOptionsButton);
    row->addWidget(mSearchField, 1);
    column->addLayout(row);
    mSearchResultsView = new DictionarySearchResultView(mContentView);
    mSearchResultsView->setObjectName(QStringLiteral("searchResults"));
    // Hits of several dictionaries: each row names its application by its icon.
    mSearchResultsView->setShowApplicationIcon(true);
    column->addWidget(mSearchResultsView, 1);
    connect(mSearchResultsView, &DictionarySearchResultView::resultSelectionChanged, this,
            [this] { searchSelectionChanged(mSearchResultsView); });
    connect(mSearchResultsView, &QAbstractItemView::doubleClicked, this,
            [this] { doOpenSearchItem(mSearchResultsView); });
    return mContentView;
}

DictionarySearchResultView* LookupTermPaletteController::searchResultsView()
{
    // Builds the palette if needed, so the result is not null.
    view();
    return mSearchResultsView;
}

QLineEdit* LookupTermPaletteController::searchField()
{
    view();
    return mSearchField;
}

QMenu* LookupTermPaletteController::searchMenu()
{
    view();
    return mSearchMenu;
}

void LookupTermPaletteController::setSearchString(const QString& text)
{
    searchField()->setText(text);
}

QString LookupTermPaletteController::tellTargetTitle()
{
    CFileSpec application;
    // A target whose name cannot be looked up shows as none.
    const QString name = TellTargetApplication(application) ? DisplayNameOr(application, QString()) : QString();
    // Null, not merely empty, is the mark for no target: both a failed target lookup and the
    // fallback of DisplayNameOr give a null string.
    if (!name.isNull())
        return Text("SearchInTellTarget", tr("Tell Target (%1)")).replace(QStringLiteral("%@"), QStringLiteral("%1")).arg(name);
    return Text("SearchInTellTargetNone", tr("Tell Target (none)"));
}

void LookupTermPaletteController::doChangeSearchOptions(QObject* sender)
{
    auto* item = qobject_cast<QAction*>(sender);
    if (!item)
        return;
    // Flips the one bit without looking at the item's check mark. Running Applications on the
    // default word gives 0x1A002F7F, and a second choice gives 0x0A002F7F again.
    mSearchFlags ^= UInt32(item->data().toULongLong());
    Foundation::UserDefaults::standardUserDefaults().setInteger(QString::fromLatin1(kOptionsKey), qint64(mSearchFlags));
}

void LookupTermPaletteController::validateSearchMenu()
{
    for (QAction* item : searchMenu()->actions()) {
        if (item->isSeparator())
            continue;
        const UInt32 tag = UInt32(item->data().toULongLong());
        bool foundTarget = false;
        if (tag & kSearchTellTarget) {
            CFileSpec application;
            foundTarget = TellTargetApplication(application);
            item->setText(tellTargetTitle());
        }
        if (!foundTarget)
            item->setChecked((mSearchFlags & tag) != 0);
        item->setEnabled(true);
    }
}

void LookupTermPaletteController::searchSelectionChanged(QObject*)
{
    // Selecting a hit has no effect of its own.
}

void LookupTermPaletteController::step(SProgressDialog& progress, const QString& message)
{
    // The hook runs between the message and Run. Callers that must stop on request call
    // FailIfInterrupted afterwards.
    progress.SetMessage1(message);
    if (ProgressHookSlot())
        ProgressHookSlot()(progress, message);
    progress.Run();
}

void LookupTermPaletteController::doSearch(QObject*)
{
    DictionarySearchResultView* results = searchResultsView();
    const QString trimmed = mSearchField->text().trimmed();
    // Text of spaces alone counts as empty: the table is cleared without a search or a beep.
    if (trimmed.isEmpty()) {
        // The table goes first, since its rows point into the dictionaries that the next line
        // releases.
        results->clearResults();
        mShownDictionaries.clear();
        return;
    }
    try {
        // Lives only inside this block, so the progress panel is gone before the beep, also when
        // the search ends by an exception.
        SProgressDialog progress(Text("Search", tr("Search")));
        progress.SetIndeterminate();
        // Converted before the old hits are cleared, so a failure up to this point leaves the
        // previous table as it was.
        const TCLString text = ToTCLString(trimmed);
        results->clearResults();
        mShownDictionaries.clear();
        searchDictionaries(progress, text);
    } catch (...) {
        // Stop before the applications, or a failure while they were gathered: the hits
        // already shown stay.
        Foundation::LogCaughtFailure(QStringLiteral("The dictionary search ended early; the hits already shown stay"));
    }
    // Reached after an early end too: the beep depends only on whether the table has rows.
    if (results->isEmpty())
        AppKit::App()->beep();
}

void LookupTermPaletteController::searchDictionaries(SProgressDialog& progress, const TCLString& text)
{
    // One copy serves the whole search, so every source is searched with the same options.
    const UInt32 flags = mSearchFlags;
    DictionarySearchResultView* results = mSearchResultsView;
    auto searchOne = [&](const aux::smart_ptr<Dictionary>& dictionary) {
        if (!dictionary)
            return;
        SDEFDictionary::SearchResults hits;
        dictionary->Search(flags, text, hits);
        if (hits.empty())
            return;
        // The table points into the dictionary: it is kept until the hits go.
        mShownDictionaries.push_back(dictionary);
        // The dictionary is already held at this point, so rows added before a failure in this
        // call still point to a live object.
        results->addResults(hits);
    };

    if (flags & kSearchAdditions) {
        // Each source has its own try, so a failure costs that source only. A Stop is caught here
        // as well; the check after the preparing step, outside these blocks, is what ends the
        // search.
        try {
            step(progress, Text("SearchingOSAXen", tr("Searching scripting additions…")));
            progress.FailIfInterrupted();
            InstallScriptingAdditionsFactory();
            aux::smart_ptr<Dictionary> additions = gApplicationModel.GetScriptingAdditionsDictionary(true);
            // Fetching can take a while; this second check notices a Stop made meanwhile, before
            // the search begins.
            progress.Run();
            progress.FailIfInterrupted();
            searchOne(additions);
        } catch (...) {
            Foundation::LogCaughtFailure(QStringLiteral("The scripting additions were not searched"));
        }
    }

    if (flags & kSearchAppleScript) {
        try {
            const QString path = QString::fromStdString(Files::PlatformRoot())
                                 + QStringLiteral("/System/Library/Components/AppleScript.component/Contents/Resources/AppleScript.sdef");
            const CFileSpec file{QUrl::fromLocalFile(path)};
            aux::smart_ptr<Dictionary> dictionary = gApplicationModel.GetDictionary(file, true, true);
            step(progress, Text("SearchingAS", tr("Searching AppleScript…")));
            progress.FailIfInterrupted();
            searchOne(dictionary);
        } catch (...) {
            Foundation::LogCaughtFailure(QStringLiteral("The AppleScript dictionary was not searched"));
        }
    }

    step(progress, Text("PreppingToSearchApps", tr("Preparing to search applications…")));
    progress.FailIfInterrupted();

    // The applications, each once, in file order.
    std::set<CFileSpec> applications;
    // The three sources overlap, and the set merges them: a tell target that is also running and
    // known is searched once.
    if (flags & kSearchTellTarget) {
        CFileSpec application;
        if (TellTargetApplication(application))
            applications.insert(application);
    }
    if (flags & kSearchRunning)
        for (const CFileSpec& application : GetRunningScriptableApplications())
            applications.insert(application);
    if (flags & kSearchKnown) {
        for (const auto& [file, dictionary] : gApplicationModel.GetKnownApplications()) {
            try {
                OSType type = 0;
                OSType creator = 0;
                GetFileTypeAndCreator(&file, &type, &creator);
                // Files of type osax are scripting additions, which have their own option, so the
                // known list does not bring them in as applications.
                if (type != FOUR_CHAR_CODE("osax"))
                    applications.insert(file);
            } catch (...) {
                // A file whose type cannot be read is passed over.
                Foundation::LogCaughtFailure(QStringLiteral("A file's type was not read; it is passed over in the search"));
            }
        }
    }

    // Those whose terminology only a launch gives.
    std::vector<CFileSpec> launches;
    // An application enters the list only if it is not launch-free and also needs a launch for its
    // terminology.
    for (const CFileSpec& application : applications)
        if (!IsLaunchFree(application) && NeedsLaunchForTerminology(application))
            InsertByName(launches, application);

    // A single launch goes ahead without a question. With two or more, the user's choice replaces
    // the list; an empty choice leaves out those that need a launch, and the others are still
    // searched.
    if (launches.size() > 1) {
        progress.Hide();
        QList<QUrl> urls;
        for (const CFileSpec& application : launches)
            urls << application.GetURL();
        SearchKnownAppsPanelController chooser;
        const QList<QUrl> chosen = chooser.showDialog(urls);
        launches.clear();
        for (const QUrl& url : chosen)
            InsertByName(launches, CFileSpec(url));
    }

    progress.SetRange(0, double(applications.size()));
    progress.Run();
    progress.FailIfInterrupted();

    int position = 0;
    for (const CFileSpec& application : applications) {
        // Counted before the skip below, so the bar stays in step with the whole set. With four
        // applications and the second passed over, the values are 0, 2 and 3.
        const int at = position++;
        try {
            const TCLString name = application.GetDisplayName();
            // Passes over an application that needs a launch the user did not choose. The state is
            // asked again here, so one that has started running since the list was made is
            // searched after all.
            if (!ContainsName(launches, name) && !IsLaunchFree(application)
                && NeedsLaunchForTerminology(application))
                continue;
            progress.SetValue(at);
            step(progress, Text("SearchingXXX", tr("Searching ^0…"))
                               .replace(QStringLiteral("^0"), ToCFString(name.data(), name.size())));
            progress.FailIfInterrupted();
            searchOne(gApplicationModel.GetDictionary(application, true, false));
        } catch (...) {
            // This application is passed over; after Stop, every one that follows is too.
            Foundation::LogCaughtFailure(QStringLiteral("An application's dictionary was not searched"));
        }
    }
}

void LookupTermPaletteController::doOpenSearchItem(QObject*)
{
    const SDEFDictionary::EntryBase* entry = searchResultsView()->selectedEntry();
    if (!entry)
        return;
    const SDEFDictionary::EntryBase* page = entry->GetTrueEntry();
    // Shared by the direct case and the fallback below; it does nothing when there is no additions
    // viewer.
    auto showInAdditions = [page] {
        if (ScriptingAdditionsViewer* viewer = ScriptingAdditionsViewer::scriptingAdditionsViewer()) {
            viewer->showWindow(nullptr);
            viewer->showDocumentationForEntry(page);
        }
    };
    try {
        SDEFDictionary* owner = entry->mDictionary;
        // The throws in this block are jumps to the handler below, which tries the additions
        // viewer instead; the error number itself is not read.
        if (!owner)
            throw long(fnfErr);
        // Both kinds of owner belong in the additions viewer, not in an application's dictionary
        // window.
        if (owner->IsScriptingAddition() || dynamic_cast<ScriptingAdditionsDictionary::AdditionEntry*>(owner)) {
            showInAdditions();
            return;
        }
        auto* documents = qobject_cast<PellamDocumentController*>(AppKit::App()->documentController());
        if (!documents)
            throw long(fnfErr);
        ApplicationViewer* viewer = documents->openDictionaryFromFileSpec(owner->GetFileSpec(), true);
        if (!viewer)
            throw long(fnfErr);
        viewer->showDocumentationForEntry(page);
    } catch (...) {
        // The fallback can fail too. That is only logged, so no exception leaves this slot into
        // Qt's signal delivery.
        try {
            showInAdditions();
        } catch (...) {
            Foundation::LogCaughtFailure(QStringLiteral("The entry was shown neither in its dictionary nor among the scripting additions"));
        }
    }
}

#include "moc_LookupTermPaletteController.cpp"
