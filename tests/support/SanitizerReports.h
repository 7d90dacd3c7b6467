#pragma once
// ThreadSanitizer in the processes a test starts (sample applications, helper processes).
//
// A sanitizer report in the test program itself fails it when it exits. A process the test
// starts reports on the standard error it inherited and is usually killed rather than left to
// exit, so its reports would fail nothing and pass unseen among the test's output. In a
// ThreadSanitizer build the test program therefore has every process it starts write its
// reports to files in its scratch tree, and fails the run when any such file is there.
// Elsewhere both calls do nothing.

#include <filesystem>

namespace testsupport {

// Whether this program was built with ThreadSanitizer.
bool BuiltWithThreadSanitizer();
// Whether this program was built with a sanitizer that checks every memory access
// (AddressSanitizer or ThreadSanitizer), which makes the program and the processes it starts
// many times slower.
bool BuiltWithSanitizer();

// Makes the processes started from now on write their ThreadSanitizer reports into `folder`
// (this process's own options were read when it started and stay as they are).
void CollectChildSanitizerReports(const std::filesystem::path& folder);

// Copies every report collected in `folder` to the standard error; true when there was none.
bool NoChildSanitizerReports(const std::filesystem::path& folder);

}  // namespace testsupport
