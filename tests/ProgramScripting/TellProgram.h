#pragma once
// A test suite that shares one running program: started before the suite's first test and
// told to quit after its last. Tell runs lines inside a tell block to it through
// osascript-host; TellOk also fails the test when the lines fail.
#include "ScriptedProgram.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace testsupport {

class TellProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sProgram = std::make_unique<ScriptedProgram>();
        sStartError.clear();
        sStarted = sProgram->Start(&sStartError);
    }
    static void TearDownTestSuite()
    {
        if (sStarted) {
            EXPECT_TRUE(sProgram->Quit()) << "the program had to be killed";
        }
        sProgram.reset();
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

}  // namespace testsupport
