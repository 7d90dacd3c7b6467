// Object references pasted and dropped into a script window's text, with TextPad running as
// its own process for the tell contexts and the references; files dropped on the text and the
// sheet that asks what to insert for them.
#include "PaletteFixture.h"

#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/XTLOSAScriptView.h"
#include "ScriptEditor/TLOSAScriptDropTask.h"
#include "ScriptEditor/TLOSAScriptTextView.h"

#include "languages/ApplicationModel.h"
#include "services/ObjectSpecifiers.h"
#include "support/ScratchFolder.h"

#include "../dictionary/TextPadProcess.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/COSAID.h"
#include "services/OSALock.h"

#include "AppKit/DocumentController.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/Sheets.h"
#include "AppleEvents/AEConstants.h"
#include "AppleEvents/AEFlatten.h"
#include "AppleEvents/AEObjects.h"
#include "CarbonCore/KeyModifiers.h"
#include "Foundation/UserDefaults.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <memory>

// Texts in failure messages as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace palettetest;
using dictionarytest::RunMainLoopUntil;
using dictionarytest::TextPadProcess;

namespace fs = std::filesystem;

namespace {

QByteArray Flatten(const AEDesc& desc)
{
    Size size = AESizeOfFlattenedDesc(&desc);
    QByteArray bytes(size, '\0');
    EXPECT_EQ(AEFlattenDesc(&desc, bytes.data(), size, &size), noErr);
    return bytes;
}

// A private pasteboard holding the flattened bytes as a reference, and a string beside them
// as the value browser writes it.
AppKit::Pasteboard* ReferenceBoard(const QByteArray& flat, const QString& string = QStringLiteral("plain text"))
{
    AppKit::Pasteboard* board = AppKit::Pasteboard::withUniqueName();
    board->declareTypes({TLOSAScriptTextViewObjectReferencePboardType, AppKit::StringPboardType});
    board->setData(flat, TLOSAScriptTextViewObjectReferencePboardType);
    board->setString(string, AppKit::StringPboardType);
    return board;
}

// A property of a TextPad document as the value browser writes it: rooted in the address of
// the application. The document is chosen by index, or by name when `name` is given.
void TextPadReference(CAEDesc& reference, DescType property = FOUR_CHAR_CODE("pnam"), const QString& name = {})
{
    const QByteArray bundle("org.traceleaf.TextPad");
    AEDesc application{typeNull, nullptr};
    AECreateDesc(typeApplicationBundleID, bundle.constData(), bundle.size(), &application);
    AEDesc selector{typeNull, nullptr};
    if (name.isEmpty()) {
        const SInt32 one = 1;
        AECreateDesc(typeSInt32, &one, sizeof one, &selector);
    } else {
        AECreateDesc(typeUnicodeText, name.utf16(), Size(name.size() * 2), &selector);
    }
    AEDesc document{typeNull, nullptr};
    ASSERT_EQ(CreateObjSpecifier(FOUR_CHAR_CODE("docu"), &application, name.isEmpty() ? formAbsolutePosition : formName,
                                 &selector, true, &document),
              noErr);
    const DescType code = property;
    AEDesc key{typeNull, nullptr};
    AECreateDesc(typeType, &code, sizeof code, &key);
    AEDesc result{typeNull, nullptr};
    ASSERT_EQ(CreateObjSpecifier(FOUR_CHAR_CODE("prop"), &document, formPropertyID, &key, true, &result), noErr);
    reference.Free();
    static_cast<AEDesc&>(reference) = result;
    CAEDesc root;
    ASSERT_TRUE(GetObjectSpecifierApplication(reference, root));
    ASSERT_EQ(root.GetType(), typeApplicationBundleID);
}

AppKit::Pasteboard* TextPadReferenceBoard(DescType property = FOUR_CHAR_CODE("pnam"), const QString& name = {})
{
    CAEDesc reference;
    TextPadReference(reference, property, name);
    return ReferenceBoard(Flatten(reference));
}

class ScriptDropTest : public PaletteTest {
protected:
    static void SetUpTestSuite()
    {
        PaletteTest::SetUpTestSuite();
    }

    void SetUp() override
    {
        PaletteTest::SetUp();
        gApplicationModel.ScanOSAComponents();
        auto& defaults = Foundation::UserDefaults::standardUserDefaults();
        defaults.removeObjectForKey(QStringLiteral("DefaultDropPathStyle"));
        defaults.removeObjectForKey(QStringLiteral("DefaultDropPathFallbackStyle"));
        defaults.setBool(QStringLiteral("PrefEditorPasteNestedObjectSpecifier"), true);
    }

    // A script in the program's script window; the caret where "‸" stands in `marked`.
    ScriptDocument* OpenDocument(const QString& source)
    {
        auto* document = new ScriptDocument;
        documents.append(document);
        shell->documents()->addDocument(document);
        document->makeWindowControllers();
        document->showWindows();
        document->setSourceString(source);
        return document;
    }

