// Script files from anywhere: a data fork, a resource fork and a Finder type made of the
// input go through the classifier and the reader of the kind it answers, into a document
// without a scripting component (every stored script fails to load, so the recovery path
// runs too, its alert answered with Cancel). Nothing may crash, hang or read out of bounds,
// and every refusal is a status.

#include "storage/ScriptFile.h"
#include "storage/ScriptFileIO.h"
#include "storage/ScriptFileKind.h"
#include "storage/ScriptRTF.h"

#include "AppKit/Alert.h"
#include "CarbonCore/FourCharCode.h"
#include "Files/AppleDouble.h"
#include "Files/FSRef.h"
#include "Files/Resources.h"
#include "Files/Sidecars.h"
#include "MacToolboxLib/CFileSpec.h"

#include <QApplication>
#include <QUrl>

#include <array>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const kTypes[] = {"TEXT", "osas", "asDF", "APPL", "BNDL", "PDF ", "????", nullptr};

// In memory where the system has a RAM-backed folder: every input is written with the
// sidecar's flushes, which would otherwise wait for the disk.
std::string ScratchPath()
{
    static const std::string folder = [] {
        std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/scriptfile-fuzz-XXXXXX"
                                                                       : "/tmp/scriptfile-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern.data());
        if (!made)
            std::abort();
        static const std::string created(made);
        std::atexit([] { std::filesystem::remove_all(created); });
        return created;
    }();
    return folder + "/script";
}

// Replaces the scratch file's data fork; whatever a run left at the path goes first.
void WriteDataFork(const std::string& path, std::string_view bytes)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::filesystem::remove_all(path);
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
        std::abort();
    ::close(fd);
}

}  // namespace

// Once per process: the offscreen application, alerts answered with Cancel, the scratch folder.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* application = new QApplication(*argc, *argv);
    (void)application;
    AppKit::Alert::setTestHook([](AppKit::Alert&) { return std::optional<int>(AppKit::AlertSecondButtonReturn); });
    (void)ScratchPath();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // Byte 0 picks the type, bytes 1-2 the length of the data fork; the rest is the
    // resource fork.
    const char* type = kTypes[data[0] % (sizeof(kTypes) / sizeof(kTypes[0]))];
    const size_t dataLength = std::min(size - 3, size_t(data[1]) << 8 | data[2]);
    const std::string_view dataFork(reinterpret_cast<const char*>(data) + 3, dataLength);
    const std::string_view resourceFork(reinterpret_cast<const char*>(data) + 3 + dataLength, size - 3 - dataLength);

    // The file is written as the program's own calls leave one whose Finder type was set after
    // its resource fork was written (the same sidecar bytes), in one write of each fork.
    const std::string path = ScratchPath();
    WriteDataFork(path, dataFork);
    Files::AppleDouble sidecar;
    if (!resourceFork.empty())
        sidecar.SetResourceFork(resourceFork);
    if (type) {
        std::array<UInt8, Files::kFinderInfoBytes> info{};
        std::memcpy(info.data(), type, 4);
        sidecar.SetFinderInfo(info);
    }
    if (Files::WriteSidecar(path, sidecar) != noErr)
        std::abort();

    try {
        const CFileSpec spec(QUrl::fromLocalFile(QString::fromStdString(path)));
        ComponentScriptDocument document(nullptr);
        // As the program reads a script file: the probes and the reader share one read.
        const Files::ResourceMapReadScope oneRead;
        const ScriptFileKind kind = GetScriptFileKind(spec);
        // Every reader of a one-file kind, applets included, over the same bytes.
        std::unique_ptr<CScriptFile> file = ScriptFileReaderForKind(kind, document);
        if (file) {
            file->Specify(spec, true);
            file->LoadScript(false, true);
            file->RecoveredSource();
        }
    } catch (long) {
    }

    QString text;
    ScriptStorage::ReadSourceRTF(QByteArray(dataFork.data(), qsizetype(dataFork.size())), text);
    return 0;
}
