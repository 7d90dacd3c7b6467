// The standard additions' file, text and system commands as scripts use them: folders by
// their constants, file information, reading and writing every way, the machine's facts,
// strings tables and scripts run from scripts. Each case is a script and what it gives.

#include "AdditionsFixture.h"

#include "additions/StandardAdditions.h"
#include "support/ScratchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace ComponentTests;

namespace {

namespace fs = std::filesystem;

// Feeds small AppleScript sources to the fixture's Run and compares the text that comes back,
// either a displayed value or an "error number: message" line. The test bodies first lay out
// files, folders or environment variables, then hand a table of cases to Check, which runs them
// from top to bottom. That order matters, because the scripts write to real files in one scratch
// folder and later cases often read what earlier ones left. Changes to the home folder's
// configuration or to the environment are undone at the end of the test that made them.
struct FileCase {
    std::string script;
    // A value is expected in its displayed source form, so a text carries its own quotation marks
    // ("\"alpha\"") and a real shows its fraction ("5.0"). A script that fails is expected as
    // "error -43: ..." instead.
    std::string expected;
};

// Builds file names in three forms that must not be mixed: Path for C++ calls and expected
// messages, File for the same item as a script expression, and Home for folders that belong to the
// user.
class AdditionsFilesTest : public AdditionsTest {
protected:
    // Cases are not isolated from one another: a file written by one script is still there for the
    // next. Reordering or removing a case can therefore change what later cases see.
    void Check(const std::vector<FileCase>& cases)
    {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.script);
            // A mismatch is recorded without leaving the loop, so the remaining cases still run.
            // After a failed write case, later failures on the same file may only be consequences
            // of it.
            EXPECT_EQ(Run(c.script), c.expected);
        }
    }

    // The folder is made on the first call and kept in a function-local static, so tests running
    // in the same process share it. Give each test its own file names unless it means to find an
    // existing file.
    static fs::path Folder()
    {
        static const fs::path folder = testsupport::MakeScratchFolder("additions-files");
        return folder;
    }
    // An empty name gives the folder itself with a trailing slash, since appending an empty path
    // to a directory adds only the separator. The folder cases rely on this through File("").
    static std::string Path(const std::string& name) { return (Folder() / name).string(); }
    // The name goes between the quotation marks unescaped, so it must not contain a quotation mark
    // or a backslash.
    static std::string File(const std::string& name) { return "POSIX file \"" + Path(name) + "\""; }
    // HOME must be set in the test's environment, because a std::string cannot be built from the
    // null pointer getenv returns for a missing variable.
    static std::string Home() { return std::getenv("HOME"); }
};

// Replaces the whole file with exactly these bytes; binary mode and the string's own length keep
// line feeds and embedded zero bytes as they are. The parent folder must already exist, as the
// stream does not create it and a failed open is not reported. The file is closed on return, so a
// script run next sees all of it.
void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace

