/*
 * Converts text between UTF-16 and byte encodings in both directions and checks the result, the
 * status and the state of the output. Most tests go through Decoded and Encoded, which expect
 * success, while the failure tests call DecodeText and EncodeText directly. A failed conversion
 * must leave its output empty, which is why outputs often start as "stale". Three outcomes are
 * kept apart: malformed input, characters the target cannot hold, and encodings that are not
 * supported. The external flag turns on the handling of byte order marks.
 */
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TextEncodings.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace CarbonCore;
using namespace std::string_literals;

namespace {

// The tests of maximum size and random input run over this whole list, so an encoding added here
// is covered by both.
constexpr TextEncoding kConvertible[] = {
    kTextEncodingMacRoman,       kTextEncodingMacJapanese,   kTextEncodingMacChineseTrad,
    kTextEncodingMacKorean,      kTextEncodingMacGreek,      kTextEncodingMacCyrillic,
    kTextEncodingMacChineseSimp, kTextEncodingMacCentralEurRoman, kTextEncodingMacTurkish,
    kTextEncodingISOLatin1,      kTextEncodingWindowsLatin1, kTextEncodingASCII,
    kTextEncodingUTF8,           kTextEncodingUnicodeDefault, kTextEncodingUTF16BE,
    kTextEncodingUTF16LE,        kTextEncodingUTF32BE,       kTextEncodingUTF32LE,
};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failure
// the caller goes on with whatever text holds.
std::u16string Decoded(std::string_view bytes, TextEncoding encoding, bool external = false)
{
    std::u16string text;
    EXPECT_EQ(DecodeText(bytes, encoding, text, external), noErr);
    return text;
}

// Unmappable::Fail makes any character that would be lost a test failure instead of a silent '?'.
std::string Encoded(std::u16string_view text, TextEncoding encoding, bool external = false)
{
    std::string bytes;
    EXPECT_EQ(EncodeText(text, encoding, bytes, Unmappable::Fail, external), noErr);
    return bytes;
}

}  // namespace

TEST(TextEncodings, MacRomanRoundTripsEveryByte)
{
    // Collects the characters met so far. Encoding can only restore each byte if no two bytes
    // decode to the same character.
    std::u16string seen;
    for (int byte = 0; byte < 256; ++byte) {
        const std::string bytes(1, char(byte));
        const std::u16string text = Decoded(bytes, kTextEncodingMacRoman);
        ASSERT_EQ(text.size(), 1u) << byte;
        EXPECT_EQ(seen.find(text[0]), std::u16string::npos) << "two bytes give one character";
        seen += text;
        EXPECT_EQ(Encoded(text, kTextEncodingMacRoman), bytes) << byte;
    }
    EXPECT_EQ(SystemTextEncoding(), kTextEncodingMacRoman);
}

TEST(TextEncodings, MacRomanNamedCharacters)
{
    const std::pair<unsigned char, char16_t> table[] = {
        {0x41, u'A'},    {0x80, u'\u00C4'}, {0x8E, u'\u00E9'}, {0xA5, u'\u2022'},
        {0xC9, u'\u2026'}, {0xCA, u'\u00A0'}, {0xD5, u'\u2019'}, {0xDB, u'\u20AC'},
        {0xF0, u'\uF8FF'},
    };
    for (const auto& [byte, character] : table)
        EXPECT_EQ(Decoded(std::string(1, char(byte)), kTextEncodingMacRoman),
                  std::u16string(1, character)) << int(byte);
}

TEST(TextEncodings, UnmappableCharactersFailOrBecomeTheLossByte)
{
    // The emoji is two UTF-16 units but one character, so it must become a single loss byte: five
    // units give the four bytes "a?b?".
    const std::u16string text = u"a\u0E01b\U0001F600";  // Thai letter, emoji
    const TextEncoding byteEncodings[] = {kTextEncodingMacRoman, kTextEncodingASCII,
                                          kTextEncodingMacJapanese, kTextEncodingISOLatin1};
    for (TextEncoding encoding : byteEncodings) {
        std::string bytes = "stale";
        // With no policy given, an unmappable character is an error.
        EXPECT_EQ(EncodeText(text, encoding, bytes), kTextUndefinedElementErr) << encoding;
        EXPECT_TRUE(bytes.empty());
        EXPECT_EQ(EncodeText(text, encoding, bytes, Unmappable::SubstituteLossByte), noErr);
        EXPECT_EQ(bytes, "a?b?") << encoding;
    }
}

