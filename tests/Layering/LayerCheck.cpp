/*
 * Compares the project's includes and library links with the table of parts in a note, and returns
 * what it finds as lines of text. CheckLayers() reads the parts and the listed exceptions, follows
 * the includes of the sources in the compile commands, then reads the library list. Files and
 * libraries are mapped to parts by path, and each use from one part to another is allowed,
 * excepted or reported. Allowed uses also build graphs that are searched for circles. The readers
 * add their own failures to the same findings, so an unreadable input does not pass as a good
 * result.
 */
#include "LayerCheck.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace layering {
namespace {

// Folders whose code is not part of the program: it may use any part.
const std::set<std::string> kOutsideTheProgram = {"tests", "fuzz", "bench", "samples", "build"};

// One row of the table. A part may use those of lower levels freely, and those of its own level
// only if `mayUse` names them. An entry in `folders` that ends in a slash is a folder; without one
// it is a file name lacking its extension.
struct Part {
    int level = 0;
    std::string name;
    std::vector<std::string> folders;
    std::vector<std::string> mayUse;  // names in the "may use" column
};

// Exceptions are matched as exact pairs, so the file and header must be written as project paths
// with forward slashes.
struct Layers {
    std::vector<Part> parts;
    std::set<std::pair<std::string, std::string>> includeExceptions;  // (file, header)
    std::set<std::pair<std::string, std::string>> linkExceptions;     // (library, library)
};

// Returns the names between backticks and ignores the text around them, so a cell may also hold
// prose. A name has at least one character, which PartOf() needs when it looks at the last one.
std::vector<std::string> Quoted(const std::string& text)
{
    std::vector<std::string> names;
    static const std::regex quoted("`([^`]+)`");
    for (std::sregex_iterator it(text.begin(), text.end(), quoted), end; it != end; ++it)
        names.push_back((*it)[1]);
    return names;
}

// Splits a table row at its bars and trims spaces. The leading bar makes an empty cell 0, so `| 1
// | Base | x | y |` gives "", "1", "Base", "x", "y": five cells, with the level at index 1. Empty
// cells are kept because positions matter.
std::vector<std::string> Cells(const std::string& row)
{
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(row);
    while (std::getline(in, cell, '|')) {
        const auto first = cell.find_first_not_of(' ');
        const auto last = cell.find_last_not_of(' ');
        cells.push_back(first == std::string::npos ? std::string() : cell.substr(first, last - first + 1));
    }
    return cells;
}

// Reads the parts and the exceptions in one pass. An empty list of parts tells the caller to stop,
// and a finding then says why.
Layers ReadLayers(const fs::path& note, std::vector<std::string>& findings)
{
    Layers layers;
    std::ifstream in(note);
    if (!in) {
        findings.push_back(note.string() + ": cannot be read");
        return layers;
    }
    // Only rows whose first cell is a number match, which leaves out the heading and the dashes
    // under it and makes sure stoi() below has digits to read.
    static const std::regex row(R"(^\|\s*(\d+)\s*\|)");
    static const std::regex exception(R"(^- `([^`]+)` (includes|links) `([^`]+)`)");
    bool inExceptions = false;
    std::string line;
    while (std::getline(in, line)) {
        std::smatch match;
        // Each second-level heading switches the exceptions on or off, so a similar bullet
        // elsewhere in the note is not taken for one. Deeper headings change nothing.
        if (line.rfind("## ", 0) == 0)
            inExceptions = line.find("against the grain") != std::string::npos;
        if (std::regex_search(line, match, row)) {
            const std::vector<std::string> cells = Cells(line);
            if (cells.size() < 5)
                continue;
            layers.parts.push_back({std::stoi(cells[1]), cells[2], Quoted(cells[3]), Quoted(cells[4])});
        } else if (inExceptions && std::regex_search(line, match, exception)) {
            (match[2] == "includes" ? layers.includeExceptions : layers.linkExceptions)
                .insert({match[1], match[3]});
        }
    }
    if (layers.parts.empty())
        findings.push_back(note.string() + ": holds no table of parts");
    return layers;
}

// The part of a path relative to the project: the longest folder or file name that starts it.
int PartOf(const Layers& layers, const std::string& path)
{
    // -1 means that the path belongs to no part; callers must test for it before using the result
    // as an index.
    int best = -1;
    size_t bestLength = 0;
    for (size_t index = 0; index < layers.parts.size(); ++index) {
        for (const std::string& folder : layers.parts[index].folders) {
            // `Foundation/` matches all below that folder, while `Views/Foo` matches `Views/Foo.h`
            // and `Views/Foo.cpp` but not `Views/FooBar.h`, because a dot must follow.
            const bool matches = folder.back() == '/'
                ? path.rfind(folder, 0) == 0
                : path.rfind(folder + ".", 0) == 0 || path == folder;
            // The longest match wins, so a file can be placed in another part than its folder; of
            // two equal entries the first in the table stays.
            if (matches && folder.size() > bestLength) {
                best = int(index);
                bestLength = folder.size();
            }
        }
    }
    return best;
}

// Decides by level first: lower is allowed, higher is refused whatever the last column says. Both
// indexes must be valid.
bool MayUse(const Layers& layers, int from, int to)
{
    if (from == to)
        return true;
    const Part& user = layers.parts[from];
    const Part& used = layers.parts[to];
    if (used.level < user.level)
        return true;
    if (used.level > user.level)
        return false;
    // The names are paths, not part names, and go through PartOf(), so a folder has to be written
    // with its slash here too.
    for (const std::string& name : user.mayUse)
        if (PartOf(layers, name) == to)
            return true;
    return false;
}

std::string Describe(const Layers& layers, int part)
{
    return layers.parts[part].name + " (level " + std::to_string(layers.parts[part].level) + ")";
}

// The path relative to the project, or empty when it lies outside it or in the build.
std::string ProjectPath(const fs::path& sourceDir, const fs::path& file)
{
    // Compares the paths as text without touching the disk, so links are not resolved and both
    // paths must be absolute. The forward slashes of the result are what the note's entries are
    // matched with.
    const fs::path relative = file.lexically_normal().lexically_relative(sourceDir);
    if (relative.empty() || *relative.begin() == "..")
        return {};
    return relative.generic_string();
}

bool OutsideTheProgram(const std::string& projectPath)
{
    // A path without a slash lies directly in the project's root and counts as outside too. That
    // is why a library's folder is passed with a slash added.
    const auto slash = projectPath.find('/');
    return slash == std::string::npos || kOutsideTheProgram.count(projectPath.substr(0, slash)) != 0;
}

// Splits a compile command into words much as a shell does: `-I"/a b" -c` gives `-I/a b` and `-c`.
// A quote left open runs to the end of the text.
std::vector<std::string> SplitCommand(const std::string& command)
{
    std::vector<std::string> words;
    std::string word;
    // Kept apart from `word` being empty, so that `""` still yields an empty word while a run of
    // spaces yields none.
    bool inWord = false;
    char quote = 0;
    for (size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        // The next character is taken as it is, inside quotes as well, so an escaped quote does
        // not close them.
        if (c == '\\' && i + 1 < command.size()) {
            word += command[++i];
            inWord = true;
        } else if (quote) {
            if (c == quote)
                quote = 0;
            else
                word += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

// One include: the including file, the line it stands on and the header found, both as project
// paths.
struct Edge {
    std::string file;
    int line = 0;
    std::string header;
};

// Walks includes depth-first from the compiled sources and gathers an edge for every include
// between two project files. Visited files and edges are kept across Scan() calls, so one scanner
// must serve the whole build.
class IncludeScanner {
public:
    IncludeScanner(const fs::path& sourceDir, const fs::path& binaryDir) : mSourceDir(sourceDir), mBinaryDir(binaryDir) {}

    // Follows the file's includes with the include paths it is compiled with.
    void Scan(const fs::path& file, const std::vector<fs::path>& includeDirs)
    {
        // The include paths are part of the key because the same header can find other files under
        // another set. Marking the file before reading it also ends the recursion when headers
        // include each other.
        const std::string key = file.string() + '\n' + std::to_string(DirsId(includeDirs));
        if (!mVisited.insert(key).second)
            return;
        std::ifstream in(file);
        // Empty for a file of the build: its includes are followed but make no edge, as it has no
        // place in the table.
        const std::string includer = InProject(file) ? ProjectPath(mSourceDir, file) : std::string();
        // Looks at the text alone, so an include inside an inactive #if counts as well, and one
        // named by a macro does not.
        static const std::regex include(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch match;
            if (!std::regex_search(line, match, include))
                continue;
            const fs::path found = Resolve(file, match[2], match[1] == "\"", includeDirs);
            // Drops system, library and generated headers, and does not look inside them either.
            if (found.empty() || !InProject(found))
                continue;
            // Recorded before the recursion, so the edge is kept even if the header was visited
            // earlier.
            if (!includer.empty())
                mEdges.push_back({includer, number, ProjectPath(mSourceDir, found)});
            Scan(found, includeDirs);
        }
    }

    const std::vector<Edge>& Edges() const { return mEdges; }

private:
    // The build folder may lie inside the source folder, so being under the source folder is not
    // enough.
    bool InProject(const fs::path& file) const
    {
        return !ProjectPath(mSourceDir, file).empty() && ProjectPath(mBinaryDir, file).empty();
    }

    // Searches as a compiler does: a quoted name first beside the including file, then each
    // include folder in order, so the first match wins. Returns an empty path if nothing is found.
    // The error code keeps a failing file query from throwing.
    static fs::path Resolve(const fs::path& file, const std::string& name, bool quoted,
                            const std::vector<fs::path>& includeDirs)
    {
        std::error_code error;
        if (fs::path(name).is_absolute())
            return fs::is_regular_file(name, error) ? fs::path(name).lexically_normal() : fs::path();
        if (quoted) {
            const fs::path beside = file.parent_path() / name;
            if (fs::is_regular_file(beside, error))
                return beside.lexically_normal();
        }
        for (const fs::path& dir : includeDirs) {
            const fs::path candidate = dir / name;
            if (fs::is_regular_file(candidate, error))
                return candidate.lexically_normal();
        }
        return {};
    }

    // Gives each distinct list of folders a small number. The size is read before the insertion,
    // so the first list gets 0 and the next new one 1, while a known list keeps its number. Order
    // counts, since it decides which header is found.
    size_t DirsId(const std::vector<fs::path>& dirs)
    {
        std::string key;
        for (const fs::path& dir : dirs)
            key += dir.string() + '\n';
        return mDirSets.emplace(key, mDirSets.size()).first->second;
    }

    fs::path mSourceDir;
    fs::path mBinaryDir;
    std::set<std::string> mVisited;
    std::map<std::string, size_t> mDirSets;
    std::vector<Edge> mEdges;
};

std::vector<Edge> ReadIncludes(const Tree& tree, std::vector<std::string>& findings)
{
    QFile file(QString::fromStdString(tree.compileCommands.string()));
    if (!file.open(QIODevice::ReadOnly)) {
        findings.push_back(tree.compileCommands.string() + ": cannot be read (configure the build first)");
        return {};
    }
    // The build folder is taken to be the one that holds the compile commands.
    const fs::path binaryDir = tree.compileCommands.parent_path();
    IncludeScanner scanner(tree.sourceDir, binaryDir);
    // Text that is not a JSON array gives no entries, which ends in the finding about missing
    // includes below.
    for (const QJsonValue& value : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject entry = value.toObject();
        const fs::path directory = entry.value("directory").toString().toStdString();
        fs::path source = entry.value("file").toString().toStdString();
        if (source.is_relative())
            source = directory / source;
        // A file of the build (a unity file, meta-object code) counts as the folder it is made for.
        const std::string inBuild = ProjectPath(binaryDir, source);
        // For `build/Foundation/unity.cpp` this gives `Foundation/unity.cpp`, so the test below
        // sees the folder Foundation and not build, which it would skip.
        const std::string inProject = inBuild.empty() ? ProjectPath(tree.sourceDir, source) : inBuild;
        if (inProject.empty() || OutsideTheProgram(inProject))
            continue;
        std::vector<std::string> words;
        // An entry gives its command either as a ready list or as one string that still has to be
        // split.
        if (entry.contains("arguments")) {
            for (const QJsonValue& argument : entry.value("arguments").toArray())
                words.push_back(argument.toString().toStdString());
        } else {
            words = SplitCommand(entry.value("command").toString().toStdString());
        }
        std::vector<fs::path> includeDirs;
        for (size_t i = 0; i < words.size(); ++i) {
            std::string dir;
            // Accepts both `-I dir` and `-Idir`. A lone `-I` at the end leaves `dir` empty and is
            // passed over.
            if (words[i] == "-I" && i + 1 < words.size())
                dir = words[++i];
            else if (words[i].rfind("-I", 0) == 0)
                dir = words[i].substr(2);
            if (!dir.empty())
                includeDirs.push_back(fs::path(dir).is_relative() ? directory / dir : fs::path(dir));
        }
        scanner.Scan(source, includeDirs);
    }
    // Without this, a build with nothing to scan would look like one that keeps all the rules.
    if (scanner.Edges().empty())
        findings.push_back(tree.compileCommands.string() + ": no includes of the program's sources found");
    return scanner.Edges();
}

// `part` is an index into the table, or -1 until it is known; `links` holds library names as the
// list gives them.
struct Library {
    std::string name;
    std::string folder;  // the project folder that defines it
    int part = -1;
    std::vector<std::string> links;
};

// Drops empty items, unlike Cells(), because these lists have no fixed positions: `a||b` gives a
// and b.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> items;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, separator))
        if (!item.empty())
            items.push_back(item);
    return items;
}

// Each line holds four fields split by tabs: name, folder, sources and linked libraries, the last
// two split by bars. Returns only the libraries of the program that belong to a part.
std::map<std::string, Library> ReadLibraries(const Tree& tree, const Layers& layers, std::vector<std::string>& findings)
{
    std::map<std::string, Library> libraries;
    std::ifstream in(tree.links);
    if (!in) {
        findings.push_back(tree.links.string() + ": cannot be read (configure the build first)");
        return libraries;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string field; std::getline(row, field, '\t');)
            fields.push_back(field);
        // A line with no sources or links can come out short; the missing fields become empty
        // strings, so the indexes below stay valid.
        fields.resize(4);
        Library library{fields[0], ProjectPath(tree.sourceDir, fields[1]), -1, Split(fields[3], '|')};
        if (library.folder.empty() || OutsideTheProgram(library.folder + "/"))
            continue;
        // The part of its first source of the project, else of its folder.
        for (const std::string& source : Split(fields[2], '|')) {
            const std::string path = ProjectPath(tree.sourceDir, source);
            // Passes over generated sources in the build folder, which would say nothing about the
            // part.
            if (!path.empty() && ProjectPath(tree.links.parent_path(), source).empty()) {
                library.part = PartOf(layers, path);
                break;
            }
        }
        if (library.part < 0)
            library.part = PartOf(layers, library.folder + "/");
        // A library without a part is left out, and links to it are then ignored by the caller.
        if (library.part >= 0)
            libraries.emplace(library.name, library);
    }
    return libraries;
}

// The CMakeLists.txt line that links `used` into `library`, for the finding's text.
std::string LinkPlace(const Tree& tree, const Library& library, const std::string& used)
{
    // Puts a backslash before `.`, `+` and `:`, so `a.b` is searched as `a\.b`. The name must
    // stand between spaces, brackets or line ends, so `Core` is not found in `CoreText`.
    const std::regex word("(^|[ (])" + std::regex_replace(used, std::regex(R"([.+:])"), R"(\$&)") + "($|[ )])");
    std::error_code error;
    // The library's own file is searched first, and there a line naming `used` is enough. In the
    // others, the line must name the library as well.
    std::vector<fs::path> files = {tree.sourceDir / library.folder / "CMakeLists.txt"};
    for (const auto& entry : fs::recursive_directory_iterator(tree.sourceDir, error))
        if (entry.path().filename() == "CMakeLists.txt" && entry.path() != files.front())
            files.push_back(entry.path());
    for (const fs::path& file : files) {
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number)
            if (std::regex_search(line, word)
                && (file == files.front() || line.find(library.name) != std::string::npos))
                return ProjectPath(tree.sourceDir, file) + ":" + std::to_string(number);
    }
    // No such line, for instance when the name comes from a variable: points to the file without a
    // line number.
    return ProjectPath(tree.sourceDir, files.front());
}

// Cycles of a graph, each as the nodes along it; one per strongly connected set.
std::vector<std::vector<std::string>> Cycles(const std::map<std::string, std::set<std::string>>& graph)
{
    std::vector<std::vector<std::string>> cycles;
    std::set<std::string> done;
    for (const auto& [start, unused] : graph) {
        if (done.count(start))
            continue;
        // Depth-first from `start`, remembering the path, to find a way back to a node on it.
        std::vector<std::string> path;
        std::set<std::string> onPath;
        // Returns true as soon as a circle is found, and then leaves `path` as it stands so that
        // the caller can mark its nodes.
        std::function<bool(const std::string&)> visit = [&](const std::string& node) {
            path.push_back(node);
            onPath.insert(node);
            const auto next = graph.find(node);
            if (next != graph.end()) {
                for (const std::string& to : next->second) {
                    if (onPath.count(to)) {
                        // Cuts off the way that led to the circle: with path A, B, C and an edge
                        // from C to B, the result is B, C, B. The first node is repeated at the
                        // end so that neighbours in the list are the edges.
                        std::vector<std::string> cycle(std::find(path.begin(), path.end(), to), path.end());
                        cycle.push_back(to);
                        cycles.push_back(cycle);
                        return true;
                    }
                    if (!done.count(to) && visit(to))
                        return true;
                }
            }
            onPath.erase(node);
            path.pop_back();
            // Reached only when none of the node's edges led to a circle, so later searches need
            // not enter it again.
            done.insert(node);
            return false;
        };
        // After a circle the nodes still on the path are marked too, or the same circle would be
        // reported again from its other nodes.
        if (visit(start))
            for (const std::string& node : path)
                done.insert(node);
    }
    return cycles;
}

}  // namespace

