#include "QVXClippingsMenuController.h"

#include "QVXTextView.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/Exceptions.h"
#include "AppKit/Window.h"
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacMemory.h"
#include "CarbonCore/TextEncodings.h"
#include "Foundation/Bundle.h"
#include "Foundation/NotificationCenter.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/SniffTextEncoding.h"
#include "TCLClasses/CDataFile.h"
#include "TCLClasses/CResFile.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <memory>
#include <string_view>

#define kSourcePath "Toolcrate/QVXTextEditor/QVXClippingsMenuController"

namespace {

QVXClippingsMenuController* sInstance = nullptr;

constexpr OSType kClippingType = FOUR_CHAR_CODE("clpt");
constexpr OSType kTextType = FOUR_CHAR_CODE("TEXT");
constexpr OSType kReadOnlyTextType = FOUR_CHAR_CODE("ttro");
constexpr OSType kDragCreator = FOUR_CHAR_CODE("drag");
constexpr OSType kSystemCreator = FOUR_CHAR_CODE("MACS");
constexpr ResType kTextResource = FOUR_CHAR_CODE("TEXT");
constexpr short kClippingResourceID = 256;
constexpr signed char kReadPermission = 1;

QString TextEditorString(const QString& key, const QString& fallback)
{
    const auto bundle = Foundation::Bundle::MainBundle();
    return bundle ? bundle->LocalizedString(key, fallback, QStringLiteral("QVXTextEditor")) : fallback;
}

// The bytes as text in the encoding they show; null when they do not decode.
QString Decode(std::string_view bytes)
{
    if (bytes.empty())
        return QStringLiteral("");
    const TextEncoding encoding = SniffTextEncoding(bytes.data(), bytes.size());
    std::u16string text;
    if (CarbonCore::DecodeText(bytes, encoding, text, true) != noErr)
        return QString();
    return QString::fromStdU16String(text);
}

// The bytes of a handle, which is then released.
std::string TakeBytes(Handle handle)
{
    std::string bytes;
    if (handle && *handle)
        bytes.assign(*handle, std::size_t(GetHandleSize(handle)));
    if (handle)
        DisposeHandle(handle);
    return bytes;
}

}  // namespace

QVXClippingsMenuController::QVXClippingsMenuController(QObject* parent) : QVXFilesMenuController(parent)
{
    if (sInstance != nullptr)
        AppKit::RaiseAssertion(QStringLiteral(kSourcePath), __LINE__, QStringLiteral("sInstance == nil"));
    sInstance = this;
}

QVXClippingsMenuController::~QVXClippingsMenuController()
{
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    if (sInstance == this)
        sInstance = nullptr;
}

QVXClippingsMenuController* QVXClippingsMenuController::controller()
{
    return sInstance;
}

void QVXClippingsMenuController::initWithMenu(QMenu* menu)
{
    auto& center = Foundation::NotificationCenter::defaultCenter();
    center.addObserver(this, QVXTextViewBecameFirstResponder, nullptr, [this](const Foundation::Notification& note) {
        // Only code text views post this, with themselves as the object.
        QPointer<QVXTextView> view(static_cast<QVXTextView*>(const_cast<void*>(note.object)));
        // Once the responder change has settled.
        QTimer::singleShot(10, this, [this, view] { editorBecameKey(view); });
    });
    center.addObserver(this, QVXTextViewResignedFirstResponder, nullptr,
                       [this](const Foundation::Notification&) { editorResignedKey(); });
    QVXFilesMenuController::initWithMenu(menu);
}

QAction* QVXClippingsMenuController::rootItem() const
{
    return rootMenu() ? rootMenu()->menuAction() : nullptr;
}

void QVXClippingsMenuController::editorBecameKey(QPointer<QVXTextView> view)
{
    mEditorIsKey = view && !view->isReadOnly();
    if (QAction* item = rootItem())
        item->setEnabled(true);
    if (rootMenu())
        for (QAction* item : rootMenu()->actions())
            item->setEnabled(true);
}

void QVXClippingsMenuController::editorResignedKey()
{
    mEditorIsKey = false;
    if (QAction* item = rootItem())
        item->setEnabled(false);
}

bool QVXClippingsMenuController::validateMenuItem(AppKit::ValidatedItem& item)
{
    if (item.action() == QLatin1String("doQVXMenuItem:"))
        return mEditorIsKey;
    return true;
}

QString QVXClippingsMenuController::clippingForFile(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const QByteArray encoded = QFile::encodeName(path);
    FSRef ref{};
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(encoded.constData()), &ref, nullptr) != noErr)
        return QString();
    try {
        OSType type = 0, creator = 0;
        GetFileTypeAndCreator(&ref, &type, &creator);
        if (type == kClippingType && (creator == kDragCreator || creator == kSystemCreator)) {
            CResFile file;
            file.Specify(encoded.toStdString(), false);
            file.Open(kReadPermission);
            Handle text = file.RetrieveResource(kTextResource, kClippingResourceID, nullptr, nullptr);
            if (!text)
                return QString();
            return Decode(TakeBytes(text));
        }
        if (type == kTextType || type == kReadOnlyTextType) {
            CDataFile file;
            file.Specify(encoded.toStdString(), false);
            file.Open(kReadPermission);
            return Decode(TakeBytes(file.ReadAll()));
        }
    } catch (long) {
        return QString();
    } catch (const std::exception&) {
        return QString();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return QString();
    return Decode(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

QString QVXClippingsMenuController::toolTipForClipping(QString text)
{
    while (!text.isEmpty()) {
        const QChar last = text.back();
        if (last != u'\r' && last != u'\n' && last != QChar(0x2029) && last != u' ' && last != u'\t')
            break;
        text.chop(1);
    }
    if (text.size() < 151)
        return text;
    return TextEditorString(QStringLiteral("X...Y"), QStringLiteral("%1...%2")).arg(text.left(75), text.right(75));
}

QString QVXClippingsMenuController::toolTipForPath(const QString& path) const
{
    return toolTipForClipping(clippingForFile(path));
}

void QVXClippingsMenuController::doInvoke(QObject* sender)
{
    auto* item = qobject_cast<QAction*>(sender);
    const QString path = item ? pathOfItem(item) : QString();
    AppKit::Application* app = AppKit::App();
    QWidget* window = app ? app->mainWindow() : nullptr;
    QWidget* responder = nullptr;
    if (auto* kitWindow = qobject_cast<AppKit::Window*>(window))
        responder = kitWindow->firstResponder();
    else if (window)
        responder = window->focusWidget();
    auto* view = qobject_cast<QVXTextView*>(responder);
    if (path.isEmpty() || !view) {
        if (app)
            app->beep();
        return;
    }
    const QString text = clippingForFile(path);
    if (!text.isEmpty()) {
        view->insertClipping(text);
        return;
    }
    const QString name = QFileInfo(path).fileName();
    std::unique_ptr<AppKit::Alert> alert(AppKit::Alert::withMessage(
        TextEditorString(QStringLiteral("CannotInsertClipping"), QStringLiteral("The clipping could not be inserted.")),
        TextEditorString(QStringLiteral("OK"), QStringLiteral("OK")), QString(), QString(),
        TextEditorString(QStringLiteral("CannotInsertClippingMessage"),
                         QStringLiteral("The file “%1” holds no text that can be inserted."))
            .arg(name)));
    alert->runModal();
}

#include "moc_QVXClippingsMenuController.cpp"

// The next file of a unity build names its own source path.
#undef kSourcePath
