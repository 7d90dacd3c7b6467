/*
 * Keeps the hits of a dictionary search and shows them as a one-column table. Hits arrive as pairs
 * of entry and rank through setResults or addResults, are sorted in takeResults and land in the
 * model, which builds each row's text and icons on demand. The records hold bare pointers into the
 * dictionary, so the list has to be cleared before that dictionary goes. Whenever the view
 * replaces its rows it clears the selection first, because a model reset drops the selection
 * without a signal. The header's sort indicator leads back into setAscending, which sorts the
 * present records again.
 */
#include "PellamKit/DictionaryViewer/DictionarySearchResultView.h"
#include "AppKit/TextResources.h"

#include "PellamKit/DictionaryViewer/DictionaryBrowserView.h"
#include "PellamKit/DictionaryViewer/DictionaryPages.h"
#include "PellamKit/DictionaryViewer/ImageAndTextCell.h"

#include "CocoaAdditions/QVXUserDefaultsAdditions.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "dictionary/SDEFEntries.h"
#include "MacToolboxLib/IconCache.h"

#include "CarbonCore/TryOr.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

using EntryBase = SDEFDictionary::EntryBase;

namespace {

// The entry's name; a command's direct parameter, which has none, is known by its command's.
QString NameOf(const EntryBase* entry)
{
    // The cast gives null for a null entry as well, so a record without an entry and a direct
    // parameter without a parent both end as an empty name.
    if (auto* direct = dynamic_cast<const SDEFDictionary::DirectParameterEntry*>(entry))
        entry = direct->GetParentEntry();
    return entry ? QString::fromStdU16String(entry->mName) : QString();
}

// The entry a member belongs to; none for entries that are no members.
QString OwnerName(const EntryBase* entry)
{
    // Both casts fail on null, so a record without an entry simply has no owner, and the sort
    // functions need no check of their own.
    if (auto* typed = dynamic_cast<const SDEFDictionary::TypedEntryBase*>(entry))
        return NameOf(typed->GetParentEntry());
    if (dynamic_cast<const SDEFDictionary::EnumeratorEntry*>(entry))
        return NameOf(entry->GetParentEntry());
    return {};
}

}  // namespace

// The owner decides only when rank and name tie: of two equally ranked hits called "name", the one
// in "document" comes before the one in "window". Hits equal in all three compare false both ways,
// as a sort requires, and keep their order under the stable sort.
bool DictionarySearchResultAscending(const DictionarySearchResult& a, const DictionarySearchResult& b)
{
    if (a.rank != b.rank)
        return a.rank > b.rank;
    if (const int names = QString::compare(NameOf(a.entry), NameOf(b.entry), Qt::CaseInsensitive); names != 0)
        return names < 0;
    return QString::compare(OwnerName(a.entry), OwnerName(b.entry), Qt::CaseInsensitive) < 0;
}

// This is not the exact reverse of the ascending order. Ties in rank and name are left to the
// stable sort, so owners that stood A to Z before the switch still stand A to Z after it.
bool DictionarySearchResultDescending(const DictionarySearchResult& a, const DictionarySearchResult& b)
{
    if (a.rank != b.rank)
        return a.rank < b.rank;
    return QString::compare(NameOf(a.entry), NameOf(b.entry), Qt::CaseInsensitive) > 0;
}

QString DictionarySuiteLabel(const QString& suiteName)
{
    const QString lower = suiteName.toLower();
    const qsizetype at = lower.indexOf(QLatin1String("suite"));
    // The test for a match is needed: without one `at` is -1, and -1 + 5 = 4 would equal the size
    // of a four-letter name such as "Text". "Standard Suite" has its match at 9, and 9 + 5 = 14 is
    // its whole length.
    if (at >= 0 && at + 5 == lower.size())
        return suiteName;
    return suiteName + QLatin1String(" suite");
}

QString DictionarySearchResultText(const EntryBase& entry)
{
    const QString name = NameOf(&entry);
    const QString kind = QString::fromStdU16String(entry.GetFullKind());
    if (const SDEFDictionary::SuiteEntry* suite = entry.GetSuiteEntry()) {
        // The texts go in with one call to arg, which replaces all places in a single pass; with
        // chained calls a "%2" inside an entry's name would be taken for a place.
        return DictionaryPages::Text("X_XfromY", QStringLiteral("%1  %2 from %3"))
            .arg(name, kind, DictionarySuiteLabel(NameOf(suite)));
    }
    return DictionaryPages::Text("X_Y", QStringLiteral("%1  %2")).arg(name, kind);
}

