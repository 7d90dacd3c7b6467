#include "Processes/IconServices.h"

#include "CarbonCore/MacErrors.h"
#include "Foundation/Bundle.h"
#include "Foundation/MainThread.h"
#include "Processes/LaunchServices.h"
#include "Processes/LaunchServicesInternal.h"
#include "Processes/ProcessesInternal.h"
#include "Processes/UniformTypes.h"

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// One icon: an image file of its own, or a name in the desktop's icon theme (with a more
// generic name and a kind of Qt's file icon provider to fall back on), or the question mark.
struct OpaqueIconRef {
    QString imagePath;
    QString themeName;
    QString genericThemeName;
    int providerType = -1;  // QAbstractFileIconProvider::IconType, or -1
    std::atomic<int> useCount{1};
};

namespace {

constexpr OSType kApplicationType = 0x4150504C;  // 'APPL'
constexpr OSType kFolderType = 0x666F6C64;       // 'fold'
constexpr OSType kUnknownCode = 0x3F3F3F3F;      // '????'

// References live for the whole process and are shared by everyone who asks for the same
// icon, so they can serve as keys.
IconRef Intern(const QString& key, const OpaqueIconRef& description)
{
    static std::mutex mutex;
    static std::map<QString, std::unique_ptr<OpaqueIconRef>> icons;
    std::lock_guard lock(mutex);
    auto& slot = icons[key];
    if (!slot) {
        slot = std::make_unique<OpaqueIconRef>();
        slot->imagePath = description.imagePath;
        slot->themeName = description.themeName;
        slot->genericThemeName = description.genericThemeName;
        slot->providerType = description.providerType;
    }
    return slot.get();
}

IconRef QuestionMark()
{
    return Intern(QStringLiteral("system:ques"), {});
}

IconRef GenericFolder()
{
    OpaqueIconRef description;
    description.themeName = QStringLiteral("folder");
    description.providerType = QAbstractFileIconProvider::Folder;
    return Intern(QStringLiteral("theme:folder"), description);
}

IconRef GenericApplication()
{
    OpaqueIconRef description;
    description.themeName = QStringLiteral("application-x-executable");
    description.providerType = QAbstractFileIconProvider::File;
    return Intern(QStringLiteral("theme:application-x-executable"), description);
}

IconRef GenericDocument()
{
    OpaqueIconRef description;
    description.themeName = QStringLiteral("text-x-generic");
    description.genericThemeName = QStringLiteral("application-x-generic");
    description.providerType = QAbstractFileIconProvider::File;
    return Intern(QStringLiteral("theme:text-x-generic"), description);
}

// The icon of an application bundle: its "CFBundleIconFile" image, else the generic one.
IconRef ApplicationIcon(const QString& bundlePath)
{
    const auto bundle = Foundation::Bundle::BundleWithPath(bundlePath);
    const QString iconFile = bundle ? bundle->InfoString(QStringLiteral("CFBundleIconFile")) : QString();
    const QString imagePath = iconFile.isEmpty() ? QString() : bundle->PathForImageResource(iconFile);
    if (imagePath.isEmpty())
        return GenericApplication();
    OpaqueIconRef description;
    description.imagePath = imagePath;
    return Intern(QStringLiteral("file:") + imagePath, description);
}

// The icon of a kind of item, through the MIME type the desktop's theme knows it by.
IconRef ContentTypeIcon(const QString& contentType)
{
    if (UTTypeConformsTo(contentType, kUTTypeFolder) || UTTypeEqual(contentType, kUTTypeDirectory))
        return GenericFolder();
    if (UTTypeConformsTo(contentType, kUTTypeApplication))
        return GenericApplication();
    const QString mimeName = UTTypeCopyPreferredTagWithClass(contentType, kUTTagClassMIMEType);
    const QMimeType mime = QMimeDatabase().mimeTypeForName(mimeName);
    if (mimeName.isEmpty() || !mime.isValid() || mime.isDefault())
        return UTTypeConformsTo(contentType, kUTTypePackage) ? GenericFolder() : GenericDocument();
    OpaqueIconRef description;
    description.themeName = mime.iconName();
    description.genericThemeName = mime.genericIconName();
    description.providerType = QAbstractFileIconProvider::File;
    return Intern(QStringLiteral("mime:") + mime.name(), description);
}

IconRef KindIcon(OSType creator, OSType type)
{
    if (type == kApplicationType) {
        FSRef application;
        if (creator != 0 && creator != kUnknownCode
            && LSFindApplicationForInfo(creator, QString(), QString(), &application, nullptr) == noErr)
            return ApplicationIcon(Processes::Internal::PathOfRef(&application));
        return GenericApplication();
    }
    if (type == kFolderType)
        return GenericFolder();
    if (type == 0 || type == kUnknownCode)
        return GenericDocument();
    const QString contentType =
        UTTypeCreatePreferredIdentifierForTag(kUTTagClassOSType, UTCreateStringForOSType(type));
    return contentType.startsWith(QLatin1String("dyn.")) ? GenericDocument() : ContentTypeIcon(contentType);
}

// --- The desktop's icon themes, read from their folders ---------------------------------
// Qt's theme icons make pixmaps, which only the GUI thread may do, and Qt names no theme
// outside a desktop session. So the themes' own image files are looked up here, the same way
// on every thread: the theme Qt names (else the default desktop theme) and the themes it
// inherits from, ending with "hicolor", each in the icon folders of the user and of the system.

struct ThemeFolder {
    int size;      // the pixel size its images are drawn at
    QString path;  // a folder of images (one context of one size of one theme)
};

QStringList IconBaseFolders()
{
    QStringList bases;
    const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    if (!home.isEmpty())
        bases << home + QStringLiteral("/.icons");
    QString dataHome = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    if (dataHome.isEmpty() && !home.isEmpty())
        dataHome = home + QStringLiteral("/.local/share");
    if (!dataHome.isEmpty())
        bases << dataHome + QStringLiteral("/icons");
    QString dataDirs = QString::fromLocal8Bit(qgetenv("XDG_DATA_DIRS"));
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        bases << dir + QStringLiteral("/icons");
    return bases;
}

// "16x16" gives 16; scaled ("16x16@2"), scalable and other folders give 0.
int FolderPixelSize(const QString& name)
{
    const qsizetype cross = name.indexOf(QLatin1Char('x'));
    if (cross <= 0)
        return 0;
    bool wideOk = false, highOk = false;
    const int wide = name.left(cross).toInt(&wideOk);
    const int high = name.mid(cross + 1).toInt(&highOk);
    return wideOk && highOk && wide == high && wide > 0 ? wide : 0;
}

// The names of the themes to search, in order: `first`, the themes it inherits from, then the
// fallback theme.
QStringList ThemeChain(const QString& first, const QStringList& bases)
{
    QStringList chain;
    QStringList pending{first};
    while (!pending.isEmpty() && chain.size() < 16) {
        const QString theme = pending.takeFirst();
        if (theme.isEmpty() || chain.contains(theme) || theme.contains(QLatin1Char('/')))
            continue;
        chain << theme;
        for (const QString& base : bases) {
            QFile index(base + QLatin1Char('/') + theme + QStringLiteral("/index.theme"));
            if (!index.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            for (QByteArray line = index.readLine(64 * 1024); !line.isEmpty(); line = index.readLine(64 * 1024)) {
                const QString text = QString::fromUtf8(line).trimmed();
                if (text.startsWith(QLatin1String("Inherits="))) {
                    for (const QString& parent : text.mid(9).split(QLatin1Char(','), Qt::SkipEmptyParts))
                        pending << parent.trimmed();
                    break;
                }
            }
            break;
        }
    }
    if (!chain.contains(QLatin1String("hicolor")))
        chain << QStringLiteral("hicolor");
    return chain;
}

// Every folder of images of the themes, per theme in chain order; read once.
const std::vector<std::vector<ThemeFolder>>& ThemeFolders()
{
    static std::once_flag once;
    static std::vector<std::vector<ThemeFolder>> folders;
    std::call_once(once, [] {
        const QStringList bases = IconBaseFolders();
        QString named;
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && Foundation::IsMainThread())
            named = QIcon::themeName();
        // Outside a desktop session Qt names only "hicolor", its own last resort, which holds
        // no generic icons: the default desktop theme stands in for it then.
        if (named == QLatin1String("hicolor"))
            named.clear();
        for (const QString& theme : ThemeChain(named.isEmpty() ? QStringLiteral("Adwaita") : named, bases)) {
            std::vector<ThemeFolder> own;
            for (const QString& base : bases) {
                const QDir themeDir(base + QLatin1Char('/') + theme);
                for (const QString& sizeName : themeDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                    const int size = FolderPixelSize(sizeName);
                    if (size == 0)
                        continue;
                    const QDir sizeDir(themeDir.filePath(sizeName));
                    for (const QString& context : sizeDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                        own.push_back({size, sizeDir.filePath(context)});
                }
            }
            folders.push_back(std::move(own));
        }
    });
    return folders;
}

// The image file of the named icon best suited to `pixels`: in the first theme that has it,
// the exact size, else the smallest larger one, else the largest.
QString ThemeImageFile(const QString& name, int pixels)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return QString();
    const QString fileName = name + QStringLiteral(".png");
    // Lower is better: the exact size, then larger ones from the smallest, then smaller ones
    // from the largest.
    const auto rank = [pixels](int size) {
        if (size == pixels)
            return std::pair{0, 0};
        return size > pixels ? std::pair{1, size} : std::pair{2, -size};
    };
    for (const std::vector<ThemeFolder>& theme : ThemeFolders()) {
        const ThemeFolder* best = nullptr;
        for (const ThemeFolder& folder : theme) {
            if ((!best || rank(folder.size) < rank(best->size))
                && QFileInfo::exists(folder.path + QLatin1Char('/') + fileName))
                best = &folder;
        }
        if (best)
            return best->path + QLatin1Char('/') + fileName;
    }
    return QString();
}

// The icon's image from the theme folders; null when no theme has it.
QImage ThemeFileImage(const OpaqueIconRef& icon, int width, int height)
{
    const int pixels = qMax(width, height);
    for (const QString& name : {icon.themeName, icon.genericThemeName}) {
        const QString file = ThemeImageFile(name, pixels);
        if (!file.isEmpty()) {
            const QImage image(file);
            if (!image.isNull())
                return image;
        }
    }
    return QImage();
}

// Qt's theme icons and icon provider make pixmaps, which only the thread of a
// QGuiApplication may do.
bool CanUseThemeIcons()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && Foundation::IsMainThread();
}

