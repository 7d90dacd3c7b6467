// The metadata importer of script files: gives the indexing service a script's description,
// the text of its source and the extra metadata ("meta-data") that script documents store.
// It reads only what the documents wrote for this purpose and never compiles or runs a script.

#include "common/PluginFiles.h"
#include "common/ScriptKind.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "CarbonCore/TryOr.h"
#include "Foundation/Bundle.h"
#include "Foundation/PropertyList.h"
#include "Foundation/RTFReader.h"
#include "Foundation/SequentialArchive.h"
#include "MacToolboxLib/SCurResFile.h"
#include "PlugIn/MetadataImporter.h"
#include "TCLClasses/CResFile.h"

#include <QDateTime>
#include <QDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char* kFactoryUUID = "A174C762-8CB2-441A-B84C-4720A54A828F";
constexpr unsigned long kTextResource = FOUR_CHAR_CODE("TEXT");
constexpr unsigned long kWindowStateResource = FOUR_CHAR_CODE("CWst");
constexpr short kDescriptionResourceID = 1128;
constexpr unsigned long kUnicodeTextResource = FOUR_CHAR_CODE("utxt");
constexpr short kSourceResourceID = 2000;
constexpr unsigned long kRTFResource = FOUR_CHAR_CODE("RTF ");
constexpr short kSavedSourceResourceID = 2001;
constexpr short kWindowStateResourceID = 128;
const QString kMetaDataKey = QStringLiteral("meta-data");
const QString kWindowStateKey = QStringLiteral("TLWindowState");
const QString kArchivedStateKey = QStringLiteral("state");

struct MetadataImporterPluginType {
    MDImporterInterfaceStruct* conduitInterface;
    CFUUIDRef factoryID;
    SInt32 refCount;
};

struct HandleDisposer {
    void operator()(char** handle) const { DisposeHandle(handle); }
};
using OwnedHandle = std::unique_ptr<char*, HandleDisposer>;

QByteArray BytesOf(Handle handle)
{
    const Size size = GetHandleSize(handle);
    return size > 0 && *handle ? QByteArray(*handle, qsizetype(size)) : QByteArray();
}

// The description of a script file: the whole text its 'utxt' resource keeps (UTF-16,
// big-endian) when the text has characters Mac Roman lacks, else its 'TEXT' resource; null
// when there is none.
QString DescriptionOf(CResFile& file)
{
    if (OwnedHandle unicode{file.RetrieveResource(kUnicodeTextResource, kDescriptionResourceID, nullptr, nullptr)}) {
        const QByteArray bytes = BytesOf(unicode.get());
        if (!bytes.isEmpty() && bytes.size() % 2 == 0) {
            QString text(bytes.size() / 2, Qt::Uninitialized);
            for (qsizetype i = 0; i < text.size(); ++i)
                text[i] = QChar(char16_t((uchar(bytes[2 * i]) << 8) | uchar(bytes[2 * i + 1])));
            return text;
        }
    }
    if (OwnedHandle description{file.RetrieveResource(kTextResource, kDescriptionResourceID, nullptr, nullptr)})
        return ScriptPlugins::DecodeMacRoman(BytesOf(description.get()));
    return {};
}

// A value the index can hold: strings, numbers, Booleans, dates, and arrays of those.
bool IsPlainScalar(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QDateTime:
        return true;
    default:
        return false;
    }
}

bool IsPlainValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        return std::all_of(list.begin(), list.end(), IsPlainScalar);
    }
    return IsPlainScalar(value);
}

