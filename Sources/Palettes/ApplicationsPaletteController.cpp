/*
 * Fills an outline with known applications and runs the palette's commands on the selected row.
 * The registry gApplicationModel is the source: a change notification makes the view build fresh
 * items, sort them and hand them to the model, which owns them and puts raw item pointers into its
 * indexes. Those pointers last only until the next setItems(), so a rebuild is put off while an
 * item is at work. Commands start from selectedProxy() and let the item do the job. The controller
 * builds its widgets on the first view() call, and its other accessors go through view() first.
 */
#include "Palettes/ApplicationsPaletteController.h"
#include "AppKit/TextResources.h"

#include "Application/MainController.h"

#include "PellamKit/Application/PellamApplication.h"
#include "PellamKit/DictionaryViewer/DictionaryEntryTokens.h"

#include "languages/ApplicationModel.h"

#include "CocoaAdditions/QVXEventAdditions.h"
#include "CocoaAdditions/QVXUserDefaultsAdditions.h"
#include "MacToolboxLib/FinderOrder.h"

#include "AppKit/Application.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Pasteboard.h"
#include "Foundation/CaughtFailure.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"

#include <QContextMenuEvent>
#include <QMimeData>
#include <QPalette>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cassert>
#include <memory>

namespace {

// Set by the constructor and cleared by the destructor, so inspector() returns null outside the
// controller's lifetime.
ApplicationsPaletteController* sApplicationsController = nullptr;

const QString kKitTable = QStringLiteral("PellamKit");
const QString kFontKey = QStringLiteral("PrefInspectorFont");
const QString kFontChanged = QStringLiteral("kPrefInspectorFontChanged");
const QString kDictionaryPboardType = QStringLiteral("kDictionaryPboardType");

QString Text(const char* key, const QString& fallback)
{
    return PellamLocalizedString(QString::fromLatin1(key), kKitTable, fallback);
}

// The path of an item that opens, empty when it has none.
QString DragPath(ProxyBase* item)
{
    // canOpen() comes first, so fileSpec() is not asked of an item that does not open. For an
    // application that is gone or in the Trash fileSpec() throws, which ends here as an empty path
    // and lets the drag fall back to other types.
    if (!item->canOpen())
        return {};
    try {
        return QString::fromStdString(item->fileSpec().GetPath());
    } catch (...) {
        return {};
    }
}

// Rows as high as the font needs, never less than 16 points.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The style's own height wins when it is larger: 13 becomes 16, while 20 stays 20.
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), 16));
        return size;
    }
};

}  // namespace

// --- The model -------------------------------------------------------------------------------

struct ApplicationsModel::ItemCall {
    // Counts calls into items for as long as it is in scope, also when the item throws. It is a
    // count and not a flag because calls can nest: an item that runs events may cause another
    // index() or rowCount(). isCallingItems() turns false when the outermost call has returned.
    explicit ItemCall(const ApplicationsModel* model) : calls(model->mItemCalls) { ++calls; }
    ~ItemCall() { --calls; }
    int& calls;
};

void ApplicationsModel::setItems(std::vector<std::unique_ptr<ProxyBase>> items)
{
    // Both caches are keyed by item address and must be emptied along with the items, since a new
    // item may be allocated where an old one was. The old items are destroyed by the assignment,
    // inside the reset, which tells views to drop the indexes that point at them.
    beginResetModel();
    mParents.clear();
    mMissingAsked.clear();
    mApplications = std::move(items);
    endResetModel();
}

void ApplicationsModel::setShowIcons(bool show)
{
    mShowIcons = show;
    // With no rows the last index would be row -1, hence the test. The range covers the top level
    // only; layoutChanged makes the view lay out the expanded children as well.
    if (!mApplications.empty())
        emit dataChanged(index(0, 0), index(int(mApplications.size()) - 1, 0));
    emit layoutChanged();
}

