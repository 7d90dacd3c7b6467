// A dictionary window used from the keyboard and the menu bar: TextPad's scripting definition
// opened through File ▸ Open Dictionary… with its key, a term found with the window's Find key, its
// page exported with File ▸ Export SDEF… and the save panel filled in with keys, and the
// window closed with its key at once: the file holds the page and the program goes on.
#include "DesktopJourney.h"

#include "../dictionary/TextPadProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::WindowID;

class DictionaryWindow : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }
};

TEST_F(DictionaryWindow, ATermFoundAndItsPageExportedByKeysAndMenus)
{
    dictionarytest::TextPadProcess textPad;
    ASSERT_NO_FATAL_FAILURE(textPad.Start());
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    ASSERT_TRUE(user.Activate(untitled));

    // File ▸ Open Dictionary… by its key, TextPad's scripting definition typed into the panel.
    ASSERT_TRUE(user.Press("ctrl+shift+o"));
    const WindowID panel = user.WaitForWindow("Open Dictionary");
    ASSERT_NE(panel, 0u) << "no Open Dictionary panel";
    ASSERT_TRUE(user.Activate(panel));
    ASSERT_TRUE(user.Type(textPad.SdefPath()));
    ASSERT_TRUE(user.Press("Return"));
    const WindowID dictionary = user.WaitForWindow("TextPad(\\.sdef)?");
    ASSERT_NE(dictionary, 0u) << "no dictionary window";
    ASSERT_TRUE(user.Activate(dictionary));
    Accessible window;
    ASSERT_TRUE(Eventually([&] {
        for (const Accessible& shown : reader.Windows())
            if (reader.Name(shown).startsWith("TextPad") && !reader.Extents(shown).isEmpty())
                window = shown;
        return window.valid();
    }));

    // Find by the window's key goes to its search field; Return lists the hits and shows the
    // first one's page.
    ASSERT_TRUE(user.Press("ctrl+f"));
    ASSERT_TRUE(user.Type("count"));
    ASSERT_TRUE(user.Press("Return"));
    Accessible hit;
    ASSERT_TRUE(Eventually([&] {
        hit = reader.Find(window, [&](const Accessible& e) { return reader.Name(e).startsWith("count"); });
        return hit.valid();
    })) << "the search lists no hit for count";

    // File ▸ Export SDEF… with the mouse; the save panel takes the path by keys.
    const std::filesystem::path target = Folder("export") / "count.sdef";
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(window, "File", "Export SDEF…"));
    ASSERT_TRUE(Eventually([&] {
        for (const Accessible& shown : reader.Windows())
            if (reader.Role(shown) == "dialog" && !reader.Extents(shown).isEmpty())
                return true;
        return false;
    })) << "no save panel";
    ASSERT_TRUE(user.Press("ctrl+a"));
    ASSERT_TRUE(user.Type(target.string()));
    ASSERT_TRUE(user.Press("Return"));
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(target) && std::filesystem::file_size(target) > 0; }))
        << "nothing written to " << target;

    // The window closed with its key at once, while the panel is still going away.
    ASSERT_TRUE(user.Press("ctrl+w"));
    EXPECT_TRUE(user.WaitUntilNoWindow("TextPad(\\.sdef)?"));
    EXPECT_EQ(Ask("count documents"), "1") << "the program did not go on";

    std::ifstream file(target);
    std::stringstream written;
    written << file.rdbuf();
    EXPECT_NE(written.str().find("name=\"count\""), std::string::npos) << written.str();
}

TEST_F(DictionaryWindow, AnApplicationTypedIntoTheOpenDictionaryPanelOpensItsDictionary)
{
    dictionarytest::TextPadProcess textPad;
    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    ASSERT_TRUE(user.Activate(untitled));

    // An application is a folder on disk but one item to the user: its typed name and Return
    // choose it rather than going into it.
    ASSERT_TRUE(user.Press("ctrl+shift+o"));
    const WindowID panel = user.WaitForWindow("Open Dictionary");
    ASSERT_NE(panel, 0u) << "no Open Dictionary panel";
    ASSERT_TRUE(user.Activate(panel));
    ASSERT_TRUE(user.Type(textPad.BundlePath()));
    ASSERT_TRUE(user.Press("Return"));
    EXPECT_NE(user.WaitForWindow("TextPad"), 0u) << "no dictionary window for the application";
    EXPECT_TRUE(user.WaitUntilNoWindow("Open Dictionary")) << "the panel went into the application's folder";
}

}  // namespace