// Adds the plain entries of a "meta-data" dictionary, replacing those of the same name;
// anything else it holds is skipped.
void MergeMetaData(const QVariant& metaData, QVariantMap& attributes)
{
    if (metaData.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap entries = metaData.toMap();
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (!it.key().isEmpty() && IsPlainValue(it.value()))
            attributes.insert(it.key(), it.value());
}

QString TextOfRTF(const QByteArray& rtf)
{
    QString text;
    return Foundation::ReadRTFText(rtf, text) == noErr ? text : QString();
}

// The characters of a description in the resources folder: "TXT.rtf" inside an RTFD folder,
// else the file itself as RTF; null when it cannot be read.
QString DescriptionText(const QString& resources, const QString& relative)
{
    QString path;
    if (relative.endsWith(QLatin1String(".rtfd")))
        path = ScriptPlugins::PathInsideBundle(resources, relative + QStringLiteral("/TXT.rtf"));
    if (path.isEmpty())
        path = ScriptPlugins::PathInsideBundle(resources, relative);
    QByteArray bytes;
    if (path.isEmpty() || ScriptPlugins::ReadRegularFile(path, bytes) != ScriptPlugins::ReadResult::Read)
        return QString();
    return TextOfRTF(bytes);
}

// The source as the program saves it today: it keeps no 'TEXT' 2000 (that is the older form)
// but the preview 'RTF ' 2000, whose characters are the whole source, and 'TEXT' 2001 in the
// traditional Chinese Mac encoding, in which other characters became '?'.
void ImportSavedSource(CResFile& file, QVariantMap& attributes)
{
    if (OwnedHandle rtf{file.RetrieveResource(kRTFResource, kSourceResourceID, nullptr, nullptr)}) {
        const QString text = TextOfRTF(BytesOf(rtf.get()));
        if (!text.isEmpty()) {
            attributes.insert(kMDItemTextContent, text);
            return;
        }
    }
    if (OwnedHandle source{file.RetrieveResource(kTextResource, kSavedSourceResourceID, nullptr, nullptr)}) {
        const QString text = ScriptPlugins::DecodeText(BytesOf(source.get()), kTextEncodingMacChineseTrad);
        if (!text.isNull())
            attributes.insert(kMDItemTextContent, text);
    }
}

void ImportResourceFork(const CFileSpec& item, QVariantMap& attributes)
{
    if (!MayOpenResourceMap(QString::fromStdString(item.GetPath())))
        throw long(paramErr);
    SCurResFile keepCurrent;
    CResFile file;
    file.Specify(item, false);
    file.Open(fsRdPerm);
    if (const QString description = DescriptionOf(file); !description.isNull())
        attributes.insert(kMDItemDescription, description);
    if (OwnedHandle source{file.RetrieveResource(kTextResource, kSourceResourceID, nullptr, nullptr)})
        attributes.insert(kMDItemTextContent, ScriptPlugins::DecodeMacRoman(BytesOf(source.get())));
    else
        ImportSavedSource(file, attributes);
    if (OwnedHandle state{file.RetrieveResource(kWindowStateResource, kWindowStateResourceID, nullptr, nullptr)}) {
        QVariant windowState;
        if (Foundation::UnarchiveSequentially(BytesOf(state.get()), windowState) == noErr
            && windowState.typeId() == QMetaType::QVariantMap)
            MergeMetaData(windowState.toMap().value(kMetaDataKey), attributes);
    }
}

// The bundle's own property list, "Contents/Traceleaf.plist", else "Contents/Traceleaf.list".
QVariantMap BundlePropertyList(const QString& bundlePath)
{
    for (const QString& name : {QStringLiteral("Contents/Traceleaf.plist"), QStringLiteral("Contents/Traceleaf.list")}) {
        const QString path = ScriptPlugins::PathInsideBundle(bundlePath, name);
        QByteArray bytes;
        if (path.isEmpty() || ScriptPlugins::ReadRegularFile(path, bytes) != ScriptPlugins::ReadResult::Read)
            continue;
        QVariant value;
        if (Foundation::ReadPropertyList(bytes, value) == noErr && value.typeId() == QMetaType::QVariantMap)
            return value.toMap();
    }
    return QVariantMap();
}

void ImportBundle(const std::shared_ptr<Foundation::Bundle>& bundle, QVariantMap& attributes)
{
    if (!bundle)
        throw long(memFullErr);
    const QString bundlePath = bundle->BundlePath();
    // The classifier found this folder holding "Scripts/main.scpt" when it opened the bundle;
    // the description and the sources below are read only when it lies inside the bundle.
    const QString resources = ScriptPlugins::ResourcesInsideBundle(bundlePath, bundle->ResourcesPath());
    if (resources.isEmpty())
        throw long(memFullErr);

    QString descriptionPath = bundle->PathForResource(QStringLiteral("description"), QStringLiteral("rtfd"));
    if (descriptionPath.isEmpty())
        descriptionPath = bundle->PathForResource(QStringLiteral("description"), QStringLiteral("rtf"));
    if (!descriptionPath.isEmpty()) {
        const QString text = DescriptionText(resources, QDir(resources).relativeFilePath(descriptionPath));
        if (!text.isNull())
            attributes.insert(kMDItemDescription, text);
    }

    QString text;
    QByteArray bytes;
    QString path = ScriptPlugins::PathInsideBundle(resources, QStringLiteral("Scripts/main.recover.rtf"));
    if (!path.isEmpty() && ScriptPlugins::ReadRegularFile(path, bytes) == ScriptPlugins::ReadResult::Read
        && !bytes.isEmpty())
        text = TextOfRTF(bytes);
    if (text.isEmpty()) {
        path = ScriptPlugins::PathInsideBundle(resources, QStringLiteral("Scripts/main.recover.txt"));
        if (!path.isEmpty() && ScriptPlugins::ReadRegularFile(path, bytes) == ScriptPlugins::ReadResult::Read)
            text = ScriptPlugins::DecodeDefaultText(bytes);
    }
    if (!text.isEmpty())
        attributes.insert(kMDItemTextContent, text);

    // Script documents keep "meta-data" in their window state: the archived dictionary under
    // "state", or the entry itself in a list written by hand, which may also have it at the
    // top level.
    const QVariantMap list = BundlePropertyList(bundlePath);
    const QVariantMap windowState = list.value(kWindowStateKey).toMap();
    QVariant archived;
    if (windowState.contains(kMetaDataKey))
        MergeMetaData(windowState.value(kMetaDataKey), attributes);
    else if (windowState.value(kArchivedStateKey).typeId() == QMetaType::QByteArray
             && Foundation::UnarchiveSequentially(windowState.value(kArchivedStateKey).toByteArray(), archived) == noErr
             && archived.typeId() == QMetaType::QVariantMap)
        MergeMetaData(archived.toMap().value(kMetaDataKey), attributes);
    else
        MergeMetaData(list.value(kMetaDataKey), attributes);
}

// A plain-text script: its description when it has a resource fork with one. Failures here
// are the usual case (no resource fork) and are not reported.
bool ImportPlainText(const CFileSpec& item, QVariantMap& attributes)
{
    // A file whose resources cannot be read gives no description.
    return TryOr(false, [&] {
        if (!MayOpenResourceMap(QString::fromStdString(item.GetPath())))
            return false;
        SCurResFile keepCurrent;
        CResFile file;
        file.Specify(item, false);
        file.Open(fsRdPerm);
        if (const QString description = DescriptionOf(file); !description.isNull()) {
            attributes.insert(kMDItemDescription, description);
            return true;
        }
        return false;
    });
}

}  // namespace

