#pragma once
// The preview service's side of a preview generator plug-in: the plug-in type and interface
// IDs, the generator's call table, and the requests through which a generator hands back what
// it made. URLs, content types and option dictionaries reach the generator as pointers to Qt
// values (null when absent).

#include "PlugIn/PlugInModel.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>

// 5E2D9680-5022-40FA-B806-43349622E5B9
inline constexpr const char* kQLGeneratorTypeIDString = "5E2D9680-5022-40FA-B806-43349622E5B9";
// 865AF5E0-6D30-4345-951B-D37105754F2D
inline constexpr const char* kQLGeneratorCallbacksInterfaceIDString = "865AF5E0-6D30-4345-951B-D37105754F2D";

using CFURLRef = const QUrl*;
using CFStringRef = const QString*;
using CFDictionaryRef = const QVariantMap*;

// What a preview request carries back to the service: the bytes, their content type and the
// properties given with them. Setting a representation again replaces the earlier one.
struct __QLPreviewRequest {
    bool hasRepresentation = false;
    QByteArray data;
    QString contentType;
    QVariantMap properties;
};
using QLPreviewRequestRef = __QLPreviewRequest*;

struct __QLThumbnailRequest {
    QSize maximumSize;
    bool hasImage = false;
};
using QLThumbnailRequestRef = __QLThumbnailRequest*;

// Hands over the preview: the bytes (copied; null gives an empty preview), their content
// type and the optional properties.
void QLPreviewRequestSetDataRepresentation(QLPreviewRequestRef request, const QByteArray* data,
                                           CFStringRef contentType, CFDictionaryRef properties);

// The generator's interface: the IUnknown entries, then its four calls.
struct QLGeneratorInterfaceStruct {
    void* _reserved;
    HRESULT (*QueryInterface)(void* thisInstance, REFIID iid, LPVOID* ppv);
    ULONG (*AddRef)(void* thisInstance);
    ULONG (*Release)(void* thisInstance);
    OSStatus (*GenerateThumbnailForURL)(void* thisInstance, QLThumbnailRequestRef thumbnail, CFURLRef url,
                                        CFStringRef contentTypeUTI, CFDictionaryRef options, QSize maxSize);
    void (*CancelThumbnailGeneration)(void* thisInstance, QLThumbnailRequestRef thumbnail);
    OSStatus (*GeneratePreviewForURL)(void* thisInstance, QLPreviewRequestRef preview, CFURLRef url,
                                      CFStringRef contentTypeUTI, CFDictionaryRef options);
    void (*CancelPreviewGeneration)(void* thisInstance, QLPreviewRequestRef preview);
};
