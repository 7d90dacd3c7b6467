#include "Application/ScriptRecovery.h"

#include "Application/MainController.h"
#include "ScriptDocument/ScriptDocumentBase.h"

#include "storage/CSEScriptBundle.h"
#include "storage/CSEScriptFile.h"
#include "storage/ScriptFileKind.h"

#include "MacToolboxLib/CFileSpec.h"
#include "PellamKit/Application/PellamApplication.h"
#include "TCLClasses/CResFile.h"

#include "AppKit/FilePanel.h"
#include "Files/Aliases.h"
#include "Files/Files.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>

namespace {

// The item an alias file (or a chain of them) leads to.
bool ResolvedItem(const QString& path, FSRef& item)
{
    const QByteArray bytes = QFile::encodeName(path);
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(bytes.constData()), &item, nullptr) != noErr)
        return false;
    Boolean isFolder = false;
    Boolean wasAlias = false;
    return FSResolveAliasFileWithMountFlags(&item, true, &isFolder, &wasAlias, kResolveAliasFileNoUI) == noErr;
}

QString ResourceForkText(const FSRef& item)
{
    CResFile resources;
    resources.Specify(CFileSpec(item), false);
    if (!resources.HasResFork())
        return {};
    resources.Open(fsRdPerm);
    struct Closer {
        CResFile& file;
        ~Closer() { file.Close(); }
    } closer{resources};
    return ReadRecoveredText(resources);
}

}  // namespace

QString RecoveredScriptText(const QString& path)
{
    try {
        FSRef item;
        if (!ResolvedItem(path, item))
            return {};
        switch (GetScriptFileKind(item)) {
        case kTextScript:
        case kDataForkScript:
        case kResourceForkScript:
        case kCarbonApplet:
        case kClassicApplet:
            return ResourceForkText(item);
        case kScriptBundle:
        case kBundleApplet:
            return ReadPackageRecoveredSource(QString::fromStdString(CFileSpec(item).GetPath()));
        case kNotAScript:
            // A compiled script damaged past knowing (its data cut short, its trailer lost)
            // is no script any more; the source saved beside it is what recovery is for.
            return CFileSpec(item).IsFolder() ? QString() : ResourceForkText(item);
        default:
            return {};
        }
    } catch (...) {
        // A damaged file yields nothing.
        return {};
    }
}

bool RecoveryPanelShows(const QString& path)
{
    if (path.isEmpty())
        return true;
    // Only what can be read without waiting is looked into (MayReadListedItem).
    if (!AppKit::MayReadListedItem(path))
        return false;
    try {
        FSRef item;
        if (!ResolvedItem(path, item))
            return false;
        switch (GetScriptFileKind(item)) {
        case kDataForkScript:
        case kResourceForkScript:
        case kCarbonApplet:
        case kClassicApplet:
        case kScriptBundle:
        case kBundleApplet:
            return !RecoveredScriptText(path).isEmpty();
        case kOldDebuggerScript:
            return false;
        default:
            // Folders, to move through. A plain text script carries no saved source; a file
            // that reads as text or as no script and does carry it is a compiled script whose
            // data was damaged (cut short, its trailer lost).
            if (QFileInfo(QString::fromStdString(CFileSpec(item).GetPath())).isDir())
                return true;
            return !RecoveredScriptText(path).isEmpty();
        }
    } catch (...) {
        return false;
    }
}

bool RecoveryPanelFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (!files)
        return true;
    const QModelIndex index = files->index(sourceRow, 0, sourceParent);
    const QString path = files->filePath(index);
    // The way down to the folder shown stays.
    if (files->isDir(index) && !path.endsWith(QStringLiteral(".scptd")) && !path.endsWith(QStringLiteral(".app")))
        return true;
    return RecoveryPanelShows(path);
}

namespace {

// A folder that is one script item: a script bundle or a bundle applet.
bool IsScriptPackage(const QString& path)
{
    try {
        FSRef item;
        if (!ResolvedItem(path, item))
            return false;
        const ScriptFileKind kind = GetScriptFileKind(item);
        return kind == kScriptBundle || kind == kBundleApplet;
    } catch (...) {
        return false;
    }
}

}  // namespace

void RecoveryPanel::accept()
{
    // Only when every chosen item exists and a package is among them; everything else (a
    // plain folder to open, a missing name) is the panel's own business.
    const QStringList files = selectedFiles();
    bool package = false;
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (!info.exists() || (info.isDir() && !IsScriptPackage(file)))
            return QFileDialog::accept();
        package = package || info.isDir();
    }
    if (!package)
        return QFileDialog::accept();
    QDialog::accept();
}

bool MainController::panelShouldShowFilename(QObject* panel, const QString& path) const
{
    if (panel && panel != mRecoverPanel)
        return PellamMainController::panelShouldShowFilename(panel, path);
    if (path.isEmpty() || !panel)
        return true;
    return RecoveryPanelShows(path);
}

void MainController::doRecoverScript(QObject*)
{
    RecoveryPanel panel;
    panel.setObjectName(QStringLiteral("RecoverPanel"));
    AppKit::SetUpFilePanel(panel);
    panel.setFileMode(QFileDialog::ExistingFiles);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setWindowTitle(PellamLocalizedString(QStringLiteral("RecoverScript"), QStringLiteral("Application"),
                                              tr("Recover Script")));
    panel.setLabelText(QFileDialog::Accept, PellamLocalizedString(QStringLiteral("Recover"), QStringLiteral("Application"),
                                                                 tr("Recover")));
    panel.setProxyModel(new RecoveryPanelFilter(&panel));
    mRecoverPanel = &panel;
    const bool confirmed = panel.exec() == QDialog::Accepted;
    mRecoverPanel = nullptr;
    if (!confirmed)
        return;
    for (const QString& path : panel.selectedFiles()) {
        const QString text = RecoveredScriptText(path);
        if (text.isEmpty())
            continue;
        ScriptDocumentBase* document = createNewScript();
        if (!document)
            continue;
        document->setSourceString(text);
        document->makeKeyAndOrderFront();
        document->makeDirty();
    }
}

#include "moc_ScriptRecovery.cpp"