// Constants of several words name themselves, whatever their first word would begin on its
// own (a class's plural, "application", a variable): none becomes an undefined variable.
TEST_F(AdditionsFilesTest, EveryFolderConstantCompilesAndAnswers)
{
    // These are spelled exactly as a script would write them, because each is pasted into source
    // text and has to be parsed as a single constant before the command can run.
    const char* answering[] = {"application support", "applications folder", "desktop", "desktop folder",
        "desktop pictures folder", "documents folder", "downloads folder", "favorites folder", "Folder Action scripts",
        "fonts", "help", "home folder", "internet plugins", "keychain folder", "library folder", "movies folder",
        "music folder", "pictures folder", "preferences", "preferences folder", "printer descriptions",
        "public folder", "scripting additions", "scripts folder", "services folder", "shared documents",
        "shared libraries", "sites folder", "startup disk", "startup items", "system folder", "system preferences",
        "temporary items", "trash", "users folder", "utilities folder", "voices", "components folder"};
    for (const char* folder : answering) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(Run(std::string("set p to path to ") + folder + " from user domain\nclass of p"), "alias");
        // Here "as text" directly follows the command and can be taken as its own parameter, while
        // the next line closes the parentheses first and so coerces the finished result. Both
        // routes must give a folder path ending with a colon.
        EXPECT_EQ(Run(std::string("(path to ") + folder + " as text) ends with \":\""), "true");
        EXPECT_EQ(Run(std::string("((path to ") + folder + ") as text) ends with \":\""), "true");
    }
    // The classic system's folders have no place here: a run-time error, not a compile error.
    for (const char* folder : {"apple menu", "control panels", "control strip modules", "extensions",
             "launcher items folder", "modem scripts", "printer drivers", "printmonitor", "shutdown folder",
             "speakable items", "stationery"}) {
        SCOPED_TRACE(folder);
        // The expected text starts with the run-time number -43, which proves the constant was
        // compiled and only the lookup failed. A name the compiler did not know would give a
        // different error.
        EXPECT_EQ(Run(std::string("path to ") + folder), "error -43: There is no such folder on this system.");
    }
    // Named without "path to" they are constants like any other, shown by their terms; a
    // code without a term stays raw.
    EXPECT_EQ(Run("set f to documents folder\nclass of f"), "constant");
    // The raw codes for "docs" and "asup" come back as the same words a script would use, so
    // display goes by code and not by how the source spelled it. For "zzzz" there is no term, and
    // the raw form is printed without the four asterisks.
    EXPECT_EQ(Run("{documents folder, «constant ****docs», «constant ****asup», up, «constant ****zzzz»}"),
        "{documents folder, documents folder, application support, up, «constant zzzz»}");
    // Guards against constants comparing equal merely because they are of the same class: three
    // other folder constants must not match this one.
    EXPECT_EQ(Run("{scripts folder, application support, startup disk} contains documents folder"), "false");
}

TEST_F(AdditionsFilesTest, FoldersMapOntoThisMachine)
{
    const std::string home = Home();
    // Folders of the local and system domains are expected below this directory, not at the real
    // root of the machine. The startup disk is the exception and stays "/".
    const std::string root = testsupport::ScratchRoot().string() + "/platform-root";
    // user-dirs.dirs moves a folder; a folder set to the home folder itself is turned off.
    fs::create_directories(home + "/.config");
    // The two lines exercise both outcomes: the music folder moves to Tunes, while the videos
    // entry names the home folder itself, so the movies folder falls back to Videos. The file has
    // to be in place before the scripts below ask.
    Write(home + "/.config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Tunes\"\nXDG_VIDEOS_DIR=\"$HOME/\"\n");
    Check({
        {"POSIX path of (path to home folder)", "\"" + home + "/\""},
        {"POSIX path of (path to documents folder)", "\"" + home + "/Documents/\""},
        {"POSIX path of (path to music folder)", "\"" + home + "/Tunes/\""},
        {"POSIX path of (path to movies folder)", "\"" + home + "/Videos/\""},
        {"POSIX path of (path to sites folder)", "\"" + home + "/public_html/\""},
        {"POSIX path of (path to application support)", "\"" + home + "/.local/share/\""},
        {"POSIX path of (path to preferences)", "\"" + home + "/.config/\""},
        {"POSIX path of (path to fonts from user domain)", "\"" + home + "/.local/share/fonts/\""},
        {"POSIX path of (path to scripts folder)", "\"" + home + "/.local/share/Scripts/\""},
        {"POSIX path of (path to application support from local domain)",
            "\"" + root + "/Library/Application Support/\""},
        {"POSIX path of (path to scripting additions)", "\"" + root + "/System/Library/ScriptingAdditions/\""},
        {"POSIX path of (path to applications folder)", "\"" + root + "/Applications/\""},
        {"POSIX path of (path to utilities folder)", "\"" + root + "/Applications/Utilities/\""},
        {"POSIX path of (path to system folder)", "\"" + root + "/System/\""},
        {"POSIX path of (path to startup disk)", "\"/\""},
        {"path to startup disk as text", "\"Macintosh HD:\""},
        {"path to fonts from network domain", "error -43: The network domain has no folders on this system."},
        {"path to fonts from Classic domain", "error -43: The Classic domain has no folders on this system."},
        {"class of (path to me)", "alias"},
        {"(path to current application) = (path to me)", "true"},
        {"path to application \"No Such Thing\"", "error -1728: Can’t get application “No Such Thing”."},
    });
    // Without folder creation a missing folder is an error; with it, it is made.
    fs::remove_all(home + "/Pictures");
    // Pictures was removed just above, so the lookup really meets a missing folder. This call must
    // come before the plain "path to", which would create it.
    EXPECT_EQ(Run("path to pictures folder without folder creation"),
        "error -43: The folder “" + home + "/Pictures” doesn’t exist.");
    // The error alone is not enough: the refused lookup must also leave nothing behind on disk.
    EXPECT_FALSE(fs::exists(home + "/Pictures"));
    // Creating the folder is what happens when the script says nothing about it, so the same
    // request without the parameter succeeds and the directory exists afterwards.
    EXPECT_EQ(Run("POSIX path of (path to pictures folder)"), "\"" + home + "/Pictures/\"");
    EXPECT_TRUE(fs::is_directory(home + "/Pictures"));
    // Takes the override away again, so tests that use the same home folder later get the usual
    // music folder and not Tunes.
    fs::remove(home + "/.config/user-dirs.dirs");
}

