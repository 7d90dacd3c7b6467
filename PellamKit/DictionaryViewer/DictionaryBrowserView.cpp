/*
 * Shows a scripting dictionary as a column browser: it draws the row icons, adapts the
 * dictionary's tree of IBrowser objects to a Qt item model, and drives a QColumnView over that
 * model. An index carries the IBrowser that contains its row, and the model notes the parent of a
 * child browser when browserOf() first reaches it, which is how parent() finds the way back up.
 * Selections made in code go through selectPath(), whether they start from entries or from a
 * textual path. While mProgrammatic is above zero, selection changes are not announced as the
 * user's. The view also keeps its open columns equally wide and limits how far it scrolls past the
 * selection.
 */
#include "PellamKit/DictionaryViewer/DictionaryBrowserView.h"
#include "AppKit/TextResources.h"
#include "PellamKit/DictionaryViewer/ScriptingAdditionsDictionary.h"

#include "PellamKit/DictionaryViewer/DictionaryPageView.h"

#include "CocoaAdditions/QVXUserDefaultsAdditions.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "dictionary/SDEFDictionary.h"
#include "dictionary/SDEFEntries.h"  // the row browsers read their entries

#include <QFontMetrics>
#include <QHash>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollBar>

using IBrowser = SDEFDictionary::IBrowser;
using EntryBase = SDEFDictionary::EntryBase;

// --- Icons ---------------------------------------------------------------------------------------

namespace {

// The letter has two uses: a printable character is drawn on a coloured tile, while the character
// codes 1 to 4 give the number of filled bars in a relevance icon.
struct IconLook {
    const char* name;
    QColor colour;
    QChar letter;
};

const QHash<QString, IconLook>& Looks()
{
    static const QHash<QString, IconLook> looks = {
        {QStringLiteral("Suite14"), {"Suite14", QColor(0x8e, 0x6b, 0x23), QLatin1Char('S')}},
        {QStringLiteral("Class14"), {"Class14", QColor(0x7b, 0x3f, 0xa8), QLatin1Char('C')}},
        {QStringLiteral("Record14"), {"Record14", QColor(0x2e, 0x7d, 0x8c), QLatin1Char('R')}},
        {QStringLiteral("Type14"), {"Type14", QColor(0x5c, 0x6b, 0x73), QLatin1Char('T')}},
        {QStringLiteral("Enumeration14"), {"Enumeration14", QColor(0xb5, 0x6a, 0x1d), QLatin1Char('E')}},
        {QStringLiteral("Enumerator14"), {"Enumerator14", QColor(0xd0, 0x8a, 0x3a), QLatin1Char('e')}},
        {QStringLiteral("Command14"), {"Command14", QColor(0x2f, 0x6d, 0xb5), QLatin1Char('C')}},
        {QStringLiteral("Function14"), {"Function14", QColor(0x2f, 0x8f, 0x5a), QLatin1Char('F')}},
        {QStringLiteral("Event14"), {"Event14", QColor(0xb0, 0x3a, 0x48), QLatin1Char('E')}},
        {QStringLiteral("Parameter14"), {"Parameter14", QColor(0x4a, 0x7a, 0xc0), QLatin1Char('p')}},
        {QStringLiteral("Property14"), {"Property14", QColor(0x8c, 0x5b, 0xb8), QLatin1Char('P')}},
        {QStringLiteral("fromSystem"), {"fromSystem", QColor(0x55, 0x55, 0x55), QLatin1Char('S')}},
        {QStringLiteral("fromComputer"), {"fromComputer", QColor(0x3d, 0x6e, 0x9e), QLatin1Char('L')}},
        {QStringLiteral("fromNetwork"), {"fromNetwork", QColor(0x3d, 0x8e, 0x6e), QLatin1Char('N')}},
        {QStringLiteral("fromUser"), {"fromUser", QColor(0x9e, 0x6e, 0x3d), QLatin1Char('U')}},
        {QStringLiteral("TLWarningLine"), {"TLWarningLine", QColor(0xd4, 0xa0, 0x17), QLatin1Char('!')}},
        {QStringLiteral("SearchRankLowest"), {"SearchRankLowest", QColor(0x90, 0x90, 0x90), QChar(1)}},
        {QStringLiteral("SearchRankLow"), {"SearchRankLow", QColor(0x90, 0x90, 0x90), QChar(2)}},
        {QStringLiteral("SearchRankMedium"), {"SearchRankMedium", QColor(0x70, 0x70, 0x70), QChar(3)}},
        {QStringLiteral("SearchRankHigh"), {"SearchRankHigh", QColor(0x50, 0x50, 0x50), QChar(4)}},
    };
    return looks;
}

// Draws one look at one scale. A letter icon is 14 by 14 units and a relevance icon 28 by 14, so
// at scale 2.0 the pixmaps hold 28 by 28 and 56 by 28 pixels.
QPixmap DrawIcon(const IconLook& look, qreal scale)
{
    const int side = 14;
    const bool rank = look.letter.unicode() >= 1 && look.letter.unicode() <= 4;
    QPixmap pixmap(QSize(rank ? 28 : side, side) * scale);
    // With the ratio set before the painter opens, the coordinates below stay in units, and the
    // same numbers serve both scales.
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (rank) {
        // Relevance: up to four bars, the filled ones darker.
        const int filled = look.letter.unicode();
        for (int bar = 0; bar < 4; ++bar) {
            // The bars start at 2, 8.5, 15 and 21.5, so the last one ends at 26.5, inside the
            // width of 28.
            const QRectF box(2 + bar * 6.5, 3, 5, 8);
            painter.setPen(Qt::NoPen);
            painter.setBrush(bar < filled ? look.colour : QColor(0xdd, 0xdd, 0xdd));
            painter.drawRoundedRect(box, 1.2, 1.2);
        }
        return pixmap;
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0.5, 0.5, side - 1, side - 1), 3, 3);
    painter.fillPath(shape, look.colour);
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, QString(look.letter));
    return pixmap;
}

}  // namespace

