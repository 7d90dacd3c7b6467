// The preview generator of script files: shows the source text that script documents store
// for previews (the RTF or plain-text copy in the resource fork, the recovery files of a
// script bundle) or the whole of a plain-text script. It never compiles or runs a script and
// makes no thumbnails.

#include "common/PluginFiles.h"
#include "common/ScriptKind.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "Foundation/Bundle.h"
#include "MacToolboxLib/SCurResFile.h"
#include "PlugIn/QuickLook.h"
#include "Processes/UniformTypes.h"
#include "TCLClasses/CResFile.h"

#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <memory>

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char* kFactoryUUID = "030BB15D-CA79-490A-A0BA-CD85AD05B99C";
constexpr unsigned long kRTFResource = FOUR_CHAR_CODE("RTF ");
constexpr unsigned long kTextResource = FOUR_CHAR_CODE("TEXT");
constexpr short kSourceResourceID = 2000;

struct QuickLookGeneratorPluginType {
    QLGeneratorInterfaceStruct* conduitInterface;
    CFUUIDRef factoryID;
    SInt32 refCount;
};

struct HandleDisposer {
    void operator()(char** handle) const { DisposeHandle(handle); }
};
using OwnedHandle = std::unique_ptr<char*, HandleDisposer>;

// The handle's bytes without a copy: the hand-over copies them, and the handle outlives it.
QByteArray BytesOf(Handle handle)
{
    const Size size = GetHandleSize(handle);
    return size > 0 && *handle ? QByteArray::fromRawData(*handle, qsizetype(size)) : QByteArray();
}

void HandOver(QLPreviewRequestRef preview, const QByteArray& data, const QString& contentType)
{
    QLPreviewRequestSetDataRepresentation(preview, &data, &contentType, nullptr);
}

// A bundle file for the preview: only a regular file inside the bundle that is not empty.
bool ReadBundleFile(const QString& resources, const QString& relative, QByteArray& out)
{
    const QString path = ScriptPlugins::PathInsideBundle(resources, relative);
    return !path.isEmpty() && ScriptPlugins::ReadRegularFile(path, out) == ScriptPlugins::ReadResult::Read
        && !out.isEmpty();
}

void PreviewResourceFork(QLPreviewRequestRef preview, const CFileSpec& item)
{
    if (!MayOpenResourceMap(QString::fromStdString(item.GetPath())))
        throw long(paramErr);
    SCurResFile keepCurrent;
    CResFile file;
    file.Specify(item, false);
    file.Open(fsRdPerm);
    if (OwnedHandle rtf{file.RetrieveResource(kRTFResource, kSourceResourceID, nullptr, nullptr)})
        HandOver(preview, BytesOf(rtf.get()), kUTTypeRTF);
    else if (OwnedHandle text{file.RetrieveResource(kTextResource, kSourceResourceID, nullptr, nullptr)})
        HandOver(preview, BytesOf(text.get()), kUTTypePlainText);
}

void PreviewBundle(QLPreviewRequestRef preview, const std::shared_ptr<Foundation::Bundle>& bundle)
{
    if (!bundle)
        throw long(memFullErr);
    // The classifier found this folder holding "Scripts/main.scpt" when it opened the bundle;
    // its files are read only when it lies inside the bundle.
    const QString resources = ScriptPlugins::ResourcesInsideBundle(bundle->BundlePath(), bundle->ResourcesPath());
    if (resources.isEmpty())
        throw long(memFullErr);
    QByteArray bytes;
    if (ReadBundleFile(resources, QStringLiteral("Scripts/main.recover.rtf"), bytes))
        HandOver(preview, bytes, kUTTypeRTF);
    else if (ReadBundleFile(resources, QStringLiteral("Scripts/main.recover.txt"), bytes))
        HandOver(preview, bytes, kUTTypePlainText);
}

void PreviewPlainText(QLPreviewRequestRef preview, const CFileSpec& item)
{
    QByteArray bytes;
    switch (ScriptPlugins::ReadRegularFile(QString::fromStdString(item.GetPath()), bytes)) {
    case ScriptPlugins::ReadResult::Read:
        HandOver(preview, bytes, kUTTypePlainText);
        return;
    case ScriptPlugins::ReadResult::Missing:
        throw long(fnfErr);
    case ScriptPlugins::ReadResult::NotRegular:
        throw long(paramErr);
    case ScriptPlugins::ReadResult::TooLarge:
        throw long(memFullErr);
    case ScriptPlugins::ReadResult::Failed:
        throw long(ioErr);
    }
}

}  // namespace

PLUGIN_EXPORT HRESULT QuickLookGeneratorQueryInterface(void* thisInstance, REFIID iid, LPVOID* ppv);
PLUGIN_EXPORT ULONG QuickLookGeneratorPluginAddRef(void* thisInstance);
PLUGIN_EXPORT ULONG QuickLookGeneratorPluginRelease(void* thisInstance);
PLUGIN_EXPORT OSStatus GenerateThumbnailForURL(void* thisInstance, QLThumbnailRequestRef thumbnail, CFURLRef url,
                                               CFStringRef contentTypeUTI, CFDictionaryRef options, QSize maxSize);
PLUGIN_EXPORT void CancelThumbnailGeneration(void* thisInstance, QLThumbnailRequestRef thumbnail);
PLUGIN_EXPORT OSStatus GeneratePreviewForURL(void* thisInstance, QLPreviewRequestRef preview, CFURLRef url,
                                             CFStringRef contentTypeUTI, CFDictionaryRef options);
PLUGIN_EXPORT void CancelPreviewGeneration(void* thisInstance, QLPreviewRequestRef preview);

