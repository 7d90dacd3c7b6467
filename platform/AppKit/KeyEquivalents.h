#pragma once
// Key equivalents in the platform's form — a key string (its first character is the key)
// and a modifier mask — and their Qt key sequences. Command maps to Ctrl, Control to Meta,
// Option to Alt; the function-key characters 0xF700 to 0xF747 map to Qt's keys.
#include <QKeySequence>
#include <QString>
#include <cstdint>

namespace AppKit {

enum KeyEquivalentModifier : std::uint32_t {
    ShiftKeyMask = 0x20000,
    ControlKeyMask = 0x40000,
    AlternateKeyMask = 0x80000,
    CommandKeyMask = 0x100000,
    DeviceIndependentModifierFlagsMask = 0xFFFF0000,
};

// The modifiers that matter when key equivalents are compared.
constexpr std::uint32_t KeyEquivalentModifierMask = ShiftKeyMask | ControlKeyMask | AlternateKeyMask | CommandKeyMask;

// The function-key characters of key strings.
enum FunctionKey : char16_t {
    UpArrowFunctionKey = 0xF700,
    DownArrowFunctionKey = 0xF701,
    LeftArrowFunctionKey = 0xF702,
    RightArrowFunctionKey = 0xF703,
    F1FunctionKey = 0xF704,  // through F35 at 0xF726
    InsertFunctionKey = 0xF727,
    DeleteFunctionKey = 0xF728,
    HomeFunctionKey = 0xF729,
    BeginFunctionKey = 0xF72A,
    EndFunctionKey = 0xF72B,
    PageUpFunctionKey = 0xF72C,
    PageDownFunctionKey = 0xF72D,
    PrintScreenFunctionKey = 0xF72E,
    ScrollLockFunctionKey = 0xF72F,
    PauseFunctionKey = 0xF730,
    SysReqFunctionKey = 0xF731,
    BreakFunctionKey = 0xF732,
    ResetFunctionKey = 0xF733,
    StopFunctionKey = 0xF734,
    MenuFunctionKey = 0xF735,
    UserFunctionKey = 0xF736,
    SystemFunctionKey = 0xF737,
    PrintFunctionKey = 0xF738,
    ClearLineFunctionKey = 0xF739,
    ClearDisplayFunctionKey = 0xF73A,
    InsertLineFunctionKey = 0xF73B,
    DeleteLineFunctionKey = 0xF73C,
    InsertCharFunctionKey = 0xF73D,
    DeleteCharFunctionKey = 0xF73E,
    PrevFunctionKey = 0xF73F,
    NextFunctionKey = 0xF740,
    SelectFunctionKey = 0xF741,
    ExecuteFunctionKey = 0xF742,
    UndoFunctionKey = 0xF743,
    RedoFunctionKey = 0xF744,
    FindFunctionKey = 0xF745,
    HelpFunctionKey = 0xF746,
    ModeSwitchFunctionKey = 0xF747,
};

struct KeyEquivalent {
    QString key;             // empty: none
    std::uint32_t mask = 0;  // KeyEquivalentModifier bits

    bool isEmpty() const { return key.isEmpty(); }
    // Equal when the keys are equal and the masks agree on the four modifiers.
    friend bool operator==(const KeyEquivalent& a, const KeyEquivalent& b)
    {
        return a.key == b.key && (a.mask & KeyEquivalentModifierMask) == (b.mask & KeyEquivalentModifierMask);
    }
};

// The Qt shortcut of a key equivalent (empty for none or for a key Qt cannot name). An
// upper-case letter implies Shift, as the platform's menus read it.
QKeySequence ToKeySequence(const KeyEquivalent& equivalent);
// The key equivalent of a Qt shortcut's first chord (letters in lower case; Shift stays in
// the mask).
KeyEquivalent FromKeySequence(const QKeySequence& sequence);

// The Qt key of a function-key character, or 0.
int QtKeyForFunctionKey(char16_t character);
// The function-key character of a Qt key, or 0.
char16_t FunctionKeyForQtKey(int key);

}  // namespace AppKit
