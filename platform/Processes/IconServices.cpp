#include "Processes/IconServices.h"

#include "CarbonCore/MacErrors.h"
#include "Foundation/Bundle.h"
#include "Processes/LaunchServices.h"
#include "Processes/LaunchServicesInternal.h"
#include "Processes/ProcessesInternal.h"
#include "Processes/UniformTypes.h"

#include <QAbstractFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QThread>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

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

// Theme icons and Qt's icon provider make pixmaps, which only the thread of a
// QGuiApplication may do.
bool CanUseThemeIcons()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return application && QThread::currentThread() == application->thread();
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

QImage IconRefToImage(IconRef theIconRef, int width, int height)
{
    if (!theIconRef || width < 1 || height < 1 || width > 1024 || height > 1024)
        return QImage();
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QImage source;
    if (!theIconRef->imagePath.isEmpty())
        source = QImage(theIconRef->imagePath);
    if (source.isNull() && theIconRef->imagePath.isEmpty())
        source = ThemeImage(*theIconRef, width, height);
    if (source.isNull()) {
        DrawQuestionMark(image);
        return image;
    }
    const QImage scaled = source.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&image);
    painter.drawImage(QPointF((width - scaled.width()) / 2.0, (height - scaled.height()) / 2.0), scaled);
    return image;
}
