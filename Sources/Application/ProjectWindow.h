#pragma once
// Project windows: a project tree in an outline (QVXProjectView) in a window of its own, with
// the action button under it. A project starts empty (the user adds groups, folders and
// files), from a folder on disk, or from a project file; each window shows a ProjectDocument,
// which saves it. The nodes that can be opened open in the program when they are scripts,
// else in the application the desktop chooses. The File menu gets "New Project" and "Open
// Folder as Project…", and a Project submenu with the view's commands.
#include "QVXProjectEditor/QVXProjectModels.h"

#include "AppKit/Window.h"

class QMenu;
class QToolButton;
class QVXProjectView;

class ProjectWindow : public AppKit::Window {
    Q_OBJECT
public:
    // The window deletes itself when it closes; its document titles it.
    explicit ProjectWindow(QSharedPointer<QVXProjectRootGroupModel> root);

    // A new empty untitled project, shown.
    static ProjectWindow* newProject();
    // An untitled project holding the folder at `path` (opened a level), shown; null when the
    // path is not a folder.
    static ProjectWindow* openFolder(const QString& path);

    QVXProjectView* projectView() const { return mView; }
    QToolButton* actionButton() const { return mActionButton; }

    bool validateMenuItem(AppKit::ValidatedItem& item) override;

public slots:
    // Undo and redo of group edits, from the project's undo stack.
    void undo(QObject* sender = nullptr);
    void redo(QObject* sender = nullptr);
    // Edit ▸ Delete: the view's delete.
    void clear(QObject* sender = nullptr);

private:
    QSharedPointer<QVXProjectRootGroupModel> mRoot;
    QVXProjectView* mView = nullptr;
    QToolButton* mActionButton = nullptr;
};

// Adds the project commands to the File menu; their target lives as long as `owner`.
void InstallProjectMenu(QObject* owner, QMenu* fileMenu);
