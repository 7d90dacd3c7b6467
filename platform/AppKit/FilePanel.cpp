#include "AppKit/FilePanel.h"

#include "Files/FSRef.h"
#include "Processes/LaunchServices.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QMouseEvent>

#include <algorithm>

namespace AppKit {

namespace {

// The icons and kind texts of a panel's file list, told from the items' names: no item is
// opened. Folders are the provider's own (a folder's icon reads nothing of it).
class NameOnlyIconProvider : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override
    {
        if (info.isDir())
            return QFileIconProvider::icon(info);
        const QMimeType type = kindByName(info);
        QIcon themed = QIcon::fromTheme(type.iconName());
        if (themed.isNull())
            themed = QIcon::fromTheme(type.genericIconName());
        return themed.isNull() ? QFileIconProvider::icon(QAbstractFileIconProvider::File) : themed;
    }

    QString type(const QFileInfo& info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::type(info);
        const QMimeType type = kindByName(info);
        return type.comment().isEmpty() ? type.name() : type.comment();
    }

private:
    QMimeType kindByName(const QFileInfo& info) const
    {
        return m_types.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }

    QMimeDatabase m_types;
};

}  // namespace

void SetUpFilePanel(QFileDialog& panel)
{
    // Shared by every panel's list (which asks it from its own thread as well) and never
    // destroyed: a list may outlive the panel that made it by a moment.
    static NameOnlyIconProvider* const provider = new NameOnlyIconProvider;
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setIconProvider(provider);
    panel.setOption(QFileDialog::DontUseCustomDirectoryIcons, true);
}

bool MayReadListedItem(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() || (info.isFile() && info.size() > 0);
}

FilePanel::FilePanel(QWidget* parent, const QString& caption) : QFileDialog(parent, caption)
{
    SetUpFilePanel(*this);
}

void FilePanel::showEvent(QShowEvent* event)
{
    // The list and detail views, made by now: a package activated in them is chosen, not
    // entered.
    for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
        if (view->objectName() != QLatin1String("listView") && view->objectName() != QLatin1String("treeView"))
            continue;
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }
    // Each text typed into the name field selects in the list what it names, the folders
    // passed on the way to the file among them ("/", "/home", ...). The dialog drops the
    // earlier ones again only while the field has the keyboard focus, which it lacks for a
    // moment when the window is deactivated as the completion list takes the keyboard; a
    // folder left selected then is what Return opens, instead of the typed file. Clearing the
    // list before the dialog reads each typed text leaves exactly what that text names.
    auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (!m_fieldWatched && field && list && list->selectionModel()) {
        m_fieldWatched = true;
        connect(field, &QLineEdit::textEdited, this, [this, list](const QString& typed) {
            m_typed = typed;
            if (list->selectionModel())
                list->selectionModel()->clearSelection();
        });
        // Reading a typed text selects in the list what it names; while the field lacks the
        // focus, the dialog then writes the selected item's name over the field, as if it had
        // been clicked in the list. The path typed so far would become a bare name, and the
        // next key would be added to that name ("Disc" after "actions/" giving "actionsDisc").
        // What the user typed stays in the field.
        connect(field, &QLineEdit::textChanged, this, [this, field](const QString& text) {
            if (m_typed.isNull() || text != m_typed)
                return;
            m_typed = QString();
            if (field->text() != text)
                field->setText(text);
        });
        // A folder read while the path was being typed may finish after the panel went into
        // the typed folder; the completion list would then come back for the text typed
        // before, over the new folder, and take the keys meant for the panel. Entering a
        // folder ends the completion of what led there.
        connect(this, &QFileDialog::directoryEntered, this, &FilePanel::endCompletion);
    }
    QFileDialog::showEvent(event);
}

