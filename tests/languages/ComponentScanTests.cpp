// The component scan of the application model over the scratch platform root: one language per
// scripting component that can compile and give source, the version test of the debugging
// component, its replacement by the application's bundle copy, and the alert that ends the
// program when there is none.

#include "LanguageTestSupport.h"

#include "languages/ApplicationModel.h"
#include "languages/CAppleTraceleafLanguage.h"
#include "languages/CJavaScriptLanguage.h"
#include "languages/COSAComponent.h"
#include "languages/DebuggerComponentCalls.h"

#include <gtest/gtest.h>

using namespace languagetests;

namespace {

// Title, message and button joined by "|", the form in which the recording alert keeps what it was
// asked to show.
const std::string kMissingAlert =
    "Traceleaf 4.5.component Missing|Traceleaf requires that a copy of Traceleaf 4.5.component be present in "
    "/Library/Components or ~/Library/Components to operate correctly.|Quit";
// The title is the same as for a missing component; only the message tells that one was found and
// rejected.
const std::string kIncompatibleAlert =
    "Traceleaf 4.5.component Missing|The version of Traceleaf 4.5.component installed on your system is "
    "incompatible with this version of Traceleaf.|Quit";

// The name serves as both file name and component name, so several debuggers can lie in one folder
// and be looked up separately. The default version is one the scan accepts; the tests pass
// 0x04400000, 0x04400002 or 0x04600000 to have it refused.
ComponentSpec Debugger(const std::string& name, const std::string& version = "0x04500001")
{
    ComponentSpec spec = DebuggerSpec(name, name);
    spec.version = version;
    return spec;
}

// Starts from the debugger's description and replaces what would mark it as one. The flags 0x0006
// combine compiling (2) with giving source (4); with 0x0004 alone the component is left out of the
// list.
ComponentSpec OtherLanguage(const std::string& name, const std::string& subtype, const std::string& flags = "0x0006")
{
    ComponentSpec spec = DebuggerSpec(name, name);
    spec.subtype = subtype;
    spec.manufacturer = "tlts";
    spec.flags = flags;
    spec.version = "0x00010000";
    return spec;
}

// Keeps the model's own order, so comparisons with a fixed list check the order as well as the
// content. A language whose component has disappeared gets the suffix " (gone)".
std::vector<std::string> Names(const ApplicationModel& model)
{
    std::vector<std::string> names;
    for (COSALanguage* language : model.GetLanguages())
        names.push_back(QString::fromStdU16String(language->GetName()).toStdString() + (language->IsValid() ? "" : " (gone)"));
    return names;
}

class ComponentScan : public LanguageTest {};

TEST_F(ComponentScan, ListsEachLanguageAndFindsItBySubtypeComponentAndName)
{
    InstallRecordingComponent(UserComponentsFolder(), Debugger("Scan Debugger"));
    InstallRecordingComponent(LocalComponentsFolder(), OtherLanguage("Scan JavaScript", "Jscr"));
    // Not listed: a component that cannot compile, and one of another component type.
    InstallRecordingComponent(LocalComponentsFolder(), OtherLanguage("Scan Runner", "tsrn", "0x0004"));

    ApplicationModel model;
    model.ScanOSAComponents();
    EXPECT_TRUE(alert->shown.empty());
    // AppleScript comes last, after the components installed in the folders, and the runner
    // without the compiling flag is absent.
    EXPECT_EQ(Names(model), (std::vector<std::string>{"Scan Debugger", "Scan JavaScript", "AppleScript"}));

    COSALanguage* appleScript = model.GetLanguage(kAppleScriptSubtype);
    COSALanguage* debugging = model.GetLanguage(kDebuggingAppleScriptSubtype);
    COSALanguage* javaScript = model.GetLanguage(kJavaScriptSubtype);
    // The casts check that the subtype decides which class the scan creates, not just that some
    // language was found.
    ASSERT_NE(dynamic_cast<CAppleScriptLanguage*>(appleScript), nullptr);
    ASSERT_NE(dynamic_cast<CAppleTraceleafLanguage*>(debugging), nullptr);
    ASSERT_NE(dynamic_cast<CJavaScriptLanguage*>(javaScript), nullptr);
    EXPECT_EQ(model.GetLanguage(kOSAGenericScriptingComponentSubtype), nullptr);

    EXPECT_EQ(debugging->GetVersion(), 0x04500001);
    // Component and language lead to each other: the language returns its component, and the
    // lookup by that component returns the same language object.
    EXPECT_EQ(debugging->GetComponent(), FindComponentNamed("Scan Debugger"));
    EXPECT_EQ(model.GetLanguage(FindComponentNamed("Scan Debugger")), debugging);
    EXPECT_EQ(model.GetLanguage(FindComponentNamed("AppleScript")), appleScript);
    EXPECT_EQ(appleScript->GetVersion(), GetComponentVersion(GetAppleScriptComponent().GetComponent()));

    // Names are compared without regard to case but as a whole: "Scan" begins two of the listed
    // names and still finds neither.
    EXPECT_EQ(model.GetLanguage(u"applescript"), appleScript);
    EXPECT_EQ(model.GetLanguage(u"SCAN debugger"), debugging);
    EXPECT_EQ(model.GetLanguage(u"Scan"), nullptr);
    EXPECT_EQ(model.GetLanguage(OSType(0x6E6F6E65)), nullptr);
}

TEST_F(ComponentScan, AnUnchangedComponentListIsNotScannedAgain)
{
    InstallRecordingComponent(UserComponentsFolder(), Debugger("Steady Debugger"));
    ApplicationModel model;
    model.ScanOSAComponents();
    // A copy of the list of pointers. Equality after the second scan therefore means the same
    // language objects in the same order, not merely equal names.
    const auto before = model.GetLanguages();
    model.ScanOSAComponents();
    EXPECT_EQ(model.GetLanguages(), before);

    // A changed list is scanned again; languages of components still there are kept.
    InstallRecordingComponent(LocalComponentsFolder(), OtherLanguage("Late Language", "tslt"));
    model.ScanOSAComponents();
    // Before the change the list held the debugger and AppleScript. The new language is placed
    // ahead of AppleScript, which stays last, and both old pointers remain valid for callers that
    // kept them.
    ASSERT_EQ(model.GetLanguages().size(), before.size() + 1);
    EXPECT_EQ(model.GetLanguage(kDebuggingAppleScriptSubtype), before[0]);
    EXPECT_EQ(model.GetLanguages().back(), before[1]);
    EXPECT_EQ(model.GetLanguage(kAppleScriptSubtype), before[1]);
}

TEST_F(ComponentScan, OnlyTheFirstDebuggingComponentIsAccepted)
{
    // Both have an acceptable version and lie in the same folder, so only the order in which the
    // scan meets them decides.
    InstallRecordingComponent(UserComponentsFolder(), Debugger("Debugger One"));
    InstallRecordingComponent(UserComponentsFolder(), Debugger("Debugger Two"));
    ApplicationModel model;
    model.ScanOSAComponents();
    EXPECT_EQ(model.GetLanguage(kDebuggingAppleScriptSubtype)->GetComponent(), FindComponentNamed("Debugger One"));
    EXPECT_EQ(FindComponentNamed("Debugger Two"), nullptr);  // unregistered
    EXPECT_EQ(Names(model), (std::vector<std::string>{"Debugger One", "AppleScript"}));
    EXPECT_TRUE(alert->shown.empty());
}

TEST_F(ComponentScan, AWrongVersionGivesWayToTheBundleCopy)
{
    // The installed 0x04400002 is refused, while the bundle's copy has the accepted default
    // version. The distinct names show which one the language ends up with.
    InstallRecordingComponent(UserComponentsFolder(), Debugger("Old Debugger", "0x04400002"));
    MakeApplicationBundle(Debugger("Bundled Debugger"));
    ApplicationModel model;
    model.ScanOSAComponents();
    EXPECT_EQ(FindComponentNamed("Old Debugger"), nullptr);
    COSALanguage* debugging = model.GetLanguage(kDebuggingAppleScriptSubtype);
    ASSERT_NE(debugging, nullptr);
    EXPECT_EQ(debugging->GetName(), u"Bundled Debugger");
    EXPECT_EQ(debugging->GetComponent(), FindComponentNamed("Bundled Debugger"));
    EXPECT_TRUE(alert->shown.empty());
    EXPECT_EQ(alert->terminations, 0);

    // The bundle copy now answers the default-component call for the debugging subtype.
    COSAComponent opened(kDebuggingAppleScriptSubtype);
    // Opening by subtype alone leaves the choice to the component manager. Leading the instance
    // back to its component shows that the choice is the one the model made.
    EXPECT_EQ(GetComponentFromInstance(opened.GetComponent()), debugging->GetComponent());
}

TEST_F(ComponentScan, WithoutAUsableDebuggingComponentTheAlertEndsTheProgram)
{
    // The installed component goes into the user's folder. The bundle copy counts only when there
    // is a bundle; a bundle without a copy is a case of its own.
    struct Case {
        const char* name;
        std::optional<ComponentSpec> installed;
        std::optional<ComponentSpec> bundleCopy;
        bool hasBundle;
        std::string text;
    };
    // The message depends on what was installed, not on what the bundle offers. An installed
    // 0x04400000 that is refused gives the incompatible text, while a bundled 0x04600000 with
    // nothing installed gives the missing text.
    const Case cases[] = {
        {"nothing at all", std::nullopt, std::nullopt, false, kMissingAlert},
        {"application without a copy", std::nullopt, std::nullopt, true, kMissingAlert},
        {"only a rejected one", Debugger("Rejected Debugger", "0x04400000"), std::nullopt, true, kIncompatibleAlert},
        {"a copy of the wrong version", std::nullopt, Debugger("Wrong Copy", "0x04600000"), true, kMissingAlert},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A row expects exactly one text and one termination, so neither may carry over from the
        // row before.
        alert->shown.clear();
        alert->terminations = 0;
        if (c.installed)
            InstallRecordingComponent(UserComponentsFolder(), *c.installed);
        if (c.hasBundle)
            MakeApplicationBundle(c.bundleCopy);
        ApplicationModel model;
        // The recording alert counts the termination instead of ending the program, so the scan
        // returns and the model can be examined.
        model.ScanOSAComponents();
        EXPECT_EQ(model.GetLanguage(kDebuggingAppleScriptSubtype), nullptr);
        EXPECT_NE(model.GetLanguage(kAppleScriptSubtype), nullptr);  // the scan itself completed
        EXPECT_EQ(alert->shown, std::vector<std::string>{c.text});
        EXPECT_EQ(alert->terminations, 1);
        // Clears the installed components and the application bundle; otherwise the debugger
        // refused in the third row would still be there in the fourth.
        TearDown();
        SetUp();
    }
}

TEST_F(ComponentScan, AComponentWithoutAVersionIsUnregistered)
{
    InstallRecordingComponent(UserComponentsFolder(), Debugger("Ageless Debugger", ""));
    ComponentSpec ageless = OtherLanguage("Ageless Language", "tsag");
    // Takes the version away altogether, which differs from giving a wrong one: the component is
    // unregistered and no language is made for it.
    ageless.version.reset();
    InstallRecordingComponent(LocalComponentsFolder(), ageless);
    // The usable debugger lies in the local folder, so the scan has to go on past the refused one
    // in the user's folder.
    InstallRecordingComponent(LocalComponentsFolder(), Debugger("Good Debugger"));
    ApplicationModel model;
    model.ScanOSAComponents();
    EXPECT_EQ(FindComponentNamed("Ageless Language"), nullptr);
    EXPECT_EQ(Names(model), (std::vector<std::string>{"Good Debugger", "AppleScript"}));
}

TEST_F(ComponentScan, AVanishedComponentKeepsItsLanguageMarkedInvalid)
{
    InstallRecordingComponent(UserComponentsFolder(), Debugger("Staying Debugger"));
    const fs::path leaving = InstallRecordingComponent(LocalComponentsFolder(), OtherLanguage("Leaving Script", "Jscr"));
    ApplicationModel model;
    model.ScanOSAComponents();
    COSALanguage* javaScript = model.GetLanguage(kJavaScriptSubtype);
    ASSERT_NE(javaScript, nullptr);

    // Deleting the bundle changes the component list, which is what makes the second scan do its
    // work again.
    fs::remove_all(leaving);
    model.ScanOSAComponents();
    // The language without a component moves behind AppleScript, which otherwise comes last.
    EXPECT_EQ(Names(model), (std::vector<std::string>{"Staying Debugger", "AppleScript", "Leaving Script (gone)"}));
    // The lookup still returns the same object, so pointers held elsewhere stay usable. Callers
    // have to ask IsValid before relying on its component.
    EXPECT_EQ(model.GetLanguage(kJavaScriptSubtype), javaScript);
    EXPECT_FALSE(javaScript->IsValid());
}

}  // namespace
