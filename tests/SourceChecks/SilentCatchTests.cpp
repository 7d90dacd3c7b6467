// No failure is swallowed in silence: every `catch (...)` in the program's sources either
// gives a named fallback or reports what failed.

#include "SilentCatches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// One input for the scanner and the 1-based lines it must report, in text order; an empty list
// means nothing in the text counts as silent.
struct Case {
    const char* text;
    std::vector<int> lines;
};

TEST(SilentCatches, ScannerFindsEmptyAndCommentOnlyCatchAll)
{
    // The expected line is that of the word `catch`, not of the `try`: in the second case two
    // newlines come before it, hence 3. The last case stops after the parentheses, so the scanner
    // must cope with text that ends before a block opens.
    const Case cases[] = {
        {"try { f(); } catch (...) {}", {1}},
        {"try {\n  f();\n} catch (...) {\n}\n", {3}},
        {"try { f(); } catch(...){ // nothing to do\n}", {1}},
        {"try { f(); } catch ( ... ) { /* gone */ }", {1}},
        {"try { f(); } catch (...) {\n  // the first\n  /* the second */\n}", {1}},
        {"a();\ntry { f(); } catch (...) {}\ntry { g(); } catch (...) {}", {2, 3}},
        // Not silent: a statement, a typed catch, a name that only contains the word.
        {"try { f(); } catch (...) { return fallback; }", {}},
        {"try { f(); } catch (...) {\n  // noted\n  Log();\n}", {}},
        {"try { f(); } catch (long) {}", {}},
        {"void mycatch(...) {}", {}},
        {"catch (...)", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SilentCatchLines(c.text), c.lines) << c.text;
}

TEST(SilentCatches, NoneInTheProgramSources)
{
    namespace fs = std::filesystem;
    const fs::path root(TRACELEAF_SOURCE_DIR);
    const char* folders[] = {"Sources",   "PellamKit", "Toolcrate", "platform", "services",
                             "storage",   "languages", "dictionary", "explorer", "monitors",
                             "panes",     "plugins",   "components"};
    const std::string extensions[] = {".cpp", ".h", ".hpp", ".cc", ".mm", ".inc"};
    std::ostringstream found;
    int scanned = 0;
    for (const char* folder : folders) {
        // recursive_directory_iterator throws on a missing folder, so absent ones are passed over.
        if (!fs::is_directory(root / folder))
            continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file())
                continue;
            const std::string extension = entry.path().extension().string();
            // The comparison is exact, case included: a file ending in ".CPP" is not scanned.
            if (std::find(std::begin(extensions), std::end(extensions), extension) == std::end(extensions))
                continue;
            std::ifstream stream(entry.path(), std::ios::binary);
            // The extra parentheses keep this from being parsed as a function declaration.
            const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
            ++scanned;
            // Gathered rather than asserted one by one, so a single failure lists every place as
            // path:line.
            for (int line : SilentCatchLines(text))
                found << fs::relative(entry.path(), root).string() << ':' << line << '\n';
        }
    }
    // Without this floor a wrong root would scan nothing, leave `found` empty and let the test
    // pass.
    EXPECT_GT(scanned, 100) << "the program's sources were not found under " << root;
    EXPECT_EQ(found.str(), "") << "catch (...) blocks that are empty or hold only comments: give the "
                                  "fallback a name (TryOr, DisplayNameOr, a ...NoThrow function) or "
                                  "report the failure (Foundation::LogCaughtFailure)";
}

}  // namespace
