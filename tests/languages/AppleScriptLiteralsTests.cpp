// Names written into scripts as string literals: whatever a name holds, the literal is one line
// and the real AppleScript component reads it back as exactly that name.

#include "AppleScriptSourceTestSupport.h"

#include "languages/AppleScriptLiterals.h"

#include "AppleEvents/AEConstants.h"
#include "AppleEvents/AEDataModel.h"
#include "CarbonCore/FourCharCode.h"
#include "Components/Components.h"
#include "OSA/OSA.h"
#include "MacToolboxLib/MainThread.h"

#include <gtest/gtest.h>

namespace {

// Checks StringLiteral from both sides: the literal's exact spelling, and the name the AppleScript
// component returns when it runs "return" followed by that literal. The component is installed
// once for the suite, and each test opens its own instance and closes it again.
class StringLiterals : public testing::Test {
protected:
    static void SetUpTestSuite() { sourcetests::InstallAppleScriptComponent(); }
    void SetUp() override
    {
        SetMainThread();
        mComponent = OpenDefaultComponent(kOSAComponentType, FOUR_CHAR_CODE("ascr"));
        // A failure here skips the test body but not TearDown, which is why that checks for null.
        ASSERT_NE(mComponent, nullptr);
    }
    void TearDown() override
    {
        if (mComponent)
            CloseComponent(mComponent);
    }

    // What the component makes of `source` when it runs it, as text; empty when it fails.
    QString Run(const QString& source)
    {
        const std::u16string text = source.toStdU16String();
        AEDesc sourceDesc{typeNull, nullptr};
        // The size is in bytes, two for each UTF-16 unit; the division by the same size further
        // down turns it back into a length.
        AECreateDesc(typeUnicodeText, text.data(), Size(text.size() * sizeof(char16_t)), &sourceDesc);
        OSAID script = 0, result = 0;
        QString answer;
        if (OSACompile(mComponent, &sourceDesc, 0, &script) == noErr
            && OSAExecute(mComponent, script, 0, 0, &result) == noErr) {
            AEDesc value{typeNull, nullptr};
            if (OSACoerceToDesc(mComponent, result, typeUnicodeText, 0, &value) == noErr) {
                std::u16string bytes(size_t(AEGetDescDataSize(&value)) / sizeof(char16_t), u'\0');
                AEGetDescData(&value, bytes.data(), Size(bytes.size() * sizeof(char16_t)));
                answer = QString::fromStdU16String(bytes);
            }
            // Also reached when the coercion failed, so the descriptor starts out as a null one.
            AEDisposeDesc(&value);
        }
        // The IDs start at 0 and are disposed of on every path, including a failed compile.
        OSADispose(mComponent, result);
        OSADispose(mComponent, script);
        AEDisposeDesc(&sourceDesc);
        return answer;
    }

    ComponentInstance mComponent = nullptr;
};

TEST_F(StringLiterals, EveryNameComesBackAsItselfFromOneLine)
{
    // In the second name an unescaped quote would end the literal early and leave the rest to run
    // as code. In the third, the final backslash must be doubled or it would escape the closing
    // quote.
    const struct {
        QString name;
        QString literal;
    } cases[] = {
        {QStringLiteral("TextPad"), QStringLiteral("\"TextPad\"")},
        {QStringLiteral("Evil\" & (do shell script \"touch /tmp/x\") & \""),
         QStringLiteral("\"Evil\\\" & (do shell script \\\"touch /tmp/x\\\") & \\\"\"")},
        {QStringLiteral("back\\slash\\"), QStringLiteral("\"back\\\\slash\\\\\"")},
        {QStringLiteral("two\nlines\rand\ttab"), QStringLiteral("\"two\\nlines\\rand\\ttab\"")},
        {QString(), QStringLiteral("\"\"")},
    };
    for (const auto& c : cases) {
        const QString literal = AppleScriptSource::StringLiteral(c.name);
        EXPECT_EQ(literal, c.literal);
        EXPECT_EQ(Run(QStringLiteral("return ") + literal), c.name) << literal.toStdString();
    }
}

}  // namespace
