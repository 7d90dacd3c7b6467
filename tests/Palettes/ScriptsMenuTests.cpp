// Scripts chosen from the Scripts menu, run inside the program through the real components:
// as a run of their open document, or loaded from their file with the progress panel, stored
// back when the run changed them, with the error alert and editing at the error; and scripts
// chosen for editing.
#include "PaletteFixture.h"

#include "services/ProgressController.h"

#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "Application/TLScriptsMenuController.h"
#include "PellamKit/Application/PellamApplication.h"

#include "../dictionary/TextPadProcess.h"
#include "support/ScratchFolder.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/COSAID.h"

#include "AppKit/DocumentController.h"
#include "AppKit/MainMenu.h"
#include "Components/Components.h"
#include "OSA/OSA.h"
#include "Processes/LaunchServices.h"


using namespace palettetest;
using dictionarytest::RunMainLoopUntil;
namespace fs = std::filesystem;

namespace {

// Runs scripts as the Scripts menu would and checks the traces they leave. The tests call the
// program's invokeOSAScript or the menu controller's doEdit, then look at the shell's recorded
// alerts, its open documents and the script file. CompiledScript makes the files, and RunFile
// reads a stored property by running the file once more. A script from a file runs to its end
// inside the call, while one with an open document is only started, so its test then turns the
// main loop.
class ScriptsMenuTest : public PaletteTest {
protected:
    // A compiled script file in the scratch folder, written by the component.
    QUrl CompiledScript(const std::string& name, const QString& source)
    {
        const fs::path path = scratch / name;
        testsupport::WriteFileBytes(path, "");
        ComponentInstance component = OpenDefaultComponent(kOSAComponentType, FOUR_CHAR_CODE("ascr"));
        EXPECT_NE(component, nullptr);
        {
            // The inner block destroys the script before its component is closed.
            COSAID script(component);
            const QByteArray utf8 = source.toUtf8();
            CAEDesc text;
            AECreateDesc(typeUTF8Text, utf8.constData(), utf8.size(), &text);
            script.Compile(&text, kOSAModeNull);
            script.StoreFile(CFileSpec(QUrl::fromLocalFile(QString::fromStdString(path.string()))), kOSAModeNull);
        }
        CloseComponent(component);
        return QUrl::fromLocalFile(QString::fromStdString(path.string()));
    }
    // Loads and executes the file and returns its result as a number. Nothing is stored, so the
    // properties in the file stay as they were.
    static long RunFile(const QUrl& url)
    {
        ComponentInstance component = OpenDefaultComponent(kOSAComponentType, FOUR_CHAR_CODE("ascr"));
        long value = 0;
        {
            COSAID script(component);
            script.LoadFile(CFileSpec(url), kOSAModeNull);
            CAEDesc result;
            script.Execute(result, kOSAModeNull);
            value = result.GetLong();
        }
        CloseComponent(component);
        return value;
    }
};

TEST_F(ScriptsMenuTest, RunsFromTheFileAndStoresChangedPropertiesBack)
{
    const QUrl url = CompiledScript("hits.scpt", QStringLiteral("property hits : 0\nset hits to hits + 1\nreturn hits"));
    shell->application()->invokeOSAScript(url);
    shell->application()->invokeOSAScript(url);
    EXPECT_TRUE(shell->alerts().empty());
    // Each menu run adds 1 and stores it, so the file holds 2; this run adds the third.
    EXPECT_EQ(RunFile(url), 3);
}

TEST_F(ScriptsMenuTest, AnOpenScriptRunsAsItsDocumentOrIsBusy)
{
    ScriptDocument* document = NewScript(QStringLiteral("set total to 0\nrepeat with i from 1 to 3\n\tset total to total + i\nend repeat\nreturn 6 * 7\n"),
                                         QStringLiteral("open.applescript"), true);
    shell->application()->invokeOSAScript(document->fileURL());
    EXPECT_FALSE(document->isStopped());
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    EXPECT_TRUE(document->resultPaneText().contains(QStringLiteral("42"))) << document->resultPaneText().toStdString();

    document->setSourceString(QStringLiteral("set n to 0\nrepeat\n\tset n to n + 1\nend repeat\n"));
    document->doExecute(nullptr);
    // The endless loop keeps the document busy. Waiting for the running state makes sure the menu
    // call below comes during the run and not before it.
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->state() == kStateRunning; }));
    shell->application()->invokeOSAScript(document->fileURL());
    ASSERT_EQ(shell->alerts().size(), 1u);
    EXPECT_EQ(shell->alerts()[0].message, QStringLiteral("Script Is Busy"));
    EXPECT_EQ(shell->alerts()[0].informative,
              QStringLiteral("Cannot run the \u201Copen.applescript\u201D document because it is running, paused or recording."));
    EXPECT_EQ(shell->alerts()[0].buttons, QStringList({"Cancel"}));
    // The loop would never end by itself, so the test ends it.
    StopAndWait(document);
}

