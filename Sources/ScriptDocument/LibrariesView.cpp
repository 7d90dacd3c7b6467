/*
 * Keeps a document's library scripts in a one-column table where entries can be dropped in,
 * dragged out, opened and removed. The list mLibraries is the master and the item model only
 * pictures it: row n shows mLibraries[n], so code that changes the list has to run reloadData
 * before it selects a row. Drops go through the drag pasteboard: the enter event fills it,
 * validateDrop judges it through acceptableFilename, and acceptDrop builds the items.
 */
#include "ScriptDocument/LibrariesView.h"

#include "ScriptDocument/ScriptDocumentBase.h"

#include "storage/ScriptFileKind.h"

#include "services/ErrorAlert.h"

#include "MacToolboxLib/Applications.h"
#include "MacToolboxLib/IconCache.h"

#include "AppKit/DocumentController.h"
#include "AppKit/Pasteboard.h"
#include "CarbonCore/MacErrors.h"
#include "Files/Aliases.h"
#include "Foundation/NotificationCenter.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPixmap>
#include <QStandardItemModel>

namespace {

// Compares the file system objects, not the text of their paths, so two spellings of one path
// match. Any status other than noErr, a failed comparison included, counts as different.
bool SameFile(const CFileSpec& a, const CFileSpec& b)
{
    return FSCompareFSRefs(&a, &b) == noErr;
}

// The item at a place, Finder alias files followed.
CFileSpec ResolvedFile(const QString& path)
{
    FSRef ref = FileSpecOfPath(path);
    Boolean isFolder = false, wasAlias = false;
    // Overwrites ref with the alias's target, following a chain of aliases to its end because of
    // the first `true`; for an ordinary file ref stays as it was. A failure is thrown as a long,
    // like the other statuses here.
    if (OSErr status = FSResolveAliasFileWithMountFlags(&ref, true, &isFolder, &wasAlias, 0))
        throw long(status);
    return CFileSpec(ref);
}

bool IsLibraryKind(ScriptFileKind kind)
{
    return kind == kDataForkScript || kind == kResourceForkScript || kind == kScriptBundle;
}

}  // namespace

LibrariesView::LibrariesView(QWidget* parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("LibrariesView"));
    mModel = new QStandardItemModel(0, 1, this);
    setModel(mModel);
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideMiddle);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // setModel gives the view a new selection model, so this connection has to come after it.
    // Setting another model later would leave the signal tied to the old selection model.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &LibrariesView::librarySelectionChanged);
}

// Rebuilds every row from mLibraries and restores the selection by row number, not by item. After
// an append or a replacement that number still means the same place; after a removal or an
// insertion it can mean another library, so removelibrary clears the selection beforehand and
// acceptDrop selects its new item afterwards.
void LibrariesView::reloadData()
{
    const int selected = currentIndex().isValid() && selectionModel()->hasSelection() ? currentIndex().row() : -1;
    mModel->setRowCount(0);
    for (const auto& library : mLibraries) {
        QImage icon;
        try {
            // A library whose file cannot be found still gets a row, with a stock document icon.
            // Leaving it out would shift the rows below it against mLibraries.
            icon = QVX::gIconCache.GetIcon32(library->fileSpec());
        } catch (long) {
            icon = QVX::gIconCache.GetIcon32(FOUR_CHAR_CODE("macs"), FOUR_CHAR_CODE("docu"));
        }
        auto* row = new QStandardItem(QIcon(QPixmap::fromImage(icon)), library->displayPath());
        mModel->appendRow(row);
    }
    if (selected >= 0 && selected < mModel->rowCount())
        selectRow(selected);
}

void LibrariesView::post(const char* name)
{
    Foundation::NotificationCenter::defaultCenter().postNotificationName(QString::fromLatin1(name), this);
}

void LibrariesView::setLibraries(const QList<LibraryItemPtr>& libraries)
{
    mLibraries = libraries;
    reloadData();
    // Overrides the row number that reloadData may have restored, since that number belonged to
    // the previous list.
    if (!mLibraries.isEmpty())
        selectRow(0);
    post("LibrariesViewLibraryAdded");
}

// Takes the items as they come, without the tests of acceptableFilename. Rows are added at the
// end, so earlier row numbers, and with them the selection, keep their meaning.
void LibrariesView::addLibraries(const QList<LibraryItemPtr>& libraries)
{
    mLibraries.append(libraries);
    reloadData();
    post("LibrariesViewLibraryAdded");
}

void LibrariesView::replaceLibrary(const LibraryItemPtr& old, const LibraryItemPtr& with)
{
    // The search compares shared pointers, so two items made for the same file are different
    // entries here.
    const qsizetype at = mLibraries.indexOf(old);
    if (at >= 0) {
        mLibraries[at] = with;
        post("LibrariesViewLibraryChanged");
    } else {
        mLibraries.append(with);
        post("LibrariesViewLibraryAdded");
    }
    reloadData();
}

