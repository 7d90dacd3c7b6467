#include "AdditionsFixture.h"

#include "additions/StandardAdditions.h"
#include "support/ScratchFolder.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace ComponentTests {

void InstallStandardAdditions()
{
    static bool installed = false;
    if (installed)
        return;
    const fs::path additions = testsupport::ScratchRoot() / "platform-root/System/Library/ScriptingAdditions";
    fs::create_directories(additions);
    fs::copy(STANDARD_ADDITIONS_BUNDLE, additions / "StandardAdditions.osax",
        fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    ASSERT_EQ(StandardAdditions::Install(), noErr);
    installed = true;
}

OSErr PassingSendProc(const AppleEvent* event, AppleEvent* reply, AESendMode mode, AESendPriority priority,
    SInt32 timeout, AEIdleUPP idle, AEFilterUPP filter, SRefCon)
{
    return AESend(event, reply, mode, priority, timeout, idle, filter);
}

}  // namespace ComponentTests
