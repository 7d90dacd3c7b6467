#include "AppKit/KeyEquivalents.h"

#include <array>
#include <utility>

namespace AppKit {
namespace {

// Function-key characters with a Qt key (F1 to F35 are computed).
constexpr std::array<std::pair<char16_t, int>, 22> kFunctionKeys{{
    {UpArrowFunctionKey, Qt::Key_Up},
    {DownArrowFunctionKey, Qt::Key_Down},
    {LeftArrowFunctionKey, Qt::Key_Left},
    {RightArrowFunctionKey, Qt::Key_Right},
    {InsertFunctionKey, Qt::Key_Insert},
    {DeleteFunctionKey, Qt::Key_Delete},
    {HomeFunctionKey, Qt::Key_Home},
    {EndFunctionKey, Qt::Key_End},
    {PageUpFunctionKey, Qt::Key_PageUp},
    {PageDownFunctionKey, Qt::Key_PageDown},
    {PrintScreenFunctionKey, Qt::Key_Print},
    {ScrollLockFunctionKey, Qt::Key_ScrollLock},
    {PauseFunctionKey, Qt::Key_Pause},
    {SysReqFunctionKey, Qt::Key_SysReq},
    {StopFunctionKey, Qt::Key_Stop},
    {MenuFunctionKey, Qt::Key_Menu},
    {ClearDisplayFunctionKey, Qt::Key_Clear},
    {SelectFunctionKey, Qt::Key_Select},
    {ExecuteFunctionKey, Qt::Key_Execute},
    {UndoFunctionKey, Qt::Key_Undo},
    {RedoFunctionKey, Qt::Key_Redo},
    {HelpFunctionKey, Qt::Key_Help},
}};

constexpr char16_t kF35 = F1FunctionKey + 34;

}  // namespace

int QtKeyForFunctionKey(char16_t character)
{
    if (character >= F1FunctionKey && character <= kF35)
        return Qt::Key_F1 + (character - F1FunctionKey);
    for (const auto& [function, key] : kFunctionKeys) {
        if (function == character)
            return key;
    }
    if (character == FindFunctionKey)
        return Qt::Key_Search;
    return 0;
}

char16_t FunctionKeyForQtKey(int key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return char16_t(F1FunctionKey + (key - Qt::Key_F1));
    for (const auto& [function, qtKey] : kFunctionKeys) {
        if (qtKey == key)
            return function;
    }
    if (key == Qt::Key_Search)
        return FindFunctionKey;
    return 0;
}

QKeySequence ToKeySequence(const KeyEquivalent& equivalent)
{
    if (equivalent.key.isEmpty())
        return {};
    const char16_t character = equivalent.key.at(0).unicode();
    std::uint32_t mask = equivalent.mask;
    int key = QtKeyForFunctionKey(character);
    if (!key) {
        switch (character) {
        case 0x08:
        case 0x7F:
            key = Qt::Key_Backspace;
            break;
        case 0x09:
            key = Qt::Key_Tab;
            break;
        case 0x0D:
        case 0x03:
            key = Qt::Key_Return;
            break;
        case 0x1B:
            key = Qt::Key_Escape;
            break;
        case 0x20:
            key = Qt::Key_Space;
            break;
        default: {
            const QChar ch(character);
            if (ch.isLetter() && ch.isUpper())
                mask |= ShiftKeyMask;
            key = ch.toUpper().unicode();
        }
        }
    }
    Qt::KeyboardModifiers modifiers;
    if (mask & CommandKeyMask)
        modifiers |= Qt::ControlModifier;
    if (mask & ControlKeyMask)
        modifiers |= Qt::MetaModifier;
    if (mask & AlternateKeyMask)
        modifiers |= Qt::AltModifier;
    if (mask & ShiftKeyMask)
        modifiers |= Qt::ShiftModifier;
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(key)));
}

KeyEquivalent FromKeySequence(const QKeySequence& sequence)
{
    KeyEquivalent equivalent;
    if (sequence.isEmpty())
        return equivalent;
    const QKeyCombination chord = sequence[0];
    const Qt::KeyboardModifiers modifiers = chord.keyboardModifiers();
    if (modifiers & Qt::ControlModifier)
        equivalent.mask |= CommandKeyMask;
    if (modifiers & Qt::MetaModifier)
        equivalent.mask |= ControlKeyMask;
    if (modifiers & Qt::AltModifier)
        equivalent.mask |= AlternateKeyMask;
    if (modifiers & Qt::ShiftModifier)
        equivalent.mask |= ShiftKeyMask;
    const int key = chord.key();
    if (char16_t function = FunctionKeyForQtKey(key)) {
        equivalent.key = QString(QChar(function));
        return equivalent;
    }
    switch (key) {
    case Qt::Key_Backspace:
        equivalent.key = QString(QChar(0x08));
        break;
    case Qt::Key_Tab:
        equivalent.key = QString(QChar(0x09));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        equivalent.key = QString(QChar(0x0D));
        break;
    case Qt::Key_Escape:
        equivalent.key = QString(QChar(0x1B));
        break;
    default:
        if (key > 0 && key < 0x10000)
            equivalent.key = QString(QChar(char16_t(key))).toLower();
    }
    return equivalent;
}

}  // namespace AppKit
