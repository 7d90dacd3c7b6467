/*
 * Hands out pairs of number tokens for a dictionary and one of its entries, and turns such a pair
 * back into pointers. write() adds a record to a short queue shared through Records(), and read()
 * searches that queue. The record's owner pointer keeps the dictionary alive while it is queued,
 * so a drop can still reach it after its other users let go.
 */
#include "PellamKit/DictionaryViewer/DictionaryEntryTokens.h"

#include "PellamKit/DictionaryViewer/ScriptingAdditionsDictionary.h"
#include "dictionary/SDEFEntries.h"  // the row browsers of the additions read their entries

#include <QRandomGenerator>

#include <deque>

namespace DictionaryEntryTokens {
namespace {

struct Record {
    quint32 serial = 0;
    aux::smart_ptr<Dictionary> owner;
    Dictionary* dictionary = nullptr;
    const SDEFDictionary::EntryBase* entry = nullptr;
};

// Only the latest drags are remembered: an older token reads as stale.
constexpr size_t kRemembered = 16;

quint32 ProcessId()
{
    // Zero is redrawn because a token of 0 stands for no entry; a nonzero id keeps the upper half,
    // and so the token, nonzero.
    static const quint32 id = [] {
        quint32 value = 0;
        while (value == 0)
            value = QRandomGenerator::system()->generate();
        return value;
    }();
    return id;
}

std::deque<Record>& Records()
{
    static std::deque<Record> records;
    return records;
}

// The dictionary whose count keeps `dictionary` alive: an addition lives inside the combined
// dictionary.
Dictionary* OwnerOf(Dictionary* dictionary)
{
    if (auto* addition = dynamic_cast<ScriptingAdditionsDictionary::AdditionEntry*>(dictionary))
        return addition->GetCombined();
    return dictionary;
}

qint64 Token(quint32 serial)
{
    // The cast may turn the value negative when the id's top bit is set; read() casts back to
    // unsigned before it shifts, so the id survives.
    return qint64((quint64(ProcessId()) << 32) | serial);
}

bool Belongs(const Dictionary* dictionary, const SDEFDictionary::EntryBase* entry)
{
    const auto& all = dictionary->GetAllEntries();
    return all.find(const_cast<SDEFDictionary::EntryBase*>(entry)) != all.end();
}

}  // namespace

QVariantMap write(Dictionary* dictionary, const SDEFDictionary::EntryBase* entry)
{
    if (!dictionary || !entry)
        return {{QStringLiteral("dict"), qint64(0)}, {QStringLiteral("entry"), qint64(0)}};
    static quint32 serial = 0;
    // Two serials per record: an odd one names the dictionary, the even one after it the entry.
    serial += 2;
    auto& records = Records();
    records.push_back({serial, OwnerOf(dictionary), dictionary, entry});
    while (records.size() > kRemembered)
        records.pop_front();
    return {{QStringLiteral("dict"), Token(serial - 1)}, {QStringLiteral("entry"), Token(serial)}};
}

std::optional<Found> read(const QVariant& propertyList)
{
    const QVariantMap map = propertyList.toMap();
    bool dictOk = false;
    bool entryOk = false;
    const qint64 dict = map.value(QStringLiteral("dict")).toLongLong(&dictOk);
    const qint64 entry = map.value(QStringLiteral("entry")).toLongLong(&entryOk);
    if (!dictOk || !entryOk || dict == 0 || entry == 0)
        return std::nullopt;
    if (quint32(quint64(dict) >> 32) != ProcessId() || quint32(quint64(entry) >> 32) != ProcessId())
        return std::nullopt;
    const quint32 serial = quint32(quint64(entry));
    // The two halves must come from one write(): with serial 6 for the entry, the dictionary token
    // must carry 5, so tokens of two drags cannot be mixed.
    if (quint32(quint64(dict)) != serial - 1)
        return std::nullopt;
    for (const Record& record : Records()) {
        if (record.serial != serial)
            continue;
        // The entry may have left its dictionary since the drag began, so membership is checked
        // before the pointers go out.
        if (!record.owner || !Belongs(record.dictionary, record.entry))
            return std::nullopt;
        return Found{record.owner, record.dictionary, record.entry};
    }
    return std::nullopt;
}

}  // namespace DictionaryEntryTokens
