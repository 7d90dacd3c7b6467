#include "QVXClippingsMenuController.h"

#include "QVXTextView.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/Exceptions.h"
#include "AppKit/Window.h"
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacMemory.h"
#include "CarbonCore/TextEncodings.h"
#include "Files/BundleFiles.h"
#include "Foundation/Bundle.h"
#include "Foundation/NotificationCenter.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/SniffTextEncoding.h"
#include "TCLClasses/CResFile.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include <unistd.h>

#define kSourcePath "Toolcrate/QVXTextEditor/QVXClippingsMenuController"

namespace {

QVXClippingsMenuController* sInstance = nullptr;

constexpr OSType kClippingType = FOUR_CHAR_CODE("clpt");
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

// Clipping files larger than this show only the text of their first bytes as a tool tip.
constexpr qint64 kToolTipBytes = 64 * 1024;

// Up to limit bytes from the start of a regular file (limit < 0: all of it, which is refused
// when larger than any document), by the rule for whole files: anything else (a pipe, a
// device, a socket, a folder) is refused without being waited on.
std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 limit)
{
    const std::string encoded = QFile::encodeName(path).toStdString();
    if (limit < 0) {
        std::string whole;
        if (Files::ReadRegularFile(encoded, Files::BundleFileLimits::kDocument, whole) != noErr)
            return std::nullopt;
        return QByteArray::fromStdString(whole);
    }
    Files::RegularFile file;
    if (Files::OpenRegularFile(encoded, std::numeric_limits<std::uint64_t>::max(), false, file) != noErr)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(qsizetype(std::min<std::uint64_t>(file.size, std::uint64_t(limit))));
    char buffer[64 * 1024];
    while (bytes.size() < limit) {
        const qint64 ask = std::min<qint64>(sizeof buffer, limit - bytes.size());
        const ssize_t got = ::read(file.fd, buffer, std::size_t(ask));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        bytes.append(buffer, qsizetype(got));
    }
    return bytes;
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
        // Once the responder change has settled, unless the view resigned meanwhile.
        const unsigned change = ++mResponderChanges;
        QTimer::singleShot(10, this, [this, view, change] {
            if (change == mResponderChanges)
                editorBecameKey(view);
        });
    });
    center.addObserver(this, QVXTextViewResignedFirstResponder, nullptr, [this](const Foundation::Notification&) {
        ++mResponderChanges;
        editorResignedKey();
    });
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
    return clippingForFile(path, -1);
}

QString QVXClippingsMenuController::clippingForFile(const QString& path, qint64 limit)
{
    if (path.isEmpty())
        return QString();
    // Only regular files hold clippings; looking at the file does not wait on it.
    if (!ReadRegularFile(path, 0))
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
    } catch (long) {
        return QString();
    } catch (const std::exception&) {
        return QString();
    }
    // Text files and anything else: the data fork's bytes.
    const std::optional<QByteArray> bytes = ReadRegularFile(path, limit);
    if (!bytes)
        return QString();
    // A read cut short may end inside a character: the text stops before it.
    const bool cut = limit >= 0 && bytes->size() >= limit;
    for (qsizetype drop = 0; drop <= (cut ? 3 : 0) && drop <= bytes->size(); ++drop) {
        const QString text = Decode(std::string_view(bytes->constData(), std::size_t(bytes->size() - drop)));
        if (!text.isNull())
            return text;
    }
    return QString();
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
    return toolTipForClipping(clippingForFile(path, kToolTipBytes));
}

void QVXClippingsMenuController::doInvoke(QObject* sender)
{
    auto* item = qobject_cast<QAction*>(sender);
    const QString path = item ? pathOfItem(item) : QString();
    AppKit::Application* app = AppKit::App();
    QVXTextView* view = QVXTextView::frontTextView();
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
