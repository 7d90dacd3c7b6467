// Damaged stored scripts are refused with a status and never crash: truncation, a wrong
// trailer, magic, version or component, flipped bytes and counts, and hand-made data that
// breaks the tree's or the object table's rules. Storing refuses what loading would refuse.

#include "engine/Interpreter.h"
#include "engine/Parser.h"
#include "engine/ScriptStorage.h"
#include "engine/StorageBytes.h"
#include "engine/UnicodeText.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace AppleScript;

namespace {

const char16_t* const kSampleScript =
    u"property n : 0\n"
    u"property L : {1, 2.5, \"text\", {a:true}}\n"
    u"property d : date \"Saturday, December 12, 2026 at 16:00:00\"\n"
    u"script Inner\n"
    u"property x : 1\n"
    u"on bump()\n"
    u"set x to x + 1\n"
    u"end bump\n"
    u"end script\n"
    u"on twice(v)\n"
    u"return v * 2\n"
    u"end twice\n"
    u"set n to n + 1\n"
    u"set r to a reference to item 2 of L\n"
    u"set self to me\n"
    u"set h to twice\n"
    u"tell Inner to bump()\n"
    u"return twice(n)";

std::vector<uint8_t> SampleBytes()
{
    Interpreter interpreter;
    auto script = interpreter.load(CompileSource(kSampleScript));
    interpreter.run(script);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(StoreScript(script, false, bytes), noErr);
    return bytes;
}

// Loads the bytes and, when they load, runs the script under a small statement budget.
OSStatus LoadAndRun(const std::vector<uint8_t>& bytes)
{
    Interpreter interpreter;
    int budget = 200;
    interpreter.setActiveProc([&budget](const Node&) -> OSStatus { return --budget < 0 ? -128 : 0; });
    LoadedScript loaded;
    const OSStatus status = LoadScript(bytes, interpreter, loaded);
    if (status == noErr) {
        try {
            interpreter.run(loaded.script);
        } catch (const ScriptError&) {
        }
    }
    return status;
}

void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + size_t(i)] = uint8_t(value >> (24 - 8 * i));
}

// Stored data made by hand: the header, `body`, the trailer.
std::vector<uint8_t> Craft(const std::function<void(StorageWriter&)>& body)
{
    StorageWriter out;
    out.word32(kStorageMagic);
    out.word32(kStorageFormatVersion);
    out.word32(kStorageSubtype);
    out.word32(0);
    body(out);
    out.word32(kStorageTrailer);
    return out.bytes();
}

// Stored kind numbers of the nodes the hand-made data uses.
constexpr unsigned kIntegerLiteral = 1, kBlock = 32, kExpressionStatement = 33;
constexpr uint8_t kObjectList = 1, kObjectScript = 3, kObjectVariable = 4, kObjectReference = 5;
constexpr uint8_t kTagNothing = 0, kTagInteger = 1, kTagObject = 12;

void WriteNode(StorageWriter& out, unsigned kind, unsigned children)
{
    out.unsignedNumber(kind);
    out.unsignedNumber(0);  // no fields besides the range
    out.unsignedNumber(0);
    out.unsignedNumber(0);
    out.unsignedNumber(children);
}

// One program without source: a block holding "1", or a statement with no expression.
void WriteProgram(StorageWriter& out, bool sound = true)
{
    out.unsignedNumber(1);
    out.byte(0);
    WriteNode(out, kBlock, 1);
    WriteNode(out, kExpressionStatement, sound ? 1 : 0);
    if (sound)
        WriteNode(out, kIntegerLiteral, 0);
}

// A script object header: no name, program 0, body node 0, the enclosing link, no properties.
void WriteScriptHeader(StorageWriter& out, unsigned enclosing = 0)
{
    out.text(u"");
    out.unsignedNumber(0);
    out.unsignedNumber(0);
    out.unsignedNumber(enclosing);
    out.unsignedNumber(0);
}

// A script object's contents: no handlers, no parent, no globals, the given run variables.
void WriteScriptContents(StorageWriter& out, const std::vector<std::pair<std::u16string, unsigned>>& variables = {})
{
    out.unsignedNumber(0);
    out.byte(kTagNothing);
    out.unsignedNumber(0);
    out.unsignedNumber(variables.size());
    for (const auto& [name, index] : variables) {
        out.text(name);
        out.unsignedNumber(index);
    }
}

// A script whose run variable r holds a reference made by `reference`.
std::vector<uint8_t> ScriptWithReference(const std::function<void(StorageWriter&)>& reference)
{
    return Craft([&](StorageWriter& out) {
        WriteProgram(out);
        out.unsignedNumber(3);
        out.byte(kObjectScript);
        out.byte(kObjectVariable);
        out.byte(kObjectReference);
        WriteScriptHeader(out);
        WriteScriptContents(out, {{u"r", 1}});
        out.byte(1);  // variable: defined, holding the reference
        out.byte(kTagObject);
        out.unsignedNumber(2);
        reference(out);
        out.unsignedNumber(0);  // root
    });
}

}  // namespace