// Each icon is drawn once, at both scales, and then served from the hash. An unknown name gives a
// null icon and is not remembered. The hash has no lock and QPixmap belongs to the GUI thread, so
// call this from there.
QIcon DictionaryNamedIcon(const QString& name)
{
    static QHash<QString, QIcon> made;
    if (auto found = made.constFind(name); found != made.constEnd())
        return *found;
    const auto look = Looks().constFind(name);
    if (look == Looks().constEnd())
        return {};
    QIcon icon;
    icon.addPixmap(DrawIcon(*look, 1.0));
    icon.addPixmap(DrawIcon(*look, 2.0));
    made.insert(name, icon);
    return icon;
}

QIcon DictionaryCommandIcon(bool function)
{
    return DictionaryNamedIcon(function ? QStringLiteral("Function14") : QStringLiteral("Command14"));
}

// Maps a row's icon type to a named icon. Types 1 to 11 index the table directly, so its order
// must follow those numbers: 2 gives "Class14", 11 gives "Property14". The domain icons are
// matched by constant, and anything else gets a null icon.
QIcon DictionaryKindIcon(int iconType)
{
    static const char* const kinds[] = {nullptr, "Suite14", "Class14", "Record14", "Type14", "Enumeration14",
                                        "Enumerator14", "Command14", "Function14", "Event14", "Parameter14",
                                        "Property14"};
    // The lower bound also keeps the null slot at 0, which is there to line the table up with the
    // type numbers, from reaching fromLatin1().
    if (iconType >= 1 && iconType <= 11)
        return DictionaryNamedIcon(QString::fromLatin1(kinds[iconType]));
    switch (iconType) {
    case SDEFDictionary::kSystemDomainIcon:
        return DictionaryNamedIcon(QStringLiteral("fromSystem"));
    case SDEFDictionary::kLocalDomainIcon:
        return DictionaryNamedIcon(QStringLiteral("fromComputer"));
    case SDEFDictionary::kNetworkDomainIcon:
        return DictionaryNamedIcon(QStringLiteral("fromNetwork"));
    case SDEFDictionary::kUserDomainIcon:
        return DictionaryNamedIcon(QStringLiteral("fromUser"));
    default:
        return {};
    }
}

// --- Model ---------------------------------------------------------------------------------------

DictionaryBrowserModel::DictionaryBrowserModel(QObject* parent) : QAbstractItemModel(parent) {}

