// The flattened export of a script with 20 library scripts (each library read from its file,
// the combined text compiled, the copy written through the script-file writer) beside
// compiling the same combined text directly; goal: at most 1.5x. The same combined text
// exported from a document without libraries shows what reading the libraries costs.
// The combined text is also made on its own, to show what reading the libraries costs directly.
// Beside them: a compiled 10,000-line script saved through the document's whole save path
// (the kit's safe save, settings, sidecar) and written by the script-file writer alone; goal:
// at most 1.3x.
// Each figure is the median of several runs of the thread's processor time, so other
// programs sharing the machine do not count.

#include "BenchProgram.h"
#include "BenchHome.h"
#include "BenchTiming.h"
#include "ScriptDocument/LibraryItem.h"
#include "ScriptDocument/ScriptExporter.h"
#include "ScriptDocument/ScriptLibraries.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptDocumentFile.h"
#include "ScriptDocument/ScriptModel.h"

#include "Application/MainController.h"
#include "languages/ApplicationModel.h"
#include "languages/COSAComponent.h"
#include "services/OSALock.h"
#include "storage/ScriptFileIO.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"
#include "Foundation/UserDefaults.h"
#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/COSAID.h"
#include "MacToolboxLib/FailOSErr.h"
#include "OSA/OSA.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench::ThreadSeconds;
using bench::Median;

constexpr int kLibraries = 20;
constexpr int kHandlersPerLibrary = 15;
constexpr int kRuns = 7;

// A library of handlers with loops, lists, records and strings, named apart per library.
QString LibrarySource(int library)
{
    QString source;
    const QString prefix = QStringLiteral("lib%1_").arg(library);
    source += QStringLiteral("property %1count : 0\n").arg(prefix);
    for (int handler = 0; handler < kHandlersPerLibrary; ++handler) {
        const QString name = prefix + QStringLiteral("handler%1").arg(handler);
        source += QStringLiteral("on %1(x)\n"
                                 "\tset total to 0\n"
                                 "\trepeat with i from 1 to x\n"
                                 "\t\tset total to total + i * %2\n"
                                 "\tend repeat\n"
                                 "\tset r to {name:\"%1\", value:total, items:{1, 2, 3}}\n"
                                 "\tif total > 100 then\n"
                                 "\t\treturn \"big \" & (value of r as string)\n"
                                 "\tend if\n"
                                 "\treturn value of r\n"
                                 "end %1\n")
                      .arg(name)
                      .arg(handler + 1);
    }
    return source;
}

// A 10,000-line script of handlers like the libraries'.
QString LargeSource()
{
    QString source;
    for (int library = 0; source.count(QLatin1Char('\n')) < 10000; ++library)
        source += LibrarySource(1000 + library);
    return source;
}

