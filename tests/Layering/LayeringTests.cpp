/*
 * Runs the layer check twice: over the real project and its build output, where any finding fails
 * the test, and over a small tree written to a scratch folder, whose faults are known in advance.
 * Both tests pass CheckLayers the same four paths and join the returned lines, so that a failing
 * expectation prints all of them.
 */
#include "LayerCheck.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

std::string Joined(const std::vector<std::string>& findings)
{
    std::string text;
    for (const std::string& finding : findings)
        text += finding + "\n";
    return text;
}

// Creates the parent folders first, because opening a file for writing does not. The temporary
// stream closes at the end of its statement, so the text is on disk before CheckLayers reads it.
void Write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

}  // namespace

// The program as it is built keeps the order of docs/layers.md.
TEST(Layering, ProgramIncludesAndLinksOnlyDownward)
{
    const fs::path source = TRACELEAF_SOURCE_DIR;
    const fs::path build = TRACELEAF_BINARY_DIR;
    const std::vector<std::string> findings = layering::CheckLayers(
        {source, source / "docs/layers.md", build / "compile_commands.json", build / "layering-links.txt"});
    EXPECT_TRUE(findings.empty()) << Joined(findings);
}

// A small tree with one of each fault: each is found and named by file and line.
TEST(Layering, FindsIncludesAndLinksAgainstTheOrder)
{
    const fs::path root = testsupport::MakeScratchFolder("layering");
    // left and right name each other, so uses between them are allowed although both are level 2.
    // Of the two exceptions only low/known.cpp is written below; the entry for low/gone.cpp is
    // therefore stale.
    Write(root / "docs/layers.md",
          "| level | part | folders | may use |\n|---|---|---|---|\n"
          "| 1 | low | `low/` | nothing |\n"
          "| 2 | left | `left/` | `right/` |\n"
          "| 2 | right | `right/` | `left/` |\n"
          "| 3 | high | `high/` `tools/runner` | all |\n"
          "\n## Still against the grain\n\n"
          "- `low/gone.cpp` includes `high/top.h`\n"
          "- `low/known.cpp` includes `high/top.h`\n");
    Write(root / "low/base.h", "#pragma once\n");
    Write(root / "low/known.cpp", "#include \"high/top.h\"\n");
    Write(root / "low/up.cpp", "#include \"low/base.h\"\n\n#include <high/top.h>\n");
    // Together with right/b.h this closes a circle between folders, though no file includes itself
    // through the others.
    Write(root / "left/a.cpp", "#include \"right/b.h\"\n#include \"low/base.h\"\n");
    Write(root / "right/b.h", "#pragma once\n#include \"left/a.h\"\n");
    Write(root / "left/a.h", "#pragma once\n");
    Write(root / "high/top.h", "#pragma once\n#include \"../low/base.h\"\n");
    Write(root / "tools/runner.cpp", "#include \"high/top.h\"\n");
    Write(root / "tests/t.cpp", "#include \"high/top.h\"\n");
    std::string commands = "[";
    // The text starts as "[" with size 1, so the comma is left out before the first entry only.
    // right/b.h has no entry, yet its include must be found.
    for (const char* file : {"low/known.cpp", "low/up.cpp", "left/a.cpp", "tools/runner.cpp", "tests/t.cpp"})
        commands += std::string(commands.size() > 1 ? "," : "") + "{\"directory\": \"" + (root / "build").string()
            + "\", \"command\": \"c++ -I" + root.string() + " -c " + (root / file).string() + "\", \"file\": \""
            + (root / file).string() + "\"}";
    Write(root / "build/compile_commands.json", commands + "]");
    Write(root / "low/CMakeLists.txt", "add_library(lowlib a.cpp)\ntarget_link_libraries(lowlib PUBLIC highlib)\n");
    // Fields are split by tabs and linked libraries by "|"; highlib has no source, hence two tabs
    // in a row.
    Write(root / "build/layering-links.txt",
          "lowlib\t" + (root / "low").string() + "\t" + (root / "low/up.cpp").string() + "\thighlib|Qt6::Core\n"
          + "highlib\t" + (root / "high").string() + "\t\tlowlib\n");

    const std::vector<std::string> findings = layering::CheckLayers(
        {root, root / "docs/layers.md", root / "build/compile_commands.json", root / "build/layering-links.txt"});
    const std::string text = Joined(findings);
    EXPECT_NE(text.find("low/up.cpp:3: includes high/top.h: low (level 1) may not use high (level 3)"),
              std::string::npos) << text;
    EXPECT_NE(text.find("low/gone.cpp no longer includes high/top.h"), std::string::npos) << text;
    EXPECT_NE(text.find("low/CMakeLists.txt:2: lowlib links highlib"), std::string::npos) << text;
    EXPECT_NE(text.find("left -> right (left/a.cpp:1); right -> left (right/b.h:2);"), std::string::npos) << text;
    EXPECT_NE(text.find("the libraries link each other in a circle:"), std::string::npos) << text;
    // Allowed uses, a listed exception still there and code outside the program are not findings.
    EXPECT_EQ(text.find("low/known.cpp:"), std::string::npos) << text;
    EXPECT_EQ(text.find("tools/runner"), std::string::npos) << text;
    EXPECT_EQ(text.find("tests/"), std::string::npos) << text;
    EXPECT_EQ(text.find("high/top.h:2"), std::string::npos) << text;
    // Two circles, one upward include, one upward link and one stale exception make five; an extra
    // finding fails here.
    EXPECT_EQ(findings.size(), 5u) << text;
}
