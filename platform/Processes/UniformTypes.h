#pragma once
// Uniform type identifiers: reverse-domain names for kinds of items ("public.plain-text",
// "com.apple.application-bundle", ...) with the file-name extensions, file types and MIME
// types that stand for them, and the types each one conforms to. This system knows a fixed
// table of the kinds the program works with; everything else is "public.data" (files),
// "public.folder" (folders) or a type made up from its tag ("dyn.<class>.<tag>").

#include "CarbonCore/MacTypes.h"

#include <QString>
#include <QStringList>

// Tag classes.
inline const QString kUTTagClassFilenameExtension = QStringLiteral("public.filename-extension");
inline const QString kUTTagClassMIMEType = QStringLiteral("public.mime-type");
inline const QString kUTTagClassOSType = QStringLiteral("com.apple.ostype");

// Well-known types.
inline const QString kUTTypeItem = QStringLiteral("public.item");
inline const QString kUTTypeContent = QStringLiteral("public.content");
inline const QString kUTTypeData = QStringLiteral("public.data");
inline const QString kUTTypeDirectory = QStringLiteral("public.directory");
inline const QString kUTTypeFolder = QStringLiteral("public.folder");
inline const QString kUTTypeVolume = QStringLiteral("public.volume");
inline const QString kUTTypePackage = QStringLiteral("com.apple.package");
inline const QString kUTTypeBundle = QStringLiteral("com.apple.bundle");
inline const QString kUTTypeText = QStringLiteral("public.text");
inline const QString kUTTypePlainText = QStringLiteral("public.plain-text");
inline const QString kUTTypeUTF8PlainText = QStringLiteral("public.utf8-plain-text");
inline const QString kUTTypeRTF = QStringLiteral("public.rtf");
inline const QString kUTTypeXML = QStringLiteral("public.xml");
inline const QString kUTTypeHTML = QStringLiteral("public.html");
inline const QString kUTTypeSourceCode = QStringLiteral("public.source-code");
inline const QString kUTTypeScript = QStringLiteral("public.script");
inline const QString kUTTypeShellScript = QStringLiteral("public.shell-script");
inline const QString kUTTypeExecutable = QStringLiteral("public.executable");
inline const QString kUTTypeApplication = QStringLiteral("com.apple.application");
inline const QString kUTTypeApplicationFile = QStringLiteral("com.apple.application-file");
inline const QString kUTTypeApplicationBundle = QStringLiteral("com.apple.application-bundle");
inline const QString kUTTypePropertyList = QStringLiteral("com.apple.property-list");
inline const QString kUTTypeImage = QStringLiteral("public.image");
inline const QString kUTTypePNG = QStringLiteral("public.png");

// True when the type is the other type or conforms to it, directly or through its parents.
// Identifiers compare without regard to case.
Boolean UTTypeConformsTo(const QString& inUTI, const QString& inConformsToUTI);
Boolean UTTypeEqual(const QString& inUTI1, const QString& inUTI2);

// The type the tag stands for, preferring one that conforms to inConformingToUTI (may be
// empty). An unknown tag gives "dyn.<tag class>.<tag>", which conforms to nothing but
// itself and, for extensions and OS types, "public.data".
QString UTTypeCreatePreferredIdentifierForTag(const QString& inTagClass, const QString& inTag,
                                              const QString& inConformingToUTI = QString());
// All known types for the tag (the made-up one when none is known).
QStringList UTTypeCreateAllIdentifiersForTag(const QString& inTagClass, const QString& inTag,
                                             const QString& inConformingToUTI = QString());
// The type's first tag of the class; empty when it has none.
QString UTTypeCopyPreferredTagWithClass(const QString& inUTI, const QString& inTagClass);
// Words for the type ("Plain Text Document"); empty for an unknown type.
QString UTTypeCopyDescription(const QString& inUTI);

// Four-character codes as tags: 'TEXT' <-> "TEXT" (Mac Roman, spaces kept).
QString UTCreateStringForOSType(OSType inOSType);
OSType UTGetOSTypeFromString(const QString& inTag);
