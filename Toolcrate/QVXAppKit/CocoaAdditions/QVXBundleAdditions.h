#pragma once
// Additions to bundles: the program's built-in plug-ins, modules in Contents/PlugIns that are
// loaded only when what they do is first needed (and with them the libraries they link).

#include <QString>
#include <QtGlobal>

#include <cstdint>

namespace QVX {

// Where the built-in plug-in module `name` lies: Contents/PlugIns/<name>.so of the bundle
// whose Frameworks folder holds this framework. Empty when the framework's own file can't be
// found.
QString BuiltInPlugInPath(const QString& name);

// Loads the built-in plug-in module `name` and returns its function `entrySymbol`, or null
// with the reason in `*error` when the module is missing, can't be loaded or has no such
// function. A module loaded stays loaded for the life of the process.
QFunctionPointer LoadBuiltInPlugIn(const QString& name, const char* entrySymbol, QString* error);

// The interface table of the built-in plug-in `name`: what its function `entrySymbol` returns,
// a struct whose first member `interfaceVersion` must be `version`. Null with the reason in
// `*error` when the module can't be loaded or was built for another version of the table.
template <typename Module>
const Module* LoadBuiltInModule(const QString& name, const char* entrySymbol, std::uint32_t version, QString* error)
{
    using Entry = const Module* (*)();
    const auto entry = reinterpret_cast<Entry>(LoadBuiltInPlugIn(name, entrySymbol, error));
    const Module* module = entry ? entry() : nullptr;
    if (module && module->interfaceVersion == version)
        return module;
    if (error && entry)
        *error = module ? QStringLiteral("%1 was built for interface version %2, not %3")
                              .arg(name)
                              .arg(module->interfaceVersion)
                              .arg(version)
                        : QStringLiteral("%1 gave no interface").arg(name);
    return nullptr;
}

}  // namespace QVX
