// The static checker on a 20,000-line AppleScript script compiled by the real component:
// checking its styled source (the tokenizer feeding the checker) beside the tokenizer alone
// walking every token of it; goal: at most 3x. The compile and the styled source fetch are
// printed apart. Each time is the median of several runs of the thread's processor time.

#include "BenchProgram.h"
#include "BenchHome.h"
#include "BenchTiming.h"
#include "ScriptEditor/ASParser.h"
#include "ScriptEditor/ASTokenizer.h"

#include "Application/MainController.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/XTLOSAScriptModel.h"
#include "languages/ApplicationModel.h"
#include "languages/COSAComponent.h"
#include "languages/COSALanguage.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"
#include "OSA/OSA.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench::ThreadSeconds;
using bench::Median;

// Lower bound for the generated script, not its exact length: whole handlers are added until it is
// reached.
constexpr int kLines = 20000;
constexpr int kRuns = 7;

// Handlers with locals, globals, loops, conditionals, try blocks, tell blocks, lists and
// records: every statement form the checker follows, some of them with something to report.
QString MakeScript()
{
    QString script = QStringLiteral("property counter : 0\nglobal lastName\n");
    // Starts at 2 because the property and global lines above already hold two newlines.
    int line = 2;
    // The limit is tested between handlers, so none is cut short. A block has 25 lines: after 799
    // handlers the count is 2 + 799 * 25 = 19,977, still under 20,000, so one more is added and
    // the script ends at 20,002 lines.
    for (int handler = 0; line < kLines; ++handler) {
        const QString n = QString::number(handler);
        // The handler number keeps the handler names distinct. The parameter "unused" is never
        // read and the "undeclared" name in the return is never set. Adding or removing a line
        // here changes the handler count, since the loop below counts what is in the list.
        const QStringList block = {
            QStringLiteral("-- handler %1: sums and strings").arg(n),
            QStringLiteral("on work%1(x, y, unused)").arg(n),
            QStringLiteral("\tlocal total, names, info, t, i, j"),
            QStringLiteral("\tset total to x + y * %1").arg(n),
            QStringLiteral("\tset names to {\"alpha\", \"beta\", \"gamma %1\"}").arg(n),
            QStringLiteral("\trepeat with i from 1 to 3"),
            QStringLiteral("\t\tset total to total + (i mod 2)"),
            QStringLiteral("\t\tif total > 100 then set total to total - 100"),
            QStringLiteral("\tend repeat"),
            QStringLiteral("\tif total > 50 then"),
            QStringLiteral("\t\tset j to total div 2"),
            QStringLiteral("\telse"),
            QStringLiteral("\t\tset j to total"),
            QStringLiteral("\tend if"),
            QStringLiteral("\tset {t, info} to {j, {name:\"item %1\", size:total, ok:true}}").arg(n),
            QStringLiteral("\ttell me to set counter to counter + 1"),
            QStringLiteral("\ttry"),
            QStringLiteral("\t\tset t to (total as text) & \" units\""),
            QStringLiteral("\ton error msg number num"),
            QStringLiteral("\t\tlog msg"),
            QStringLiteral("\tend try"),
            QStringLiteral("\tset lastName to item 1 of names"),
            QStringLiteral("\treturn {total, t, info, undeclared%1}").arg(n),
            QStringLiteral("end work%1").arg(n),
            QString(),
        };
        for (const QString& text : block) {
            script += text + QLatin1Char('\n');
            ++line;
        }
    }
    return script;
}

}  // namespace

int main(int argc, char** argv)
{
    // Declared first, so it is destroyed last, after the document and the model below.
    bench::OffscreenProgram program(argc, argv);
    program.makeControllers();

    const QString script = MakeScript();
    // Read after the script text is built, so the fetch time covers the document, its compile and
    // the styled source, but not MakeScript.
    const double fetchStart = ThreadSeconds();
    ScriptDocument document;
    document.setLanguage(gApplicationModel.GetLanguage(kAppleScriptSubtype));
    document.setSourceString(script);
    // Without a compiled script there is nothing to measure, so the run ends with status 1 before
    // any timing is printed.
    if (!document.ensureCompiled(false, false)) {
        std::printf("the script does not compile\n");
        return 1;
    }
    XTLOSAScriptModel model(&document);
    model.setLanguage(document.language());
    model.displayScriptSource();
    // One constant text serves both sides in every run, so they tokenize identical input.
    const AttributedString styled = ASTokenizer::StyledSource(model);
    const double fetch = ThreadSeconds() - fetchStart;

    std::vector<double> walking, checking;
    std::size_t tokens = 0, diagnostics = 0;
    // Each run times the walk and then the check, so a slow spell of the machine tends to touch
    // both. The clock is read before each inner block closes, which leaves the destructors out of
    // both times.
    for (int run = 0; run < kRuns; ++run) {
        {
            const double start = ThreadSeconds();
            ASTokenizer tokenizer(styled);
            // The first token is current as soon as the tokenizer is constructed, so it is counted
            // before any NextToken. Three tokens and the end give 4; an empty text gives 1.
            std::size_t count = 1;
            while (tokenizer.kind() != ASTokenizer::kEndOfText) {
                tokenizer.NextToken();
                ++count;
            }
            walking.push_back(ThreadSeconds() - start);
            tokens = count;
        }
        {
            const double start = ThreadSeconds();
            // A fresh tokenizer, constructed inside the timed part as in the walk. The check
            // therefore includes its own tokenizing: with a 10 ms walk, the 3x goal leaves about
            // 20 ms for the parser itself.
            ASTokenizer tokenizer(styled);
            ASParser parser;
            parser.Parse(tokenizer);
            checking.push_back(ThreadSeconds() - start);
            // Read after the clock has stopped. The parser is new in each run, so this is the
            // count of one check, not a sum over the runs.
            diagnostics = parser.errors.size();
        }
    }
    const double walk = Median(walking), check = Median(checking);
    // Lines are counted in the generated source, characters in the styled text fetched after the
    // compile.
    std::printf("ScriptCheckerBench: %lld lines, %lld characters, %zu tokens, %zu diagnostics\n",
                qlonglong(script.count(QLatin1Char('\n'))), qlonglong(styled.length()), tokens, diagnostics);
    std::printf("  compile and styled source fetch: %.1f ms (not counted)\n", fetch * 1e3);
    // The verdict uses the unrounded times: 30.04 ms against 10 ms prints as 3.00x but is MISSED.
    std::printf("  tokenizer alone: %.2f ms, checking: %.2f ms, ratio %.2fx (goal <= 3x): %s\n", walk * 1e3, check * 1e3,
                check / walk, check <= 3 * walk ? "met" : "MISSED");
    // A missed goal still exits with 0; only a failed compile gives 1.
    return 0;
}
