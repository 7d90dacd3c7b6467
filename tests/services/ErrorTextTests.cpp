/*
 * Pins the exact text that GetErrorText gives for a status code, and the consistency of the name
 * and description tables that ErrorTables offers. A code with a name and a description reads
 * "description (name:code)", one with a name only reads "Mac OS error code:name", and one with
 * neither shows just its number. The remaining tests cover component codes that exist in two
 * numeric forms, and calls made from several threads at once.
 */
#include "services/ErrorTables.h"
#include "services/ErrorText.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

namespace {

// Converts to UTF-8 so that results compare with plain literals and print readably on failure.
std::string Text(long code)
{
    const TCLString text = GetErrorText(code);
    return QString::fromStdU16String(text).toStdString();
}

}  // namespace

TEST(ErrorText, ResultingTexts)
{
    // The rows cover each form of text. For example, -2812 has a name but no description, so the
    // name follows the number, while -609 shows the number alone.
    const struct {
        long code;
        const char* text;
    } cases[] = {
        {-43, "File not found (fnfErr:-43)"},
        // What a save into a folder the user may not write in answers.
        {-5000, "permission was denied (afpAccessDenied:-5000)"},
        {-1410, "the name is too long (errFSNameTooLong:-1410)"},
        {-9400, "Mac OS error -9400:noDeviceForChannel"},
        {-609, "Mac OS error -609"},
        {0, "Mac OS error 0"},
        {12345, "Mac OS error 12345"},
        {1001, "the script has not been compiled (QVXnotCompiledErr:1001)"},
        {1003, "the file format is too new for this version of Traceleaf (QVXfileTooNewErr:1003)"},
        {1004, "Application error 1004"},
        // The program's own refusal of a request to a script document that is running.
        {-30002, "the script is running; it answers once it has stopped (QVXDocumentNotStoppedErr:-30002)"},
        {-128, "operation cancelled by user (userCanceledErr:-128)"},
        {-1728, "no such object (e.g. specifier asked for the 3rd, but there are only 2) (errAENoSuchObject:-1728)"},
        {-1, "not a SysErr, just a placeholder (dsNoExtsMacsBug:-1)"},
        {-2812, "Mac OS error -2812:cfragInitOrderErr"},
        {-1750, "Mac OS error -1750"},
        // The Apple Event Manager's own codes, such as a request that lacks its script.
        {-1701, "a required parameter or attribute is missing (errAEDescNotFound:-1701)"},
        {-1703, "the data is of the wrong type (errAEWrongDataType:-1703)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.code), c.text) << c.code;
}

TEST(ErrorText, ComponentCodesUnderBothForms)
{
    // The two codes share their low 16 bits: -32767 is 0x8001 and -2147450879 is 0x80008001. Both
    // find the same entry, but the text shows the number that was passed in.
    EXPECT_EQ(Text(-32767), "the component instance is not valid (badComponentInstance:-32767)");
    EXPECT_EQ(Text(-2147450879), "the component instance is not valid (badComponentInstance:-2147450879)");
    // Compares only the first 20 characters, because the numbers at the end of the two texts
    // differ.
    EXPECT_EQ(Text(-32766).substr(0, 20), Text(-2147450878).substr(0, 20));
}

TEST(ErrorText, TablesHoldTheWholeNameListAndOnlyNamedDescriptions)
{
    const auto& names = ErrorTables::Names();
    // The map and the entry list must have the same size, since a code listed twice would collapse
    // in the map. Adding or removing a name means changing both counts here.
    EXPECT_EQ(names.size(), 1127u);
    EXPECT_EQ(ErrorTables::NameEntries().size(), 1127u);  // no code listed twice
    // A described code needs a name too, because its text shows both.
    for (const auto& entry : ErrorTables::DescriptionEntries())
        EXPECT_TRUE(names.count(entry.code)) << entry.code;
    EXPECT_EQ(ErrorTables::Descriptions().size(), ErrorTables::DescriptionEntries().size());
    // The codes the table lists with a name only.
    for (long code : {-9999L, -9408L, -3285L, -3236L, -2817L, -2812L})
        EXPECT_FALSE(ErrorTables::Descriptions().count(code)) << code;
}

TEST(ErrorText, FirstCallsFromManyThreadsAgree)
{
    std::vector<std::future<TCLString>> calls;
    for (int i = 0; i < 8; ++i)
        calls.push_back(std::async(std::launch::async, [] { return GetErrorText(-43); }));
    for (auto& call : calls)
        EXPECT_EQ(call.get(), u"File not found (fnfErr:-43)");
}
