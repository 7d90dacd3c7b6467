// The script plug-ins beside the plain reads they are built on, in one run:
//   the preview of a script with a 1 MB 'RTF ' 2000 through the loaded generator, beside
//   reading that resource with CResFile alone (goal: at most 1.5 times);
//   a script bundle's metadata through the loaded importer, beside reading its files (goal:
//   at most 2 times);
//   the host's preview mode from process start to exit, beside a bare Qt program that starts
//   and exits (goal: at most 5 times).

#include "ScriptFixtures.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacMemory.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/SCurResFile.h"
#include "PlugIn/MetadataImporter.h"
#include "PlugIn/QuickLook.h"
#include "TCLClasses/CResFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dlfcn.h>

namespace {

template <class Work>
double BestSeconds(int rounds, Work&& work)
{
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

void* Instance(const char* module, const char* factoryName, const char* typeID, const char* interfaceID)
{
    void* handle = dlopen(module, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "%s\n", dlerror());
        std::exit(2);
    }
    auto factory = reinterpret_cast<CFPlugInFactoryFunction>(dlsym(handle, factoryName));
    const CFUUIDRef type = CFUUIDCreateFromString(kCFAllocatorDefault, typeID);
    void* instance = factory(kCFAllocatorDefault, type);
    CFRelease(type);
    const CFUUIDRef interface = CFUUIDCreateFromString(kCFAllocatorDefault, interfaceID);
    void* queried = nullptr;
    (*static_cast<IUnknownVTbl**>(instance))->QueryInterface(instance, CFUUIDGetUUIDBytes(interface), &queried);
    CFRelease(interface);
    return queried;
}

void Report(const char* what, double ours, double baseline, double goal)
{
    const double ratio = ours / baseline;
    std::printf("%-40s %9.3f ms  baseline %9.3f ms  ratio %5.2f  goal <= %.1f  %s\n", what, ours * 1000,
                baseline * 1000, ratio, goal, ratio <= goal ? "ok" : "MISSED");
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    const QString folder = scratch.path();
    fixtures::WriteScriptFixtures(folder);
    const QString large = QDir(folder).filePath("large-rtf.scpt");
    fixtures::WriteLargeRTFScript(large, fixtures::kLargeRTFSize);

    // --- Preview of a 1 MB RTF beside CResFile ------------------------------------------------
    void* generator = Instance(TRACELEAF_PLUGINS_DIR "/QuickLook/ScriptPreviewGenerator.qlgenerator/Contents/MacOS/ScriptPreviewGenerator.so",
                               "QuickLookGeneratorPluginFactory", kQLGeneratorTypeIDString,
                               kQLGeneratorCallbacksInterfaceIDString);
    auto* generatorTable = *static_cast<QLGeneratorInterfaceStruct**>(generator);
    const QUrl largeURL = QUrl::fromLocalFile(large);
    const double preview = BestSeconds(30, [&] {
        __QLPreviewRequest request;
        generatorTable->GeneratePreviewForURL(generator, &request, &largeURL, nullptr, nullptr);
        if (request.data.size() != fixtures::kLargeRTFSize)
            std::exit(3);
    });
    const CFileSpec largeSpec(largeURL);
    const double resource = BestSeconds(30, [&] {
        SCurResFile keep;
        CResFile file;
        file.Specify(largeSpec, false);
        file.Open(fsRdPerm);
        Handle handle = file.RetrieveResource(FOUR_CHAR_CODE("RTF "), 2000, nullptr, nullptr);
        if (GetHandleSize(handle) != fixtures::kLargeRTFSize)
            std::exit(3);
        DisposeHandle(handle);
    });
    Report("preview of a 1 MB 'RTF ' 2000", preview, resource, 1.5);

    // --- A bundle's metadata beside reading its files -----------------------------------------
    void* importer = Instance(TRACELEAF_PLUGINS_DIR "/Spotlight/ScriptMetadataImporter.mdimporter/Contents/MacOS/ScriptMetadataImporter.so",
                              "MetadataImporterPluginFactory", kMDImporterTypeIDString, kMDImporterInterfaceIDString);
    auto* importerTable = *static_cast<MDImporterInterfaceStruct**>(importer);
    const QString bundle = QDir(folder).filePath("Bundle.scptd");
    const double metadata = BestSeconds(200, [&] {
        QVariantMap attributes;
        importerTable->ImporterImportData(importer, &attributes, nullptr, &bundle);
    });
    const QStringList files = {"Contents/Info.plist", "Contents/Traceleaf.plist",
                               "Contents/Resources/description.rtfd/TXT.rtf",
                               "Contents/Resources/Scripts/main.recover.rtf",
                               "Contents/Resources/Scripts/main.recover.txt"};
    const double reads = BestSeconds(200, [&] {
        for (const QString& name : files) {
            QFile file(QDir(bundle).filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                std::exit(3);
            file.readAll();
        }
    });
    Report("metadata of a script bundle", metadata, reads, 2.0);

    // --- The host's preview mode beside a bare program ----------------------------------------
    const auto run = [](const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        process.waitForFinished(-1);
    };
    const QString compiled = QDir(folder).filePath("compiled.scpt");
    const double host = BestSeconds(15, [&] {
        run(QStringLiteral(SCRIPT_PLUGIN_HOST),
            {QStringLiteral("preview"), compiled, QDir(folder).filePath("preview.out")});
    });
    const double bare = BestSeconds(15, [&] { run(QStringLiteral(BARE_EXIT), {}); });
    Report("host preview, start to exit", host, bare, 5.0);
    (void)argc;
    (void)argv;
    return 0;
}
