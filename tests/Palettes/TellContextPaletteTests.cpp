// The Tell Context palette over a real script window: the insertion point inside a tell block
// of TextPad running as its own process, bursts of moves, leaving the block, moving between
// blocks of one application, a target that does not run, pasting (also while the application
// does not run), updating every row, and the editor resigning.
#include "PaletteFixture.h"

#include "Palettes/Palettes.h"
#include "Palettes/TellContextPaletteController.h"
#include "Palettes/WindowsPaletteController.h"

#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/XTLOSAScriptView.h"
#include "ScriptEditor/TLOSAScriptTextView.h"

#include "explorer/ExplorerView.h"
#include "languages/ApplicationModel.h"
#include "services/OSALock.h"

#include "../dictionary/TextPadProcess.h"

#include "MacToolboxLib/Applications.h"
#include "QVXInspectors/QVXInspector.h"
#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/COSAID.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/KeyModifiers.h"
#include "Foundation/UserDefaults.h"
#include "Components/Components.h"
#include "OSA/OSA.h"

#include "AppKit/DocumentController.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace palettetest;
using dictionarytest::RunMainLoopUntil;
using dictionarytest::TextPadProcess;

namespace {

const QString kScript = QStringLiteral(
    "tell application \"TextPad\"\n"          // line 0
    "\tget name of window 1\n"                 // line 1
    "\ttell document 1\n"                      // line 2
    "\t\tget paragraph 1\n"                    // line 3
    "\tend tell\n"                             // line 4
    "end tell\n"                               // line 5
    "set x to 1\n");                           // line 6

class TellContextPaletteTest : public PaletteTest {
protected:
    void SetUp() override
    {
        PaletteTest::SetUp();
        gApplicationModel.ScanOSAComponents();
        QVXInspectorWindow* inspector = ProgramInspector();
        inspector->show();
        palette = TellContextPaletteController::inspector();
        ASSERT_NE(palette, nullptr);
        palette->view();
    }

    // A script document in the program's own script window, its editor focused.
    TLOSAScriptTextView* OpenScript(const QString& source)
    {
        auto* document = new ScriptDocument;
        documents.append(document);
        shell->documents()->addDocument(document);
        document->makeWindowControllers();
        document->showWindows();
        document->setSourceString(source);
        TLOSAScriptTextView* editor = document->sourceView();
        QWidget* window = editor->window();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        editor->setFocus(Qt::OtherFocusReason);
        RunMainLoopUntil([&] { return static_cast<QObject*>(palette->currentEditor()) == editor; });
        return editor;
    }

    // Puts the insertion point on `line` and waits for the palette's update.
    void MoveTo(TLOSAScriptTextView* editor, int line, int index = 2)
    {
        const int before = palette->completedUpdates();
        editor->setCursorPosition(line, index);
        ASSERT_TRUE(RunMainLoopUntil([&] { return palette->completedUpdates() > before && !palette->hasScheduledUpdate(); }));
    }

    // The value column of the row `title` under `row`, empty while there is no such row.
    static QString RowValue(CBrowserAbstractItem* row, const QString& title)
    {
        SOSAThreadLocker scripting;
        ItemLock lock(row->GetMutex());
        for (CBrowserAbstractItem* child : row->CBrowserAbstractItem::GetSubItems()) {
            if (QString::fromStdU16String(child->GetTitle()) != title)
                continue;
            TCLString text;
            bool isError = false;
            child->GetDescription(text, isError);
            return QString::fromStdU16String(text);
        }
        return QString();
    }

    QString ObjectText() const { return palette->objectSpec()->text(); }
    bool ButtonsEnabled() const
    {
        return palette->openDictionaryButton()->isEnabled() && palette->updateButton()->isEnabled();
    }

