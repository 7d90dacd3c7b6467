#pragma once
// Dictionary entries on a pasteboard. A drag of a command row carries two opaque tokens, one
// for the dictionary and one for the entry, never addresses: each token is this process's
// random id in its upper 32 bits and a serial below. The reader accepts only tokens this
// process handed out, for a record it still holds, whose entry still belongs to its
// dictionary; a foreign, forged or stale token is refused.
#include "dictionary/Dictionary.h"
#include "services/SmartPtr.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace DictionaryEntryTokens {

inline const QString kPboardType = QStringLiteral("kDictionaryEntryPboardType");

// The property list {"dict", "entry"} for `entry` of `dictionary`. While the record is
// remembered it holds a count on the dictionary that owns `dictionary`'s storage (itself, or
// the combined additions dictionary for one addition). Both tokens are 0 without a dictionary
// or entry.
QVariantMap write(Dictionary* dictionary, const SDEFDictionary::EntryBase* entry);

struct Found {
    aux::smart_ptr<Dictionary> owner;  // keeps `dictionary` and `entry` alive
    Dictionary* dictionary = nullptr;
    const SDEFDictionary::EntryBase* entry = nullptr;
};
// The live dictionary and entry a property list names; none for anything else.
std::optional<Found> read(const QVariant& propertyList);

}  // namespace DictionaryEntryTokens
