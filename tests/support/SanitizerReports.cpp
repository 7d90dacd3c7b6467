#include "SanitizerReports.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TRACELEAF_TESTS_UNDER_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) && !defined(TRACELEAF_TESTS_UNDER_TSAN)
#define TRACELEAF_TESTS_UNDER_TSAN 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRACELEAF_TESTS_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(TRACELEAF_TESTS_UNDER_ASAN)
#define TRACELEAF_TESTS_UNDER_ASAN 1
#endif

namespace fs = std::filesystem;

namespace testsupport {

namespace {
constexpr const char* kReportFileStem = "report";
}

bool BuiltWithThreadSanitizer()
{
#ifdef TRACELEAF_TESTS_UNDER_TSAN
    return true;
#else
    return false;
#endif
}

bool BuiltWithSanitizer()
{
#ifdef TRACELEAF_TESTS_UNDER_ASAN
    return true;
#else
    return BuiltWithThreadSanitizer();
#endif
}

void CollectChildSanitizerReports(const fs::path& folder)
{
    if (!BuiltWithThreadSanitizer())
        return;
    fs::create_directories(folder);
    // The options a child reads are the inherited ones (suppressions included) with our log
    // path last, which wins over any log path given before it.
    std::string options;
    if (const char* given = std::getenv("TSAN_OPTIONS"))
        options = given;
    if (!options.empty())
        options += ' ';
    options += "log_path=\"" + (folder / kReportFileStem).string() + '"';
    ::setenv("TSAN_OPTIONS", options.c_str(), 1);
}

bool NoChildSanitizerReports(const fs::path& folder)
{
    if (!BuiltWithThreadSanitizer())
        return true;
    std::error_code error;
    bool none = true;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        // The runtime names each file <stem>.<pid> and makes it at the process's first report.
        if (!entry.is_regular_file() || entry.path().stem() != kReportFileStem)
            continue;
        none = false;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        std::fprintf(stderr, "ThreadSanitizer reports of a process the tests started (%s):\n%s\n",
                     entry.path().c_str(), text.str().c_str());
    }
    return none;
}

}  // namespace testsupport