// Backslashes are escaped twice in these tables, once for C++ and once for the displayed
// AppleScript text. The quoted form of "it's here" is really 'it'\''s here': the quote closes, an
// escaped apostrophe follows, and the quote opens again. The printf case then passes such a form
// through a real shell and must get the original text back.
TEST_F(AdditionsFilesTest, PathsAndQuotedForms)
{
    // The file has to exist before the cases run, because coercing a path to an alias needs an
    // item that is really there.
    Write(Path("plain.txt"), "x");
    Check({
        {"POSIX path of file \"Macintosh HD:etc:\"", "\"/etc/\""},
        {"POSIX path of \"Macintosh HD:tmp:a b.txt\"", "\"/tmp/a b.txt\""},
        {"POSIX path of " + File("plain.txt"), "\"" + Path("plain.txt") + "\""},
        {"POSIX path of (" + File("plain.txt") + " as alias)", "\"" + Path("plain.txt") + "\""},
        {"POSIX file \"/tmp/x\" as text", "\"Macintosh HD:tmp:x\""},
        // A folder's path ends with its separator in every form; a file's does not.
        {"POSIX file \"/tmp/x/\" as text", "\"Macintosh HD:tmp:x:\""},
        {"((" + File("") + " as alias) as text) ends with \":\"", "true"},
        {"set f to (" + File("") + " as alias) as text\n(f as alias as text) = f", "true"},
        {"set f to (" + File("") + " as alias) as text\n(file (text 1 thru -2 of f) as alias as text) = f", "true"},
        {"POSIX path of ((" + File("") + " as alias) as text as alias) ends with \"/\"", "true"},
        {"((" + File("plain.txt") + " as alias) as text) ends with \"plain.txt\"", "true"},
        {"quoted form of \"it's here\"", "\"'it'\\\\''s here'\""},
        {"quoted form of \"\"", "\"''\""},
        {"do shell script \"printf %s \" & quoted form of \"a 'b' $c\"", "\"a 'b' $c\""},
    });
}

