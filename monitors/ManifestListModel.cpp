/*
 * Presents a manifest as a two-level Qt tree, entries at the top and the commands sent to each
 * below. setManifest builds the top rows at once, keeping pointers into the manifest's event sets,
 * and leaves the commands empty. A view then learns from hasChildren and canFetchMore that a row
 * can open, and fetchMore searches the dictionary and inserts what it finds. The functions that
 * make or read an index share one coding of its internal id, so a change to that coding must reach
 * them together.
 */
#include "monitors/ManifestListModel.h"

#include "dictionary/SDEFCommandEntry.h"
#include "dictionary/SDEFEntryBase.h"
#include "languages/ApplicationModel.h"

#include "MacToolboxLib/DisplayNameOr.h"
#include "MacToolboxLib/IconCache.h"

#include "CarbonCore/TryOr.h"

#include <QPixmap>

namespace {

// One source shared by every model, built on the first call, so it can be set at any point of
// startup. It stays empty until then, which fetchMore tests before calling it.
ManifestListModel::CommandIconSource& CommandIcons()
{
    static ManifestListModel::CommandIconSource source;
    return source;
}

}  // namespace

// Rows already looked up keep their old icons, because fetchMore stores the finished icon in each
// command.
void ManifestListModel::setCommandIconSource(CommandIconSource source)
{
    CommandIcons() = std::move(source);
}

ManifestListModel::ManifestListModel(Kind kind, const QString& title, QObject* parent)
    : QAbstractItemModel(parent), mKind(kind), mTitle(title)
{
}

void ManifestListModel::setManifest(const Manifest* manifest)
{
    // The reset brackets the whole rebuild, so views drop their indexes and persistent indexes are
    // invalidated before the rows behind them change.
    beginResetModel();
    mEntries.clear();
    if (manifest && mKind == Kind::Additions) {
        for (const auto& [dictionary, events] : manifest->GetScriptingAdditions()) {
            Entry entry;
            entry.dictionary = dictionary;
            // An addition whose file has gone is listed without one.
            entry.file = TryOr(CFileSpec(), [&addition = dictionary] { return addition->GetFileSpec(); });
            // The binding is a reference, so this is the address of the set inside the manifest's
            // map, not of a loop copy.
            entry.events = &events;
            mEntries.push_back(std::move(entry));
        }
    } else if (manifest) {
        for (const auto& [file, events] : manifest->GetApplications()) {
            Entry entry;
            entry.file = file;
            // Listed without a dictionary: a leaf whose button still asks for one.
            entry.dictionary = TryOr(aux::smart_ptr<Dictionary>(), [&application = file] {
                return gApplicationModel.GetDictionary(application, false, false);
            });
            entry.events = &events;
            mEntries.push_back(std::move(entry));
        }
    }
    for (Entry& entry : mEntries) {
        entry.name = DisplayNameOr(entry.file, QString());
        if (entry.name.isEmpty())
            entry.file.GetName(entry.name);
        const QImage icon = TryOr(QImage(), [&] { return QVX::gIconCache.GetIcon16(entry.file); });
        if (!icon.isNull())
            entry.icon = QIcon(QPixmap::fromImage(icon));
    }
    endResetModel();
}

const ManifestListModel::Entry* ManifestListModel::entryAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    // A command under the third top row has id 3, which gives entry 2; its own row() counts
    // commands and would pick the wrong entry.
    const std::size_t row = index.internalId() == kTopRow ? std::size_t(index.row()) : std::size_t(index.internalId() - 1);
    return row < mEntries.size() ? &mEntries[row] : nullptr;
}

const ManifestListModel::Command* ManifestListModel::commandAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() == kTopRow)
        return nullptr;
    const Entry* entry = entryAt(index);
    // entryAt checks only the entry's number, so the command's row needs a check of its own.
    return entry && std::size_t(index.row()) < entry->commands.size() ? &entry->commands[std::size_t(index.row())]
                                                                      : nullptr;
}

QModelIndex ManifestListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return std::size_t(row) < mEntries.size() ? createIndex(row, 0, kTopRow) : QModelIndex();
    // Only top rows have children; a command row as parent yields no index.
    if (parent.internalId() != kTopRow || std::size_t(parent.row()) >= mEntries.size())
        return {};
    if (std::size_t(row) >= mEntries[std::size_t(parent.row())].commands.size())
        return {};
    // A command under top row 2 gets id 3. Without the plus one, commands of row 0 would look like
    // top rows.
    return createIndex(row, 0, quintptr(parent.row()) + 1);
}

QModelIndex ManifestListModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == kTopRow)
        return {};
    // Reverses the coding in index(): id 3 leads back to top row 2.
    return createIndex(int(child.internalId() - 1), 0, kTopRow);
}

int ManifestListModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(mEntries.size());
    if (parent.internalId() != kTopRow)
        return 0;
    // This is 0 until fetchMore has run, even where hasChildren says true.
    const Entry* entry = entryAt(parent);
    return entry ? int(entry->commands.size()) : 0;
}

QVariant ManifestListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::DecorationRole)
        return {};
    if (const Command* command = commandAt(index)) {
        if (role == Qt::DecorationRole)
            return command->icon;
        return QString::fromStdU16String(command->entry->mName);
    }
    // entryAt also accepts command indexes, so without this test a command row with no command
    // would show its parent's name. An invalid index has id 0 too and passes, but entryAt then
    // returns null.
    if (index.internalId() != kTopRow)
        return {};
    const Entry* entry = entryAt(index);
    if (!entry)
        return {};
    if (role == Qt::DecorationRole)
        return entry->icon.isNull() ? QVariant() : QVariant(entry->icon);
    return entry->name;
}

QVariant ManifestListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return mTitle;
    return {};
}

bool ManifestListModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return !mEntries.empty();
    // Answered from the event set alone, so drawing the closed tree needs no search of a
    // dictionary.
    const Entry* entry = parent.internalId() == kTopRow ? entryAt(parent) : nullptr;
    return entry && entry->canOpen();
}

bool ManifestListModel::canFetchMore(const QModelIndex& parent) const
{
    const Entry* entry = parent.isValid() && parent.internalId() == kTopRow ? entryAt(parent) : nullptr;
    return entry && entry->canOpen() && !entry->commandsLookedUp;
}

void ManifestListModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    Entry& entry = mEntries[std::size_t(parent.row())];
    // Set before the search, so a row whose search finds nothing is not searched again each time
    // it is opened.
    entry.commandsLookedUp = true;
    // Collected aside because beginInsertRows needs the final count, and rowCount must not change
    // before that call.
    std::vector<Command> found;
    for (const AppleEventSpec& event : *entry.events) {
        // A command the dictionary cannot be searched for is left out.
        const SDEFDictionary::EntryBase* command = TryOr<const SDEFDictionary::EntryBase*>(
            nullptr, [&] { return Manifest::FindCommand(entry.dictionary.get(), event); });
        if (!command)
            continue;
        // A command that answers a result is drawn as a function.
        const auto* commandEntry = dynamic_cast<const SDEFDictionary::CommandEntry*>(command);
        const bool function = commandEntry && commandEntry->HasResult();
        found.push_back({command, event, CommandIcons() ? CommandIcons()(function) : QIcon()});
    }
    // With no commands the last row would be -1, below the first, which beginInsertRows does not
    // allow.
    if (found.empty())
        return;
    // The range is inclusive: three commands are rows 0 to 2.
    beginInsertRows(parent, 0, int(found.size()) - 1);
    entry.commands = std::move(found);
    endInsertRows();
}

#include "moc_ManifestListModel.cpp"
