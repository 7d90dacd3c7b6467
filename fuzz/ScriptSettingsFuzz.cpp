// The settings a script file keeps in its resource fork: the settings record 'DBGh' with its
// library entries, the start-up and stay-open options, the description, watch expressions,
// the window layout and the checkout record. The input is a list of resources, each a slot
// byte (which of those resources), a 16-bit length and the bytes; the harness writes them as
// a sound resource map, so every run reaches the records themselves, and reads the file with
// each one-file reader that takes settings. The document accepts any stored script, so the
// reads after the script's run too. Nothing may crash or read out of bounds, and every
// refusal is a status.

#include "storage/ScriptFile.h"
#include "storage/ScriptFileIO.h"
#include "storage/ScriptFileKind.h"

#include "AppKit/Alert.h"
#include "CarbonCore/FourCharCode.h"
#include "Files/AppleDouble.h"
#include "Files/ResourceMap.h"
#include "Files/Resources.h"
#include "Files/Sidecars.h"
#include "MacToolboxLib/CFileSpec.h"

#include <QApplication>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct Slot {
    const char* type;
    SInt16 id;
};

const Slot kSlots[] = {
    {"DBGh", 128}, {"pref", 128}, {"spsh", 0},    {"TEXT", 1128}, {"styl", 1128}, {"DBGE", 128},
    {"DBGE", 129}, {"DBGe", 128}, {"CWst", 128},  {"ckid", 128},  {"RTF ", 2000}, {"TEXT", 2001},
    {"TEXT", 2000}, {"scpt", 128}, {"scpt", 0},
};
constexpr size_t kSlotCount = sizeof(kSlots) / sizeof(kSlots[0]);

// A document that takes any stored script as it is and compiles nothing.
class AcceptingDocument : public ScriptFileDocument {
public:
    QString sourceString() const override { return mSource; }
    void setSourceString(const QString& source) override { mSource = source; }
    void setScript(const AEDesc&) override {}
    void storeScript(CAEDesc&, bool) override { throw long(-1); }
    void storePlaceholder(CAEDesc&, bool) override { throw long(-1); }
    bool hasOpenHandler() override { return false; }
    void storeRunOnly(const AEDesc&, CAEDesc&) override { throw long(-1); }

private:
    QString mSource;
};

// In memory where the system has a RAM-backed folder: every input is written with the
// sidecar's flushes, which would otherwise wait for the disk.
std::string ScratchPath()
{
    static const std::string folder = [] {
        std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/scriptsettings-fuzz-XXXXXX"
                                                                       : "/tmp/scriptsettings-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern.data());
        if (!made)
            std::abort();
        static const std::string created(made);
        std::atexit([] { std::filesystem::remove_all(created); });
        return created;
    }();
    return folder + "/script";
}

// The resources the input lists; a later one with the same type and ID replaces the earlier.
Files::ResourceMapContents Resources(const uint8_t* data, size_t size)
{
    Files::ResourceMapContents contents;
    const auto store = [&contents](ResType type, SInt16 id, std::string bytes) {
        auto list = std::find_if(contents.types.begin(), contents.types.end(),
                                 [type](const Files::ResourceMapType& t) { return t.type == type; });
        if (list == contents.types.end())
            list = contents.types.insert(contents.types.end(), Files::ResourceMapType{type, {}});
        auto entry = std::find_if(list->resources.begin(), list->resources.end(),
                                  [id](const Files::ResourceMapEntry& e) { return e.id == id; });
        if (entry == list->resources.end())
            list->resources.push_back(Files::ResourceMapEntry{id, {}, 0, std::move(bytes)});
        else
            entry->data = std::move(bytes);
    };
    // The compiled readers want a stored script before they read what follows it.
    store(FOUR_CHAR_CODE("scpt"), 128, std::string());
    size_t at = 0;
    while (at + 3 <= size) {
        const Slot& slot = kSlots[data[at] % kSlotCount];
        const size_t length = std::min(size - at - 3, size_t(data[at + 1]) << 8 | data[at + 2]);
        store(CarbonCore::FourCharCodeFromBytes(slot.type), slot.id,
              std::string(reinterpret_cast<const char*>(data) + at + 3, length));
        at += 3 + length;
    }
    return contents;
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
    std::string fork;
    if (Files::WriteResourceMap(Resources(data, size), fork) != noErr)
        return 0;
    // An empty data fork and a sidecar holding only the resource fork, each written once.
    const std::string path = ScratchPath();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        std::abort();
    ::close(fd);
    Files::AppleDouble sidecar;
    sidecar.SetResourceFork(fork);
    if (Files::WriteSidecar(path, sidecar) != noErr)
        std::abort();

    const CFileSpec spec(QUrl::fromLocalFile(QString::fromStdString(path)));
    // The readers of one file share its reads, as the probes and reader of one load do.
    const Files::ResourceMapReadScope oneRead;
    for (const ScriptFileKind kind : {kResourceForkScript, kTextScript, kCarbonApplet, kOldDebuggerScript}) {
        AcceptingDocument document;
        try {
            std::unique_ptr<CScriptFile> file = ScriptFileReaderForKind(kind, document);
            file->SetSaveLibraries(true);
            file->SetSaveExpressions(true);
            file->Specify(spec, true);
            file->LoadScript(false, true);
            if (file->GetCheckoutState() != 0)
                file->MarkModifiedReadOnly();
        } catch (long) {
        }
    }
    return 0;
}
