// The script editor on a 20,000-line AppleScript script, offscreen:
//   1. the styled source in hand shown fully styled (the model takes it, builds its paragraph
//      map and line information, a pane paints it) beside QScintilla's setText and paint of
//      the same plain text; goal: at most 3x. The component's source fetch is printed apart.
//   2. one keystroke in the shown script (a letter; a Return), in microseconds; aim: 2 ms.
//      The same keys in QScintilla alone are printed beside them.
//   3. the memory of the open document beside QScintilla alone holding the same text; goal:
//      at most 3x. Both are measured the same way, each in a child process of its own: the
//      program is started and shows a script window with a one-line script (what it takes
//      whatever the script, printed apart), and from there the growth of the resident set
//      is read once the 20,000-line script is open, compiled and shown in its window, or once
//      QScintilla alone shows the same text as a script pane has it. The allocator gives its
//      free pages back before each reading, on both sides.
// SCRIPT_EDITOR_BENCH_KEYS=n types n letters and Returns instead of 15 (for a profiler).
// Each time is the median of several runs; times are the thread's processor time, so other
// programs sharing the machine do not count.

#include "BenchComponents.h"
#include "BenchHome.h"
#include "BenchScintilla.h"
#include "BenchTiming.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/XTLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptTextView.h"

#include "Application/MainController.h"
#include "languages/ApplicationModel.h"
#include "languages/COSAComponent.h"
#include "languages/COSALanguage.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <malloc.h>

namespace fs = std::filesystem;

namespace {

using bench::ThreadSeconds;
using bench::Median;

constexpr int kLines = 20000;
constexpr int kRuns = 5;

long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// A script of handlers, tell blocks, loops, strings, lists, records and comments.
QString MakeScript()
{
    QString script;
    int line = 0;
    for (int handler = 0; line < kLines; ++handler) {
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
            QStringLiteral("\ttry"),
            QStringLiteral("\t\tset t to (total as text) & \" units\""),
            QStringLiteral("\ton error msg number num"),
            QStringLiteral("\t\tlog msg"),
            QStringLiteral("\tend try"),
            QStringLiteral("\treturn total"),
            QStringLiteral("end work%1").arg(n),
            QString(),
        };
        // Whole handlers only, so the script compiles; the last one may run a little past.
        for (const QString& text : block) {
            script += text + QLatin1Char('\n');
            ++line;
        }
    }
    return script;
}

// The shown source as the model holds it: each run with its style index and the style's font
// and colour, as the component's source hands it over (one set of attributes for each style,
// shared by the style's runs).
AttributedString StyledSource(const TLOSAScriptModel& model)
{
    std::vector<QVariantMap> attributes;
    for (int style = 0; style < kSourceStyleCount; ++style) {
        const TLOSASourceStyle& source = model.sourceStyles()[std::size_t(style)];
        attributes.push_back({{QString::fromLatin1(NSFontAttributeName), source.font},
                              {QString::fromLatin1(NSForegroundColorAttributeName), source.color},
                              {QString::fromLatin1(PellamTokenAttributeName), style}});
    }
    AttributedString styled;
    const QString& text = model.sourceString();
    for (SInt32 at = 0; at < SInt32(text.size());) {
        NSRange run{at, 1};
        const int style = std::max(0, model.tokenStyleAt(at, &run));
        const SInt32 end = std::max<SInt32>(at + 1, SInt32(run.location + run.length));
        styled.append(text.mid(at, end - at), attributes[std::size_t(style)]);
        at = end;
    }
    return styled;
}

void Paint(QWidget& view)
{
    view.repaint();
    QApplication::processEvents();
}

// One key typed into the view at the caret: the key event and the model's end of the edit.
double TypeKey(TLOSAScriptTextView& view, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    const double start = ThreadSeconds();
    QApplication::sendEvent(&view, &press);
    QApplication::sendEvent(&view, &release);
    QApplication::processEvents();
    view.scriptModel()->flushPendingEdit();
    return ThreadSeconds() - start;
}

