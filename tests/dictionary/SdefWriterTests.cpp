// The sdef writer: the text helpers, each output flag, and the page XML of a fixture
// dictionary against its expected text.

#include "SdefTestSupport.h"

#include "dictionary/SDEFWriter.h"

#include "CarbonCore/FourCharCode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>
#include <iterator>

using namespace sdeftest;
using Dict = SDEFDictionary;

namespace {

std::string ToUTF8(const std::u16string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

template <class Write>
std::string Written(Write&& write)
{
    std::basic_ostringstream<char16_t> out;
    write(out);
    return ToUTF8(out.str());
}

std::string Generate(const Dict::EntryBase* entry, UInt32 flags)
{
    return Written([&](auto& out) { entry->GenerateXML(out, flags); });
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SdefWriterText, EscapingKeepsTheOutputLegal)
{
    using sdefwriter::WriteEscaped;
    EXPECT_EQ(Written([](auto& o) { WriteEscaped(u"a\"b&c'd<e>f", o); }),
              "a&quot;b&amp;c&apos;d&lt;e&gt;f");
    // Tab, line breaks and letters beyond ASCII pass; other controls, noncharacters and
    // unpaired surrogates cannot stand in XML 1.0 and are left out.
    EXPECT_EQ(Written([](auto& o) { WriteEscaped(u"\t\n\r\u00e9", o); }), "\t\n\r\xC3\xA9");
    EXPECT_EQ(Written([](auto& o) {
                  WriteEscaped(std::u16string(u"a\u0001b\u001Fc\uFFFEd\uFFFF", 8) + u'\xD800' + u"e"
                                   + u'\xDC00' + u"f\U0001F600",
                               o);
              }),
              "abcdef\xF0\x9F\x98\x80");
}

TEST(SdefWriterText, CodesAndIntercapsNames)
{
    using sdefwriter::FormatCode;
    using sdefwriter::FormatCodeNumber;
    EXPECT_EQ(Written([](auto& o) { FormatCode(u"ab c ", o); }), "ab c ");
    EXPECT_EQ(Written([](auto& o) { FormatCode(u"null", o); }), "null");
    EXPECT_EQ(Written([](auto& o) { FormatCode(u"<&>", o); }), "&lt;&amp;&gt;");
    EXPECT_EQ(Written([](auto& o) { FormatCode(std::u16string(u"\0\0A\x7F", 4), o); }),
              "0x0000417f");
    EXPECT_EQ(Written([](auto& o) { FormatCode(std::u16string(u"\u00c4\x01", 2), o); }), "0x8001");
    EXPECT_EQ(Written([](auto& o) { FormatCode(u"", o); }), "");
    EXPECT_EQ(Written([](auto& o) { FormatCodeNumber(FOUR_CHAR_CODE("null"), o); }), "null");
    EXPECT_EQ(Written([](auto& o) { FormatCodeNumber(1, o); }), "0x00000001");

    Dict dictionary;
    Dict::SuiteEntry* suite = dictionary.FindOrCreateSuite(u"S");
    const std::pair<const char16_t*, const char16_t*> names[] = {
        {u"bounds", u"bounds"}, {u"file name", u"fileName"}, {u"item id", u"itemID"},
        {u"Text Item", u"TextItem"}, {u"a  b", u"aB"}, {u"x\ty", u"xY"}, {u"a \u00e9t\u00e9", u"a\u00e9t\u00e9"},
    };
    for (const auto& [name, intercaps] : names) {
        EXPECT_EQ(sdefwriter::MakeIntercapsName(*dictionary.FindOrCreateClass(name, suite)),
                  intercaps)
            << Narrow(name);
    }
}

TEST(SdefWriter, PageXMLOfAFixtureDictionary)
{
    Dict dictionary;
    dictionary.Read(FixturePath("sdef/writer/page.sdef").c_str());
    Dict::SuiteEntry* suite = dictionary.FindSuiteByName(u"Core Suite");
    ASSERT_NE(suite, nullptr);
    const std::string page = ToUTF8(suite->GetXML());
    const std::string expected = ReadFile(FixturePath("sdef/writer/page-core-suite.xml"));
    EXPECT_EQ(page, expected);
    if (page != expected)
        std::ofstream("/tmp/sdef-writer-actual.xml") << page;

    // The page is well-formed: the reader takes it back.
    Dict again;
    std::istringstream stream(page);
    ASSERT_NO_THROW(again.ParseStream(stream));

    // Made once; made anew after the caches are reset.
    const TCLString* first = &suite->GetXML();
    EXPECT_EQ(&suite->GetXML(), first);
    suite->mDescription = u"Changed.";
    EXPECT_EQ(suite->GetXML().find(u"Changed."), TCLString::npos);
    dictionary.ResetBrowserCaches();
    EXPECT_NE(suite->GetXML().find(u"Changed."), TCLString::npos);
}

TEST(SdefWriter, FlagsChooseTheOptionalItems)
{
    Dict dictionary;
    dictionary.Read(FixturePath("sdef/writer/page.sdef").c_str());
    Dict::ClassEntry* document = dictionary.FindClassByName(u"document");
    Dict::ClassEntry* application = dictionary.FindClassByName(u"application");
    ASSERT_NE(document, nullptr);

    // No flags: the plain form, see-also and intercaps names left out.
    EXPECT_EQ(Generate(document, 0),
              "<class name=\"document\" description=\"A text document.\" code=\"docu\" "
              "plural=\"documents\"><synonym name=\"doc\"/><property name=\"file id\" "
              "code=\"ID  \" access=\"r\"><type type=\"integer\"/></property></class>");
    EXPECT_EQ(Generate(document, Dict::kXMLIntercapsName | Dict::kXMLExtensions
                                     | Dict::kXMLNoDescription | Dict::kXMLAllHidden),
              "<class name=\"document\" intercapsName=\"document\" code=\"docu\" hidden=\"yes\" "
              "plural=\"documents\"><synonym name=\"doc\"/><tl-see-also name=\"window\"/>"
              "<property name=\"file id\" intercapsName=\"fileID\" code=\"ID  \" hidden=\"yes\" "
              "access=\"r\"><type type=\"integer\"/></property></class>");

    // Own members only, or inherited ones too.
    const std::string own = Generate(application, Dict::kXMLCompact);
    EXPECT_EQ(own.find("name=\"class\""), std::string::npos);
    EXPECT_NE(own.find("<element type=\"document\" plural=\"documents\" access=\"rw\"></element>"),
              std::string::npos);
    EXPECT_NE(own.find("<property name=\"bounds\" code=\"pbnd\" access=\"rw\"><type type=\"integer\" "
                       "list=\"yes\"/></property><property name=\"name\""),
              std::string::npos);   // pbnd before pnam
    const std::string inherited = Generate(application, Dict::kXMLInherited);
    EXPECT_NE(inherited.find("name=\"class\""), std::string::npos);
    EXPECT_NE(inherited.find("<responds-to name=\"close\"></responds-to>"), std::string::npos);

    // Compact: no inline count, no accessors, no tl-event.
    Dict::EnumerationEntry* options = dictionary.FindEnumerationByName(u"save options");
    EXPECT_NE(Generate(options, 0).find("inline=\"2\""), std::string::npos);
    EXPECT_EQ(Generate(options, Dict::kXMLCompact).find("inline"), std::string::npos);
    const Dict::EntryBase* fetch = dictionary.FindCommandByName(u"fetch");
    EXPECT_NE(Generate(fetch, Dict::kXMLExtensions).find("tl-event=\"yes\""), std::string::npos);
    EXPECT_EQ(Generate(fetch, Dict::kXMLExtensions | Dict::kXMLCompact).find("tl-event"),
              std::string::npos);
    EXPECT_EQ(Generate(options, Dict::kXMLNoDocumentation | Dict::kXMLNoDescription)
                  .find("description"),
              std::string::npos);

    // Extension elements keep their form unless plain elements are asked for.
    Dict extended;
    ParseText(extended, InSuite("<class name='a' code='aaaa'><tl-element type='a'/>"
                                "<tl-responds-to command='x'/></class>"));
    const Dict::ClassEntry* a = extended.FindClassByName(u"a");
    EXPECT_NE(Generate(a, 0).find("<tl-element type=\"a\""), std::string::npos);
    EXPECT_NE(Generate(a, 0).find("<tl-responds-to name=\"x\"/>"), std::string::npos);
    EXPECT_NE(Generate(a, Dict::kXMLPlainElements).find("<element type=\"a\""), std::string::npos);
    EXPECT_NE(Generate(a, Dict::kXMLCrossReferences).find("<responds-to name=\"x\" class=\"a\" "
                                                          "command=\"yes\"/>"),
              std::string::npos);
}

TEST(SdefWriter, SynonymsCodesAndAccess)
{
    Dict dictionary;
    ParseText(dictionary,
              InSuite("<class name='c' code='cccc'><synonym code='null'/><synonym name='n' code='0x00000001'/>"
                      "<synonym/><property name='p' code='pppp' type='text' access='rw'/></class>"
                      "<record-type name='r' code='rrrr'/>"));
    Dict::ClassEntry* c = dictionary.FindClassByName(u"c");
    c->mProperties[0]->mReadable = c->mProperties[0]->mWritable = false;
    EXPECT_EQ(Generate(c, 0),
              "<class name=\"c\" code=\"cccc\"><synonym/><synonym name=\"n\" code=\"0x00000001\"/>"
              "<synonym/><property name=\"p\" code=\"pppp\" access=\"\"><type type=\"text\"/>"
              "</property></class>");
    // A property of a record names no class.
    Dict records;
    ParseText(records, InSuite("<record-type name='r' code='rrrr'><property name='p' code='pppp'/>"
                               "</record-type>"));
    EXPECT_EQ(Generate(records.FindRecordByName(u"r"), Dict::kXMLCrossReferences),
              "<record-type name=\"r\" code=\"rrrr\"><property name=\"p\" code=\"pppp\" "
              "access=\"rw\"></property></record-type>");
}

// A class's properties are written in ascending order of their codes, whatever their names or
// the order they were declared in; one per code, the class's own before an inherited one of the
// same code.
TEST(SdefWriter, PropertiesAreListedByCode)
{
    Dict dictionary;
    ParseText(dictionary,
              InSuite("<class name='base' code='bbbb'><property name='zone' code='aaaa' type='text'/>"
                      "<property name='Name' code='pnam' type='text'/></class>"
                      "<class name='c' code='cccc' inherits='base'><property name='width' code='aaab' type='integer'/>"
                      "<property name='bounds' code='zzzz' type='text'/><property name='zone' code='aaaa' type='text'/>"
                      "</class>"));
    const auto order = [](const std::string& xml) {
        std::vector<std::string> names;
        for (std::size_t at = xml.find("<property name=\""); at != std::string::npos; at = xml.find("<property name=\"", at + 1)) {
            const std::size_t start = at + 16;
            names.push_back(xml.substr(start, xml.find('"', start) - start));
        }
        return names;
    };
    const Dict::ClassEntry* c = dictionary.FindClassByName(u"c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(order(Generate(c, 0)), (std::vector<std::string>{"zone", "width", "bounds"}));
    EXPECT_EQ(order(Generate(c, Dict::kXMLPageOutput)), (std::vector<std::string>{"zone", "width", "Name", "bounds"}));
}

TEST(SdefWriter, AggregatesLeaveHiddenEntriesOutWhileTheyAreNotShown)
{
    Dict dictionary;
    ParseText(dictionary, InSuite("<class name='shown' code='aaaa'/><class name='secret' code='bbbb' "
                                  "hidden='yes'/>"));
    const auto* classes = dictionary.GetRootBrowser()->GetRowEntry(1);
    ASSERT_NE(classes, nullptr);
    EXPECT_EQ(Generate(classes, 0), "<class name=\"shown\" code=\"aaaa\"></class>");
    EXPECT_EQ(ToUTF8(classes->GetXML()),
              "<?xml version=\"1.0\"?>\n<dictionary>\n<class name=\"shown\" "
              "intercapsName=\"shown\" code=\"aaaa\"></class></dictionary>\n");
    dictionary.SetShowHiddenInBrowser(true);
    EXPECT_NE(Generate(classes, 0).find("secret"), std::string::npos);
    // A suite writes its hidden entries, marked.
    EXPECT_NE(Generate(dictionary.FindSuiteByName(u"S"), 0).find("name=\"secret\" code=\"bbbb\" "
                                                                 "hidden=\"yes\""),
              std::string::npos);
}

}  // namespace