std::vector<std::string> CheckLayers(const Tree& given)
{
    // ProjectPath() compares text, so a relative folder here would match none of the absolute
    // paths of the build.
    const Tree tree{fs::absolute(given.sourceDir), fs::absolute(given.note), fs::absolute(given.compileCommands),
                    fs::absolute(given.links)};
    std::vector<std::string> findings;
    const Layers layers = ReadLayers(tree.note, findings);
    // With no parts, every path would map to -1 and be skipped, and nothing would be checked.
    if (layers.parts.empty())
        return findings;

    // Includes.
    std::set<std::pair<std::string, std::string>> seenExceptions;
    std::map<std::string, std::set<std::string>> partGraph;
    // Keeps the first include seen for each pair of parts, as the place to name if the pair turns
    // out to lie on a circle.
    std::map<std::pair<std::string, std::string>, std::string> partEdgePlace;
    for (const Edge& edge : ReadIncludes(tree, findings)) {
        const int from = PartOf(layers, edge.file);
        const int to = PartOf(layers, edge.header);
        // A file that no part claims is not checked, and use within a part is free.
        if (from < 0 || to < 0 || from == to)
            continue;
        const std::string place = edge.file + ":" + std::to_string(edge.line);
        // Excepted includes stay out of the graph as well, so they cannot cause a finding about a
        // circle.
        if (layers.includeExceptions.count({edge.file, edge.header})) {
            seenExceptions.insert({edge.file, edge.header});
            continue;
        }
        if (!MayUse(layers, from, to)) {
            findings.push_back(place + ": includes " + edge.header + ": " + Describe(layers, from)
                               + " may not use " + Describe(layers, to));
            continue;
        }
        partGraph[layers.parts[from].name].insert(layers.parts[to].name);
        partEdgePlace.emplace(std::make_pair(layers.parts[from].name, layers.parts[to].name), place);
    }
    // An exception must still be in use, or it would quietly allow the same include to come back
    // later.
    for (const auto& exception : layers.includeExceptions)
        if (!seenExceptions.count(exception))
            findings.push_back(tree.note.filename().string() + ": " + exception.first + " no longer includes "
                               + exception.second + ": take it off the list");

    // Links.
    const std::map<std::string, Library> libraries = ReadLibraries(tree, layers, findings);
    std::map<std::string, std::set<std::string>> linkGraph;
    for (const auto& [name, library] : libraries) {
        for (const std::string& used : library.links) {
            const auto usedLibrary = libraries.find(used);
            // Skips system libraries and others that ReadLibraries() left out.
            if (usedLibrary == libraries.end() || used == name)
                continue;
            if (layers.linkExceptions.count({name, used})) {
                seenExceptions.insert({name, used});
                continue;
            }
            // Added before the level check, so a refused link can also show up in a circle of
            // libraries. The graph of parts receives allowed uses only.
            linkGraph[name].insert(used);
            const int to = usedLibrary->second.part;
            if (!MayUse(layers, library.part, to))
                findings.push_back(LinkPlace(tree, library, used) + ": " + name + " links " + used + ": "
                                   + Describe(layers, library.part) + " may not use " + Describe(layers, to));
            else if (library.part != to)
                partGraph[layers.parts[library.part].name].insert(layers.parts[to].name);
        }
    }
    for (const auto& exception : layers.linkExceptions)
        if (!seenExceptions.count(exception))
            findings.push_back(tree.note.filename().string() + ": " + exception.first + " no longer links "
                               + exception.second + ": take it off the list");

    // Allowed uses never lead to a higher level, so a circle here runs between parts of one level
    // that name each other in the last column.
    for (const auto& cycle : Cycles(partGraph)) {
        std::string text = "the parts use each other in a circle:";
        for (size_t i = 0; i + 1 < cycle.size(); ++i) {
            // A pair without a recorded include came from the library links alone.
            const auto place = partEdgePlace.find({cycle[i], cycle[i + 1]});
            text += " " + cycle[i] + " -> " + cycle[i + 1]
                + (place != partEdgePlace.end() ? " (" + place->second + ")" : std::string(" (a link)")) + ";";
        }
        findings.push_back(text);
    }
    for (const auto& cycle : Cycles(linkGraph)) {
        std::string text = "the libraries link each other in a circle:";
        // Every name on the circle was a key of `libraries` when its edge was added, so at() finds
        // it.
        for (size_t i = 0; i + 1 < cycle.size(); ++i)
            text += " " + cycle[i] + " -> " + cycle[i + 1] + " ("
                + LinkPlace(tree, libraries.at(cycle[i]), cycle[i + 1]) + ");";
        findings.push_back(text);
    }
    // A header read by several compiled files is found once.
    std::vector<std::string> unique;
    std::set<std::string> seen;
    // Keeps the first of equal findings and the order in which they were made.
    for (const std::string& finding : findings)
        if (seen.insert(finding).second)
            unique.push_back(finding);
    return unique;
}

}  // namespace layering
