// Files that a user only opens or looks at, crafted to stall or flood whatever reads them: a
// FIFO without a writer, a link to an endless device, a huge file. osascript-host loads them
// as scripts under a time limit and a memory limit: the file is refused at once and none of
// it is read.
#include "ScriptedProgram.h"

#include "support/ComponentBundles.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// A picture of one pixel: the start of a huge file.
const std::string kPicture(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02"
    "\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x00\x03\x01\x01"
    "\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    69);

enum class Crafted { Fifo, EndlessDevice, HugeFile };

void MakeCrafted(Crafted kind, const fs::path& path)
{
    switch (kind) {
    case Crafted::Fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
    case Crafted::EndlessDevice:
        fs::create_symlink("/dev/zero", path);
        break;
    case Crafted::HugeFile:
        // Eight gigabytes that take no room on the disk.
        testsupport::WriteFileBytes(path, kPicture);
        fs::resize_file(path, std::uintmax_t(8) << 30);
        break;
    }
}

// load script of a file that holds no script fails at once with what is wrong with it.
TEST(LoadScript, RefusesAFileThatIsNoScriptAtOnce)
{
    struct Case {
        const char* what;
        Crafted kind;
        const char* number;
        const char* text;
    };
    const Case cases[] = {
        {"a FIFO", Crafted::Fifo, "(-1302)", "is not a file that holds a script"},
        {"a link to an endless device", Crafted::EndlessDevice, "(-1302)", "is not a file that holds a script"},
        {"a huge file", Crafted::HugeFile, "(-1310)", "is too large to hold a script"},
    };
    const fs::path folder = testsupport::MakeScratchFolder("load-script");
    // Only the client runs here, with the scripting component and additions of a system:
    // load script needs no program.
    testsupport::InstallComponentBundles();
    testsupport::InstallStandardAdditions();
    testsupport::ScriptedProgram client;
    client.setClientMemoryLimit(std::uint64_t(2) << 30);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = folder / ("script-" + std::to_string(++index) + ".scpt");
        ASSERT_NO_FATAL_FAILURE(MakeCrafted(c.kind, file));
        const auto outcome = client.Run("load script POSIX file \"" + file.string() + "\"", 30);
        EXPECT_NE(outcome.exitStatus, -1) << outcome.error;
        EXPECT_FALSE(outcome.succeeded());
        EXPECT_NE(outcome.error.find(c.number), std::string::npos) << outcome.error;
        EXPECT_NE(outcome.error.find(c.text), std::string::npos) << outcome.error;
    }
}

}  // namespace
