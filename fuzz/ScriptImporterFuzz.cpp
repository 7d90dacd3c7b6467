// A script file's AppleDouble sidecar from outside (Finder info and resource fork), indexed by
// the metadata importer loaded from its bundle: whatever the sidecar holds, the importer
// answers without crashing or reading outside it. The importer writes a line on standard
// error for each failure: run it with -close_fd_mask=2 (tools/fuzz.sh does).

#include "PlugIn/MetadataImporter.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

struct Importer {
    MDImporterInterfaceStruct** instance = nullptr;
    QString file;
    QString sidecar;
};

// The scratch folder, removed when the process ends (a memory file system would keep it).
std::string gScratchFolder;

Importer& Shared()
{
    static Importer importer = [] {
        Importer made;
        void* module = dlopen(TRACELEAF_PLUGINS_DIR "/Spotlight/ScriptMetadataImporter.mdimporter/Contents/MacOS/ScriptMetadataImporter.so",
                              RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            std::fprintf(stderr, "%s\n", dlerror());
            std::abort();
        }
        auto factory = reinterpret_cast<CFPlugInFactoryFunction>(dlsym(module, "MetadataImporterPluginFactory"));
        const CFUUIDRef type = CFUUIDCreateFromString(kCFAllocatorDefault, kMDImporterTypeIDString);
        made.instance = static_cast<MDImporterInterfaceStruct**>(factory(kCFAllocatorDefault, type));
        CFRelease(type);
        // The sidecar is rewritten for every input: on a memory file system when there is
        // one, since a disk file system flushes a file truncated and written again on close,
        // and that wait, not the importer, would set the pace.
        const char* const memory = "/dev/shm";
        QByteArray folder = QFile::encodeName(access(memory, W_OK | X_OK) == 0 ? QString::fromLatin1(memory) : QDir::tempPath())
                            + "/script-importer-fuzz-XXXXXX";
        if (!mkdtemp(folder.data()))
            std::abort();
        made.file = QDir(QFile::decodeName(folder)).filePath(QStringLiteral("input.scpt"));
        made.sidecar = QDir(QFile::decodeName(folder)).filePath(QStringLiteral("._input.scpt"));
        QFile data(made.file);
        if (!data.open(QIODevice::WriteOnly))
            std::abort();
        data.write(QByteArray("compiled script body\xFA\xDE\xDE\xAD", 24));
        gScratchFolder = folder.toStdString();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(gScratchFolder, ignored);
        });
        return made;
    }();
    return importer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Importer& importer = Shared();
    QFile sidecar(importer.sidecar);
    if (!sidecar.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    sidecar.write(reinterpret_cast<const char*>(data), qint64(size));
    sidecar.close();
    QVariantMap attributes;
    const QString contentType = QStringLiteral("com.apple.applescript.script");
    (*importer.instance)->ImporterImportData(importer.instance, &attributes, &contentType, &importer.file);
    return 0;
}
