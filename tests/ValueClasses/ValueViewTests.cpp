// The value view over real values of the AppleScript component: the form chosen for each
// value and mode (checked by page, placard and type line), pretty printing, pictures and
// files, saved state, the commands' validation, and the result pane.

#include "BrowserTestSupport.h"

#include "ResultView.h"
#include "ValueView.h"

#include "languages/COSAComponent.h"
#include "services/OSALock.h"
#include "services/ScriptingTypeNames.h"
#include "support/ScratchFolder.h"

#include "AppKit/MainMenu.h"
#include "CarbonCore/MacErrors.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/PropertyList.h"
#include "Processes/LaunchServices.h"
#include "Files/Folders.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

#include <filesystem>

using namespace browsertest;
namespace fs = std::filesystem;

namespace {

// Puts descriptors and script ids into a ValueView and reads back the page, text, placard, type
// line, picture or path it shows. The helpers at the top produce picture and document bytes, both
// sound and broken, and Bytes wraps them in a descriptor under a chosen type code. Each test gets
// a fresh view from the ValueViews fixture; descriptors go in through Show, script ids through
// setOSAIDValue while the scripting lock is held. Values are locals of the tests, so many tests
// clear the view before such a value goes away. The last test puts a ResultView in a window beside
// a text field, with a PaneDocument as its model.
QByteArray PngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A one-page PDF document whose page is twice as tall as it is wide.
QByteArray PdfBytes()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QSizeF(100, 200), QPageSize::Point));
    QPainter painter(&writer);
    // The rectangle is in the writer's device units, not in points; it only gives the page some
    // content.
    painter.fillRect(QRect(0, 0, 50, 50), Qt::blue);
    // Ending the painter makes the writer complete the document, so this has to come before the
    // bytes are returned.
    painter.end();
    return bytes;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit with the reflected polynomial. The
// register starts with all bits set and is inverted at the end, so empty input gives 0.
quint32 Crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // Without the cast a byte such as 0x89 could be sign-extended to 0xFFFFFF89 where char is
        // signed, and would disturb the upper bits of the register.
        crc ^= quint8(byte);
        // The term 0u - (crc & 1u) is a mask: all ones when the low bit is set, so the polynomial
        // is mixed in, and zero otherwise, which leaves a plain shift.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header claims a picture of side x side pixels, with no picture data.
QByteArray HugePngHeader(quint32 side)
{
    // PNG stores its numbers with the high byte first: 13 becomes 00 00 00 0D. The explicit length
    // keeps the zero bytes.
    auto be32 = [](quint32 v) {
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    // The length 5 is needed because the literal contains zero bytes; without it the array would
    // end at the first of them.
    QByteArray chunk = "IHDR" + be32(side) + be32(side) + QByteArray("\x08\x02\x00\x00\x00", 5);
    // The length field counts only the chunk's data, 4 + 4 + 5 = 13 bytes, while the checksum
    // covers the type name as well, 17 bytes. With a correct checksum the header is well formed,
    // and only the size it claims is out of bounds.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + be32(13) + chunk + be32(Crc32(chunk));
}

// Puts the bytes under the given type without checking that they fit it. Tests use this for broken
// pictures and for a 'null' descriptor that has data.
CAEDesc Bytes(DescType type, const QByteArray& bytes)
{
    CAEDesc desc;
    desc.Set(type, bytes.constData(), Size(bytes.size()));
    return desc;
}

class ValueViews : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        // Type names as the program words them (installed at its start-up).
        InstallScriptingTypeNames();
        valueView = std::make_unique<ValueView>();
        valueView->resize(520, 300);
    }
    void TearDown() override
    {
        // The view goes before the base fixture is torn down, the reverse of the order in SetUp.
        valueView.reset();
        BrowserTest::TearDown();
    }
    // Shows a descriptor the test keeps alive.
    void Show(const CAEDesc& value, int mode = ValueView::kBestView)
    {
        // The mode is set before the value, so the new value is shown in the wanted form from the
        // start.
        valueView->setDesiredView(mode);
        valueView->setAEDescValue(value, GetAppleScriptComponent());
    }

    std::unique_ptr<ValueView> valueView;
};