TEST_F(ScriptsMenuTest, AnErrorOffersToEditTheScriptAtTheFailingStatement)
{
    const QUrl url = CompiledScript("fails.scpt", QStringLiteral("set x to 1\nerror \"boom\" number 42\n"));
    // Cancel: nothing opens.
    shell->answerAlerts({AppKit::AlertSecondButtonReturn});
    // The answer given beforehand, the second button, is Cancel in the order tested below.
    shell->application()->invokeOSAScript(url);
    ASSERT_EQ(shell->alerts().size(), 1u);
    EXPECT_EQ(shell->alerts()[0].message, QStringLiteral("Script Error"));
    EXPECT_EQ(shell->alerts()[0].informative, QStringLiteral("boom"));
    EXPECT_EQ(shell->alerts()[0].buttons, QStringList({"Edit Script", "Cancel"}));
    EXPECT_EQ(shell->documents()->documentForURL(url), nullptr);

    // Edit Script: the script opens with the failing statement selected.
    shell->application()->invokeOSAScript(url);
    // Alerts add up over the calls, so the second run makes two, and the cancelled script further
    // down leaves it at two.
    ASSERT_EQ(shell->alerts().size(), 2u);
    auto* document = qobject_cast<ScriptDocumentBase*>(shell->documents()->documentForURL(url));
    ASSERT_NE(document, nullptr);
    int start = 0;
    int end = 0;
    document->selectedRange(start, end);
    // Trimmed, so that white space around the selected statement doesn't matter.
    EXPECT_EQ(document->sourceString().mid(start, end - start).trimmed(), QStringLiteral("error \"boom\" number 42"));

    // A cancelled script says nothing.
    const QUrl cancelled = CompiledScript("cancel.scpt", QStringLiteral("error number -128"));
    // -128 is the error number of a user's cancel, which counts as no error to report.
    shell->application()->invokeOSAScript(cancelled);
    EXPECT_EQ(shell->alerts().size(), 2u);
}

TEST_F(ScriptsMenuTest, EditOpensScriptsInTheProgramAndOtherFilesElsewhere)
{
    auto* controller = qobject_cast<TLScriptsMenuController*>(QVXScriptsMenuController::controller());
    ASSERT_NE(controller, nullptr);
    QList<QUrl> opened;
    // Takes the place of the system's opener, so a file sent elsewhere lands in this list. The
    // lambda refers to a local, so it is removed again before the test ends.
    Processes::SetSystemOpener([&](const QUrl& url) {
        opened << url;
        return OSStatus(noErr);
    });
    const fs::path text = scratch / "tidy.applescript";
    testsupport::WriteFileBytes(text, "return 1\n");
    const QUrl compiled = CompiledScript("compiled.scpt", QStringLiteral("return 2"));
    const fs::path notes = scratch / "notes.txt";
    testsupport::WriteFileBytes(notes, "just notes\n");
    // Two scripts, one as text and one compiled, and a file that is no script.
    for (const fs::path& path : {text, fs::path(compiled.toLocalFile().toStdString()), notes}) {
        AppKit::MenuItem item(QStringLiteral("item"), QStringLiteral("doEdit:"));
        item.setData(QVariantMap{{QStringLiteral("path"), QString::fromStdString(path.string())}});
        controller->doEdit(&item);
    }
    Processes::SetSystemOpener({});
    EXPECT_NE(shell->documents()->documentForURL(QUrl::fromLocalFile(QString::fromStdString(text.string()))), nullptr);
    EXPECT_NE(shell->documents()->documentForURL(compiled), nullptr);
    EXPECT_EQ(shell->documents()->documentForURL(QUrl::fromLocalFile(QString::fromStdString(notes.string()))), nullptr);
    // Exactly one of the three files went to the opener, so the two scripts weren't both opened
    // here and sent there.
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(ScriptsMenuTest, StopEndsARunawayScriptSilently)
{
    const QUrl url = CompiledScript("forever.scpt", QStringLiteral("set n to 0\nrepeat\n\tset n to n + 1\nend repeat\n"));
    // The progress panel's Stop, pressed once the run holds the main thread: the panel holds
    // back timers but lets queued calls through, so the press comes as one.
    std::atomic<bool> pressed = false;
    QPushButton* stop = ProgressController::sharedProgress()->interruptButton();
    // The press has to come from another thread, because invokeOSAScript holds this one until the
    // script ends. The queued call doesn't click there: it posts the click to the thread the
    // button lives in.
    std::thread presser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        pressed = true;
        QMetaObject::invokeMethod(stop, "click", Qt::QueuedConnection);
    });
    shell->application()->invokeOSAScript(url);
    // Joined before `pressed` and `presser` go out of scope; destroying a joinable thread ends the
    // program.
    presser.join();
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(shell->alerts().empty());
    // The next run is not stopped by the old request: it ends and stores its property.
    const QUrl next = CompiledScript("next.scpt", QStringLiteral("property hits : 0\nset hits to hits + 1\nreturn hits"));
    shell->application()->invokeOSAScript(next);
    EXPECT_TRUE(shell->alerts().empty());
    // The menu run stored 1, so this one returns 2; a run cut short before storing would have left
    // 0 and given 1.
    EXPECT_EQ(RunFile(next), 2);
}

}  // namespace
