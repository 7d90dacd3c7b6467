// The program's Apple-event table seen from another process: events sent over the real
// transport to the real program, started offscreen in this test's scratch tree.
#include "ProgramProcess.h"

#include "CarbonCore/FourCharCode.h"

#include <gtest/gtest.h>

using namespace programtest;

namespace {

class Program : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sProgram = new ProgramProcess;
        std::string error;
        sStarted = sProgram->Start(&error);
        sError = error;
    }
    static void TearDownTestSuite()
    {
        EXPECT_TRUE(sProgram->Quit()) << "the program did not quit when asked";
        delete sProgram;
        sProgram = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(sStarted) << sError; }

    static OSStatus Send(AEEventClass cls, AEEventID id, CAEDesc& reply)
    {
        CAEDesc event = sProgram->MakeEvent(cls, id);
        return sProgram->Send(event, reply);
    }

    static ProgramProcess* sProgram;
    static bool sStarted;
    static std::string sError;
};

ProgramProcess* Program::sProgram = nullptr;
bool Program::sStarted = false;
std::string Program::sError;

}  // namespace

TEST_F(Program, LoggingEventsAreAcceptedAndEventsNobodyServesAreRefused)
{
    const struct {
        AEEventClass cls;
        AEEventID id;
        SInt32 errn;
    } cases[] = {
        {FOUR_CHAR_CODE("ToyS"), FOUR_CHAR_CODE("log1"), noErr},
        {FOUR_CHAR_CODE("ToyS"), FOUR_CHAR_CODE("log0"), noErr},
        // The program's scripting does not know these, and no document is named.
        {FOUR_CHAR_CODE("ascr"), FOUR_CHAR_CODE("xxxx"), errAEEventNotHandled},
        {kCoreEventClass, FOUR_CHAR_CODE("obit"), errAEEventNotHandled},
        {FOUR_CHAR_CODE("zzzz"), FOUR_CHAR_CODE("zzzz"), errAEEventNotHandled},
    };
    for (const auto& c : cases) {
        CAEDesc reply;
        const OSStatus status = Send(c.cls, c.id, reply);
        // The transport answers a refused event with its status as well.
        EXPECT_EQ(status, c.errn == errAEEventNotHandled ? errAEEventNotHandled : noErr);
        EXPECT_EQ(ReplyError(reply), c.errn);
    }
}
