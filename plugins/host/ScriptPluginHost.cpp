// script-plugin-host: loads the program's preview generator and metadata importer bundles the
// way the desktop platform's services do, and runs them for one file:
//
//     script-plugin-host [--plugins DIR] preview FILE [OUT]
//         the preview's bytes into OUT (standard output without OUT); with OUT, the content
//         type of the preview on standard output (nothing when no preview was made)
//     script-plugin-host [--plugins DIR] thumbnail -s SIZE IN OUT
//         a PNG thumbnail of SIZE pixels showing the preview's text (the freedesktop
//         thumbnailer command line)
//     script-plugin-host [--plugins DIR] metadata FILE
//         the importer's attributes as an XML property list; exit status 0 when the importer
//         answered true, 1 when it answered false
//
// The bundles are looked for in the program's Contents/Library (QuickLook and Spotlight) or in
// DIR; the one whose plug-in type matches and that claims the file's content type is loaded.
// Exit status 2 means the command line was wrong or no plug-in could be loaded.

#include "CocoaAdditions/QVXURLAdditions.h"
#include "Foundation/Bundle.h"
#include "Foundation/PropertyList.h"
#include "Foundation/RTFReader.h"
#include "PlugIn/MetadataImporter.h"
#include "PlugIn/QuickLook.h"
#include "Processes/UniformTypes.h"
#include "common/PluginFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <cstdio>
#include <dlfcn.h>
#include <optional>