bool Save(ScriptDocument& document, const QString& path)
{
    QString error;
    if (document.saveToURL(QUrl::fromLocalFile(path), QString(), AppKit::SaveOperation::SaveAs, &error))
        return true;
    std::printf("cannot save %s: %s\n", qPrintable(path), qPrintable(error));
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::OffscreenProgram program(argc, argv);
    program.makeControllers();
    // The libraries define names of their own only; no duplicates panel comes up.
    Foundation::UserDefaults::standardUserDefaults().setBool(QStringLiteral("PrefWarnDuplicateLibraries"), false);

    const QString folder = program.home() + QStringLiteral("/scripts");
    fs::create_directories(folder.toStdString());
    for (int library = 0; library < kLibraries; ++library) {
        ScriptDocument document;
        document.setSourceString(LibrarySource(library));
        if (!Save(document, folder + QStringLiteral("/Lib%1.scpt").arg(library)))
            return 1;
    }
    QString mainSource;
    for (int library = 0; library < kLibraries; ++library)
        mainSource += QStringLiteral("set r%1 to lib%1_handler3(10)\n").arg(library);
    ScriptDocument main;
    main.setSourceString(mainSource);
    if (!Save(main, folder + QStringLiteral("/Main.scpt")))
        return 1;
    for (int library = 0; library < kLibraries; ++library)
        main.scriptLibraries().addLibrary(CFileSpec(QUrl::fromLocalFile(folder + QStringLiteral("/Lib%1.scpt").arg(library))),
                        LibraryItem::kAbsolute);
    if (!main.ensureCompiled(false, false)) {
        std::printf("the main script does not compile: %d\n", int(main.scriptModel()->errorNumber()));
        return 1;
    }

    const QString copy = folder + QStringLiteral("/Flat.scpt");
    std::vector<double> exports;
    for (int run = 0; run < kRuns; ++run) {
        const double start = ThreadSeconds();
        try {
            main.exporter().exportFlattenedTo(copy, false);
        } catch (long status) {
            std::printf("the flattened export failed: %ld\n", status);
            return 1;
        }
        exports.push_back(ThreadSeconds() - start);
    }

    // The very text the export compiles. (The copy's source is the component's printing of
    // it, which compiles faster whenever the text is not already in printed form: compiling
    // that instead would not compare like with like.)
    const std::u16string combined = main.scriptLibraries().flattenedText().toStdU16String();
    ScriptDocument flat;
    QString error;
    if (!flat.readFromURL(QUrl::fromLocalFile(copy), QStringLiteral("ScriptDocument"), &error)) {
        std::printf("cannot read the copy: %s\n", qPrintable(error));
        return 1;
    }
    const bool printedForm = flat.sourceString().toStdU16String() == combined;
    std::vector<double> compiles;
    for (int run = 0; run < kRuns; ++run) {
        const SOSAThreadLocker locker;
        const ComponentInstance component = main.scriptModel()->component().GetComponent();
        const double start = ThreadSeconds();
        CAEDesc text;
        FailOSErr(AECreateDesc(typeUnicodeText, combined.data(), Size(combined.size() * sizeof(char16_t)), &text));
        COSAID compiled(component);
        compiled.Compile(&text, kOSAModeCompileIntoContext);
        compiles.push_back(ThreadSeconds() - start);
    }

    // Where the difference goes: the same combined text as one document without libraries,
    // exported the same way (its compile and write, without reading any library).
    ScriptDocument whole;
    whole.setSourceString(QString::fromStdU16String(combined));
    if (!whole.ensureCompiled(false, false)) {
        std::printf("the combined text does not compile\n");
        return 1;
    }
    std::vector<double> wholeExports;
    for (int run = 0; run < kRuns; ++run) {
        const double start = ThreadSeconds();
        try {
            whole.exporter().exportFlattenedTo(folder + QStringLiteral("/Whole.scpt"), false);
        } catch (long status) {
            std::printf("the export without libraries failed: %ld\n", status);
            return 1;
        }
        wholeExports.push_back(ThreadSeconds() - start);
    }

    // Reading the libraries measured on its own: the text the export compiles, made from the
    // document and its libraries' files (the difference of two exports carries the noise of both).
    std::vector<double> readings;
    for (int run = 0; run < kRuns; ++run) {
        const double start = ThreadSeconds();
        if (main.scriptLibraries().flattenedText().size() != qsizetype(combined.size())) {
            std::printf("the combined text changed between runs\n");
            return 1;
        }
        readings.push_back(ThreadSeconds() - start);
    }

    // The whole save path beside the file writer alone, each replacing its file.
    ScriptDocument large;
    large.setSourceString(LargeSource());
    const QString largePath = folder + QStringLiteral("/Large.scpt");
    if (!Save(large, largePath))
        return 1;
    const int lines = int(large.sourceString().count(QLatin1Char('\n')));
    std::vector<double> saves;
    for (int run = 0; run < kRuns; ++run) {
        const double start = ThreadSeconds();
        if (!large.saveToURL(QUrl::fromLocalFile(largePath), QString(), AppKit::SaveOperation::Save, &error)) {
            std::printf("cannot save the large script: %s\n", qPrintable(error));
            return 1;
        }
        saves.push_back(ThreadSeconds() - start);
    }
    const CFileSpec folderSpec(QUrl::fromLocalFile(folder));
    const QString writerName = QStringLiteral("Written.scpt");
    std::vector<double> writes;
    for (int run = 0; run < kRuns; ++run) {
        const double start = ThreadSeconds();
        {
            const SOSAThreadLocker locker;
            std::optional<CFileSpec> original;
            if (run > 0)
                original.emplace(QUrl::fromLocalFile(folder + QLatin1Char('/') + writerName));
            ScriptDocumentFile file(large);
            file.takeSettingsFromDocument();
            if (!WriteScriptFile(file, folderSpec, writerName, large.scriptType(), large.lineEndings(), false, false,
                                 kWriteContents | kWriteDescription | kWriteLibraries | kWriteExpressions,
                                 original ? &*original : nullptr)) {
                std::printf("the writer refused the large script\n");
                return 1;
            }
        }
        writes.push_back(ThreadSeconds() - start);
    }

    const double exportTime = Median(exports);
    const double compileTime = Median(compiles);
    std::printf("ScriptStorageBench: %d libraries of %d handlers, combined text %zu characters\n", kLibraries,
                kHandlersPerLibrary, combined.size());
    std::printf("  flattened export:                 %8.1f ms\n", exportTime * 1000);
    std::printf("  compiling the combined text:      %8.1f ms\n", compileTime * 1000);
    std::printf("  ratio: %.2fx (goal: at most 1.5x)\n", exportTime / compileTime);
    std::printf("  the compiled text %s the copy's source\n", printedForm ? "is" : "differs from");
    std::printf("  of which: the same text exported without libraries %.1f ms (compile and write),\n"
                "            reading the %d libraries %.1f ms\n",
                Median(wholeExports) * 1000, kLibraries, (exportTime - Median(wholeExports)) * 1000);
    std::printf("            the combined text alone (reading the libraries) %.1f ms\n", Median(readings) * 1000);
    std::printf("  a compiled %d-line script saved through the document: %.1f ms, the file writer alone: %.1f ms\n",
                lines, Median(saves) * 1000, Median(writes) * 1000);
    std::printf("  ratio: %.2fx (goal: at most 1.3x)\n", Median(saves) / Median(writes));
    return 0;
}
