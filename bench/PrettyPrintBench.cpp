// Pretty printing of long list text beside a plain copy of the same text: 1 MB and 4 MB of
// nested list source, as an attributed string and as styled text (Mac OS Roman bytes with
// a 'styl' of several runs). Prints the best of several runs in milliseconds and the ratios.
// Goals: each form at most 10x the copy at 1 MB; 4 MB at most 5x (linear: 4x) its 1 MB time.
// With the argument "attributed" or "styled", only that form at 1 MB, 200 times over (for
// profiling it).

#include "PrettyPrint.h"

#include "services/AttributedString.h"
#include "services/StyledTextRecords.h"

#include "CarbonCore/MacMemory.h"

#include <QColor>
#include <QFont>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

constexpr int kRuns = 5;

// Nested list source: {{"item 1", 1, {2, "x"}}, {"item 2", ...}, ...} of about `bytes` bytes.
std::string NestedListText(std::size_t bytes)
{
    std::string text = "{";
    for (int i = 0; text.size() < bytes; ++i) {
        if (i)
            text += ", ";
        text += "{\"item " + std::to_string(i) + "\", " + std::to_string(i * 7) + ", {" + std::to_string(i % 13)
                + ", \"x, {y}\"}, {a:" + std::to_string(i) + ", b:|odd, name|}}";
    }
    text += "}";
    return text;
}

double BestMs(const std::function<void()>& prepare, const std::function<void()>& work)
{
    double best = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        const auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
    }
    return best;
}

// The attributed form: runs alternate between two styles every 64 characters.
AttributedString Attributed(const std::string& text)
{
    AttributedString out;
    const QString string = QString::fromLatin1(text.data(), qsizetype(text.size()));
    const QVariantMap styles[2] = {{{NSForegroundColorAttributeName, QColor(Qt::black)}},
                                   {{NSForegroundColorAttributeName, QColor(Qt::blue)}}};
    for (qsizetype at = 0, i = 0; at < string.size(); at += 64, ++i)
        out.append(string.mid(at, 64), styles[i % 2]);
    return out;
}

// A 'styl' handle of runs every 256 bytes (at most 32,767 runs: 4 MB fits).
Handle StyleRuns(std::size_t length)
{
    const std::size_t runs = (length + 255) / 256;
    const Size size = Size(2 + runs * 20);
    Handle styles = NewHandle(size);
    std::memset(*styles, 0, std::size_t(size));
    auto put16 = [&](std::size_t at, UInt16 v) {
        (*styles)[at] = char(v >> 8);
        (*styles)[at + 1] = char(v);
    };
    auto put32 = [&](std::size_t at, UInt32 v) {
        put16(at, UInt16(v >> 16));
        put16(at + 2, UInt16(v));
    };
    put16(0, UInt16(runs));
    for (std::size_t i = 0; i < runs; ++i) {
        const std::size_t at = 2 + i * 20;
        put32(at, UInt32(i * 256));  // start
        put16(at + 4, 16);          // height
        put16(at + 6, 12);          // ascent
        put16(at + 8, 0);           // font
        put16(at + 10, 0);          // face
        put16(at + 12, 12);         // size
        put16(at + 14, i % 2 ? 0xFFFF : 0);
    }
    return styles;
}

void Measure(std::size_t bytes, double& copyMs, double& attributedMs, double& styledMs)
{
    const std::string text = NestedListText(bytes);
    // The baseline: a plain copy of the attributed text and of the bytes.
    AttributedString attributed;
    AttributedString source = Attributed(text);
    copyMs = BestMs([&] { attributed = AttributedString(); },
                    [&] {
                        attributed = source;
                        attributed.append(QStringLiteral(" "), {});
                    });
    attributedMs = BestMs([&] { attributed = source; }, [&] { PrettyPrintAttributedString(attributed, 0); });

    Handle handle = nullptr;
    Handle styles = nullptr;
    styledMs = BestMs(
        [&] {
            if (handle)
                DisposeHandle(handle);
            if (styles)
                DisposeHandle(styles);
            handle = NewHandle(Size(text.size()));
            std::memcpy(*handle, text.data(), text.size());
            styles = StyleRuns(text.size());
        },
        [&] { PrettyPrintStyledText(handle, styles, 0); });
    DisposeHandle(handle);
    DisposeHandle(styles);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        const std::string form = argv[1];
        const std::string text = NestedListText(1 << 20);
        const AttributedString source = Attributed(text);
        for (int run = 0; run < 200; ++run) {
            if (form == "attributed") {
                AttributedString attributed = source;
                PrettyPrintAttributedString(attributed, 0);
            } else {
                Handle handle = NewHandle(Size(text.size()));
                std::memcpy(*handle, text.data(), text.size());
                Handle styles = StyleRuns(text.size());
                PrettyPrintStyledText(handle, styles, 0);
                DisposeHandle(handle);
                DisposeHandle(styles);
            }
        }
        return 0;
    }
    double copy1 = 0, attributed1 = 0, styled1 = 0;
    double copy4 = 0, attributed4 = 0, styled4 = 0;
    Measure(1 << 20, copy1, attributed1, styled1);
    Measure(4 << 20, copy4, attributed4, styled4);
    std::printf("PrettyPrintBench (best of %d)\n", kRuns);
    std::printf("  1 MB: copy %.2f ms, attributed %.2f ms (%.1fx), styled %.2f ms (%.1fx)\n", copy1, attributed1,
                attributed1 / copy1, styled1, styled1 / copy1);
    std::printf("  4 MB: copy %.2f ms, attributed %.2f ms (%.1fx of 1 MB), styled %.2f ms (%.1fx of 1 MB)\n", copy4,
                attributed4, attributed4 / attributed1, styled4, styled4 / styled1);
    const bool met = attributed1 <= 10 * copy1 && styled1 <= 10 * copy1 && attributed4 <= 5 * attributed1
                     && styled4 <= 5 * styled1;
    std::printf("  goals %s\n", met ? "met" : "missed");
    return 0;
}
