#pragma once
// The libraries sheet of a script document: its library list to add to (by an open panel or
// from the menu of the application's "Script Libraries" folder), remove from, open and
// re-anchor. The sheet edits copies of the document's items; OK gives the document the list.
// A window-modal dialog that deletes itself when it ends; the application's termination
// ends it as OK.
#include "ScriptDocument/LibraryItem.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class LibrariesView;
class QComboBox;
class QFileDialog;
class QMenu;
class QPushButton;
class ScriptDocumentBase;

class LibrariesSheetController : public QDialog {
    Q_OBJECT
public:
    // Shows the sheet on the window (nothing when one is already there); answers it.
    static LibrariesSheetController* showSheet(QWidget* window, ScriptDocumentBase* document);
    // Refills `menu` with the library scripts of the user's "Script Libraries" folder, one item
    // a file (its URL as the item's data), disabled for files already in `libraries`; a single
    // disabled "No Application Support Libraries" when there are none.
    static void updateSystemLibraryMenu(QMenu* menu, const QList<LibraryItemPtr>& libraries,
                                        const std::function<void(const QUrl&)>& action);
    // Tests choose the add panel's files in place of a person.
    static void setOpenPanelChooserForTesting(std::function<QStringList(QFileDialog&)> chooser);

    LibrariesView* librariesView() const { return mLibrariesView; }
    QPushButton* deleteButton() const { return mDeleteLibrary; }
    QPushButton* addButton() const { return mAddLibrary; }
    QPushButton* addSystemButton() const { return mAddSystemLibrary; }
    QComboBox* relativeToPopUp() const { return mRelativeTo; }

public slots:
    void doOK();
    void doCancel();
    void doOpenLibrary();
    void doDeleteLibrary();
    void doAddLibrary();
    void doAddSystemLibrary();
    void doChangeRelativeTo();
    // The add panel's anchor pop-up: moves the panel to where libraries of that anchor live
    // (the application support libraries, the script's folder, or back where the user was).
    void doOpenChangeRelativeTo();
    void addLibraryFromMenu(const QUrl& url);

private:
    LibrariesSheetController(QWidget* window, ScriptDocumentBase* document);
    void librariesSelectionDidChange();
    void sheetDidEnd(int returnCode);

    LibrariesView* mLibrariesView = nullptr;
    QPushButton* mAddSystemLibrary = nullptr;
    QPushButton* mAddLibrary = nullptr;
    QPushButton* mDeleteLibrary = nullptr;
    QComboBox* mRelativeTo = nullptr;
    QPointer<ScriptDocumentBase> mDocument;
    bool mHadLibraries = false;
    // The add panel while it runs, its anchor pop-up (item data: the anchor) and the anchor
    // last chosen in it during this run (0 until the user picks another).
    QPointer<QFileDialog> mPanel;
    QPointer<QComboBox> mLibraryRelativeTo;
    int mLastAliasKind = 0;
};