TEST(StorageDamage, HeaderAndTrailerFaultsAnswerTheirStatus)
{
    const auto good = SampleBytes();
    ASSERT_EQ(LoadAndRun(good), noErr);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        OSStatus expected;
    };
    const Case cases[] = {
        {"empty", [](auto& b) { b.clear(); }, errOSACorruptData},
        {"trailer alone", [](auto& b) { b = {0xFA, 0xDE, 0xDE, 0xAD}; }, errOSACorruptData},
        {"header and trailer only", [](auto& b) { b.erase(b.begin() + 16, b.end() - 4); }, errOSACorruptData},
        {"wrong trailer", [](auto& b) { b.back() = 0xAE; }, errOSACorruptData},
        {"no trailer", [](auto& b) { b.resize(b.size() - 4); }, errOSACorruptData},
        {"wrong magic", [](auto& b) { b[0] = 'X'; }, errOSACorruptData},
        {"version 0", [](auto& b) { PutWord(b, 4, 0); }, errOSADataFormatObsolete},
        {"version 2", [](auto& b) { PutWord(b, 4, 2); }, errOSADataFormatTooNew},
        {"another component", [](auto& b) { PutWord(b, 8, FOUR_CHAR_CODE("xyzw")); }, errOSABadStorageType},
        {"unknown flag", [](auto& b) { PutWord(b, 12, 0x10); }, errOSADataFormatTooNew},
        {"run-only flag over a kept source", [](auto& b) { PutWord(b, 12, kStorageRunOnlyFlag); }, errOSACorruptData},
        {"extra byte before the trailer", [](auto& b) { b.insert(b.end() - 4, 0); }, errOSACorruptData},
        {"absurd program count", [](auto& b) {
             b.erase(b.begin() + 16, b.end() - 4);
             b.insert(b.begin() + 16, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
         }, errOSACorruptData},
        {"overlong number", [](auto& b) {
             b.erase(b.begin() + 16, b.end() - 4);
             b.insert(b.begin() + 16, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
         }, errOSACorruptData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = good;
        c.damage(bytes);
        EXPECT_EQ(LoadAndRun(bytes), c.expected);
    }
}

TEST(StorageDamage, TruncatedDataIsRefusedWherever_ItIsCut)
{
    const auto good = SampleBytes();
    for (size_t keep = 0; keep < good.size(); ++keep) {
        // Cut the body short but keep a trailer, as a careless copy might.
        std::vector<uint8_t> bytes(good.begin(), good.begin() + ptrdiff_t(keep));
        bytes.insert(bytes.end(), {0xFA, 0xDE, 0xDE, 0xAD});
        if (keep == good.size() - 4)
            continue;  // that is the whole data again
        SCOPED_TRACE(keep);
        const OSStatus status = LoadAndRun(bytes);
        EXPECT_NE(status, noErr);
    }
}

// A number is read one way with the longest form's room ahead of it and another near the end
// of the data: both read the same value and step past the same bytes, and both refuse a form
// longer than ten bytes, a tenth byte beyond the top bit and a form the data cuts short.
TEST(StorageDamage, NumbersReadAlikeWhereverTheyLie)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::optional<uint64_t> value;  // none: refused
    };
    const std::vector<uint8_t> ninePrefixBytes(9, 0xFF);
    auto withTenth = [&](uint8_t tenth) {
        auto bytes = ninePrefixBytes;
        bytes.push_back(tenth);
        return bytes;
    };
    const Case cases[] = {
        {"one byte", {0x7F}, 127},
        {"two bytes", {0x80, 0x01}, 128},
        {"three bytes", {0xFF, 0xFF, 0x03}, 65535},
        {"four bytes", {0x80, 0x80, 0x80, 0x01}, uint64_t(1) << 21},
        {"a padded small number", {0x85, 0x80, 0x80, 0x80, 0x00}, 5},
        {"the largest", withTenth(0x01), UINT64_MAX},
        {"a tenth byte past 64 bits", withTenth(0x02), std::nullopt},
        {"a tenth byte going on", withTenth(0x81), std::nullopt},
        {"eleven bytes", [&] { auto bytes = withTenth(0x80); bytes.push_back(0x00); return bytes; }(), std::nullopt},
    };
    for (const auto& c : cases) {
        for (bool atEnd : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (atEnd ? " at the end" : " with room after it"));
            // A marker number follows, and then either nothing or plenty of zeros.
            std::vector<uint8_t> data = c.bytes;
            data.push_back(0x05);
            if (!atEnd)
                data.insert(data.end(), 16, 0x00);
            StorageReader in(data);
            if (!c.value) {
                EXPECT_THROW(in.unsignedNumber(), StorageFailure);
                continue;
            }
            EXPECT_EQ(in.unsignedNumber(), *c.value);
            EXPECT_EQ(in.unsignedNumber(), 5u);
        }
    }
    // Cut short: each byte says more follow, and the data ends.
    for (size_t length = 1; length <= 10; ++length) {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> data(length, 0x80);
        StorageReader in(data);
        EXPECT_THROW(in.unsignedNumber(), StorageFailure);
    }
}