TEST_F(AdditionsFilesTest, InfoForGivesTheWholeRecord)
{
    // Five bytes, which is the 5.0 expected below; the size is reported as a real.
    Write(Path("notes.txt"), "hello");
    fs::create_directories(Path("Tool.app/Contents"));
    // This is the only file inside Tool.app, so the package's size must equal this text's length.
    // Adding another file to the package would change the expected size.
    Write(Path("Tool.app/Contents/Info.plist"),
        "<plist><dict><key>CFBundleIdentifier</key><string>org.example.tool</string>"
        "<key>CFBundleShortVersionString</key><string>1.2</string></dict></plist>");
    // Empty on purpose: only the leading dot of the name makes the item invisible.
    Write(Path(".hidden"), "");
    // Must stay identical to the text written to Info.plist above, since its length is the size
    // expected for the package.
    const std::string plist = "<plist><dict><key>CFBundleIdentifier</key><string>org.example.tool</string>"
                              "<key>CFBundleShortVersionString</key><string>1.2</string></dict></plist>";
    // Ends with a line break so that a case can append its own statement, which then reads
    // properties from the record held in i.
    const std::string notes = "set i to info for " + File("notes.txt") + "\n";
    const std::string tool = "set i to info for " + File("Tool.app") + "\n";
    // The count of 24 fixes the number of properties in the record, so adding or dropping one has
    // to be matched here. Values that do not apply stay in the record as missing value; leaving
    // out the size gives missing value too.
    Check({
        {notes + "{name of i, displayed name of i, name extension of i, size of i, folder of i, alias of i, "
                 "package folder of i, visible of i, locked of i, busy status of i}",
            "{\"notes.txt\", \"notes.txt\", \"txt\", 5.0, false, false, false, true, false, false}"},
        {notes + "{kind of i, type identifier of i, bundle identifier of i, default application of i}",
            "{\"Plain Text Document\", \"public.plain-text\", missing value, missing value}"},
        // Properties of several words whose first word begins something else ("file …").
        {notes + "{file type of i, file creator of i, short version of i}", "{\"\", \"\", missing value}"},
        {notes + "class of modification date of i", "date"},
        {notes + "(creation date of i) ≤ (current date)", "true"},
        {tool + "{displayed name of i, package folder of i, extension hidden of i, bundle identifier of i, "
                "short version of i, folder of i}",
            "{\"Tool\", true, true, \"org.example.tool\", \"1.2\", true}"},
        {tool + "size of i", std::to_string(plist.size()) + ".0"},
        {"size of (info for " + File("Tool.app") + " without size)", "missing value"},
        {"visible of (info for " + File(".hidden") + ")", "false"},
        {"visible of (info for " + File("Tool.app") + ")", "true"},
        {"count (info for " + File("Tool.app") + ")", "24"},
        {"info for " + File("missing.txt"), "error -43: File “" + Path("missing.txt") + "” wasn’t found."},
    });
}