    TellContextPaletteController* palette = nullptr;
};

TEST_F(TellContextPaletteTest, FollowsTheInsertionPointThroughTellBlocksOfARunningApplication)
{
    TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    TLOSAScriptTextView* editor = OpenScript(kScript);
    ASSERT_EQ(static_cast<QObject*>(palette->currentEditor()), static_cast<QObject*>(editor));

    ASSERT_NO_FATAL_FAILURE(MoveTo(editor, 1));
    EXPECT_EQ(palette->applicationName()->toolTip(), QStringLiteral("TextPad"));
    EXPECT_FALSE(palette->applicationIcon()->pixmap().isNull());
    EXPECT_TRUE(ObjectText().isEmpty()) << ObjectText().toStdString();
    EXPECT_TRUE(ButtonsEnabled());
    CBrowserAbstractItem* root = palette->explorer()->rootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->IsExpanded());

    // Into the inner block of the same application: the root is pointed at the told object.
    ASSERT_NO_FATAL_FAILURE(MoveTo(editor, 3));
    EXPECT_TRUE(ObjectText().contains(QStringLiteral("document 1"))) << ObjectText().toStdString();
    EXPECT_EQ(palette->explorer()->rootItem(), root);
    EXPECT_EQ(palette->applicationName()->toolTip(), QStringLiteral("TextPad"));

    // A burst of moves gives one update, a moment after the last.
    const int before = palette->completedUpdates();
    for (int i = 0; i < 50; ++i)
        editor->setCursorPosition(1 + i % 3, 1 + i % 2);
    ASSERT_TRUE(RunMainLoopUntil([&] { return palette->completedUpdates() > before && !palette->hasScheduledUpdate(); }));
    EXPECT_EQ(palette->completedUpdates(), before + 1);

    // Outside every tell block.
    ASSERT_NO_FATAL_FAILURE(MoveTo(editor, 6));
    EXPECT_EQ(ObjectText(), TellContextPaletteController::noTellBlockText());
    EXPECT_EQ(palette->explorer()->rootItem(), nullptr);
    EXPECT_TRUE(palette->applicationName()->text().isEmpty());
    EXPECT_FALSE(palette->openDictionaryButton()->isEnabled());
    EXPECT_FALSE(palette->updateButton()->isEnabled());
    EXPECT_FALSE(palette->pasteButton()->isEnabled());
}

TEST_F(TellContextPaletteTest, ATargetThatDoesNotRunIsNeverLaunched)
{
    TextPadProcess textPad;  // installed, not started
    TLOSAScriptTextView* editor = OpenScript(kScript);
    ASSERT_NO_FATAL_FAILURE(MoveTo(editor, 1));
    ASSERT_NO_FATAL_FAILURE(MoveTo(editor, 3));
    // Give the explorer's fetches time to go wherever they would go.
    QTest::qWait(500);
    EXPECT_FALSE(IsApplicationRunning(textPad.Application()));
}