    TLOSAScriptTextView* OpenScript(const QString& marked)
    {
        QString source = marked;
        const qsizetype caret = source.indexOf(QChar(0x2038));
        source.remove(QChar(0x2038));
        TLOSAScriptTextView* editor = OpenDocument(source)->sourceView();
        editor->setSelectedRange({caret < 0 ? source.size() : caret, 0});
        return editor;
    }

    // What a drag from the pasteboard carries.
    static std::unique_ptr<QMimeData> DragData(const AppKit::Pasteboard* board)
    {
        return std::unique_ptr<QMimeData>(board->makeMimeData());
    }

    // Sends a drop of the MIME data at the character offset, as the window would; the data
    // goes with the drop, as a drag's does.
    static bool Drop(TLOSAScriptTextView* editor, std::unique_ptr<QMimeData> data, qsizetype offset)
    {
        QMimeData* mime = data.get();
        const QRectF visible = editor->visibleRect();
        const QRectF area = editor->rangeArea({offset, 0});
        const QPointF point(area.left() - visible.left() + editor->textContainerInset().x() + 1,
                            area.center().y() - visible.top());
        QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(editor->viewport(), &enter);
        QDragMoveEvent move(point.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(editor->viewport(), &move);
        QDropEvent drop(point, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(editor->viewport(), &drop);
        return drop.isAccepted();
    }
};

// --- Object references as script text ---------------------------------------------------------------------

TEST_F(ScriptDropTest, ReferenceTextsFitTheTellBlocksAroundTheInsertionPoint)
{
    TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    AppKit::Pasteboard* board = TextPadReferenceBoard();

    struct Case {
        const char* script;
        bool nested;
        const char* text;
        bool option = false;  // held while pasting: the other form
    };
    const Case cases[] = {
        // Nested, outside every tell block: the application line and a block per level.
        {"set x to 1\n‸", true,
         "tell application \"TextPad\"\n\ttell document 1\n\t\t[[select:name]]\n\tend tell\nend tell\n"},
        // Inside a block on the application: no application line.
        {"tell application \"TextPad\"\n\t‸\nend tell\n", true, "tell document 1\n\t[[select:name]]\nend tell\n"},
        // Inside blocks on the application and on the reference's document: only the property.
        {"tell application \"TextPad\"\n\ttell document 1\n\t\t‸\n\tend tell\nend tell\n", true, "[[select:name]]\n"},
        // Inside another document: the tell object does not contain the reference.
        {"tell application \"TextPad\"\n\ttell document 2\n\t\t‸\n\tend tell\nend tell\n", true,
         "tell application \"TextPad\"\n\ttell document 1\n\t\t[[select:name]]\n\tend tell\nend tell\n"},
        // Flat, inside the application's block: the reference without its application.
        {"tell application \"TextPad\"\n\t‸\nend tell\n", false, "name of document 1"},
        // Flat, outside: a block on the application around the selected reference.
        {"‸", false, "tell application \"TextPad\"\n\t[[select:name of document 1]]\nend tell\n"},
        // Option inverts the preference for this paste: nested set, flat written, and back.
        {"‸", true, "tell application \"TextPad\"\n\t[[select:name of document 1]]\nend tell\n", true},
        {"tell application \"TextPad\"\n\t‸\nend tell\n", false, "tell document 1\n\t[[select:name]]\nend tell\n", true},
    };
    for (const Case& c : cases) {
        Foundation::UserDefaults::standardUserDefaults().setBool(QStringLiteral("PrefEditorPasteNestedObjectSpecifier"),
                                                                 c.nested);
        TLOSAScriptTextView* editor = OpenScript(QString::fromUtf8(c.script));
        CarbonCore::SetKeyModifierSource([held = c.option] { return held ? UInt32(optionKey) : UInt32(0); });
        const QString text = editor->_objectReferencePboardToString(board, true);
        CarbonCore::SetKeyModifierSource({});
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.script << (c.option ? " with Option" : "");
    }
    board->releaseGlobally();
}

TEST_F(ScriptDropTest, AValueThatIsNoReferenceIsTextOnlyInTheFlatForm)
{
    CAEDesc number;
    const SInt32 value = 42;
    number.Set(typeSInt32, &value, sizeof value);
    AppKit::Pasteboard* board = ReferenceBoard(Flatten(number));
    for (bool nested : {false, true}) {
        Foundation::UserDefaults::standardUserDefaults().setBool(QStringLiteral("PrefEditorPasteNestedObjectSpecifier"),
                                                                 nested);
        TLOSAScriptTextView* editor = OpenScript(QStringLiteral("set x to ‸"));
        EXPECT_EQ(editor->_objectReferencePboardToString(board, true), nested ? QString() : QStringLiteral("42"));
    }
    board->releaseGlobally();
}

// Generated text fitted to the line at the insertion point: lines of their own after text on
// the line, with no empty line left where the line ends; a word after a blank; a single value
// set apart from the word before it where the statement is left open for it, and on a line of
// its own after a finished statement.
TEST_F(ScriptDropTest, AReferenceIsFittedToTheLineItGoesInto)
{
    QVXClipping property;
    property.appendTemplate(QStringLiteral("[[select:")).appendLiteral(QStringLiteral("name")).appendTemplate(QStringLiteral("]]\n"));
    QVXClipping block;
    block.appendTemplate(QStringLiteral("tell ")).appendLiteral(QStringLiteral("document 1"));
    block.appendTemplate(QStringLiteral("\n\t[[select:-- your code goes here]]\nend tell\n"));
    QVXClipping flat;
    flat.appendLiteral(QStringLiteral("name of document 1"));
    const struct {
        const char* script;
        const QVXClipping& clipping;
        const char* expected;
    } cases[] = {
        // At the end of a statement: the next line, indented as the statement, and no empty one.
        {"tell application \"TextPad\"\n\tget name of document 1‸\nend tell\n", property,
         "tell application \"TextPad\"\n\tget name of document 1\n\tname\nend tell\n"},
        {"tell application \"TextPad\"\n\tset x to 1‸\nend tell\n", block,
         "tell application \"TextPad\"\n\tset x to 1\n\ttell document 1\n\t\t-- your code goes here\n\tend tell\nend tell\n"},
        // On a line of its own, as it was written.
        {"tell application \"TextPad\"\n\t‸\nend tell\n", property, "tell application \"TextPad\"\n\tname\nend tell\n"},
        {"‸", property, "name\n"},
        // After a word left open for it.
        {"\tget ‸\n", property, "\tget name\n"},
        // Flat: a word of the line where the statement is left open for it, else a line below.
        {"\tget‸\n", flat, "\tget name of document 1\n"},
        {"\tset b to 2 &‸\n", flat, "\tset b to 2 & name of document 1\n"},
        {"\tset b to 2‸\n", flat, "\tset b to 2\n\tname of document 1\n"},
        {"set b to \"x\"‸", flat, "set b to \"x\"\nname of document 1"},
    };
    for (const auto& c : cases) {
        TLOSAScriptTextView* editor = OpenScript(QString::fromUtf8(c.script));
        editor->insertGeneratedText(c.clipping);
        EXPECT_EQ(editor->string(), QString::fromUtf8(c.expected)) << c.script;
    }
}

TEST_F(ScriptDropTest, PastingAReferenceInsertsNestedTellBlocksWithTheCodeSelectedInOneUndoStep)
{
    TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    CAEDesc reference;
    TextPadReference(reference);
    AppKit::Pasteboard* general = AppKit::Pasteboard::general();
    general->declareTypes({TLOSAScriptTextViewObjectReferencePboardType, AppKit::StringPboardType});
    general->setData(Flatten(reference), TLOSAScriptTextViewObjectReferencePboardType);
    general->setString(QStringLiteral("name of document 1"), AppKit::StringPboardType);

    TLOSAScriptTextView* editor = OpenScript(QStringLiteral("set x to 1\n‸"));
    editor->paste();
    const QString expected = QStringLiteral(
        "set x to 1\ntell application \"TextPad\"\n\ttell document 1\n\t\tname\n\tend tell\nend tell\n");
    EXPECT_EQ(editor->string(), expected);
    EXPECT_EQ(editor->selectedString(), QStringLiteral("name"));
    editor->undo();
    EXPECT_EQ(editor->string(), QStringLiteral("set x to 1\n"));

    // The paste key does the same.
    editor->setSelectedRange({editor->length(), 0});
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor->string(), expected);
}

// Where the statement at the insertion point is left open for a value, a reference that would
// be nested tell blocks is written flat, as one word of the statement; after a finished
// statement it goes below, in the tell blocks of that line.
TEST_F(ScriptDropTest, AReferenceFitsTheStatementItIsPastedInto)
{
    TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    Foundation::UserDefaults::standardUserDefaults().setBool(QStringLiteral("PrefEditorPasteNestedObjectSpecifier"), true);
    AppKit::Pasteboard* board = TextPadReferenceBoard();
    const struct {
        const char* script;
        const char* expected;
    } cases[] = {
        {"tell application \"TextPad\"\n\tset x to ‸\nend tell\n",
         "tell application \"TextPad\"\n\tset x to name of document 1\nend tell\n"},
        {"tell application \"TextPad\" to get name‸",
         "tell application \"TextPad\" to get name\ntell application \"TextPad\"\n\ttell document 1\n\t\tname\n\tend tell\nend tell\n"},
    };
    for (const auto& c : cases) {
        TLOSAScriptTextView* editor = OpenScript(QString::fromUtf8(c.script));
        editor->pasteReference(board);
        EXPECT_EQ(editor->string(), QString::fromUtf8(c.expected)) << c.script;
    }
    board->releaseGlobally();
}

TEST_F(ScriptDropTest, NamesInsideAReferenceAreNeverReadAsPlaceholders)
{
    TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    qputenv("TRACELEAF_DROP_SECRET", "leaked");
    AppKit::Pasteboard* board =
        TextPadReferenceBoard(FOUR_CHAR_CODE("ctxt"), QStringLiteral("[[TRACELEAF_DROP_SECRET]]"));
    for (bool nested : {true, false}) {
        Foundation::UserDefaults::standardUserDefaults().setBool(QStringLiteral("PrefEditorPasteNestedObjectSpecifier"),
                                                                 nested);
        TLOSAScriptTextView* editor = OpenScript(QStringLiteral("‸"));
        editor->pasteReference(board);
        EXPECT_TRUE(editor->string().contains(QStringLiteral("document \"[[TRACELEAF_DROP_SECRET]]\""))) << editor->string().toStdString();
        EXPECT_FALSE(editor->string().contains(QStringLiteral("leaked")));
    }
    board->releaseGlobally();
}

TEST_F(ScriptDropTest, BadReferenceDataGivesNoTextAndPasteFallsBackToTheString)
{
    TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    CAEDesc reference;
    TextPadReference(reference);
    const QByteArray flat = Flatten(reference);

    // A list nested deeper than the unflattening allows, written by hand.
    QByteArray deep;
    {
        auto be32 = [](quint32 v) {
            QByteArray b(4, '\0');
            for (int i = 0; i < 4; ++i)
                b[i] = char(v >> (24 - 8 * i));
            return b;
        };
        QByteArray data = QByteArray("\xAElst", 4) + be32(0);
        for (int i = 0; i < kAEMaximumNestingDepth + 4; ++i)
            data = QByteArray("\xAElst", 4) + be32(1) + QByteArray("****list") + be32(quint32(data.size())) + data;
        deep = QByteArray("AEfl") + be32(1) + QByteArray("list") + be32(quint32(data.size())) + data;
    }
    TLOSAScriptTextView* editor = OpenScript(QStringLiteral("‸"));
    for (const QByteArray& bytes : {flat.left(flat.size() - 3), QByteArray("AEfl"), deep, QByteArray()}) {
        AppKit::Pasteboard* board = ReferenceBoard(bytes);
        EXPECT_TRUE(editor->_objectReferencePboardToString(board, true).isNull());
        board->releaseGlobally();
    }

    AppKit::Pasteboard* general = AppKit::Pasteboard::general();
    general->declareTypes({TLOSAScriptTextViewObjectReferencePboardType, AppKit::StringPboardType});
    general->setData(flat.left(20), TLOSAScriptTextViewObjectReferencePboardType);
    general->setString(QStringLiteral("plain text"), AppKit::StringPboardType);
    editor->paste();
    EXPECT_EQ(editor->string(), QStringLiteral("plain text"));
}

// A text becomes a literal on one line that compiles and reads back as the same text, whatever
// it holds; any other value is written as the component writes it.
TEST_F(ScriptDropTest, DescriptorsAreInsertedAsSourceText)
{
    const QString texts[] = {
        QStringLiteral("hello\nworld\n"), QStringLiteral("a\rb\r\nc"), QStringLiteral("tab\there"),
        QStringLiteral("\"quoted\" and \\backslashed\\"), QString::fromUtf8("caf\u00E9 \u65E5\u672C \U0001F600"),
    };
    for (const QString& value : texts) {
        SCOPED_TRACE(value.toStdString());
        TLOSAScriptTextView* editor = OpenScript(QStringLiteral("return ‸"));
        CAEDesc text;
        text.SetString(value);
        editor->insertAEDesc(text, true);
        EXPECT_FALSE(editor->string().contains(QLatin1Char('\n')) || editor->string().contains(QLatin1Char('\r')));
        const SOSAThreadLocker locker;
        COSAID script(editor->scriptModel()->osaComponent());
        CAEDesc source;
        source.SetString(editor->string());
        ASSERT_NO_THROW(script.Compile(&source, kOSAModeNull)) << editor->string().toStdString();
        QString readBack;
        try {
            CAEDesc result;
            script.Execute(result, kOSAModeNull);
            result.GetString(readBack);
        } catch (long status) {
            ADD_FAILURE() << "the literal does not run: " << status;
        }
        EXPECT_EQ(readBack, value);
    }

    CAEDesc list;
    list.MakeList();
    CAEDesc item;
    item.SetString(QStringLiteral("one"));
    list.AppendItem(item);
    item.SetString(QStringLiteral("two"));
    list.AppendItem(item);
    TLOSAScriptTextView* editor = OpenScript(QStringLiteral("set x to ‸"));
    editor->insertAEDesc(list, true);
    EXPECT_EQ(editor->string(), QStringLiteral("set x to {\"one\", \"two\"}"));
    EXPECT_EQ(editor->selectedString(), QStringLiteral("{\"one\", \"two\"}"));
}

// --- Drops ----------------------------------------------------------------------------------------------------

TEST_F(ScriptDropTest, DroppingAReferenceReplacesASelectionAroundTheDropPointOrInsertsThere)
{
    TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    Foundation::UserDefaults::standardUserDefaults().setBool(QStringLiteral("PrefEditorPasteNestedObjectSpecifier"),
                                                             false);
    AppKit::Pasteboard* board = TextPadReferenceBoard();
    const QString script = QStringLiteral("tell application \"TextPad\"\n\tget 1\n\tget 2\nend tell\n");

    // Into the selection: the selection is replaced.
    TLOSAScriptTextView* editor = OpenScript(script);
    const qsizetype one = script.indexOf(QStringLiteral("1"));
    editor->setSelectedRange({one, 1});
    EXPECT_TRUE(Drop(editor, DragData(board), one));
    EXPECT_EQ(editor->string(), QString(script).replace(one, 1, QStringLiteral("name of document 1")));
    EXPECT_EQ(editor->lastActionName(), QStringLiteral("Drop Object Reference"));
    EXPECT_EQ(editor->dropLocation(), -1);

    // Outside it: inserted at the drop point, set apart from the word after it; the selected
    // text stays.
    editor = OpenScript(script);
    const qsizetype two = script.indexOf(QStringLiteral("2"));
    editor->setSelectedRange({one, 1});
    EXPECT_TRUE(Drop(editor, DragData(board), two));
    EXPECT_EQ(editor->string(), QString(script).insert(two, QStringLiteral("name of document 1 ")));
    board->releaseGlobally();
}

// A reference dropped away from the caret is written for the place it lands: the statement and
// the tell blocks there, not those around the caret.
TEST_F(ScriptDropTest, ADroppedReferenceIsWrittenForThePlaceItLands)
{
    TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    AppKit::Pasteboard* board = TextPadReferenceBoard();
    const struct {
        const char* script;  // the caret where "‸" stands
        const char* dropAfter;
        const char* expected;
    } cases[] = {
        // Into a statement left open for a value, with the caret on an empty line outside it.
        {"tell application \"TextPad\"\n\tset x to \nend tell\n‸", "set x to ",
         "tell application \"TextPad\"\n\tset x to name of document 1\nend tell\n"},
        // Outside every tell, with the caret inside the blocks that already name the document.
        {"tell application \"TextPad\"\n\ttell document 1\n\t\t‸\n\tend tell\nend tell\n", "end tell\nend tell\n",
         "tell application \"TextPad\"\n\ttell document 1\n\t\t\n\tend tell\nend tell\n"
         "tell application \"TextPad\"\n\ttell document 1\n\t\tname\n\tend tell\nend tell\n"},
    };
    for (const auto& c : cases) {
        TLOSAScriptTextView* editor = OpenScript(QString::fromUtf8(c.script));
        const QString text = editor->string();
        const QString after = QString::fromUtf8(c.dropAfter);
        EXPECT_TRUE(Drop(editor, DragData(board), text.indexOf(after) + after.size())) << c.script;
        EXPECT_EQ(editor->string(), QString::fromUtf8(c.expected)) << c.script;
    }
    board->releaseGlobally();
}

TEST_F(ScriptDropTest, DroppingADictionaryWrapsTheSelectionAroundTheDropPointInATellBlock)
{
    TextPadProcess textPad;  // installs the application bundle
    const QString application =
        QString::fromStdString((fs::path(std::getenv("TRACELEAF_PLATFORM_ROOT")) / "Applications" / "TextPad.app").string());
    AppKit::Pasteboard* board = AppKit::Pasteboard::withUniqueName();
    board->declareTypes({QStringLiteral("kDictionaryPboardType"), AppKit::FilenamesPboardType});
    board->setData(QByteArray("1"), QStringLiteral("kDictionaryPboardType"));
    board->setPropertyList(QVariantList{application}, AppKit::FilenamesPboardType);

    TLOSAScriptTextView* editor = OpenScript(QStringLiteral("get name\n"));
    editor->setSelectedRange({0, 8});
    EXPECT_TRUE(Drop(editor, DragData(board), 4));
    EXPECT_EQ(editor->string(), QStringLiteral("tell application \"TextPad\"\n\tget name\nend tell\n"));
    EXPECT_EQ(editor->lastActionName(), QStringLiteral("Drop Application"));
    editor->undo();
    EXPECT_EQ(editor->string(), QStringLiteral("get name\n"));
    board->releaseGlobally();
}

TEST_F(ScriptDropTest, ARunningScriptRefusesDrops)
{
    const QString loop = QStringLiteral("set n to 0\nrepeat\n\tset n to n + 1\nend repeat\n");
    ScriptDocument* document = OpenDocument(loop);
    // Flat: a number would be inserted as "42" if the drop went ahead.
    Foundation::UserDefaults::standardUserDefaults().setBool(QStringLiteral("PrefEditorPasteNestedObjectSpecifier"),
                                                             false);
    CAEDesc number;
    const SInt32 value = 42;
    number.Set(typeSInt32, &value, sizeof value);
    AppKit::Pasteboard* board = ReferenceBoard(Flatten(number));
    document->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return !document->isStopped(); }));
    TLOSAScriptTextView* editor = document->sourceView();
    EXPECT_FALSE(Drop(editor, DragData(board), 0));
    EXPECT_EQ(editor->string(), document->sourceString());
    EXPECT_FALSE(editor->string().contains(QStringLiteral("42")));
    StopAndWait(document);
    board->releaseGlobally();
}

