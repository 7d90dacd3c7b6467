/*
 * Looks texts up in the main bundle's "PellamKit" table; without a bundle, the fallback is
 * returned.
 */
#include "ScriptEditor/TLOSAScriptStrings.h"

#include "Foundation/Bundle.h"

QString TLPellamKitString(const QString& key, const QString& fallback)
{
    const auto bundle = Foundation::Bundle::MainBundle();
    return bundle ? bundle->LocalizedString(key, fallback, QStringLiteral("PellamKit")) : fallback;
}