TEST_F(AdditionsFilesTest, ReadAndWriteEveryWay)
{
    const std::string f = File("data.txt");
    // Sixteen bytes, with positions counted from 1: alpha is 1 to 5, beta 7 to 10 and gamma 12 to
    // 16, with line feeds at 6 and 11. So "from 7 for 4" is beta, "from -5" starts at 12, and
    // "from 17" is already past the end.
    Write(Path("data.txt"), "alpha\nbeta\ngamma");
    // "before" leaves the delimiter out and "until" includes it. With several delimiters,
    // neighbours give empty items, but nothing is added after a delimiter that ends the file: the
    // final "a" of gamma closes "mm" and the list stops there. For the open file, reading 6 bytes,
    // then until "m", then the rest gives "alpha\n", "beta\ngam" and "ma"; a fourth read fails
    // with -39.
    Check({
        {"read " + f, "\"alpha\nbeta\ngamma\""},
        {"read " + f + " for 5", "\"alpha\""},
        {"read " + f + " from 7 for 4", "\"beta\""},
        {"read " + f + " from 3 to 5", "\"pha\""},
        {"read " + f + " from -5", "\"gamma\""},
        {"read " + f + " from 12 to -1", "\"gamma\""},
        {"read " + f + " before \"\n\"", "\"alpha\""},
        {"read " + f + " until \"\n\"", "\"alpha\n\""},
        {"read " + f + " using delimiter \"\n\"", "{\"alpha\", \"beta\", \"gamma\"}"},
        {"read " + f + " using delimiters {\"a\", \"\n\"}", "{\"\", \"lph\", \"\", \"bet\", \"\", \"g\", \"mm\"}"},
        {"read " + f + " using delimiter \"gamma\"", "{\"alpha\nbeta\n\"}"},
        {"read " + f + " for 3 as data", "«data rdat616C70»"},
        // Past the end: the end of file error, however the end is reached.
        {"read " + f + " for 100", "error -39: End of file error."},
        {"read " + f + " to 100", "error -39: End of file error."},
        {"read " + f + " from 17", "error -39: End of file error."},
        {"read " + File("nothing.txt"), "error -43: File “" + Path("nothing.txt") + "” wasn’t found."},
        {"read " + File(""), "error -1302: File “" + Folder().string() + "” is a folder."},
        // An open file keeps its place between reads.
        {"set r to open for access " + f + "\nset a to read r for 6\nset b to read r until \"m\"\nset c to read r\n"
            "try\nread r\non error m number n\nset d to {m, n}\nend try\nclose access r\n{a, b, c, d}",
            "{\"alpha\n\", \"beta\ngam\", \"ma\", {\"End of file error.\", -39}}"},
        {"read 4242", "error -51: File reference number 4242 is not open."},
        {"set r to open for access " + f + "\ntry\nwrite \"x\" to r\non error m number n\nclose access r\nreturn n\nend try",
            "-61"},
    });
    // One file serves all the write cases, and some depend on its state: cutting it to 3 bytes
    // gives "One" only because the case before left "One-two".
    const std::string w = File("written.dat");
    // In the open-file case, "one" fills bytes 1 to 3, "-two" goes on at the end for 7 in all, and
    // "O" overwrites byte 1. Writing by name replaces the contents unless a starting point is
    // given, so 42 followed by 7 at eof makes 4 + 4 = 8 bytes. Reading those as integer gives a
    // list of two, while "for 4" gives the single 42. The five characters of "héllo" take two
    // bytes each as utxt, hence 10.
    Check({
        {"write \"hello world\" to " + w + "\nread " + w, "\"hello world\""},
        // Written to a file by name, the file holds only what was written.
        {"write \"hi\" to " + w + "\nget eof " + w, "2"},
        {"write \"abcdef\" to " + w + " for 3\nread " + w, "\"abc\""},
        {"set r to open for access " + w + " with write permission\nset eof r to 0\nwrite \"one\" to r\n"
            "write \"-two\" to r starting at eof\nwrite \"O\" to r starting at 1\nset e to get eof r\nclose access r\n"
            "{e, read " + w + "}",
            "{7, \"One-two\"}"},
        {"set r to open for access " + w + " with write permission\nset eof r to 3\nclose access r\nread " + w, "\"One\""},
        {"write \"héllo ☃\" to " + w + "\nread " + w + " as «class utf8»", "\"héllo ☃\""},
        {"write \"héllo\" to " + w + " as «class utxt»\n{get eof " + w + ", read " + w + " as «class utxt»}",
            "{10, \"héllo\"}"},
        // Other classes go as their data and come back with "as" that class.
        {"write 42 to " + w + "\nwrite 7 to " + w + " starting at eof\n{get eof " + w + ", read " + w
            + " as integer, read " + w + " for 4 as integer}",
            "{8, {42, 7}, 42}"},
        {"write 2.5 to " + w + " as real\nread " + w + " as real", "2.5"},
        {"write {1, \"two\", {3}} to " + w + "\nread " + w + " as list", "{1, \"two\", {3}}"},
        {"write {a:1, b:\"x\"} to " + w + " as record\nread " + w + " as record", "{a:1, b:\"x\"}"},
        {"write \"text\" to " + w + "\nread " + w + " as list", "error -1700: Can’t make the data read into a list."},
        {"write \"x\" to " + w + " as date", "error -1700: Can’t write that as data of that class."},
        {"close access " + w, "error -51: File “" + Path("written.dat") + "” is not open."},
    });
}

TEST_F(AdditionsFilesTest, TextAndNumberCommands)
{
    // Plain rounding sends halves to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, while the
    // school rule moves them away from zero. Character codes above 127 follow Mac Roman, where 165
    // is the bullet. Random results can only be checked by range and class, or by drawing twice
    // with one seed.
    Check({
        {"offset of \"cd\" in \"abcdef\"", "3"},
        {"offset of \"C\" in \"abc\"", "3"},
        {"considering case\noffset of \"C\" in \"abc\"\nend considering", "0"},
        {"offset of \"z\" in \"abc\"", "0"},
        {"ASCII character 65", "\"A\""},
        {"ASCII character 165", "\"•\""},
        {"ASCII number \"•\"", "165"},
        {"ASCII character 256", "error -1700: The character number must be from 0 to 255."},
        {"ASCII number \"\"", "error -1700: An empty text has no first character."},
        {"set a to random number from 1 to 6 with seed 9\nset b to random number from 1 to 6 with seed 9\na = b", "true"},
        {"set n to random number 10\nn ≥ 0 and n ≤ 10 and class of n is integer", "true"},
        {"set n to random number from 0.5 to 0.75\nn ≥ 0.5 and n ≤ 0.75", "true"},
        {"{round 2.5, round 3.5, round -2.5}", "{2, 4, -2}"},
        {"{round 2.5 rounding as taught in school, round -2.5 rounding as taught in school}", "{3, -3}"},
        {"{round 2.1 rounding up, round -2.9 rounding down, round -2.9 rounding toward zero, "
         "round 2.5 rounding to nearest}",
            "{3, -3, -2, 2}"},
        // A command's argument in parentheses is still its argument, not a handler call.
        {"round (7 / 2) rounding down", "3"},
        {"ASCII character (64 + 2)", "\"B\""},
        {"class of (current date)", "date"},
        {"class of (time to GMT)", "integer"},
    });
}

