#include "CocoaAdditions/QVXBundleAdditions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

namespace QVX {

namespace {

// The folder of the file this function was loaded from: the framework's shared library in the
// bundle's Frameworks folder.
QString FrameworkFolder()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&FrameworkFolder), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
}

}  // namespace

QString BuiltInPlugInPath(const QString& name)
{
    const QString frameworks = FrameworkFolder();
    if (frameworks.isEmpty())
        return {};
    return QDir::cleanPath(frameworks + QStringLiteral("/../PlugIns/") + name + QStringLiteral(".so"));
}

QFunctionPointer LoadBuiltInPlugIn(const QString& name, const char* entrySymbol, QString* error)
{
    auto fail = [error](const QString& why) -> QFunctionPointer {
        if (error)
            *error = why;
        return nullptr;
    };
    const QString path = BuiltInPlugInPath(name);
    if (path.isEmpty())
        return fail(QStringLiteral("the program's PlugIns folder can't be found"));
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("%1 is missing").arg(path));
    // The library object may go: without unload() the module stays loaded.
    QLibrary library(path);
    if (!library.load())
        return fail(library.errorString());
    QFunctionPointer entry = library.resolve(entrySymbol);
    if (!entry)
        return fail(QStringLiteral("%1 has no function %2").arg(path, QString::fromLatin1(entrySymbol)));
    return entry;
}

}  // namespace QVX