PLUGIN_EXPORT HRESULT MetadataImporterQueryInterface(void* thisInstance, REFIID iid, LPVOID* ppv);
PLUGIN_EXPORT ULONG MetadataImporterPluginAddRef(void* thisInstance);
PLUGIN_EXPORT ULONG MetadataImporterPluginRelease(void* thisInstance);
PLUGIN_EXPORT Boolean GetMetadataForFile(void* thisInstance, CFMutableDictionaryRef attributes,
                                         const QString* contentTypeUTI, const QString* pathToFile);

namespace {

// One table shared by every instance.
MDImporterInterfaceStruct testInterfaceFtbl = {
    nullptr, MetadataImporterQueryInterface, MetadataImporterPluginAddRef, MetadataImporterPluginRelease,
    GetMetadataForFile,
};

}  // namespace

PLUGIN_EXPORT MetadataImporterPluginType* AllocMetadataImporterPluginType(CFUUIDRef inFactoryID)
{
    auto* instance = static_cast<MetadataImporterPluginType*>(std::malloc(sizeof(MetadataImporterPluginType)));
    if (!instance)
        return nullptr;
    instance->conduitInterface = &testInterfaceFtbl;
    instance->factoryID = CFRetain(inFactoryID);
    CFPlugInAddInstanceForFactory(inFactoryID);
    instance->refCount = 1;
    return instance;
}

