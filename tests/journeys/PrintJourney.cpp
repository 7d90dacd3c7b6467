// Printing from File ▸ Print…, the print panel filled in with the keys to save a PDF file: the
// file holds the script as text (words a PDF reader finds, no pictures of pages), with the
// title, the page numbers and every line. A long job shows its progress panel, the program
// answers a script while the pages go out, and Cancel stops the job and leaves no file.
#include "DesktopJourney.h"

#include "support/ScratchFolder.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

using journey::Accessible;
using journey::DesktopJourney;
using journey::WindowID;

class Printing : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }
    // Opens the script through the panel; its window as the screen reader sees it.
    Accessible Open(const fs::path& path, WindowID* windowID)
    {
        const WindowID untitled = user.WaitForWindow("Untitled");
        EXPECT_NE(untitled, 0u);
        const std::string name = path.filename().string();
        *windowID = OpenThroughPanel(untitled, path.string(), QRegularExpression::escape(QString::fromStdString(name)).toStdString());
        EXPECT_NE(*windowID, 0u);
        Accessible window;
        EXPECT_TRUE(Eventually([&] { return (window = reader.Window(QString::fromStdString(name))).valid(); }));
        return window;
    }
    // File ▸ Print…, then in the print panel: the PDF file's path typed into its field and
    // Print chosen with Return.
    void PrintToFile(const Accessible& window, const fs::path& pdf)
    {
        ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "File", "Print…"));
        const WindowID panel = user.WaitForWindow("Print");
        ASSERT_NE(panel, 0u) << "no print panel";
        ASSERT_TRUE(Eventually([&] { return user.ActiveWindow() == panel; })) << "the print panel has not the keys";
        Accessible field;
        ASSERT_TRUE(Eventually([&] {
            const Accessible shown = reader.Window(QStringLiteral("Print"));
            field = shown.valid() ? reader.Find(shown, QStringLiteral("text"), QStringLiteral("Output file:")) : Accessible();
            return field.valid();
        })) << "the print panel offers no file to print to";
        ASSERT_NO_FATAL_FAILURE(Click(field));
        ASSERT_TRUE(user.Press("ctrl+a"));
        ASSERT_TRUE(user.Type(pdf.string()));
        const QString typed = QString::fromStdString(pdf.string());
        ASSERT_TRUE(Eventually([&] { return reader.Text(field) == typed; })) << reader.Text(field).toStdString();
        // The field completes names of the folders typed: Return goes to the panel only once
        // the list of completions (a window of its own, titled with the program's name) has
        // gone, which it does when no name in the folder starts as the one typed.
        ASSERT_TRUE(user.WaitUntilNoWindow("Traceleaf")) << "the completions stay open";
        ASSERT_TRUE(user.Press("Return"));
        ASSERT_TRUE(user.WaitUntilNoWindow("Print")) << "Print was not chosen";
    }
    // A script of `count` one-line handlers, each return line marked with its number when
    // `marked`, written into a scratch folder with an empty "out" folder beside it for the PDF.
    static fs::path WriteStepsScript(const fs::path& folder, const std::string& name, int count, bool marked)
    {
        std::string text;
        for (int i = 1; i <= count; ++i) {
            const std::string n = std::to_string(i);
            text += "on step" + n + "(x)\n\treturn x * " + n + (marked ? " -- step " + n : "") + "\nend step" + n + "\n";
        }
        const fs::path path = folder / name;
        testsupport::WriteFileBytes(path, text);
        fs::create_directory(folder / "out");
        return path;
    }

    // Starts the program, opens `path` through the open panel and prints it into `pdf` from
    // File > Print....
    void OpenAndPrint(const fs::path& path, const fs::path& pdf)
    {
        StartProgram();
        WindowID windowID = 0;
        const Accessible window = Open(path, &windowID);
        ASSERT_TRUE(window.valid());
        ASSERT_TRUE(user.Activate(windowID));
        ASSERT_NO_FATAL_FAILURE(PrintToFile(window, pdf));
    }

    static bool HasPartialFiles(const fs::path& folder)
    {
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().ends_with(".part"))
                return true;
        return false;
    }
};