// One child's figures, in KB: what the program and a script window with a one-line script
// take from the start of the application object, then the growth from there once "document"
// has the script open, compiled and shown in a window of its own, or "component" has
// QScintilla alone showing the same text.
int MeasureMemory(const char* mode)
{
    const QString script = MakeScript();
    ::malloc_trim(0);
    const long start = ResidentKilobytes();
    bench::InstallAppleScriptComponent();
    new AppKit::Application;
    new MainController;
    auto* small = new ScriptDocument;
    small->setSourceString(QStringLiteral("return 1\n"));
    if (!small->ensureCompiled(false, false))
        return 1;
    small->makeWindowControllers();
    small->showWindows();
    QApplication::processEvents();
    ::malloc_trim(0);
    const long before = ResidentKilobytes();
    if (std::string(mode) == "component") {
        auto* view = new QsciScintilla;
        bench::ShowHolding(*view, script);
        Paint(*view);
    } else {
        auto* document = new ScriptDocument;
        document->setSourceString(script);
        if (!document->ensureCompiled(false, false))
            return 1;
        document->makeWindowControllers();
        document->showWindows();
    }
    QApplication::processEvents();
    ::malloc_trim(0);
    std::printf("%ld %ld\n", before - start, ResidentKilobytes() - before);
    return 0;
}

struct ChildFigures {
    long setup = 0;   // the program and a script window with a one-line script
    long growth = 0;  // from there, the document or the component
};

