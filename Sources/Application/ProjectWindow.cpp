#include "Application/ProjectWindow.h"

#include "Application/ProjectDocument.h"
#include "Application/TLScriptsMenuController.h"

#include "QVXProjectEditor/QVXProjectTreeController.h"
#include "QVXProjectEditor/QVXProjectView.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/DocumentController.h"
#include "AppKit/FilePanel.h"
#include "AppKit/MainMenu.h"

#include <QAction>
#include <QBoxLayout>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QUndoStack>
#include <QUrl>

namespace {

// Scripts open as documents of the program; anything else in its own application.
void OpenNode(QVXProjectAbstractModel* node)
{
    auto* file = qobject_cast<QVXProjectFileModel*>(node);
    if (!file)
        return;
    AppKit::DocumentController* documents = AppKit::App() ? AppKit::App()->documentController() : nullptr;
    if (!documents || !TLScriptsMenuController::opensInProgram(file->path())) {
        if (!file->openExternally() && AppKit::App())
            AppKit::App()->beep();
        return;
    }
    QString error;
    if (!documents->openDocumentWithContentsOfURL(QUrl::fromLocalFile(file->path()), true, &error) && !error.isEmpty()) {
        AppKit::Alert alert;
        alert.setMessageText(error);
        alert.runModal();
    }
}

// An item asked about under another action: Edit ▸ Delete validates as the view's delete.
class RenamedItem : public AppKit::ValidatedItem {
public:
    RenamedItem(AppKit::ValidatedItem& item, QString action) : mItem(item), mAction(std::move(action)) {}
    Kind kind() const override { return mItem.kind(); }
    QString action() const override { return mAction; }
    QObject* itemObject() override { return nullptr; }

private:
    AppKit::ValidatedItem& mItem;
    QString mAction;
};

}  // namespace

ProjectWindow::ProjectWindow(QSharedPointer<QVXProjectRootGroupModel> root) : mRoot(std::move(root))
{
    setAttribute(Qt::WA_DeleteOnClose);
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(4);
    mView = new QVXProjectView(mRoot, content);
    mView->setOpenHandler(OpenNode);
    column->addWidget(mView, 1);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(6, 0, 6, 0);
    mActionButton = new QToolButton(content);
    mActionButton->setObjectName(QStringLiteral("actionButton"));
    mActionButton->setText(QStringLiteral("⚙"));
    mActionButton->setToolTip(tr("Project actions"));
    connect(mActionButton, &QToolButton::clicked, this, [this] { mView->doActionMenu(mActionButton); });
    row->addWidget(mActionButton);
    row->addStretch(1);
    column->addLayout(row);
    setCentralWidget(content);
    resize(420, 480);
    setFrameAutosaveName(QStringLiteral("Project"));
}

ProjectWindow* ProjectWindow::newProject()
{
    ProjectWindow* window = ProjectDocument::showUntitled(QVXProjectRootGroupModel::rootGroupModel());
    if (window)
        window->makeFirstResponder(window->mView);
    return window;
}

ProjectWindow* ProjectWindow::openFolder(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return nullptr;
    const QString folderPath = QDir::cleanPath(info.absoluteFilePath());
    auto root = QVXProjectRootGroupModel::rootGroupModel();
    auto folder = QVXProjectFolderModel::projectFolderModelWithPath(folderPath);
    root->addObject(folder);
    ProjectWindow* window = ProjectDocument::showUntitled(root, folderPath);
    if (!window)
        return nullptr;
    window->mView->expand(window->mView->controller()->indexForModel(folder.data()));
    window->makeFirstResponder(window->mView);
    return window;
}

bool ProjectWindow::validateMenuItem(AppKit::ValidatedItem& item)
{
    const QString action = item.action();
    if (action == QLatin1String("undo:") || action == QLatin1String("redo:")) {
        const bool undo = action == QLatin1String("undo:");
        QUndoStack* stack = mRoot->undoStack();
        const bool can = stack && (undo ? stack->canUndo() : stack->canRedo());
        AppKit::NameUndoStep(item, can ? (undo ? stack->undoText() : stack->redoText()) : QString());
        return can;
    }
    if (action == QLatin1String("clear:")) {
        RenamedItem asDelete(item, QStringLiteral("doDelete:"));
        return mView->validateUserInterfaceItem(asDelete);
    }
    return AppKit::Window::validateMenuItem(item);
}

void ProjectWindow::undo(QObject*)
{
    if (QUndoStack* stack = mRoot->undoStack(); stack && stack->canUndo())
        stack->undo();
}

void ProjectWindow::redo(QObject*)
{
    if (QUndoStack* stack = mRoot->undoStack(); stack && stack->canRedo())
        stack->redo();
}

void ProjectWindow::clear(QObject* sender)
{
    mView->doDelete(sender);
}

// --- Menu ----------------------------------------------------------------------------------------

namespace {

// The target of the File menu's project commands.
class ProjectCommands : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void doNewProject(QObject*) { ProjectWindow::newProject(); }
    void doOpenProjectFolder(QObject*)
    {
        auto* panel = new QFileDialog(nullptr, tr("Open Folder as Project"));
        panel->setFileMode(QFileDialog::Directory);
        panel->setOption(QFileDialog::ShowDirsOnly, true);
        AppKit::SetUpFilePanel(*panel);
        panel->setLabelText(QFileDialog::Accept, tr("Open"));
        panel->setAttribute(Qt::WA_DeleteOnClose);
        connect(panel, &QFileDialog::fileSelected, panel, [](const QString& path) {
            if (!ProjectWindow::openFolder(path) && AppKit::App())
                AppKit::App()->beep();
        });
        panel->open();
    }
};

}  // namespace

void InstallProjectMenu(QObject* owner, QMenu* fileMenu)
{
    AppKit::MainMenu& main = AppKit::MainMenu::shared();
    auto* commands = new ProjectCommands(owner);
    fileMenu->addSeparator();
    main.addItem(fileMenu, QObject::tr("New Project"), QStringLiteral("doNewProject:"))->setTarget(commands);
    main.addItem(fileMenu, QObject::tr("Open Folder as Project…"), QStringLiteral("doOpenProjectFolder:"))->setTarget(commands);
    // The project view's own commands, for the project window in front.
    QMenu* project = main.addSubmenu(fileMenu, QObject::tr("Project"));
    main.addItem(project, QObject::tr("New Group"), QStringLiteral("doNewGroup:"));
    main.addItem(project, QObject::tr("New Folder"), QStringLiteral("doNewFolder:"));
    main.addItem(project, QObject::tr("Add Existing Files..."), QStringLiteral("doAddToProject:"));
    // (Show in File Manager stays in the view's own menus: the program's File menu has one.)
    project->addSeparator();
    main.addItem(project, QObject::tr("Rename"), QStringLiteral("doRename:"));
    main.addItem(project, QObject::tr("Delete..."), QStringLiteral("doDelete:"));
}

#include "ProjectWindow.moc"

#include "moc_ProjectWindow.cpp"
