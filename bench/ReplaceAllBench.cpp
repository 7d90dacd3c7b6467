// Replace All of a regular expression over a 20,000-line AppleScript script, offscreen: the
// find engine on a script text view (the view, the script model with breakpoints and hits,
// one undo step) beside the editor component alone doing the same replacements through its
// own interface, on the same text in a view of the same size, in one undo step (its own
// regular expression search and replacement of each match, and its repaint), and beside it
// undoing that step. Goal: at most 1.5x the component, for the replacement and for its undo.
// The same ICU pattern replacing over the same text alone (uregex_replaceAll on a string) is
// printed for reference.
// Each time is the median of several runs in the thread's processor time. Every side is
// timed warm: the first run of each is left out, as on a machine where a first touch of fresh
// memory is dear (a page fault costs about ten microseconds on some virtual machines) whichever
// side happened to touch more fresh pages would decide the ratio. The page faults of the runs
// that count are shown beside their times.

#include "BenchHome.h"
#include "BenchScintilla.h"
#include "BenchTiming.h"
#include "ScriptEditor/TLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptTextView.h"

#include "QVXTextEditor/QVXFindEngine.h"

#include "AppKit/Application.h"
#include "AppKit/Window.h"
#include "Foundation/MainThread.h"
#include "Foundation/UserDefaults.h"

#include <unicode/uregex.h>

#include <QApplication>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using bench::ThreadSeconds;
using bench::Median;

constexpr int kLines = 20000;
constexpr int kRuns = 5;
const QString kPattern = QStringLiteral("\\bwork(\\d+)\\b");
const QString kReplacement = QStringLiteral("task$1");
// The same pattern and replacement in the component's own regular expressions.
constexpr char kComponentPattern[] = "\\<work\\([0-9]+\\)\\>";
constexpr char kComponentReplacement[] = "task\\1";