ChildFigures ChildMemory(const QString& program, const char* mode)
{
    QProcess child;
    child.start(program, {QStringLiteral("--memory"), QString::fromLatin1(mode)});
    child.waitForFinished(600000);
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 2)
        return {};
    return {figures[0].toLong(), figures[1].toLong()};
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (!qEnvironmentVariableIsSet("TRACELEAF_BENCH_HOME")) {
        qputenv("TRACELEAF_BENCH_HOME", home.path().toUtf8());
        bench::UseScratchHome(home.path());
        qputenv("TRACELEAF_PLATFORM_ROOT", (home.path() + QStringLiteral("/root")).toUtf8());
    }
    QApplication app(argc, argv);
    Foundation::SetMainThread();
    if (argc == 3 && std::string(argv[1]) == "--memory")
        return MeasureMemory(argv[2]);

    bench::InstallAppleScriptComponent();
    new AppKit::Application;
    new MainController;
    TLOSAScriptTextView::initializePreferences();
    const QString script = MakeScript();

    // The component's source fetch, apart: compile, then the styled source into the model.
    ScriptDocument document;
    document.setSourceString(script);
    const double fetchStart = ThreadSeconds();
    if (!document.ensureCompiled(false, false)) {
        long start = 0, end = 0;
        document.scriptModel()->errorRange(start, end);
        std::printf("the script does not compile: %d at %ld: %s\n", int(document.scriptModel()->errorNumber()), start,
                    script.mid(start, 60).toUtf8().constData());
        return 1;
    }
    const double fetch = ThreadSeconds() - fetchStart;
    const AttributedString styled = StyledSource(*document.editorModel());
    std::printf("ScriptEditorBench: %lld lines, %lld characters\n", qlonglong(script.count(QLatin1Char('\n'))), qlonglong(styled.length()));
    std::printf("  compile and styled source fetch: %.1f ms (not counted below)\n", fetch * 1000);

    std::vector<double> shown, plain;
    for (int run = 0; run < kRuns; ++run) {
        {
            TLOSAScriptModel model;
            model.setLanguage(gApplicationModel.GetLanguage(kAppleScriptSubtype));
            TLOSAScriptTextView view(&model);
            view.resize(800, 600);
            view.show();
            Paint(view);
            const double start = ThreadSeconds();
            model.setAttributedString(styled);
            model.flushPendingEdit();
            Paint(view);
            shown.push_back(ThreadSeconds() - start);
        }
        {
            QsciScintilla view;
            view.setUtf8(true);
            view.resize(800, 600);
            view.show();
            Paint(view);
            const double start = ThreadSeconds();
            view.setText(script);
            Paint(view);
            plain.push_back(ThreadSeconds() - start);
        }
    }
    const double shownTime = Median(shown), plainTime = Median(plain);
    std::printf("  shown styled (model, paragraph map, line info, paint): %.1f ms\n", shownTime * 1000);
    std::printf("  QScintilla setText and paint:                          %.1f ms\n", plainTime * 1000);
    std::printf("  ratio %.2fx (goal <= 3x): %s\n", shownTime / plainTime, shownTime <= 3 * plainTime ? "met" : "MISSED");

    // Keystrokes in the middle of the shown script.
    {
        TLOSAScriptModel model;
        model.setLanguage(gApplicationModel.GetLanguage(kAppleScriptSubtype));
        TLOSAScriptTextView view(&model);
        view.resize(800, 600);
        view.show();
        model.setAttributedString(styled);
        model.flushPendingEdit();
        const NSRange middle = model.paragraphRange(kLines / 2 + 2);
        std::vector<double> letters, returns;
        const int keyRuns = qEnvironmentVariableIntValue("SCRIPT_EDITOR_BENCH_KEYS") > 0 ? qEnvironmentVariableIntValue("SCRIPT_EDITOR_BENCH_KEYS") : 15;
        for (int run = 0; run < keyRuns; ++run) {
            view.setSelectedRange({middle.location + middle.length - 1, 0});
            letters.push_back(TypeKey(view, Qt::Key_A, QStringLiteral("a")));
            returns.push_back(TypeKey(view, Qt::Key_Return, QStringLiteral("\r")));
        }
        const double letter = Median(letters) * 1e6, newline = Median(returns) * 1e6;
        std::printf("  keystroke, a letter: %.0f us; a Return: %.0f us (aim <= 2000 us): %s\n", letter, newline,
                    std::max(letter, newline) <= 2000 ? "met" : "MISSED");
    }
    // The same keys in QScintilla alone holding the same text, in a view of the same size:
    // what Scintilla itself spends on a key, a new line redrawing the whole view; its notices
    // of text changes are off as a script pane has them.
    {
        QsciScintilla view;
        bench::ShowHolding(view, script);
        Paint(view);
        const long line = kLines / 2 + 2;
        std::vector<double> letters, returns;
        auto type = [&](int key, const QString& text) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
            const double start = ThreadSeconds();
            QApplication::sendEvent(&view, &press);
            QApplication::sendEvent(&view, &release);
            QApplication::processEvents();
            return ThreadSeconds() - start;
        };
        for (int run = 0; run < 15; ++run) {
            view.setCursorPosition(int(line), view.text(int(line)).size() - 1);
            letters.push_back(type(Qt::Key_A, QStringLiteral("a")));
            returns.push_back(type(Qt::Key_Return, QStringLiteral("\r")));
        }
        std::printf("  QScintilla alone, a letter: %.0f us; a Return: %.0f us\n", Median(letters) * 1e6, Median(returns) * 1e6);
    }

    const QString self = QCoreApplication::applicationFilePath();
    const ChildFigures opened = ChildMemory(self, "document");
    const ChildFigures component = ChildMemory(self, "component");
    const double memoryRatio = component.growth > 0 ? double(opened.growth) / double(component.growth) : 0.0;
    std::printf("  the program and a script window with a one-line script: %ld KB (counted on neither side)\n",
                opened.setup);
    std::printf("  from there, the script open, compiled and shown: %ld KB; QScintilla alone showing it: %ld KB\n",
                opened.growth, component.growth);
    std::printf("memory of the open document / component alone: %.2fx (goal: at most 3x): %s\n", memoryRatio,
                component.growth > 0 && memoryRatio <= 3 ? "met" : "MISSED");
    return 0;
}
