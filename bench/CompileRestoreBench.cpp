// Compiling a 20,000-line AppleScript script whose handler bodies were pasted flush left, with
// breakpoints in many handlers and a pane's caret far down: the compile and the display of the
// compiler's rendering (what the user waits for), beside the part of it that carries the
// breakpoints, the caret and the pane's first line into the new text (the alignment of the old
// text with the new one and the placing of each). Goal: that part at most 10% of the whole.
// Also prints how many breakpoints came back on their own statements. Each time is the median
// of several runs of the thread's processor time.

#include "BenchProgram.h"
#include "BenchHome.h"
#include "BenchTiming.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/XTLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "ScriptEditor/TLSourceAlignment.h"

#include "Application/MainController.h"
#include "languages/ApplicationModel.h"
#include "languages/COSAComponent.h"
#include "languages/COSALanguage.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench::Median;
using bench::ThreadSeconds;

constexpr int kLines = 20000;
constexpr int kRuns = 5;
constexpr int kBreakpointEvery = 40;  // handlers

// Handlers typed or pasted without indentation, with blanks the compiler drops; the statement
// of handler n that gets a breakpoint is "set total to x + y * n".
QString MakeScript(int* handlers)
{
    QString script;
    int line = 0, handler = 0;
    for (; line < kLines; ++handler) {
        const QString n = QString::number(handler);
        const QStringList block = {
            QStringLiteral("-- handler %1").arg(n),
            QStringLiteral("on work%1(x, y)").arg(n),
            QStringLiteral("set  names  to {\"alpha\", \"beta %1\"}").arg(n),
            QStringLiteral("set total to x + y * %1").arg(n),
            QStringLiteral("repeat with i from 1 to 3"),
            QStringLiteral("if total > 100 then"),
            QStringLiteral("set  total  to  total - 100"),
            QStringLiteral("else"),
            QStringLiteral("set total to total + (i mod 2)"),
            QStringLiteral("end if"),
            QStringLiteral("end repeat"),
            QStringLiteral("tell me to set total to total + 1"),
            QStringLiteral("return {total, names}"),
            QStringLiteral("end work%1").arg(n),
            QString(),
        };
        for (const QString& text : block) {
            script += text + QLatin1Char('\n');
            ++line;
        }
    }
    *handlers = handler;
    return script;
}

QString Statement(int handler) { return QStringLiteral("set total to x + y * %1").arg(handler); }

}  // namespace

int main(int argc, char** argv)
{
    bench::OffscreenProgram program(argc, argv);
    program.makeControllers();
    TLOSAScriptTextView::initializePreferences();

    int handlers = 0;
    const QString typed = MakeScript(&handlers);
    std::vector<double> wholes, restores;
    int kept = 0, set = 0;
    for (int run = 0; run < kRuns; ++run) {
        ScriptDocument document;
        document.setLanguage(gApplicationModel.GetLanguage(kAppleScriptSubtype));
        XTLOSAScriptModel model(&document);
        model.setLanguage(document.language());
        TLOSAScriptTextView view(&model);
        view.resize(800, 600);
        model.setString(typed);
        model.flushPendingEdit();
        std::vector<SInt32> offsets;
        set = 0;
        for (int h = 0; h < handlers; h += kBreakpointEvery) {
            const SInt32 at = SInt32(typed.indexOf(Statement(h) + QLatin1Char('\n')));
            const SInt32 paragraph = model.offsetToParagraph(at);
            if (!model.paragraphCanBeBP(paragraph))
                continue;
            model.setParagraphBP(paragraph, kParagraphBP);
            offsets.push_back(at);
            ++set;
        }
        const SInt32 caret = SInt32(typed.indexOf(Statement(handlers - 2)));
        view.setSelectedRange({caret, 0});
        view.SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, kLines / 2);
        offsets.push_back(caret);
        offsets.push_back(model.paragraphToOffset(kLines / 2));

        const double start = ThreadSeconds();
        document.setSourceString(model.sourceString());
        if (!document.ensureCompiled(false, false)) {
            std::printf("the script does not compile\n");
            return 1;
        }
        model.displayScriptSource();
        model.flushPendingEdit();
        wholes.push_back(ThreadSeconds() - start);

        // The restore's own work, done again on the same two texts.
        const QString shown = model.sourceString();
        const double restoreStart = ThreadSeconds();
        const TLSourceAlignment alignment(typed, shown);
        SInt32 sum = 0;
        for (const SInt32 offset : offsets)
            sum += alignment.mapOffset(offset);
        restores.push_back(ThreadSeconds() - restoreStart);
        if (sum < 0)
            return 1;

        kept = 0;
        for (const auto& breakpoint : model.breakpointSet()) {
            const NSRange range = model.paragraphRange(breakpoint.paragraph);
            const QString line = shown.mid(range.location, range.length).trimmed();
            for (int h = 0; h < handlers; h += kBreakpointEvery)
                if (line == Statement(h))
                    ++kept;
        }
    }
    const double whole = Median(wholes), restore = Median(restores);
    std::printf("CompileRestoreBench: %d lines, %d handlers, %d breakpoints; %d came back on their statements\n",
                kLines, handlers, set, kept);
    std::printf("  compile and display of the new source: %.1f ms\n", whole * 1e3);
    std::printf("  of which carrying breakpoints, caret and first line: %.1f ms\n", restore * 1e3);
    std::printf("  share %.1f%% (goal <= 10%%): %s\n", 100 * restore / whole,
                restore <= 0.1 * whole && kept == set ? "met" : "MISSED");
    return 0;
}
