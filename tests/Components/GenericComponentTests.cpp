// The generic scripting component: routing by stored data, ID translation, the default
// component, errors and procedures handed on to the real components.

#include "ComponentTestSupport.h"

#include "CarbonCore/FourCharCode.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace componenttests;

namespace {

class GenericComponent : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InstallBundle("TestScript", ComponentsFolder(kUserDomain), "GenericTestScript", "tscr");
    }

    void SetUp() override
    {
        ASSERT_EQ(OpenADefaultComponent(kOSAComponentType, kOSAGenericScriptingComponentSubtype,
                                        m_generic.out()), noErr);
        ASSERT_EQ(OSASetDefaultScriptingComponent(generic(), kTestScriptSubtype), noErr);
    }

    ComponentInstance generic() const { return m_generic.get(); }

    OSAID Compile(ComponentInstance ci, const std::string& source, OSAError expected = noErr)
    {
        AEDesc text = Text(source);
        OSAID id = kOSANullScript;
        EXPECT_EQ(OSACompile(ci, &text, kOSAModeNull, &id), expected);
        AEDisposeDesc(&text);
        return id;
    }

    std::string RunAndDisplay(ComponentInstance ci, OSAID script, OSAID context = kOSANullScript)
    {
        OSAID value = kOSANullScript;
        EXPECT_EQ(OSAExecute(ci, script, context, kOSAModeNull, &value), noErr);
        AEDesc text;
        EXPECT_EQ(OSADisplay(ci, value, typeUTF8Text, kOSAModeDisplayForHumans, &text), noErr);
        const std::string result = TextOf(text);
        AEDisposeDesc(&text);
        OSADispose(ci, value);
        return result;
    }

    ScopedInstance m_generic;
};

}  // namespace

TEST_F(GenericComponent, IsRegisteredAndSkippedByNothing)
{
    ComponentDescription looking;
    looking.componentType = kOSAComponentType;
    looking.componentSubType = kOSAGenericScriptingComponentSubtype;
    looking.componentFlags = looking.componentFlagsMask = kOSASupportsCompiling | kOSASupportsGetSource;
    EXPECT_EQ(CountComponents(&looking), 1);
    ScriptingComponentSelector subtype = 0;
    ASSERT_EQ(OSAGetDefaultScriptingComponent(generic(), &subtype), noErr);
    EXPECT_EQ(subtype, kTestScriptSubtype);
}

TEST_F(GenericComponent, CompilesWithTheDefaultAndRoutesStoredDataByItsSubtype)
{
    const OSAID script = Compile(generic(), "return routed");
    EXPECT_EQ(RunAndDisplay(generic(), script), "routed");

    OSAID real = script;
    ComponentInstance exact = nullptr;
    ASSERT_EQ(OSAGenericToRealID(generic(), &real, &exact), noErr);
    ComponentDescription description;
    ASSERT_EQ(GetComponentInfo(GetComponentFromInstance(exact), &description, nullptr, nullptr, nullptr), noErr);
    EXPECT_EQ(description.componentSubType, kTestScriptSubtype);

    AEDesc data;
    ASSERT_EQ(OSAStore(generic(), script, typeOSAGenericStorage, kOSAModeNull, &data), noErr);
    ScriptingComponentSelector storedBy = 0;
    ASSERT_EQ(OSAGetScriptingComponentFromStored(generic(), &data, &storedBy), noErr);
    EXPECT_EQ(storedBy, kTestScriptSubtype);

    // A fresh generic instance, whose default component is another one, still loads it.
    ScopedInstance other(OpenDefaultComponent(kOSAComponentType, kOSAGenericScriptingComponentSubtype));
    ASSERT_NE(other.get(), nullptr);
    OSAID loaded = kOSANullScript;
    ASSERT_EQ(OSALoad(other.get(), &data, kOSAModeNull, &loaded), noErr);
    EXPECT_EQ(RunAndDisplay(other.get(), loaded), "routed");
    AEDisposeDesc(&data);

    // Data of a component that is not installed, and data that is no stored script.
    const std::string missing = std::string("xx") + "zzzz" + "\xFA\xDE\xDE\xAD";
    AECreateDesc(typeOSAGenericStorage, missing.data(), Size(missing.size()), &data);
    EXPECT_EQ(OSALoad(other.get(), &data, kOSAModeNull, &loaded), errOSACantOpenComponent);
    AEDisposeDesc(&data);
    data = Text("return text");
    EXPECT_EQ(OSAGetScriptingComponentFromStored(generic(), &data, &storedBy), errOSABadStorageType);
    AEDisposeDesc(&data);

    EXPECT_EQ(OSADispose(generic(), script), noErr);
    EXPECT_EQ(OSADispose(generic(), script), errOSAInvalidID);
}