TEST_F(AdditionsFilesTest, SystemFacts)
{
    // Set in the test's own process before any script runs, since that is the environment the
    // command looks in.
    setenv("ADDITIONS_TEST_VALUE", "forty two", 1);
    // An unknown variable gives an empty text, not an error. For "has", the number is tested
    // against the bits of the answer: 4184 is 4096 + 64 + 16 + 8, so 4096 is found and 2 is not.
    // Facts that differ between machines are checked only by class.
    Check({
        {"system attribute \"ADDITIONS_TEST_VALUE\"", "\"forty two\""},
        {"system attribute \"NO_SUCH_VARIABLE_HERE\"", "\"\""},
        {"(system attribute) contains \"ADDITIONS_TEST_VALUE\"", "true"},
        {"system attribute \"sysv\"", "4184"},
        {"system attribute \"sysv\" has 4096", "true"},
        {"system attribute \"sysv\" has 2", "false"},
        {"AppleScript version of (system info)", "\"2.8\""},
        {"system version of (system info)", "\"10.5.8\""},
        {"home directory of (system info) = (path to home folder)", "true"},
        {"boot volume of (system info)", "\"Macintosh HD\""},
        {"set s to system info\n{class of user ID of s, class of physical memory of s, class of CPU speed of s, "
         "class of IPv4 address of s, class of short user name of s, class of computer name of s}",
            "{integer, integer, integer, text, text, text}"},
        {"count (system info)", "16"},
        {"scripting components", "{\"AppleScript\"}"},
        {"item 1 of (list disks)", "\"Macintosh HD\""},
    });
    // Keeps the variable from showing up in tests that run later in the same process.
    unsetenv("ADDITIONS_TEST_VALUE");
}

TEST_F(AdditionsFilesTest, StringsTablesAndResources)
{
    const std::string bundle = Path("Strings.bundle");
    // The French folder gets only the table Other and the English one only Localizable, so a
    // lookup shows by its answer which language it came from.
    fs::create_directories(bundle + "/Contents/Resources/fr.lproj");
    fs::create_directories(bundle + "/Contents/Resources/en.lproj");
    fs::create_directories(bundle + "/Contents/Resources/images");
    // Holds both kinds of comment as well as escaped quotes and an escaped line feed, so the
    // parser has to skip the former and decode the latter.
    Write(bundle + "/Contents/Resources/en.lproj/Localizable.strings",
        "/* greetings */\n\"Hello\" = \"Hello there\";\n// the quote\n\"Quote\" = \"say \\\"hi\\\"\\n\";\n");
    // UTF-16 with its byte-order mark, as strings files often are.
    std::string utf16 = "\xFF\xFE";
    // Each character is followed by a zero byte, making little-endian UTF-16 to match the FF FE
    // mark: "B" becomes 42 00. This works only because the text is plain ASCII.
    for (char c : std::string("\"Bye\" = \"Au revoir\";"))
        utf16 += std::string(1, c) + '\0';
    Write(bundle + "/Contents/Resources/fr.lproj/Other.strings", utf16);
    Write(bundle + "/Contents/Resources/images/logo.png", "png");
    // Starts with a space, as it is appended directly after a command's text.
    const std::string in = " in bundle POSIX file \"" + bundle + "\"";
    // French is preferred and English comes second. "fr_FR" has to find fr.lproj, and "Hello",
    // absent from the French folder, has to fall through to English. It must be set before the
    // cases run.
    setenv("LANGUAGE", "fr_FR:en", 1);
    // A key without a translation comes back unchanged. The last case names a path that does exist
    // on disk, as two steps up from Resources and into Contents leads back to the bundle's own
    // folder, so the error shows that lookups are confined to the resources.
    Check({
        {"localized string \"Hello\"" + in, "\"Hello there\""},
        {"localized string \"Quote\"" + in, "\"say \\\"hi\\\"\n\""},
        {"localized string \"Bye\" from table \"Other\"" + in, "\"Au revoir\""},
        {"localized string \"Untranslated\"" + in, "\"Untranslated\""},
        {"localized string \"Bye\" from table \"../x\"" + in, "error -50: “../x” is not a strings table’s name."},
        {"POSIX path of (path to resource \"logo.png\"" + in + " in directory \"images\")",
            "\"" + bundle + "/Contents/Resources/images/logo.png\""},
        {"path to resource \"none.png\"" + in, "error -192: The resource “none.png” can’t be found."},
        {"path to resource \"../../Contents\"" + in, "error -192: The resource “../../Contents” can’t be found."},
    });
    unsetenv("LANGUAGE");
}

