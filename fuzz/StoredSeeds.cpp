// Makes seeds for the stored-script target that are too large to keep among its seed files:
// each script source file given (UTF-8) is compiled and stored, with its source, in the folder
// given first. A source the compiler refuses makes no seed.
//   fuzz_stored_seeds FOLDER SOURCE...

#include "engine/Interpreter.h"
#include "engine/Parser.h"
#include "engine/ScriptStorage.h"
#include "engine/UnicodeText.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace AppleScript;
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_stored_seeds FOLDER SOURCE...\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path source = argv[i];
        std::ifstream in(source, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<uint8_t> stored;
        try {
            Interpreter interpreter;
            if (StoreScript(interpreter.load(CompileSource(FromUtf8(text))), false, stored) != noErr)
                continue;
        } catch (const ScriptError&) {
            continue;
        }
        std::ofstream out(folder / source.filename().replace_extension(".scpt"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(stored.data()), std::streamsize(stored.size()));
        if (!out)
            return 1;
    }
    return 0;
}
