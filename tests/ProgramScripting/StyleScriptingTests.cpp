// The AppleScript source styles and the installed languages driven from another process.
#include "TellProgram.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace {

class StyleScripting : public testsupport::TellProgram {};

// A style's colour keeps 16 bits a component; components outside them are clamped.
TEST_F(StyleScripting, SourceStylesReadAndTakeSizeAndColour)
{
    EXPECT_EQ(TellOk("{count source styles, index of source style 1, class of source style 3 is source style, "
                     "name of source style 1 is not missing value, font name of source style 1 is not \"\"}"),
              "8, 1, true, true, true");
    struct Case {
        const char* set;
        const char* readBack;
    } colours[] = {
        {"{65535, 0, 0}", "65535, 0, 0"},
        {"{70000, -5, 32768}", "65535, 0, 32768"},
        {"{1, 2.9, 65534}", "1, 2, 65534"},
    };
    for (const Case& c : colours)
        EXPECT_EQ(TellOk(std::string("set color of source style 2 to ") + c.set + "\ncolor of source style 2"), c.readBack)
            << c.set;
    EXPECT_EQ(TellOk("set font size of source style 2 to 17\n{font size of source style 2, font size of source style 3 is 17}"),
              "17, false");

    struct Refusal {
        const char* body;
        const char* number;
    } refusals[] = {
        {"set index of source style 1 to 3", "(-10003)"},
        {"set name of source style 1 to \"mine\"", "(-10003)"},
        {"set color of source style 2 to \"red\"", "(-1703)"},
        {"set color of source style 2 to {1, 2}", "(-1703)"},
        {"get color of source style 9", "(-17"},
    };
    for (const Refusal& r : refusals)
        ExpectRefused(r.body, r.number);
    EXPECT_EQ(TellOk("color of source style 2"), "1, 2, 65534");
}

// A style takes a font this machine has (the test machine has DejaVu, which has no classic
// number) and reads it back; a font it lacks is refused in words, classic names included, and
// never answers success while the style keeps its old font.
TEST_F(StyleScripting, FontNamesTakeTheFontsThisMachineHas)
{
    EXPECT_EQ(TellOk("set font name of source style 6 to \"DejaVu Sans\"\nfont name of source style 6"), "DejaVu Sans");
    // The comments style is italic: its font reads back with the trait.
    EXPECT_EQ(TellOk("set font name of source style 5 to \"DejaVu Serif\"\nfont name of source style 5"),
              "DejaVu Serif Italic");
    for (const std::string name : {"Monaco", "Courier", "Times", "Helvetica", "No Such Family"}) {
        const auto outcome = Tell("set font name of source style 6 to \"" + name + "\"\nfont name of source style 6");
        if (outcome.succeeded()) {
            EXPECT_EQ(outcome.result, name) << "set, but the style kept its font";
        } else {
            EXPECT_NE(outcome.error.find("(-50)"), std::string::npos) << name << ": " << outcome.error;
            EXPECT_NE(outcome.error.find("no font named \u201C" + name + "\u201D"), std::string::npos)
                << name << ": " << outcome.error;
        }
    }
    ExpectRefused("set font name of source style 6 to \"No Such Family\"", "(-50)", "No Such Family");
    ExpectRefused("set font name of source style 6 to 12", "(-1703)");
    EXPECT_EQ(TellOk("font name of source style 6"), "DejaVu Sans");
}

TEST_F(StyleScripting, LanguagesAnswerTheirCodesAndAbilities)
{
    EXPECT_EQ(TellOk("set l to language \"AppleScript\"\n"
                     "{class of l is language, id of l, component signature of l, supports apple events of l, "
                     "index of l is greater than 0, (count languages) > 0}"),
              "true, ascr, ascr, true, true, true");
    ExpectRefused("set name of language 1 to \"Other\"", "(-10003)");
    ExpectRefused("get name of language \"Nonesuch\"", "(-1728)");
}

}  // namespace

namespace {

// Restyling the open scripts after a source style changes is no edit of them: a saved script
// stays unmodified (and quitting would not ask to save it).
TEST_F(StyleScripting, ChangingASourceStyleLeavesTheScriptsUnmodified)
{
    const std::string path = (testsupport::MakeScratchFolder("styles") / "kept.applescript").string();
    EXPECT_EQ(TellOk("set d to make new document with properties {text:\"set x to 1\"}\n"
                     "compile d\nsave d in POSIX file \"" + path + "\" as text script\n"
                     "set wasModified to modified of d\n"
                     "set color of source style 3 to {100, 200, 300}\n"
                     "set font size of source style 4 to 13\n"
                     "set answer to {wasModified, modified of d, compiled of d, text of d}\n"
                     "close d saving no\nanswer"),
              "false, false, true, set x to 1\n");
}

}  // namespace