bool FilePanel::isPackage(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    FSRef ref;
    if (bytes.isEmpty() || FSPathMakeRef(reinterpret_cast<const UInt8*>(bytes.constData()), &ref, nullptr) != noErr)
        return false;
    LSItemInfoRecord info;
    return LSCopyItemInfoForRef(&ref, kLSRequestBasicFlagsOnly, &info) == noErr &&
           (info.flags & kLSItemInfoIsPackage);
}

QStringList FilePanel::chosenFiles() const
{
    return m_packages.isEmpty() ? selectedFiles() : m_packages;
}

void FilePanel::accept()
{
    // The panel's own answer goes into any folder among the items; packages are items like
    // files, so a choice of files and packages only is taken as it is.
    const QStringList files = selectedFiles();
    const bool anyPackage = std::any_of(files.begin(), files.end(), [](const QString& file) { return isPackage(file); });
    const bool onlyItems = std::all_of(files.begin(), files.end(), [](const QString& file) {
        const QFileInfo info(file);
        return info.exists() && (!info.isDir() || isPackage(file));
    });
    if (files.isEmpty() || !anyPackage || !onlyItems) {
        QFileDialog::accept();
        // Still open: the typed text named a folder, gone into or the one already shown (which
        // enters nothing), and the field is emptied. Its completion ends here either way.
        if (isVisible())
            endCompletion();
        return;
    }
    choosePackages(files);
}

void FilePanel::done(int result)
{
    if (result == QDialog::Accepted) {
        const QStringList chosen = chosenFiles();
        if (!chosen.isEmpty())
            setDirectory(QFileInfo(chosen.constFirst()).absolutePath());
    }
    QFileDialog::done(result);
}

void FilePanel::endCompletion()
{
    auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QCompleter* completer = field ? field->completer() : nullptr;
    if (!completer)
        return;
    completer->setCompletionPrefix(QString());
    if (completer->popup())
        completer->popup()->hide();
}

void FilePanel::choosePackages(const QStringList& packages)
{
    // A package saved over is replaced as a file is: when the user agrees.
    if (acceptMode() == QFileDialog::AcceptSave && !confirmReplacing(packages.constFirst()))
        return;
    m_packages = packages;
    QDialog::accept();
}

bool FilePanel::confirmReplacing(const QString& path)
{
    if (testOption(QFileDialog::DontConfirmOverwrite))
        return true;
    // The file's name as it is written, whatever it looks like.
    QMessageBox question(QMessageBox::Warning, windowTitle(),
                         tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName()),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setTextFormat(Qt::PlainText);
    question.setDefaultButton(QMessageBox::No);
    return question.exec() == QMessageBox::Yes;
}

QString FilePanel::packageActivatedIn(QObject* watched, QEvent* event) const
{
    QAbstractItemView* view = qobject_cast<QAbstractItemView*>(watched);
    if (!view && watched->parent())
        view = qobject_cast<QAbstractItemView*>(watched->parent());
    if (!view)
        return {};
    QModelIndex index;
    if (event->type() == QEvent::MouseButtonDblClick && watched == view->viewport()) {
        const auto* click = static_cast<QMouseEvent*>(event);
        if (click->button() != Qt::LeftButton)
            return {};
        index = view->indexAt(click->position().toPoint());
    } else if (event->type() == QEvent::KeyPress && watched == view) {
        const auto* press = static_cast<QKeyEvent*>(event);
        if ((press->key() != Qt::Key_Return && press->key() != Qt::Key_Enter) || press->modifiers() != Qt::NoModifier)
            return {};
        index = view->currentIndex();
    } else {
        return {};
    }
    const QString path = index.data(QFileSystemModel::FilePathRole).toString();
    return !path.isEmpty() && isPackage(path) ? path : QString();
}

bool FilePanel::eventFilter(QObject* watched, QEvent* event)
{
    const QString package = packageActivatedIn(watched, event);
    if (package.isEmpty())
        return QFileDialog::eventFilter(watched, event);
    // Chosen directly, whatever the name field holds or whether it has the keyboard focus.
    choosePackages({package});
    return true;
}

}  // namespace AppKit
