#include "QVXTextEditor/QVXClippingsInspectorController.h"

#include "QVXClippingsMenuController.h"
#include "QVXTextView.h"

#include "FolderMenus/QVXFilesOutlineView.h"

#include "AppKit/Application.h"
#include "AppKit/Window.h"
#include "Files/AtomicWrite.h"
#include "Foundation/Bundle.h"
#include "Foundation/NotificationCenter.h"

#include <QBoxLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

void Beep()
{
    if (auto* application = AppKit::App())
        application->beep();
}

// The name a clipping of the text is saved under: its first words, tidied for a file name.
QString ClippingName(const QString& text)
{
    QString name = text.simplified();
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QLatin1Char(':'), QLatin1Char('-'));
    name.remove(QRegularExpression(QStringLiteral("[\\x{0000}-\\x{001F}\\x{2028}\\x{2029}]")));
    if (name.size() > 32) {
        name.truncate(32);
        if (const qsizetype blank = name.lastIndexOf(QLatin1Char(' ')); blank > 8)
            name.truncate(blank);
        name = name.trimmed();
    }
    // No hidden file, and no name the menu would take for a separator.
    while (!name.isEmpty() && (name.front() == QLatin1Char('.') || name.front() == QLatin1Char('-') || name.front().isSpace()))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("New Clipping") : name;
}

}  // namespace

QVXClippingsInspectorController::QVXClippingsInspectorController(QObject* parent)
    : QVXFilesInspectorController(QStringLiteral("QVXClippingsInspector"), QStringLiteral("Clippings"), parent)
{
}

QVXClippingsInspectorController::~QVXClippingsInspectorController()
{
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

QVXFilesMenuController* QVXClippingsInspectorController::menuController() const
{
    return QVXClippingsMenuController::controller();
}

void QVXClippingsInspectorController::addButtons(QBoxLayout* row)
{
    const auto bundle = Foundation::Bundle::MainBundle();
    const QString title = bundle ? bundle->LocalizedString(QStringLiteral("NewClipping"), QStringLiteral("New Clipping"),
                                                           QStringLiteral("QVXTextEditor"))
                                 : QStringLiteral("New Clipping");
    mNewClippingButton = new QPushButton(title, mContentView);
    connect(mNewClippingButton, &QPushButton::clicked, this, [this] { doNewClipping(mNewClippingButton); });
    row->addWidget(mNewClippingButton);
}

void QVXClippingsInspectorController::viewDidLoad()
{
    auto& center = Foundation::NotificationCenter::defaultCenter();
    center.addObserver(this, QVXTextViewBecameFirstResponder, nullptr, [this](const Foundation::Notification& note) {
        // Only code text views post this, with themselves as the object.
        editorViewBecameKey(static_cast<QVXTextView*>(const_cast<void*>(note.object)));
    });
    center.addObserver(this, QVXTextViewResignedFirstResponder, nullptr,
                       [this](const Foundation::Notification&) { editorResignedKey(); });
    if (QVXTextView* view = focusedEditor())
        editorViewBecameKey(view);
    else
        updateInvokeButton();
}

QVXTextView* QVXClippingsInspectorController::focusedEditor() const
{
    return QVXTextView::frontTextView();
}

void QVXClippingsInspectorController::editorViewBecameKey(QVXTextView* view)
{
    mEditorIsKey = view && !view->isReadOnly();
    updateInvokeButton();
}

void QVXClippingsInspectorController::editorResignedKey()
{
    mEditorIsKey = false;
    updateInvokeButton();
}

void QVXClippingsInspectorController::updateInvokeButton()
{
    if (mInvokeButton)
        mInvokeButton->setEnabled(mEditorIsKey && selectedItemIsFile());
}

void QVXClippingsInspectorController::menuViewSelectionChanged()
{
    const bool file = selectedItemIsFile();
    if (mInvokeButton)
        mInvokeButton->setEnabled(file && mEditorIsKey);
    if (mEditButton)
        mEditButton->setEnabled(file);
}

void QVXClippingsInspectorController::doInvoke(QObject* sender)
{
    if (!mEditorIsKey) {
        Beep();
        return;
    }
    QVXFilesInspectorController::doInvoke(sender);
}

QString QVXClippingsInspectorController::writeClipping(const QString& folder, const QString& text)
{
    if (folder.isEmpty() || text.isEmpty() || !QDir().mkpath(folder))
        return {};
    const QString base = ClippingName(text);
    QString path = QDir(folder).filePath(base + QStringLiteral(".txt"));
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n) {
        if (n > 9999)
            return {};
        path = QDir(folder).filePath(QStringLiteral("%1 %2.txt").arg(base).arg(n));
    }
    const QByteArray bytes = text.toUtf8();
    if (Files::WriteFileAtomically(QFile::encodeName(path).toStdString(), std::string_view(bytes.constData(), size_t(bytes.size()))) != 0)
        return {};
    return path;
}

void QVXClippingsInspectorController::doNewClipping(QObject*)
{
    QVXTextView* view = focusedEditor();
    const QString text = view ? view->selectedString() : QString();
    QVXFilesMenuController* controller = menuController();
    if (text.isEmpty() || !controller) {
        Beep();
        return;
    }
    // The user's own Clippings folder: the one under the user's support folder.
    QString folder;
    const QString home = QDir::homePath();
    for (const QString& root : controller->rootFolders())
        if (root.startsWith(home + QLatin1Char('/')))
            folder = root;
    if (folder.isEmpty() && !controller->rootFolders().isEmpty())
        folder = controller->rootFolders().constLast();
    if (writeClipping(folder, text).isEmpty())
        Beep();
}

#include "moc_QVXClippingsInspectorController.cpp"
