#include "SanitizerReports.h"

#include "CarbonCore/SanitizerBuild.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace testsupport {

namespace {
constexpr const char* kReportFileStem = "report";
}

bool BuiltWithThreadSanitizer()
{
#ifdef TRACELEAF_THREAD_SANITIZER
    return true;
#else
    return false;
#endif
}

bool BuiltWithSanitizer()
{
#ifdef TRACELEAF_ADDRESS_SANITIZER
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
