// The value outline, offscreen, beside plain Qt doing the same:
//   1. a list of 100,000 texts expanded and every row scrolled into view, page by page, beside
//      a QTreeView over a QStandardItemModel holding the same name and value texts; the time
//      (best of three) and the peak memory the work added, each side measured in a process of
//      its own so neither inherits the other's heap. Aim: at most 3x the time, 2x the memory.
//   2. the refresh of a script's 200 properties after a step (the script ran again and
//      changed some of them): the rows brought up to date and the outline redrawn, beside the
//      bare loop that reads the same properties (OSAGetPropertyNames, OSAGetProperty). Median
//      of 41 refreshes. Aim: at most 5 ms.
//   3. for the record: the refresh of the expanded 100,000-item list when its value is set
//      again (the step of a script that holds such a list).

#include "BenchComponents.h"
#include "BenchHome.h"
#include "BenchTiming.h"
#include "BrowserView.h"
#include "CBrowserAEDescItem.h"
#include "CBrowserOSAIDItem.h"

#include "languages/ApplicationModel.h"
#include "languages/COSAComponent.h"
#include "services/OSALock.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppleEvents/AEDataModel.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench::Median;

// Both sides of part 1 build this many rows, and RunListSide fails the run when the outline's row
// count differs from it.
constexpr int kItems = 100000;
// Keep this at 6 or more: the last lines of PropertiesScript assign p4, p5 and p6, which the loop
// before them must have declared.
constexpr int kProperties = 200;
constexpr int kRefreshes = 41;

// The steady clock counts from an arbitrary point, so only the difference between two calls has a
// meaning; changes to the system time do not disturb it.
double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Starts the peak-memory count afresh from what the process holds now.
void ResetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // When the file cannot be opened nothing is reset, and VmHWM goes on reporting the highest
    // peak since the process started.
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// A field of /proc/self/status in kilobytes ("VmRSS", "VmHWM").
long StatusKB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The colon ends the name, so a longer field that begins with the same letters does not match.
    // What follows, such as "   1234 kB", is trimmed and cut at the space to give 1234.
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    // Zero stands for an unreadable file as well as a missing field, so callers cannot tell either
    // from a real zero.
    return 0;
}

QString NameText(int i)
{
    return QStringLiteral("item %1").arg(i);
}

QString ValueString(int i)
{
    return QStringLiteral("value number %1").arg(i);
}

// Both sides get the same window size, so their pages cover the same area. Uniform row heights let
// QTreeView measure one row instead of all of them, and handling the pending events here keeps the
// cost of first showing the window out of the timings.
void Prepare(QTreeView& view)
{
    view.resize(500, 400);
    view.setUniformRowHeights(true);
    view.show();
    QCoreApplication::processEvents();
}

// Brings every row into view, one page at a time, and draws each page.
void ScrollEveryRow(QTreeView& view, int rows)
{
    // The scroll bar's value is taken as a row index and its page step as the rows in a page. The
    // lower bound of 1 keeps the loop moving if the step is 0. With a page of 20, 100,000 rows
    // take 5,000 repaints.
    QScrollBar* bar = view.verticalScrollBar();
    const int page = std::max(1, bar->pageStep());
    for (int first = 0; first < rows; first += page) {
        bar->setValue(first);
        // A repaint draws at once, whereas an update would let several pages merge into one
        // drawing.
        view.viewport()->repaint();
    }
    bar->setValue(bar->maximum());
    view.viewport()->repaint();
}

