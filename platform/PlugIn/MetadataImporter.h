#pragma once
// The indexing service's side of a metadata importer plug-in: the plug-in type and interface
// IDs, the importer's call table and the attribute names. The importer fills a dictionary of
// attribute names to values (strings, numbers, Booleans, dates and arrays of them).

#include "PlugIn/PlugInModel.h"

#include <QString>
#include <QVariantMap>

// 8B08C4BF-415B-11D8-B3F9-0003936726FC
inline constexpr const char* kMDImporterTypeIDString = "8B08C4BF-415B-11D8-B3F9-0003936726FC";
// 6EBC27C4-899C-11D8-84AE-0003936726FC
inline constexpr const char* kMDImporterInterfaceIDString = "6EBC27C4-899C-11D8-84AE-0003936726FC";

inline const QString kMDItemDescription = QStringLiteral("kMDItemDescription");
inline const QString kMDItemTextContent = QStringLiteral("kMDItemTextContent");
inline const QString kMDItemKeywords = QStringLiteral("kMDItemKeywords");

using CFMutableDictionaryRef = QVariantMap*;

struct MDImporterInterfaceStruct {
    void* _reserved;
    HRESULT (*QueryInterface)(void* thisInstance, REFIID iid, LPVOID* ppv);
    ULONG (*AddRef)(void* thisInstance);
    ULONG (*Release)(void* thisInstance);
    // attributes, the content type the service believes the file has, its POSIX path.
    Boolean (*ImporterImportData)(void* thisInstance, CFMutableDictionaryRef attributes,
                                  const QString* contentTypeUTI, const QString* pathToFile);
};