PLUGIN_EXPORT void DeallocMetadataImporterPluginType(MetadataImporterPluginType* instance)
{
    const CFUUIDRef factoryID = instance->factoryID;
    std::free(instance);
    if (factoryID) {
        CFPlugInRemoveInstanceForFactory(factoryID);
        CFRelease(factoryID);
    }
}

PLUGIN_EXPORT HRESULT MetadataImporterQueryInterface(void* thisInstance, REFIID iid, LPVOID* ppv)
{
    auto* instance = static_cast<MetadataImporterPluginType*>(thisInstance);
    const CFUUIDRef interfaceID = CFUUIDCreateFromUUIDBytes(kCFAllocatorDefault, iid);
    const CFUUIDRef importerID = CFUUIDCreateFromString(kCFAllocatorDefault, kMDImporterInterfaceIDString);
    const bool wanted = CFEqual(interfaceID, importerID) || CFEqual(interfaceID, IUnknownUUID());
    CFRelease(importerID);
    CFRelease(interfaceID);
    if (!wanted) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    instance->conduitInterface->AddRef(instance);
    *ppv = instance;
    return S_OK;
}

PLUGIN_EXPORT ULONG MetadataImporterPluginAddRef(void* thisInstance)
{
    auto* instance = static_cast<MetadataImporterPluginType*>(thisInstance);
    return ULONG(++instance->refCount);
}

PLUGIN_EXPORT ULONG MetadataImporterPluginRelease(void* thisInstance)
{
    auto* instance = static_cast<MetadataImporterPluginType*>(thisInstance);
    const SInt32 count = --instance->refCount;
    if (count == 0)
        DeallocMetadataImporterPluginType(instance);
    return ULONG(count);
}

PLUGIN_EXPORT void* MetadataImporterPluginFactory(CFAllocatorRef, CFUUIDRef typeID)
{
    const CFUUIDRef importerType = CFUUIDCreateFromString(kCFAllocatorDefault, kMDImporterTypeIDString);
    const bool wanted = CFEqual(typeID, importerType);
    CFRelease(importerType);
    if (!wanted)
        return nullptr;
    const CFUUIDRef factoryID = CFUUIDCreateFromString(kCFAllocatorDefault, kFactoryUUID);
    MetadataImporterPluginType* instance = AllocMetadataImporterPluginType(factoryID);
    CFRelease(factoryID);
    return instance;
}

PLUGIN_EXPORT Boolean GetMetadataForFile(void*, CFMutableDictionaryRef attributes, const QString*,
                                         const QString* pathToFile)
{
    try {
        if (!attributes || !pathToFile || pathToFile->isEmpty())
            throw long(memFullErr);
        const QUrl url = QUrl::fromLocalFile(*pathToFile);
        if (!url.isValid())
            throw long(memFullErr);
        const CFileSpec item(url);
        std::shared_ptr<Foundation::Bundle> bundle;
        switch (ScriptPlugins::GetScriptType(item, bundle)) {
        case kDataForkScript:
        case kResourceForkScript:
        case kCarbonApplet:
        case kClassicApplet:
            ImportResourceFork(item, *attributes);
            return true;
        case kScriptBundle:
        case kBundleApplet:
            ImportBundle(bundle, *attributes);
            return true;
        case kTextScript:
            return ImportPlainText(item, *attributes);
        case kOldDebuggerScript:
        case kNotAScript:
            return false;
        }
        return false;
    } catch (long status) {
        std::fprintf(stderr, "OSAImporter: unexpected Mac OS error: %ld\n", status);
        return false;
    } catch (...) {
        std::fprintf(stderr, "OSAImporter: unexpected C++ exception\n");
        return false;
    }
}
