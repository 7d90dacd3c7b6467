// Flattening: a nested tree survives the round trip byte for byte, and damaged bytes are
// refused with a status.

#include "AETestSupport.h"

#include "AppleEvents/AEConstants.h"
#include "AppleEvents/AEFlatten.h"
#include "AppleEvents/AEObjects.h"
#include "CarbonCore/FourCharCode.h"

#include <gtest/gtest.h>

#include <functional>

using namespace aetest;

namespace {

// Asks for the size first and then flattens into a buffer of exactly that size, so a wrong size
// from AESizeOfFlattenedDesc shows up either as a refusal or as a different written count.
std::string Flatten(const AEDesc& desc)
{
    std::string bytes(std::size_t(AESizeOfFlattenedDesc(&desc)), '\0');
    Size written = 0;
    EXPECT_EQ(AEFlattenDesc(&desc, bytes.data(), Size(bytes.size()), &written), noErr);
    EXPECT_EQ(written, Size(bytes.size()));
    return bytes;
}

// Hands the status back unchecked, because most callers expect a particular refusal.
OSStatus Unflatten(const std::string& bytes, Desc& result)
{
    return AEUnflattenDesc(bytes.data(), Size(bytes.size()), &result);
}

// An event with attributes, a read parameter and lists, records and a specifier inside.
Desc NestedEvent()
{
    // The return ID is given as 99 instead of being generated, so the event does not depend on how
    // many events were made before it.
    Desc event, target = Make(typeApplicationBundleID, "org.example.app");
    AECreateAppleEvent(kAECoreSuite, kAESetData, &target, 99, 0, &event);
    // The values differ in kind on purpose: non-ASCII UTF-16 text, an integer, a floating point
    // number and a descriptor with no data at all.
    Desc name = Make(typeUnicodeText, U16(u"Fr\u00E9d")), one = Long(1);
    Desc real = Make(typeIEEE64BitFloatingPoint, Bin(2.5)), noData = Make(typeType, "");
    Desc numbers = ListOf({&one, &real, &noData});
    Desc record = RecordOf({{pName, &name}, {FOUR_CHAR_CODE("nums"), &numbers}});
    Desc index = Long(2), spec;
    CreateObjSpecifier(FOUR_CHAR_CODE("cwin"), nullptr, formAbsolutePosition, &index, false,
                       &spec);
    Desc direct = ListOf({&record, &spec});
    Desc timeout = Long(300), subject = Make(typeNull, "");
    AEPutParamDesc(&event, keyDirectObject, &direct);
    AEPutParamDesc(&event, keyAEData, &name);
    AEPutAttributeDesc(&event, keyTimeoutAttr, &timeout);
    AEPutAttributeDesc(&event, keySubjectAttr, &subject);
    Desc read;
    // This read is what marks keyAEData as read. The direct object is left unread, and
    // NestedEventRoundTripsExactly relies on that difference.
    AEGetParamDesc(&event, keyAEData, typeWildCard, &read);
    return event;
}

// Overwrites four existing bytes in the big-endian order of the flattened format. The string must
// already reach at least four bytes past the offset.
void Store32(std::string& bytes, std::size_t offset, UInt32 value)
{
    CarbonCore::StoreBigEndian32(value, bytes.data() + offset);
}

}  // namespace

TEST(Flatten, NestedEventRoundTripsExactly)
{
    Desc event = NestedEvent();
    const std::string flat = Flatten(event);
    // The stream opens with a four-byte magic and the version 1 as a big-endian number. The
    // explicit length 8 is needed since the literal contains zero bytes.
    EXPECT_EQ(flat.substr(0, 8), std::string("AEfl\0\0\0\1", 8));

    Desc back;
    ASSERT_EQ(Unflatten(flat, back), noErr);
    EXPECT_EQ(back.descriptorType, typeAppleEvent);
    EXPECT_EQ(back.Bytes(), event.Bytes());
    EXPECT_EQ(back.Print(), event.Print());
    // Flattening the copy again also compares what the printed text may leave out, such as the
    // read marks.
    EXPECT_EQ(Flatten(back), flat);

    // The read mark travels with it: only the direct object is still unread.
    AEKeyword missed = 0;
    ASSERT_EQ(AEGetAttributePtr(&back, keyMissedKeywordAttr, typeKeyword, nullptr, &missed,
                                sizeof missed, nullptr),
              noErr);
    EXPECT_EQ(missed, keyDirectObject);
}

TEST(Flatten, TooSmallABufferIsRefusedAndTheNeededSizeReported)
{
    Desc value = Text("hello");
    char buffer[20];
    Size needed = 0;
    // The header takes 16 bytes (magic, version, type and length, four each) and "hello" takes 5,
    // so 21 are needed and a buffer of 20 is one short.
    EXPECT_EQ(AEFlattenDesc(&value, buffer, 20, &needed), errAEBufferTooSmall);
    EXPECT_EQ(needed, 21);
    EXPECT_EQ(AESizeOfFlattenedDesc(&value), 21);
}

TEST(Flatten, EveryTruncationIsRefused)
{
    const std::string flat = Flatten(NestedEvent());
    for (std::size_t length = 0; length < flat.size(); ++length) {
        Desc result;
        EXPECT_EQ(Unflatten(flat.substr(0, length), result), errAECorruptData) << length;
        // A refused stream must not leave a partly built descriptor behind.
        EXPECT_EQ(result.descriptorType, typeNull);
    }
}