QModelIndex ApplicationsModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    // Top-level items get no entry in mParents, and that absence is how parent() knows them.
    if (!parent.isValid())
        return size_t(row) < mApplications.size() ? createIndex(row, 0, mApplications[size_t(row)].get()) : QModelIndex();
    ProxyBase* owner = proxy(parent);
    // Fetching a child may load a dictionary and announce a change, so the guard keeps `owner`
    // alive until the call returns.
    const ItemCall call(this);
    ProxyBase* child = owner->subNodeForIndex(row);
    if (!child)
        return {};
    // The row stored is the parent's, not the child's, so parent() can build its index without a
    // search. For a command at row 2 of the suite at row 1, the entry is {suite, 1}, and parent()
    // returns row 1 with the suite's pointer.
    mParents.insert(child, {owner, parent.row()});
    return createIndex(row, 0, child);
}

QModelIndex ApplicationsModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    const auto found = mParents.constFind(proxy(child));
    if (found == mParents.constEnd())
        return {};
    return createIndex(found->second, 0, found->first);
}

int ApplicationsModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(mApplications.size());
    const ItemCall call(this);
    return proxy(parent)->subNodeCount();
}

bool ApplicationsModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return !mApplications.empty();
    // Answered by expandable(), so drawing an expander does not go through rowCount() and its
    // count of children.
    return proxy(parent)->expandable();
}

QVariant ApplicationsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    ProxyBase* item = proxy(index);
    switch (role) {
    case Qt::DisplayRole:
        // A known application whose file has gone says so; Forget Application drops it.
        if (item->isMissing()) {
            followIfMoved(item);
            return Text("MissingApplication", QObject::tr("%1 (missing)")).arg(item->name());
        }
        return item->name();
    case Qt::ForegroundRole:
        // The disabled text colour greys the row, though flags() leaves it enabled so that it can
        // still be selected and forgotten.
        if (item->isMissing())
            return QPalette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    case Qt::DecorationRole:
        if (mShowIcons) {
            const QIcon icon = item->icon();
            if (!icon.isNull())
                return icon;
        }
        return {};
    case Qt::ToolTipRole: {
        const QString tip = item->tooltip();
        return tip.isEmpty() ? QVariant() : QVariant(AppKit::PlainToolTip(tip));
    }
    default:
        return {};
    }
}

void ApplicationsModel::followIfMoved(ProxyBase* item) const
{
    if (mMissingAsked.contains(item))
        return;
    // Marked before the call is queued, so repeated repaints of the same row queue nothing more.
    // The model is the context object of the queued call, which Qt drops if the model is destroyed
    // first.
    mMissingAsked.insert(item);
    // After the outline has drawn: reading the registry may announce a change at once.
    QMetaObject::invokeMethod(const_cast<ApplicationsModel*>(this), [] { gApplicationModel.GetKnownApplications(); },
                              Qt::QueuedConnection);
}

Qt::ItemFlags ApplicationsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList ApplicationsModel::mimeTypes() const
{
    // The formats the pasteboard writes for the declared types.
    std::unique_ptr<QMimeData> sample(AppKit::Pasteboard::withUniqueName()->makeMimeData());
    return sample->formats();
}

QMimeData* ApplicationsModel::mimeData(const QModelIndexList& indexes) const
{
    std::vector<ProxyBase*> items;
    for (const QModelIndex& index : indexes)
        if (index.isValid())
            items.push_back(proxy(index));
    // Covers the whole writing of the drag, since asking items for paths, entries and dictionaries
    // can reach the registry.
    const ItemCall call(this);
    AppKit::Pasteboard* board = AppKit::Pasteboard::withUniqueName();
    WriteApplicationsDrag(items, board);
    return board->makeMimeData();
}

