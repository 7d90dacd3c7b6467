#include "QVXTextEditor/QVXTextSubstitutions.h"

#include "Foundation/Bundle.h"
#include "Foundation/PropertyList.h"
#include "Foundation/SystemLog.h"
#include "Foundation/UserDefaults.h"

#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace {

std::optional<QVXSubstitutionTable>& SharedTable()
{
    static std::optional<QVXSubstitutionTable> table;
    return table;
}

QVariant ReadFactoryList()
{
    QVariant list;
    const auto bundle = Foundation::Bundle::MainBundle();
    const QString path = bundle ? bundle->PathForResource(QStringLiteral("TextCorrections"), QStringLiteral("plist")) : QString();
    if (path.isEmpty() || Foundation::ReadPropertyListFile(path, list) != 0 || list.typeId() != QMetaType::QVariantList) {
        Foundation::SystemLog("Failed to load TextCorrections.plist");
        return QVariantList();
    }
    return list;
}

bool StandsAlone(QChar c)
{
    return c.isSpace() || c.isPunct() || c == QChar(0x2029);
}

}  // namespace

QVXSubstitutionTable QVXSubstitutionTable::fromList(const QVariant& list)
{
    QVXSubstitutionTable table;
    if (list.typeId() != QMetaType::QVariantList)
        return table;
    for (const QVariant& item : list.toList()) {
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entry = item.toMap();
        const QVariant enabled = entry.value(QStringLiteral("enabled"));
        const QVariant replace = entry.value(QStringLiteral("replace"));
        const QVariant with = entry.value(QStringLiteral("with"));
        if (enabled.typeId() != QMetaType::Bool || !enabled.toBool())
            continue;
        if (replace.typeId() != QMetaType::QString || with.typeId() != QMetaType::QString)
            continue;
        const QString key = replace.toString();
        if (key.isEmpty() || with.toString().isEmpty())
            continue;
        table.m_entries.insert(key, with.toString());   // a later entry of the same text wins
        table.m_longest = std::max(table.m_longest, key.size());
    }
    return table;
}

const QVXSubstitutionTable& QVXSubstitutionTable::shared()
{
    auto& table = SharedTable();
    if (!table) {
        const QVariant stored = Foundation::UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("PrefEditorTextSubstitutions"));
        table = fromList(stored.isValid() ? stored : ReadFactoryList());
    }
    return *table;
}

void QVXSubstitutionTable::discardShared()
{
    SharedTable().reset();
}

QVXSubstitution QVXSubstitutionTable::find(const QString& text, qsizetype caret) const
{
    caret = std::clamp<qsizetype>(caret, 0, text.size());
    for (qsizetype n = std::min(m_longest, caret); n >= 1; --n) {
        const qsizetype start = caret - n;
        const auto found = m_entries.constFind(text.mid(start, n));
        if (found == m_entries.constEnd())
            continue;
        if (!text.at(start).isLetterOrNumber() || start == 0 || StandsAlone(text.at(start - 1)))
            return {n, found.value()};
    }
    return {};
}