TEST(Flatten, DamagedBytesAreRefused)
{
    // [1, ["a"]]: header 0-15, list tag 16, count 20, first item 24-39, second item header 40,
    // inner list tag 52.
    Desc one = Long(1), a = Text("a");
    Desc inner = ListOf({&a});
    const std::string flat = Flatten(ListOf({&one, &inner}));
    // Guards the offsets used below: if the layout moved, the edits would hit other bytes and the
    // expected statuses would mean nothing. The value is the list tag, byte AE followed by "lst".
    ASSERT_EQ(CarbonCore::LoadBigEndian32(flat.data() + 52), 0xAE6C7374u);

    // Each entry edits a good stream in one place. The correct length field is flat.size() - 16,
    // the bytes after the header, so -15 claims one byte too many and -17 one too few. Offset 32
    // is the length of the first item, whose header starts at 24.
    struct Mutation {
        const char* name;
        std::function<void(std::string&)> apply;
        OSStatus status;
    } mutations[] = {
        {"BadMagic", [](std::string& b) { b[0] = 'X'; }, errAECorruptData},
        {"NewerVersion", [](std::string& b) { Store32(b, 4, 2); }, errAENewerVersion},
        {"VersionZero", [](std::string& b) { Store32(b, 4, 0); }, errAECorruptData},
        {"LengthTooLong", [&](std::string& b) { Store32(b, 12, UInt32(flat.size() - 15)); },
         errAECorruptData},
        {"LengthTooShort", [&](std::string& b) { Store32(b, 12, UInt32(flat.size() - 17)); },
         errAECorruptData},
        {"TrailingByte", [](std::string& b) { b += '\0'; }, errAECorruptData},
        {"HugeCount", [](std::string& b) { Store32(b, 20, 0xFFFFFFFF); }, errAECorruptData},
        {"CountOneTooMany", [](std::string& b) { Store32(b, 20, 3); }, errAECorruptData},
        {"CountOneTooFew", [](std::string& b) { Store32(b, 20, 1); }, errAECorruptData},
        {"ItemPastTheEnd", [](std::string& b) { Store32(b, 32, 0x7FFFFFFF); }, errAECorruptData},
        {"NestedTagBroken", [](std::string& b) { b[52] = 'X'; }, errAECorruptData},
        {"ListTypeOnText", [](std::string& b) { Store32(b, 8, typeAppleEvent); },
         errAECorruptData},
    };
    for (const Mutation& m : mutations) {
        // Every entry starts from a fresh copy, so the edits do not add up.
        std::string bytes = flat;
        m.apply(bytes);
        Desc result;
        EXPECT_EQ(Unflatten(bytes, result), m.status) << m.name;
        EXPECT_EQ(result.descriptorType, typeNull) << m.name;
    }
}

TEST(Flatten, ReadMarksMustBeFlags)
{
    Desc event;
    ASSERT_EQ(AECreateAppleEvent(kCoreEventClass, kAEOpenDocuments, nullptr, 1, 0, &event), noErr);
    Desc direct = Text("doc");
    ASSERT_EQ(AEPutParamDesc(&event, keyDirectObject, &direct), noErr);
    std::string flat = Flatten(event);
    // The event has one parameter, and its read mark is the last byte of the stream. It may be 0
    // or 1, so 2 is refused.
    flat.back() = 2;
    Desc result;
    EXPECT_EQ(Unflatten(flat, result), errAECorruptData);
}

TEST(Flatten, NestingDeeperThanTheLimitIsRefused)
{
    // Nested lists written by hand, one level more than a descriptor may have.
    std::string body("\xAElst\0\0\0\0", 8);
    // The body starts as one empty list and each round wraps it in another, so the loop ends with
    // kAEMaximumNestingDepth + 1 lists.
    for (int depth = 1; depth <= kAEMaximumNestingDepth; ++depth) {
        std::string outer("\xAElst\0\0\0\1****list\0\0\0\0", 20);
        // Offset 16 is the length of the single item, which is the whole inner list. It must be
        // set before the inner body is appended, while outer is still just the 20-byte wrapper.
        Store32(outer, 16, UInt32(body.size()));
        body = outer + body;
    }
    std::string flat("AEfl\0\0\0\1list\0\0\0\0", 16);
    Store32(flat, 12, UInt32(body.size()));
    Desc result;
    EXPECT_EQ(Unflatten(flat + body, result), errAECorruptData);
    // One level less is accepted.
    const std::string shallower = body.substr(20);
    // Dropping the first 20 bytes removed the outermost wrapper, so the header needs the shorter
    // length.
    Store32(flat, 12, UInt32(shallower.size()));
    EXPECT_EQ(Unflatten(flat + shallower, result), noErr);
}

TEST(Flatten, EverySingleByteChangeFailsCleanlyOrRoundTrips)
{
    const std::string flat = Flatten(NestedEvent());
    for (std::size_t i = 0; i < flat.size(); ++i) {
        // In the top byte of a length or count, 0x7F gives a huge positive number and 0xFF sets
        // the sign bit as well, while 0 can cut a value short.
        for (char value : {'\0', '\x7F', '\xFF'}) {
            std::string bytes = flat;
            bytes[i] = value;
            Desc result;
            if (Unflatten(bytes, result) == noErr) {
                // An accepted change must come back unaltered: reading may not quietly repair or
                // drop anything.
                EXPECT_EQ(Flatten(result), bytes) << i;
                std::string text;
                // Printing walks the whole tree, so the accepted descriptor must hold together at
                // every level, not just at the top.
                EXPECT_EQ(AEPrintDescToString(&result, text), noErr) << i;
            }
        }
    }
}
