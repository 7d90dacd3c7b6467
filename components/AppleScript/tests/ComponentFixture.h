#pragma once
// Tests of the AppleScript component drive the built bundle through the OSA calls: the
// bundle is copied into the test's scratch platform root and opened as the default
// component of type 'osa ', subtype 'ascr'.

#include "OSA/OSA.h"

#include <gtest/gtest.h>

#include <string>

namespace ComponentTests {

// Copies the built bundle into the scratch platform root (once per test program).
void InstallComponentBundle();

std::u16string U16(const std::string& utf8);
std::string U8(std::u16string_view text);

// A descriptor owned by the test.
struct Desc {
    AEDesc desc;
    Desc() { AEInitializeDesc(&desc); }
    ~Desc() { AEDisposeDesc(&desc); }
    Desc(const Desc&) = delete;
    Desc& operator=(const Desc&) = delete;
    AEDesc* operator&() { return &desc; }
};

std::u16string TextOf(const AEDesc& desc);
std::string BytesOf(const AEDesc& desc);
// A 'utxt' descriptor of UTF-8 text.
void MakeText(const std::string& text, AEDesc* desc);

class ComponentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallComponentBundle(); }
    void SetUp() override;
    void TearDown() override;

    // The ID of the compiled source; fails the test on an error.
    OSAID Compile(const std::string& source, SInt32 mode = kOSAModeNull, OSAID into = kOSANullScript);
    std::string Display(OSAID value, SInt32 mode = kOSAModeNull);
    // Compiles and runs (with the execution mode given): the result as OSADisplay shows it,
    // "" for no result, or "error N: message" (compile or run-time error), "status N" for
    // another failure.
    std::string Run(const std::string& source, SInt32 executeMode = kOSAModeNull);
    std::string Describe(OSAError status);
    // The number of the last error.
    long ErrorNumber();

    ComponentInstance ci = nullptr;
};

}  // namespace ComponentTests
