#pragma once
// Additions to bundles: the program's built-in plug-ins, modules in Contents/PlugIns that are
// loaded only when what they do is first needed (and with them the libraries they link).

#include <QString>
#include <QtGlobal>

namespace QVX {

// Where the built-in plug-in module `name` lies: Contents/PlugIns/<name>.so of the bundle
// whose Frameworks folder holds this framework. Empty when the framework's own file can't be
// found.
QString BuiltInPlugInPath(const QString& name);

// Loads the built-in plug-in module `name` and returns its function `entrySymbol`, or null
// with the reason in `*error` when the module is missing, can't be loaded or has no such
// function. A module loaded stays loaded for the life of the process.
QFunctionPointer LoadBuiltInPlugIn(const QString& name, const char* entrySymbol, QString* error);

}  // namespace QVX
