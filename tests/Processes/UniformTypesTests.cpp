// The table of type identifiers: conformance, tags and descriptions.

#include "Processes/UniformTypes.h"

#include <gtest/gtest.h>

namespace {

// Checks the type table through free functions that take and return strings or integers, with no
// fixture or state carried between the tests. The first test asks whether one identifier conforms
// to another. The second turns tags into identifiers, reads tags and descriptions back from
// identifiers, and converts four-character codes to integers and back.
TEST(UniformTypes, ConformanceFollowsTheParentsOfEachType)
{
    // The rows cover direct and inherited parents, so AppleScript text must conform to both plain
    // text and text. An identifier the table lacks conforms to itself but not to public.data,
    // while one starting with "dyn." does count as data.
    struct Case {
        const char* type;
        const char* conformsTo;
        bool expected;
    } cases[] = {
        {"com.apple.applescript.text", "public.plain-text", true},
        {"com.apple.applescript.text", "public.text", true},
        {"com.apple.applescript.script", "public.data", true},
        {"com.apple.applescript.script", "public.text", false},
        {"com.quorvex.osa.bundle", "com.apple.package", true},
        {"com.apple.application-bundle", "com.apple.application", true},
        {"com.apple.application-bundle", "com.apple.package", true},
        {"com.apple.application-file", "com.apple.application", true},
        {"public.shell-script", "public.text", true},
        {"public.shell-script", "com.apple.application", false},
        {"com.apple.scripting-definition", "public.xml", true},
        {"public.volume", "public.folder", true},
        {"public.folder", "public.data", false},
        {"public.png", "public.image", true},
        {"PUBLIC.Plain-Text", "public.text", true},  // identifiers ignore case
        {"public.plain-text", "public.plain-text", true},
        {"org.example.unknown", "public.data", false},
        {"org.example.unknown", "org.example.unknown", true},
        {"dyn.ext.xyz", "public.data", true},
        {"", "public.data", false},
    };
    // The cast reduces the result to true or false before the comparison, and the streamed pair
    // names the failing row, since EXPECT_EQ lets the loop go on.
    for (const Case& c : cases)
        EXPECT_EQ(bool(UTTypeConformsTo(c.type, c.conformsTo)), c.expected) << c.type << " -> " << c.conformsTo;
}

TEST(UniformTypes, TagsLeadToTypesAndBack)
{
    EXPECT_EQ(UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, "scpt"), "com.apple.applescript.script");
    // Extensions match without regard to case, as identifiers do.
    EXPECT_EQ(UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, "APPLESCRIPT"), "com.apple.applescript.text");
    EXPECT_EQ(UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, "scptd"), "com.quorvex.osa.bundle");
    EXPECT_EQ(UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, "app"), "com.apple.application-bundle");
    EXPECT_EQ(UTTypeCreatePreferredIdentifierForTag(kUTTagClassOSType, "osas"), "com.apple.applescript.script");
    EXPECT_EQ(UTTypeCreatePreferredIdentifierForTag(kUTTagClassOSType, "TEXT"), "public.plain-text");
    EXPECT_EQ(UTTypeCreatePreferredIdentifierForTag(kUTTagClassMIMEType, "text/plain"), "public.plain-text");
    // Extensions shared by several kinds pick the one that conforms to the hint.
    EXPECT_EQ(UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, "txt", "public.text"), "public.plain-text");

    // Unknown tags make a type that is data and nothing else.
    const QString made = UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, "workflow");
    EXPECT_TRUE(made.startsWith("dyn."));
    // The same unknown tag must give the same identifier each time, so that made identifiers can
    // be compared.
    EXPECT_EQ(made, UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, "workflow"));
    EXPECT_FALSE(UTTypeConformsTo(made, "public.text"));
    // An empty tag gives an empty string, not a "dyn." identifier.
    EXPECT_TRUE(UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, "").isEmpty());

    EXPECT_EQ(UTTypeCopyPreferredTagWithClass("public.plain-text", kUTTagClassFilenameExtension), "txt");
    EXPECT_EQ(UTTypeCopyPreferredTagWithClass("public.plain-text", kUTTagClassMIMEType), "text/plain");
    // A known type without an extension answers with an empty string, just as an unknown type does
    // for its description below.
    EXPECT_EQ(UTTypeCopyPreferredTagWithClass("public.folder", kUTTagClassFilenameExtension), "");
    EXPECT_EQ(UTTypeCopyDescription("com.apple.applescript.script"), "Compiled Script");
    EXPECT_EQ(UTTypeCopyDescription("org.example.unknown"), "");

    // The first character sits in the highest byte: 0x52 is R, 0x54 is T, 0x46 is F and 0x20 is
    // the trailing space, which must be kept.
    EXPECT_EQ(UTCreateStringForOSType(0x52544620), "RTF ");
    EXPECT_EQ(UTGetOSTypeFromString("RTF "), 0x52544620u);
    // Three characters are not padded to four; the result is 0.
    EXPECT_EQ(UTGetOSTypeFromString("RTF"), 0u);
    // This string has four characters, so its length alone does not rule it out, but U+4E00 cannot
    // fit in the single byte each character gets.
    EXPECT_EQ(UTGetOSTypeFromString(QString::fromUtf8("é\u4E00ab")), 0u);
}

}  // namespace
