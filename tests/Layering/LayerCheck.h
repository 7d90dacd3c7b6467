#pragma once
// The check of the program's layers: every #include of a project header in the program's
// sources and every library the build links, against the order written in docs/layers.md.

#include <filesystem>
#include <string>
#include <vector>

namespace layering {

struct Tree {
    std::filesystem::path sourceDir;       // the project
    std::filesystem::path note;            // the written order (docs/layers.md)
    std::filesystem::path compileCommands; // the build's compile_commands.json
    std::filesystem::path links;           // the build's layering-links.txt
};

// One line of each finding, naming the file and the line; empty when the tree keeps its order.
std::vector<std::string> CheckLayers(const Tree& tree);

}  // namespace layering
