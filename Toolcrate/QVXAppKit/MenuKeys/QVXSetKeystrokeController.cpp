#include "MenuKeys/QVXSetKeystrokeController.h"

#include "MenuKeys/QVXMenuItemAdditions.h"
#include "MenuKeys/QVXMenuKeysController.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Sheets.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using AppKit::KeyEquivalent;
using AppKit::MenuItem;

namespace {

constexpr char16_t kEnter = 0x03;
constexpr char16_t kBackspace = 0x08;
constexpr char16_t kEscape = 0x1B;
constexpr char16_t kDelete = 0x7F;
constexpr std::uint32_t kNumericPadKeyMask = 0x200000;

// The timestamp of the last key event the panel acted on: an event offered twice acts once.
quint64 sLastEventTime = 0;

bool IsModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

void Beep()
{
    if (AppKit::App())
        AppKit::App()->beep();
}

}  // namespace

// --- The panel ------------------------------------------------------------------------------

QVXSetKeystrokePanel::QVXSetKeystrokePanel(QVXSetKeystrokeController* controller) : m_controller(controller)
{
    setFocusPolicy(Qt::StrongFocus);
}

bool QVXSetKeystrokePanel::event(QEvent* event)
{
    // Claiming the shortcut check keeps the menus' key equivalents from acting on keystrokes
    // meant for the sheet; the key press that follows comes to keyPressEvent.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QDialog::event(event);
}

void QVXSetKeystrokePanel::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (event->isAutoRepeat())
        return;
    if (event->timestamp() != 0) {
        if (event->timestamp() == sLastEventTime)
            return;
        sLastEventTime = event->timestamp();
    }
    if (IsModifierKey(event->key()))
        return;
    m_controller->setKeystroke(QVXSetKeystrokeController::keystrokeForEvent(*event));
}

void QVXSetKeystrokePanel::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

// --- The controller -------------------------------------------------------------------------

QVXSetKeystrokeController::QVXSetKeystrokeController() = default;

QVXSetKeystrokeController::~QVXSetKeystrokeController()
{
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_sheet)
        m_sheet->deleteLater();
}

KeyEquivalent QVXSetKeystrokeController::keystrokeForEvent(const QKeyEvent& event)
{
    KeyEquivalent keystroke;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers & Qt::ControlModifier)
        keystroke.mask |= AppKit::CommandKeyMask;
    if (modifiers & Qt::MetaModifier)
        keystroke.mask |= AppKit::ControlKeyMask;
    if (modifiers & Qt::AltModifier)
        keystroke.mask |= AppKit::AlternateKeyMask;
    if (modifiers & Qt::ShiftModifier)
        keystroke.mask |= AppKit::ShiftKeyMask;
    if (modifiers & Qt::KeypadModifier)
        keystroke.mask |= kNumericPadKeyMask;

    const int key = event.key();
    char16_t character = 0;
    if (char16_t function = AppKit::FunctionKeyForQtKey(key)) {
        character = function;
    } else {
        switch (key) {
        case Qt::Key_Backspace: character = kDelete; break;
        case Qt::Key_Return: character = 0x0D; break;
        case Qt::Key_Enter: character = kEnter; break;
        case Qt::Key_Escape: character = kEscape; break;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: character = 0x09; break;
        default:
            if (key > 0 && key < 0x10000 && !IsModifierKey(key))
                character = QChar(char16_t(key)).toLower().unicode();
        }
    }
    // The Delete key records backspace, the character menus show as ⌫.
    if (character == kDelete)
        character = kBackspace;
    if (character)
        keystroke.key = QString(QChar(character));
    return keystroke;
}

bool QVXSetKeystrokeController::isCommandKey(const KeyEquivalent& keystroke)
{
    if (keystroke.key.isEmpty())
        return false;
    if (keystroke.mask & (AppKit::CommandKeyMask | AppKit::ControlKeyMask))
        return true;
    const char16_t character = keystroke.key.at(0).unicode();
    return character >= 0xF700 && character <= 0xF747;
}

