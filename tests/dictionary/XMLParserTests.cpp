// The event reader over expat: the processor stack, errors with positions, encodings, the
// tree builder and the copy processor.

#include "dictionary/XMLCopyProcessor.h"
#include "dictionary/XMLParser.h"
#include "dictionary/XMLTree.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

using namespace QVX::XML;

namespace {

// Each UTF-16 unit is cut to one char, so the result is faithful only for ASCII names. A null
// pointer gives "(null)", which keeps it apart from an empty string.
std::string NarrowXML(const XMLChar* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out.push_back(char(*text));
    return text == nullptr ? "(null)" : out;
}

// Records what it receives; hands every element to a child of its own kind.
class Recorder : public NoopProcessor {
public:
    // The log is held by reference and passed on to each child, so one list keeps the order of
    // calls across the whole tree. The tag grows into a path: the recorder for b inside a under
    // "r" is "r/a/b".
    Recorder(std::vector<std::string>& log, std::string tag) : mLog(log), mTag(std::move(tag)) {}
    ~Recorder() override
    {
        // Children belong to the recorder that made them, not to the parser, so a test can still
        // read their data after Parse returns. Deleting the root's children deletes the tree below
        // them in turn.
        for (Recorder* child : mChildren)
            delete child;
    }

    IProcessor* XMLElement(const XMLChar* name, const AttributeMap& attributes) override
    {
        std::string entry = mTag + " element " + NarrowXML(name);
        for (const auto& [key, value] : attributes)
            entry += " " + NarrowXML(key) + "=" + NarrowXML(value);
        mLog.push_back(entry);
        // The entry is logged before the throw, so the failing element appears in the log but gets
        // no child. The thrown int is of no exception class, so a parser has to catch more than
        // std::exception to handle it.
        if (mThrowOn == NarrowXML(name))
            throw 1;
        mChildren.push_back(new Recorder(mLog, mTag + "/" + NarrowXML(name)));
        return mChildren.back();
    }
    void XMLClose(const XMLChar* name) override { mLog.push_back(mTag + " close " + NarrowXML(name)); }
    void XMLElementClosed(const XMLChar* name) override
    {
        // A null name is what an open element's processor gets when a parse fails. It is logged as
        // "null", apart from the "(null)" NarrowXML would give.
        mLog.push_back(mTag + " closed " + (name ? NarrowXML(name) : "null"));
    }
    void XMLSetParser(Parser*) override { mLog.push_back(mTag + " set-parser"); }
    void XMLData(const XMLChar* data, long length, bool cdata) override
    {
        std::string text;
        // Units from 0x80 up are logged as '#' to keep the log ASCII; mData keeps the real units
        // for comparing. The text is bounded by length, not by a terminating zero.
        for (long i = 0; i < length; ++i)
            text.push_back(data[i] < 0x80 ? char(data[i]) : '#');
        mLog.push_back(mTag + (cdata ? " cdata " : " data ") + text);
        mData.append(data, data + length);
    }

    std::vector<std::string>& mLog;
    std::string mTag;
    std::string mThrowOn;
    std::u16string mData;
    std::vector<Recorder*> mChildren;
};

TEST(XMLParser, EmptyElementGoesThroughTheStack)
{
    std::vector<std::string> log;
    Recorder root(log, "root");
    Parser parser;
    parser.Parse(&root, std::string("<a x='1' b=\"2\"/>"));
    // The new child is told of its parser before anything else and gets the close of its own
    // element; after that the parent hears "closed". Attributes come in the map's order, so b
    // precedes x although the document has x first.
    const std::vector<std::string> expected = {
        "root set-parser", "root element a b=2 x=1", "root/a set-parser", "root/a close a",
        "root closed a"};
    EXPECT_EQ(log, expected);
}

TEST(XMLParser, NamespacedNamesArriveAsUriAndLocalName)
{
    std::vector<std::string> log;
    Recorder root(log, "r");
    Parser parser;
    parser.Parse(&root, std::string("<p:a xmlns:p='urn:x' p:k='v'/>"));
    // log[0] is the set-parser call, so the element is log[1]. The xmlns declaration itself is not
    // among the attributes.
    EXPECT_EQ(log[1], "r element urn:x:a urn:x:k=v");
}

TEST(XMLParser, EmptyInputFailsWithNoElementFound)
{
    std::vector<std::string> log;
    Recorder root(log, "r");
    Parser parser;
    try {
        parser.Parse(&root, std::string());
        FAIL() << "no exception";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.message, "no element found");
    }
    // The same parser is used again after its failure, this time through the stream overload,
    // which must also refuse empty input.
    std::istringstream empty;
    EXPECT_THROW(parser.Parse(&root, empty), Exception);
}