// Works in two passes, because the types are declared once, before any value is written. The first
// finds out what the items can offer, the second writes it. A command with a path, when the front
// script's language supports generation, gives the two file types and the entry type; if the
// language does not, only the file types. An item with neither path nor entry gives its name as a
// string.
void WriteApplicationsDrag(const std::vector<ProxyBase*>& items, AppKit::Pasteboard* pasteboard)
{
    bool file = false;
    bool entry = false;
    for (ProxyBase* item : items) {
        file = file || !DragPath(item).isEmpty();
        entry = entry || (item->canPaste() && item->dictEntry());
    }
    QStringList types;
    if (file)
        types << AppKit::FilenamesPboardType << kDictionaryPboardType;
    if (entry)
        types << DictionaryEntryTokens::kPboardType;
    if (types.isEmpty())
        types << AppKit::StringPboardType;
    pasteboard->declareTypes(types);
    // Item by item, so the last item's values stay.
    for (ProxyBase* item : items) {
        if (!file && !entry) {
            pasteboard->setString(item->name(), AppKit::StringPboardType);
            continue;
        }
        if (file) {
            const QString path = DragPath(item);
            if (!path.isEmpty()) {
                pasteboard->setPropertyList(QStringList{path}, kDictionaryPboardType);
                pasteboard->setPropertyList(QStringList{path}, AppKit::FilenamesPboardType);
            }
        }
        if (entry) {
            // An item without an entry passes null for both arguments, and its dictionary is not
            // fetched.
            const SDEFDictionary::EntryBase* dictEntry = item->dictEntry();
            pasteboard->setPropertyList(DictionaryEntryTokens::write(dictEntry ? item->dictionary() : nullptr, dictEntry),
                                        DictionaryEntryTokens::kPboardType);
        }
    }
}

// --- The outline -----------------------------------------------------------------------------

void ApplicationsView::registerDefaults()
{
    // A registered default is only a fallback: a choice stored by setShowIcons() takes precedence
    // over this `true`.
    Foundation::UserDefaults::standardUserDefaults().registerDefaults(QVariantMap{{QString::fromLatin1(kShowIconsKey), true}});
}

