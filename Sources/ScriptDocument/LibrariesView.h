#pragma once
// The table of a script document's libraries in the libraries sheet: one row a library, shown
// with its file's icon and its path from its anchor. Rows are dragged out as the file's path
// (file names) and as "LibrariesPBoardType" (a property list {"path", "relativeTo"}); library
// scripts dropped in from the file manager or another libraries table are added.
//
// Posts "LibrariesViewLibraryAdded", "LibrariesViewLibraryRemoved" and
// "LibrariesViewLibraryChanged" with the view as object.
#include "ScriptDocument/LibraryItem.h"

#include <QList>
#include <QPointer>
#include <QTableView>

class QStandardItemModel;
class ScriptDocumentBase;
namespace AppKit {
class Pasteboard;
}

inline const QString LibrariesPBoardType = QStringLiteral("LibrariesPBoardType");

class LibrariesView : public QTableView {
    Q_OBJECT
public:
    explicit LibrariesView(QWidget* parent = nullptr);

    void setDocument(ScriptDocumentBase* document) { mDocument = document; }
    ScriptDocumentBase* document() const { return mDocument; }
    const QList<LibraryItemPtr>& libraries() const { return mLibraries; }
    int numberOfRows() const { return int(mLibraries.size()); }

    // Replaces the rows and selects the first.
    void setLibraries(const QList<LibraryItemPtr>& libraries);
    void addLibraries(const QList<LibraryItemPtr>& libraries);
    // Puts `with` in the place of `old`; appends it when `old` is not in the list.
    void replaceLibrary(const LibraryItemPtr& old, const LibraryItemPtr& with);
    // Removes the item; when it was selected the row after it (or else before it) is selected.
    void removelibrary(const LibraryItemPtr& item);
    void removeSelectedLibrary();
    void selectLibraryItem(const LibraryItemPtr& item);
    LibraryItemPtr selectedLibraryItem() const;
    // Opens the selected library as a document (Option held: shows it in the file manager);
    // beeps without a selection.
    void openSelectedLibrary();
    // Whether a file may be added: a compiled script or script bundle that is neither the
    // document itself nor a library already in the list.
    bool acceptableFilename(const QString& path) const;

    // --- Drag and drop through a pasteboard ------------------------------------------------------
    // Writes the row's library onto the board; false when it cannot be resolved.
    bool writeRowToPasteboard(int row, AppKit::Pasteboard* board) const;
    // Whether what the board holds may be dropped (at any row).
    bool validateDrop(AppKit::Pasteboard* board) const;
    // Adds what the board holds at `row` (negative: at the end); false (nothing added) on failure.
    bool acceptDrop(AppKit::Pasteboard* board, int row);

signals:
    void librarySelectionChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void reloadData();
    void post(const char* name);
    bool isListed(const CFileSpec& file) const;

    QStandardItemModel* mModel = nullptr;
    QList<LibraryItemPtr> mLibraries;
    QPointer<ScriptDocumentBase> mDocument;
};
