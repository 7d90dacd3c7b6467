#pragma once
// A project as a document: the tree of a project window, kept in a file as the keyed form of
// its nodes (a property list, QVXProjectArchive) with the extension "tlproject". File ▸ Save
// and Save As… write it, File ▸ Open… reads it into a project window, and closing a changed
// project asks to save it, as for any document.
//
// The project is changed when the form its tree would be saved in differs from the one last
// read or saved: undoing back to the saved tree leaves it unchanged, and a folder whose
// contents change on disk changes nothing (its items are not saved). Revert to Saved is off:
// the window keeps the tree it was made with.
#include "QVXProjectEditor/QVXProjectModels.h"

#include "AppKit/Document.h"

#include <QVariant>

class ProjectWindow;

class ProjectDocument : public AppKit::Document {
    Q_OBJECT
public:
    // The document type of projects, as the program's Info.plist declares it.
    static const QString kProjectType;

    ProjectDocument();

    // An untitled project holding `root`, added to the open documents and shown in its window.
    // `folderPath` names the folder a project opened from a folder shows (its name is the
    // project's until it is saved); empty for a new project.
    static ProjectWindow* showUntitled(QSharedPointer<QVXProjectRootGroupModel> root, const QString& folderPath = {});

    QVXProjectRootGroupModel* rootModel() const { return mRoot.data(); }
    ProjectWindow* projectWindow() const;

    QString displayName() const override;
    bool isDocumentEdited() const override;
    bool readFromData(const QByteArray& data, const QString& type, QString* error) override;
    QByteArray dataOfType(const QString& type, QString* error) override;
    bool writeToURL(const QUrl& url, const QString& type, AppKit::SaveOperation operation, QString* error) override;
    bool readAutosavedContents(const QUrl& autosaved, const QString& type, QString* error) override;
    QStringList writableTypes() const override;
    QString fileNameExtensionForType(const QString& type) const override;
    void makeWindowControllers() override;
    bool validateUserInterfaceItem(AppKit::ValidatedItem& item) override;

private:
    void setRoot(QSharedPointer<QVXProjectRootGroupModel> root);
    // After a change to the tree: the window's edited mark follows.
    void scheduleEditedCheck();
    void updateEditedState();
    void showFolderPath();

    QSharedPointer<QVXProjectRootGroupModel> mRoot;
    // The form last read or saved; invalid when the project differs from every file.
    QVariant mSavedForm;
    // The form the last write produced.
    QVariant mWrittenForm;
    QString mFolderPath;
    bool mShownEdited = false;
    bool mCheckPending = false;
};

// Makes File ▸ Open… read projects as ProjectDocument.
void RegisterProjectDocumentClass();
