// The views around the script text, offscreen, on a 20,000-line AppleScript script of 500
// handlers:
//   1. one screen of the script repainted with line numbers in the gutter, breakpoints, coverage
//      bars over every statement, a run-time error mark and the marker scroller's ticks, beside
//      QScintilla painting the same screen of plain text with its own line-number margin;
//      goal: at most 1.5x.
//   2. the table of contents' menu built after one edit in the script; aim: 20 ms.
// Each time is the median of several runs; times are the thread's processor time, so other
// programs sharing the machine do not count.

#include "BenchComponents.h"
#include "BenchTiming.h"
#include "ScriptEditor/TLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "ScriptEditor/TLOSAScriptView.h"
#include "ScriptEditor/TOCModel.h"

#include "languages/ApplicationModel.h"
#include "languages/COSAComponent.h"
#include "languages/COSALanguage.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QMenu>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench::ThreadSeconds;
using bench::Median;

constexpr int kHandlers = 500;
constexpr int kLinesPerHandler = 40;  // 20,000 lines in all
constexpr int kRuns = 15;
constexpr int kMiddleLine = 10000;

QString MakeScript()
{
    QString script;
    for (int handler = 0; handler < kHandlers; ++handler) {
        const QString n = QString::number(handler);
        script += QStringLiteral("on work%1(x, y)\n").arg(n);
        script += QStringLiteral("\tset total to x + y * %1\n").arg(n);
        for (int line = 2; line < kLinesPerHandler - 2; ++line)
            script += (line % 5 == 0) ? QStringLiteral("\t-- step %1\n").arg(line)
                                      : QStringLiteral("\tset total to total + (%1 mod 7) -- sum\n").arg(line);
        script += QStringLiteral("\treturn total\n");
        script += QStringLiteral("end work%1\n").arg(n);
    }
    return script;
}

double MedianRepaint(QWidget& view)
{
    std::vector<double> times;
    view.repaint();
    QApplication::processEvents();
    for (int run = 0; run < kRuns; ++run) {
        const double start = ThreadSeconds();
        view.repaint();
        QApplication::processEvents();
        times.push_back(ThreadSeconds() - start);
    }
    return Median(times);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Foundation::SetMainThread();
    bench::InstallAppleScriptComponent();
    new AppKit::Application;
    TLOSAScriptTextView::initializePreferences();
    TLOSAScriptModel::InstallLanguageClients();
    COSALanguage* language = gApplicationModel.GetLanguage(kAppleScriptSubtype);
    if (!language) {
        std::fprintf(stderr, "no AppleScript component\n");
        return 1;
    }
    const QString script = MakeScript();

    // 1. One screen with gutter, coverage and scroller marks.
    TLOSAScriptModel model;
    model.setLanguage(language);
    model.setString(script);
    TLOSAScriptView editor;
    editor.setScriptModel(&model);
    editor.resize(900, 700);
    editor.show();
    TLOSAScriptTextView* textView = editor.currentTextView();
    textView->setShowLineNumbers(true);
    for (SInt32 paragraph = 0; paragraph < model.paragraphCount(); ++paragraph) {
        if (!model.paragraphCanBeBP(paragraph))
            continue;
        model.incrementParagraphHits(paragraph, 1 + paragraph % 3);
        if (paragraph % 97 == 0)
            model.setParagraphBP(paragraph, kParagraphBP);
    }
    model.setCurrentParagraph(kMiddleLine + 5, 3);
    textView->setFirstVisibleLine(kMiddleLine);
    QApplication::processEvents();
    const double marked = MedianRepaint(editor);
    if (qEnvironmentVariableIsSet("BENCH_PARTS")) {
        std::printf("text view %.3f ms\n", MedianRepaint(*textView) * 1e3);
        if (QWidget* gutter = textView->gutterView())
            std::printf("gutter %.3f ms\n", MedianRepaint(*gutter) * 1e3);
        for (QScrollBar* bar : editor.findChildren<QScrollBar*>())
            if (bar->isVisible())
                std::printf("scroller %s %.3f ms\n", bar->metaObject()->className(), MedianRepaint(*bar) * 1e3);
    }

    QsciScintilla plain;
    plain.setText(script);
    plain.setFont(textView->typingFont());
    plain.setMarginType(0, QsciScintilla::NumberMargin);
    plain.setMarginWidth(0, QStringLiteral("000000"));
    plain.resize(editor.size());
    plain.show();
    plain.setFirstVisibleLine(kMiddleLine);
    QApplication::processEvents();
    const double bare = MedianRepaint(plain);
    std::printf("repaint of one screen: script editor %.3f ms, QScintilla with line numbers %.3f ms, ratio %.2fx (goal <= 1.5x)\n",
                marked * 1e3, bare * 1e3, marked / bare);

    // 2. The table of contents' menu after one edit.
    TOCModel* toc = model.tocModel();
    if (!toc) {
        std::fprintf(stderr, "no table of contents\n");
        return 1;
    }
    QMenu warm;
    toc->BuildMenu(&warm, model.paragraphToOffset(kMiddleLine), QStringLiteral("_doTOCSelection:"), textView, false);
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        const SInt32 at = model.paragraphToOffset(kMiddleLine + 2 + run % 3);
        model.replaceCharacters({at, 0}, QStringLiteral(" "));
        QMenu menu;
        const double start = ThreadSeconds();
        toc->BuildMenu(&menu, at, QStringLiteral("_doTOCSelection:"), textView, false);
        times.push_back(ThreadSeconds() - start);
    }
    std::printf("table-of-contents menu after one edit (%d handlers): %.3f ms (aim <= 20 ms)\n", kHandlers, Median(times) * 1e3);
    return 0;
}
