// The language layer over the real debugging component of the build: installed from the
// application bundle, found by the scan, and driven through CAppleTraceleafLanguage and the
// private selectors.

#include "LanguageTestSupport.h"

#include "languages/ApplicationModel.h"
#include "languages/CAppleTraceleafLanguage.h"
#include "languages/COSAComponent.h"
#include "languages/DebuggerComponentCalls.h"
#include "languages/DebuggingComponentInstallation.h"

#include "MacToolboxLib/CAEDesc.h"

#include "Foundation/Bundle.h"

#include <gtest/gtest.h>

using namespace languagetests;

namespace {

struct Stop {
    SInt32 reason;
    SInt32 offset;
};

SInt32 RememberStop(SInt32 reason, SInt32 offset, SRefCon refCon)
{
    static_cast<std::vector<Stop>*>(refCon)->push_back({reason, offset});
    return kDebuggerActionContinue;
}

class RealDebugger : public LanguageTest {
protected:
    void SetUp() override
    {
        LanguageTest::SetUp();
        const fs::path resources = MakeApplicationBundle(std::nullopt);
        fs::copy(TRACELEAF_DEBUGGING_COMPONENT_BUNDLE, resources / "Traceleaf 4.5.component", fs::copy_options::recursive);
        // The program's bundle object reads its resources afresh.
        Foundation::Bundle::SetMainBundle(
            Foundation::Bundle::BundleWithPath(QString::fromStdString(resources.parent_path().parent_path().string())));
    }
};

TEST_F(RealDebugger, IsInstalledScannedAndKeepsBreakpoints)
{
    InstallDebuggingComponent();
    InstallAppleScriptComponent();
    ASSERT_TRUE(fs::exists(UserComponentsFolder() / "Traceleaf 4.5.component"));

    ApplicationModel model;
    model.ScanOSAComponents();
    ASSERT_TRUE(alert->shown.empty());
    auto* language = dynamic_cast<CAppleTraceleafLanguage*>(model.GetLanguage(kDebuggingAppleScriptSubtype));
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(UInt32(language->GetVersion()) >> 16, kDebuggingComponentVersionMark);
    // Both components record and send, so documents in either language can record.
    EXPECT_TRUE(language->SupportsRecording());
    ASSERT_NE(model.GetLanguage(kAppleScriptSubtype), nullptr);
    EXPECT_TRUE(model.GetLanguage(kAppleScriptSubtype)->SupportsRecording());

    ComponentInstance instance = nullptr;
    ASSERT_EQ(OpenAComponent(language->GetComponent(), &instance), noErr);
    const std::string source = "set x to 1\nset y to x + 1\nreturn y";
    CAEDesc text;
    text.Set(typeUTF8Text, source.data(), Size(source.size()));
    COSAID script(instance);
    script.Compile(&text, kOSAModeNull);

    EXPECT_TRUE(language->GetBreakpointsEnabled(script));
    EXPECT_FALSE(language->GetTracing(script));
    const long secondLine = long(source.find("set y"));
    language->SetBreakpoint(script, secondLine, CAEDesc::sTrue);
    CAEDesc value;
    ASSERT_TRUE(language->GetBreakpoint(script, secondLine, value));
    EXPECT_TRUE(value.GetBool());
    CAEDesc all;
    language->GetAllBreakpoints(script, all);
    ASSERT_EQ(all.CountItems(), 2);
    CAEDesc item;
    all.GetItem(1, item);
    EXPECT_EQ(item.GetLong(), secondLine);

    // A run stops at the breakpoint through the registered callback.
    std::vector<Stop> stops;
    ASSERT_EQ(DebuggerComponentCall2102(instance, RememberStop, &stops), noErr);
    CAEDesc result;
    script.Execute(result, kOSAModeNull);
    EXPECT_EQ(result.GetLong(), 2);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_LT(stops[0].reason, 5);

    language->SetCodeCoverage(script, false);
    EXPECT_FALSE(language->GetCodeCoverage(script));
    language->ClearBreakpoint(script, secondLine);
    language->GetAllBreakpoints(script, all);
    EXPECT_EQ(all.CountItems(), 0);

    DebuggerComponentCall2102(instance, nullptr, nullptr);
    script.Free();
    CloseComponent(instance);
}

}  // namespace