TEST_F(ValueViews, FormOfEachValueInEachMode)
{
    struct Case {
        const char* source;
        int mode;
        const char* page;
        const char* shown;  // placard text, or text the text page must contain
        const char* type;   // what the type line must contain
    };
    // Several sources appear once per mode, since the mode decides the form: \"abc\" is shown bare
    // in mode 0 and as a quoted literal in mode 1, and a list moves from the outline to the text
    // page.
    const Case cases[] = {
        {"missing value", 0, "placard", "Missing Value", ""},
        {"missing value", 1, "text", "missing value", ""},
        {"\"abc\"", 0, "text", "abc", "text"},
        {"\"abc\"", 1, "text", "\"abc\"", "text"},
        // An empty text has no data bytes, yet it is a value, not the empty placard.
        {"\"\"", 0, "text", "", "text"},
        {"\"\"", 1, "text", "\"\"", "text"},
        {"{1, 2, 3}", 0, "browser", "", "list of 3 items"},
        {"{1}", 0, "browser", "", "list of 1 item"},
        {"{}", 0, "browser", "", "list of 0 items"},
        {"{1, 2, 3}", 1, "text", "1, ", "list of 3 items"},
        {"{1, 2, 3}", 2, "text", "3", "list of 3 items"},
        {"{a:1, b:\"x\"}", 0, "browser", "", "record"},
        {"42", 0, "text", "42", "integer"},
        {"42", 2, "text", "42", "integer"},
        {"3.5", 1, "text", "3.5", "real"},
    };
    for (const Case& c : cases) {
        // Failed expectations do not stop the loop, so the trace names the source and mode each
        // one belongs to.
        SCOPED_TRACE(std::string(c.source) + " in mode " + std::to_string(c.mode));
        const CAEDesc value = Evaluate(QString::fromLatin1(c.source));
        Show(value, c.mode);
        EXPECT_EQ(valueView->currentPage(), QString::fromLatin1(c.page));
        if (QLatin1String(c.page) == QLatin1String("placard")) {
            EXPECT_EQ(valueView->placardText(), QString::fromLatin1(c.shown));
        } else if (QLatin1String(c.page) == QLatin1String("text")) {
            // An empty `shown` is contained in any text, so the row for the empty text in mode 0
            // rests on its page and type line.
            EXPECT_TRUE(valueView->displayedText().contains(QString::fromLatin1(c.shown)))
                << valueView->displayedText().toStdString();
        }
        EXPECT_TRUE(valueView->typeLineText().contains(QString::fromLatin1(c.type)))
            << valueView->typeLineText().toStdString();
        // The value is a local of this loop pass, so the view lets go of it before it is
        // destroyed.
        valueView->clear();
    }

    // No value at all, and a 'null' descriptor with data: the empty placard.
    Show(CAEDesc());
    EXPECT_EQ(valueView->currentPage(), "placard");
    EXPECT_EQ(valueView->placardText(), "No value");
    // Three bytes of data under typeNull: the type decides here, not the length. The empty text in
    // the table is the opposite case, with no data but still a value.
    const CAEDesc nullWithData = Bytes(typeNull, "xyz");
    Show(nullWithData);
    EXPECT_EQ(valueView->placardText(), "No value");
}

TEST_F(ValueViews, PrettyPrintingOnlyForListsAndRecords)
{
    // The nested list makes the text break both after the opening bracket and after the separator.
    const CAEDesc list = Evaluate("{1, {2, 3}}");
    Show(list, ValueView::kSourceView);
    EXPECT_TRUE(valueView->prettyPrintCheckBox()->isEnabled());
    // Nothing has switched pretty printing on at this point, so this also relies on it being on in
    // a new view.
    EXPECT_TRUE(valueView->displayedText().contains("{\r\t1, \r\t{")) << valueView->displayedText().toStdString();
    valueView->setPrettyPrint(false);
    EXPECT_EQ(valueView->displayedText(), "{1, {2, 3}}");
    valueView->setPrettyPrint(true);
    EXPECT_TRUE(valueView->displayedText().contains("\r\t"));

    // A value pretty printing does not apply to: the text stays, the box is off.
    const CAEDesc number = Evaluate("7");
    Show(number, ValueView::kSourceView);
    // Pretty printing was switched on again above, so it is the kind of value, not the setting,
    // that leaves the text alone and disables the box.
    EXPECT_EQ(valueView->displayedText(), "7");
    EXPECT_FALSE(valueView->prettyPrintCheckBox()->isEnabled());
    EXPECT_FALSE(valueView->canPrettyPrint());
}

