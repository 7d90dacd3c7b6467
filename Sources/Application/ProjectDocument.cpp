#include "Application/ProjectDocument.h"

#include "Application/ProjectWindow.h"

#include "QVXProjectEditor/QVXProjectArchive.h"
#include "QVXProjectEditor/QVXProjectTreeController.h"
#include "QVXProjectEditor/QVXProjectView.h"

#include "AppKit/DocumentController.h"
#include "AppKit/WindowController.h"

#include <QFileInfo>
#include <QTimer>
#include <QUndoStack>

const QString ProjectDocument::kProjectType = QStringLiteral("Project");

ProjectDocument::ProjectDocument()
{
    setFileType(kProjectType);
    setRoot(QVXProjectRootGroupModel::rootGroupModel());
}

ProjectWindow* ProjectDocument::showUntitled(QSharedPointer<QVXProjectRootGroupModel> root, const QString& folderPath)
{
    auto* document = new ProjectDocument;
    document->setRoot(std::move(root));
    document->mFolderPath = folderPath;
    if (AppKit::DocumentController* documents = AppKit::DocumentController::shared())
        documents->addDocument(document);
    document->makeWindowControllers();
    document->showWindows();
    return document->projectWindow();
}

void ProjectDocument::setRoot(QSharedPointer<QVXProjectRootGroupModel> root)
{
    if (mRoot)
        mRoot->disconnect(this);
    mRoot = std::move(root);
    mSavedForm = QVXProjectArchive::archivedRoot(mRoot.data());
    mShownEdited = false;
    // Every change of a group's list below the root is announced at the root; renames of
    // groups go through the undo stack, renames of files on disk reach the view's rows.
    connect(mRoot.data(), &QVXProjectAbstractModel::flattenChanged, this, &ProjectDocument::scheduleEditedCheck);
    if (QUndoStack* stack = mRoot->undoStack())
        connect(stack, &QUndoStack::indexChanged, this, &ProjectDocument::scheduleEditedCheck);
}

ProjectWindow* ProjectDocument::projectWindow() const
{
    for (AppKit::WindowController* controller : windowControllers())
        if (auto* window = qobject_cast<ProjectWindow*>(controller->isWindowLoaded() ? controller->window() : nullptr))
            return window;
    return nullptr;
}

QString ProjectDocument::displayName() const
{
    if (!fileURL().isEmpty())
        return AppKit::Document::displayName();
    if (!mFolderPath.isEmpty())
        return QFileInfo(mFolderPath).fileName().isEmpty() ? mFolderPath : QFileInfo(mFolderPath).fileName();
    return untitledNumber() <= 1 ? tr("Untitled Project") : tr("Untitled Project %1").arg(untitledNumber());
}

bool ProjectDocument::isDocumentEdited() const
{
    return !mSavedForm.isValid() || QVXProjectArchive::archivedRoot(mRoot.data()) != mSavedForm;
}

bool ProjectDocument::readFromData(const QByteArray& data, const QString&, QString* error)
{
    auto root = QVXProjectArchive::rootFromData(data, error);
    if (!root)
        return false;
    setRoot(root);
    return true;
}

QByteArray ProjectDocument::dataOfType(const QString&, QString* error)
{
    QString reason;
    const QByteArray data = QVXProjectArchive::dataOfRoot(mRoot.data(), &reason);
    if (data.isEmpty()) {
        if (error)
            *error = reason;
        return {};
    }
    mWrittenForm = QVXProjectArchive::archivedRoot(mRoot.data());
    return data;
}

bool ProjectDocument::writeToURL(const QUrl& url, const QString& type, AppKit::SaveOperation operation, QString* error)
{
    // The kit writes a new file beside the old one and moves it into place only once it is whole.
    if (!AppKit::Document::writeToURL(url, type, operation, error))
        return false;
    if (operation == AppKit::SaveOperation::Save || operation == AppKit::SaveOperation::SaveAs) {
        mSavedForm = mWrittenForm;
        mShownEdited = false;
    }
    return true;
}

bool ProjectDocument::readAutosavedContents(const QUrl& autosaved, const QString& type, QString* error)
{
    if (!AppKit::Document::readAutosavedContents(autosaved, type, error))
        return false;
    // The changes autosaved are in no file of the user's.
    mSavedForm = QVariant();
    mShownEdited = true;
    return true;
}

QStringList ProjectDocument::writableTypes() const
{
    return {kProjectType};
}

QString ProjectDocument::fileNameExtensionForType(const QString&) const
{
    return QVXProjectArchive::kProjectFileExtension;
}

void ProjectDocument::makeWindowControllers()
{
    auto* window = new ProjectWindow(mRoot);
    auto* controller = new AppKit::WindowController(window);
    controller->setShouldCloseDocument(true);
    addWindowController(controller);
    showFolderPath();
    QAbstractItemModel* rows = window->projectView()->controller();
    connect(rows, &QAbstractItemModel::dataChanged, this, &ProjectDocument::scheduleEditedCheck);
    connect(rows, &QAbstractItemModel::rowsInserted, this, &ProjectDocument::scheduleEditedCheck);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, &ProjectDocument::scheduleEditedCheck);
    connect(rows, &QAbstractItemModel::rowsMoved, this, &ProjectDocument::scheduleEditedCheck);
    connect(rows, &QAbstractItemModel::modelReset, this, &ProjectDocument::scheduleEditedCheck);
    connect(this, &AppKit::Document::fileURLChanged, this, &ProjectDocument::showFolderPath);
    connect(this, &AppKit::Document::changeCountChanged, this, &ProjectDocument::showFolderPath);
}

bool ProjectDocument::validateUserInterfaceItem(AppKit::ValidatedItem& item)
{
    if (item.action() == QLatin1String("revertDocumentToSaved:"))
        return false;
    return AppKit::Document::validateUserInterfaceItem(item);
}

void ProjectDocument::scheduleEditedCheck()
{
    if (mCheckPending)
        return;
    mCheckPending = true;
    QTimer::singleShot(0, this, [this] {
        mCheckPending = false;
        updateEditedState();
    });
}

void ProjectDocument::updateEditedState()
{
    const bool edited = isDocumentEdited();
    if (edited == mShownEdited)
        return;
    mShownEdited = edited;
    updateChangeCount(edited ? ChangeDone : ChangeCleared);
}

void ProjectDocument::showFolderPath()
{
    // The window of a project opened from a folder names the folder until the project has a file.
    if (ProjectWindow* window = projectWindow(); window && fileURL().isEmpty() && !mFolderPath.isEmpty())
        window->setWindowFilePath(mFolderPath);
}

void RegisterProjectDocumentClass()
{
    AppKit::DocumentController::registerDocumentClass(QStringLiteral("ProjectDocument"), [] { return new ProjectDocument; });
}

#include "moc_ProjectDocument.cpp"
