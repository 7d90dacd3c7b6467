#pragma once
// Test suites that share one running program: started before the first test that needs it and
// told to quit once all tests have run (a program started again in the same scratch home would
// be a second run, with the launch work of one). Tell runs lines inside a tell block to it
// through osascript-host; TellOk also fails the test when the lines fail.
#include "ScriptedProgram.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace testsupport {

class TellProgram : public ::testing::Test {
public:
    // Ends the program after the last test (see the environment below).
    static void QuitProgram()
    {
        if (sProgram && sStarted) {
            EXPECT_TRUE(sProgram->Quit()) << "the program had to be killed";
        }
        sProgram.reset();
    }

protected:
    static void SetUpTestSuite()
    {
        if (sProgram)
            return;
        sProgram = std::make_unique<ScriptedProgram>();
        sStarted = sProgram->Start(&sStartError);
    }
    void SetUp() override { ASSERT_TRUE(sStarted) << sStartError; }

    static ScriptOutcome Tell(const std::string& body)
    {
        return sProgram->Run("tell application \"Traceleaf\"\n" + body + "\nend tell");
    }
    static std::string TellOk(const std::string& body)
    {
        const auto outcome = Tell(body);
        EXPECT_TRUE(outcome.succeeded()) << body << "\n" << outcome.error;
        return outcome.result;
    }
    // Expects the lines to fail with the error number (written as in the client's message,
    // "(-1719)") and, when given, a text the message holds.
    static void ExpectRefused(const std::string& body, const std::string& number, const std::string& text = {})
    {
        const auto outcome = Tell(body);
        EXPECT_FALSE(outcome.succeeded()) << body;
        EXPECT_NE(outcome.error.find(number), std::string::npos) << body << ": " << outcome.error;
        EXPECT_NE(outcome.error.find(text), std::string::npos) << body << ": " << outcome.error;
    }

    static inline std::unique_ptr<ScriptedProgram> sProgram;
    static inline bool sStarted = false;
    static inline std::string sStartError;
};

class TellProgramEnvironment : public ::testing::Environment {
public:
    void TearDown() override { TellProgram::QuitProgram(); }
};

inline ::testing::Environment* const kTellProgramEnvironment =
    ::testing::AddGlobalTestEnvironment(new TellProgramEnvironment);

}  // namespace testsupport