// A list nested deeper than the component writes in full is shown in every mode, its
// innermost levels left out, never refused.
TEST_F(ValueViews, ADeeplyNestedListShowsInEveryMode)
{
    SOSAThreadLocker scripting;
    COSAID deep(GetAppleScriptComponent().GetComponent());
    // Each round wraps x in one more list, so the 1 ends up inside 150 of them.
    CAEDesc text = Text(QStringLiteral("set x to 1\nrepeat 150 times\nset x to {x}\nend repeat\nx"));
    COSAID script(GetAppleScriptComponent().GetComponent());
    script.Compile(&text, kOSAModeNull);
    script.Execute(deep, kOSAModeNull);
    for (int mode : {ValueView::kBestView, ValueView::kSourceView, ValueView::kAEPrintView}) {
        SCOPED_TRACE(mode);
        valueView->setDesiredView(mode);
        valueView->setOSAIDValue(deep, false);
        EXPECT_NE(valueView->currentPage(), QStringLiteral("placard")) << valueView->placardText().toStdString();
        // The outer levels, then an ellipsis where the component stops writing.
        QString shown = valueView->displayedText();
        // Pretty printing may put line ends and tabs between the brackets. With all white space
        // removed, the nesting reads as a plain run of brackets in either layout.
        shown.remove(QRegularExpression(QStringLiteral("\\s")));
        EXPECT_TRUE(shown.startsWith(QStringLiteral("{{{{{"))) << shown.left(200).toStdString();
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.left(200).toStdString();
        valueView->clear();
    }
}

TEST_F(ValueViews, SecondListKeepsTheRootRowAndItsExpansion)
{
    const CAEDesc first = Evaluate("{{1, 2}, 3}");
    Show(first);
    ASSERT_EQ(valueView->currentPage(), "browser");
    // Kept to compare addresses: the same pointer after the second list means the row was reused
    // and only its value changed.
    CBrowserAbstractItem* root = valueView->browserView()->rootItem();
    ASSERT_NE(root, nullptr);
    // Same shape as the first list with other numbers, so the row can stay while its contents
    // differ.
    const CAEDesc second = Evaluate("{{1, 5}, 4}");
    Show(second);
    EXPECT_EQ(valueView->browserView()->rootItem(), root);
    // A record after a script object replaces the root row.
    SOSAThreadLocker scripting;
    COSAID script(GetAppleScriptComponent().GetComponent());
    // The source returns S, so executing it yields the script object itself rather than a list or
    // record.
    CAEDesc source = Text("script S\n\tproperty p : 1\nend script\nreturn S");
    script.Compile(&source, kOSAModeNull);
    COSAID result(GetAppleScriptComponent().GetComponent());
    script.Execute(result, kOSAModeNull);
    valueView->setOSAIDValue(result, false);
    EXPECT_EQ(valueView->currentPage(), "browser");
    EXPECT_NE(valueView->browserView()->rootItem(), root);
    valueView->clear();
}

TEST_F(ValueViews, ScriptValuesBestSourceAndRunOnly)
{
    SOSAThreadLocker scripting;
    const ComponentInstance ci = GetAppleScriptComponent().GetComponent();
    COSAID script(ci);
    // Two different ids come out of this source: `script` is the compiled script as a whole, and
    // `object` is the Counter script object that running it returns.
    CAEDesc source = Text("script Counter\n\tproperty total : 3\nend script\nreturn Counter");
    script.Compile(&source, kOSAModeNull);
    COSAID object(ci);
    script.Execute(object, kOSAModeNull);

    valueView->setOSAIDValue(object, false);
    EXPECT_EQ(valueView->currentPage(), "browser");
    // Changing the mode is enough to show the held value in its new form; it is not set again.
    valueView->setDesiredView(ValueView::kSourceView);
    EXPECT_EQ(valueView->currentPage(), "text");
    // The view is still in source mode, so the compiled script appears as its full text.
    valueView->setOSAIDValue(script, false);
    EXPECT_EQ(valueView->currentPage(), "text");
    EXPECT_TRUE(valueView->displayedText().contains("property total")) << valueView->displayedText().toStdString();

    // Stored without its source and loaded again: no source to show.
    CAEDesc stored;
    script.Store(stored, false);
    COSAID runOnly(ci);
    runOnly.Load(&stored, kOSAModeNull);
    valueView->setOSAIDValue(runOnly, false);
    // Source mode is still on and there is no source to write. Best mode, set below, can list the
    // same script in the outline, so only the source form is lost.
    EXPECT_EQ(valueView->currentPage(), "placard");
    EXPECT_EQ(valueView->placardText(), "Run-only script: no source");
    valueView->setDesiredView(ValueView::kBestView);
    EXPECT_EQ(valueView->currentPage(), "browser");

    // A script value that is the missing value, best form.
    valueView->setDesiredView(ValueView::kBestView);
    CAEDesc missingSource = Text("missing value");
    COSAID missing(ci);
    missing.Compile(&missingSource, kOSAModeNull);
    COSAID missingValue(ci);
    missing.Execute(missingValue, kOSAModeNull);
    // The missing value arrives here as a script id, not as a descriptor as in the table test, and
    // has to end at the same placard.
    valueView->setOSAIDValue(missingValue, false);
    EXPECT_EQ(valueView->placardText(), "Missing Value");
    valueView->clear();
}