TEST(TextEncodings, MalformedInputIsReported)
{
    struct Case {
        std::string bytes;
        TextEncoding encoding;
    };
    // The s suffix keeps the embedded zero bytes; as plain C strings, cases such as "\x00\xDC"
    // would end at the first zero and come out empty.
    const Case cases[] = {
        {"ab\xC3"s, kTextEncodingUTF8},           // cut short
        {"\xC0\xAF"s, kTextEncodingUTF8},         // overlong
        {"\xED\xA0\x80"s, kTextEncodingUTF8},     // encoded surrogate
        {"\xFF"s, kTextEncodingUTF8},
        {"\xD8\x00\x00\x41"s, kTextEncodingUTF16BE},  // lone lead surrogate
        {"\x00\xDC"s, kTextEncodingUTF16LE},          // lone trail surrogate
        {"\x00\x41\x00"s, kTextEncodingUTF16BE},      // odd length
        {"\x00\x11\x00\x00"s, kTextEncodingUTF32BE},  // beyond U+10FFFF
        {"a\x80"s, kTextEncodingASCII},
        {"ab\x82"s, kTextEncodingMacJapanese},        // lead byte without its trail byte
    };
    for (const Case& c : cases) {
        std::u16string text = u"stale";
        EXPECT_EQ(DecodeText(c.bytes, c.encoding, text), kTextMalformedInputErr)
            << testing::PrintToString(c.bytes);
        EXPECT_TRUE(text.empty());
    }

    std::string bytes;
    for (TextEncoding encoding : {kTextEncodingUTF8, kTextEncodingUTF16BE, kTextEncodingMacRoman})
        for (std::u16string lone : {u"a\xD800"s, u"\xDC00z"s, u"\xDC00\xD800"s}) {
            // Substitution covers only valid characters that the target lacks. A lone or reversed
            // surrogate is malformed input, so it fails even under this policy.
            EXPECT_EQ(EncodeText(lone, encoding, bytes, Unmappable::SubstituteLossByte),
                      kTextMalformedInputErr);
            EXPECT_TRUE(bytes.empty());
        }
}