TEST_F(TellContextPaletteTest, PastesTheSelectedRowsReferenceOrATellBlock)
{
    TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    TLOSAScriptTextView* editor = OpenScript(kScript);
    ASSERT_NO_FATAL_FAILURE(MoveTo(editor, 1));
    ExplorerView* explorer = palette->explorer();
    ASSERT_NE(explorer->rootItem(), nullptr);
    EXPECT_FALSE(palette->pasteButton()->isEnabled()) << "no row is selected";

    // No row selected: a tell block for the application.
    ScriptDocumentBase* document = qobject_cast<ScriptDocumentBase*>(documents.last());
    editor->setCursorPosition(7, 0);
    palette->doPaste(nullptr);
    EXPECT_TRUE(document->sourceString().endsWith(QStringLiteral("tell application \"TextPad\"\n\t\nend tell\n")))
        << document->sourceString().toStdString();

    // A selected row: its reference as script text for the tell blocks around the insertion
    // point. Inside the application's block the application is left out; the reference's
    // placeholder is selected.
    Foundation::UserDefaults::standardUserDefaults().setBool(QStringLiteral("PrefEditorPasteNestedObjectSpecifier"), true);
    ASSERT_NO_FATAL_FAILURE(MoveTo(editor, 1, 1));
    ASSERT_TRUE(RunMainLoopUntil([&] { return explorer->model()->rowCount() > 0; }));
    QModelIndex nameRow;
    for (int row = 0; row < explorer->model()->rowCount() && !nameRow.isValid(); ++row)
        if (explorer->model()->index(row, 0).data().toString() == QStringLiteral("name"))
            nameRow = explorer->model()->index(row, 0);
    ASSERT_TRUE(nameRow.isValid());
    explorer->setCurrentIndex(nameRow);
    EXPECT_TRUE(palette->pasteButton()->isEnabled());
    const QString before = document->sourceString();
    palette->doPaste(nullptr);
    EXPECT_EQ(document->sourceString(), QString(before).insert(before.indexOf(QLatin1Char('\t')) + 1, QStringLiteral("name\n")));
    EXPECT_EQ(editor->selectedString(), QStringLiteral("name"));

    // The editor resigning keeps what the palette shows and disables Paste.
    documents.last()->resultDrawerPart().stackView()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(RunMainLoopUntil([&] { return palette->currentEditor() == nullptr; }));
    RunMainLoopUntil([&] { return !palette->hasScheduledUpdate(); });
    EXPECT_NE(explorer->rootItem(), nullptr);
    EXPECT_FALSE(palette->pasteButton()->isEnabled());

    // Option: a new script, outside every tell block, so the block on the application comes
    // with it (Option also asks for the other form, which reads the same for a property of
    // the application).
    const qsizetype scriptsBefore = shell->documents()->documents().size();
    CarbonCore::SetKeyModifierSource([] { return UInt32(optionKey); });
    palette->doPaste(nullptr);
    CarbonCore::SetKeyModifierSource({});
    ASSERT_EQ(shell->documents()->documents().size(), scriptsBefore + 1);
    auto* created = qobject_cast<ScriptDocumentBase*>(shell->documents()->documents().last());
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->sourceString(), QStringLiteral("tell application \"TextPad\"\n\tname\nend tell\n"));
    EXPECT_EQ(document->sourceString().size(), before.size() + 5) << "the front script is left alone";
}

// The script window beside the inspector with both palettes, as the user sees it; on a real X
// server (TRACELEAF_SCREENSHOTS set) the screen is written to script-window-with-palettes.png.
// Compiles and runs `source` in a component of its own; the result as a number.
long RunScript(const QByteArray& source)
{
    ComponentInstance component = OpenDefaultComponent(kOSAComponentType, FOUR_CHAR_CODE("ascr"));
    long number = -1;
    {
        COSAID script(component);
        CAEDesc text;
        AECreateDesc(typeUTF8Text, source.constData(), source.size(), &text);
        script.Compile(&text, kOSAModeNull);
        CAEDesc result;
        script.Execute(result, kOSAModeNull);
        number = result.GetLong();
    }
    CloseComponent(component);
    return number;
}

// Paste and Update, pressed as the user presses them: with the told application not running,
// Paste still writes the selected row's reference at the insertion point, as a word of its own
// beside the text before it; once the application runs, Update fetches every row again, not
// only the selected one.
TEST_F(TellContextPaletteTest, PasteNeedsNoRunningApplicationAndUpdateFetchesEveryRow)
{
    Foundation::UserDefaults::standardUserDefaults().setBool(QStringLiteral("PrefEditorPasteNestedObjectSpecifier"), false);
    TextPadProcess textPad;  // installed, not started
    TLOSAScriptTextView* editor = OpenScript(QStringLiteral(
        "tell application \"TextPad\"\n"
        "\ttell document 1\n"
        "\t\tget\n"
        "\tend tell\n"
        "end tell\n"));
    ScriptDocumentBase* document = qobject_cast<ScriptDocumentBase*>(documents.last());
    ASSERT_NO_FATAL_FAILURE(MoveTo(editor, 2, 5));
    ExplorerView* explorer = palette->explorer();
    ASSERT_NE(explorer->rootItem(), nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return explorer->model()->rowCount() > 0; }));
    auto rowNamed = [&](const QString& title) {
        for (int row = 0; row < explorer->model()->rowCount(); ++row)
            if (explorer->model()->index(row, 0).data().toString() == title)
                return explorer->model()->index(row, 0);
        return QModelIndex();
    };
    ASSERT_TRUE(rowNamed(QStringLiteral("name")).isValid());
    explorer->setCurrentIndex(rowNamed(QStringLiteral("name")));
    ASSERT_TRUE(palette->pasteButton()->isEnabled());
    editor->setCursorPosition(2, 5);
    QTest::mouseClick(palette->pasteButton(), Qt::LeftButton);
    EXPECT_EQ(document->sourceString().section(QLatin1Char('\n'), 2, 2), QStringLiteral("\t\tget name of document 1"))
        << document->sourceString().toStdString();
    EXPECT_FALSE(IsApplicationRunning(textPad.Application()));

    // The application starts with a document: Update, with the name row still selected, fetches
    // the other rows too.
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    ASSERT_EQ(RunScript("tell application \"TextPad\"\n"
                        "make new document with properties {name:\"Notes\", text:\"alpha\"}\n"
                        "count documents\n"
                        "end tell"),
              1);
    explorer->setCurrentIndex(rowNamed(QStringLiteral("name")));
    QTest::mouseClick(palette->updateButton(), Qt::LeftButton);
    CBrowserAbstractItem* root = explorer->rootItem();
    ASSERT_NE(root, nullptr);
    QString text;
    EXPECT_TRUE(RunMainLoopUntil([&] {
        text = RowValue(root, QStringLiteral("text"));
        return text == QLatin1String("\"alpha\"");
    })) << text.toStdString();
}