TEST_F(ValueViews, PicturesDecodeWithinLimitsElseShowAsText)
{
    // Width and height differ, so a swap of the two would be noticed.
    const CAEDesc png = Bytes(FOUR_CHAR_CODE("PNG "), PngBytes(3, 2));
    Show(png);
    EXPECT_EQ(valueView->currentPage(), "picture");
    EXPECT_EQ(valueView->displayedPicture().size(), QSize(3, 2));
    valueView->clear();

#ifdef TRACELEAF_HAVE_PDF_RENDERER
    // The first page of a PDF document, drawn by the PDF plug-in to fit 2000 pixels.
    const CAEDesc pdf = Bytes(FOUR_CHAR_CODE("PDF "), PdfBytes());
    Show(pdf);
    EXPECT_EQ(valueView->currentPage(), "picture");
    // The page measures 100 by 200 points. Scaling its longer side to 2000 is a factor of 10,
    // which makes the shorter side 1000.
    EXPECT_EQ(valueView->displayedPicture().size(), QSize(1000, 2000));
    valueView->clear();
#endif

    // Each entry fails in its own way: text under a picture type, a JPEG cut off after three
    // bytes, a PNG header claiming 200000 x 200000 (40 billion) pixels, zero bytes, a PDF
    // signature with nothing behind it, and no bytes at all.
    const struct {
        DescType type;
        QByteArray bytes;
    } broken[] = {{FOUR_CHAR_CODE("PNG "), "not a picture at all"},
                  {FOUR_CHAR_CODE("JPEG"), QByteArray("\xFF\xD8\xFF", 3)},
                  {FOUR_CHAR_CODE("PNG "), HugePngHeader(200000)},
                  {FOUR_CHAR_CODE("PICT"), QByteArray(64, '\0')},
                  {FOUR_CHAR_CODE("PDF "), "%PDF-1.4 and nothing of a document"},
                  {FOUR_CHAR_CODE("pdf "), QByteArray()},
                  {FOUR_CHAR_CODE("TIFF"), QByteArray()}};
    for (const auto& value : broken) {
        const CAEDesc desc = Bytes(value.type, value.bytes);
        Show(desc);
        // Only the picture page is ruled out; which other page appears is left open.
        EXPECT_NE(valueView->currentPage(), "picture");
        valueView->clear();
    }
}

TEST_F(ValueViews, FilePanelPathsInThreeFormats)
{
    const QString folder = QDir::home().filePath("Value Folder");
    // The folder has to exist before the next statement, because an AppleScript alias can only be
    // made to an item that is there.
    QDir().mkpath(folder);
    const CAEDesc alias = Evaluate(QStringLiteral("POSIX file \"%1\" as alias").arg(folder));
    Show(alias);
    ASSERT_EQ(valueView->currentPage(), "filespec");
    valueView->setPathFormat(ValueView::kPOSIXPath);
    // The POSIX path of a folder ends with a slash, which `folder` itself lacks.
    EXPECT_EQ(valueView->displayedPath(), folder + "/");
    valueView->setPathFormat(ValueView::kHFSPath);
    // Only the end is compared, since an HFS path begins with a volume name that differs between
    // machines.
    EXPECT_TRUE(valueView->displayedPath().endsWith("Value Folder:")) << valueView->displayedPath().toStdString();

    // The folder goes away while shown: the path says so in every format; nothing breaks.
    QDir(folder).removeRecursively();
    // No new value is set after the folder is removed; the changes of format alone have to bring
    // out that the reference no longer resolves.
    for (int format : {1, 2, 0}) {
        valueView->setPathFormat(format);
        EXPECT_EQ(valueView->displayedPath(), "invalid file reference");
    }
    valueView->clear();
}