TEST_F(ScriptDropTest, AFileDraggedBelowTheLastLineBreakDropsAfterIt)
{
    TLOSAScriptTextView* editor = OpenScript(QStringLiteral("set x to 1\n"));
    editor->resize(400, 300);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp"))});
    const QRectF last = editor->rangeArea({9, 1});
    const QPointF below(last.left() - editor->visibleRect().left() + editor->textContainerInset().x(),
                        last.bottom() - editor->visibleRect().top() + 40);
    QDragEnterEvent enter(below.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor->viewport(), &enter);
    QDragMoveEvent move(below.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(editor->dropLocation(), editor->length());
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(editor->viewport(), &leave);
    EXPECT_EQ(editor->dropLocation(), -1);
}

// A string of its own beside the files (not their URLs or paths) makes a text drag.
TEST_F(ScriptDropTest, FilesWithAStringOfTheirOwnBesideThemAreNoFileDrop)
{
    TLOSAScriptTextView* editor = OpenScript(QStringLiteral("set x to ‸"));
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp"))});
    mime->setText(QStringLiteral("\"/tmp\""));
    Drop(editor, std::move(mime), editor->length());
    QCoreApplication::processEvents();
    EXPECT_EQ(AppKit::AttachedSheet(editor->window()), nullptr);
}

// A link with its title dragged from anywhere but a dictionary window's page (another
// program's, here none at all) is refused: neither its URL nor its title goes in.
TEST_F(ScriptDropTest, ALinkFromOutsideADictionaryPageIsRefused)
{
    TLOSAScriptTextView* editor = OpenScript(QStringLiteral("set x to ‸"));
    AppKit::Pasteboard* board = AppKit::Pasteboard::withUniqueName();
    board->declareTypes({AppKit::WebURLsWithTitlesPboardType, AppKit::StringPboardType});
    board->setPropertyList(QVariantList{QVariantList{QStringLiteral("commandref:open")}, QVariantList{QStringLiteral("open")}},
                           AppKit::WebURLsWithTitlesPboardType);
    board->setString(QStringLiteral("open"), AppKit::StringPboardType);
    std::unique_ptr<QMimeData> mime = DragData(board);
    EXPECT_TRUE(mime->hasFormat(QStringLiteral("text/x-moz-url")));
    EXPECT_FALSE(Drop(editor, std::move(mime), editor->length()));
    EXPECT_EQ(editor->string(), QStringLiteral("set x to "));
    board->releaseGlobally();
}

TEST_F(ScriptDropTest, NothingRunsWhileTheTellContextOfAPasteOrDropIsWorkedOut)
{
    TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    const fs::path marker = scratch / "touched";
    const QString script = QStringLiteral("tell application (do shell script \"touch %1; echo TextPad\")\n\t‸\nend tell\n")
                               .arg(QString::fromStdString(marker.string()));
    AppKit::Pasteboard* board = TextPadReferenceBoard();
    TLOSAScriptTextView* editor = OpenScript(script);
    editor->pasteReference(board);
    Drop(editor, DragData(board), editor->selectedRange().location);
    CAEDesc application, object;
    editor->tellContextApplication(application, object);
    EXPECT_FALSE(fs::exists(marker));
    board->releaseGlobally();
}

// --- The drop sheet --------------------------------------------------------------------------------------------

class DropSheetTest : public ScriptDropTest {
protected:
    void SetUp() override
    {
        ScriptDropTest::SetUp();
        files = scratch / "files";
        fs::create_directories(files);
        Write("notes.txt", "line one\nline \"two\"\n");
        Write("picture.png", "\x89PNG\r\n\x1a\n");
        Write("other.png", "\x89PNG\r\n\x1a\n");
        TextPadProcess textPad;  // installs the application bundle
        application = fs::path(std::getenv("TRACELEAF_PLATFORM_ROOT")) / "Applications" / "TextPad.app";
    }

    void Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(files / name, std::ios::binary) << bytes;
    }

    QString Path(const std::string& name) const { return QString::fromStdString((files / name).string()); }

    // The task of a drop of `paths`, its sheet up.
    std::shared_ptr<TLOSAScriptDropTask> ShowSheet(TLOSAScriptTextView* editor, const QStringList& paths, int location = -1)
    {
        auto task = std::make_shared<TLOSAScriptDropTask>(editor, paths,
                                                          location < 0 ? int(editor->selectedRange().location) : location);
        task->performDrop(editor);
        return task;
    }

    static QList<int> Enabled(const TLOSAScriptDropTask& task)
    {
        QList<int> tags;
        for (int tag = 0; tag <= 8; ++tag)
            if (task.isChoiceEnabled(tag))
                tags.append(tag);
        return tags;
    }

    // Chooses and ends the sheet with OK.
    static void Choose(TLOSAScriptDropTask& task, int tag)
    {
        task.selectChoice(tag);
        task.doOK(nullptr);
        QCoreApplication::processEvents();
    }

    fs::path files;
    fs::path application;
};