void QVXSetKeystrokeController::showSheet(QWidget* window, MenuItem* item)
{
    Q_ASSERT(!m_sheet);
    if (!item) {
        deleteLater();
        return;
    }
    m_menuItem = item;
    m_keystroke = item->keyEquivalent();
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, QVX::QVXFileMenuItemKeyEquivalentChanged, item,
        [this](const Foundation::Notification& note) { keyEquivalentDidChange(static_cast<const MenuItem*>(note.object)); });

    m_sheet = new QVXSetKeystrokePanel(this);
    m_sheet->setObjectName(QStringLiteral("QVXSetKeystroke"));
    m_sheet->setWindowTitle(tr("Set Keystroke"));
    auto* layout = new QVBoxLayout(m_sheet);
    m_box = new QGroupBox(tr("Keystroke for the command %1").arg(QVX::DisplayPath(item)));
    auto* boxLayout = new QVBoxLayout(m_box);
    auto* help = new QLabel(tr("Press the new keystroke: a key held with Ctrl or Meta, or a function key."));
    help->setWordWrap(true);
    boxLayout->addWidget(help);
    m_keystrokeField = new QLabel;
    m_keystrokeField->setAlignment(Qt::AlignCenter);
    m_keystrokeField->setFrameShape(QFrame::StyledPanel);
    m_keystrokeField->setFrameShadow(QFrame::Sunken);
    m_keystrokeField->setMinimumHeight(m_keystrokeField->fontMetrics().height() * 2);
    QFont font = m_keystrokeField->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    m_keystrokeField->setFont(font);
    boxLayout->addWidget(m_keystrokeField);
    layout->addWidget(m_box);

    auto* buttons = new QHBoxLayout;
    m_clear = new QPushButton(tr("Clear"));
    m_cancel = new QPushButton(tr("Cancel"));
    m_ok = new QPushButton(tr("OK"));
    buttons->addWidget(m_clear);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    // The buttons never take the keyboard: every keystroke belongs to the panel.
    for (QPushButton* button : {m_clear, m_cancel, m_ok}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoDefault(false);
    }
    connect(m_clear, &QPushButton::clicked, this, &QVXSetKeystrokeController::doClear);
    connect(m_cancel, &QPushButton::clicked, this, &QVXSetKeystrokeController::doCancel);
    connect(m_ok, &QPushButton::clicked, this, &QVXSetKeystrokeController::doOK);
    // A window closed under the sheet takes the sheet with it; the controller goes too.
    connect(m_sheet, &QObject::destroyed, this, [this] {
        if (!m_ended)
            deleteLater();
    });
    m_sheet->setMinimumWidth(380);

    showKeystroke();
    validateButtons();
    AppKit::BeginSheet(m_sheet, window, [this](int returnCode) { sheetDidEnd(returnCode); });
}

void QVXSetKeystrokeController::setKeystroke(const KeyEquivalent& keystroke)
{
    if (keystroke.key.isEmpty()) {
        Beep();
        return;
    }
    if (isCommandKey(keystroke)) {
        MenuItem* owner = QVX::MenuItemForKey(keystroke.key, keystroke.mask);
        if (owner && owner != m_menuItem && m_menuItem) {
            AppKit::Alert alert;
            alert.setAlertStyle(AppKit::Alert::Style::Informational);
            alert.setMessageText(tr("Reassign Keystroke?"));
            alert.setInformativeText(
                tr("The %1 keystroke is already assigned to the %2 command.  Do you want to reassign this keystroke "
                   "to the %3 command?")
                    .arg(QVX::DisplayKeyEquivalent(*owner, true), QVX::DisplayPath(owner), QVX::DisplayPath(m_menuItem)));
            alert.addButtonWithTitle(tr("Reassign"));
            alert.addButtonWithTitle(tr("Cancel"));
            if (alert.runModal() != AppKit::AlertFirstButtonReturn || !m_menuItem || m_ended)
                return;
        }
        m_keystroke = keystroke;
        showKeystroke();
        validateButtons();
        return;
    }
    const char16_t character = keystroke.key.at(0).unicode();
    if (character == kEnter)
        QTimer::singleShot(10, this, &QVXSetKeystrokeController::doOK);
    else if (character == kEscape)
        QTimer::singleShot(10, this, &QVXSetKeystrokeController::doCancel);
    else
        Beep();
}

void QVXSetKeystrokeController::doClear()
{
    // A cleared keystroke keeps no modifiers either: the item is stored as having no key.
    m_keystroke = KeyEquivalent{QStringLiteral(""), 0};
    showKeystroke();
    validateButtons();
}

void QVXSetKeystrokeController::doOK()
{
    if (m_sheet && !m_ended)
        AppKit::EndSheet(m_sheet, AppKit::SheetOK);
}

void QVXSetKeystrokeController::doCancel()
{
    if (m_sheet && !m_ended)
        AppKit::EndSheet(m_sheet, AppKit::SheetCancel);
}

void QVXSetKeystrokeController::validateButtons()
{
    if (m_clear)
        m_clear->setEnabled(!m_keystroke.key.isEmpty());
}

void QVXSetKeystrokeController::keyEquivalentDidChange(const MenuItem* item)
{
    if (!item || m_ended)
        return;
    m_keystroke = item->keyEquivalent();
    showKeystroke();
    validateButtons();
}

void QVXSetKeystrokeController::showKeystroke()
{
    if (m_keystrokeField)
        m_keystrokeField->setText(QVX::DisplayKeyEquivalent(m_keystroke, true));
}

void QVXSetKeystrokeController::sheetDidEnd(int returnCode)
{
    m_ended = true;
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_sheet)
        m_sheet->hide();
    if (returnCode == AppKit::SheetOK && m_menuItem) {
        auto& center = Foundation::NotificationCenter::defaultCenter();
        // The factory keys are taken before anything changes.
        QVXMenuKeysController::instance().sampleKeys();
        MenuItem* owner = QVX::MenuItemForKey(m_keystroke.key, m_keystroke.mask);
        if (owner && owner != m_menuItem) {
            center.postNotificationName(QVX::QVXWillChangeKeystroke, owner);
            QVX::SetKeyEquivalent(owner, QString(), 0);
            center.postNotificationName(QVX::QVXDidChangeKeystroke, owner);
        }
        MenuItem* item = m_menuItem;
        center.postNotificationName(QVX::QVXWillChangeKeystroke, item);
        QVX::SetKeyEquivalent(item, m_keystroke.key, m_keystroke.mask);
        center.postNotificationName(QVX::QVXDidChangeKeystroke, item);
    }
    deleteLater();
}

#include "moc_QVXSetKeystrokeController.cpp"