// One side of part 1, in this process: prints "<ms> <kilobytes>".
int RunListSide(bool ours)
{
    // Larger than any real timing, so the first run always replaces it.
    double best = 1e300;
    long added = 0;
    for (int run = 0; run < 3; ++run) {
        if (ours) {
            // The list is built before the baseline and the clock start, so neither its memory nor
            // its building time counts against the outline.
            CAEDesc list;
            {
                SOSAThreadLocker scripting;
                AECreateList(nullptr, 0, false, &list);
                for (int i = 1; i <= kItems; ++i) {
                    const std::u16string text = ValueString(i).toStdU16String();
                    // Index 0 appends to the list. The size is in bytes, two for each UTF-16 unit:
                    // "value number 1" has 14 units and so passes 28.
                    AEPutPtr(&list, 0, typeUnicodeText, text.data(), Size(text.size() * 2));
                }
            }
            BrowserView view;
            view.setOSAComponent(&GetAppleScriptComponent());
            Prepare(view);
            ResetPeakMemory();
            // The memory held now is the baseline; the peak read after the run, less this, is what
            // the work added at its highest point.
            const long before = StatusKB("VmRSS");
            const double start = NowMs();
            {
                SOSAThreadLocker scripting;
                auto* root = new CBrowserAEDescItem(&view, static_cast<AEDesc&>(list), true, 0);
                view.setRootItem(root);
                root->SetExpanded(true, false);
            }
            QCoreApplication::processEvents();
            ScrollEveryRow(view, view.model()->rowCount());
            best = std::min(best, NowMs() - start);
            // A wrong row count means the timing measured something else. Returning 1 makes
            // RunChild report the failure and the whole benchmark stop.
            if (view.model()->rowCount() != kItems) {
                std::printf("the outline shows %d rows\n", view.model()->rowCount());
                return 1;
            }
            // Only the first run gives the memory figure, because later runs can reuse heap that
            // the earlier ones freed and would seem to need less.
            if (run == 0)
                added = StatusKB("VmHWM") - before;
        } else {
            QTreeView view;
            Prepare(view);
            ResetPeakMemory();
            const long before = StatusKB("VmRSS");
            // The clock starts before the model exists, so creating its 200,000 items, two for
            // each row, counts in both time and memory.
            const double start = NowMs();
            QStandardItemModel model(0, 2);
            model.setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
            QStandardItem* root = model.invisibleRootItem();
            for (int i = 1; i <= kItems; ++i)
                root->appendRow({new QStandardItem(NameText(i)), new QStandardItem(u'"' + ValueString(i) + u'"')});
            // The model is attached once it is full, so the view does not have to follow 100,000
            // separate insertions.
            view.setModel(&model);
            QCoreApplication::processEvents();
            ScrollEveryRow(view, model.rowCount());
            best = std::min(best, NowMs() - start);
            if (run == 0)
                added = StatusKB("VmHWM") - before;
            // The model is declared after the view and is therefore destroyed first; detaching it
            // means the view does not outlive a model it still shows.
            view.setModel(nullptr);
        }
    }
    // RunChild parses this line, so the order of the two numbers and the single space between them
    // must stay as they are.
    std::printf("%.1f %ld\n", best, added);
    return 0;
}

bool RunChild(const QString& program, const QString& side, double& ms, long& kb)
{
    QProcess child;
    child.start(program, {side});
    // The child has ten minutes to finish.
    if (!child.waitForFinished(600000) || child.exitCode() != 0) {
        std::printf("the %s side failed: %s\n", qPrintable(side), child.readAll().constData());
        return false;
    }
    // Only the last line is read, so earlier output does no harm. From "812.4 35120" come 812.4 ms
    // and 35120 kB; a missing field becomes 0.
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    ms = fields.value(0).toDouble();
    kb = fields.value(1).toLong();
    return true;
}

// The remainder of i by 4 picks the kind of value, giving integers, texts, lists and records in
// equal shares: p4 is 4, p5 is "text 5", p6 is a list and p7 a record. The closing assignments
// keep the kinds of p4, p5 and p6. Properties last from run to run, so p4 grows by 1 at each step,
// and p5 and p6 follow it.
QString PropertiesScript()
{
    QString script;
    for (int i = 1; i <= kProperties; ++i) {
        switch (i % 4) {
        case 0: script += QStringLiteral("property p%1 : %1\n").arg(i); break;
        case 1: script += QStringLiteral("property p%1 : \"text %1\"\n").arg(i); break;
        case 2: script += QStringLiteral("property p%1 : {%1, \"x\", 2.5}\n").arg(i); break;
        default: script += QStringLiteral("property p%1 : {a:%1, b:\"y\"}\n").arg(i); break;
        }
    }
    // A step changes a few of them.
    script += QStringLiteral("set p4 to p4 + 1\nset p5 to \"text \" & p4\nset p6 to {p4, \"x\", 2.5}\n");
    return script;
}

