// Pages of real dictionaries through the built-in stylesheet and libxslt, the stylesheet
// list's rules over real bundles, the transform's safety, and the orders of search results.
#include "ViewerTestSupport.h"

#include "AppKit/TextResources.h"
#include "MacToolboxLib/Folders.h"
#include "PellamKit/DictionaryViewer/DictionaryPageView.h"
#include "PellamKit/DictionaryViewer/DictionarySearchResultView.h"
#include "dictionary/SDEFEntries.h"
#include "languages/ApplicationModel.h"
#include "support/ScratchFolder.h"

#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace viewertest;

namespace {

// For tests that need the program's bundle and may put stylesheets into the user's folder. The
// bundle is set once for the suite; the folder and the stylesheet list are put back after each
// test.
class DictionaryPages_ : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UseProgramBundle(); }
    void TearDown() override
    {
        // A folder that was never made is no error for remove_all. The list is reset after the
        // files are gone, so that the next reading of it cannot find them again.
        fs::remove_all(UserStylesheets());
        ResetDictionaryStylesheets();
    }

    // The folder in which the program looks for the user's own stylesheets. TearDown deletes it
    // with everything in it.
    static fs::path UserStylesheets()
    {
        return fs::path(CFileSpec(MakeInSupportFolder(u"Dictionary Stylesheets")).GetPath());
    }

    // A stylesheet bundle with the given Info.plist entries and XSLT file.
    static fs::path MakeBundle(const fs::path& folder, const std::string& plistEntries, const std::string& xslName,
                               const std::string& xsl)
    {
        // The entries go into the file as raw XML, so a name with an ampersand or an angle bracket
        // would have to be escaped by the caller.
        testsupport::WriteFileBytes(folder / "Contents/Info.plist",
                                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" +
                                        plistEntries + "</dict></plist>\n");
        // With an empty file name the bundle has no stylesheet file, whatever its plist says. This
        // makes the bundle whose key points to nothing.
        if (!xslName.empty())
            testsupport::WriteFileBytes(folder / "Contents/Resources" / xslName, xsl);
        return folder;
    }
};

// A complete stylesheet that ignores its input. The list only needs the file to be there, so the
// test bundles can share it.
const char* const kPlainXSL =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:output method=\"html\"/><xsl:template match=\"/\"><html><body>plain</body></html></xsl:template>"
    "</xsl:stylesheet>";

// An empty name is still written, as an empty string, whereas an empty identifier or sheet leaves
// its key out altogether. The tests need both forms: a bundle with a blank title, and one without
// the stylesheet key.
std::string Plist(const std::string& name, const std::string& identifier, const std::string& sheet = "Page.xsl")
{
    std::string entries = "<key>CFBundleName</key><string>" + name + "</string>";
    if (!identifier.empty())
        entries += "<key>CFBundleIdentifier</key><string>" + identifier + "</string>";
    if (!sheet.empty())
        entries += "<key>TLStylesheet</key><string>" + sheet + "</string>";
    return entries;
}

// Joins the title and the name of the bundle's folder, as in "Twin A@A Twin.dictSyntax". Two
// bundles may share one of these, and the pair shows which of them was taken.
QStringList SheetNames()
{
    QStringList names;
    for (const DictionaryStylesheet& sheet : GetDictionaryStylesheets())
        names << sheet.name + QLatin1Char('@') + QFileInfo(sheet.bundlePath).fileName();
    return names;
}

}  // namespace

