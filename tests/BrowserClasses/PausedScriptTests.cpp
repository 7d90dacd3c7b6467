// A real script paused at breakpoints by the debugging component: its variables shown as the
// variables pane will show them, refreshed from the script's own thread at the next pause,
// edited into the running script, and copied.

#include "BrowserTestSupport.h"

#include "BrowserModel.h"
#include "ValueView.h"
#include "ValueViewer.h"

#include "languages/ApplicationModel.h"
#include "languages/COSALanguage.h"
#include "languages/DebuggerComponentCalls.h"
#include "services/OSALock.h"

#include "AppKit/Pasteboard.h"
#include "AppleEvents/AEFlatten.h"

#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace browsertest;

namespace {

// Chosen so that the two pauses tell apart. At the first, before "set counter to 2", counter is 1
// and width is 2; at the second, before "set counter to 3", counter is 2 and width is 5. The
// height stays 3 and greeting is never assigned, so both must come out unmarked. The script
// returns scores, which lets an edit made during a pause show up in the result.
const char* const kScript =
    "property greeting : \"hello\"\n"
    "property counter : 1\n"
    "property rec : {label:\"box\", |size|:{width:2, height:3}}\n"
    "property scores : {1, 2, 3}\n"
    "script Helper\n"
    "\tproperty depth : 7\n"
    "end script\n"
    "set counter to 2\n"
    "set rec to {label:\"box\", |size|:{width:5, height:3}}\n"
    "set counter to 3\n"
    "return scores\n";

// The script's thread stops at each breakpoint and waits here, its hold of the scripting lock
// handed over, until the test lets it go on.
struct PauseGate {
    // Guards pauses and released, the two counts that both threads use.
    std::mutex mutex;
    std::condition_variable wake;
    int pauses = 0;
    int released = 0;
    std::function<void(int pause)> onPause;  // runs on the script's thread, lock held