// The output of one of the PDF reader's tools; empty when it did not run.
QString PdfTool(const char* tool, const QStringList& arguments)
{
    QProcess process;
    process.start(QString::fromLatin1(tool), arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST_F(Printing, AScriptPrintedToAPDFFileIsTextOnItsPages)
{
    const auto folder = Folder("print");
    const fs::path path = WriteStepsScript(folder, "Report.applescript", 60, true);
    const fs::path pdf = folder / "out" / "Report.pdf";
    ASSERT_NO_FATAL_FAILURE(OpenAndPrint(path, pdf));
    ASSERT_TRUE(Eventually([&] { return fs::exists(pdf) || AlertShown(); }));
    if (AlertShown()) {
        AlertText alert;
        WaitForAlert(&alert);
        FAIL() << "the job failed: " << alert.message.toStdString() << " " << alert.details.toStdString();
    }

    const QString pages = PdfTool("pdftotext", {QStringLiteral("-layout"), QString::fromStdString(pdf.string()), QStringLiteral("-")});
    ASSERT_FALSE(pages.isEmpty()) << "pdftotext read nothing";
    const QStringList sheets = pages.split(QChar(0x0C), Qt::SkipEmptyParts);
    ASSERT_GE(sheets.size(), 3);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_TRUE(sheets[n - 1].contains(QStringLiteral("Report.applescript"))) << "no title on page " << n;
        EXPECT_TRUE(sheets[n - 1].contains(QStringLiteral("Page %1").arg(n))) << "no page number on page " << n;
    }
    // Every line of the script, as words, its tab as blank space before it, and on one page
    // only: none is also text of the page before or after it.
    for (int i = 1; i <= 60; ++i) {
        const QString n = QString::number(i);
        EXPECT_EQ(pages.count(QStringLiteral("on step%1(x)").arg(n)), 1) << i;
        EXPECT_EQ(pages.count(QRegularExpression(QStringLiteral("\\n\\s{2,}return x \\* %1 -- step %1\\n").arg(n))), 1) << i;
        EXPECT_EQ(pages.count(QStringLiteral("end step%1\n").arg(n)), 1) << i;
    }
    // No page is a picture: the file holds no images at all.
    const QString images = PdfTool("pdfimages", {QStringLiteral("-list"), QString::fromStdString(pdf.string())});
    EXPECT_EQ(images.count(QLatin1Char('\n')), 2) << images.toStdString();   // the list's header only
    EXPECT_FALSE(HasPartialFiles(folder / "out"));
}

TEST_F(Printing, ALongJobShowsItsProgressAnswersMeanwhileAndCanBeCancelled)
{
    // Some 1,500 pages.
    const auto folder = Folder("print");
    const fs::path path = WriteStepsScript(folder, "Long.applescript", 30000, false);
    const fs::path pdf = folder / "out" / "Long.pdf";
    ASSERT_NO_FATAL_FAILURE(OpenAndPrint(path, pdf));

    const WindowID progress = user.WaitForWindow("Printing");
    ASSERT_NE(progress, 0u) << "a long job shows no progress";
    // A script asks the program something while the pages go out, and is answered before the
    // job ends.
    EXPECT_EQ(Ask("get name of document 1"), "Long.applescript");
    EXPECT_EQ(user.WindowsTitled("Printing").size(), 1u) << "the answer waited for the end of the job";
    EXPECT_FALSE(fs::exists(pdf));

    // Cancel, with its key.
    ASSERT_TRUE(user.Activate(progress));
    ASSERT_TRUE(user.Press("Escape"));
    ASSERT_TRUE(user.WaitUntilNoWindow("Printing"));
    EXPECT_EQ(Ask("get name of document 1"), "Long.applescript");
    EXPECT_FALSE(AlertShown()) << "a cancelled job is no failure to tell";
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_FALSE(HasPartialFiles(folder / "out"));
}

// A description written in Script ▸ Description… is printed as the words the user typed, on
// a page of its own, and the script starts at the top of the next page.
TEST_F(Printing, TheDescriptionIsPrintedAsItsTextOnAPageBeforeTheScript)
{
    const auto folder = Folder("print");
    const fs::path path = WriteStepsScript(folder, "Described.applescript", 3, true);
    const fs::path pdf = folder / "out" / "Described.pdf";
    StartProgram();
    WindowID windowID = 0;
    const Accessible window = Open(path, &windowID);
    ASSERT_TRUE(window.valid());
    ASSERT_TRUE(user.Activate(windowID));
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "Script", "Description…"));
    Accessible sheet;
    ASSERT_TRUE(Eventually([&] {
        for (const Accessible& shown : reader.Windows())
            if (reader.Find(shown, QStringLiteral("check box"), QStringLiteral("Show ruler")).valid())
                sheet = shown;
        return sheet.valid();
    })) << "no description sheet";
    // The sheet's text has the keys.
    ASSERT_TRUE(user.Type("My description text"));
    ASSERT_NO_FATAL_FAILURE(Click(reader.Find(sheet, "push button", "OK")));
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("get description of document 1", "My description text", &answer)) << answer;

    ASSERT_TRUE(user.Activate(windowID));
    ASSERT_NO_FATAL_FAILURE(PrintToFile(window, pdf));
    ASSERT_TRUE(Eventually([&] { return fs::exists(pdf) || AlertShown(); }));
    ASSERT_FALSE(AlertShown()) << "the job failed";
    const QString pages = PdfTool("pdftotext", {QStringLiteral("-layout"), QString::fromStdString(pdf.string()), QStringLiteral("-")});
    ASSERT_FALSE(pages.isEmpty()) << "pdftotext read nothing";
    const QStringList sheets = pages.split(QChar(0x0C), Qt::SkipEmptyParts);
    ASSERT_EQ(sheets.size(), 2) << pages.toStdString();
    EXPECT_TRUE(sheets[0].contains(QStringLiteral("My description text"))) << sheets[0].toStdString();
    EXPECT_FALSE(sheets[0].contains(QLatin1Char('<'))) << "markup on the page: " << sheets[0].toStdString();
    EXPECT_FALSE(sheets[0].contains(QStringLiteral("on step1(x)")));
    EXPECT_TRUE(sheets[1].contains(QStringLiteral("on step1(x)")));
    EXPECT_TRUE(sheets[1].contains(QStringLiteral("Page 2")));
}

