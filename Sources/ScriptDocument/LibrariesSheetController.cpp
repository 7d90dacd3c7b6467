/*
 * Edits a script document's library list in a dialog working on its own list of items, which
 * reaches the document only when the dialog ends with code 1. The constructor fills the list view
 * from the document, the buttons and pop-ups change that view, and `sheetDidEnd` hands the result
 * over. Libraries come in by two routes, a file panel and a menu built by scanning the user's
 * libraries folder, and both end in the view's `addLibraries`. The panel's last hand-picked folder
 * and the test chooser are function-local statics, so successive sheets share them.
 */
#include "ScriptDocument/LibrariesSheetController.h"

#include "ScriptDocument/LibrariesView.h"
#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/SheetButtons.h"

#include "storage/ScriptFileKind.h"

#include "services/ErrorAlert.h"

#include "Application/QVXApplication.h"
#include "MacToolboxLib/Applications.h"
#include "MacToolboxLib/FileVisitor.h"
#include "MacToolboxLib/Help.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TryOr.h"
#include "AppKit/FilePanel.h"
#include "AppKit/Sheets.h"
#include "Files/Aliases.h"
#include "Foundation/CaughtFailure.h"
#include "Foundation/NotificationCenter.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace {

// Returns a reference so the setter can assign through it and `doAddLibrary` can test it. An empty
// function converts to false, which is how the real panel gets run.
std::function<QStringList(QFileDialog&)>& OpenPanelChooser()
{
    static std::function<QStringList(QFileDialog&)> chooser;
    return chooser;
}

// The folder the add panel opens in when the document has no file.
QString& LastLibraryDirectory()
{
    // Empty until an add panel has run, and then kept for the life of the process.
    static QString folder;
    return folder;
}

// Stores the anchor as each item's data, so callers go through `findData` and `currentData` and
// never depend on row numbers. The pop-up must be empty on entry, because the last step addresses
// the script item by its row.
void AddAnchorItems(QComboBox* popUp, bool documentHasFile)
{
    popUp->addItem(QCoreApplication::translate("LibrariesSheet", "Absolute Path"), LibraryItem::kAbsolute);
    popUp->addItem(QCoreApplication::translate("LibrariesSheet", "Relative to Application Support"),
                   LibraryItem::kApplicationSupport);
    popUp->addItem(QCoreApplication::translate("LibrariesSheet", "Relative to Script"), LibraryItem::kProject);
    // Row 2 is the third item added above, so a new item placed before it would shift the index.
    // An invalid QVariant leaves the item with its default flags, hence enabled.
    popUp->setItemData(2, documentHasFile ? QVariant() : QVariant(0), Qt::UserRole - 1);  // 0: disabled
}

// Compares the files themselves rather than their paths. Any status other than noErr, a failed
// comparison included, counts as different.
bool SameFile(const CFileSpec& a, const CFileSpec& b)
{
    return FSCompareFSRefs(&a, &b) == noErr;
}

// One level of the "Script Libraries" folder: the library scripts, as menu items.
class LibrariesVisitor : public FileVisitor {
public:
    LibrariesVisitor(QMenu* menu, const QList<LibraryItemPtr>& libraries, std::function<void(const QUrl&)> action)
        : mMenu(menu), mLibraries(libraries), mAction(std::move(action))
    {
    }