void RefreshBench()
{
    ComponentInstance component = GetAppleScriptComponent().GetComponent();
    COSAID script(component);
    {
        SOSAThreadLocker scripting;
        const std::u16string source = PropertiesScript().toStdU16String();
        CAEDesc text;
        text.Set(typeUnicodeText, source.data(), Size(source.size() * 2));
        script.Compile(&text, kOSAModeNull);
    }
    // Each call runs the same compiled script again, so its properties carry on from the values
    // the previous call left.
    auto step = [&] {
        SOSAThreadLocker scripting;
        CAEDesc result;
        script.Execute(result, kOSAModeNull);
    };
    step();

    BrowserView view;
    view.setOSAComponent(&GetAppleScriptComponent());
    Prepare(view);
    CBrowserOSAIDRootItem* root = nullptr;
    {
        SOSAThreadLocker scripting;
        root = new CBrowserOSAIDRootItem(&view, script);
        root->SetExpanded(true, false);
        view.setRootItem(root);
    }
    QCoreApplication::processEvents();
    view.viewport()->repaint();

    std::vector<double> outline, rows, bare;
    for (int i = 0; i < kRefreshes; ++i) {
        // The script runs before the clock starts, so only the refresh is timed.
        step();
        double start = NowMs();
        {
            SOSAThreadLocker scripting;
            root->ClearChanged();
            root->SetValueID(static_cast<const COSAIDReader&>(script), true);
        }
        // Both figures share one start: this one stops before the redraw, and the one below
        // includes it.
        rows.push_back(NowMs() - start);
        view.viewport()->repaint();
        outline.push_back(NowMs() - start);

        // A second step gives the bare loop freshly changed values too. Each round thus raises p4
        // by 2; with the step before the loop, 41 rounds take it from 4 to 87.
        step();
        start = NowMs();
        {
            SOSAThreadLocker scripting;
            CAEDesc names;
            AEDescList* list = &names;
            OSAGetPropertyNames(component, kOSAModeNull, script.GetOSAID(), list);
            long count = 0;
            AECountItems(list, &count);
            // Apple event lists count from 1, and the wildcard type returns each name as stored,
            // without coercion.
            for (long n = 1; n <= count; ++n) {
                CAEDesc name;
                AEGetNthDesc(list, n, typeWildCard, nullptr, &name);
                OSAID value = kOSANullScript;
                // Each successful read hands over a value ID that the caller must dispose of;
                // otherwise 200 values would pile up in every round.
                if (OSAGetProperty(component, kOSAModeNull, script.GetOSAID(), &name, &value) == noErr)
                    OSADispose(component, value);
            }
        }
        bare.push_back(NowMs() - start);
    }
    // What a plain tree view takes to redraw the same area, for scale.
    QStandardItemModel model(0, 2);
    for (int i = 1; i <= kProperties; ++i)
        model.invisibleRootItem()->appendRow({new QStandardItem(QStringLiteral("p%1").arg(i)),
                                              new QStandardItem(QStringLiteral("\"text %1\"").arg(i))});
    QTreeView plainView;
    plainView.setModel(&model);
    Prepare(plainView);
    std::vector<double> plainDraws;
    for (int i = 0; i < kRefreshes; ++i) {
        const double start = NowMs();
        plainView.viewport()->repaint();
        plainDraws.push_back(NowMs() - start);
    }
    // Here "plain" is the median of the bare property loop, not of the plain QTreeView, whose
    // redraws are in plainDraws.
    const double ours = Median(outline), plain = Median(bare);
    std::printf("  refresh of %d properties after a step: outline %.2f ms (rows %.2f ms, then the redraw; a plain "
                "QTreeView redraws the same area in %.2f ms), bare OSAGetProperty loop %.2f ms (%.1fx); aim <= 5 ms: %s\n",
                kProperties, ours, Median(rows), Median(plainDraws), plain, ours / plain, ours <= 5 ? "met" : "missed");
    view.setRootItem(nullptr);
}

