// Reading a generated sdef of a few megabytes into the dictionary model, beside expat alone
// parsing the same bytes with no handlers: the ratio is what the model and its UTF-16
// conversion cost on top of the XML parsing itself.

#include "SdefGenerator.h"

#include "dictionary/SDEFEntries.h"

#include <expat.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>
#include <cstdio>
#include <sstream>
#include <string>

namespace {

template <class Work, class Prepare>
double BestSeconds(int rounds, Work&& work, Prepare&& prepare)
{
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work(i);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

// Reads `text` into a fresh dictionary `rounds` times; the best time, and the entry count.
double ReadSeconds(const std::string& text, std::size_t& entries)
{
    std::unique_ptr<SDEFDictionary> dictionary;
    // Each dictionary is made before and destroyed after its timing: only reading counts.
    return BestSeconds(5, [&](int) {
        std::istringstream stream(text);
        dictionary->ParseStream(stream);
        entries = dictionary->GetAllEntries().size();
    }, [&] { dictionary = std::make_unique<SDEFDictionary>(); });
}

double ExpatSeconds(const std::string& text)
{
    return BestSeconds(5, [&](int) {
        XML_Parser parser = XML_ParserCreateNS(nullptr, ':');
        if (XML_Parse(parser, text.data(), int(text.size()), 1) == XML_STATUS_ERROR)
            std::fprintf(stderr, "expat: %s\n", XML_ErrorString(XML_GetErrorCode(parser)));
        XML_ParserFree(parser);
    }, [] {});
}

}  // namespace

int main()
{
    const std::string text = GenerateSdef(6000);
    std::size_t entries = 0;
    const double expatOnly = ExpatSeconds(text);
    const double model = ReadSeconds(text, entries);

    std::printf("sdef of %.1f MB, %zu entries\n", double(text.size()) / 1e6, entries);
    std::printf("expat alone (no handlers): %8.2f ms\n", expatOnly * 1e3);
    std::printf("SDEFDictionary::ParseStream: %6.2f ms\n", model * 1e3);
    std::printf("ratio: %.2fx\n", model / expatOnly);

    // Validation of the same dictionary: every data type's referrers are collected once.
    {
        SDEFDictionary dictionary;
        std::istringstream stream(text);
        dictionary.ParseStream(stream);
        const auto start = std::chrono::steady_clock::now();
        const std::size_t reports = dictionary.Validate()->size();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        std::printf("SDEFDictionary::Validate: %8.2f ms (%zu reports)\n", elapsed.count() * 1e3,
                    reports);
    }

    // Reading time per megabyte at a tenth of the size, the full size and four times the size: a reader
    // that grows worse than linearly shows a rising figure.
    for (int classes : {600, 6000, 24000}) {
        const std::string sized = GenerateSdef(classes);
        std::size_t count = 0;
        const double seconds = ReadSeconds(sized, count);
        std::printf("%6.1f MB: %7.2f ms per MB\n", double(sized.size()) / 1e6,
                    seconds * 1e3 / (double(sized.size()) / 1e6));
    }
    return 0;
}