QString MakeScript()
{
    QString script;
    for (int handler = 0, line = 0; line < kLines; ++handler) {
        const QString n = QString::number(handler);
        const QStringList block = {
            QStringLiteral("-- handler %1: sums and strings").arg(n),
            QStringLiteral("on work%1(x, y)").arg(n),
            QStringLiteral("\tset total to x + y * %1").arg(n),
            QStringLiteral("\tset names to {\"alpha\", \"beta\", \"gamma %1\"}").arg(n),
            QStringLiteral("\trepeat with i from 1 to 3"),
            QStringLiteral("\t\tset total to total + (i mod 2)"),
            QStringLiteral("\t\tif total > 100 then set total to total - 100"),
            QStringLiteral("\tend repeat"),
            QStringLiteral("\tset info to {name:\"item %1\", size:total, ok:true}").arg(n),
            QStringLiteral("\treturn total"),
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

// Page faults of the process so far.
long PageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

const UChar* Chars(const QString& s)
{
    return reinterpret_cast<const UChar*>(s.utf16());
}

// ICU alone: the pattern compiled and every match replaced over the string.
double IcuAlone(const QString& script, int* matches)
{
    const double start = ThreadSeconds();
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    URegularExpression* regex = uregex_open(Chars(kPattern), int32_t(kPattern.size()),
                                            UREGEX_MULTILINE | UREGEX_DOTALL, &parseError, &status);
    uregex_setText(regex, Chars(script), int32_t(script.size()), &status);
    std::vector<UChar> out(std::size_t(script.size()) * 2);
    const int32_t length = uregex_replaceAll(regex, Chars(kReplacement), int32_t(kReplacement.size()), out.data(),
                                             int32_t(out.size()), &status);
    const double elapsed = ThreadSeconds() - start;
    if (matches) {
        *matches = 0;
        uregex_reset(regex, 0, &status);
        while (uregex_findNext(regex, &status))
            ++*matches;
    }
    uregex_close(regex);
    if (U_FAILURE(status) || length <= 0)
        std::printf("ICU failed: %s\n", u_errorName(status));
    return elapsed;
}

struct ComponentTimes {
    double replace = 0, undo = 0;
    long replaceFaults = 0, undoFaults = 0;
    int matches = 0;
    QString replaced;
};

// The component alone in a shown view holding `script`: every match of its own search replaced
// in one undo step and the view repainted, then that step undone.
ComponentTimes ComponentAlone(const QString& script)
{
    using B = QsciScintillaBase;
    ComponentTimes times;
    QsciScintilla view;
    bench::ShowHolding(view, script);
    view.repaint();
    QApplication::processEvents();

    long faults = PageFaults();
    double start = ThreadSeconds();
    const long length = long(std::strlen(kComponentPattern));
    view.SendScintilla(B::SCI_SETSEARCHFLAGS, long(B::SCFIND_REGEXP));
    view.SendScintilla(B::SCI_BEGINUNDOACTION);
    for (long from = 0;;) {
        view.SendScintilla(B::SCI_SETTARGETRANGE, from, view.SendScintilla(B::SCI_GETLENGTH));
        if (view.SendScintilla(B::SCI_SEARCHINTARGET, length, kComponentPattern) < 0)
            break;
        view.SendScintilla(B::SCI_REPLACETARGETRE, -1L, kComponentReplacement);
        from = view.SendScintilla(B::SCI_GETTARGETEND);
        ++times.matches;
    }
    view.SendScintilla(B::SCI_ENDUNDOACTION);
    view.repaint();
    QApplication::processEvents();
    times.replace = ThreadSeconds() - start;
    times.replaceFaults = PageFaults() - faults;
    times.replaced = view.text();

    faults = PageFaults();
    start = ThreadSeconds();
    view.SendScintilla(B::SCI_UNDO);
    view.repaint();
    QApplication::processEvents();
    times.undo = ThreadSeconds() - start;
    times.undoFaults = PageFaults() - faults;
    if (view.text() != script)
        times.matches = -1;
    return times;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    bench::UseScratchHome(home.path());
    QApplication app(argc, argv);
    Foundation::SetMainThread();
    new AppKit::Application;
    QVXTextView::initializePreferences();
    TLOSAScriptTextView::initializePreferences();
    QVXFindEngine::initializePreferences();
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    defaults.setBool(QStringLiteral("PrefFindRegEx"), true);
    defaults.setBool(QStringLiteral("PrefFindWrapSearch"), false);
    defaults.setBool(QStringLiteral("PrefFindIgnoreCase"), false);

    const QString script = MakeScript();
    int matches = 0;
    IcuAlone(script, &matches);
    std::printf("ReplaceAllBench: %d lines, %lld characters, %d matches of %s\n", kLines, qlonglong(script.size()),
                matches, kPattern.toUtf8().constData());

    QVXFindEngine* engine = QVXFindEngine::sharedFindEngine();
    std::vector<double> replaced, undone, alone, componentReplaced, componentUndone;
    long replaceFaults = 0, undoFaults = 0, aloneFaults = 0, componentReplaceFaults = 0, componentUndoFaults = 0;
    // Whether this run counts (the first warms both sides).
    auto keep = [](int run, std::vector<double>& times, double time, long* faults, long faulted) {
        if (run == 0)
            return;
        times.push_back(time);
        *faults += faulted;
    };
    for (int run = 0; run < kRuns; ++run) {
        TLOSAScriptModel model;
        AppKit::Window window;
        auto* view = new TLOSAScriptTextView(&model);
        window.setCentralWidget(view);
        window.resize(800, 600);
        window.show();
        model.setString(script);
        for (SInt32 line = 2; line < kLines; line += 97)
            model.setParagraphBP(line, kParagraphBP);
        for (SInt32 line = 0; line < kLines; line += 3)
            model.incrementParagraphHits(line, 1);
        model.flushPendingEdit();
        QApplication::processEvents();
        window.makeFirstResponder(view);
        view->setSelectedRange({0, 0});
        engine->saveFindString(kPattern);
        engine->setReplaceString(kReplacement);
        if (engine->findTarget() != view) {
            std::printf("the view is not the find target\n");
            return 1;
        }

        long faults = PageFaults();
        double start = ThreadSeconds();
        engine->doReplaceAll(nullptr);
        model.flushPendingEdit();
        QApplication::processEvents();
        keep(run, replaced, ThreadSeconds() - start, &replaceFaults, PageFaults() - faults);
        if (model.sourceString().contains(QStringLiteral("on work"))) {
            std::printf("Replace All left matches\n");
            return 1;
        }
        const QString replacedText = model.sourceString();

        faults = PageFaults();
        start = ThreadSeconds();
        view->undo();
        model.flushPendingEdit();
        QApplication::processEvents();
        keep(run, undone, ThreadSeconds() - start, &undoFaults, PageFaults() - faults);
        if (model.sourceString() != script) {
            std::printf("the undo did not bring the script back\n");
            return 1;
        }
        const ComponentTimes component = ComponentAlone(script);
        if (component.matches != matches) {
            std::printf("the component alone replaced %d matches (-1: its undo did not bring the text back)\n",
                        component.matches);
            return 1;
        }
        if (component.replaced != replacedText) {
            std::printf("the component alone replaced differently\n");
            return 1;
        }
        keep(run, componentReplaced, component.replace, &componentReplaceFaults, component.replaceFaults);
        keep(run, componentUndone, component.undo, &componentUndoFaults, component.undoFaults);
        // ICU alone twice: its first pass after the document's work is its warm-up.
        IcuAlone(script, nullptr);
        faults = PageFaults();
        const double icu = IcuAlone(script, nullptr);
        keep(run, alone, icu, &aloneFaults, PageFaults() - faults);
    }
    const double r = Median(replaced), u = Median(undone), a = Median(alone);
    const double cr = Median(componentReplaced), cu = Median(componentUndone);
    std::printf("  Replace All (view, model, undo step): %.1f ms (%ld page faults in %d runs)\n", r * 1000, replaceFaults,
                kRuns - 1);
    std::printf("  its undo:                             %.1f ms (%ld page faults)\n", u * 1000, undoFaults);
    std::printf("  the component's own replacements:    %.1f ms (%ld page faults)\n", cr * 1000, componentReplaceFaults);
    std::printf("  the component's own undo of them:    %.1f ms (%ld page faults)\n", cu * 1000, componentUndoFaults);
    std::printf("  ICU replacing over the text alone:    %.1f ms (%ld page faults)\n", a * 1000, aloneFaults);
    std::printf("  for reference, Replace All / ICU: %.2fx, undo / ICU: %.2fx\n", r / a, u / a);
    std::printf("ratio Replace All / component: %.2fx, undo / component: %.2fx (goal: at most 1.5x): %s\n", r / cr, u / cu,
                r <= 1.5 * cr && u <= 1.5 * cu ? "met" : "MISSED");
    return 0;
}