// The parent records are keyed by browsers of the previous dictionary, so they are dropped inside
// the reset, before views can ask about the new one.
void DictionaryBrowserModel::setDictionary(SDEFDictionary* dictionary)
{
    beginResetModel();
    mDictionary = dictionary;
    mParents.clear();
    endResetModel();
}

// Indexes hold bare IBrowser pointers, so the caches are reset between beginResetModel() and
// endResetModel(), which makes views and selection models let go of the indexes they keep.
void DictionaryBrowserModel::reload()
{
    beginResetModel();
    if (mDictionary)
        mDictionary->ResetBrowserCaches();
    mParents.clear();
    endResetModel();
}

// Gives the browser that lists the children of a row, or the root browser for the invalid index.
// The result is null without a dictionary, for a row past the end, or for a row with no browser
// below it.
IBrowser* DictionaryBrowserModel::browserOf(const QModelIndex& parent) const
{
    if (!mDictionary)
        return nullptr;
    if (!parent.isValid())
        return mDictionary->GetRootBrowser();
    auto* browser = static_cast<IBrowser*>(parent.internalPointer());
    if (!browser || parent.row() >= browser->GetRowCount())
        return nullptr;
    IBrowser* child = browser->GetRowBrowser(parent.row());
    // Records the way back for parent(): a browser below row 3 of the root is stored as {root, 3}.
    // The first record stays, so a browser reached again through another row keeps its first
    // parent.
    if (child && !mParents.contains(child))
        mParents.insert(child, Parent{browser, parent.row()});
    return child;
}

const EntryBase* DictionaryBrowserModel::entryAt(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    auto* browser = static_cast<IBrowser*>(index.internalPointer());
    return browser ? browser->GetRowEntry(index.row()) : nullptr;
}

QModelIndex DictionaryBrowserModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    IBrowser* browser = browserOf(parent);
    if (!browser || row >= browser->GetRowCount())
        return {};
    // The internal pointer is the browser that contains the row, not the one below it; every other
    // method of the model that reads the pointer relies on this.
    return createIndex(row, 0, browser);
}

// Relies on index() having called browserOf() for the parent, which leaves a record for a browser
// below the root before a child index in it is created. Rows of the root browser have no parent.
QModelIndex DictionaryBrowserModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || !mDictionary)
        return {};
    auto* browser = static_cast<IBrowser*>(child.internalPointer());
    if (browser == mDictionary->GetRootBrowser())
        return {};
    const auto found = mParents.constFind(browser);
    if (found == mParents.constEnd())
        return {};
    return createIndex(found->row, 0, found->browser);
}

int DictionaryBrowserModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children, as is usual for Qt tree models. The invalid index has column -1
    // and passes on to the root.
    if (parent.column() > 0)
        return 0;
    IBrowser* browser = browserOf(parent);
    return browser ? int(browser->GetRowCount()) : 0;
}

int DictionaryBrowserModel::columnCount(const QModelIndex&) const
{
    return 1;
}

// Answers without counting rows: a non-leaf row whose browser happens to be empty still counts as
// having children. For the root, it is enough that a dictionary is set.
bool DictionaryBrowserModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return mDictionary != nullptr;
    auto* browser = static_cast<IBrowser*>(parent.internalPointer());
    return browser && !browser->GetRowIsLeaf(parent.row()) && browser->GetRowBrowser(parent.row()) != nullptr;
}

QVariant DictionaryBrowserModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    auto* browser = static_cast<IBrowser*>(index.internalPointer());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return AppKit::PlainToolTip(QString::fromStdU16String(browser->GetRowText(index.row())));
    case Qt::DecorationRole: {
        // An addition that does not load on this machine, and every entry of its dictionary,
        // carries the warning image.
        const SDEFDictionary::EntryBase* entry = browser->GetRowEntry(index.row());
        const auto* addition = entry == nullptr ? nullptr
                                                : dynamic_cast<const ScriptingAdditionsDictionary::AdditionEntry*>(entry);
        // An entry inside an addition is not itself an AdditionEntry, so its dictionary is tried
        // next. For entries of ordinary dictionaries both casts give null, and the icon follows
        // the row's kind.
        if (entry != nullptr && addition == nullptr)
            addition = dynamic_cast<const ScriptingAdditionsDictionary::AdditionEntry*>(entry->mDictionary);
        if (addition != nullptr && !(addition->GetArchitectures() & ScriptingAdditionsDictionary::kArchI386))
            return DictionaryNamedIcon(QStringLiteral("TLWarningLine"));
        return DictionaryKindIcon(browser->GetRowIconType(index.row()));
    }
    case IconTypeRole:
        return int(browser->GetRowIconType(index.row()));
    case EntryRole:
        // The entry pointer travels as an integer, so a reader must cast it back to a const
        // EntryBase pointer; a row without an entry gives 0.
        return QVariant::fromValue(reinterpret_cast<quintptr>(browser->GetRowEntry(index.row())));
    default:
        return {};
    }
}