QString DictionarySearchRankImage(int rank)
{
    // Ranks 4 and 5 share one image. A rank outside 1 to 5 gives an empty name.
    switch (rank) {
    case 1:
        return QStringLiteral("SearchRankLowest");
    case 2:
        return QStringLiteral("SearchRankLow");
    case 3:
        return QStringLiteral("SearchRankMedium");
    case 4:
    case 5:
        return QStringLiteral("SearchRankHigh");
    default:
        return {};
    }
}

// --- Model ---------------------------------------------------------------------------------------

void DictionarySearchResultModel::setResults(std::vector<DictionarySearchResult> results)
{
    beginResetModel();
    mResults = std::move(results);
    endResetModel();
}

int DictionarySearchResultModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and the cells of a table have no children.
    return parent.isValid() ? 0 : int(mResults.size());
}

int DictionarySearchResultModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant DictionarySearchResultModel::data(const QModelIndex& index, int role) const
{
    // The row is checked against the records too, since an index may have been kept from before
    // the rows were replaced.
    if (!index.isValid() || std::size_t(index.row()) >= mResults.size())
        return {};
    const DictionarySearchResult& result = mResults[std::size_t(index.row())];
    if (!result.entry)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return AppKit::PlainToolTip(DictionarySearchResultText(*result.entry));
    case Qt::DecorationRole:
        return mShowAppIcon ? rowIcon(*result.entry) : DictionaryKindIcon(result.entry->GetIconType());
    case RankImageRole:
        return DictionaryNamedIcon(DictionarySearchRankImage(result.rank));
    // Counted in UTF-16 units. In the fallback format the name opens the row text, so the number
    // is also where the name ends: 6 for "window".
    case NameLengthRole:
        return int(NameOf(result.entry).size());
    default:
        return {};
    }
}

void DictionarySearchResultModel::setShowApplicationIcon(bool show)
{
    if (show == mShowAppIcon)
        return;
    // Only the decoration depends on the flag, so the rows are repainted rather than reset and the
    // selection survives. An empty table sends nothing, as it has no valid index to name.
    mShowAppIcon = show;
    if (!mResults.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

QIcon DictionarySearchResultModel::rowIcon(const SDEFDictionary::EntryBase& entry) const
{
    const QIcon kind = DictionaryKindIcon(entry.GetIconType());
    // A dictionary whose file is not known shows its hits with the kind icon alone.
    const QImage application = TryOr(QImage(), [&] {
        return entry.mDictionary ? QVX::gIconCache.GetIcon16(entry.mDictionary->GetFileSpec()) : QImage();
    });
    if (application.isNull())
        return kind;
    // The application's icon, a space, then the kind icon, on one strip.
    constexpr int kSide = 16;
    constexpr int kGap = 3;
    const qreal ratio = 2;
    // Drawn at double density: the 35 by 16 strip becomes a pixmap of 70 by 32, and the device
    // pixel ratio of 2 lets the painting below keep to the 35 by 16 coordinates.
    QPixmap strip(rowIconSize(true) * ratio);
    strip.setDevicePixelRatio(ratio);
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, kSide, kSide), application);
    // The kind icon starts at 16 + 3 = 19 and is 14 units square, so it ends at 33 of 35 and has
    // one unit free above and below.
    if (!kind.isNull())
        kind.paint(&painter, QRect(kSide + kGap, 1, kSide - 2, kSide - 2));
    // The painter must let go of the pixmap before the icon takes its copy.
    painter.end();
    return QIcon(strip);
}

QSize DictionarySearchResultModel::rowIconSize(bool withApplicationIcon)
{
    return withApplicationIcon ? QSize(2 * 16 + 3, 16) : QSize(16, 16);
}

QVariant DictionarySearchResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
        return DictionaryPages::Text("SearchResults", QStringLiteral("Search Results"));
    return QAbstractTableModel::headerData(section, orientation, role);
}

// --- View ----------------------------------------------------------------------------------------

DictionarySearchResultView::DictionarySearchResultView(QWidget* parent) : QTableView(parent)
{
    // Setting the model creates the selection model, so the connection to selectionModel() below
    // has to come after this.
    setModel(&mModel);
    auto* cell = new ImageAndTextCell(this);
    cell->setRightEdge(true);
    cell->setImageRole(DictionarySearchResultModel::RankImageRole);
    cell->setNameLengthRole(DictionarySearchResultModel::NameLengthRole);
    setItemDelegateForColumn(0, cell);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    connect(horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int, Qt::SortOrder order) { setAscending(order == Qt::AscendingOrder); });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DictionarySearchResultView::resultSelectionChanged);
    setupCellFont();
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, QStringLiteral("kPrefBrowserFontChanged"), nullptr, [this](const Foundation::Notification&) { setupCellFont(); });
}

