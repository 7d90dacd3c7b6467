// Printing a long script to PDF through the print view and the print operation, beside the same
// text laid out and printed by QTextDocument::print in the same run. Prints the seconds and the
// file size of each and their ratios; the goal is 500 pages in under 5 s and 3 MB, at most
// twice the plain document's time.
//
//     build/bench/PrintBench [pages]

#include "ScriptEditor/TLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptPrintView.h"

#include "AppKit/PrintInfo.h"
#include "AppKit/PrintOperation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPageLayout>
#include <QPrinter>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextOption>
#include <QUrl>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int pages = argc > 1 ? std::max(1, atoi(argv[1])) : 500;

    // A script of handlers with tabbed bodies, enough lines for the pages asked for.
    AppKit::PrintInfo info;
    info.setPaperSize(QSizeF(595, 842));
    AppKit::PrintInfo::setSharedPrintInfo(info);
    QStringList lines;
    auto addHandlers = [&lines](int until) {
        for (int handler = 0; lines.size() < until; ++handler) {
            lines << QStringLiteral("on handler%1(x)").arg(handler)
                  << QStringLiteral("\tset total to x * %1 -- a running total").arg(handler)
                  << QStringLiteral("\tif total > 100 then")
                  << QStringLiteral("\t\treturn \"large: \" & total")
                  << QStringLiteral("\tend if")
                  << QStringLiteral("\treturn total")
                  << QStringLiteral("end handler%1").arg(handler) << QString();
        }
    };
    addHandlers(1000);
    const int samplePages = TLOSAScriptPrintView::printableView(AttributedString(lines.join(QLatin1Char('\n'))),
                                                                QStringLiteral("Bench.applescript"))->numberOfPages();
    // A little more than the sample's measure, so that the script fills at least the pages.
    addHandlers(int(double(lines.size()) * pages / std::max(1, samplePages) * 1.05));
    const QString script = lines.join(QLatin1Char('\n'));
    QTemporaryDir folder;

    QElapsedTimer timer;
    timer.start();
    auto view = TLOSAScriptPrintView::printableView(AttributedString(script), QStringLiteral("Bench.applescript"));
    AppKit::PrintInfo job = view->printInfo();
    job.setJobDisposition(AppKit::PrintSaveJob);
    const QString ours = folder.filePath(QStringLiteral("ours.pdf"));
    job.setJobSavingURL(QUrl::fromLocalFile(ours));
    AppKit::PrintOperation operation(view.get(), job);
    operation.setShowsPrintPanel(false);
    const bool printed = operation.runOperation();
    const double oursSeconds = double(timer.nsecsElapsed()) * 1e-9;

    timer.restart();
    QTextDocument document;
    document.setDefaultFont(TLOSAScriptModel::typingFont());
    QTextOption option = document.defaultTextOption();
    option.setTabStopDistance(view->tabStopDistance());
    document.setDefaultTextOption(option);
    document.setPlainText(script);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString plain = folder.filePath(QStringLiteral("plain.pdf"));
    printer.setOutputFileName(plain);
    printer.setPageSize(QPageSize(QPageSize::A4));
    document.print(&printer);
    const double plainSeconds = double(timer.nsecsElapsed()) * 1e-9;

    const double oursMB = double(QFileInfo(ours).size()) / (1024.0 * 1024.0);
    const double plainMB = double(QFileInfo(plain).size()) / (1024.0 * 1024.0);
    std::printf("print view:          %d pages, %.2f s, %.2f MB%s\n", view->numberOfPages(), oursSeconds, oursMB,
                printed ? "" : " (FAILED)");
    std::printf("QTextDocument::print %.2f s, %.2f MB\n", plainSeconds, plainMB);
    std::printf("ratio: time %.2fx, size %.2fx\n", oursSeconds / plainSeconds, oursMB / plainMB);
    return printed ? 0 : 1;
}