    // Answers true on every path, so a file that is skipped or fails gets the same answer as one
    // that is listed.
    bool ProcessFile(const CFileSpec& item, bool) override
    {
        try {
            // A copy, because resolving an alias overwrites the FSRef in place. From here on the
            // target is what gets its kind checked, its name shown and its identity compared, so
            // an alias to a library already in the list is recognised as that library.
            FSRef resolved = item;
            Boolean isFolder = false, wasAlias = false;
            if (FSResolveAliasFileWithMountFlags(&resolved, true, &isFolder, &wasAlias, 0) != noErr)
                return true;
            const CFileSpec file(resolved);
            const ScriptFileKind kind = GetScriptFileKind(file);
            if (kind != kDataForkScript && kind != kResourceForkScript && kind != kScriptBundle)
                return true;
            QAction* action = mMenu->addAction(QString::fromStdU16String(file.GetDisplayName()));
            const QUrl url = file.GetURL();
            action->setData(url);
            bool listed = false;
            for (const auto& library : mLibraries) {
                try {
                    // Once a match is found, the short circuit keeps later items from being
                    // resolved. An item whose file cannot be determined throws a status and simply
                    // does not match.
                    listed = listed || SameFile(library->fileSpec(), file);
                } catch (long) {
                }
            }
            action->setEnabled(!listed);
            // The handler is copied into the connection because the visitor is a local of
            // `updateSystemLibraryMenu` and is gone before the user picks an item. Capturing
            // `this` would leave a dangling pointer. With the menu as context, the connection ends
            // with the menu.
            auto handler = mAction;
            QObject::connect(action, &QAction::triggered, mMenu, [handler, url] { handler(url); });
        } catch (...) {
            Foundation::LogCaughtFailure(QStringLiteral("A script of the libraries folder was not listed in the menu"));
        }
        return true;
    }

private:
    QMenu* mMenu;
    QList<LibraryItemPtr> mLibraries;
    std::function<void(const QUrl&)> mAction;
};

}  // namespace

// An empty function brings the real panel back.
void LibrariesSheetController::setOpenPanelChooserForTesting(std::function<QStringList(QFileDialog&)> chooser)
{
    OpenPanelChooser() = std::move(chooser);
}

LibrariesSheetController* LibrariesSheetController::showSheet(QWidget* window, ScriptDocumentBase* document)
{
    // The search of direct children works because the constructor makes the window the dialog's
    // parent. Without a window there is no such check, so several panels can be open at once.
    if (!document || (window && window->findChild<LibrariesSheetController*>(QString(), Qt::FindDirectChildrenOnly)))
        return nullptr;
    auto* sheet = new LibrariesSheetController(window, document);
    // A sheet of the window's own: while it is up, the window's commands stand still. Without
    // a window it is a panel of its own that does not wait.
    if (window) {
        AppKit::BeginSheet(sheet, window, [sheet](int returnCode) { sheet->sheetDidEnd(returnCode); });
    } else {
        // `finished` carries the code given to `done`, so this route reaches `sheetDidEnd` with
        // the same 1 or 0 as the sheet route.
        connect(sheet, &QDialog::finished, sheet, [sheet](int returnCode) { sheet->sheetDidEnd(returnCode); });
        sheet->open();
    }
    return sheet;
}

