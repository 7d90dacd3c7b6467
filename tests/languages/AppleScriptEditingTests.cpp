// Editing services of AppleScript: comment prefixes, page breaks for printing and moving the
// selection from handler to handler.

#include "AppleScriptSourceTestSupport.h"

#include "languages/AppleScriptEditing.h"
#include "languages/AppleScriptHandlerNavigation.h"

#include "services/AttributedString.h"

#include "Foundation/UserDefaults.h"

#include <gtest/gtest.h>

using namespace sourcetests;

namespace {

TEST(CommentStrings, PreferredPrefixThenTheTwoBuiltIn)
{
    // The defaults are shared by the whole process. The key is cleared first, so that an earlier
    // value cannot decide the result, and again at the end for the tests that follow.
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    const QString key = QString::fromLatin1(AppleScriptSource::kPrefEditorASLineComment);
    defaults.removeObjectForKey(key);
    EXPECT_EQ(AppleScriptSource::GetCommentString(), u"");
    EXPECT_EQ(AppleScriptSource::GetCommentStrings(), (std::vector<TCLString>{u"", u"-- ", u"# "}));

    // A preferred "--" is listed beside the built-in "-- ", because the two differ by the space
    // and are not merged.
    defaults.setString(key, QStringLiteral("--"));
    EXPECT_EQ(AppleScriptSource::GetCommentString(), u"--");
    EXPECT_EQ(AppleScriptSource::GetCommentStrings(), (std::vector<TCLString>{u"--", u"-- ", u"# "}));
    defaults.removeObjectForKey(key);
}

struct PrintCase {
    const char* name;
    const char* text;
    const char* printed;   // "\f" for the form feed
};

// The marker matches in any letter case and becomes a single form feed, while the rest of the
// comment is kept. It counts only in a comment with no code before it on its line.
TEST(PrepareForPrinting, MarkersInCommentsThatBeginALine)
{
    // In the block comment row, the "(*" after "--" opens no nested comment, so the next "*)" ends
    // the whole comment. The beep behind it is code, which leaves the last marker untouched. If
    // that "(*" did nest, the last marker would still lie inside the comment and be replaced.
    const PrintCase cases[] = {
        {"line comment, mixed case", "-- !PageBreak!\nbeep", "-- \f\nbeep"},
        {"after code", "beep -- !pagebreak!", "beep -- !pagebreak!"},
        {"in a string", "set s to \"!pagebreak!\"", "set s to \"!pagebreak!\""},
        {"block comment, third line", "(* one\ntwo\n!pagebreak! three\n-- (* no nest\n*) beep -- !pagebreak!",
         "(* one\ntwo\n\f three\n-- (* no nest\n*) beep -- !pagebreak!"},
        {"two markers keep their order", "-- a !pagebreak! b !PAGEBREAK! c", "-- a \f b \f c"},
        {"after an earlier comment", "  (* a *) -- !pagebreak!", "  (* a *) -- \f"},
        {"indented", "\t-- !pagebreak!", "\t-- \f"},
        {"too short to match", "-- !pagebreak", "-- !pagebreak"},
        {"hash comments are not examined", "# !pagebreak!", "# !pagebreak!"},
        {"string inside a block comment", "(* \"!pagebreak!\" !pagebreak! *)", "(* \"!pagebreak!\" \f *)"},
    };
    for (const PrintCase& c : cases) {
        AttributedString text(QString::fromUtf8(c.text));
        AppleScriptSource::PrepareForPrinting(text);
        EXPECT_EQ(text.string().toStdString(), c.printed) << c.name;
    }
}

// Replacing a marker shortens the text, and the attribute runs have to shrink with it or the
// colours would slide onto the wrong characters.
TEST(PrepareForPrinting, AttributesStayWithTheirText)
{
    AttributedString text;
    const QVariantMap comment{{QStringLiteral("NSForegroundColor"), QStringLiteral("grey")}};
    const QVariantMap code{{QStringLiteral("NSForegroundColor"), QStringLiteral("blue")}};
    text.append(QStringLiteral("-- !pagebreak!\n"), comment);
    text.append(QStringLiteral("beep"), code);
    AppleScriptSource::PrepareForPrinting(text);
    EXPECT_EQ(text.string(), QStringLiteral("-- \f\nbeep"));
    ASSERT_EQ(text.runs().size(), 2u);
    // The first run held 15 characters: "-- ", the 11 of the marker and the line break. With one
    // form feed in place of the marker, 5 remain.
    EXPECT_EQ(text.runs()[0].length, 5);
    EXPECT_EQ(text.runs()[0].attributes, comment);
    EXPECT_EQ(text.runs()[1].attributes, code);
}

// Keeps the selection that GotoHandler sets and hands it back on the next call, so successive
// calls walk on from handler to handler as they would in an editor.
class RecordingView : public HandlerNavigationView {
public:
    NSRange selectedRange() const override { return mSelection; }
    void setSelectedRange(NSRange range) override { mSelection = range; }
    void scrollRangeToVisible(NSRange range) override { mScrolledTo = range; }
    void beep() override { ++mBeeps; }