namespace {

// The template every instance's table starts from; a successful query fills the last four.
const QLGeneratorInterfaceStruct myInterfaceFtbl = {
    nullptr, QuickLookGeneratorQueryInterface, QuickLookGeneratorPluginAddRef, QuickLookGeneratorPluginRelease,
    nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

PLUGIN_EXPORT QuickLookGeneratorPluginType* AllocQuickLookGeneratorPluginType(CFUUIDRef inFactoryID)
{
    auto* instance = static_cast<QuickLookGeneratorPluginType*>(std::malloc(sizeof(QuickLookGeneratorPluginType)));
    if (!instance)
        return nullptr;
    instance->conduitInterface = static_cast<QLGeneratorInterfaceStruct*>(std::malloc(sizeof(QLGeneratorInterfaceStruct)));
    if (!instance->conduitInterface) {
        std::free(instance);
        return nullptr;
    }
    *instance->conduitInterface = myInterfaceFtbl;
    instance->factoryID = CFRetain(inFactoryID);
    CFPlugInAddInstanceForFactory(inFactoryID);
    instance->refCount = 1;
    return instance;
}

PLUGIN_EXPORT void DeallocQuickLookGeneratorPluginType(QuickLookGeneratorPluginType* instance)
{
    const CFUUIDRef factoryID = instance->factoryID;
    std::free(instance->conduitInterface);
    std::free(instance);
    if (factoryID) {
        CFPlugInRemoveInstanceForFactory(factoryID);
        CFRelease(factoryID);
    }
}

PLUGIN_EXPORT HRESULT QuickLookGeneratorQueryInterface(void* thisInstance, REFIID iid, LPVOID* ppv)
{
    auto* instance = static_cast<QuickLookGeneratorPluginType*>(thisInstance);
    const CFUUIDRef interfaceID = CFUUIDCreateFromUUIDBytes(kCFAllocatorDefault, iid);
    const CFUUIDRef callbacksID = CFUUIDCreateFromString(kCFAllocatorDefault, kQLGeneratorCallbacksInterfaceIDString);
    const bool wanted = CFEqual(interfaceID, callbacksID);
    CFRelease(callbacksID);
    CFRelease(interfaceID);
    if (!wanted) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    QLGeneratorInterfaceStruct* table = instance->conduitInterface;
    table->GenerateThumbnailForURL = GenerateThumbnailForURL;
    table->CancelThumbnailGeneration = CancelThumbnailGeneration;
    table->GeneratePreviewForURL = GeneratePreviewForURL;
    table->CancelPreviewGeneration = CancelPreviewGeneration;
    table->AddRef(instance);
    *ppv = instance;
    return S_OK;
}

PLUGIN_EXPORT ULONG QuickLookGeneratorPluginAddRef(void* thisInstance)
{
    auto* instance = static_cast<QuickLookGeneratorPluginType*>(thisInstance);
    return ULONG(++instance->refCount);
}

PLUGIN_EXPORT ULONG QuickLookGeneratorPluginRelease(void* thisInstance)
{
    auto* instance = static_cast<QuickLookGeneratorPluginType*>(thisInstance);
    const SInt32 count = --instance->refCount;
    if (count == 0)
        DeallocQuickLookGeneratorPluginType(instance);
    return ULONG(count);
}

PLUGIN_EXPORT void* QuickLookGeneratorPluginFactory(CFAllocatorRef, CFUUIDRef typeID)
{
    const CFUUIDRef generatorType = CFUUIDCreateFromString(kCFAllocatorDefault, kQLGeneratorTypeIDString);
    const bool wanted = CFEqual(typeID, generatorType);
    CFRelease(generatorType);
    if (!wanted)
        return nullptr;
    const CFUUIDRef factoryID = CFUUIDCreateFromString(kCFAllocatorDefault, kFactoryUUID);
    QuickLookGeneratorPluginType* instance = AllocQuickLookGeneratorPluginType(factoryID);
    CFRelease(factoryID);
    return instance;
}

PLUGIN_EXPORT OSStatus GenerateThumbnailForURL(void*, QLThumbnailRequestRef, CFURLRef, CFStringRef, CFDictionaryRef, QSize)
{
    return noErr;
}

PLUGIN_EXPORT void CancelThumbnailGeneration(void*, QLThumbnailRequestRef) {}

PLUGIN_EXPORT OSStatus GeneratePreviewForURL(void*, QLPreviewRequestRef preview, CFURLRef url, CFStringRef,
                                             CFDictionaryRef)
{
    try {
        CFileSpec item;
        if (url && !url->isEmpty())
            item = CFileSpec(*url);
        else
            throw long(fnfErr);
        std::shared_ptr<Foundation::Bundle> bundle;
        switch (ScriptPlugins::GetScriptType(item, bundle)) {
        case kDataForkScript:
        case kResourceForkScript:
        case kCarbonApplet:
        case kClassicApplet:
            PreviewResourceFork(preview, item);
            break;
        case kScriptBundle:
        case kBundleApplet:
            PreviewBundle(preview, bundle);
            break;
        case kTextScript:
            PreviewPlainText(preview, item);
            break;
        case kOldDebuggerScript:
        case kNotAScript:
            break;
        }
        return noErr;
    } catch (long status) {
        std::fprintf(stderr, "OSAGenerator: unexpected Mac OS error: %ld\n", status);
        return OSStatus(status);
    } catch (...) {
        std::fprintf(stderr, "OSAGenerator: unexpected C++ exception\n");
        return coreFoundationUnknownErr;
    }
}

PLUGIN_EXPORT void CancelPreviewGeneration(void*, QLPreviewRequestRef) {}