Qt::ItemFlags DictionaryBrowserModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!hasChildren(index))
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

// --- View ----------------------------------------------------------------------------------------

DictionaryBrowserView::DictionaryBrowserView(QWidget* parent) : QColumnView(parent)
{
    // The qualified call is needed because this class's own setModel() takes a dictionary. It also
    // has to come before the connection to selectionModel() below, which belongs to the model set
    // here. Later dictionaries only reset mModel, so that connection stays valid.
    QColumnView::setModel(&mModel);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setResizeGripsVisible(true);
    // A name too long for its column loses its end, never its start.
    setTextElideMode(Qt::ElideRight);
    setupCellFont();
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &DictionaryBrowserView::onSelectionChanged);
    // The column view scrolls as it opens columns and as it animates towards them; wherever a
    // scroll comes from, it stops where the columns leading to the selection stay in sight.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &DictionaryBrowserView::keepSelectionInSight);
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &DictionaryBrowserView::keepSelectionInSight);
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, QStringLiteral("kPrefBrowserFontChanged"), nullptr, [this](const Foundation::Notification&) { setupCellFont(); });
}

DictionaryBrowserView::~DictionaryBrowserView()
{
    // The registered lambda captures this, so the registration must not outlive the view.
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// An equal share of the viewport for each visible column, but never below the narrowest width; in
// a small viewport the columns therefore overflow and scroll.
int DictionaryBrowserView::fittedColumnWidth() const
{
    return std::max(kNarrowestColumn, viewport()->width() / kVisibleColumns);
}

void DictionaryBrowserView::fitColumns()
{
    // Only the open columns: widths given beyond them would be kept for columns still to
    // open, behind any given before.
    const QList<int> widths = columnWidths();
    const QList<int> fitted(widths.size(), fittedColumnWidth());
    if (widths == fitted)
        return;
    setColumnWidths(fitted);
    // The columns move to their new places.
    QResizeEvent relayout(size(), size());
    // Calls the base handler directly, with equal old and new sizes, to lay the columns out again.
    // Going through this class's resizeEvent() would enter fitColumns() a second time.
    QColumnView::resizeEvent(&relayout);
}

void DictionaryBrowserView::resizeEvent(QResizeEvent* event)
{
    QColumnView::resizeEvent(event);
    // The widths are settled before the scroll limit is checked, because furthestUsefulScroll()
    // adds them up.
    fitColumns();
    keepSelectionInSight();
}

void DictionaryBrowserView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // A column opened for the new row takes the width of the others.
    QColumnView::currentChanged(current, previous);
    fitColumns();
    keepSelectionInSight();
}

// The scroll value at which the last useful column touches the right edge of the viewport. With
// two rows in the path and children below the second, three columns count; at 200 wide each in a
// viewport of 500, the limit is 600 - 500 = 100.
int DictionaryBrowserView::furthestUsefulScroll() const
{
    const QModelIndex current = currentIndex();
    std::size_t columns = selectedPath().size();
    // Counts the column of children opened by the current row, or column 0 when there is no
    // current row.
    if (columns == 0 || mModel.rowCount(current) > 0)
        ++columns;
    const QList<int> widths = columnWidths();
    int right = 0;
    for (std::size_t column = 0; column < columns && column < std::size_t(widths.size()); ++column)
        right += widths[qsizetype(column)];
    return std::max(0, right - viewport()->width());
}

// Only ever lowers the scroll value. Setting it emits valueChanged and so enters this slot again,
// but by then the value is no longer above the limit and the call ends. The limit is measured from
// the left edge, so right-to-left layouts are left alone.
void DictionaryBrowserView::keepSelectionInSight()
{
    if (isRightToLeft())
        return;
    QScrollBar* bar = horizontalScrollBar();
    const int furthest = furthestUsefulScroll();
    if (bar->value() > furthest)
        bar->setValue(furthest);
}