TEST_F(DropSheetTest, TheChoicesOfferedAndTheFirstChoiceFollowTheDroppedFiles)
{
    const QString app = QString::fromStdString(application.string());
    struct Case {
        const char* what;
        QStringList paths;
        bool openHandler;
        QList<int> enabled;
        int initial;
        const char* ok;
    };
    const Case cases[] = {
        {"one application", {app}, false, {1, 2, 3, 4, 5, 7, 8}, 1, "Paste"},
        {"one application, open handler", {app}, true, {0, 1, 2, 3, 4, 5, 7, 8}, 1, "Paste"},
        {"a text file (a script)", {Path("notes.txt")}, false, {2, 3, 4, 5, 6, 8}, 6, "Paste"},
        {"two files", {Path("notes.txt"), Path("picture.png")}, false, {2, 3, 4, 5, 8}, 2, "Paste"},
        {"two files, open handler", {Path("notes.txt"), Path("picture.png")}, true, {0, 2, 3, 4, 5, 8}, 0, "Run"},
    };
    for (const Case& c : cases) {
        ScriptDocument* document = OpenDocument(c.openHandler ? QStringLiteral("on open x\n\treturn x\nend open\n")
                                                           : QStringLiteral("set x to 1\n"));
        ASSERT_TRUE(document->isStopped());
        ASSERT_TRUE(document->sourceView()->scriptModel()->compileScriptSource());
        auto task = ShowSheet(document->sourceView(), c.paths);
        ASSERT_TRUE(task->isShown()) << c.what;
        EXPECT_EQ(Enabled(*task), c.enabled) << c.what;
        EXPECT_EQ(task->selectedChoice(), c.initial) << c.what;
        EXPECT_EQ(task->okTitle(), QString::fromUtf8(c.ok)) << c.what;
        task->doCancel(nullptr);
        QCoreApplication::processEvents();
    }
}