TEST_F(ValueViews, ModeStateAndSavedState)
{
    const CAEDesc list = Evaluate("{1, 2}");
    Show(list);
    valueView->setDesiredView(ValueView::kAEPrintView);
    valueView->setWrapLines(false);
    valueView->setShowSpaces(true);
    valueView->setPathFormat(ValueView::kPOSIXPath);
    valueView->setPrettyPrint(false);
    const QVariantMap state = valueView->saveState();

    // The second view never gets a value, so the state has to be restorable without one.
    ValueView other;
    other.restoreState(&state);
    EXPECT_EQ(other.desiredView(), ValueView::kAEPrintView);
    EXPECT_TRUE(other.modeButton(ValueView::kAEPrintView)->isChecked());
    EXPECT_FALSE(other.prettyPrint());
    EXPECT_FALSE(other.wrapLines());
    EXPECT_TRUE(other.showSpaces());
    EXPECT_EQ(other.pathFormat(), ValueView::kPOSIXPath);
    // Entries of the wrong type change nothing.
    const QVariantMap wrong{{"desiredView", "two"}, {"prettyPrint", QVariantList{}}, {"fsPathView", 9}};
    other.restoreState(&wrong);
    EXPECT_EQ(other.desiredView(), ValueView::kAEPrintView);
    EXPECT_FALSE(other.prettyPrint());

    // Exactly one mode item is on; the line-number item is off and disabled.
    QMenu* menu = valueView->actionMenu();
    // Validation is what sets the check marks, so it has to run before they are counted.
    AppKit::MainMenu::validateMenu(menu);
    int on = 0;
    for (QAction* action : menu->actions()) {
        auto* item = qobject_cast<AppKit::MenuItem*>(action);
        // The mode items are recognised by their action names, which begin with doShow and end
        // with View:. The test on the ending keeps out others such as doShowDefinition:.
        if (item && item->action().startsWith("doShow") && item->action().endsWith("View:") && item->isChecked())
            ++on;
    }
    EXPECT_EQ(on, 1);
    AppKit::MenuItem lineNumbers("Line Numbers", "doToggleShowLineNumbers:", {});
    EXPECT_FALSE(valueView->validateMenuItem(lineNumbers));
    EXPECT_FALSE(lineNumbers.isChecked());

    // A formatting notice while a placard is shown leaves it.
    valueView->clear();
    // The notification is handled before the call returns, as the page is checked straight away
    // with no event processing in between.
    Foundation::NotificationCenter::defaultCenter().postNotificationName("kPrefAppleScriptFormattingChanged", nullptr);
    EXPECT_EQ(valueView->currentPage(), "placard");
}