LibrariesSheetController::LibrariesSheetController(QWidget* window, ScriptDocumentBase* document)
    : QDialog(window), mDocument(document)
{
    setObjectName(QStringLiteral("LibrariesPanel"));
    setWindowModality(Qt::WindowModal);
    // The dialog owns itself, so a caller must not use the pointer from `showSheet` after the
    // dialog has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Libraries whose handlers and properties this script uses:"), this));
    mLibrariesView = new LibrariesView(this);
    mLibrariesView->setDocument(document);
    layout->addWidget(mLibrariesView);
    auto* row = new QHBoxLayout;
    mAddSystemLibrary = new QPushButton(tr("Libraries"), this);
    mAddLibrary = new QPushButton(tr("Add…"), this);
    mDeleteLibrary = new QPushButton(tr("Remove"), this);
    mRelativeTo = new QComboBox(this);
    AddAnchorItems(mRelativeTo, !document->fileName().isEmpty());
    for (QWidget* control : std::initializer_list<QWidget*>{mAddSystemLibrary, mAddLibrary, mDeleteLibrary, mRelativeTo})
        row->addWidget(control);
    layout->addLayout(row);
    AddHelpCancelOKButtons(this, layout, [this] { doOK(); }, [this] { doCancel(); },
                           [] { GotoHelpPage(u"traceleafolder/openingafolder/library.html"); });

    // The sheet edits copies of the document's items.
    QList<LibraryItemPtr> copies;
    for (const auto& library : document->libraries()) {
        try {
            copies.append(std::make_shared<LibraryItem>(library->alias(), library->relativeTo(), document));
        } catch (long) {
        }
    }
    // Remembered so that removing the last library still counts as a change. With one library
    // before and none after, OK passes the empty list on; with none before and none after, the
    // document is not touched.
    mHadLibraries = !document->libraries().isEmpty();
    mLibrariesView->setLibraries(copies);
    mLibrariesView->clearSelection();
    // Set by hand to match the cleared selection, since the selection signal is connected only
    // further down and the slot that normally does this has not run.
    mDeleteLibrary->setEnabled(false);
    mRelativeTo->setEnabled(false);
    mAddLibrary->setEnabled(true);

    connect(mAddLibrary, &QPushButton::clicked, this, &LibrariesSheetController::doAddLibrary);
    // `pressed` rather than `clicked`, so the menu opens as the mouse goes down.
    connect(mAddSystemLibrary, &QPushButton::pressed, this, &LibrariesSheetController::doAddSystemLibrary);
    connect(mDeleteLibrary, &QPushButton::clicked, this, &LibrariesSheetController::doDeleteLibrary);
    // `activated` fires only for a choice made by the user. `librariesSelectionDidChange` sets the
    // index from code, and with `currentIndexChanged` merely selecting a library would rebuild it.
    connect(mRelativeTo, &QComboBox::activated, this, &LibrariesSheetController::doChangeRelativeTo);
    connect(mLibrariesView, &QAbstractItemView::doubleClicked, this, &LibrariesSheetController::doOpenLibrary);
    connect(mLibrariesView, &LibrariesView::librarySelectionChanged, this,
            &LibrariesSheetController::librariesSelectionDidChange);
    // Registered under `this`, which is the key `sheetDidEnd` uses to remove it again.
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, QVXApplicationTerminatingNotification, nullptr, [this](const Foundation::Notification&) { doOK(); });
}

// The code 1 is what `sheetDidEnd` tests before it gives the document the list.
void LibrariesSheetController::doOK()
{
    done(1);
}

// Any code but 1 drops the edited list, so the document keeps the one it had.
void LibrariesSheetController::doCancel()
{
    done(0);
}

void LibrariesSheetController::doOpenLibrary()
{
    mLibrariesView->openSelectedLibrary();
}

void LibrariesSheetController::doDeleteLibrary()
{
    mLibrariesView->removeSelectedLibrary();
}

// Both controls act on the selected item, so they are enabled only while there is one. `findData`
// answers -1 for a value no item carries, and that index leaves the pop-up showing nothing.
void LibrariesSheetController::librariesSelectionDidChange()
{
    const LibraryItemPtr selected = mLibrariesView->selectedLibraryItem();
    mDeleteLibrary->setEnabled(selected != nullptr);
    mRelativeTo->setEnabled(selected != nullptr);
    mRelativeTo->setCurrentIndex(mRelativeTo->findData(selected ? selected->relativeTo() : 0));
}

void LibrariesSheetController::doChangeRelativeTo()
{
    const LibraryItemPtr selected = mLibrariesView->selectedLibraryItem();
    if (!selected)
        return;
    try {
        // The file is resolved and the new item built before the list is touched, so a failure
        // leaves the old item in place and only shows the alert.
        const CFileSpec file = selected->fileSpec();
        auto replacement = std::make_shared<LibraryItem>(file, mRelativeTo->currentData().toInt(), mDocument);
        mLibrariesView->replaceLibrary(selected, replacement);
        // The old item has left the list, so the new one is selected to let the user go on working
        // with the same library.
        mLibrariesView->selectLibraryItem(replacement);
    } catch (long status) {
        ShowErrorAlert(tr("Cannot Change Library"), status, nullptr);
    }
}

