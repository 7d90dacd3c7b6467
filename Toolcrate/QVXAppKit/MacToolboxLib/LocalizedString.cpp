#include "MacToolboxLib/LocalizedString.h"

#include "Foundation/Bundle.h"

TCLString TCLLocalizedString(const QString& key)
{
    return TCLLocalizedString(key, QString());
}

TCLString TCLLocalizedString(const QString& key, const QString& table)
{
    const std::shared_ptr<Foundation::Bundle> bundle = Foundation::Bundle::MainBundle();
    if (!bundle)
        return ToTCLString(key);
    return ToTCLString(bundle->LocalizedString(key, QString(), table));
}

TCLString TCLLocalizedString(const QString& key, const QString& table, const TCLString& fallback)
{
    const std::shared_ptr<Foundation::Bundle> bundle = Foundation::Bundle::MainBundle();
    if (!bundle)
        return fallback;
    return ToTCLString(bundle->LocalizedString(key, QString::fromStdU16String(fallback), table));
}

TCLString TCLLocalizedString(const TCLString& key)
{
    return TCLLocalizedString(ToCFString(key.data(), key.size()), QString());
}

TCLString TCLLocalizedString(const TCLString& key, const TCLString& table)
{
    return TCLLocalizedString(ToCFString(key.data(), key.size()),
                              ToCFString(table.data(), table.size()));
}