namespace {

int Fail(const QString& message)
{
    std::fprintf(stderr, "script-plugin-host: %s\n", qPrintable(message));
    return 2;
}

struct LoadedPlugIn {
    void* module = nullptr;
    void* instance = nullptr;  // the instance's interface pointer, after the query
};

// The bundles of a plug-in type in `folder` and its QuickLook and Spotlight subfolders.
QStringList BundlesIn(const QString& folder, const QString& extension)
{
    QStringList bundles;
    for (const QString& place : {folder, folder + QStringLiteral("/QuickLook"), folder + QStringLiteral("/Spotlight")}) {
        const QDir dir(place);
        for (const QString& name : dir.entryList({QStringLiteral("*.") + extension}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            bundles.append(dir.filePath(name));
    }
    return bundles;
}

bool Claims(const Foundation::Bundle& bundle, const QString& contentType)
{
    for (const QVariant& type : bundle.InfoValue(QStringLiteral("CFBundleDocumentTypes")).toList())
        for (const QVariant& claimed : type.toMap().value(QStringLiteral("LSItemContentTypes")).toList())
            if (UTTypeConformsTo(contentType, claimed.toString()))
                return true;
    return false;
}

// Loads the first bundle of `typeID` that claims the content type, makes an instance through
// the factory its Info.plist names and queries it for `interfaceID`.
std::optional<LoadedPlugIn> Load(const QString& folder, const QString& extension, const char* typeID,
                                 const char* interfaceID, const QString& contentType, QString& error)
{
    for (const QString& path : BundlesIn(folder, extension)) {
        const auto bundle = Foundation::Bundle::BundleWithPath(path);
        if (!bundle || !Claims(*bundle, contentType))
            continue;
        const QVariantList factories = bundle->InfoValue(QStringLiteral("CFPlugInTypes")).toMap().value(QString::fromLatin1(typeID)).toList();
        if (factories.isEmpty())
            continue;
        const QString factoryName = bundle->InfoValue(QStringLiteral("CFPlugInFactories")).toMap().value(factories.first().toString()).toString();
        const QString executable = bundle->ExecutablePath();
        if (factoryName.isEmpty() || executable.isEmpty()) {
            error = QStringLiteral("%1 names no factory or executable").arg(path);
            return std::nullopt;
        }
        void* module = dlopen(QFile::encodeName(executable).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            error = QString::fromLocal8Bit(dlerror());
            return std::nullopt;
        }
        auto factory = reinterpret_cast<CFPlugInFactoryFunction>(dlsym(module, factoryName.toLatin1().constData()));
        if (!factory) {
            error = QStringLiteral("%1 has no factory %2").arg(executable, factoryName);
            dlclose(module);
            return std::nullopt;
        }
        const CFUUIDRef type = CFUUIDCreateFromString(kCFAllocatorDefault, typeID);
        void* made = factory(kCFAllocatorDefault, type);
        CFRelease(type);
        if (!made) {
            error = QStringLiteral("the factory of %1 made no instance").arg(path);
            dlclose(module);
            return std::nullopt;
        }
        auto* unknown = *static_cast<IUnknownVTbl**>(made);
        const CFUUIDRef interface = CFUUIDCreateFromString(kCFAllocatorDefault, interfaceID);
        void* queried = nullptr;
        const HRESULT result = unknown->QueryInterface(made, CFUUIDGetUUIDBytes(interface), &queried);
        CFRelease(interface);
        unknown->Release(made);  // the factory's reference; the query holds its own
        if (result != S_OK || !queried) {
            error = QStringLiteral("%1 does not offer the interface").arg(path);
            dlclose(module);
            return std::nullopt;
        }
        return LoadedPlugIn{module, queried};
    }
    error = QStringLiteral("no plug-in claims the content type %1").arg(contentType);
    return std::nullopt;
}

// The module stays loaded until the process ends, as the services keep theirs: what the
// plug-in handed back may still refer to its constant data.
void Unload(const LoadedPlugIn& plugIn)
{
    (*static_cast<IUnknownVTbl**>(plugIn.instance))->Release(plugIn.instance);
}

// The item's content type; for a name that names nothing (the plug-in reports that), the
// type its extension stands for.
QString ContentTypeOf(const QString& path)
{
    const QFileInfo info(path);
    const QString type = QVX::UniformTypeIdentifier(QUrl::fromLocalFile(info.absoluteFilePath()));
    if (!type.isEmpty())
        return type;
    if (!info.exists() && !info.isSymLink() && !info.suffix().isEmpty())
        return UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, info.suffix());
    return kUTTypeData;
}

// The error for a file no plug-in claims: a name that names nothing is said to be missing
// rather than of a type no plug-in reads.
QString UnclaimedFileError(const QString& path, const QString& loadError)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return QStringLiteral("%1: no such file").arg(path);
    return loadError;
}

// Runs the generator; answers its status and fills `request`.
std::optional<OSStatus> Preview(const QString& plugins, const QString& file, __QLPreviewRequest& request)
{
    QString error;
    const auto plugIn = Load(plugins, QStringLiteral("qlgenerator"), kQLGeneratorTypeIDString,
                             kQLGeneratorCallbacksInterfaceIDString, ContentTypeOf(file), error);
    if (!plugIn) {
        Fail(UnclaimedFileError(file, error));
        return std::nullopt;
    }
    auto* generator = *static_cast<QLGeneratorInterfaceStruct**>(plugIn->instance);
    const QUrl url = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
    const QString contentType = ContentTypeOf(file);
    const OSStatus status = generator->GeneratePreviewForURL(plugIn->instance, &request, &url, &contentType, nullptr);
    Unload(*plugIn);
    return status;
}

bool WriteAll(FILE* out, const QByteArray& bytes)
{
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out) == size_t(bytes.size()) && std::fflush(out) == 0;
}

int RunPreview(const QString& plugins, const QStringList& arguments)
{
    if (arguments.isEmpty() || arguments.size() > 2)
        return Fail(QStringLiteral("usage: preview FILE [OUT]"));
    __QLPreviewRequest request;
    const auto status = Preview(plugins, arguments[0], request);
    if (!status)
        return 2;
    if (*status != 0)
        return 1;
    if (!request.hasRepresentation)
        return 0;
    if (arguments.size() == 1)
        return WriteAll(stdout, request.data) ? 0 : 1;
    QFile out(arguments[1]);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(request.data) != request.data.size()) {
        return Fail(QStringLiteral("cannot write %1").arg(arguments[1]));
    }
    std::printf("%s\n", qPrintable(request.contentType));
    return 0;
}