    // Reasons of 5 and above go straight on without counting as a pause. For the others the pause
    // number is taken under the gate's mutex, but onPause runs outside it, so the test's thread
    // can still call Pauses() meanwhile. It may therefore see the new count before onPause has
    // finished.
    static SInt32 Callback(SInt32 reason, SInt32, SRefCon refCon)
    {
        auto* gate = static_cast<PauseGate*>(refCon);
        if (reason >= 5)
            return kDebuggerActionContinue;
        int pause = 0;
        {
            std::lock_guard guard(gate->mutex);
            pause = ++gate->pauses;
        }
        if (gate->onPause)
            gate->onPause(pause);
        {
            std::lock_guard guard(gate->mutex);
            gate->wake.notify_all();
        }
        // Declared before the guard so that it is destroyed after it: the gate's mutex is already
        // free when the script's thread takes its hold of the scripting lock back. Without the
        // hand-over the test could not read or edit the script during a pause.
        SOSALockHandOver handOver;
        std::unique_lock guard(gate->mutex);
        // Comparing counts keeps a release that comes before the wait from being lost. Pause 2
        // needs released to reach 2, so the single release that ended pause 1 does not let it
        // through.
        gate->wake.wait(guard, [&] { return gate->released >= pause; });
        return kDebuggerActionContinue;
    }
    int Pauses()
    {
        std::lock_guard guard(mutex);
        return pauses;
    }
    void Release()
    {
        std::lock_guard guard(mutex);
        ++released;
        wake.notify_all();
    }
};

class PausedScript : public BrowserTest {
protected:
    // Searches direct children only, and gives null when no name matches. It takes the scripting
    // lock itself, and some callers already hold it, so the lock has to nest.
    CBrowserAbstractItem* Named(CBrowserAbstractItem* row, const QString& name)
    {
        SOSAThreadLocker scripting;
        for (auto* child : row->GetSubItems()) {
            TCLString childName;
            if (child->GetName(childName) && Q(childName).compare(name, Qt::CaseInsensitive) == 0)
                return child;
        }
        return nullptr;
    }
    // Expands through the view, as a user would, and waits until the row itself reports the
    // change. A failed ASSERT here leaves only this helper, not the test that called it.
    void ExpandInOutline(CBrowserAbstractItem* row)
    {
        const QModelIndex index = view->indexForItem(row);
        ASSERT_TRUE(index.isValid());
        view->expand(index);
        ASSERT_TRUE(RunMainLoopUntil([&] { return row->IsExpanded(); }));
    }
};

TEST_F(PausedScript, VariablesFollowTheRunningScript)
{
    auto* language = gApplicationModel.GetLanguage(kDebuggingAppleScriptSubtype);
    ASSERT_NE(language, nullptr);
    ComponentInstance instance = nullptr;
    ASSERT_EQ(OpenAComponent(language->GetComponent(), &instance), noErr);
    const std::string source = kScript;
    COSAID script(instance);
    {
        SOSAThreadLocker scripting;
        CAEDesc text;
        text.Set(typeUTF8Text, source.data(), Size(source.size()));
        script.Compile(&text, kOSAModeNull);
        // Breakpoints stand at offsets of the source as the component prints it.
        QString shown;
        script.GetSource(shown);
        // indexOf gives -1 for text it cannot find, which would otherwise be passed on as a
        // breakpoint offset.
        ASSERT_GE(shown.indexOf("set counter to 3"), 0) << shown.toStdString();
        language->SetBreakpoint(script, long(shown.indexOf("set counter to 2")), CAEDesc::sTrue);
        language->SetBreakpoint(script, long(shown.indexOf("set counter to 3")), CAEDesc::sTrue);
    }
    view->setTitle("Variables");
    view->show();
    CBrowserItemStateMap states;
    view->setItemStateMap(&states, "variables");

    // At the second pause the script's thread refreshes the rows itself, as the document's
    // pause path does.
    CBrowserOSAIDRootItem* root = nullptr;
    // The pause count rises before onPause runs, so a count of 2 does not prove that the rows are
    // refreshed. The test waits for this flag as well.
    std::atomic<bool> refreshed{false};
    PauseGate gate;
    // At the first pause root is still null and nothing is refreshed. The test sets root before
    // Release() locks the gate's mutex, and the script's thread holds that mutex when it wakes, so
    // it sees the pointer at pause 2.
    gate.onPause = [&](int pause) {
        if (pause == 2 && root) {
            // Old marks go first, so that those left after the new value is set describe this step
            // alone.
            root->ClearChanged();
            root->SetValueID(static_cast<const COSAIDReader&>(script), true);
            refreshed = true;
        }
    };
    ASSERT_EQ(DebuggerComponentCall2102(instance, &PauseGate::Callback, &gate), noErr);

    CAEDesc result;
    // 1 stands for still running, 0 for a normal end, and other values are the error thrown by
    // Execute.
    std::atomic<long> runStatus{1};
    std::thread run([&] {
        SOSAThreadLocker scripting;
        try {
            script.Execute(result, kOSAModeNull);
            runStatus = 0;
        } catch (long error) {
            runStatus = error;
        }
    });

    // Also ends when the script finishes or fails without stopping, so that such a run is reported
    // below with its error.
    const bool paused = RunMainLoopUntil([&] { return gate.Pauses() == 1 || runStatus != 1; });
    if (!paused || gate.Pauses() != 1) {
        // One release for each breakpoint, so the script can run to its end wherever it is now.
        // The thread must be joined before FAIL returns, because destroying a joinable std::thread
        // terminates the process.
        gate.Release();
        gate.Release();
        run.join();
        CAEDesc message;
        QString text;
        if (OSAScriptError(instance, FOUR_CHAR_CODE("errs"), typeUnicodeText, &message) == noErr)
            message.GetString(text);
        FAIL() << "the script did not stop at its breakpoint: " << runStatus << " " << text.toStdString();
    }
    {
        SOSAThreadLocker scripting;
        root = new CBrowserOSAIDRootItem(view.get(), script);
        root->SetExpanded(true, false);
        view->setRootItem(root);
    }
    auto* greeting = Named(root, "greeting");
    auto* counter = Named(root, "counter");
    auto* rec = Named(root, "rec");
    auto* numbers = Named(root, "scores");
    auto* helper = Named(root, "Helper");
    ASSERT_TRUE(greeting && counter && rec && numbers && helper);
    EXPECT_EQ(ValueText(greeting), "\"hello\"");
    EXPECT_EQ(ValueText(counter), "1");
    EXPECT_EQ(ValueText(numbers), "list of 3 items");
    EXPECT_EQ(ValueText(rec), "record of 2 items");
    EXPECT_NE(CBrowserValueItem::ValueRowOf(helper, BrowserValueSource::Script), nullptr);
    // The root has no line of its own in the outline: the top level shows its children.
    EXPECT_EQ(view->model()->rowCount(), int(root->GetSubItems().size()));

    // Open the record two levels deep and a viewer on the counter.
    ExpandInOutline(rec);
    auto* size = Named(rec, "size");
    ASSERT_NE(size, nullptr);
    ExpandInOutline(size);
    EXPECT_EQ(ValueText(Named(size, "width")), "2");
    ExpandInOutline(helper);
    EXPECT_EQ(ValueText(Named(helper, "depth")), "7");
    {
        SOSAThreadLocker scripting;
        counter->OpenViewer(true, nullptr);
    }
    ValueViewer* viewer = counter->GetViewer();
    ASSERT_NE(viewer, nullptr);

    gate.Release();
    ASSERT_TRUE(RunMainLoopUntil([&] { return gate.Pauses() == 2 && refreshed; }));
    // Events still queued for this thread are delivered before the rows and the view are examined.
    QCoreApplication::processEvents();

    // The rows were kept, their expansion too; what changed is marked.
    EXPECT_EQ(Named(root, "counter"), counter);
    EXPECT_EQ(ValueText(counter), "2");
    EXPECT_TRUE(counter->IsChanged());
    EXPECT_FALSE(greeting->IsChanged());
    EXPECT_TRUE(rec->IsExpanded());
    // Looked up again, because only the identity of the top-level counter row is checked above.
    size = Named(rec, "size");
    ASSERT_NE(size, nullptr);
    EXPECT_TRUE(size->IsExpanded());
    EXPECT_TRUE(view->isExpanded(view->indexForItem(size)));
    EXPECT_EQ(ValueText(Named(size, "width")), "5");
    EXPECT_TRUE(Named(size, "width")->IsChanged());
    EXPECT_FALSE(Named(size, "height")->IsChanged());
    EXPECT_TRUE(view->indexForItem(counter, 1).data(BrowserModel::ChangedRole).toBool());
    // The viewer followed its row.
    EXPECT_EQ(counter->GetViewer(), viewer);
    EXPECT_EQ(viewer->valueView()->displayedText(), "2");

    // Runs only on request. The window stays up while the main loop waits for a file named like
    // the picture plus ".done". The desired type and the status are taken back afterwards, so the
    // checks that follow see the ordinary rows.
    if (qEnvironmentVariableIsSet("TRACELEAF_BROWSER_SHOT")) {
        // A picture of the pane: a changed row, an error, a status and a badge.
        SOSAThreadLocker scripting;
        view->move(20, 40);
        greeting->SetDesiredType(FOUR_CHAR_CODE("fsrf"));
        viewer->window()->move(600, 40);
        view->showStatus("Fetching...", Named(helper, "depth")->GetNode());
        view->setCurrentIndex(view->indexForItem(Named(size, "height")));
        view->resize(560, 360);
        view->setWindowTitle("Variables");
        view->reloadData();
        QCoreApplication::processEvents();
        QTest::qWait(300);
        const QString path = qEnvironmentVariable("TRACELEAF_BROWSER_SHOT");
        view->grab().save(path);
        const QString wait = path + ".done";
        RunMainLoopUntil([&] { return QFileInfo::exists(wait); });
        greeting->ClearDesiredType();
        view->showStatus(QString(), Named(helper, "depth")->GetNode());
    }

    // A copied reference unflattens to the row's reference.
    AppKit::Pasteboard* board = AppKit::Pasteboard::withUniqueName();
    view->copyReferenceForItem(Named(size, "width"), board);
    const QByteArray flat = board->dataForType("CorePasteboardFlavorType 0x6F626A20");
    CAEDesc copied;
    ASSERT_EQ(AEUnflattenDesc(flat.constData(), Size(flat.size()), &copied), noErr);
    CAEDesc expected;
    {
        SOSAThreadLocker scripting;
        Named(size, "width")->GetContainerDesc(expected);
    }
    EXPECT_TRUE(copied == expected);
    EXPECT_EQ(copied.GetType(), typeObjectSpecifier);

    // Typing a list into a variable reaches the script.
    EXPECT_TRUE(view->commitEditedText(numbers, "{1, 2}"));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
    EXPECT_EQ(ValueText(numbers), "list of 2 items");

    gate.Release();
    ASSERT_TRUE(RunMainLoopUntil([&] { return runStatus != 1; }));
    run.join();
    EXPECT_EQ(runStatus, 0);
    EXPECT_EQ(result.CountItems(), 2);

    // The rows go before the script they show is freed, the callback is removed while its gate
    // still exists, and the component instance is closed last.
    view->setRootItem(nullptr);
    {
        SOSAThreadLocker scripting;
        DebuggerComponentCall2102(instance, nullptr, nullptr);
        script.Free();
    }
    CloseComponent(instance);
}

}  // namespace