TEST_F(AdditionsFilesTest, ShellAndScripts)
{
    // The three store cases build on one another: the first needs this file to be absent, the
    // second needs it present to get -48, and the third replaces it, so n changes from 3 to 4.
    const std::string stored = File("kept.scpt");
    // Shell output loses its final line feed, and the line endings left, LF or CR LF alike, become
    // a single return unless the script declines the change. A failing command turns its exit
    // status into the error number and its standard error into the message.
    Check({
        {"do shell script \"echo a; echo b\"", "\"a\rb\""},
        {"do shell script \"printf 'a\\\\r\\\\nb\\\\n'\"", "\"a\rb\""},
        {"do shell script \"echo a; echo b\" without altering line endings", "\"a\nb\""},
        {"do shell script \"echo out; echo why >&2; exit 4\"", "error 4: why"},
        {"do shell script \"ls\" user name \"x\" password \"y\" with administrator privileges",
            "error -10000: Administrator privileges are not available here."},
        {"run script \"on run argv\nreturn (item 1 of argv) + (item 2 of argv)\nend run\" with parameters {2, 3}", "5"},
        {"run script \"6 * 7\" in \"AppleScript\"", "42"},
        {"run script \"1\" in \"Nonesuch\"", "error -1762: Only AppleScript scripts can be run here."},
        {"script s\nproperty n : 3\nend script\nstore script s in " + stored + "\nn of (load script " + stored + ")", "3"},
        {"script s\nend script\nstore script s in " + stored, "error -48: The file “" + Path("kept.scpt") + "” already exists."},
        {"script s\nproperty n : 4\nend script\nstore script s in " + stored + " replacing yes\nrun script " + stored
            + "\nn of (load script " + stored + ")",
            "4"},
    });
}

TEST_F(AdditionsFilesTest, StoreScriptReplacesAFileInPlaceKeepingItsPermissions)
{
    const std::string path = Path("kept-mode.scpt");
    Write(path, "an older script");
    // Owner-only access makes the check meaningful: a newly created file would usually be readable
    // by others too, so permissions that were not carried over would show.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Run("script s\nreturn 1\nend script\nstore script s in " + File("kept-mode.scpt") + " replacing yes"), "");
    // The mask keeps only the read, write and execute bits for owner, group and others, leaving
    // special mode bits out of the comparison.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // Loading and running the file proves that the old plain text was really replaced by a
    // compiled script.
    EXPECT_EQ(Run("run script (load script " + File("kept-mode.scpt") + ")"), "1");
    int beside = 0;
    // A match at position 0 means the name starts with "kept-mode.scpt", so the count takes in the
    // file and any leftover whose name extends it. Other tests' files, such as kept.scpt, do not
    // match.
    for (const auto& entry : fs::directory_iterator(Folder()))
        beside += entry.path().filename().string().rfind("kept-mode.scpt", 0) == 0;
    EXPECT_EQ(beside, 1);  // no temporary file left
}
