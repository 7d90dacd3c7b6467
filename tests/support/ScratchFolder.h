#pragma once
// Every test program runs inside a scratch tree of its own: HOME, the XDG folders, the
// temporary folder and the platform root all point there, so no test touches the real
// home folder and tests of different programs never meet.

#include <filesystem>
#include <string>

namespace testsupport {

// The scratch tree of this test program (made fresh at start-up).
std::filesystem::path ScratchRoot();

// A new empty folder inside the scratch tree, unique to the caller.
std::filesystem::path MakeScratchFolder(const std::string& hint);

// Points HOME, XDG_*, TMPDIR and TRACELEAF_PLATFORM_ROOT into the scratch tree.
void EnterScratchEnvironment();

// Removes the scratch tree after a run whose tests all passed; a failed run keeps it for
// inspection. Test programs copy bundles into their trees, so kept trees add up quickly.
void LeaveScratchEnvironment(bool allPassed);

// Reads a whole file as bytes; empty when it can't be read.
std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace testsupport