void LibrariesSheetController::doAddLibrary()
{
    // A library may be a script bundle, chosen like a file.
    AppKit::FilePanel panel(this);
    panel.setObjectName(QStringLiteral("AddLibraryPanel"));
    // The anchor pop-up is inserted into the panel's own layout below, which a native dialog does
    // not offer.
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setFileMode(QFileDialog::ExistingFiles);
    panel.setLabelText(QFileDialog::Accept, tr("Add"));
    panel.setWindowTitle(tr("Select library scripts:"));
    const bool hasFile = mDocument && !mDocument->fileName().isEmpty();
    // The anchor of the libraries added: the script's folder when it has a file, else
    // absolute, unless the user picks another.
    mLastAliasKind = 0;
    // Owned by the panel, which lives on the stack: the pop-up dies when this method returns, and
    // the `mLibraryRelativeTo` pointer then becomes null by itself.
    auto* additions = new QWidget(&panel);
    auto* additionsLayout = new QHBoxLayout(additions);
    additionsLayout->setContentsMargins(0, 6, 0, 0);
    additionsLayout->addWidget(new QLabel(tr("Path:"), additions));
    mLibraryRelativeTo = new QComboBox(additions);
    mLibraryRelativeTo->setObjectName(QStringLiteral("libraryRelativeTo"));
    AddAnchorItems(mLibraryRelativeTo, hasFile);
    // Setting the index in code does not emit `activated`, so `mLastAliasKind` stays 0 even when
    // the script's anchor is preselected.
    mLibraryRelativeTo->setCurrentIndex(
        mLibraryRelativeTo->findData(hasFile ? LibraryItem::kProject : LibraryItem::kAbsolute));
    additionsLayout->addWidget(mLibraryRelativeTo, 1);
    // In a grid the pop-up gets a new last row across all columns; any other layout simply has it
    // appended.
    if (auto* grid = qobject_cast<QGridLayout*>(panel.layout()))
        grid->addWidget(additions, grid->rowCount(), 0, 1, grid->columnCount());
    else if (panel.layout())
        panel.layout()->addWidget(additions);
    connect(mLibraryRelativeTo, &QComboBox::activated, this, &LibrariesSheetController::doOpenChangeRelativeTo);
    mPanel = &panel;
    // The script's folder wins over the remembered one. With neither, the panel keeps its own
    // starting folder.
    if (hasFile)
        panel.setDirectory(QFileInfo(mDocument->fileName()).absolutePath());
    else if (!LastLibraryDirectory().isEmpty())
        panel.setDirectory(LastLibraryDirectory());
    QStringList chosen;
    int code = 0;
    if (OpenPanelChooser()) {
        // The chooser receives the fully prepared panel, and an empty answer from it counts as
        // Cancel.
        chosen = OpenPanelChooser()(panel);
        code = chosen.isEmpty() ? 0 : 1;
    } else {
        code = panel.exec();
        chosen = panel.chosenFiles();
    }
    mPanel = nullptr;
    // Where the user went by hand is where the panel opens next time.
    if (mLastAliasKind == 0)
        LastLibraryDirectory() = panel.directory().absolutePath();
    // The folder has been remembered by now, so even a cancelled panel affects where the next one
    // opens.
    if (code != 1)
        return;
    const int anchor = mLibraryRelativeTo->currentData().toInt();
    // All items are built before the view gets them in a single call. If the second of three files
    // throws, none of the three is added.
    try {
        QList<LibraryItemPtr> items;
        for (const QString& path : chosen) {
            // Files the view does not accept are passed over without a message, and the rest are
            // still added.
            if (!mLibrariesView->acceptableFilename(path))
                continue;
            const QUrl url = QUrl::fromLocalFile(path);
            if (!url.isValid())
                throw long(memFullErr);
            CFileSpec file;
            try {
                file = CFileSpec(url);
            } catch (long) {
                // Whatever status the conversion failed with, the alert reports the file as not
                // found.
                throw long(fnfErr);
            }
            items.append(std::make_shared<LibraryItem>(file, anchor, mDocument));
        }
        if (items.isEmpty())
            return;
        mLibrariesView->addLibraries(items);
        mLibrariesView->selectLibraryItem(items.constLast());
    } catch (long status) {
        ShowErrorAlert(tr("Cannot Add Libraries"), status, nullptr);
    }
}

