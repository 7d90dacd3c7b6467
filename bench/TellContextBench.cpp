// The Tell Context palette on a 20,000-line script whose caret sits deep in nested tell blocks
// of TextPad (running as its own process), offscreen:
//   1. the palette's update on the main thread (tell context, object text, explorer root),
//      beside one keystroke of the editor on the same script; aim: at most 8,000 us;
//   2. a caret move while the palette follows the editor beside the same move without it: the
//      palette's share of a move inside the debounce; aim: at most 5 us.
// Times are the main thread's processor time (medians), so other programs do not count.

#include "BenchHome.h"
#include "BenchTextPad.h"
#include "BenchTiming.h"
#include "BenchProgram.h"
#include "Palettes/Palettes.h"
#include "Palettes/TellContextPaletteController.h"

#include "ScriptDocument/ScriptDocument.h"
#include "ScriptEditor/TLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptTextView.h"

#include "Application/MainController.h"
#include "explorer/ExplorerView.h"
#include "languages/ApplicationModel.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"
#include "QVXInspectors/QVXInspector.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using bench::ThreadSeconds;
using bench::Median;

constexpr int kLines = 20000;

// Handlers of plain statements, with the nested tells in the middle; the caret line's offset
// comes back in `caretLine`.
QString MakeScript(int& caretLine)
{
    QString script;
    int line = 0;
    for (int handler = 0; line < kLines; ++handler) {
        const QString n = QString::number(handler);
        script += QStringLiteral("on work%1(x)\n\tset total to x * %1\n\treturn total\nend work%1\n\n").arg(n);
        line += 5;
        if (handler == kLines / 10) {
            script += QStringLiteral("tell application \"TextPad\"\n\ttell document 1\n\t\ttell paragraph 1\n");
            caretLine = line + 3;
            script += QStringLiteral("\t\t\tget word 1\n\t\tend tell\n\tend tell\nend tell\n");
            line += 7;
        }
    }
    return script;
}

using bench::CopyBundle;
using bench::StartTextPad;

// Waits (wall time, not counted) for the palette's delay, then answers the processor time of
// the turn of the event loop that ran the update. Only that turn counts: the turns before it
// find nothing to do (the editor's own repaint may start the palette's delay again), and a
// loop that polls them back to back would count its own polling.
double RunPendingUpdate(TellContextPaletteController* palette)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    const int before = palette->completedUpdates();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        const double start = ThreadSeconds();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const double spent = ThreadSeconds() - start;
        if (palette->completedUpdates() != before)
            return spent;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

double TypeKey(TLOSAScriptTextView& view)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    const double start = ThreadSeconds();
    QApplication::sendEvent(&view, &press);
    QApplication::sendEvent(&view, &release);
    view.scriptModel()->flushPendingEdit();
    return ThreadSeconds() - start;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::OffscreenProgram program(argc, argv, bench::OffscreenProgram::kRuntimeFolder);
    const fs::path textPad = program.platformRoot() / "Applications/TextPad.app";
    CopyBundle(TEXTPAD_BUNDLE, textPad);
    program.makeControllers();
    TLOSAScriptTextView::initializePreferences();
    const pid_t textPadPid = StartTextPad(textPad);

    int caretLine = 0;
    auto* document = new ScriptDocument;
    document->setSourceString(MakeScript(caretLine));
    document->makeWindowControllers();
    document->showWindows();
    TLOSAScriptTextView* editor = document->sourceView();
    QWidget* window = editor->window();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    editor->setFocus(Qt::OtherFocusReason);

    QVXInspectorWindow* inspector = ProgramInspector();
    inspector->show();
    TellContextPaletteController* palette = TellContextPaletteController::inspector();
    palette->view();
    // The palette follows the editor once its window is active and the editor has the focus.
    QCoreApplication::processEvents();
    for (int turn = 0; turn < 200 && (palette->currentEditor() == nullptr || QApplication::focusWidget() != editor); ++turn) {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        editor->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (!palette->currentEditor()) {
        std::printf("TellContextBench: the palette does not follow the editor\n");
        return 1;
    }

    std::vector<double> updates, keys, follow, alone;
    for (int run = 0; run < 9; ++run) {
        editor->setCursorPosition(caretLine, 3 + run % 2);
        updates.push_back(RunPendingUpdate(palette));
        if (std::getenv("TELL_CONTEXT_BENCH_VERBOSE"))
            std::printf("  update %d: %.0f us (%d done, editor %s, focus %s)\n", run, updates.back() * 1e6, palette->completedUpdates(), palette->currentEditor() ? "yes" : "no", QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    }
    const bool shown = palette->explorer() && palette->explorer()->rootItem();
    for (int run = 0; run < 15; ++run) {
        editor->setCursorPosition(caretLine, 3);
        keys.push_back(TypeKey(*editor));
    }
    editor->setCursorPosition(caretLine, 3);
    RunPendingUpdate(palette);
    const auto moves = [&](std::vector<double>& into) {
        for (int run = 0; run < 200; ++run) {
            const double start = ThreadSeconds();
            editor->setCursorPosition(caretLine, 1 + run % 3);
            into.push_back(ThreadSeconds() - start);
        }
    };
    moves(follow);
    // The same moves with the palette following nothing.
    document->resultDrawerPart().stackView()->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    moves(alone);

    const double update = Median(updates) * 1e6, key = Median(keys) * 1e6;
    const double share = std::max(0.0, (Median(follow) - Median(alone)) * 1e6);
    std::printf("TellContextBench: %d lines, caret in three nested tells of TextPad (%s)\n", kLines,
                shown ? "explorer shown" : "NO EXPLORER ROOT");
    std::printf("  palette update: %.0f us; one keystroke: %.0f us (aim <= 8000 us): %s\n", update, key,
                update <= 8000 ? "met" : "MISSED");
    std::printf("  caret move: %.2f us following, %.2f us alone; the palette's share %.2f us (aim <= 5 us): %s\n",
                Median(follow) * 1e6, Median(alone) * 1e6, share, share <= 5 ? "met" : "MISSED");

    if (textPadPid > 0) {
        ::kill(textPadPid, SIGKILL);
        ::waitpid(textPadPid, nullptr, 0);
    }
    return 0;
}