void LibrariesView::removelibrary(const LibraryItemPtr& item)
{
    const qsizetype at = mLibraries.indexOf(item);
    if (at < 0)
        return;
    // Has to be read before the removal: selectedLibraryItem looks the selected row up in
    // mLibraries, and after removeAt that row would yield a neighbour.
    const bool wasSelected = selectedLibraryItem() == item;
    mLibraries.removeAt(at);
    // Keeps reloadData from restoring a stale row number. With A, B, C listed and B selected,
    // removing A would otherwise select row 1 again, which is now C.
    clearSelection();
    reloadData();
    if (wasSelected) {
        // The entry that moved up into the gap is taken, or else the one before. Of A, B, C,
        // removing B (at 1, two left) selects row 1, now C; removing C (at 2, two left) selects
        // row 1, B. Removing the only entry gives -1 and no selection.
        const int row = at < mLibraries.size() ? int(at) : int(at) - 1;
        if (row >= 0)
            selectRow(row);
    }
    post("LibrariesViewLibraryRemoved");
}

void LibrariesView::removeSelectedLibrary()
{
    if (LibraryItemPtr item = selectedLibraryItem())
        removelibrary(item);
}

void LibrariesView::selectLibraryItem(const LibraryItemPtr& item)
{
    const qsizetype at = mLibraries.indexOf(item);
    if (at >= 0)
        selectRow(int(at));
}

LibraryItemPtr LibrariesView::selectedLibraryItem() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    const int row = rows.constFirst().row();
    // The range is checked because callers change mLibraries before reloadData brings the rows
    // into line, so a selected row can briefly lie past the end of the list.
    return row >= 0 && row < mLibraries.size() ? mLibraries[row] : nullptr;
}

void LibrariesView::openSelectedLibrary()
{
    const LibraryItemPtr item = selectedLibraryItem();
    if (!item) {
        QApplication::beep();
        return;
    }
    try {
        const CFileSpec file = item->fileSpec();
        if (IsOptionDown()) {
            file.RevealInFinder();
            return;
        }
        QString error;
        // An alert needs an error text: when opening fails with an empty one, nothing is shown
        // here. A library that cannot be resolved ends in the catch below and is reported with its
        // own status.
        if (!AppKit::DocumentController::shared()->openDocumentWithContentsOfURL(file.GetURL(), true, &error)
            && !error.isEmpty())
            ShowErrorAlert(tr("Cannot Open Library"), ioErr, window());
    } catch (long status) {
        ShowErrorAlert(tr("Cannot Open Library"), status, window());
    }
}

bool LibrariesView::isListed(const CFileSpec& file) const
{
    for (const auto& library : mLibraries) {
        // A library that cannot be found is no reason to refuse another file.
        try {
            if (SameFile(library->fileSpec(), file))
                return true;
        } catch (long) {
        }
    }
    return false;
}

// Tests from cheap to costly: the path text against the document's, then the files themselves,
// then the kind, then the list. Comparing the resolved files also catches a Finder alias that
// leads back to the document. Whatever is thrown outside the inner try, such as by a path with
// nothing there, means no.
bool LibrariesView::acceptableFilename(const QString& path) const
{
    if (mDocument && !mDocument->fileName().isEmpty() && mDocument->fileName() == path)
        return false;
    try {
        const CFileSpec file = ResolvedFile(path);
        if (mDocument && !mDocument->fileName().isEmpty()) {
            try {
                if (SameFile(FileSpecOfPath(mDocument->fileName()), file))
                    return false;
            } catch (long) {
            }
        }
        if (!IsLibraryKind(GetScriptFileKind(file)))
            return false;
        return !isListed(file);
    } catch (...) {
        return false;
    }
}

// The path is fetched before declareTypes, so an alias that cannot be resolved leaves the board's
// contents alone. The anchor number travels beside the path in the private type, which lets
// another libraries table rebuild the item with the same anchor; the file names type carries the
// path alone.
bool LibrariesView::writeRowToPasteboard(int row, AppKit::Pasteboard* board) const
{
    if (row < 0 || row >= mLibraries.size())
        return false;
    const LibraryItemPtr& item = mLibraries[row];
    QString path;
    try {
        path = item->path();
    } catch (long) {
        return false;
    }
    board->declareTypes({LibrariesPBoardType, AppKit::FilenamesPboardType}, const_cast<LibrariesView*>(this));
    board->setPropertyList(QVariantList{path}, AppKit::FilenamesPboardType);
    board->setPropertyList(QVariantMap{{QStringLiteral("path"), path}, {QStringLiteral("relativeTo"), item->relativeTo()}},
                           LibrariesPBoardType);
    return true;
}