// Without a stored font the present one stays. Sizes under 10 points are raised, so 8 becomes 10;
// a font sized in pixels reports -1 from pointSizeF() and is left as it is.
void DictionaryBrowserView::setupCellFont()
{
    const std::optional<QFont> stored =
        QVX::FontForKey(Foundation::UserDefaults::standardUserDefaults(), QStringLiteral("PrefBrowserFont"));
    if (!stored)
        return;
    QFont font = *stored;
    if (font.pointSizeF() > 0 && font.pointSizeF() < 10)
        font.setPointSizeF(10);
    setFont(font);
}

// Setting the same dictionary again does nothing, so the selection survives. For another one, the
// remembered entries are cleared because they belong to the dictionary being replaced.
void DictionaryBrowserView::setModel(SDEFDictionary* dictionary)
{
    if (dictionary == mModel.dictionary())
        return;
    ++mProgrammatic;
    mModel.setDictionary(dictionary);
    mSelection.clear();
    --mProgrammatic;
}

void DictionaryBrowserView::loadColumnZero()
{
    ++mProgrammatic;
    // The path is kept as text because no index survives the reload. setPath() then finds the rows
    // again by name, stopping at the last one that still exists.
    const QString kept = path();
    mModel.reload();
    setPath(kept);
    --mProgrammatic;
}

// Follows the current index up to the root and returns the rows outermost first, so element 0 lies
// in column 0. It is the current row that counts, not the selected ones.
std::vector<QModelIndex> DictionaryBrowserView::selectedPath() const
{
    std::vector<QModelIndex> rows;
    for (QModelIndex index = currentIndex(); index.isValid(); index = index.parent())
        rows.insert(rows.begin(), index);
    return rows;
}

// Column n lists the children of row n - 1 of the path. With two rows in the path, column 2 shows
// what is below the second, and column 3 gives null.
IBrowser* DictionaryBrowserView::browserForColumn(int column) const
{
    if (column < 0)
        return nullptr;
    if (column == 0)
        return mModel.browserOf(QModelIndex());
    const std::vector<QModelIndex> rows = selectedPath();
    if (std::size_t(column) > rows.size())
        return nullptr;
    return mModel.browserOf(rows[std::size_t(column) - 1]);
}

// Rebuilds mSelection from the view and returns a reference to it, so the list changes with the
// next call. Rows without an entry are skipped, and the result can be shorter than the selection.
const DictionaryBrowserView::EntryList& DictionaryBrowserView::selectedEntries()
{
    mSelection.clear();
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return mSelection;
    // The selected rows of the current row's column, in row order.
    QList<QModelIndex> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        // Extended selection allows several rows, but only siblings of the current row belong to
        // the answer.
        if (index.parent() == current.parent())
            rows.append(index);
    }
    // A current row that is not selected still counts as the selection.
    if (rows.isEmpty())
        rows.append(current);
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& index : rows) {
        if (const EntryBase* entry = mModel.entryAt(index))
            mSelection.push_back(entry);
    }
    return mSelection;
}

// Expects rows from the outermost to the innermost; only the last becomes current. The extra rows
// are its siblings, selected along with it. An empty path clears the selection and returns the
// view to the root.
void DictionaryBrowserView::selectPath(const std::vector<QModelIndex>& rows, const std::vector<QModelIndex>& extraRows)
{
    ++mProgrammatic;
    if (rows.empty()) {
        selectionModel()->clear();
        setCurrentIndex(QModelIndex());
        setRootIndex(QModelIndex());
    } else {
        // Selecting the last row shows every column that leads to it.
        selectionModel()->setCurrentIndex(rows.back(), QItemSelectionModel::ClearAndSelect);
        // Added after ClearAndSelect, which would otherwise drop them again.
        for (const QModelIndex& extra : extraRows)
            selectionModel()->select(extra, QItemSelectionModel::Select);
        scrollTo(rows.back());
        showRowsLeadingTo(rows);
    }
    --mProgrammatic;
}