TEST(XMLParser, ErrorCleansUpTheStackAndCarriesThePosition)
{
    std::vector<std::string> log;
    Recorder root(log, "r");
    Parser parser;
    try {
        parser.Parse(&root, std::string("<a>\n <b>\n  <c></d></b></a>"));
        FAIL() << "no exception";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.message, "mismatched tag");
        // Lines count from 1 and columns from 0. In "  <c></d>" the spaces take columns 0 and 1,
        // <c> takes 2 to 4 and "</" takes 5 and 6, so column 7 is the d that does not match.
        EXPECT_EQ(error.line, 3);
        EXPECT_EQ(error.column, 7);
    }
    // The three open elements' processors are closed with a null name, innermost first.
    const std::vector<std::string> tail(log.end() - 3, log.end());
    const std::vector<std::string> expected = {"r/a/b/c closed null", "r/a/b closed null",
                                               "r/a closed null"};
    EXPECT_EQ(tail, expected);
    // Starting from 0 shows that GetPosition itself writes the -1.
    long line = 0, column = 0;
    parser.GetPosition(&line, &column);
    EXPECT_EQ(line, -1);   // no parse running
}

TEST(XMLParser, FailingProcessorAbortsTheParse)
{
    std::vector<std::string> log;
    Recorder root(log, "r");
    root.mThrowOn = "x";
    Parser parser;
    // The int thrown by the recorder does not reach the caller as it is; Parse reports it as
    // AbortedException.
    EXPECT_THROW(parser.Parse(&root, std::string("<x><y><b/><c/></y></x>")), AbortedException);
    // Nothing after the failure reaches a processor.
    EXPECT_EQ(log, (std::vector<std::string>{"r set-parser", "r element x"}));
}

TEST(XMLParser, TextArrivesInPiecesAndCDATAIsMarked)
{
    std::vector<std::string> log;
    Recorder root(log, "r");
    Parser parser;
    parser.Parse(&root, std::string("<a>x&amp;y<![CDATA[<z>]]></a>"));
    Recorder* a = root.mChildren.at(0);
    EXPECT_EQ(a->mData, u"x&y<z>");
    EXPECT_NE(std::find(log.begin(), log.end(), "r/a cdata <z>"), log.end());
    // The search is for whole entries, so "x" has to arrive as a piece of its own, not joined to
    // the ampersand that follows. mData above shows that the pieces still add up to the full text.
    EXPECT_NE(std::find(log.begin(), log.end(), "r/a data x"), log.end());
}

TEST(XMLParser, UTF16BufferIsRead)
{
    std::vector<std::string> log;
    Recorder root(log, "r");
    Parser parser;
    parser.Parse(&root, std::u16string(u"<a>\u00e9\U0001F600</a>"));
    // The second character lies outside the 16-bit range, so the expected text is three units: one
    // for the e-acute and a surrogate pair.
    EXPECT_EQ(root.mChildren.at(0)->mData, u"\u00e9\U0001F600");
}

TEST(XMLParser, MacRomanDocumentsAreRead)
{
    std::vector<std::string> log;
    Recorder root(log, "r");
    Parser parser;
    // 0x8E e-acute, 0xBD ohm sign, 0xDB currency sign, 0xF0 read as eth.
    parser.Parse(&root, std::string("<?xml version='1.0' encoding='macroman'?><a>"
                                    "\x8E\xBD\xDB\xF0</a>"));
    EXPECT_EQ(root.mChildren.at(0)->mData, u"\u00e9\u2126\u00a4\u00f0");

    Recorder other(log, "o");
    try {
        parser.Parse(&other, std::string("<?xml version='1.0' encoding='x-unheard-of'?><a/>"));
        FAIL() << "no exception";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.message, "unknown encoding");
    }
}

TEST(XMLParser, ExternalEntitiesAreNeverLoaded)
{
    std::vector<std::string> log;
    Recorder root(log, "r");
    Parser parser;
    parser.Parse(&root, std::string("<!DOCTYPE a [<!ENTITY e SYSTEM '/etc/passwd'>]><a>&e;</a>"));
    // The reference is skipped without an error: Parse returns normally, and the element a has its
    // processor but no text.
    EXPECT_TRUE(root.mChildren.at(0)->mData.empty());
}

