/*
 * Exercises setting, appending, converting and comparing Pascal strings, whose first byte is the
 * length, so the text ends at 255 bytes at most. The calls that write return true only when the
 * whole text fitted; a cut one returns false but still leaves a valid string. Sizes passed to them
 * count the whole buffer, including the length byte or the C terminator. Guard bytes behind some
 * buffers reveal writes past the size given.
 */
#include "CarbonCore/PascalStrings.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

using namespace CarbonCore;

namespace {

// A Pascal buffer followed by guard bytes that no call may touch.
template <std::size_t N>
struct GuardedBuffer {
    unsigned char bytes[N + 8];
    // The zero length byte makes the buffer an empty Pascal string at the start, while 0xAB fills
    // the rest.
    GuardedBuffer() { std::memset(bytes, 0xAB, sizeof bytes); bytes[0] = 0; }
    StringPtr get() { return bytes; }
    bool guardIntact() const
    {
        for (std::size_t i = N; i < sizeof bytes; ++i) {
            if (bytes[i] != 0xAB)
                return false;
        }
        return true;
    }
};

}  // namespace

TEST(PascalStrings, SetKeeps255BytesAndCutsLongerText)
{
    GuardedBuffer<256> buffer;
    const std::string full(255, 'x');
    EXPECT_TRUE(SetPascalString(buffer.get(), full));
    EXPECT_EQ(PascalStringView(buffer.get()), full);

    EXPECT_FALSE(SetPascalString(buffer.get(), std::string(300, 'y')));
    EXPECT_EQ(PascalStringView(buffer.get()), std::string(255, 'y'));
    EXPECT_TRUE(buffer.guardIntact());

    GuardedBuffer<sizeof(Str31)> small;
    // Str31 is 32 bytes, so one length byte leaves room for 31 of the 40 characters.
    EXPECT_FALSE(SetPascalString(small.get(), std::string(40, 'z'), sizeof(Str31)));
    EXPECT_EQ(PascalStringView(small.get()), std::string(31, 'z'));
    EXPECT_TRUE(small.guardIntact());
}

TEST(PascalStrings, AppendStopsAtTheBufferAndTheLengthLimit)
{
    Str255 text;
    SetPascalString(text, "abc");
    EXPECT_TRUE(AppendPascalString(text, std::string_view("def")));
    EXPECT_EQ(PascalStringView(text), "abcdef");

    // Six bytes are already used, so 249 of the 252 dashes fit.
    EXPECT_FALSE(AppendPascalString(text, std::string(252, '-')));
    EXPECT_EQ(text[0], 255);
    EXPECT_EQ(PascalStringView(text).substr(0, 7), "abcdef-");

    SetPascalString(text, "ab");
    // Source and destination are the same buffer, so the source length must not grow while it is
    // being copied. The cast picks the overload for Pascal strings.
    EXPECT_TRUE(AppendPascalString(text, static_cast<ConstStringPtr>(text)));
    EXPECT_EQ(PascalStringView(text), "abab");

    // A length byte beyond the buffer is treated as a full buffer, never written past.
    GuardedBuffer<sizeof(Str31)> damaged;
    damaged.bytes[0] = 200;
    EXPECT_FALSE(AppendPascalString(damaged.get(), std::string_view("more"), sizeof(Str31)));
    EXPECT_EQ(damaged.bytes[0], 31);
    EXPECT_TRUE(damaged.guardIntact());
}

TEST(PascalStrings, CStringConversionsCutAndTerminate)
{
    Str255 pascal;
    EXPECT_TRUE(CopyCStringToPascal("hello", pascal));
    EXPECT_EQ(PascalStringView(pascal), "hello");
    EXPECT_TRUE(CopyCStringToPascal(nullptr, pascal));
    EXPECT_EQ(pascal[0], 0);
    EXPECT_FALSE(CopyCStringToPascal(std::string(300, 'c').c_str(), pascal));
    EXPECT_EQ(pascal[0], 255);

    SetPascalString(pascal, "hello");
    char cString[256];
    EXPECT_TRUE(CopyPascalStringToC(pascal, cString));
    EXPECT_STREQ(cString, "hello");
    char shortBuffer[4] = {'#', '#', '#', '#'};
    // Four bytes hold three characters and the terminator.
    EXPECT_FALSE(CopyPascalStringToC(pascal, shortBuffer, sizeof shortBuffer));
    EXPECT_STREQ(shortBuffer, "hel");
}

TEST(PascalStrings, CompareOrdersBytesUnsignedWithPrefixesFirst)
{
    Str255 a, b;
    struct Case {
        const char* left;
        const char* right;
        int order;
    };
    // The "\x80" case fails if bytes are compared as signed char: 128 must sort after 'z', which
    // is 122.
    const Case cases[] = {
        {"abc", "abd", -1}, {"ab", "abc", -1}, {"abc", "abc", 0},
        {"\x80", "z", 1},   {"", "", 0},       {"b", "abc", 1},
    };
    for (const Case& c : cases) {
        SetPascalString(a, c.left);
        SetPascalString(b, c.right);
        EXPECT_EQ(ComparePascalStrings(a, b), c.order) << c.left << " vs " << c.right;
        EXPECT_EQ(ComparePascalStrings(b, a), -c.order);
        EXPECT_EQ(EqualPascalStrings(a, b), c.order == 0);
    }
    // A null string sorts before a, which still holds "b" from the last case.
    EXPECT_EQ(ComparePascalStrings(nullptr, a), -1);
}
