#pragma once
// Property lists in the XML and binary formats, read and written with libplist. Values are
// Qt values: dictionary → QVariantMap, array → QVariantList, string → QString, data →
// QByteArray, date → QDateTime (UTC), integer → qlonglong (or qulonglong above its range),
// real → double, Boolean → bool.
//
// Dates keep whole seconds (rounded down), as the XML form does. Strings never hold NUL
// characters: libplist keeps strings as C strings, so input with one is refused and such a
// value can't be written. Property lists larger than 64 MiB, nested deeper than 256 levels
// or expanding to an absurd size through shared objects are refused as malformed.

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

// Whether WritePropertyList would take the value (every string and dictionary key included),
// without writing it.
bool HasPropertyListForm(const QVariant& value);

// Whole files. Writing goes to a temporary file in the same folder that is then renamed over
// the old one, so a failed write never destroys the file it replaces.
OSStatus ReadPropertyListFile(const QString& path, QVariant& out, PropertyListFormat* format = nullptr);
OSStatus WritePropertyListFile(const QString& path, const QVariant& value,
                               PropertyListFormat format = PropertyListFormat::XML);

}  // namespace Foundation
