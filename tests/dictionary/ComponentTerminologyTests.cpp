// The AppleScript component's own terms, as the dictionary reads them: its system terminology
// converted to an sdef shows the language's commands as visible terms, typed where they can be.
#include "dictionary/ConvertAeteToSdef.h"

#include "Components/Components.h"
#include "OSA/OSA.h"
#include "support/ScratchFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;

TEST(ComponentTerminology, TheLanguagesOwnTermsConvertAsVisibleTerms)
{
    const fs::path components = testsupport::ScratchRoot() / "platform-root/System/Library/Components";
    fs::create_directories(components);
    fs::copy(APPLESCRIPT_COMPONENT_BUNDLE, components / "AppleScript.component",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    ComponentInstance component = OpenDefaultComponent(kOSAComponentType, FOUR_CHAR_CODE("ascr"));
    ASSERT_NE(component, nullptr);
    AEDesc system{typeNull, nullptr};
    ASSERT_EQ(OSAGetSysTerminology(component, 0, 0, &system), noErr);
    AEDesc none{typeNull, nullptr};
    std::ostringstream sdef;
    ConvertAeteToSdef("AppleScript", system, none, sdef);
    AEDisposeDesc(&system);
    CloseComponent(component);

    const std::string text = sdef.str();
    const auto count = text.find("<command name=\"count\"");
    ASSERT_NE(count, std::string::npos) << text.substr(0, 400);
    const std::string line = text.substr(count, text.find('>', count) - count);
    EXPECT_EQ(line.find("hidden"), std::string::npos) << line;
    // Properties with a value class of their own say so.
    const auto name = text.find("<property name=\"name\"");
    ASSERT_NE(name, std::string::npos);
    EXPECT_EQ(text.substr(name, text.find("</property>", name) - name).find("type=\"anything\""), std::string::npos);
}