    NSRange mSelection{0, 0};
    // Starts as a range no text can have, which tells "never scrolled" from a scroll to the
    // beginning.
    NSRange mScrolledTo{-1, -1};
    int mBeeps = 0;
};

// The numbers at the right count lines from 0. Besides plain handlers the text holds lines that
// could be taken for one: "on error" within a try and a handler inside a block comment. It also
// has a header continued with ¬ and an "On" with a capital.
const char* const kHandlers =
    "property p : 1\n"        // 0
    "on run\n"                // 1
    "\tbeep\n"                // 2
    "end run\n"               // 3
    "\n"                      // 4
    "to go(a, ¬\n"            // 5
    "\tb)\n"                  // 6
    "\ttry\n"                 // 7
    "\ton error\n"            // 8
    "\tend try\n"             // 9
    "end go\n"                // 10
    "(*\n"                    // 11
    "on hidden()\n"           // 12
    "*)\n"                    // 13
    "On last()\n"             // 14
    "end last\n"              // 15
    "beep";                   // 16

// Finds the first occurrence, so a piece must not appear earlier in the text than the place meant.
// "run" is found in "on run" at 18: 15 units for the first line and 3 for "on ".
NSRange RangeOf(const std::u16string& text, const std::u16string& piece)
{
    return NSRange{long(text.find(piece)), long(piece.size())};
}

// All steps share one view, so their order matters: each starts from the selection the step before
// left, and the beeps add up.
TEST(HandlerNavigation, ForwardAndBackward)
{
    TextModel model(U16(kHandlers));
    const std::u16string text(model.source());
    RecordingView view;

    AppleScriptSource::GotoHandler(model, view, true);    // from line 0
    EXPECT_EQ(view.mSelection, RangeOf(text, u"run"));
    EXPECT_EQ(view.mScrolledTo, view.mSelection);

    AppleScriptSource::GotoHandler(model, view, true);    // a continued header, from after "to"
    EXPECT_EQ(view.mSelection, RangeOf(text, u" go(a, ¬\n\tb)"));

    AppleScriptSource::GotoHandler(model, view, true);    // past "on error" and the comment
    EXPECT_EQ(view.mSelection, RangeOf(text, u"last()"));

    // The search does not wrap around to the top; it beeps and leaves the selection alone.
    AppleScriptSource::GotoHandler(model, view, true);    // no further handler
    EXPECT_EQ(view.mBeeps, 1);
    EXPECT_EQ(view.mSelection, RangeOf(text, u"last()"));

    AppleScriptSource::GotoHandler(model, view, false);   // the commented-out one is passed
    EXPECT_EQ(view.mSelection, RangeOf(text, u" go(a, ¬\n\tb)"));

    AppleScriptSource::GotoHandler(model, view, false);
    EXPECT_EQ(view.mSelection, RangeOf(text, u"run"));

    // Running out of handlers backward is treated the same way, which brings the count to 2.
    AppleScriptSource::GotoHandler(model, view, false);
    EXPECT_EQ(view.mBeeps, 2);
    EXPECT_EQ(view.mSelection, RangeOf(text, u"run"));
}

TEST(HandlerNavigation, TheLastLineIsNeverACandidate)
{
    // No line break follows the header, so it is the last line of the text. The search beeps, and
    // the selection stays at the view's initial 0, 0.
    TextModel model(U16("beep\non last()"));
    RecordingView view;
    AppleScriptSource::GotoHandler(model, view, true);
    EXPECT_EQ(view.mBeeps, 1);
    EXPECT_EQ(view.mSelection, (NSRange{0, 0}));
}

}  // namespace