TEST_F(DictionaryPages_, EveryEntryOfEveryRealDictionaryRenders)
{
    std::vector<std::string> files{TEXTPAD_SDEF};
    for (const auto& item : fs::directory_iterator(fs::path(TRACELEAF_TEST_DATA) / "sdef")) {
        if (item.path().extension() == ".sdef")
            files.push_back(item.path().string());
    }
    // Guards against a test data folder that is missing most of its files, with which the loop
    // below would pass while checking very little.
    ASSERT_GE(files.size(), 5u);
    // Checked once up front, as without the built-in stylesheet every single entry below would
    // fail for the same reason.
    ASSERT_FALSE(BuiltInStylesheet().isEmpty());
    std::size_t readable = 0;
    for (const std::string& file : files) {
        // Through the loader the windows use (it expands XIncludes).
        aux::smart_ptr<Dictionary> dictionary =
            gApplicationModel.GetDictionary(CFileSpec(QUrl::fromLocalFile(QString::fromStdString(file))), false, false);
        if (!dictionary) {
            // CotEditor's sdef includes a system sdef this platform lacks: the loader refuses it.
            EXPECT_NE(file.find("CotEditor"), std::string::npos) << file << ": cannot be read";
            continue;
        }
        ++readable;
        // A fatal check, so a dictionary that loads without suites ends the whole test and not
        // just the turn of this file.
        ASSERT_FALSE(dictionary->GetSuites().empty()) << file;
        int rendered = 0;
        for (SDEFDictionary::EntryBase* entry : dictionary->GetAllEntries()) {
            QString html;
            // Each entry is rendered by itself and a failure is noted before going on, so one run
            // names every entry that fails. A single page of all entries would stop at the first.
            try {
                // Every option on: hidden entries, codes and inherited members all show.
                html = Render(MakeEntriesXML({entry}), true, true);
            } catch (const DictionaryTransformError& error) {
                ADD_FAILURE() << file << ": " << QString::fromStdU16String(entry->mName).toStdString() << ": "
                              << error.what();
                continue;
            } catch (long status) {
                // Errors can also be thrown as plain long status codes. They do not derive from
                // std::exception, so they need a handler of their own to get the number into the
                // message.
                ADD_FAILURE() << file << ": " << QString::fromStdU16String(entry->mName).toStdString() << ": status "
                              << status;
                continue;
            } catch (...) {
                ADD_FAILURE() << file << ": " << QString::fromStdU16String(entry->mName).toStdString() << ": exception";
                continue;
            }
            // The tag is left open in the search because body may carry attributes.
            EXPECT_TRUE(html.contains(QLatin1String("<body")))
                << file << ": " << QString::fromStdU16String(entry->mName).toStdString();
            ++rendered;
        }
        // Catches a dictionary whose list of entries is empty, for which the loop above would have
        // nothing to fail on.
        EXPECT_GT(rendered, 0) << file;

        // A page of several entries: every suite at once, and the documentation page.
        DictionaryPages::EntryList suites;
        for (const auto& [name, suite] : dictionary->GetSuites())
            suites.push_back(suite);
        QString all;
        // If this fails, the page stays empty and the checks for the suite names fail after it, so
        // one cause may be reported several times.
        try {
            all = Render(MakeEntriesXML(suites));
        } catch (const DictionaryTransformError& error) {
            ADD_FAILURE() << file << ": " << error.what();
        } catch (long status) {
            ADD_FAILURE() << file << ": status " << status;
        }
        for (const auto& [name, suite] : dictionary->GetSuites()) {
            // This page is made without the extra options passed above, so hidden suites are not
            // looked for in it.
            if (!suite->mHidden) {
                // The page holds escaped text: a suite called "Type & Names" stands there as "Type
                // &amp; Names", and the bare name would not be found.
                EXPECT_TRUE(all.contains(QString::fromStdU16String(suite->mName).toHtmlEscaped())) << file;
            }
        }
        if (!dictionary->GetDocumentation().empty()) {
            EXPECT_NO_THROW(Render(MakeDocumentationXML(QString::fromStdU16String(dictionary->GetDocumentation()))));
        }
    }
    // Exactly one file has to be refused, and the check in the loop allows that only for
    // CotEditor's. If that one could be read, the count would be one too high and this line would
    // fail.
    EXPECT_EQ(readable, files.size() - 1);
}