void ListRefreshBench()
{
    auto makeList = [](int bump) {
        CAEDesc list;
        AECreateList(nullptr, 0, false, &list);
        for (int i = 1; i <= kItems; ++i) {
            // Only the first item depends on the bump: makeList(3) starts with "value number 4",
            // and the other 99,999 texts stay the same.
            const std::u16string text = ValueString(i == 1 ? i + bump : i).toStdU16String();
            AEPutPtr(&list, 0, typeUnicodeText, text.data(), Size(text.size() * 2));
        }
        return list;
    };
    BrowserView view;
    view.setOSAComponent(&GetAppleScriptComponent());
    Prepare(view);
    CBrowserAEDescItem* root = nullptr;
    {
        SOSAThreadLocker scripting;
        CAEDesc list = makeList(0);
        root = new CBrowserAEDescItem(&view, static_cast<AEDesc&>(list), true, 0);
        view.setRootItem(root);
        root->SetExpanded(true, false);
    }
    QCoreApplication::processEvents();
    std::vector<double> times;
    // Counting from 1 makes every list differ from the one before it, including the initial
    // makeList(0). The list is built before the clock starts, while the redraw is timed along with
    // the new value.
    for (int i = 1; i <= 3; ++i) {
        SOSAThreadLocker scripting;
        CAEDesc list = makeList(i);
        const double start = NowMs();
        root->SetValueDesc(static_cast<AEDesc&>(list), true, true);
        view.viewport()->repaint();
        times.push_back(NowMs() - start);
    }
    std::printf("  refresh of the expanded %d-item list with one item changed: %.1f ms\n", kItems, Median(times));
    view.setRootItem(nullptr);
}

// What passes the filter goes to stderr, so it does not mix with the result line that RunChild
// reads from stdout.
void QuietOffscreenNotes(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && !message.contains(QLatin1String("offscreen")))
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt chooses its platform when the QApplication is constructed, so this must come first. The
    // child processes inherit the setting.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QTemporaryDir> home;
    const QString side = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // Only a run without an argument makes a scratch home; the directory is removed when main
    // returns.
    if (side.isEmpty()) {
        home = std::make_unique<QTemporaryDir>();
        bench::UseScratchHome(home->path());
    }
    // Installed before the QApplication so that messages from its startup are filtered too.
    qInstallMessageHandler(QuietOffscreenNotes);
    QApplication app(argc, argv);
    Foundation::SetMainThread();
    InitOSALock();
    bench::InstallAppleScriptComponent();
    new AppKit::Application;
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    if (side == QLatin1String("--outline"))
        return RunListSide(true);
    if (side == QLatin1String("--standard"))
        return RunListSide(false);
    if (side == QLatin1String("--refresh")) {  // the refresh alone, for profiling
        RefreshBench();
        return 0;
    }

    std::printf("ValueOutlineBench\n");
    double oursMs = 0, standardMs = 0;
    long oursKB = 0, standardKB = 0;
    // The program runs itself again for each side, one after the other, so the two do not compete
    // for the processor.
    const QString self = QCoreApplication::applicationFilePath();
    if (!RunChild(self, QStringLiteral("--outline"), oursMs, oursKB)
        || !RunChild(self, QStringLiteral("--standard"), standardMs, standardKB))
        return 1;
    std::printf("  %d-item list expanded and every row scrolled (best of 3): outline %.1f ms, "
                "QStandardItemModel %.1f ms (%.2fx; aim <= 3x: %s)\n",
                kItems, oursMs, standardMs, oursMs / standardMs, oursMs <= 3 * standardMs ? "met" : "missed");
    // The lower bound of 1 avoids dividing by zero when the standard side reports no added memory;
    // the comparison with the aim uses the unadjusted figure.
    std::printf("  peak memory added: outline %.1f MB, QStandardItemModel %.1f MB (%.2fx; aim <= 2x: %s)\n",
                oursKB / 1024.0, standardKB / 1024.0, double(oursKB) / double(std::max(1L, standardKB)),
                oursKB <= 2 * standardKB ? "met" : "missed");
    RefreshBench();
    ListRefreshBench();
    return 0;
}