QImage ThemeImage(const OpaqueIconRef& icon, int width, int height)
{
    if (!CanUseThemeIcons())
        return QImage();
    QIcon themed;
    if (!icon.themeName.isEmpty())
        themed = QIcon::fromTheme(icon.themeName);
    if (themed.isNull() && !icon.genericThemeName.isEmpty())
        themed = QIcon::fromTheme(icon.genericThemeName);
    if (themed.isNull() && icon.providerType >= 0) {
        QAbstractFileIconProvider provider;
        themed = provider.icon(QAbstractFileIconProvider::IconType(icon.providerType));
    }
    if (themed.isNull())
        return QImage();
    return themed.pixmap(QSize(width, height)).toImage();
}

// A circle with a question mark, drawn without fonts so it works everywhere.
void DrawQuestionMark(QImage& image)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(image.width(), image.height());
    const QRectF square((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    const qreal border = qMax<qreal>(1.0, side / 16);
    painter.setPen(QPen(QColor(96, 96, 96), border));
    painter.setBrush(QColor(236, 236, 236));
    painter.drawEllipse(square.adjusted(border, border, -border, -border));

    const QPointF center = square.center();
    const QRectF hook(center.x() - side * 0.16, square.top() + side * 0.2, side * 0.32, side * 0.3);
    QPainterPath mark;
    mark.arcMoveTo(hook, 160);
    mark.arcTo(hook, 160, -250);
    mark.lineTo(center.x(), square.top() + side * 0.64);
    painter.setPen(QPen(QColor(40, 40, 40), qMax<qreal>(1.5, side / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(mark);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 40, 40));
    const qreal dot = qMax<qreal>(0.8, side / 14);
    painter.drawEllipse(QPointF(center.x(), square.top() + side * 0.8), dot, dot);
}

}  // namespace

OSErr GetIconRefFromFileInfo(const FSRef* inRef, UniCharCount inFileNameLength, const UniChar* inFileName,
                             FSCatalogInfoBitmap inWhichInfo, const FSCatalogInfo* inCatalogInfo,
                             IconServicesUsageFlags inUsageFlags, IconRef* outIconRef, SInt16* outLabel)
{
    // The name and catalog information are only a shortcut; everything is read here.
    (void)inFileNameLength;
    (void)inFileName;
    (void)inWhichInfo;
    (void)inCatalogInfo;
    (void)inUsageFlags;
    if (!inRef || !outIconRef)
        return paramErr;
    const QString path = Processes::Internal::PathOfRef(inRef);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return fnfErr;
    if (outLabel)
        *outLabel = 0;
    if (Processes::Internal::IsApplicationBundle(path)) {
        *outIconRef = ApplicationIcon(path);
        return noErr;
    }
    LSItemInfoRecord info;
    if (LSCopyItemInfoForRef(inRef, kLSRequestTypeCreator, &info) == noErr && !(info.flags & kLSItemInfoIsContainer)
        && info.filetype == kApplicationType) {
        *outIconRef = KindIcon(info.creator, info.filetype);
        return noErr;
    }
    *outIconRef = ContentTypeIcon(Processes::Internal::ContentTypeOfPath(path));
    return noErr;
}

OSErr GetIconRef(SInt16 vRefNum, OSType creator, OSType iconType, IconRef* theIconRef)
{
    (void)vRefNum;  // one set of icons for the whole machine
    if (!theIconRef)
        return paramErr;
    if (creator == kSystemIconsCreator) {
        switch (iconType) {
        case kQuestionMarkIcon: *theIconRef = QuestionMark(); return noErr;
        case kGenericFolderIcon: *theIconRef = GenericFolder(); return noErr;
        case kGenericApplicationIcon: *theIconRef = GenericApplication(); return noErr;
        case kGenericDocumentIcon: *theIconRef = GenericDocument(); return noErr;
        default: break;
        }
    }
    *theIconRef = KindIcon(creator, iconType);
    return noErr;
}

OSErr AcquireIconRef(IconRef theIconRef)
{
    if (!theIconRef)
        return paramErr;
    theIconRef->useCount.fetch_add(1);
    return noErr;
}

OSErr ReleaseIconRef(IconRef theIconRef)
{
    if (!theIconRef)
        return paramErr;
    // The count never drops below one: the reference is kept for the life of the process.
    int count = theIconRef->useCount.load();
    while (count > 1 && !theIconRef->useCount.compare_exchange_weak(count, count - 1)) {
    }
    return noErr;
}

QImage IconRefToImage(IconRef theIconRef, int width, int height, bool* isFinal)
{
    if (isFinal)
        *isFinal = true;
    if (!theIconRef || width < 1 || height < 1 || width > 1024 || height > 1024)
        return QImage();
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QImage source;
    if (!theIconRef->imagePath.isEmpty())
        source = QImage(theIconRef->imagePath);
    if (source.isNull() && theIconRef->imagePath.isEmpty())
        source = ThemeFileImage(*theIconRef, width, height);
    if (source.isNull() && theIconRef->imagePath.isEmpty()) {
        // What only the GUI thread can draw: elsewhere the question mark stands in for now.
        const bool themed = !theIconRef->themeName.isEmpty() || !theIconRef->genericThemeName.isEmpty()
            || theIconRef->providerType >= 0;
        if (CanUseThemeIcons())
            source = ThemeImage(*theIconRef, width, height);
        else if (themed && isFinal && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            *isFinal = false;
    }
    if (source.isNull()) {
        DrawQuestionMark(image);
        return image;
    }
    const QImage scaled = source.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&image);
    painter.drawImage(QPointF((width - scaled.width()) / 2.0, (height - scaled.height()) / 2.0), scaled);
    return image;
}