TEST_F(DropSheetTest, PathStylesAreRememberedAndInsertedAsValues)
{
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    const QString notes = Path("notes.txt");
    const QString picture = Path("picture.png");

    // Two POSIX paths: a list of two strings; both defaults remember the style.
    TLOSAScriptTextView* editor = OpenScript(QStringLiteral("set x to ‸"));
    auto task = ShowSheet(editor, {notes, picture});
    EXPECT_EQ(task->selectedChoice(), 2);
    Choose(*task, 3);
    EXPECT_EQ(editor->string(), QStringLiteral("set x to {\"%1\", \"%2\"}").arg(notes, picture));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("DefaultDropPathStyle")), 3);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("DefaultDropPathFallbackStyle")), 3);

    // The next drop of one file starts on that style; one path is one string literal.
    editor = OpenScript(QStringLiteral("set x to ‸"));
    task = ShowSheet(editor, {picture});
    EXPECT_EQ(task->selectedChoice(), 3);
    Choose(*task, 3);
    EXPECT_EQ(editor->string(), QStringLiteral("set x to \"%1\"").arg(picture));

    // The source of a text script is its text as one literal; only the first default changes.
    editor = OpenScript(QStringLiteral("set x to ‸"));
    task = ShowSheet(editor, {notes});
    EXPECT_EQ(task->selectedChoice(), 3);
    Choose(*task, 6);
    EXPECT_EQ(editor->string(), QStringLiteral("set x to \"line one\\nline \\\"two\\\"\\n\""));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("DefaultDropPathStyle")), 6);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("DefaultDropPathFallbackStyle")), 3);

    // An item that is not a script (a folder) starts on the fallback style.
    fs::create_directories(files / "folder");
    editor = OpenScript(QStringLiteral("set x to ‸"));
    task = ShowSheet(editor, {Path("folder")});
    EXPECT_FALSE(task->isChoiceEnabled(6));
    EXPECT_EQ(task->selectedChoice(), 3);

    // Cancel inserts nothing and changes no default.
    task->selectChoice(8);
    task->doCancel(nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->string(), QStringLiteral("set x to "));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("DefaultDropPathFallbackStyle")), 3);

    // Names.
    editor = OpenScript(QStringLiteral("set x to ‸"));
    Choose(*ShowSheet(editor, {notes, picture}), 8);
    EXPECT_EQ(editor->string(), QStringLiteral("set x to {\"notes.txt\", \"picture.png\"}"));
}