TEST_F(GenericComponent, RealIDsOfTheCallersInstanceBecomeGenericIDs)
{
    ScopedInstance real(OpenDefaultComponent(kOSAComponentType, kTestScriptSubtype));
    const OSAID script = Compile(real.get(), "return mine");
    OSAID id = script;
    ASSERT_EQ(OSARealToGenericID(generic(), &id, real.get()), noErr);
    EXPECT_EQ(RunAndDisplay(generic(), id), "mine");
    OSAID same = script;
    ASSERT_EQ(OSARealToGenericID(generic(), &same, real.get()), noErr);
    EXPECT_EQ(same, id) << "one generic ID per real pair";

    AEDesc data;
    ASSERT_EQ(OSAStore(generic(), id, typeOSAGenericStorage, kOSAModeNull, &data), noErr);
    EXPECT_GT(AEGetDescDataSize(&data), 8);
    AEDisposeDesc(&data);

    // A script and a context (or a property value) of different instances don't mix.
    const OSAID context = Compile(generic(), "return elsewhere");
    OSAID value = kOSANullScript;
    EXPECT_EQ(OSAExecute(generic(), id, context, kOSAModeNull, &value), errOSAComponentMismatch);
    AEDesc name = Text("p");
    EXPECT_EQ(OSASetProperty(generic(), kOSAModeNull, context, &name, id), errOSAComponentMismatch);
    // Within one instance, properties go through.
    ASSERT_EQ(OSASetProperty(generic(), kOSAModeNull, id, &name, id), noErr);
    ASSERT_EQ(OSAGetProperty(generic(), kOSAModeNull, id, &name, &value), noErr);
    AEDesc shown;
    ASSERT_EQ(OSADisplay(generic(), value, typeUTF8Text, kOSAModeDisplayForHumans, &shown), noErr);
    EXPECT_EQ(TextOf(shown), "return mine");
    AEDisposeDesc(&shown);
    AEDisposeDesc(&name);
    OSADispose(generic(), value);
    EXPECT_EQ(OSARealToGenericID(generic(), &id, reinterpret_cast<ComponentInstance>(0x5)),
              ComponentResult(badComponentInstance));
    OSADispose(generic(), context);
}

TEST_F(GenericComponent, ErrorsComeFromTheComponentThatFailed)
{
    Compile(generic(), "nonsense", errOSAScriptError);
    AEDesc desc;
    SInt32 number = 0;
    ASSERT_EQ(OSAScriptError(generic(), kOSAErrorNumber, typeSInt32, &desc), noErr);
    AEGetDescData(&desc, &number, sizeof number);
    AEDisposeDesc(&desc);
    EXPECT_EQ(number, -2740);
}

namespace {
OSErr CountCalls(SRefCon refCon)
{
    ++*static_cast<int*>(refCon);
    return noErr;
}
}  // namespace

TEST_F(GenericComponent, ProceduresReachTheRealComponents)
{
    int calls = 0;
    // Installed before the real component is opened...
    ASSERT_EQ(OSASetActiveProc(generic(), CountCalls, &calls), noErr);
    const OSAID script = Compile(generic(), "wait 2");
    RunAndDisplay(generic(), script);
    EXPECT_EQ(calls, 2);
    // ...and after.
    int later = 0;
    ASSERT_EQ(OSASetActiveProc(generic(), CountCalls, &later), noErr);
    RunAndDisplay(generic(), script);
    EXPECT_EQ(later, 2);
    OSAActiveUPP proc = nullptr;
    SRefCon refCon = nullptr;
    ASSERT_EQ(OSAGetActiveProc(generic(), &proc, &refCon), noErr);
    EXPECT_EQ(refCon, &later);
    OSADispose(generic(), script);
}

TEST_F(GenericComponent, WithoutTheDefaultComponentNothingOpens)
{
    ASSERT_EQ(OSASetDefaultScriptingComponent(generic(), FOUR_CHAR_CODE("zzzz")), noErr);
    Compile(generic(), "return x", errOSACantOpenComponent);
}

TEST_F(GenericComponent, OneInstanceServesSeveralThreads)
{
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t, &failures] {
            for (int i = 0; i < 50; ++i) {
                const std::string text = std::to_string(t) + "-" + std::to_string(i);
                AEDesc source = Text("return " + text);
                OSAID script = kOSANullScript, value = kOSANullScript;
                AEDesc shown{typeNull, nullptr};
                if (OSACompile(generic(), &source, kOSAModeNull, &script) != noErr
                    || OSAExecute(generic(), script, kOSANullScript, kOSAModeNull, &value) != noErr
                    || OSADisplay(generic(), value, typeUTF8Text, kOSAModeDisplayForHumans, &shown) != noErr
                    || TextOf(shown) != text)
                    ++failures[t];
                AEDisposeDesc(&shown);
                AEDisposeDesc(&source);
                OSADispose(generic(), value);
                OSADispose(generic(), script);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}
