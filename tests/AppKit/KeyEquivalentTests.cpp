// Key equivalents map onto Qt shortcuts and back.
#include "AppKit/KeyEquivalents.h"

#include <gtest/gtest.h>

using namespace AppKit;

TEST(KeyEquivalents, MapOntoQtShortcutsAndBack)
{
    struct Case {
        KeyEquivalent equivalent;
        QKeySequence shortcut;
    };
    const Case cases[] = {
        {{"s", CommandKeyMask}, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {{"s", CommandKeyMask | ShiftKeyMask}, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {{"r", CommandKeyMask | AlternateKeyMask}, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R)},
        {{"k", ControlKeyMask}, QKeySequence(Qt::META | Qt::Key_K)},
        {{QString(QChar(F1FunctionKey + 4)), 0}, QKeySequence(Qt::Key_F5)},
        {{QString(QChar(UpArrowFunctionKey)), CommandKeyMask}, QKeySequence(Qt::CTRL | Qt::Key_Up)},
        {{QString(QChar(PageDownFunctionKey)), 0}, QKeySequence(Qt::Key_PageDown)},
        {{QString(QChar(0x1B)), 0}, QKeySequence(Qt::Key_Escape)},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(ToKeySequence(test.equivalent), test.shortcut) << test.equivalent.key.toStdString();
        EXPECT_EQ(FromKeySequence(test.shortcut), test.equivalent) << test.shortcut.toString().toStdString();
    }
}

TEST(KeyEquivalents, AnUpperCaseKeyImpliesShiftAndNoKeyMeansNoShortcut)
{
    EXPECT_EQ(ToKeySequence({"S", CommandKeyMask}), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    EXPECT_TRUE(ToKeySequence({"", CommandKeyMask}).isEmpty());
    // Only the four modifiers count when equivalents are compared.
    EXPECT_EQ((KeyEquivalent{"a", CommandKeyMask | 0x1}), (KeyEquivalent{"a", CommandKeyMask}));
    EXPECT_NE((KeyEquivalent{"a", CommandKeyMask}), (KeyEquivalent{"a", ControlKeyMask}));
}