TEST_F(DropSheetTest, ATellBlockForADroppedApplicationTakesInTheLineAtTheDropPoint)
{
    TLOSAScriptTextView* editor = OpenScript(QStringLiteral("set x to 1\n\tget name\nset y to 2\n"));
    const qsizetype middle = editor->string().indexOf(QStringLiteral("name"));
    editor->setSelectedRange({0, 3});
    Choose(*ShowSheet(editor, {QString::fromStdString(application.string())}, int(middle)), 1);
    EXPECT_EQ(editor->string(), QStringLiteral("set x to 1\n\ttell application \"TextPad\"\n\t\tget name\n\tend tell\nset y to 2\n"));
}

// An application whose name would end the string literal and run a shell command: dropped as
// an application (its bundle name) or as a file for a tell block (its file name), the name
// stays one literal that names it.
TEST_F(DropSheetTest, AHostileApplicationNameStaysInsideItsLiteral)
{
    const std::string hostile = "Evil\" & (do shell script \"touch pwned\") & \"\\";
    const fs::path bundle = application.parent_path() / (hostile + ".app");
    fs::copy(application, bundle, fs::copy_options::recursive);
    {
        std::ifstream in(bundle / "Contents/Info.plist");
        std::string plist((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string name = "<string>TextPad</string>\n\t<key>CFBundlePackageType";
        const std::string escaped = QString::fromStdString(hostile).toHtmlEscaped().toStdString();
        plist.replace(plist.find(name), std::string("<string>TextPad</string>").size(), "<string>" + escaped + "</string>");
        std::ofstream(bundle / "Contents/Info.plist", std::ios::trunc) << plist;
    }
    const QString literal = QStringLiteral("\"Evil\\\" & (do shell script \\\"touch pwned\\\") & \\\"\\\\\"");

    AppKit::Pasteboard* board = AppKit::Pasteboard::withUniqueName();
    board->declareTypes({QStringLiteral("kDictionaryPboardType"), AppKit::FilenamesPboardType});
    board->setData(QByteArray("1"), QStringLiteral("kDictionaryPboardType"));
    board->setPropertyList(QVariantList{QString::fromStdString(bundle.string())}, AppKit::FilenamesPboardType);
    TLOSAScriptTextView* dropped = OpenScript(QStringLiteral("get name\n"));
    dropped->setSelectedRange({0, 8});
    EXPECT_TRUE(Drop(dropped, DragData(board), 4));
    EXPECT_TRUE(dropped->string().startsWith(QStringLiteral("tell application ") + literal + QStringLiteral("\n\tget name\nend tell\n")))
        << dropped->string().toStdString();
    board->releaseGlobally();

    TLOSAScriptTextView* told = OpenScript(QStringLiteral("get name\n"));
    Choose(*ShowSheet(told, {QString::fromStdString(bundle.string())}, 0), 1);
    EXPECT_EQ(told->string(), QStringLiteral("tell application ") + literal + QStringLiteral("\n\tget name\nend tell\n"));
}

TEST_F(DropSheetTest, RunningTheOpenHandlerHandsItTheDroppedFiles)
{
    ScriptDocument* document = OpenDocument(QStringLiteral("on open x\n\treturn (count of x) as text\nend open\n"));
    ASSERT_TRUE(document->sourceView()->scriptModel()->compileScriptSource());
    auto task = ShowSheet(document->sourceView(), {Path("notes.txt"), Path("picture.png")});
    ASSERT_EQ(task->selectedChoice(), 0);
    EXPECT_EQ(task->okTitle(), QStringLiteral("Run"));
    Choose(*task, 0);
    // The run stops at its start, for the user to step through the handler.
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->state() == kStatePaused || document->isStopped(); }));
    if (document->state() == kStatePaused)
        document->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    EXPECT_EQ(document->scriptModel()->resultText(), QStringLiteral("\"2\""));
    // The files went to the handler, not into the text.
    EXPECT_FALSE(document->sourceString().contains(QStringLiteral("notes.txt")));
}