// `mLastAliasKind` of 0 marks the current folder as the user's own. Say the user is in /A and
// picks Application Support: /A is stored and the panel moves. Picking the script's folder next
// stores nothing, as the kind is no longer 0, and picking Absolute Path then returns to /A.
void LibrariesSheetController::doOpenChangeRelativeTo()
{
    if (!mPanel || !mLibraryRelativeTo)
        return;
    const int anchor = mLibraryRelativeTo->currentData().toInt();
    if (anchor == LibraryItem::kAbsolute) {
        if (!LastLibraryDirectory().isEmpty())
            mPanel->setDirectory(LastLibraryDirectory());
        mLastAliasKind = 0;
        return;
    }
    // Leaving the folder the user chose by hand: it is kept to come back to.
    if (mLastAliasKind == 0)
        LastLibraryDirectory() = mPanel->directory().absolutePath();
    mLastAliasKind = anchor;
    if (anchor == LibraryItem::kApplicationSupport) {
        try {
            mPanel->setDirectory(QString::fromStdString(LibraryItem::userLibrariesFolder().GetPath()));
        } catch (long) {
            // No such folder: the panel stays where it is.
        }
    } else if (anchor == LibraryItem::kProject && mDocument && !mDocument->fileName().isEmpty()) {
        mPanel->setDirectory(QFileInfo(mDocument->fileName()).absolutePath());
    }
}

void LibrariesSheetController::updateSystemLibraryMenu(QMenu* menu, const QList<LibraryItemPtr>& libraries,
                                                       const std::function<void(const QUrl&)>& action)
{
    // Emptied first, so the same menu can be refilled without doubling its items.
    menu->clear();
    // Without a libraries folder the menu lists none.
    const std::optional<CFileSpec> folder =
        TryOr(std::optional<CFileSpec>(), [] { return std::optional<CFileSpec>(LibraryItem::userLibrariesFolder()); });
    try {
        LibrariesVisitor visitor(menu, libraries, action);
        if (folder)
            visitor.ScanFolder(*folder);
    } catch (...) {
        Foundation::LogCaughtFailure(QStringLiteral("The libraries folder was not read; the menu lists what was found so far"));
    }
    // Checked after the scan, even one that failed, so the menu never comes up empty.
    if (menu->actions().isEmpty())
        menu->addAction(tr("No Application Support Libraries"))->setEnabled(false);
}

void LibrariesSheetController::doAddSystemLibrary()
{
    QMenu menu(tr("Libraries"), this);
    // The callback holds a guarded pointer, so it does nothing if the sheet no longer exists when
    // an item is triggered.
    QPointer<LibrariesSheetController> self(this);
    updateSystemLibraryMenu(&menu, mLibrariesView->libraries(), [self](const QUrl& url) {
        if (self)
            self->addLibraryFromMenu(url);
    });
    // The popup menu takes the mouse release the button is waiting for, so the button is raised by
    // hand or it would go on looking pressed.
    mAddSystemLibrary->setDown(false);
    // Opens at the button's lower right corner: for a button 90 wide and 24 high, local point (90,
    // 24) mapped to the screen.
    menu.exec(mAddSystemLibrary->mapToGlobal(QPoint(mAddSystemLibrary->width(), mAddSystemLibrary->height())));
}

// The file may have gone since the menu was built, so the URL is resolved anew. Every status
// thrown here ends in a beep rather than an alert.
void LibrariesSheetController::addLibraryFromMenu(const QUrl& url)
{
    try {
        CFileSpec file;
        try {
            file = CFileSpec(url);
        } catch (long) {
            throw long(fnfErr);
        }
        // With the Option key down the file is shown in the Finder and the list stays as it is.
        if (IsOptionDown()) {
            file.RevealInFinder();
            return;
        }
        auto item = std::make_shared<LibraryItem>(file, LibraryItem::kApplicationSupport, mDocument);
        mLibrariesView->addLibraries({item});
        mLibrariesView->selectLibraryItem(item);
    } catch (long) {
        QApplication::beep();
    }
}

void LibrariesSheetController::sheetDidEnd(int returnCode)
{
    // Done first, so a termination notice arriving from now on cannot call `doOK` on a dialog that
    // has already ended.
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    hide();
    // With no libraries before and none now the document is left alone.
    if (returnCode == 1 && mDocument && (mHadLibraries || !mLibrariesView->libraries().isEmpty()))
        mDocument->setLibraries(mLibrariesView->libraries());
}

#include "moc_LibrariesSheetController.cpp"