void DictionaryBrowserView::showRowsLeadingTo(const std::vector<QModelIndex>& rows)
{
    // The column view brings only the column just left of the selection's own up to date: a
    // column further left that an earlier path left open (the suites when a link leads from a
    // type to a class of another suite) would go on showing that path's row.
    const QList<QAbstractItemView*> columns =
        viewport()->findChildren<QAbstractItemView*>(Qt::FindDirectChildrenOnly);
    // The last row is left out because its column shares the view's own selection. Writing the
    // bound as i + 1 also keeps an empty path from wrapping the unsigned size.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        for (QAbstractItemView* column : columns) {
            QItemSelectionModel* selection = column->selectionModel();
            // The column of the selection itself shares the view's own selection.
            if (column->isHidden() || !selection || selection == selectionModel()
                || column->rootIndex() != rows[i].parent())
                continue;
            // Columns that already show the right row are not touched. The others have selection
            // models of their own, which onSelectionChanged() is not connected to.
            if (selection->currentIndex() != rows[i] || !selection->isSelected(rows[i]))
                selection->setCurrentIndex(rows[i], QItemSelectionModel::ClearAndSelect);
        }
    }
}

// Finds the rows for a list of entries and selects them. The first entry decides the column: its
// ancestors are followed downwards from row 0 of column 0, and if that fails, the top two levels
// are searched. The other entries are added if they are in the same browser.
void DictionaryBrowserView::selectEntries(const EntryList& entries)
{
    if (entries == mSelection)
        return;
    if (entries.empty()) {
        selectPath({});
        mSelection.clear();
        return;
    }
    SDEFDictionary* dictionary = mModel.dictionary();
    // With no dictionary there are no rows to select, so the list is only remembered.
    if (!dictionary) {
        mSelection = entries;
        return;
    }
    const EntryBase* first = entries.front();

    // The chain of ancestors, outermost last, each with its parent row browser.
    struct Link {
        const EntryBase* entry;
        IBrowser* parentBrowser;
    };
    std::vector<Link> chain;
    // The limit of 64 ends the walk even if the parent links never reach null.
    for (const EntryBase* entry = first; entry && chain.size() < 64; entry = entry->GetParentEntry())
        chain.push_back(Link{entry, entry->GetParentBrowser()});

    // Linear searches that compare pointers, not names; -1 means not found.
    auto rowWithEntry = [](IBrowser* browser, const EntryBase* entry) -> long {
        if (!browser)
            return -1;
        const long count = browser->GetRowCount();
        for (long row = 0; row < count; ++row) {
            if (browser->GetRowEntry(row) == entry)
                return row;
        }
        return -1;
    };
    auto rowWithBrowser = [](IBrowser* browser, IBrowser* child) -> long {
        if (!browser || !child)
            return -1;
        const long count = browser->GetRowCount();
        for (long row = 0; row < count; ++row) {
            if (browser->GetRowBrowser(row) == child)
                return row;
        }
        return -1;
    };

    std::vector<QModelIndex> rows;
    IBrowser* current = nullptr;
    // The walk begins below the first row of column 0. With no rows at all the loop is skipped,
    // current stays null, and the selection is cleared at the end.
    if (mModel.rowCount() > 0)
        rows.push_back(mModel.index(0, 0));
    while (!chain.empty() && !rows.empty()) {
        const Link link = chain.back();
        current = mModel.browserOf(rows.back());
        bool selected = false;
        // The entry is listed directly in the column below the last row found.
        if (const long row = rowWithEntry(current, link.entry); row >= 0) {
            rows.push_back(mModel.index(int(row), 0, rows.back()));
            selected = true;
        } else if (const long row = rowWithBrowser(current, link.parentBrowser); row >= 0) {
            // The entry sits one level deeper, below a row that opens its parent browser, so one
            // link adds two rows. If that row is number 4 and the entry is number 2 within it, the
            // path grows by 4 and then 2.
            rows.push_back(mModel.index(int(row), 0, rows.back()));
            if (const long inner = rowWithEntry(link.parentBrowser, link.entry); inner >= 0) {
                rows.push_back(mModel.index(int(inner), 0, rows.back()));
                current = link.parentBrowser;
                selected = true;
            }
        }
        if (!selected) {
            // From the root: the entry itself in column 0, or one level below a row of it.
            rows.clear();
            current = nullptr;
            IBrowser* root = mModel.browserOf(QModelIndex());
            const long count = root ? root->GetRowCount() : 0;
            for (long row = 0; row < count && !current; ++row) {
                const QModelIndex top = mModel.index(int(row), 0);
                if (root->GetRowEntry(row) == first) {
                    rows = {top};
                    current = root;
                } else if (IBrowser* below = mModel.browserOf(top)) {
                    if (const long inner = rowWithEntry(below, first); inner >= 0) {
                        rows = {top, mModel.index(int(inner), 0, top)};
                        current = below;
                    }
                }
            }
            // The walk ends here whether or not the search succeeded; current tells the two cases
            // apart.
            break;
        }
        chain.pop_back();
    }

    std::vector<QModelIndex> extra;
    if (current && !rows.empty() && entries.size() > 1) {
        const QModelIndex parent = rows.back().parent();
        for (std::size_t i = 1; i < entries.size(); ++i) {
            // Entries that are not in the first one's browser get no row, since the selection
            // covers a single column.
            if (const long row = rowWithEntry(current, entries[i]); row >= 0)
                extra.push_back(mModel.index(int(row), 0, parent));
        }
    }
    selectPath(current ? rows : std::vector<QModelIndex>{}, extra);
    // Stores the list as requested, even if some entries had no row, so asking again for the same
    // list returns at the top.
    mSelection = entries;
}