TEST(StorageDamage, EveryChangedByteLoadsSoundlyOrIsRefused)
{
    // Counts, indices, kinds, lengths and tags all sit somewhere in here; whatever a changed
    // byte makes of them, the load answers a status or gives a script that runs.
    const auto good = SampleBytes();
    size_t refused = 0;
    for (size_t offset = 16; offset + 4 < good.size(); ++offset) {
        for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x7F), uint8_t(good[offset] ^ 0x01), uint8_t(good[offset] + 1)}) {
            auto bytes = good;
            bytes[offset] = value;
            const OSStatus status = LoadAndRun(bytes);
            if (status != noErr) {
                EXPECT_EQ(status, errOSACorruptData) << "offset " << offset;
                ++refused;
            }
        }
    }
    EXPECT_GT(refused, 0u);
}

// A script stored before its first run ends with the initial values that wait for it, each
// named by its object and its property: a name no property statement of that object declares,
// or the list where the header says there is none, is refused; any changed byte among them
// loads soundly or is refused.
TEST(StorageDamage, WaitingInitialValuesAreCheckedAsTheyLoad)
{
    Interpreter compiler;
    // No application answers here: the command waits, and so does what reads its value.
    auto script = compiler.load(CompileSource(u"property q : «event sysoexec» \"true\"\n"
                                              u"script Inner\nproperty p : q & \"!\"\nend script"));
    std::vector<uint8_t> good;
    ASSERT_EQ(StoreScript(script, false, good), noErr);
    ASSERT_EQ(good[15] & kStorageWaitingValuesFlag, kStorageWaitingValuesFlag);
    ASSERT_EQ(LoadAndRun(good), noErr);
    // The last name before the trailer is Inner's "p", one UTF-16 unit.
    ASSERT_EQ(good[good.size() - 5], u'p');

    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"the header does not say values wait", [](auto& b) { b[15] &= uint8_t(~kStorageWaitingValuesFlag); }},
        {"a name no statement of the object declares", [](auto& b) { b[b.size() - 5] = 'z'; }},
        {"a property of another object", [](auto& b) { b[b.size() - 5] = 'q'; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = good;
        c.damage(bytes);
        EXPECT_EQ(LoadAndRun(bytes), errOSACorruptData);
    }
    for (size_t offset = good.size() - 16; offset + 4 < good.size(); ++offset) {
        for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(good[offset] ^ 0x01), uint8_t(good[offset] + 1)}) {
            auto bytes = good;
            bytes[offset] = value;
            const OSStatus status = LoadAndRun(bytes);
            EXPECT_TRUE(status == noErr || status == errOSACorruptData) << "offset " << offset << ": " << status;
        }
    }
}