ApplicationsView::ApplicationsView(QWidget* parent) : QTreeView(parent)
{
    // Must precede the boolForKey() below, which would otherwise read false when nothing has been
    // stored.
    registerDefaults();
    setObjectName(QStringLiteral("applications"));
    mModel = new ApplicationsModel(this);
    setModel(mModel);
    setHeaderHidden(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The tree takes the height of its first row for all rows, which suits a delegate that sizes
    // them by font alone and saves measuring each item.
    setUniformRowHeights(true);
    setItemDelegate(new RowHeightDelegate(this));
    mShowIcons = Foundation::UserDefaults::standardUserDefaults().boolForKey(QString::fromLatin1(kShowIconsKey));
    // Goes to the model directly, since the view's own setShowIcons() would write the value just
    // read back into the preferences.
    mModel->setShowIcons(mShowIcons);
    setupCellFont();
    mObservations.add(kAppModelApplicationsChanged, nullptr, [this](const Foundation::Notification&) { applicationsChanged(); });
    mObservations.add(kFontChanged, &Foundation::UserDefaults::standardUserDefaults(),
                      [this](const Foundation::Notification&) { setupCellFont(); });
    // The clicked index is not used: the press has already selected the row, and the command works
    // on the selection.
    connect(this, &QTreeView::doubleClicked, this, [this] { doOpenDictionary(this); });
    applicationsChanged();
}

ApplicationsView::~ApplicationsView() = default;

void ApplicationsView::applicationsChanged()
{
    // Replacing the items now would destroy one whose method is still on the call stack. The flag
    // folds any number of notifications into a single timer, and the retry tests again, so a long
    // load is simply polled every 20 ms. The timer is bound to this view and does not fire after
    // its destruction.
    if (mModel->isCallingItems()) {
        // Once the item that is working has returned (a progress panel may run events
        // meanwhile, hence the pause between tries).
        if (!mRebuildWaiting) {
            mRebuildWaiting = true;
            QTimer::singleShot(20, this, [this] {
                mRebuildWaiting = false;
                applicationsChanged();
            });
        }
        return;
    }
    std::vector<std::unique_ptr<ApplicationProxy>> applications;
    applications.reserve(10);
    for (const auto& [file, dictionary] : gApplicationModel.GetKnownApplications()) {
        try {
            OSType type = 0;
            OSType creator = 0;
            GetFileTypeAndCreator(&file, &type, &creator);
            // Files of these types get no application row; scripting additions are represented by
            // the single item added below.
            if (type == FOUR_CHAR_CODE("osax") || type == FOUR_CHAR_CODE("rsrc") || type == FOUR_CHAR_CODE("RSRC"))
                continue;
        } catch (...) {
            // A file whose type cannot be read is listed under the name its alias keeps.
            Foundation::LogCaughtFailure(QStringLiteral("A file's type was not read; it is listed under the name its alias keeps"));
        }
        applications.push_back(std::make_unique<ApplicationProxy>(file));
    }
    // Names are fetched once per item before sorting, because name() resolves the file's alias and
    // a comparison would ask for it again and again. The name is read in its own statement, before
    // the item is moved from. Equal names keep the registry's order, thanks to the stable sort.
    std::vector<std::pair<QString, std::unique_ptr<ApplicationProxy>>> named;
    for (auto& application : applications) {
        const QString name = application->name();
        named.emplace_back(name, std::move(application));
    }
    std::stable_sort(named.begin(), named.end(),
                     [](const auto& a, const auto& b) { return CompareLikeTheFinder(a.first, b.first) < 0; });
    std::vector<std::unique_ptr<ProxyBase>> items;
    // Added after the sort, so the additions stay in the first row whatever their localized name
    // is.
    items.push_back(std::make_unique<ScriptingAdditionsProxy>());
    for (auto& [name, application] : named)
        items.push_back(std::move(application));
    mModel->setItems(std::move(items));
}

// Null when nothing is selected. The item belongs to the model and dies with the next rebuild, so
// callers should use it at once and not store it.
ProxyBase* ApplicationsView::selectedProxy() const
{
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? nullptr : ApplicationsModel::proxy(rows.first());
}

void ApplicationsView::setShowIcons(bool show)
{
    mShowIcons = show;
    mModel->setShowIcons(show);
    Foundation::UserDefaults::standardUserDefaults().setBool(QString::fromLatin1(kShowIconsKey), show);
    viewport()->update();
}

void ApplicationsView::setupCellFont()
{
    // Runs at construction and again on each font notification; with no stored font the default
    // one is used at 11 points.
    const std::optional<QFont> stored = QVX::FontForKey(Foundation::UserDefaults::standardUserDefaults(), kFontKey);
    QFont font = stored ? *stored : QFont();
    if (!stored)
        font.setPointSizeF(11);
    setFont(font);
    // Rows are never less than 16 points high.
    setIconSize(QSize(16, 16));
    viewport()->update();
}

void ApplicationsView::doOpenDictionary(QObject*)
{
    if (ProxyBase* item = selectedProxy())
        item->doOpen();
}

void ApplicationsView::doPasteTell(QObject*)
{
    // doPaste() catches its own failures and beeps, so no try block is needed here.
    if (ProxyBase* item = selectedProxy())
        item->doPaste();
}

void ApplicationsView::doRevealInFinder(QObject*)
{
    ProxyBase* item = selectedProxy();
    if (!item)
        return;
    // fileSpec() throws when the application is gone or in the Trash, and the user then hears a
    // beep.
    try {
        item->fileSpec().RevealInFinder();
    } catch (...) {
        AppKit::App()->beep();
    }
}

void ApplicationsView::doAddApplications(QObject*)
{
    if (!gMainController)
        return;
    const QStringList paths = gMainController->chooseApplications();
    if (paths.isEmpty())
        return;
    // Paths are converted one at a time, so one that fails does not stop the rest, and the
    // registry gets the good ones in a single call.
    std::vector<CFileSpec> files;
    for (const QString& path : paths) {
        try {
            const QUrl url = QUrl::fromLocalFile(path);
            if (!url.isValid())
                continue;
            files.push_back(CFileSpec(url));
        } catch (...) {
            // A path with no file reference is skipped without a message.
            Foundation::LogCaughtFailure(QStringLiteral("A path was not made a file reference; it is skipped"));
        }
    }
    if (!files.empty())
        gApplicationModel.AddKnownApplications(files);
}

void ApplicationsView::doForgetApplication(QObject*)
{
    ProxyBase* item = selectedProxy();
    // An application whose file was deleted is the one most worth forgetting.
    const std::optional<CFileSpec> application = item ? item->registeredApplication() : std::nullopt;
    // A suite or command of an application's dictionary passes canForget() too. The file is held
    // by value because forgetting can announce a change that rebuilds the list and destroys
    // `item`, which must not be touched after the call.
    if (!item || !item->canForget() || !application)
        return;
    try {
        gApplicationModel.ForgetKnownApplication(*application);
    } catch (...) {
        AppKit::App()->beep();
    }
}

void ApplicationsView::doForgetAllApplications(QObject*)
{
    // The rows are not changed here; the view rebuilds them when kAppModelApplicationsChanged
    // arrives.
    gApplicationModel.ForgetAllKnownApplications();
}

void ApplicationsView::doToggleHideIcons(QObject*)
{
    setShowIcons(!mShowIcons);
}

// The row is selected first because both validateMenu() and the commands read the selection. An
// invalid index, as from a click below the last row, leaves the selection as it was. The menu
// returned last time is deleted here, so a caller may use the result only until the next call.
QMenu* ApplicationsView::menuForRow(const QModelIndex& index)
{
    if (index.isValid())
        setCurrentIndex(index);
    delete mContextMenu;
    mContextMenu = new QMenu(QStringLiteral("BrowserView"), this);
    // Each item sends its command to this view.
    auto add = [this](const char* key, const QString& fallback, const char* action) {
        auto* item = new AppKit::MenuItem(Text(key, fallback), QString::fromLatin1(action), {}, mContextMenu);
        // The key doubles as the object name by which validateMenu() recognises the item, so the
        // two must stay in step.
        item->setObjectName(QString::fromLatin1(key));
        item->setTarget(this);
        mContextMenu->addAction(item);
    };
    add("RevealInFinder", tr("Show in File Manager"), "doRevealInFinder:");
    add("ForgetApplication", tr("Forget Application"), "doForgetApplication:");
    mContextMenu->addSeparator();
    add("AddApplications", tr("Add Applications…"), "doAddApplications:");
    add("ForgetAllApplications", tr("Forget All Applications"), "doForgetAllApplications:");
    mContextMenu->addSeparator();
    add("HideIcons", tr("Hide Icons"), "doToggleHideIcons:");
    validateMenu(mContextMenu);
    return mContextMenu;
}

// Forget is enabled under the same conditions that doForgetApplication() tests, so an enabled item
// does not silently do nothing. The icon item is found as "HideIcons" even while its title says
// Show Icons, since only the text changes. Items not named here keep their state.
void ApplicationsView::validateMenu(QMenu* menu)
{
    ProxyBase* item = selectedProxy();
    for (QAction* action : menu->actions()) {
        const QString key = action->objectName();
        if (key == QLatin1String("RevealInFinder"))
            action->setEnabled(item && item->hasFileSpec());
        else if (key == QLatin1String("ForgetApplication"))
            action->setEnabled(item && item->canForget() && item->registeredApplication().has_value());
        else if (key == QLatin1String("HideIcons"))
            action->setText(mShowIcons ? Text("HideIcons", tr("Hide Icons")) : Text("ShowIcons", tr("Show Icons")));
    }
}

void ApplicationsView::contextMenuEvent(QContextMenuEvent* event)
{
    // popup() returns at once; the menu stays alive in mContextMenu until the next request
    // replaces it.
    menuForRow(indexAt(event->pos()))->popup(event->globalPos());
}

// --- The palette -----------------------------------------------------------------------------

ApplicationsPaletteController::ApplicationsPaletteController()
{
    // Only one controller may exist at a time. The assertion is absent from builds with NDEBUG,
    // where a second controller would take over the pointer.
    assert(sApplicationsController == nullptr && "sApplicationsController == nil");
    sApplicationsController = this;
}

ApplicationsPaletteController::~ApplicationsPaletteController()
{
    // The comparison keeps a controller that was superseded from clearing its successor's pointer.
    if (sApplicationsController == this)
        sApplicationsController = nullptr;
    // The guarded pointer is already null if a parent widget deleted the content, and deleting
    // null does nothing.
    delete mContentView.data();
}

ApplicationsPaletteController* ApplicationsPaletteController::inspector()
{
    return sApplicationsController;
}

QWidget* ApplicationsPaletteController::view()
{
    // If the content was deleted elsewhere, the pointer reads null and everything is built again,
    // with the child pointers below replaced by new ones.
    if (mContentView)
        return mContentView;
    // Built aside and kept only when whole: a failure leaves no half-made palette behind for
    // the next request to hand out.
    auto content = std::make_unique<QWidget>();
    content->setObjectName(QString::fromLatin1(kIdentifier));
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(content.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto* applications = new ApplicationsView(content.get());
    column->addWidget(applications, 1);
    auto* row = new QHBoxLayout;
    auto* openDictionary = new QPushButton(tr("Open Dictionary"), content.get());
    openDictionary->setObjectName(QStringLiteral("openDictionary"));
    auto* pasteTell = new QPushButton(tr("Paste Tell"), content.get());
    pasteTell->setObjectName(QStringLiteral("pasteTell"));
    row->addWidget(openDictionary);
    row->addWidget(pasteTell);
    row->addStretch(1);
    column->addLayout(row);
    mApplicationsView = applications;
    mOpenDictionary = openDictionary;
    mPasteTell = pasteTell;
    mActionMenu = new QMenu(content.get());
    // Refilled at each opening, so the items match the current selection. The actions belong to
    // the view's context menu and are only shared here: clear() detaches them without deleting
    // them, and it runs before menuForRow() deletes the old ones.
    connect(mActionMenu, &QMenu::aboutToShow, this, [this] {
        mActionMenu->clear();
        mActionMenu->addActions(mApplicationsView->menuForRow(mApplicationsView->currentIndex())->actions());
    });
    connect(mOpenDictionary, &QPushButton::clicked, this, [this] { doOpenDictionary(mOpenDictionary); });
    connect(mPasteTell, &QPushButton::clicked, this, [this] { doPasteTell(mPasteTell); });
    connect(mApplicationsView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ApplicationsPaletteController::applicationsSelectionChanged);
    // A model reset clears the selection without emitting selectionChanged, so without this
    // connection the buttons would keep the state of an item that no longer exists.
    connect(mApplicationsView->applicationsModel(), &QAbstractItemModel::modelReset, this,
            &ApplicationsPaletteController::applicationsSelectionChanged);
    mContentView = content.release();
    // Sets the buttons' first state, as the outline was filled before the connections existed.
    applicationsSelectionChanged();
    return mContentView;
}

QMenu* ApplicationsPaletteController::actionMenu()
{
    view();
    return mActionMenu;
}

QWidget* ApplicationsPaletteController::actionTargetView()
{
    return applicationsView();
}

ApplicationsView* ApplicationsPaletteController::applicationsView()
{
    view();
    return mApplicationsView;
}

QPushButton* ApplicationsPaletteController::openDictionaryButton()
{
    view();
    return mOpenDictionary;
}

QPushButton* ApplicationsPaletteController::pasteTellButton()
{
    view();
    return mPasteTell;
}

void ApplicationsPaletteController::applicationsSelectionChanged()
{
    // Uses the members directly, so it may run only once view() has set them.
    ProxyBase* item = mApplicationsView->selectedProxy();
    mOpenDictionary->setEnabled(item && item->canOpen());
    mPasteTell->setEnabled(item && item->canPaste());
}

void ApplicationsPaletteController::doOpenDictionary(QObject* sender)
{
    ProxyBase* item = mApplicationsView->selectedProxy();
    // Shift counts only when the item has an existing file; otherwise the click opens the
    // dictionary as usual. A double click in the outline goes straight to the view's slot and
    // ignores Shift.
    if (QVX::IsShiftKeyDown() && item && item->hasFileSpec())
        mApplicationsView->doRevealInFinder(sender);
    else
        mApplicationsView->doOpenDictionary(sender);
}

void ApplicationsPaletteController::doPasteTell(QObject* sender)
{
    // The view checks the selection itself, so calling this with nothing selected has no effect.
    mApplicationsView->doPasteTell(sender);
}

#include "moc_ApplicationsPaletteController.cpp"
