#pragma once
// Tests of the standard additions through the component: the built additions bundle in the
// scratch platform root, their handlers installed in this process, and scripts whose events
// are sent as they are, so that the additions' commands reach their handlers.
#include "ComponentFixture.h"

namespace ComponentTests {

// Copies the built additions bundle into the scratch platform root and installs the
// handlers (once per test program).
void InstallStandardAdditions();

// A send procedure that sends the event as it is.
OSErr PassingSendProc(const AppleEvent* event, AppleEvent* reply, AESendMode mode, AESendPriority priority,
    SInt32 timeout, AEIdleUPP idle, AEFilterUPP filter, SRefCon refCon);

class AdditionsTest : public ComponentTest {
protected:
    static void SetUpTestSuite()
    {
        InstallComponentBundle();
        InstallStandardAdditions();
    }
    void SetUp() override
    {
        ComponentTest::SetUp();
        ASSERT_EQ(OSASetSendProc(ci, &PassingSendProc, nullptr), noErr);
    }
};

}  // namespace ComponentTests