TEST_F(DictionaryPages_, TheParametersDecideWhatAPageShows)
{
    std::unique_ptr<Dictionary> dictionary = ReadDictionary(TEXTPAD_SDEF);
    const SDEFDictionary::EntryBase* document = dictionary->FindClassByName(u"document");
    ASSERT_NE(document, nullptr);
    const QString xml = MakeEntriesXML({document});
    // A page for one entry starts with a declaration that names no encoding. With several entries,
    // or none, it names UTF-8, as the next test shows.
    EXPECT_TRUE(xml.startsWith(QLatin1String("<?xml version=\"1.0\"?>\n<dictionary>\n")));

    QTextDocument page;
    // Renders the same XML with just two options varying and returns the text a reader would see.
    // Going through QTextDocument drops the tags, so a word in an attribute or a style cannot
    // satisfy a check. setHtml replaces the page, so calls do not mix.
    auto text = [&](bool codes, bool properties) {
        page.setHtml(Render(xml, codes, false, true, true, properties));
        return page.toPlainText();
    };
    // modified is a property of document itself. It must show here and also in the last check,
    // with inherited properties off.
    EXPECT_TRUE(text(false, true).contains(QLatin1String("modified")));
    EXPECT_FALSE(text(false, true).contains(QStringLiteral("«docu»")));
    EXPECT_TRUE(text(true, true).contains(QStringLiteral("«docu»")));
    // The class property comes from item: listed only with inherited properties.
    EXPECT_TRUE(text(false, true).contains(QLatin1String("(from item)")));
    // The same page without inherited properties: the note about item goes, and the check after it
    // makes sure that the class's own properties do not go with it.
    EXPECT_FALSE(text(false, false).contains(QLatin1String("(from item)")));
    EXPECT_TRUE(text(false, false).contains(QLatin1String("modified")));
}

