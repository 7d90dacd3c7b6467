// The tell context evaluated by the real AppleScript component, as the editor's script model
// does it: the tell-context script is compiled and run with a send procedure that lets only
// the events the evaluation limits allow leave, against the sample application TextPad.

#include "AppleScriptSourceTestSupport.h"

#include "../dictionary/TextPadProcess.h"

#include "languages/AppleScriptTellContext.h"
#include "languages/EvaluationLimits.h"

#include "AppleEvents/AEConstants.h"
#include "AppleEvents/AESend.h"
#include "CarbonCore/FourCharCode.h"
#include "Components/Components.h"
#include "OSA/OSA.h"

#include <gtest/gtest.h>

using namespace sourcetests;

namespace {

struct SendLimits {
    long limits = 0;
    OSASendUPP next = nullptr;
    SRefCon nextRefCon = nullptr;
};

OSErr LimitedSend(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode, AESendPriority priority,
                  SInt32 timeout, AEIdleUPP idleProc, AEFilterUPP filterProc, SRefCon refCon)
{
    const auto* limits = static_cast<const SendLimits*>(refCon);
    if (const OSErr refused = EvaluationLimits::CheckEvent(limits->limits, *event))
        return refused;
    if (limits->next)
        return limits->next(event, reply, sendMode, priority, timeout, idleProc, filterProc, limits->nextRefCon);
    return OSErr(AESendMessage(event, reply, sendMode, timeout));
}

class TellContextEvaluation : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sourcetests::InstallAppleScriptComponent();
    }
    void SetUp() override
    {
        SetMainThread();
        mTextPad.Start();
        mComponent = OpenDefaultComponent(kOSAComponentType, FOUR_CHAR_CODE("ascr"));
        ASSERT_NE(mComponent, nullptr);
        ASSERT_EQ(OSAGetSendProc(mComponent, &mLimits.next, &mLimits.nextRefCon), noErr);
        ASSERT_EQ(OSASetSendProc(mComponent, &LimitedSend, &mLimits), noErr);
    }
    void TearDown() override
    {
        if (mComponent)
            CloseComponent(mComponent);
    }

    // A model whose evaluation compiles and runs the script with the component.
    TextModel Model(const std::string& script)
    {
        TextModel model(U16(script));
        model.mEvaluator = [this](const CAEDescReader& source, DescType type, bool, CAEDesc& result,
                                  const TCLString&, long limits) {
            mLimits.limits = limits;
            mScripts.push_back(U8([&] {
                TCLString text;
                source.GetString(text);
                return text;
            }()));
            OSAID script = kOSANullScript;
            if (const OSAError error = OSACompile(mComponent, &source, kOSAModeNull, &script))
                throw long(error);
            OSAID value = kOSANullScript;
            const OSAError ran = OSAExecute(mComponent, script, kOSANullScript, kOSAModeNull, &value);
            OSADispose(mComponent, script);
            if (ran)
                throw long(ran);
            result.Free();
            const OSAError coerced = OSACoerceToDesc(mComponent, value, type, kOSAModeNull, &result);
            OSADispose(mComponent, value);
            if (coerced)
                throw long(coerced);
        };
        return model;
    }

    dictionarytest::TextPadProcess mTextPad;
    ComponentInstance mComponent = nullptr;
    SendLimits mLimits;
    std::vector<std::string> mScripts;
};

}  // namespace

TEST_F(TellContextEvaluation, OneLineTellsNameTheirTarget)
{
    // A one-line tell on the application: its line is in the application's context.
    TextModel oneLine = Model("tell application \"TextPad\" to get name\nbeep\n");
    CAEDesc application, object;
    AppleScriptSource::GetTellContext(oneLine, 3, 3, false, application, object);
    EXPECT_TRUE(application.HasData());
    EXPECT_FALSE(object.HasData());
    ASSERT_EQ(mScripts.size(), 1u) << "the first attempt must compile and run";

    // A one-line tell on an object inside a tell block keeps its object.
    mScripts.clear();
    TextModel nested = Model("tell application \"TextPad\"\n\ttell document 1 to get name\nend tell\n");
    const SInt32 inner = nested.paragraphToOffset(1) + 3;
    AppleScriptSource::GetTellContext(nested, inner, inner, false, application, object);
    EXPECT_TRUE(application.HasData());
    ASSERT_TRUE(object.HasData());
    EXPECT_EQ(object.GetType(), DescType(typeObjectSpecifier));
    EXPECT_EQ(mScripts.size(), 1u);
    EXPECT_EQ(mLimits.limits, EvaluationLimits::kTellContextLimits);
}