// File ▸ Page Setup… in a script window: landscape chosen there is what the next print is.
TEST_F(Printing, PageSetupChosenFromTheFileMenuTurnsThePages)
{
    const auto folder = Folder("print");
    const fs::path path = WriteStepsScript(folder, "Wide.applescript", 3, true);
    const fs::path pdf = folder / "out" / "Wide.pdf";
    StartProgram();
    WindowID windowID = 0;
    const Accessible window = Open(path, &windowID);
    ASSERT_TRUE(window.valid());
    ASSERT_TRUE(user.Activate(windowID));
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "File", "Page Setup…"));
    const WindowID panel = user.WaitForWindow("Page Setup");
    ASSERT_NE(panel, 0u) << "no page setup panel";
    Accessible landscape;
    ASSERT_TRUE(Eventually([&] {
        const Accessible shown = reader.Window(QStringLiteral("Page Setup"));
        landscape = shown.valid() ? reader.Find(shown, QStringLiteral("radio button"), QStringLiteral("Landscape"))
                                  : Accessible();
        return landscape.valid();
    })) << "the panel offers no landscape pages";
    ASSERT_NO_FATAL_FAILURE(Click(landscape));
    ASSERT_TRUE(user.Press("Return"));
    ASSERT_TRUE(user.WaitUntilNoWindow("Page Setup"));

    ASSERT_TRUE(user.Activate(windowID));
    ASSERT_NO_FATAL_FAILURE(PrintToFile(window, pdf));
    ASSERT_TRUE(Eventually([&] { return fs::exists(pdf); }));
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)"))
                                             .match(PdfTool("pdfinfo", {QString::fromStdString(pdf.string())}));
    ASSERT_TRUE(size.hasMatch()) << "pdfinfo read nothing";
    EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble()) << "the pages are not landscape";
}

}  // namespace