TEST(StorageDamage, HandMadeDataBreakingTheRulesIsRefused)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        OSStatus expected;
    };
    const Case cases[] = {
        {"sound control case", Craft([](StorageWriter& out) {
             WriteProgram(out);
             out.unsignedNumber(1);
             out.byte(kObjectScript);
             WriteScriptHeader(out);
             WriteScriptContents(out);
             out.unsignedNumber(0);
         }), noErr},
        {"statement without its expression", Craft([](StorageWriter& out) {
             WriteProgram(out, false);
             out.unsignedNumber(1);
             out.byte(kObjectScript);
             WriteScriptHeader(out);
             WriteScriptContents(out);
             out.unsignedNumber(0);
         }), errOSACorruptData},
        {"unknown node kind", Craft([](StorageWriter& out) {
             out.unsignedNumber(1);
             out.byte(0);
             WriteNode(out, 999, 0);
         }), errOSACorruptData},
        {"operator number too large for any node", Craft([](StorageWriter& out) {
             out.unsignedNumber(1);
             out.byte(0);
             WriteNode(out, kBlock, 1);
             WriteNode(out, kExpressionStatement, 1);
             out.unsignedNumber(kIntegerLiteral);
             out.unsignedNumber(1 << 5);  // the operator number only
             out.unsignedNumber(0);
             out.unsignedNumber(0);
             out.signedNumber(70000);
             out.unsignedNumber(0);
             out.unsignedNumber(1);
             out.byte(kObjectScript);
             WriteScriptHeader(out);
             WriteScriptContents(out);
             out.unsignedNumber(0);
         }), errOSACorruptData},
        {"root that is no block", Craft([](StorageWriter& out) {
             out.unsignedNumber(1);
             out.byte(0);
             WriteNode(out, kIntegerLiteral, 0);
             out.unsignedNumber(1);
             out.byte(kObjectScript);
             WriteScriptHeader(out);
             WriteScriptContents(out);
             out.unsignedNumber(0);
         }), errOSACorruptData},
        {"range beyond the source", Craft([](StorageWriter& out) {
             out.unsignedNumber(1);
             out.byte(1);
             out.text(u"1");
             out.unsignedNumber(kBlock);
             out.unsignedNumber(0);
             out.unsignedNumber(0);
             out.unsignedNumber(2);  // 0-2 in a source of one unit
             out.unsignedNumber(0);
         }), errOSACorruptData},
        {"tree nested past the limit", Craft([](StorageWriter& out) {
             out.unsignedNumber(1);
             out.byte(0);
             for (int i = 0; i < 1200; ++i)
                 WriteNode(out, kBlock, 1);
             WriteNode(out, kBlock, 0);
         }), errOSACorruptData},
        {"object nobody holds", Craft([](StorageWriter& out) {
             WriteProgram(out);
             out.unsignedNumber(2);
             out.byte(kObjectScript);
             out.byte(kObjectList);
             WriteScriptHeader(out);
             WriteScriptContents(out);
             out.unsignedNumber(0);  // the list: empty
             out.unsignedNumber(0);
         }), errOSACorruptData},
        {"scripts enclosing each other", Craft([](StorageWriter& out) {
             WriteProgram(out);
             out.unsignedNumber(3);
             out.byte(kObjectScript);
             out.byte(kObjectScript);
             out.byte(kObjectVariable);
             WriteScriptHeader(out, 2);
             WriteScriptHeader(out, 1);
             WriteScriptContents(out, {{u"v", 2}});
             WriteScriptContents(out);
             out.byte(1);
             out.byte(kTagObject);
             out.unsignedNumber(1);
             out.unsignedNumber(0);
         }), errOSACorruptData},
        {"index of an object of the wrong kind", Craft([](StorageWriter& out) {
             WriteProgram(out);
             out.unsignedNumber(2);
             out.byte(kObjectScript);
             out.byte(kObjectList);
             WriteScriptHeader(out);
             WriteScriptContents(out, {{u"v", 1}});  // a list where a variable belongs
             out.unsignedNumber(0);
             out.unsignedNumber(0);
         }), errOSACorruptData},
        {"sound reference", ScriptWithReference([](StorageWriter& out) {
             out.word32(FOUR_CHAR_CODE("cobj"));
             out.byte(0);  // by index
             out.byte(kTagNothing);
             out.byte(kTagInteger);
             out.signedNumber(1);
             out.byte(kTagNothing);
             out.unsignedNumber(0);
         }), noErr},
        {"reference contained in itself", ScriptWithReference([](StorageWriter& out) {
             out.word32(FOUR_CHAR_CODE("cobj"));
             out.byte(0);
             out.byte(kTagObject);
             out.unsignedNumber(2);
             out.byte(kTagInteger);
             out.signedNumber(1);
             out.byte(kTagNothing);
             out.unsignedNumber(0);
         }), errOSACorruptData},
        {"property reference without a name", ScriptWithReference([](StorageWriter& out) {
             out.word32(0);
             out.byte(4);  // by property
             out.byte(kTagNothing);
             out.byte(kTagInteger);
             out.signedNumber(1);
             out.byte(kTagNothing);
             out.unsignedNumber(0);
         }), errOSACorruptData},
        {"unknown key form", ScriptWithReference([](StorageWriter& out) {
             out.word32(0);
             out.byte(99);
             out.byte(kTagNothing);
             out.byte(kTagNothing);
             out.byte(kTagNothing);
             out.unsignedNumber(0);
         }), errOSACorruptData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadAndRun(c.bytes), c.expected);
    }
}

TEST(StorageDamage, StoringRefusesWhatLoadingWouldRefuse)
{
    Interpreter interpreter;
    std::vector<uint8_t> bytes;
    auto nested = [&](int depth) {
        auto script = interpreter.load(CompileSource(
            u"property L : {}\nrepeat " + FromUtf8(std::to_string(depth)) + u" times\nset L to {L}\nend repeat"));
        interpreter.run(script);
        return StoreScript(script, false, bytes);
    };
    EXPECT_EQ(nested(1100), errOSADataBlockTooLarge);
    ASSERT_EQ(nested(900), noErr);
    EXPECT_EQ(LoadAndRun(bytes), noErr);

    EXPECT_EQ(StoreScript(nullptr, false, bytes), paramErr);
}
