// The application object explorer over a running TextPad: a document of 10,000 paragraphs
// beside one of 100. In an offscreen ExplorerView the application's documents, the document
// and then its paragraphs are expanded; the paragraphs' figures run from that last expansion
// until the count is in and the first screenful of paragraphs is fetched, with the worker
// idle again. Events are every Apple event the program sends in that time.
// The aims: the same number of events for both documents (fetches follow what is shown, not
// the element count), and the 10,000 paragraphs in at most 3 times the time of the 100.

#include "BenchTiming.h"

#include "support/ComponentBundles.h"
#include "support/ScratchFolder.h"
#include "support/Spawn.h"

#include "explorer/CClassElementsItem.h"
#include "explorer/CClassItem.h"
#include "explorer/ExplorerView.h"

#include "languages/ApplicationModel.h"
#include "languages/COSAComponent.h"
#include "services/OSALock.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppleEvents/AEAddress.h"
#include "AppleEvents/AEObjects.h"
#include "AppleEvents/AESend.h"
#include "Foundation/MainThread.h"

#include <QApplication>

#include <atomic>
#include <dlfcn.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;

// Every Apple event the program sends goes through the platform's AESendMessage: this
// program's own definition stands in front of the platform library's, counts, and passes on.
static std::atomic<long> gEventsSent{0};
OSStatus AESendMessage(const AppleEvent* event, AppleEvent* reply, AESendMode mode, SInt32 timeout)
{
    using Send = OSStatus (*)(const AppleEvent*, AppleEvent*, AESendMode, SInt32);
    static const Send platformSend = [] {
        // The platform's C++ name of this very function.
        void* found = dlsym(RTLD_NEXT, "_Z13AESendMessagePK6AEDescPS_ii");
        if (!found) {
            std::fprintf(stderr, "The platform's AESendMessage was not found\n");
            std::abort();
        }
        return reinterpret_cast<Send>(found);
    }();
    ++gEventsSent;
    return platformSend(event, reply, mode, timeout);
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr DescType kDocument = FOUR_CHAR_CODE("docu");
constexpr DescType kParagraph = FOUR_CHAR_CODE("cpar");
constexpr int kRuns = 5;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Turns the event loop until `done` answers true; false after `seconds`.
bool RunUntil(const std::function<bool()>& done, int seconds = 120)
{
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

QString Q(const TCLString& text)
{
    return QString::fromStdU16String(text);
}

CAEDesc Text(const QString& text)
{
    CAEDesc desc;
    desc.SetString(text);
    return desc;
}

class TextPad {
public:
    bool Start()
    {
        const fs::path applications = fs::path(std::getenv("TRACELEAF_PLATFORM_ROOT")) / "Applications";
        fs::create_directories(applications);
        mBundle = applications / "TextPad.app";
        if (!fs::exists(mBundle))
            fs::copy(TEXTPAD_BUNDLE, mBundle, fs::copy_options::recursive);
        mPid = testsupport::SpawnApplication((mBundle / "Contents/MacOS/TextPad").string());
        if (mPid <= 0)
            return false;
        const SInt32 pid = mPid;
        AEDesc address{typeNull, nullptr};
        AECreateDesc(typeKernelProcessID, &pid, sizeof pid, &address);
        bool ready = false;
        for (int i = 0; i < 400 && !ready; ++i) {
            AEResolvedTarget target;
            ready = AEResolveAddress(&address, &target) == noErr && !target.socketPath.empty();
            if (!ready)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        AEDisposeDesc(&address);
        return ready;
    }
    ~TextPad()
    {
        if (mPid > 0) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
    }
    CFileSpec Application() const
    {
        FSRef ref;
        FSPathMakeRef(reinterpret_cast<const UInt8*>(mBundle.c_str()), &ref, nullptr);
        return CFileSpec(ref);
    }
    std::string SdefPath() const { return (mBundle / "Contents/Resources/TextPad.sdef").string(); }

private:
    fs::path mBundle;
    pid_t mPid = 0;
};

void Expand(CBrowserAbstractItem* row)
{
    SOSAThreadLocker scripting;
    ItemLock lock(row->GetMutex());
    row->SetExpanded(true, false);
}

CBrowserAbstractItem* Child(CBrowserAbstractItem* row, const QString& title)
{
    SOSAThreadLocker scripting;
    ItemLock lock(row->GetMutex());
    for (CBrowserAbstractItem* child : row->CBrowserAbstractItem::GetSubItems())
        if (Q(child->GetTitle()) == title)
            return child;
    return nullptr;
}

QString Value(CBrowserAbstractItem* row)
{
    SOSAThreadLocker scripting;
    TCLString text;
    bool isError = false;
    row->GetDescription(text, isError);
    return Q(text);
}

bool Fetched(CBrowserAbstractItem* row)
{
    auto* explorerRow = CClassAbstractItem::FromItem(row);
    return explorerRow && explorerRow->IsValueFetched();
}

// Whether every explorer child of `row` has its value.
bool ChildrenFetched(CBrowserAbstractItem* row)
{
    SOSAThreadLocker scripting;
    ItemLock lock(row->GetMutex());
    for (CBrowserAbstractItem* child : row->CBrowserAbstractItem::GetSubItems())
        if (CClassAbstractItem::FromItem(child) && !Fetched(child))
            return false;
    return true;
}

// Whether `row` has its children and the first `count` of them have their values.
bool FirstFetched(CBrowserAbstractItem* row, int count)
{
    SOSAThreadLocker scripting;
    ItemLock lock(row->GetMutex());
    const auto& children = row->CBrowserAbstractItem::GetSubItems();
    if (int(children.size()) < count)
        return false;
    for (int i = 0; i < count; ++i)
        if (!Fetched(children[std::size_t(i)]))
            return false;
    return true;
}

CBrowserAbstractItem* WaitForChild(CBrowserAbstractItem* row, const QString& title)
{
    CBrowserAbstractItem* child = nullptr;
    if (!RunUntil([&] { return (child = Child(row, title)) != nullptr && Fetched(child); }))
        return nullptr;
    return child;
}

struct Figures {
    double ms = 0;
    double countMs = 0;   // until the count shows
    long events = 0;
    long eventsSettled = 0;
    QString listValue;
    int fetchedRows = 0;
    bool finished = false;
};

class Bench {
public:
    bool Start()
    {
        if (!mTextPad.Start())
            return false;
        auto* dictionary = new Dictionary;
        std::ifstream sdef(mTextPad.SdefPath(), std::ios::binary);
        dictionary->SetFile(sdef, mTextPad.Application());
        mDictionary = dictionary;
        return true;
    }
    ~Bench() { mDictionary.Free(); }

    // A new last document of `paragraphs` paragraphs, made with a real event.
    void MakeDocument(int paragraphs)
    {
        QStringList lines;
        lines.reserve(paragraphs);
        for (int i = 1; i <= paragraphs; ++i)
            lines << QStringLiteral("Paragraph number %1 of the bench document").arg(i);
        CAEDesc properties;
        properties.MakeRecord();
        properties.SetProperty(pName, Text(QStringLiteral("Bench %1").arg(paragraphs)));
        properties.SetProperty(FOUR_CHAR_CODE("ctxt"), Text(lines.join(QLatin1Char('\n'))));
        CAEDesc type;
        const DescType document = kDocument;
        type.Set(typeType, &document, sizeof document);
        const QVX::CAEParameter cls(keyAEObjectClass, &type);
        const QVX::CAEParameter with(keyAEPropData, &properties);
        mDictionary->SendEventIgnoreReply(kAEWaitReply, kAECoreSuite, kAECreateElement, &cls, &with);
        ++mDocuments;
    }

    // Expands the last document's paragraphs in a new outline and measures until the count
    // and the first screenful are in.
    Figures ExpandParagraphs(int paragraphs)
    {
        Figures figures;
        ExplorerView view;
        view.setOSAComponent(&GetAppleScriptComponent());
        view.resize(600, 500);
        view.show();
        auto* root = new ExplorerRootItem(&view, mDictionary);
        view.setRootItem(root);
        Expand(root);
        CBrowserAbstractItem* documents = WaitForChild(root, QStringLiteral("documents"));
        if (!documents)
            return figures;
        Expand(documents);
        CBrowserAbstractItem* document = WaitForChild(documents, QStringLiteral("document %1").arg(mDocuments));
        if (!document)
            return figures;
        Expand(document);
        CBrowserAbstractItem* list = WaitForChild(document, QStringLiteral("paragraphs"));
        if (!list || !RunUntil([&] { return ChildrenFetched(document); }))
            return figures;
        // Everything before the paragraphs is in; the outline shows the paragraphs' row.
        view.scrollTo(view.indexForItem(list), QAbstractItemView::PositionAtTop);
        QCoreApplication::processEvents();

        const QString countText = QStringLiteral("%1 elements").arg(paragraphs);
        const long eventsBefore = gEventsSent;
        const Clock::time_point start = Clock::now();
        Expand(list);
        bool counted = false;
        const bool done = RunUntil([&] {
            if (!counted && Value(list) == countText) {
                counted = true;
                figures.countMs = MsSince(start);
            }
            if (Value(list) != countText || !FirstFetched(list, std::min<int>(paragraphs, CClassElementsItem::kEagerChildren)))
                return false;
            return mDictionary->GetThread().GetCurrentItem() == nullptr;
        });
        figures.ms = MsSince(start);
        figures.events = gEventsSent - eventsBefore;
        figures.finished = done;
        figures.listValue = Value(list);
        // Nothing more is sent once the screenful is in: a half second later the count stands.
        if (done) {
            const Clock::time_point settle = Clock::now();
            RunUntil([&] { return MsSince(settle) > 500; });
            figures.eventsSettled = gEventsSent - eventsBefore;
        }
        {
            SOSAThreadLocker scripting;
            ItemLock lock(list->GetMutex());
            for (CBrowserAbstractItem* child : list->CBrowserAbstractItem::GetSubItems())
                figures.fetchedRows += Fetched(child) ? 1 : 0;
        }
        return figures;
    }

    // The same events sent bare to the last document, one after the other on a thread of
    // their own as the worker sends them (replies reach it through the main event loop): the
    // count of its paragraphs and the contents of the first `fetched`. What TextPad itself
    // takes for the events the outline sends.
    double SendBareEvents(int fetched)
    {
        std::atomic<bool> finished{false};
        const Clock::time_point start = Clock::now();
        std::thread sender([&] {
            SendBareEventsHere(fetched);
            finished = true;
        });
        RunUntil([&] { return finished.load(); });
        const double ms = MsSince(start);
        sender.join();
        return ms;
    }

    void SendBareEventsHere(int fetched)
    {
        CAEDesc null;
        const SInt32 documentIndex = mDocuments;
        CAEDesc key;
        key.Set(typeSInt32, &documentIndex, sizeof documentIndex);
        CAEDesc document;
        CreateObjSpecifier(kDocument, &null, formAbsolutePosition, &key, false, &document);
        CAEDesc type;
        const DescType paragraph = kParagraph;
        type.Set(typeType, &paragraph, sizeof paragraph);
        const QVX::CAEParameter direct(keyDirectObject, &document);
        const QVX::CAEParameter cls(keyAEObjectClass, &type);
        CAEDesc reply;
        mDictionary->SendEvent(reply, kAEWaitReply, kAECoreSuite, kAECountElements, &direct, &cls);
        for (SInt32 index = 1; index <= fetched; ++index) {
            CAEDesc position;
            position.Set(typeSInt32, &index, sizeof index);
            CAEDesc specifier;
            CreateObjSpecifier(kParagraph, &document, formAbsolutePosition, &position, false, &specifier);
            const QVX::CAEParameter item(keyDirectObject, &specifier);
            mDictionary->SendEvent(reply, kAEWaitReply, kAECoreSuite, kAEGetData, &item);
        }
    }

private:
    TextPad mTextPad;
    aux::smart_ptr<Dictionary> mDictionary;
    int mDocuments = 0;
};

void QuietOffscreenNotes(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && !message.contains(QLatin1String("offscreen")))
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testsupport::EnterScratchEnvironment();
    qInstallMessageHandler(QuietOffscreenNotes);
    QApplication app(argc, argv);
    Foundation::SetMainThread();
    InitOSALock();
    AppKit::Alert::setTestHook([](AppKit::Alert&) -> std::optional<int> { return 1000; });
    testsupport::InstallComponentBundles();
    gApplicationModel.ScanOSAComponents();
    new AppKit::Application;
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    std::printf("ExplorerBench\n");
    Bench bench;
    if (!bench.Start()) {
        std::printf("  TextPad did not start\n");
        return 1;
    }
    // One TextPad; each run makes the document it measures (TextPad puts it last). The two
    // sizes take turns, median of the runs.
    const int sizes[] = {100, 10000};
    std::vector<double> times[2], countTimes[2], bareTimes[2];
    Figures last[2];
    for (int run = 0; run < kRuns; ++run) {
        for (int side = 0; side < 2; ++side) {
            bench.MakeDocument(sizes[side]);
            const Figures figures = bench.ExpandParagraphs(sizes[side]);
            if (!figures.finished) {
                std::printf("  %d paragraphs: the count and first screenful were not in after 120 s "
                            "(%ld events sent, %d rows fetched, the list shows \"%s\")\n",
                            sizes[side], figures.events, figures.fetchedRows, qPrintable(figures.listValue));
                return 1;
            }
            times[side].push_back(figures.ms);
            countTimes[side].push_back(figures.countMs);
            bareTimes[side].push_back(bench.SendBareEvents(figures.fetchedRows));
            last[side] = figures;
        }
    }
    const double small = bench::Median(times[0]);
    const double large = bench::Median(times[1]);
    for (int side = 0; side < 2; ++side)
        std::printf("  %5d paragraphs expanded: %.1f ms (median of %d; the count showing after %.1f ms), %ld events "
                    "sent (%ld half a second later), %d rows fetched\n",
                    sizes[side], bench::Median(times[side]), kRuns, bench::Median(countTimes[side]), last[side].events,
                    last[side].eventsSettled, last[side].fetchedRows);
    for (int side = 0; side < 2; ++side)
        std::printf("  for the record, the same count and %d fetches sent bare to the %d-paragraph document: %.1f ms\n",
                    last[side].fetchedRows, sizes[side], bench::Median(bareTimes[side]));
    const bool equal = last[0].events == last[1].events && last[0].eventsSettled == last[1].eventsSettled;
    std::printf("  events equal: %s; 10,000 in %.2fx the time of 100 (aim <= 3x: %s)\n", equal ? "yes" : "no",
                large / small, large <= 3 * small ? "met" : "missed");
    testsupport::LeaveScratchEnvironment(true);
    return 0;
}