TEST_F(TellContextPaletteTest, TheScriptWindowBesideBothPalettes)
{
    TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    // A document for the tell block to name, so the palette shows its values.
    ASSERT_EQ(RunScript("tell application \"TextPad\"\n"
              "make new document with properties {name:\"Notes\", text:\"alpha\" & linefeed & \"beta\"}\n"
              "count documents\n"
              "end tell"),
              1);
    TLOSAScriptTextView* editor = OpenScript(kScript);
    ASSERT_NO_FATAL_FAILURE(MoveTo(editor, 3));
    CBrowserAbstractItem* root = palette->explorer()->rootItem();
    ASSERT_NE(root, nullptr);
    // The told object is written `of application "TextPad"`; its rows still reach the
    // running document.
    QString name;
    ASSERT_TRUE(RunMainLoopUntil([&] {
        name = RowValue(root, QStringLiteral("name"));
        return !name.isEmpty() && name != QLatin1String("-");
    }));
    EXPECT_EQ(name, QStringLiteral("\"Notes\""));
    auto* windows = WindowsPaletteController::inspector();
    ASSERT_NE(windows, nullptr);
    QWidget* window = editor->window();
    EXPECT_TRUE(windows->windowsView()->windows().contains(qobject_cast<WindowsPaletteWindow*>(window)));

    if (const char* folder = std::getenv("TRACELEAF_SCREENSHOTS")) {
        window->setGeometry(20, 40, 820, 620);
        QVXInspectorWindow* inspector = ProgramInspector();
        inspector->setGeometry(860, 40, 360, 700);
        inspector->raise();
        // Let the explorer's rows arrive and both windows draw.
        QTest::qWait(1500);
        QDir().mkpath(QString::fromUtf8(folder));
        QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        const QPixmap shot = screen->grabWindow(0);
        EXPECT_FALSE(shot.isNull());
        shot.save(QString::fromUtf8(folder) + QStringLiteral("/script-window-with-palettes.png"));
    }
}

// A tell whose header would change something in the target: the palette never lets that event
// leave, and shows the context around that tell.
TEST_F(TellContextPaletteTest, AHeaderThatWouldChangeTheTargetSendsNothingThatChangesIt)
{
    TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    const auto countDocuments = [] { return RunScript("tell application \"TextPad\" to count documents"); };
    const long before = countDocuments();
    TLOSAScriptTextView* editor = OpenScript(QStringLiteral(
        "tell application \"TextPad\"\n"
        "\ttell (make new document)\n"
        "\t\tget name\n"
        "\tend tell\n"
        "end tell\n"));
    ASSERT_NO_FATAL_FAILURE(MoveTo(editor, 2));
    QTest::qWait(300);
    EXPECT_EQ(countDocuments(), before);
    // The refused tell is left out: the application's own context.
    EXPECT_EQ(palette->applicationName()->toolTip(), QStringLiteral("TextPad"));
    EXPECT_TRUE(ObjectText().isEmpty()) << ObjectText().toStdString();
}

}  // namespace