QString DictionaryBrowserView::path() const
{
    QStringList texts;
    for (const QModelIndex& index : selectedPath()) {
        QString text = index.data(Qt::DisplayRole).toString();
        // Backslashes are doubled before slashes are escaped; the other order would double the
        // backslashes just added. A row named a/b becomes a\/b, and below a row named Text the
        // whole path reads /Text/a\/b.
        text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        text.replace(QLatin1Char('/'), QLatin1String("\\/"));
        texts.append(text);
    }
    return texts.isEmpty() ? QString() : QLatin1Char('/') + texts.join(QLatin1Char('/'));
}

// The reverse of path(): splits the text and matches each part against the display text of the
// rows, one column at a time. Where siblings share a name, the first one wins.
void DictionaryBrowserView::setPath(const QString& path)
{
    // Split at unescaped "/".
    QStringList texts;
    QString part;
    bool escaped = false;
    for (const QChar c : path) {
        if (escaped) {
            // A character after a backslash is taken literally, so an escaped slash does not split
            // the name.
            part += c;
            escaped = false;
        } else if (c == QLatin1Char('\\')) {
            escaped = true;
        } else if (c == QLatin1Char('/')) {
            texts.append(part);
            part.clear();
        } else {
            part += c;
        }
    }
    texts.append(part);
    // The leading slash leaves an empty first part. An empty path also comes down to this single
    // empty part, so no rows are found and the selection is cleared.
    if (!texts.isEmpty() && texts.first().isEmpty())
        texts.removeFirst();
    std::vector<QModelIndex> rows;
    QModelIndex parent;
    for (const QString& text : texts) {
        QModelIndex found;
        const int count = mModel.rowCount(parent);
        for (int row = 0; row < count; ++row) {
            const QModelIndex candidate = mModel.index(row, 0, parent);
            if (candidate.data(Qt::DisplayRole).toString() == text) {
                found = candidate;
                break;
            }
        }
        // A missing name ends the search but keeps what was found: /A/B/C without a C selects B.
        if (!found.isValid())
            break;
        rows.push_back(found);
        parent = found;
    }
    selectPath(rows);
    // Called for its effect on mSelection, which selectEntries() compares with later requests.
    selectedEntries();
}

void DictionaryBrowserView::onSelectionChanged()
{
    // A counter rather than a flag, because the calls nest: loadColumnZero() raises it and then
    // reaches selectPath(), which raises it again.
    if (mProgrammatic == 0)
        emit userSelectionChanged();
}

void DictionaryBrowserView::keyPressEvent(QKeyEvent* event)
{
    // Space scrolls the page view instead of acting on the columns, with Shift choosing the upward
    // direction. Without a page view the key goes to the column view like the others.
    if (mWebView && event->text() == QLatin1String(" ")) {
        if (event->modifiers() & Qt::ShiftModifier)
            mWebView->scrollPageUp();
        else
            mWebView->scrollPageDown();
        event->accept();
        return;
    }
    QColumnView::keyPressEvent(event);
}

#include "moc_DictionaryBrowserView.cpp"
