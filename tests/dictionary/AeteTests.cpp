// Classic terminology: the record walk of AETEParser (order, counts, pads, stops, and data
// that ends early), and its conversion to sdef text that the sdef reader loads.

#include "AeteBuilder.h"
#include "SdefTestSupport.h"

#include "dictionary/AETEParser.h"
#include "dictionary/ConvertAeteToSdef.h"

#include "MacToolboxLib/CAEDesc.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "Files/ResourceMap.h"

#include <QString>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace aetetest;
using namespace sdeftest;

namespace {

std::string P(const unsigned char* pascal)
{
    return std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]);
}

std::string CodeText(FourCharCode code)
{
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

// Writes every call as a line; answers false at the call numbered `stopAt` (from 1).
class AeteRecorder : public AETEParser::IAETEHandler {
public:
    explicit AeteRecorder(int stopAt = 0) : mStopAt(stopAt) {}

    bool EnumProc(AETEParser&, const AETEParser::EnumRec& r, bool begin) override
    {
        return Note((begin ? "enum+ " : "enum- ") + CodeText(r.enumerationID) + " in "
                    + CodeText(r.suiteCode));
    }
    bool EnumrProc(AETEParser&, const AETEParser::EnumrRec& r) override
    {
        return Note("enumerator " + P(r.name) + " " + CodeText(r.enumeratorCode) + " of "
                    + CodeText(r.enumerationID));
    }
    bool OperProc(AETEParser&, const AETEParser::OperRec& r) override
    {
        return Note("operator " + P(r.name) + " " + CodeText(r.operatorCode));
    }
    bool EventProc(AETEParser&, const AETEParser::EventRec& r, bool begin) override
    {
        return Note((begin ? "event+ " : "event- ") + P(r.name) + " " + CodeText(r.eventClass)
                    + CodeText(r.eventID) + " reply " + CodeText(r.replyType) + " "
                    + P(r.replyDescription) + " direct " + CodeText(r.directParameterType) + " "
                    + std::to_string(r.directParameterFlags));
    }
    bool ParamProc(AETEParser&, const AETEParser::ParamRec& r) override
    {
        return Note("parameter " + P(r.name) + " " + CodeText(r.keyword) + " of "
                    + CodeText(r.eventID) + " flags " + std::to_string(r.flags));
    }
    bool ClassProc(AETEParser&, const AETEParser::ClassRec& r, bool begin) override
    {
        return Note((begin ? "class+ " : "class- ") + P(r.name) + " " + CodeText(r.classID)
                    + " at " + std::to_string(r.position));
    }
    bool PropProc(AETEParser&, const AETEParser::PropRec& r) override
    {
        return Note("property " + P(r.name) + " " + CodeText(r.propertyCode) + " "
                    + CodeText(r.type) + " of " + CodeText(r.classID));
    }
    bool ElemProc(AETEParser&, const AETEParser::ElementRec& r, bool begin) override
    {
        return Note((begin ? "element+ " : "element- ") + CodeText(r.elementClass));
    }
    bool KeyFormProc(AETEParser&, const AETEParser::KeyFormRec& r) override
    {
        return Note("keyform " + CodeText(r.keyForm) + " of " + CodeText(r.elementClass) + " in "
                    + CodeText(r.classID));
    }
    bool SuiteProc(AETEParser&, const AETEParser::SuiteRec& r, bool begin) override
    {
        return Note((begin ? "suite+ " : "suite- ") + P(r.name) + " " + CodeText(r.suiteCode)
                    + " at " + std::to_string(r.position));
    }
    bool HeaderProc(AETEParser&, const AETEParser::HeaderRec& r, bool begin) override
    {
        return Note((begin ? "header+ " : "header- ") + std::to_string(r.majorVersion) + " at "
                    + std::to_string(r.position));
    }

    std::vector<std::string> mCalls;

private:
    bool Note(const std::string& call)
    {
        mCalls.push_back(call);
        return int(mCalls.size()) != mStopAt;
    }
    int mStopAt;
};

// Two suites; the second starts at `SecondSuite`.
struct TwoSuites {
    AeteBuilder data;
    long secondSuite = 0;

    TwoSuites()
    {
        data.Header(2);
        data.Suite("One", "", C("one "));   // empty description: the name's end decides the pad
        data.Count(1).Event("go", "Go.", C("gogo"), C("now "), C("null"), "", 0, C("TEXT"), "x",
                            0x8000, 1);
        data.Parameter("with", C("with"), C("long"), "", 0x4000);
        data.Count(1).Class("thing", C("thng"), "A thing.");
        data.Count(1).Property("size", C("ptsz"), C("long"), "", 0);
        data.Count(1).Element(C("thng"), {C("indx"), C("name")});
        data.Count(1).Operator("contains", C("cont"), "");
        data.Count(1).Enumeration(C("yn  "), 2).Enumerator("yes", C("yes "), "").Enumerator("no", C("no  "), "");
        secondSuite = data.Size();
        data.Suite("Two", "Second.", C("two "));
        data.Count(-3).Count(0).Count(-1).Count(0);   // negative counts: no items
    }
};

TEST(AETEParser, WalksEveryRecordInOrder)
{
    TwoSuites two;
    auto handle = two.data.MakeHandle();
    AeteRecorder recorder;
    long offset = 0;
    EXPECT_TRUE(AETEParser(&recorder).Parse(handle.get(), offset));
    EXPECT_EQ(offset, two.data.Size());
    const std::vector<std::string> expected = {
        "header+ 1 at 0",
        "suite+ One one  at 8",
        "event+ go gogonow  reply null  direct TEXT 32768",
        "parameter with with of now  flags 16384",
        "event- go gogonow  reply null  direct TEXT 32768",
        "class+ thing thng at 78",
        "property size ptsz long of thng",
        "element+ thng",
        "keyform indx of thng in thng",
        "keyform name of thng in thng",
        "element- thng",
        "class- thing thng at 78",
        "operator contains cont",
        "enum+ yn   in one ",
        "enumerator yes yes  of yn  ",
        "enumerator no no   of yn  ",
        "enum- yn   in one ",
        "suite- One one  at 8",
        "suite+ Two two  at " + std::to_string(two.secondSuite),
        "suite- Two two  at " + std::to_string(two.secondSuite),
        "header- 1 at 0",
    };
    EXPECT_EQ(recorder.mCalls, expected);

    // The second suite alone, from its remembered position.
    AeteRecorder second;
    offset = two.secondSuite;
    EXPECT_TRUE(AETEParser(&second).ParseSuite(handle.get(), offset));
    EXPECT_EQ(second.mCalls.front(), "suite+ Two two  at " + std::to_string(two.secondSuite));
    EXPECT_EQ(second.mCalls.size(), 2u);
    EXPECT_EQ(offset, two.data.Size());

    // Without a handler the walk only reads.
    offset = 0;
    EXPECT_TRUE(AETEParser(nullptr).Parse(handle.get(), offset));
    EXPECT_EQ(offset, two.data.Size());
}

TEST(AETEParser, EmptyHeaderAndPads)
{
    AeteBuilder empty;
    empty.Header(0);
    AeteRecorder recorder;
    long offset = 0;
    EXPECT_TRUE(AETEParser(&recorder).Parse(empty.MakeHandle().get(), offset));
    EXPECT_EQ(recorder.mCalls, (std::vector<std::string>{"header+ 1 at 0", "header- 1 at 0"}));

    // The suite's empty name and description take two bytes from offset 8: no pad before the
    // code. A one-letter name leaves the offset odd after the description, so a pad follows.
    AeteBuilder padded;
    padded.Header(1).Suite("", "", C("aaaa")).Count(0).Count(0).Count(0).Count(0);
    EXPECT_EQ(padded.Size(), 8 + 2 + 4 + 4 + 8);
    AeteBuilder odd;
    odd.Header(1).Suite("a", "", C("aaaa")).Count(0).Count(0).Count(0).Count(0);
    EXPECT_EQ(odd.Size(), 8 + 3 + 1 + 4 + 4 + 8);
    for (const AeteBuilder* data : {&padded, &odd}) {
        AeteRecorder suites;
        offset = 0;
        EXPECT_TRUE(AETEParser(&suites).Parse(data->MakeHandle().get(), offset));
        EXPECT_EQ(suites.mCalls.at(1).substr(0, 12), data == &odd ? "suite+ a aaa" : "suite+  aaaa");
        EXPECT_EQ(offset, data->Size());
    }
}

TEST(AETEParser, AFalseAnswerEndsTheWalk)
{
    TwoSuites two;
    auto handle = two.data.MakeHandle();
    for (int stopAt : {1, 2, 3, 8}) {
        AeteRecorder recorder(stopAt);
        long offset = 0;
        EXPECT_FALSE(AETEParser(&recorder).Parse(handle.get(), offset)) << stopAt;
        EXPECT_EQ(int(recorder.mCalls.size()), stopAt);
    }
}

TEST(AETEParser, NeverReadsPastTheEndOfTheData)
{
    TwoSuites two;
    // Every shorter piece of the data ends inside a record: the walk fails, reading nothing
    // beyond the handle (the sanitizer builds would catch a stray read).
    for (long size = 0; size < two.data.Size(); ++size) {
        auto handle = two.data.MakeHandle(size);
        AeteRecorder recorder;
        long offset = 0;
        try {
            AETEParser(&recorder).Parse(handle.get(), offset);
            ADD_FAILURE() << "no failure at size " << size;
        } catch (long status) {
            EXPECT_EQ(status, errAECorruptData);
            EXPECT_LE(offset, size);
        }
    }
    // A length byte that points beyond the end, and an offset outside the data.
    AeteBuilder longText;
    longText.Header(1).Byte(200).Text("short");
    auto handle = longText.MakeHandle();
    long offset = 0;
    EXPECT_THROW(AETEParser(nullptr).Parse(handle.get(), offset), long);
    offset = 1000;
    EXPECT_THROW(AETEParser(nullptr).ParseSuite(handle.get(), offset), long);
    offset = -4;
    EXPECT_THROW(AETEParser(nullptr).ParseSuite(handle.get(), offset), long);
    EXPECT_THROW(AETEParser(nullptr).Parse(nullptr, offset), long);
}

// --- Conversion -------------------------------------------------------------------------------

// The terminology of the conversion's golden test: every rule the conversion has.
AeteBuilder Terminology(ByteOrder order = ByteOrder::Host)
{
    AeteBuilder t(order);
    t.Header(2);
    t.Suite("Test Suite", "Things & <stuff>.", C("tsts"));
    // Events: one with a record-list reply and an enumerated parameter, one that scripts handle.
    t.Count(2);
    t.Event("open", "Open it.", C("aevt"), C("odoc"), C("lr  "), "The records.", 0, C("file"),
            "The file.", 0x8000, 2);
    t.Parameter("saving", C("savo"), C("savo"), "Save first?", 0x8000);
    t.Parameter("caf\x8e", C("cafe"), C("ls  "), "", 0x4000);
    t.Event("folder opened", "", C("faco"), C("fopn"), C("null"), "", 0, 0, "", 0, 0);
    // Classes.
    t.Count(6);
    t.Class("application", C("capp"), "The application.");
    t.Count(3);
    t.Property("name", C("pnam"), C("TEXT"), "Its name.", 0);
    t.Property("mode", C("mode"), C("enm1"), "How it runs.", 0x1000);
    t.Property("types", C("ptyp"), C("tenm"), "", 0x0800);
    t.Count(1).Element(C("docu"), {C("test"), C("indx"), C("name"), C("prop")});
    t.Class("document", C("docu"), "A document.");
    t.Count(3);
    t.Property("", 0x6340235E, C("cobj"), "", 0);
    t.Property("mode", C("dmod"), C("enm2"), "Its mode.", 0x1000);
    t.Property("save options", C("svop"), C("savo"), "When saving.", 0);
    t.Count(0);
    t.Class("documents", C("docu"), "");
    t.Count(1).Property("", 0x63402321, C("docu"), "", 0x0001);
    t.Count(0);
    t.Class("item", C("cobj"), "Anything.").Count(0).Count(0);
    t.Class("save options", C("svop"), "").Count(0).Count(0);
    t.Class("caf\x8e", C("cafe"), "Accented \x8e.").Count(0).Count(0);
    t.Count(1).Operator("contains", C("cont"), "Not converted.");
    t.Count(6);
    t.Enumeration(C("enm1"), 2).Enumerator("fast", C("fast"), "Quickly.").Enumerator("slow", C("slow"), "");
    t.Enumeration(C("enm2"), 1).Enumerator("plain", C("plan"), "");
    t.Enumeration(C("savo"), 2).Enumerator("yes", C("yes "), "Save.").Enumerator("no", C("no  "), "");
    t.Enumeration(C("unus"), 1).Enumerator("never", C("nevr"), "");
    t.Enumeration(C("kfrm"), 1).Enumerator("index", C("indx"), "");
    // Types: text, a class, and itself (a cycle that must end).
    t.Enumeration(C("tenm"), 3).Enumerator("", C("TEXT"), "").Enumerator("", C("docu"), "")
        .Enumerator("", C("tenm"), "");
    // The hidden suite.
    t.Suite("Hidden", "", C("tpnm"));
    t.Count(1).Event("secret command", "", C("hidn"), C("cmnd"), 0, "", 0, C("****"), "", 0, 1);
    t.Parameter("key", C("key "), C("ns  "), "", 0);
    t.Count(1).Class("secret", C("secr"), "").Count(1).Property("value", C("valu"), C("enm1"), "", 0);
    t.Count(1).Element(C("secr"), {C("ID  ")});
    t.Count(0).Count(0);
    return t;
}

std::string Convert(const AEDesc& terminology, const AEDesc& system = CAEDesc::sEmpty)
{
    std::ostringstream out;
    ConvertAeteToSdef("Test \xc3\xa9 App", terminology, system, out);
    return out.str();
}

TEST(ConvertAeteToSdef, GoldenTerminologyGivesTheExpectedSdef)
{
    const AeteBuilder terminology = Terminology();
    CAEDesc descriptor;
    descriptor.Set(FOUR_CHAR_CODE("aete"), terminology.Bytes().data(), terminology.Size());
    const std::string sdef = Convert(descriptor);

    std::ifstream in(FixturePath("aete/terminology.sdef"), std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(sdef, expected);
    if (sdef != expected)
        std::ofstream("/tmp/aete-actual.sdef", std::ios::binary) << sdef;

    // The system terminology changes nothing; a list of resources reads each in turn.
    CAEDesc list;
    list.MakeList();
    list.AppendItem(descriptor);
    EXPECT_EQ(Convert(list, descriptor), sdef);

    // The sdef reader takes the document, with what the conversion decided.
    SDEFDictionary dictionary;
    std::istringstream stream(sdef);
    ASSERT_NO_THROW(dictionary.ParseStream(stream));
    EXPECT_EQ(dictionary.GetSuites().size(), 2u);
    EXPECT_TRUE(dictionary.FindSuiteByName(u"Hidden")->mHidden);
    SDEFDictionary::ClassEntry* document = dictionary.FindClassByName(u"document");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->mInherits, u"item");
    EXPECT_EQ(document->mPlural, u"documents");
    EXPECT_NE(dictionary.FindEnumerationByName(u"save options enumeration"), nullptr);
    EXPECT_NE(dictionary.FindEnumerationByName(u"document mode"), nullptr);
    EXPECT_NE(dictionary.FindTypeByName(u"caf"), nullptr);   // accented letter left out
    EXPECT_NE(dynamic_cast<SDEFDictionary::ValueTypeEntry*>(dictionary.FindTypeByName(u"save options")),
              nullptr);
    EXPECT_NE(dictionary.FindCommandByName(u"folder opened"), nullptr);
    EXPECT_EQ(dictionary.FindCommandByName(u"folder opened")->GetKind(), u"event");
    auto* open = dynamic_cast<SDEFDictionary::CommandEntry*>(dictionary.FindCommandByName(u"open"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->mParameters.at(1)->mName, u"caf\u00e9");   // record text keeps its letters
    EXPECT_TRUE(dictionary.GetErrors().empty());
}

// A resource fork with one resource, laid out byte for byte as the platform writes it: the
// header, the data at 256, then the map with one type and one unnamed reference.
std::string ForkHolding(ResType type, SInt16 id, const std::string& data)
{
    auto put32 = [](std::string& out, UInt32 value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out += char((value >> shift) & 0xFF);
    };
    auto put16 = [](std::string& out, UInt16 value) {
        out += char(value >> 8);
        out += char(value & 0xFF);
    };
    const UInt32 dataLength = UInt32(4 + data.size());
    const UInt32 mapOffset = 256 + dataLength;
    const UInt32 mapLength = 28 + 2 + 8 + 12;
    std::string header;
    put32(header, 256);
    put32(header, mapOffset);
    put32(header, dataLength);
    put32(header, mapLength);
    std::string fork = header;
    fork.resize(256, '\0');
    put32(fork, UInt32(data.size()));
    fork += data;
    fork += header;
    put32(fork, 0);        // next-map handle
    put16(fork, 0);        // file reference
    put16(fork, 0);        // file attributes
    put16(fork, 28);       // type list
    put16(fork, 28 + 2 + 8 + 12);  // name list: empty, at the end
    put16(fork, 0);        // one type
    put32(fork, type);
    put16(fork, 0);        // one resource
    put16(fork, 2 + 8);    // its reference list
    put16(fork, UInt16(id));
    put16(fork, 0xFFFF);   // no name
    put32(fork, 0);        // attributes and data offset 0
    put32(fork, 0);        // handle
    return fork;
}

// Terminology as every file from its home platform stores it, big-endian in a resource fork,
// reads as the same dictionary as the terms built in memory; and written back, the fork holds
// it big-endian again, byte for byte.
TEST(ConvertAeteToSdef, TerminologyStoredBigEndianReadsAsTheSameDictionary)
{
    const AeteBuilder stored = Terminology(ByteOrder::Stored);
    const AeteBuilder inMemory = Terminology(ByteOrder::Host);
    for (const ResType type : {FOUR_CHAR_CODE("aete"), FOUR_CHAR_CODE("aeut")}) {
        const std::string fork = ForkHolding(type, 0, stored.Bytes());
        Files::ResourceMapContents contents;
        ASSERT_EQ(Files::ParseResourceMap(fork, contents), noErr);
        ASSERT_EQ(contents.types.size(), 1u);
        const std::string& read = contents.types[0].resources.at(0).data;
        EXPECT_EQ(read, inMemory.Bytes());

        CAEDesc descriptor;
        descriptor.Set(FOUR_CHAR_CODE("aete"), read.data(), long(read.size()));
        std::ifstream in(FixturePath("aete/terminology.sdef"), std::ios::binary);
        const std::string expected((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(Convert(descriptor), expected);

        std::string written;
        ASSERT_EQ(Files::WriteResourceMap(contents, written), noErr);
        EXPECT_EQ(written, fork);
    }
    // Stored terminology that ends early is turned as far as it goes: the fork still reads, and
    // the conversion refuses the terms as damaged.
    for (const std::size_t size : {std::size_t(1), std::size_t(7), stored.Bytes().size() / 2}) {
        Files::ResourceMapContents contents;
        ASSERT_EQ(Files::ParseResourceMap(ForkHolding(FOUR_CHAR_CODE("aete"), 0, stored.Bytes().substr(0, size)), contents),
                  noErr);
        const std::string& read = contents.types[0].resources.at(0).data;
        ASSERT_EQ(read.size(), size);
        CAEDesc descriptor;
        descriptor.Set(FOUR_CHAR_CODE("aete"), read.data(), long(read.size()));
        std::ostringstream out;
        EXPECT_THROW(ConvertAeteToSdef("x", descriptor, CAEDesc::sEmpty, out), long) << size;
    }
}

// Codes with the Mac OS Roman bytes whose characters changed between editions of the set
// (0xBD, 0xDB, 0xF0) keep them through the conversion, the reader and the writer.
TEST(ConvertAeteToSdef, CodesKeepEveryMacRomanByte)
{
    const FourCharCode handlerClass = 0x575757BD;  // 'WWW' + 0xBD
    const FourCharCode classCode = 0x61DBF062;     // 'a' 0xDB 0xF0 'b'
    AeteBuilder t;
    t.Header(1);
    t.Suite("Web", "", C("webs"));
    t.Count(1).Event("show document", "", handlerClass, C("sdoc"), C("null"), "", 0, 0, "", 0, 0);
    t.Count(1).Class("page", classCode, "").Count(0).Count(0);
    t.Count(0).Count(0);  // no operators, no enumerations
    CAEDesc descriptor;
    descriptor.Set(FOUR_CHAR_CODE("aete"), t.Bytes().data(), t.Size());
    const std::string sdef = Convert(descriptor);

    SDEFDictionary dictionary;
    std::istringstream stream(sdef);
    ASSERT_NO_THROW(dictionary.ParseStream(stream));
    auto* show = dynamic_cast<SDEFDictionary::CommandEntry*>(dictionary.FindCommandByName(u"show document"));
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->mEventClass, handlerClass);
    EXPECT_EQ(show->mAECode, FOUR_CHAR_CODE("sdoc"));
    EXPECT_EQ(show->GetKind(), u"event");  // the pair is a handler event by its codes
    ASSERT_NE(dictionary.FindTypeByCode(classCode), nullptr);  // a bare class becomes a value type

    // The writer's page of the suite reads back to the same codes.
    std::u16string page = dictionary.FindSuiteByName(u"Web")->GetXML();
    std::string utf8 = QString::fromStdU16String(page).toStdString();
    SDEFDictionary again;
    std::istringstream pageStream(utf8);
    ASSERT_NO_THROW(again.ParseStream(pageStream));
    auto* shown = dynamic_cast<SDEFDictionary::CommandEntry*>(again.FindCommandByName(u"show document"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->mEventClass, handlerClass);
    EXPECT_NE(again.FindTypeByCode(classCode), nullptr);
}

TEST(ConvertAeteToSdef, EmptyTerminologyGivesAnEmptyDictionary)
{
    CAEDesc list;
    list.MakeList();
    const std::string empty = "<?xml version=\"1.0\" encoding=\"MacRoman\"?>\n"
                              "<dictionary name=\"Test  App\">\n</dictionary>\n";
    EXPECT_EQ(Convert(CAEDesc::sEmpty), empty);
    EXPECT_EQ(Convert(list), empty);
}

TEST(ConvertAeteToSdef, UnreadableTerminologyFailsAndWritesNothing)
{
    const AeteBuilder terminology = Terminology();
    for (long size : {1L, 9L, terminology.Size() / 2, terminology.Size() - 1}) {
        CAEDesc descriptor;
        descriptor.Set(FOUR_CHAR_CODE("aete"), terminology.Bytes().data(), size);
        std::ostringstream out;
        try {
            ConvertAeteToSdef("x", descriptor, CAEDesc::sEmpty, out);
            ADD_FAILURE() << "no failure at size " << size;
        } catch (long status) {
            EXPECT_EQ(status, errAECorruptData);
        }
        EXPECT_TRUE(out.str().empty());
    }
}

}  // namespace
