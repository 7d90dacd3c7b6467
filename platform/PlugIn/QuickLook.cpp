#include "PlugIn/QuickLook.h"

void QLPreviewRequestSetDataRepresentation(QLPreviewRequestRef request, const QByteArray* data,
                                           CFStringRef contentType, CFDictionaryRef properties)
{
    if (!request)
        return;
    request->hasRepresentation = true;
    // Deep copies: the generator's module may be unloaded while the request lives on, and
    // its string literals with it.
    request->data = data ? QByteArray(data->constData(), data->size()) : QByteArray();
    request->contentType = contentType ? QString(contentType->constData(), contentType->size()) : QString();
    request->properties = properties ? *properties : QVariantMap();
}