// The private type wins when the board offers both. Since acceptableFilename refuses files already
// listed, a row whose file still resolves cannot be dropped back on its own table to reorder it.
bool LibrariesView::validateDrop(AppKit::Pasteboard* board) const
{
    if (board->availableTypeFromArray({LibrariesPBoardType}) == LibrariesPBoardType) {
        const QVariantMap library = board->propertyListForType(LibrariesPBoardType).toMap();
        const QVariant path = library.value(QStringLiteral("path"));
        return path.typeId() == QMetaType::QString && acceptableFilename(path.toString());
    }
    if (board->availableTypeFromArray({AppKit::FilenamesPboardType}) == AppKit::FilenamesPboardType) {
        const QVariant list = board->propertyListForType(AppKit::FilenamesPboardType);
        if (list.typeId() != QMetaType::QVariantList && list.typeId() != QMetaType::QStringList)
            return false;
        // One unsuitable entry refuses the whole drop, so a mixed set of files is never added in
        // part.
        for (const QVariant& path : list.toList())
            if (path.typeId() != QMetaType::QString || !acceptableFilename(path.toString()))
                return false;
        return true;
    }
    return false;
}

// Relies on validateDrop having been called, as dropEvent does: only the form of the data is
// checked here, not whether a file is a script or already listed. A row beyond the end is treated
// like a negative one and appends.
bool LibrariesView::acceptDrop(AppKit::Pasteboard* board, int row)
{
    if (row > mLibraries.size())
        row = -1;
    try {
        if (board->availableTypeFromArray({LibrariesPBoardType}) == LibrariesPBoardType) {
            const QVariantMap library = board->propertyListForType(LibrariesPBoardType).toMap();
            const QVariant path = library.value(QStringLiteral("path"));
            const QVariant relativeTo = library.value(QStringLiteral("relativeTo"));
            bool isNumber = false;
            const int anchor = relativeTo.toInt(&isNumber);
            if (path.typeId() != QMetaType::QString || !isNumber)
                return false;
            auto item = std::make_shared<LibraryItem>(FileSpecOfPath(path.toString()), anchor, mDocument);
            if (row < 0)
                mLibraries.append(item);
            else
                mLibraries.insert(row, item);
            reloadData();
            selectLibraryItem(item);
            return true;
        }
        if (board->availableTypeFromArray({AppKit::FilenamesPboardType}) == AppKit::FilenamesPboardType) {
            // All items are built before mLibraries is touched. A path that is no string, or one
            // that makes FileSpecOfPath throw, therefore leaves the list unchanged.
            QList<LibraryItemPtr> items;
            for (const QVariant& path : board->propertyListForType(AppKit::FilenamesPboardType).toList()) {
                if (path.typeId() != QMetaType::QString)
                    return false;
                items.append(std::make_shared<LibraryItem>(FileSpecOfPath(path.toString()), LibraryItem::kAbsolute, mDocument));
            }
            if (items.isEmpty())
                return false;
            for (const auto& item : items) {
                if (row < 0)
                    mLibraries.append(item);
                else
                    mLibraries.insert(row, item);
            }
            reloadData();
            selectLibraryItem(items.constLast());
            return true;
        }
    } catch (long) {
    }
    return false;
}

void LibrariesView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        removeSelectedLibrary();
        return;
    }
    QTableView::keyPressEvent(event);
}

// Replaces the table's own drag, which would carry the model's data instead of the file. Only a
// copy is offered, so the row stays in this list whatever the target does.
void LibrariesView::startDrag(Qt::DropActions)
{
    AppKit::Pasteboard* board = AppKit::Pasteboard::drag();
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !writeRowToPasteboard(current.row(), board))
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(board->makeMimeData());
    drag->exec(Qt::CopyAction);
}

void LibrariesView::dragEnterEvent(QDragEnterEvent* event)
{
    AppKit::Pasteboard::drag()->readMimeData(event->mimeData());
    if (validateDrop(AppKit::Pasteboard::drag()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void LibrariesView::dragMoveEvent(QDragMoveEvent* event)
{
    // Judges the board as dragEnterEvent filled it; the event's data is not read again while the
    // pointer moves.
    if (validateDrop(AppKit::Pasteboard::drag()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void LibrariesView::dropEvent(QDropEvent* event)
{
    AppKit::Pasteboard* board = AppKit::Pasteboard::drag();
    board->readMimeData(event->mimeData());
    // A drop on row n inserts at n, pushing that row down; a drop on the empty area gives no valid
    // index and so -1, which appends.
    const QModelIndex at = indexAt(event->position().toPoint());
    if (validateDrop(board) && acceptDrop(board, at.isValid() ? at.row() : -1))
        event->acceptProposedAction();
    else
        event->ignore();
}

#include "moc_LibrariesView.cpp"