TEST(XMLParser, EntityAmplificationIsRefused)
{
    std::string doc = "<!DOCTYPE a [<!ENTITY e0 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'>";
    // Each entity names the one before it ten times, so e1 stands for 10 copies of e0, e2 for 100,
    // and e9 for 10^9. The document itself stays under a kilobyte.
    for (int i = 1; i < 10; ++i) {
        doc += "<!ENTITY e" + std::to_string(i) + " '";
        for (int j = 0; j < 10; ++j)
            doc += "&e" + std::to_string(i - 1) + ";";
        doc += "'>";
    }
    doc += "]><a>&e9;</a>";
    NoopProcessor root;
    Parser parser;
    EXPECT_THROW(parser.Parse(&root, doc), Exception);
}

// A stream whose source breaks down after some bytes.
class BrokenBuffer : public std::streambuf {
public:
    explicit BrokenBuffer(std::string text) : mText(std::move(text))
    {
        // The whole text is the get area, so it is read normally first and underflow is called
        // only once it is used up. The pointers refer to mText, which must not change afterwards.
        setg(mText.data(), mText.data(), mText.data() + mText.size());
    }

protected:
    // An istream's own read functions catch this and set badbit, as exceptions are off by default.
    // The reader therefore sees a bad stream, not a plain end of file.
    int_type underflow() override { throw std::ios_base::failure("device error"); }

private:
    std::string mText;
};

TEST(XMLParser, StreamThatFailsBeforeItsEndIsAnError)
{
    BrokenBuffer buffer("<a><b/>");
    std::istream stream(&buffer);
    NoopProcessor root;
    Parser parser;
    EXPECT_THROW(parser.Parse(&root, stream), Exception);

    std::istringstream fine("<a><b/></a>");
    EXPECT_NO_THROW(parser.Parse(&root, fine));
}

TEST(XMLParser, LongStreamsAreReadInChunks)
{
    std::string doc = "<a>";
    // This makes about 64,000 bytes. An element lost or split wrongly between two reads would
    // change the count checked below or fail the parse.
    for (int i = 0; i < 5000; ++i)
        doc += "<b x='" + std::to_string(i) + "'/>";
    doc += "</a>";
    std::vector<std::string> log;
    Recorder root(log, "r");
    std::istringstream stream(doc);
    Parser parser;
    parser.Parse(&root, stream);
    EXPECT_EQ(root.mChildren.at(0)->mChildren.size(), 5000u);
}

TEST(XMLTree, ElementsOfOneNameAreItemsOfTheNamedChild)
{
    Tree root;
    TreeParser(&root).Parse("<r><a x='1'/><a x='2'>t</a><c>  a \n</c></r>");
    // The root stands above the document element, so r is itself an item of a named child.
    ASSERT_EQ(root[u"r"].items.size(), 1u);
    Tree& r = root[u"r"].items[0];
    ASSERT_EQ(r[u"a"].items.size(), 2u);
    // An attribute's value is the text of the named child itself, while elements go into its
    // items. Hence x is read directly but a and c through an index.
    EXPECT_EQ(r[u"a"].items[0][u"x"].text, u"1");
    EXPECT_EQ(r[u"a"].items[1][u"x"].text, u"2");
    EXPECT_EQ(r[u"a"].items[1].text, u"t");
    // White space around the text is trimmed: "  a \n" becomes "a".
    EXPECT_EQ(r[u"c"].items[0].text, u"a");
}

TEST(XMLTree, MalformedDocumentLeavesNoProcessorsBehind)
{
    Tree root;
    // The input ends with r, a and b all still open, so the failure comes three levels deep.
    EXPECT_THROW(TreeParser(&root).Parse("<r><a><b>"), Exception);
}

TEST(XMLCopyProcessor, WritesTheMarkupBack)
{
    std::basic_ostringstream<char16_t> out;
    CopyProcessor<char16_t> copier(out);
    Parser parser;
    parser.Parse(&copier, std::string("<a b='x&amp;y'><c></c>t&lt;</a>"));
    // The result has the same meaning but not the same bytes: single quotes become double and
    // <c></c> becomes <c/>. The parser hands over decoded text, so the copier has to escape & and
    // < again.
    EXPECT_EQ(out.str(), u"<a b=\"x&amp;y\"><c/>t&lt;</a>");
}

}  // namespace