DictionarySearchResultView::~DictionarySearchResultView()
{
    // The observer's function captures this view, so it must not outlive it.
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void DictionarySearchResultView::setShowApplicationIcon(bool show)
{
    mModel.setShowApplicationIcon(show);
    // The view's icon box has to follow the flag, as the joined strip is 35 wide and a single icon
    // 16.
    setIconSize(DictionarySearchResultModel::rowIconSize(show));
}

void DictionarySearchResultView::setupCellFont()
{
    const std::optional<QFont> font =
        QVX::FontForKey(Foundation::UserDefaults::standardUserDefaults(), QStringLiteral("PrefBrowserFont"));
    // Without a stored font the view keeps the font and row height it has.
    if (!font)
        return;
    setFont(*font);
    // A font 15 high gives rows of 17; one 11 high would give 13 and is raised to 14.
    verticalHeader()->setDefaultSectionSize(std::max(QFontMetrics(*font).height() + 2, 14));
}

void DictionarySearchResultView::takeResults(std::vector<DictionarySearchResult> records, bool scrollToTop)
{
    // New hits always come in the ascending order, whatever the header shows.
    std::stable_sort(records.begin(), records.end(), DictionarySearchResultAscending);
    // Cleared while the old rows still stand, so that resultSelectionChanged is sent.
    clearSelection();
    mModel.setResults(std::move(records));
    // The parameter hides the view's method of the same name, hence the call through `this`.
    if (scrollToTop)
        this->scrollToTop();
}

void DictionarySearchResultView::setResults(const SDEFDictionary::SearchResults& results)
{
    std::vector<DictionarySearchResult> records;
    records.reserve(results.size());
    for (const auto& [entry, rank] : results)
        records.push_back({entry, rank});
    takeResults(std::move(records), true);
}

// The new hits are appended to a copy of the present ones and the whole is sorted again. Nothing
// is merged: an entry that is already listed gets a second row. The selection is lost.
void DictionarySearchResultView::addResults(const SDEFDictionary::SearchResults& results)
{
    std::vector<DictionarySearchResult> records = mModel.results();
    for (const auto& [entry, rank] : results)
        records.push_back({entry, rank});
    takeResults(std::move(records), false);
}

void DictionarySearchResultView::clearResults()
{
    clearSelection();
    mModel.setResults({});
}

// With several rows selected this is the first in the selection model's order, which need not be
// the topmost. It returns the hit itself, where selectedEntries returns the true entries.
const EntryBase* DictionarySearchResultView::selectedEntry() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    const int row = rows.first().row();
    if (row < 0 || std::size_t(row) >= mModel.results().size())
        return nullptr;
    return mModel.results()[std::size_t(row)].entry;
}

std::vector<const EntryBase*> DictionarySearchResultView::selectedEntries() const
{
    QModelIndexList rows = selectionModel()->selectedRows();
    // The selection model promises no row order, so the indexes are sorted to make the result
    // follow the list.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<const EntryBase*> entries;
    for (const QModelIndex& index : rows) {
        if (std::size_t(index.row()) >= mModel.results().size())
            continue;
        if (const EntryBase* entry = mModel.results()[std::size_t(index.row())].entry)
            entries.push_back(entry->GetTrueEntry());
    }
    return entries;
}

void DictionarySearchResultView::setAscending(bool ascending)
{
    const Qt::SortOrder order = ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
    // After a click the header already shows the new order. When code calls this method the
    // indicator is moved here, with signals blocked so that it does not call back into this
    // method.
    if (horizontalHeader()->sortIndicatorOrder() != order) {
        QSignalBlocker blocker(horizontalHeader());
        horizontalHeader()->setSortIndicator(0, order);
    }
    if (ascending == mAscending)
        return;
    mAscending = ascending;
    std::vector<DictionarySearchResult> records = mModel.results();
    std::stable_sort(records.begin(), records.end(),
                     ascending ? DictionarySearchResultAscending : DictionarySearchResultDescending);
    clearSelection();
    mModel.setResults(std::move(records));
}

void DictionarySearchResultView::keyPressEvent(QKeyEvent* event)
{
    // Moving keys only: no typing selection, no beep.
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        QTableView::keyPressEvent(event);
        return;
    default:
        // An ignored event goes on to the parent widget, so other keys can still act there.
        event->ignore();
    }
}

#include "moc_DictionarySearchResultView.cpp"