TEST(TextEncodings, UnicodeByteOrders)
{
    // One ASCII character, one other two-byte unit and one surrogate pair. For U+1F600,
    // subtracting 0x10000 leaves 0xF600; its upper ten bits give D83D and its lower ten give DE00.
    const std::u16string text = u"A\u20AC\U0001F600";
    EXPECT_EQ(Encoded(text, kTextEncodingUTF16BE), "\x00\x41\x20\xAC\xD8\x3D\xDE\x00"s);
    EXPECT_EQ(Encoded(text, kTextEncodingUTF16LE), "\x41\x00\xAC\x20\x3D\xD8\x00\xDE"s);
    EXPECT_EQ(Encoded(text, kTextEncodingUTF32BE), "\0\0\0\x41\0\0\x20\xAC\0\x01\xF6\x00"s);
    EXPECT_EQ(Encoded(text, kTextEncodingUTF32LE), "\x41\0\0\0\xAC\x20\0\0\x00\xF6\x01\0"s);
    EXPECT_EQ(Encoded(text, kTextEncodingUTF8), "A\xE2\x82\xAC\xF0\x9F\x98\x80");

    // The default Unicode encoding uses the byte order of the machine, so the expected bytes are
    // the string's own memory, two per unit.
    std::string machine(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    EXPECT_EQ(Encoded(text, kTextEncodingUnicodeDefault), machine);
    for (TextEncoding encoding : {kTextEncodingUTF8, kTextEncodingUnicodeDefault,
                                  kTextEncodingUTF16LE, kTextEncodingUTF32BE})
        EXPECT_EQ(Decoded(Encoded(text, encoding), encoding), text) << encoding;
}

TEST(TextEncodings, ExternalRepresentationHonoursAndWritesByteOrderMarks)
{
    // A mark decides the order of UTF-16 and is dropped; without the flag it is text.
    EXPECT_EQ(Decoded("\xFF\xFE\x41\x00"s, kTextEncodingUnicodeDefault, true), u"A");
    EXPECT_EQ(Decoded("\xFE\xFF\x00\x41"s, kTextEncodingUnicodeDefault, true), u"A");
    // The mark wins over the order named by the encoding: this text is read as little-endian
    // although UTF-16BE is asked for.
    EXPECT_EQ(Decoded("\xFF\xFE\x41\x00"s, kTextEncodingUTF16BE, true), u"A");
    EXPECT_EQ(Decoded("\xFE\xFF\x00\x41"s, kTextEncodingUTF16BE, false), u"\uFEFFA");
    EXPECT_EQ(Decoded("\xFF\xFE\0\0\x41\0\0\0"s, kTextEncodingUTF32BE, true), u"A");
    // The literal is split because a hex escape takes every hex digit that follows, so "\xBFA"
    // would be read as one escape.
    EXPECT_EQ(Decoded("\xEF\xBB\xBF" "A", kTextEncodingUTF8, true), u"A");
    EXPECT_EQ(Decoded("\xEF\xBB\xBF" "A", kTextEncodingUTF8, false), u"\uFEFFA");
    // Mac Roman has no byte order mark, so the same two bytes stay ordinary characters even with
    // the flag set.
    EXPECT_EQ(Decoded("\xFF\xFE", kTextEncodingMacRoman, true), u"\u02C7\u02DB");

    EXPECT_EQ(Encoded(u"A", kTextEncodingUTF16BE, true), "\xFE\xFF\x00\x41"s);
    EXPECT_EQ(Encoded(u"A", kTextEncodingUTF16LE, true), "\xFF\xFE\x41\x00"s);
    EXPECT_EQ(Encoded(u"A", kTextEncodingUTF32LE, true), "\xFF\xFE\0\0\x41\0\0\0"s);
    // UTF-8 is asymmetric: a mark is dropped on reading but none is written.
    EXPECT_EQ(Encoded(u"A", kTextEncodingUTF8, true), "A");
    EXPECT_EQ(Encoded(u"A", kTextEncodingMacRoman, true), "A");
    // Only the round trip is checked here, since the bytes written depend on the machine.
    EXPECT_EQ(Decoded(Encoded(u"A", kTextEncodingUnicodeDefault, true),
                      kTextEncodingUnicodeDefault, true), u"A");
}

TEST(TextEncodings, UnknownEncodingsAreUnsupported)
{
    // Mac Arabic has a named constant but no converter, so it must be refused just like a made-up
    // number.
    for (TextEncoding encoding : {TextEncoding(0x7777), TextEncoding(kTextEncodingInvalid),
                                  TextEncoding(kTextEncodingMacArabic)}) {
        std::u16string text;
        std::string bytes;
        EXPECT_FALSE(IsTextEncodingAvailable(encoding));
        EXPECT_EQ(DecodeText("a", encoding, text), kTextUnsupportedEncodingErr);
        EXPECT_EQ(EncodeText(u"a", encoding, bytes), kTextUnsupportedEncodingErr);
        // Zero marks an unsupported encoding, so a caller must not take it as the room needed for
        // ten units.
        EXPECT_EQ(MaximumSizeForEncoding(10, encoding), 0u);
    }
}

TEST(TextEncodings, EveryEncodingFitsItsMaximumSize)
{
    // Characters of growing UTF-8 length: 1, 2, 3, 3 and 4 bytes, 13 in all from six UTF-16 units.
    const std::u16string text = u"A\u00E9\u20AC\u3042\U0001F600";
    for (TextEncoding encoding : kConvertible) {
        EXPECT_TRUE(IsTextEncodingAvailable(encoding)) << encoding;
        std::string bytes;
        // The external flag is on so that any mark written counts against the limit too.
        ASSERT_EQ(EncodeText(text, encoding, bytes, Unmappable::SubstituteLossByte, true), noErr)
            << encoding;
        EXPECT_LE(bytes.size(), MaximumSizeForEncoding(text.size(), encoding)) << encoding;
    }
}

TEST(TextEncodings, RandomBytesGiveAStatusInEveryEncoding)
{
    // A fixed seed repeats the same bytes on every run, so a failure can be reproduced.
    std::mt19937 random(20240611);
    for (TextEncoding encoding : kConvertible) {
        for (int round = 0; round < 300; ++round) {
            // Lengths run from 0 to 47, so empty input and odd lengths occur as well.
            std::string bytes(random() % 48, '\0');
            for (char& byte : bytes)
                byte = char(random());
            std::u16string text = u"stale";
            const OSStatus status = DecodeText(bytes, encoding, text, round % 2 == 0);
            ASSERT_TRUE(status == noErr || status == kTextMalformedInputErr) << status;
            if (status != noErr) {
                EXPECT_TRUE(text.empty());
            }
            std::string back;
            // Whatever decoding leaves, including the empty text after an error, must be
            // well-formed UTF-16. A stray surrogate would make this call fail, as substitution
            // does not cover it.
            EXPECT_EQ(EncodeText(text, encoding, back, Unmappable::SubstituteLossByte), noErr);
        }
    }
}

TEST(TextEncodings, ThreadsConvertIndependently)
{
    const std::u16string japanese = u"\u65E5\u672C\u8A9E\u00E9";
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so the counters need no lock.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Odd threads use Mac Japanese and even ones UTF-8, so two threads share each encoding
            // while the other is in use.
            const TextEncoding encoding = t % 2 ? kTextEncodingMacJapanese : kTextEncodingUTF8;
            for (int i = 0; i < 500; ++i) {
                std::string bytes;
                std::u16string back;
                // Only the three kanji are compared, because the final é may come back as the loss
                // character. A shorter result simply compares unequal.
                if (EncodeText(japanese, encoding, bytes, Unmappable::SubstituteLossByte) != noErr
                    || DecodeText(bytes, encoding, back) != noErr
                    || back.substr(0, 3) != japanese.substr(0, 3))
                    ++failures[t];
            }
        });
    }
    // The threads refer to locals of this test, so all must finish before the counters are read
    // and the locals go away.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}
