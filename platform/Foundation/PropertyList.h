#pragma once
// Property lists in the XML and binary formats, read and written with libplist. Values are
// Qt values: dictionary → QVariantMap, array → QVariantList, string → QString, data →
// QByteArray, date → QDateTime (UTC), integer → qlonglong (or qulonglong above its range),
// real → double, Boolean → bool.

#include "CarbonCore/MacTypes.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace Foundation {

enum class PropertyListFormat { XML, Binary };

// Reads either format (told apart by their first bytes). Malformed or truncated input gives
// coreFoundationUnknownErr and leaves `out` invalid; it never reads out of bounds.
OSStatus ReadPropertyList(const QByteArray& bytes, QVariant& out, PropertyListFormat* format = nullptr);

// Writes a value. Values that have no property-list form give paramErr.
OSStatus WritePropertyList(const QVariant& value, PropertyListFormat format, QByteArray& out);

// Whole files. Writing goes to a temporary file in the same folder that is then renamed over
// the old one, so a failed write never destroys the file it replaces.
OSStatus ReadPropertyListFile(const QString& path, QVariant& out, PropertyListFormat* format = nullptr);
OSStatus WritePropertyListFile(const QString& path, const QVariant& value,
                               PropertyListFormat format = PropertyListFormat::XML);

}  // namespace Foundation