TEST_F(ValueViews, OpenAndShowDefinitionTitles)
{
    // An application that claims web addresses.
    const fs::path applications = fs::path(Files::PlatformRoot()) / "Applications";
    const fs::path contents = applications / "Web Opener.app" / "Contents";
    fs::create_directories(contents / "MacOS");
    // CFBundleExecutable has to match the name of the file written into MacOS below, and the URL
    // types make the bundle a candidate for http and https addresses.
    Foundation::WritePropertyListFile(
        QString::fromStdString((contents / "Info.plist").string()),
        QVariantMap{{"CFBundleExecutable", "Web Opener"},
                    {"CFBundleIdentifier", "org.example.WebOpener"},
                    {"CFBundleURLTypes", QVariantList{QVariantMap{{"CFBundleURLSchemes", QStringList{"http", "https"}}}}}});
    testsupport::WriteFileBytes(contents / "MacOS" / "Web Opener", "#!/bin/sh\nexit 0\n");
    // The program file needs the execute permission, which writing its bytes does not grant.
    fs::permissions(contents / "MacOS" / "Web Opener", fs::perms::owner_all);

    AppKit::MenuItem open("Open", "doOpenExternally:", {});
    const CAEDesc url = Text("https://example.org/page");
    Show(url);
    EXPECT_TRUE(valueView->validateMenuItem(open));
    // Validating does more than enable the item: it also rewrites the title to name the
    // application that would open the address.
    EXPECT_EQ(open.text(), "Open In Web Opener");
    // The same address as a run's result (a script value) is offered too.
    const ComponentInstance ci = GetAppleScriptComponent().GetComponent();
    COSAID result(ci);
    {
        // The lock covers only the making and showing of the result. `result` is declared outside
        // the block because the view still shows it when the item is validated afterwards.
        SOSAThreadLocker scripting;
        COSAID script(ci);
        CAEDesc source = Text("return \"https://example.org/page\"");
        script.Compile(&source, kOSAModeNull);
        script.Execute(result, kOSAModeNull);
        valueView->setOSAIDValue(result, false);
    }
    EXPECT_TRUE(valueView->validateMenuItem(open));
    EXPECT_EQ(open.text(), "Open In Web Opener");
    // Its best form is the text itself, not the quoted literal.
    EXPECT_EQ(valueView->currentPage(), "text");
    // trimmed() tolerates a line end around the text; quotes would still make the comparison fail.
    EXPECT_EQ(valueView->displayedText().trimmed(), "https://example.org/page");
    valueView->clear();

    // The first entry has no scheme; the other two have schemes that are not web addresses.
    const struct {
        const char* text;
    } refused[] = {{"not a url"}, {"file:///bin/sh"}, {"javascript:alert(1)"}};
    for (const auto& value : refused) {
        const CAEDesc text = Text(QString::fromLatin1(value.text));
        Show(text);
        EXPECT_FALSE(valueView->validateMenuItem(open)) << value.text;
        // The same menu item was titled Open In Web Opener above, so a refusal has to put the
        // plain title back.
        EXPECT_EQ(open.text(), "Open");
        // The count runs on through the test, so each refusal is measured against the count just
        // before it.
        const int beeps = Beeps();
        // Called directly, past the menu's validation: the command has to refuse the value by
        // itself.
        valueView->doOpenExternally(nullptr);
        EXPECT_EQ(Beeps(), beeps + 1) << "nothing is opened";
    }
    // Removes the bundle again so that it is not left as a candidate for web addresses.
    fs::remove_all(applications / "Web Opener.app");

    AppKit::MenuItem definition("Show Definition", "doShowDefinition:", {});
    const CAEDesc number = Evaluate("5");
    Show(number);
    EXPECT_TRUE(valueView->validateMenuItem(definition));
    EXPECT_TRUE(definition.text().contains("integer")) << definition.text().toStdString();
    valueView->clear();
    // With no value there is no type to define, so the item is disabled.
    EXPECT_FALSE(valueView->validateMenuItem(definition));
}

// --- The result pane ------------------------------------------------------------------------------------

struct PaneDocument : QObject, ValueViewDocument {
    QObject* ownerController() override { return this; }
    QWidget* scriptTextView() override { return text; }
    void doShowResultInViewer(QObject*) override { ++viewerRequests; }
    // Created by the test with the window as its parent, so the window deletes it.
    QLineEdit* text = nullptr;
    int viewerRequests = 0;
};

TEST_F(ValueViews, ResultPaneStripFocusAndViewerItem)
{
    // Declared before the window and so destroyed after it: the pane never outlives the model it
    // points to.
    PaneDocument document;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    document.text = new QLineEdit(&window);
    layout->addWidget(document.text);
    auto* pane = new ResultView(&window);
    layout->addWidget(pane);
    pane->setModel(&document);
    window.resize(500, 400);
    window.show();
    window.activateWindow();
    // The focus check below only means something in an active window, so the test stops here if
    // the window does not become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    EXPECT_EQ(pane->currentPage(), "placard");
    EXPECT_EQ(pane->placardText(), "No result");
    EXPECT_EQ(pane->focusPolicy(), Qt::NoFocus);

    pane->resize(500, 300);
    EXPECT_TRUE(pane->stripShown());
    // The limit is derived from the pane itself: with tabsYPos() at 60, a height of 119 would be
    // one pixel short of twice that and hide the strip.
    pane->resize(500, pane->tabsYPos() * 2 - 1);
    EXPECT_FALSE(pane->stripShown()) << "too short for both: the value takes the pane";
    pane->resize(500, 300);
    EXPECT_TRUE(pane->stripShown());

    // A placard cannot take the focus: it goes back to the script's text.
    pane->makeKeyView();
    EXPECT_TRUE(document.text->hasFocus());

    QAction* viewerItem = nullptr;
    for (QAction* action : pane->actionMenu()->actions())
        if (auto* item = qobject_cast<AppKit::MenuItem*>(action); item && item->action() == "doShowResultInViewer:")
            viewerItem = action;
    ASSERT_NE(viewerItem, nullptr);
    EXPECT_EQ(viewerItem->text(), "Show Result in Viewer");
    // Triggers the item as a user would, so the count also proves that the command travels from
    // the pane's menu to the document.
    viewerItem->trigger();
    EXPECT_EQ(document.viewerRequests, 1);
}

}  // namespace