TEST_F(DictionaryPages_, SeveralEntriesMakeOneDocumentInOrder)
{
    std::unique_ptr<Dictionary> dictionary = ReadDictionary(TEXTPAD_SDEF);
    const SDEFDictionary::EntryBase* close = dictionary->FindCommandByName(u"close");
    const SDEFDictionary::EntryBase* open = dictionary->FindCommandByName(u"open");
    ASSERT_TRUE(close && open);
    // open is put before close, against the alphabet, so the order found below is that of the list
    // and not the result of sorting by name.
    const QString xml = MakeEntriesXML({open, close});
    EXPECT_TRUE(xml.startsWith(QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dictionary>\n")));
    EXPECT_TRUE(xml.endsWith(QLatin1String("</dictionary>\n")));
    EXPECT_LT(xml.indexOf(QLatin1String("name=\"open\"")), xml.indexOf(QLatin1String("name=\"close\"")));
    // An empty list still makes a complete document with an empty root element, which the
    // transform can parse.
    EXPECT_EQ(MakeEntriesXML({}), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dictionary>\n</dictionary>\n"));
    // The documentation is put in as markup, not escaped, so it has to be well-formed itself. This
    // declaration names UTF-16, unlike those for entries.
    EXPECT_EQ(MakeDocumentationXML(QStringLiteral("<html><p>x</p></html>")),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><dictionary><documentation><html><p>x</p></html>"
                             "</documentation></dictionary>"));
}

// A class whose documentation holds namespaced markup (an XHTML paragraph, an SVG picture
// with a linked attribute): its page shows the text, the markup it cannot render left out.
TEST_F(DictionaryPages_, NamespacedMarkupInDocumentationStillRenders)
{
    const fs::path folder = testsupport::MakeScratchFolder("namespaced");
    // The paragraph has a default namespace, the picture a prefix, and its link an attribute with
    // yet another prefix. These are three different ways in which a namespace can get lost when
    // the entry is written out again as XML.
    testsupport::WriteFileBytes(folder / "Namespaced.sdef",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<dictionary title=\"Namespaced\"><suite name=\"Things\" code=\"Thng\">"
        "<class name=\"thing\" code=\"thng\" description=\"A thing.\"><documentation><html>"
        "<p xmlns=\"http://www.w3.org/1999/xhtml\">Read <b>this</b> first.</p>"
        "<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"9\">"
        "<svg:a xlink:href=\"#x\">Drawn</svg:a></svg:svg>"
        "</html></documentation></class></suite></dictionary>\n");
    std::unique_ptr<Dictionary> dictionary = ReadDictionary((folder / "Namespaced.sdef").string());
    const SDEFDictionary::EntryBase* thing = dictionary->FindClassByName(u"thing");
    ASSERT_NE(thing, nullptr);
    QTextDocument page;
    try {
        page.setHtml(Render(MakeEntriesXML({thing})));
    } catch (const DictionaryTransformError& error) {
        // Caught here to show the transform's own text. FAIL leaves the test, so the page is not
        // examined after an error.
        FAIL() << error.text().toStdString();
    }
    // Searched in the plain text because the bold tags around "this" would split the sentence in
    // the HTML.
    EXPECT_TRUE(page.toPlainText().contains(QLatin1String("Read this first."))) << page.toPlainText().toStdString();
    // The class's description comes from outside the namespaced markup and must still be on the
    // page beside it.
    EXPECT_TRUE(page.toPlainText().contains(QLatin1String("A thing."))) << page.toPlainText().toStdString();
}

TEST_F(DictionaryPages_, BadXMLAndBadStylesheetsFailWithTheirText)
{
    try {
        Render(QStringLiteral("<dictionary><suite name=\"x\">"));
        // Reached only if the unclosed XML was accepted. Without this line, a call that does not
        // throw would let the test pass.
        ADD_FAILURE() << "no failure";
    } catch (const DictionaryTransformError& error) {
        EXPECT_FALSE(error.text().isEmpty());
    }
    const fs::path folder = testsupport::MakeScratchFolder("xsl");
    // The file is well-formed XML, but its select is not a valid XPath expression. The failure
    // therefore comes from compiling the stylesheet, not from parsing it.
    testsupport::WriteFileBytes(folder / "broken.xsl", "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:template match=\"/\"><xsl:value-of select=\"(((\"/></xsl:template></xsl:stylesheet>");
    EXPECT_THROW(TransformDictionaryXML(QStringLiteral("<dictionary/>"), QString::fromStdString((folder / "broken.xsl").string()),
                                        false, false, false, false, false, {}, {}, false),
                 DictionaryTransformError);
    // A stylesheet that does not exist is reported with the same kind of error as a broken one, so
    // callers have one type to catch.
    EXPECT_THROW(TransformDictionaryXML(QStringLiteral("<dictionary/>"), QString::fromStdString((folder / "gone.xsl").string()),
                                        false, false, false, false, false, {}, {}, false),
                 DictionaryTransformError);
}

TEST_F(DictionaryPages_, TheTransformNeitherWritesNorReadsEntitiesNorTheNetwork)
{
    const fs::path folder = testsupport::MakeScratchFolder("unsafe");
    const fs::path target = folder / "written.txt";
    testsupport::WriteFileBytes(folder / "secret.txt", "SECRET-CONTENT");
    // exsl:document is the EXSLT element that writes a second output file while the transform
    // runs. The absolute path of the target goes straight into its href.
    testsupport::WriteFileBytes(folder / "writer.xsl",
                                "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
                                "xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">"
                                "<xsl:template match=\"/\"><exsl:document href=\"" + target.string() +
                                    "\"><x/></exsl:document><html/></xsl:template></xsl:stylesheet>");
    // The attempt has to fail with an error; a transform that skipped the element and returned a
    // page would not pass.
    EXPECT_THROW(TransformDictionaryXML(QStringLiteral("<dictionary/>"), QString::fromStdString((folder / "writer.xsl").string()),
                                        false, false, false, false, false, {}, {}, false),
                 DictionaryTransformError);
    // The exception alone would not show this, since a file could be written before the error is
    // raised.
    EXPECT_FALSE(fs::exists(target));

    // An external entity in the dictionary's XML is not read in.
    const QString entity = QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE dictionary [<!ENTITY x SYSTEM \"file://%1\">]>"
                                          "<dictionary><suite name=\"S&x;\"/></dictionary>")
                               .arg(QString::fromStdString((folder / "secret.txt").string()));
    // Two outcomes are allowed. The transform may refuse the document, which leaves html empty, or
    // it may make a page without the entity's text. The test fails only if the content of
    // secret.txt turns up in the page.
    QString html;
    try {
        html = Render(entity);
    } catch (const DictionaryTransformError&) {
    }
    EXPECT_FALSE(html.contains(QLatin1String("SECRET-CONTENT")));
}

TEST_F(DictionaryPages_, TheStylesheetListTakesUserBundlesFirstAndOneOfEachIdentity)
{
    const fs::path user = UserStylesheets();
    // Same file name as the built-in bundle: the user's hides it.
    MakeBundle(user / "AppleScript.dictSyntax", Plist("AppleScript", "org.example.mine"), "Page.xsl", kPlainXSL);
    // Two bundles of one identity: only the first by file name counts.
    MakeBundle(user / "B Twin.dictSyntax", Plist("Twin B", "org.example.twin"), "Page.xsl", kPlainXSL);
    // Written after B Twin, so that the order of creation and the order of the names differ, and
    // the result shows which of the two decides.
    MakeBundle(user / "A Twin.dictSyntax", Plist("Twin A", "org.example.twin"), "Page.xsl", kPlainXSL);
    // Bundles that never enter the list.
    MakeBundle(user / "No Title.dictSyntax", Plist("", "org.example.notitle"), "Page.xsl", kPlainXSL);
    // The last argument leaves out the key that names the stylesheet, although the file itself is
    // in the bundle.
    MakeBundle(user / "No Sheet Key.dictSyntax", Plist("No Sheet Key", "org.example.nokey", ""), "Page.xsl", kPlainXSL);
    // The opposite case: the key names Page.xsl, but the bundle has no such file.
    MakeBundle(user / "No Sheet File.dictSyntax", Plist("No Sheet File", "org.example.nofile"), "", "");
    // Has the right ending but is an ordinary file, so there is no bundle to look into.
    testsupport::WriteFileBytes(user / "Plain File.dictSyntax", "not a bundle");

    // The list is remembered between calls, so it has to be dropped for the bundles written above
    // to be seen.
    ResetDictionaryStylesheets();
    // Of the seven items written, two remain. "A Twin" comes before "AppleScript" because a space
    // sorts before a letter, and the built-in bundle is missing since the user's has its file
    // name.
    EXPECT_EQ(SheetNames(), (QStringList{QStringLiteral("Twin A@A Twin.dictSyntax"),
                                         QStringLiteral("AppleScript@AppleScript.dictSyntax")}));
    // The built-in bundle has the same file name, so only the path shows that the user's copy is
    // the one in the list.
    EXPECT_TRUE(GetDictionaryStylesheets().last().bundlePath.startsWith(QString::fromStdString(user.string())));
}

TEST(DictionarySearchResults, OrdersAndLabels)
{
    // This test does not use the fixture above, so it has to set the bundle itself.
    UseProgramBundle();
    std::unique_ptr<Dictionary> dictionary = ReadDictionary(TEXTPAD_SDEF);
    auto* application = dictionary->FindClassByName(u"application");
    auto* document = dictionary->FindClassByName(u"document");
    ASSERT_TRUE(application && document);
    // Finds a class's own property called "name". application and document both have one, which
    // gives two entries with equal names and different owners, as the third comparison below
    // needs.
    auto nameOf = [](SDEFDictionary::ClassEntry* owner) -> const SDEFDictionary::EntryBase* {
        for (const auto* property : owner->mProperties) {
            if (property->mName == u"name")
                return property;
        }
        return nullptr;
    };
    const SDEFDictionary::EntryBase* appName = nameOf(application);
    const SDEFDictionary::EntryBase* docName = nameOf(document);
    const SDEFDictionary::EntryBase* close = dictionary->FindCommandByName(u"close");
    ASSERT_TRUE(appName && docName && close);

    using R = DictionarySearchResult;
    // The expected answers of both orders for the same pair; true means that a goes before b.
    struct Case {
        R a, b;
        bool ascending, descending;
    };
    // Ascending puts the exact hit before the low one. With equal ranks close goes before
    // document, and with equal names the property of application before that of document. The
    // descending order does not look at the owner: for the last two rows it is false both ways
    // round, so it treats the two properties as equal and is not the exact reverse of the
    // ascending one.
    const Case cases[] = {
        {{close, SDEFDictionary::kRankLow}, {document, SDEFDictionary::kRankExact}, false, true},  // rank first
        {{close, SDEFDictionary::kRankHigh}, {document, SDEFDictionary::kRankHigh}, true, false},  // then the name
        {{appName, SDEFDictionary::kRankExact}, {docName, SDEFDictionary::kRankExact}, true, false},  // then the owner
        {{docName, SDEFDictionary::kRankExact}, {appName, SDEFDictionary::kRankExact}, false, false},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(DictionarySearchResultAscending(test.a, test.b), test.ascending);
        EXPECT_EQ(DictionarySearchResultDescending(test.a, test.b), test.descending);
    }

    // The word is added unless the name already ends with it, in capitals or not. "Suite of
    // Things" only begins with it and so still gets it.
    const std::pair<const char*, const char*> labels[] = {
        {"Standard Suite", "Standard Suite"}, {"Text", "Text suite"}, {"Suite of Things", "Suite of Things suite"},
        {"Odd SUITE", "Odd SUITE"}};
    for (const auto& [name, label] : labels)
        EXPECT_EQ(DictionarySuiteLabel(QString::fromLatin1(name)), QString::fromLatin1(label));

    EXPECT_EQ(DictionarySearchRankImage(4), DictionarySearchRankImage(5));
    // Rank 0 has no picture at all, which a caller has to allow for.
    EXPECT_TRUE(DictionarySearchRankImage(0).isEmpty());
    EXPECT_NE(DictionarySearchRankImage(1), DictionarySearchRankImage(2));

    // The table sorts new hits ascending even while its header shows descending.
    DictionarySearchResultView view;
    // Given with the weaker hit first, so the exact one can only come to the front by being
    // sorted.
    SDEFDictionary::SearchResults results{{close, SDEFDictionary::kRankLow}, {document, SDEFDictionary::kRankExact}};
    view.setResults(results);
    EXPECT_EQ(view.results().front().entry, document);
    view.setAscending(false);
    // Changing the direction sorts the rows already there; the results need not be set again.
    EXPECT_EQ(view.results().front().entry, close);
    view.setResults(results);
    EXPECT_EQ(view.results().front().entry, document);
    // A property row stands for its class.
    view.setResults({{docName, SDEFDictionary::kRankExact}});
    view.selectRow(0);
    EXPECT_EQ(view.selectedEntry(), docName);
    // The two calls differ on purpose: selectedEntry gives the property in the row itself,
    // selectedEntries the class that owns it.
    EXPECT_EQ(view.selectedEntries(), (std::vector<const SDEFDictionary::EntryBase*>{document}));
    view.clearResults();
    EXPECT_TRUE(view.isEmpty());
    // Clearing the results drops the selection too, so no pointer to an entry of the old results
    // is handed out.
    EXPECT_EQ(view.selectedEntry(), nullptr);
}

TEST(DictionaryPageView, ResourcesLoadOnlyFromTheStylesheetBundle)
{
    const fs::path folder = testsupport::MakeScratchFolder("resources");
    testsupport::WriteFileBytes(folder / "Sheet.dictSyntax/Contents/Resources/page.css", "p { color: red; }");
    // A real file, reached from the stylesheet's folder by three steps up: Contents, then
    // Sheet.dictSyntax, then the scratch folder. If it did not exist, the empty answer below would
    // prove nothing.
    testsupport::WriteFileBytes(folder / "outside.css", "p { color: blue; }");
    DictionaryPageView view;
    view.loadHTMLString(QStringLiteral("<html><body><p>x</p></body></html>"),
                        QUrl::fromLocalFile(QString::fromStdString((folder / "Sheet.dictSyntax/Contents/Resources/Page.xsl").string())));
    // Set up after the load was asked for, so this works only because the page is loaded later,
    // from the event loop. A load that finished within the call would send its signal unseen, and
    // the wait below would run out.
    QSignalSpy loaded(&view, &DictionaryPageView::loadFinished);
    EXPECT_TRUE(view.isLoading());
    // wait() runs the event loop, which the load needs to go on, for at most two seconds.
    ASSERT_TRUE(loaded.wait(2000));
    // The address is relative and is resolved against that of Page.xsl, next to which page.css
    // lies. Page.xsl itself is not written: its path serves only as the base.
    EXPECT_EQ(view.loadResource(QTextDocument::StyleSheetResource, QUrl(QStringLiteral("page.css"))).toString(),
              QStringLiteral("p { color: red; }"));
    // Anything else is answered at once, reading nothing: no style, the broken-image mark.
    const QVariant outside =
        view.loadResource(QTextDocument::StyleSheetResource, QUrl(QStringLiteral("../../../outside.css")));
    // Valid though empty: the request counts as answered with an empty style and not as a resource
    // that was not found.
    EXPECT_TRUE(outside.isValid());
    EXPECT_EQ(outside.toString(), QString());
    // A picture from the network is replaced by the mark, so the page shows that something was
    // left out.
    EXPECT_EQ(view.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("https://example.org/x.png"))).value<QImage>(),
              AppKit::BrokenImageMark());

    // A position is two numbers with a comma between them. Nothing at all, one number, letters and
    // three numbers all leave the page at its start.
    for (const char* bad : {"", "12", "a,b", "1,2,3"}) {
        view.setScrollPosition(QString::fromLatin1(bad));
        EXPECT_EQ(view.scrollPosition(), QStringLiteral("0,0")) << bad;
    }
}