TEST_F(DropSheetTest, FilesThatVanishInsertNothing)
{
    TLOSAScriptTextView* editor = OpenScript(QStringLiteral("set x to ‸"));
    // The first file cannot be read: no sheet.
    auto none = ShowSheet(editor, {Path("missing.txt")});
    EXPECT_FALSE(none->isShown());
    // A file gone between the drop and the choice.
    auto task = ShowSheet(editor, {Path("picture.png"), Path("other.png")});
    ASSERT_TRUE(task->isShown());
    fs::remove(files / "other.png");
    Choose(*task, 2);
    EXPECT_EQ(editor->string(), QStringLiteral("set x to "));
}

// A drag of files opens the sheet, also with the text a file manager puts beside them on this
// desktop (their URLs, a line each).
TEST_F(DropSheetTest, DroppingFilesOnTheTextOpensTheSheetOnceTheDragIsOver)
{
    TLOSAScriptTextView* editor = OpenScript(QStringLiteral("set x to ‸"));
    auto mime = std::make_unique<QMimeData>();
    const QList<QUrl> urls{QUrl::fromLocalFile(Path("notes.txt")), QUrl::fromLocalFile(Path("picture.png"))};
    mime->setUrls(urls);
    mime->setText(urls[0].toString() + QStringLiteral("\r\n") + urls[1].toString() + QStringLiteral("\r\n"));
    EXPECT_TRUE(Drop(editor, std::move(mime), editor->length()));
    ASSERT_TRUE(RunMainLoopUntil([&] { return AppKit::AttachedSheet(editor->window()) != nullptr; }));
    QDialog* sheet = AppKit::AttachedSheet(editor->window());
    auto* options = sheet->findChild<QButtonGroup*>();
    ASSERT_NE(options, nullptr);
    options->button(3)->click();
    sheet->findChild<QPushButton*>(QStringLiteral("mOKButton"))->click();
    ASSERT_TRUE(RunMainLoopUntil([&] { return AppKit::AttachedSheet(editor->window()) == nullptr; }));
    EXPECT_EQ(editor->string(), QStringLiteral("set x to {\"%1\", \"%2\"}").arg(Path("notes.txt"), Path("picture.png")));
}

}  // namespace