// What the platform's preview service does for a file manager's thumbnail when the generator
// makes none itself: the preview's text on a page of the thumbnail's size.
int RunThumbnail(const QString& plugins, const QStringList& arguments)
{
    if (arguments.size() != 4 || arguments[0] != QLatin1String("-s"))
        return Fail(QStringLiteral("usage: thumbnail -s SIZE IN OUT"));
    bool ok = false;
    const int size = arguments[1].toInt(&ok);
    if (!ok || size < 8 || size > 2048)
        return Fail(QStringLiteral("the size must be 8 to 2048 pixels"));
    QString input = arguments[2];
    if (input.startsWith(QLatin1String("file:")))
        input = QUrl(input).toLocalFile();
    __QLPreviewRequest request;
    const auto status = Preview(plugins, input, request);
    if (!status)
        return 2;
    if (*status != 0 || !request.hasRepresentation)
        return 1;
    QString text;
    if (UTTypeConformsTo(request.contentType, kUTTypeRTF))
        Foundation::ReadRTFText(request.data, text);
    else
        text = ScriptPlugins::DecodeDefaultText(request.data);
    // Only the beginning can show on a thumbnail.
    text = text.left(4000);
    // Scripts end their lines with CR, LF, the pair CR LF (one break) or U+2029; the painter
    // breaks lines only at LF.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));

    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(qMax(4, size / 20));
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    const int margin = qMax(2, size / 32);
    painter.drawText(QRect(margin, margin, size - 2 * margin, size - 2 * margin),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, text);
    painter.setPen(QColor(160, 160, 160));
    painter.drawRect(0, 0, size - 1, size - 1);
    painter.end();
    if (!image.save(arguments[3], "PNG"))
        return Fail(QStringLiteral("cannot write %1").arg(arguments[3]));
    return 0;
}

int RunMetadata(const QString& plugins, const QStringList& arguments)
{
    if (arguments.size() != 1)
        return Fail(QStringLiteral("usage: metadata FILE"));
    const QString path = QFileInfo(arguments[0]).absoluteFilePath();
    const QString contentType = ContentTypeOf(path);
    QString error;
    const auto plugIn = Load(plugins, QStringLiteral("mdimporter"), kMDImporterTypeIDString,
                             kMDImporterInterfaceIDString, contentType, error);
    if (!plugIn)
        return Fail(UnclaimedFileError(path, error));
    auto* importer = *static_cast<MDImporterInterfaceStruct**>(plugIn->instance);
    QVariantMap attributes;
    const Boolean answer = importer->ImporterImportData(plugIn->instance, &attributes, &contentType, &path);
    Unload(*plugIn);
    QByteArray xml;
    if (Foundation::WritePropertyList(attributes, Foundation::PropertyListFormat::XML, xml) != noErr)
        return Fail(QStringLiteral("the attributes have no property-list form"));
    if (!WriteAll(stdout, xml))
        return 2;
    return answer ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QString plugins;
    if (arguments.size() >= 2 && arguments[0] == QLatin1String("--plugins")) {
        plugins = arguments[1];
        arguments = arguments.mid(2);
    }
    if (arguments.isEmpty())
        return Fail(QStringLiteral("usage: [--plugins DIR] preview FILE [OUT] | thumbnail -s SIZE IN OUT | metadata FILE"));
    const QString mode = arguments.takeFirst();

    // Only the thumbnail draws; it needs no display.
    std::optional<QCoreApplication> core;
    std::optional<QGuiApplication> gui;
    if (mode == QLatin1String("thumbnail")) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        gui.emplace(argc, argv);
    } else {
        core.emplace(argc, argv);
    }
    if (plugins.isEmpty())
        plugins = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../Traceleaf.app/Contents/Library"));

    if (mode == QLatin1String("preview"))
        return RunPreview(plugins, arguments);
    if (mode == QLatin1String("thumbnail"))
        return RunThumbnail(plugins, arguments);
    if (mode == QLatin1String("metadata"))
        return RunMetadata(plugins, arguments);
    return Fail(QStringLiteral("unknown mode %1").arg(mode));
}
