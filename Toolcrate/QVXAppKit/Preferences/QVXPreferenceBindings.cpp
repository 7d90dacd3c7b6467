/*
 * Ties the controls of a preference pane to the user defaults through a table of rows. A user
 * change goes from the control's signal to the pane's action, and from there to store(), which
 * writes the key and then posts the row's notification. In the other direction display() asks
 * displayValue() for something the control can show and hands it to show(), which sets the control
 * with its signals blocked so that showing never counts as a user change. Controls are looked up
 * by object name on each use, so nothing here holds on to one except the connections.
 */
#include "Preferences/QVXPreferenceBindings.h"

#include "AppKit/Application.h"
#include "CocoaAdditions/QVXDictionaryAdditions.h"
#include "Foundation/NotificationCenter.h"
#include "Preferences/QVXColorWell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QWidget>

#include <cmath>

namespace QVX {

namespace {

// Tests the stored type, not convertibility: a QVariant holding the string "true" would convert to
// a Boolean, but it is refused here.
bool IsBoolean(const QVariant& value)
{
    return value.typeId() == QMetaType::Bool;
}

// Strings that spell a number are refused, since only the variant's own type counts. Infinities
// and NaN fail too, so callers may compare and convert the result freely.
bool IsNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        return std::isfinite(value.toDouble());
    default:
        return false;
    }
}

// A whole number that fits an int (what every tag, tab width and mode is).
bool IsWholeNumber(const QVariant& value)
{
    if (!IsNumber(value))
        return false;
    const double number = value.toDouble();
    // The limit is checked on the double, before anyone calls toInt(). 4.0 passes, 4.5 fails the
    // floor test, and 3000000000 fails the range test instead of being squeezed into an int.
    return number == std::floor(number) && std::fabs(number) <= 2147483647.0;
}

// The radio buttons of a matrix, in the form's order.
QList<QRadioButton*> MatrixCells(const QWidget* matrix)
{
    // The search goes through all descendants, so cells may sit inside nested layouts or boxes. A
    // control without radio buttons gives an empty list.
    return matrix->findChildren<QRadioButton*>();
}

// The tag of the matrix's selected cell, or of the pop-up's chosen item; nullopt for none.
std::optional<int> SelectedTag(const QWidget* control)
{
    if (const auto* popup = qobject_cast<const QComboBox*>(control)) {
        if (popup->currentIndex() < 0)
            return std::nullopt;
        const QVariant tag = popup->currentData();
        // An item without data counts by its position, so the third such item has tag 2. HasTag()
        // and SelectTag() follow the same rule; all three must agree, or a tag stored from here
        // would not be found again when shown.
        return tag.isValid() ? tag.toInt() : popup->currentIndex();
    }
    for (const QRadioButton* cell : MatrixCells(control))
        if (cell->isChecked())
            return cell->property("tag").toInt();
    return std::nullopt;
}

// Lets usable() refuse a stored tag that no item or cell carries, before SelectTag() is asked to
// show it.
bool HasTag(const QWidget* control, int tag)
{
    if (const auto* popup = qobject_cast<const QComboBox*>(control)) {
        for (int index = 0; index < popup->count(); ++index) {
            const QVariant data = popup->itemData(index);
            if ((data.isValid() ? data.toInt() : index) == tag)
                return true;
        }
        return false;
    }
    for (const QRadioButton* cell : MatrixCells(control))
        if (cell->property("tag").toInt() == tag)
            return true;
    return false;
}

// In a pop-up the first item with the tag wins. When nothing carries the tag, the selection stays
// as it was.
void SelectTag(QWidget* control, int tag)
{
    if (auto* popup = qobject_cast<QComboBox*>(control)) {
        for (int index = 0; index < popup->count(); ++index) {
            const QVariant data = popup->itemData(index);
            if ((data.isValid() ? data.toInt() : index) == tag) {
                popup->setCurrentIndex(index);
                return;
            }
        }
        return;
    }
    for (QRadioButton* cell : MatrixCells(control))
        if (cell->property("tag").toInt() == tag)
            cell->setChecked(true);
}

// The size typed in a font-size field; text that is no (finite) number reads as 0.
double TypedSize(const QLineEdit* field)
{
    bool ok = false;
    const double size = field->text().trimmed().toDouble(&ok);
    return ok && std::isfinite(size) ? size : 0.0;
}

QFont DefaultFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(11.0);
    return font;
}

}  // namespace

void PreferenceBeep()
{
    if (AppKit::Application* application = AppKit::App())
        application->beep();
    else
        QApplication::beep();
}

// The defaults are kept by reference and must outlive this object. The view is held by a guarded
// pointer, so once it is destroyed outlet() answers null and the other methods find no controls.
PreferenceBindings::PreferenceBindings(QWidget* view, QList<PreferenceBinding> rows, Foundation::UserDefaults& defaults)
    : m_view(view), m_rows(std::move(rows)), m_defaults(defaults)
{
}

QWidget* PreferenceBindings::outlet(const QString& name) const
{
    // An empty name must stop here: unnamed widgets have an empty object name too, and the search
    // below could answer one of them.
    if (!m_view || name.isEmpty())
        return nullptr;
    // findChild() looks only at descendants, so the view itself has to be compared separately.
    if (m_view->objectName() == name)
        return m_view;
    return m_view->findChild<QWidget*>(name);
}

void PreferenceBindings::connectControls(QObject* context, std::function<void(QObject*)> action) const
{
    // Custom rows are connected as well. The pane's action receives their changes and handles
    // them, since store() answers null for them.
    for (const PreferenceBinding& row : m_rows) {
        QWidget* control = outlet(row.outlet);
        if (!control)
            continue;
        // The lambda captures the control of the row, so a click on a radio cell is reported with
        // the matrix as sender. bindingForSender() relies on this, because the table names the
        // matrix and not its cells.
        auto send = [control, action] { action(control); };
        // The colour well is itself a button, so it must be tested before QAbstractButton.
        // Otherwise its plain clicks would be sent instead of the colours chosen in the panel.
        if (auto* well = qobject_cast<QVXColorWell*>(control)) {
            QObject::connect(well, &QVXColorWell::colorChanged, context, send);
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            QObject::connect(button, &QAbstractButton::clicked, context, send);
        } else if (auto* popup = qobject_cast<QComboBox*>(control)) {
            QObject::connect(popup, &QComboBox::activated, context, send);
        } else if (auto* stepper = qobject_cast<QSpinBox*>(control)) {
            // Unlike clicked and activated, valueChanged is also emitted when code sets the value.
            // The signal blocker in show() keeps those changes from being stored.
            QObject::connect(stepper, &QSpinBox::valueChanged, context, send);
        } else if (auto* number = qobject_cast<QDoubleSpinBox*>(control)) {
            QObject::connect(number, &QDoubleSpinBox::valueChanged, context, send);
        } else if (auto* field = qobject_cast<QLineEdit*>(control)) {
            // Text keys follow every keystroke; size fields are read when the editing ends.
            if (row.form == PreferenceForm::String)
                QObject::connect(field, &QLineEdit::textEdited, context, send);
            else
                QObject::connect(field, &QLineEdit::editingFinished, context, send);
        } else {
            // A radio matrix: any of its cells that the user clicks.
            for (QRadioButton* cell : MatrixCells(control))
                QObject::connect(cell, &QAbstractButton::clicked, context, send);
        }
    }
}

const PreferenceBinding* PreferenceBindings::bindingForSender(const QObject* sender) const
{
    // Without this test a null sender would match the first row whose outlet is not in the form,
    // since outlet() answers null for it.
    if (!sender)
        return nullptr;
    // When several rows name the same control, the first one in the table answers. The pointer
    // leads into this object's own table, so it must not be kept longer than the bindings.
    for (const PreferenceBinding& row : m_rows)
        if (outlet(row.outlet) == sender)
            return &row;
    return nullptr;
}

const PreferenceBinding* PreferenceBindings::store(const QObject* sender) const
{
    const PreferenceBinding* row = bindingForSender(sender);
    // Custom rows leave before anything is stored or posted. A pane that needs such a row can get
    // it from bindingForSender().
    if (!row || row->form == PreferenceForm::Custom)
        return nullptr;
    QWidget* control = outlet(row->outlet);
    switch (row->form) {
    case PreferenceForm::Bool:
    case PreferenceForm::InvertedBool:
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            const bool on = button->isChecked();
            m_defaults.setBool(row->key, row->form == PreferenceForm::Bool ? on : !on);
        }
        break;
    case PreferenceForm::Integer:
        if (auto* stepper = qobject_cast<QSpinBox*>(control))
            m_defaults.setInteger(row->key, stepper->value());
        break;
    case PreferenceForm::Float:
        if (auto* number = qobject_cast<QDoubleSpinBox*>(control))
            m_defaults.setFloat(row->key, float(number->value()));
        break;
    case PreferenceForm::Tag:
        // With no cell checked or no item chosen there is no tag, and the stored value is left as
        // it is.
        if (const std::optional<int> tag = SelectedTag(control))
            m_defaults.setInteger(row->key, *tag);
        break;
    case PreferenceForm::FirstItemIsYes:
        if (auto* popup = qobject_cast<QComboBox*>(control))
            m_defaults.setBool(row->key, popup->currentIndex() == 0);
        break;
    case PreferenceForm::String:
        if (auto* field = qobject_cast<QLineEdit*>(control)) {
            if (field->text().isEmpty())
                m_defaults.removeObjectForKey(row->key);
            else
                m_defaults.setString(row->key, field->text());
        }
        break;
    case PreferenceForm::Color:
        if (auto* well = qobject_cast<QVXColorWell*>(control))
            m_defaults.setColor(row->key, well->color());
        break;
    case PreferenceForm::FontSize:
        if (auto* field = qobject_cast<QLineEdit*>(control)) {
            double size = TypedSize(field);
            // An entry of "8", "abc" or nothing beeps and becomes 10, while "10" is accepted as it
            // stands. The field's text is not touched here; it shows the stored size after the
            // next display().
            if (size < kMinimumPreferenceFontSize) {
                PreferenceBeep();
                size = kMinimumPreferenceFontSize;
            }
            // Only the size is replaced. Family and style come from the key's current font, or
            // from the application font when neither the stored nor the registered value can be
            // read.
            QFont font = fontForKey(row->key, DefaultFont());
            font.setPointSizeF(size);
            m_defaults.setFont(row->key, font);
        }
        break;
    case PreferenceForm::Custom:
        break;
    }
    // Posted after the switch, so observers that read the key find the new value.
    if (!row->notification.isEmpty())
        post({row->notification});
    return row;
}

// Decides whether a value can be shown by this row's control. displayValue() asks it first about
// the stored value and then about the registered one.
bool PreferenceBindings::usable(const PreferenceBinding& row, const QVariant& value) const
{
    if (!value.isValid())
        return false;
    QWidget* control = outlet(row.outlet);
    switch (row.form) {
    case PreferenceForm::Bool:
    case PreferenceForm::InvertedBool:
    case PreferenceForm::FirstItemIsYes:
        return IsBoolean(value) || IsNumber(value);
    case PreferenceForm::Integer:
        if (!IsWholeNumber(value))
            return false;
        // A stepper running from 1 to 16 refuses a stored 40 here; setValue() would clamp it to 16
        // and show a number that is not the stored one. Without a stepper any whole number will
        // do.
        if (const auto* stepper = qobject_cast<const QSpinBox*>(control))
            return value.toInt() >= stepper->minimum() && value.toInt() <= stepper->maximum();
        return true;
    case PreferenceForm::Float:
        return IsNumber(value);
    case PreferenceForm::Tag:
        return IsWholeNumber(value) && (!control || HasTag(control, value.toInt()));
    case PreferenceForm::String:
        return value.typeId() == QMetaType::QString;
    case PreferenceForm::Color:
        // The decoder takes a dictionary, so the single value is wrapped in one under its own key.
        // Colours and fonts count as usable exactly when they can be decoded.
        return QVX::ColorForKey(QVariantMap{{row.key, value}}, row.key).has_value();
    case PreferenceForm::FontSize:
        return QVX::FontForKey(QVariantMap{{row.key, value}}, row.key).has_value();
    case PreferenceForm::Custom:
        return true;
    }
    return false;
}

QVariant PreferenceBindings::displayValue(const PreferenceBinding& row) const
{
    QVariant value = m_defaults.objectForKey(row.key);
    if (!usable(row, value)) {
        value = m_defaults.registeredObjectForKey(row.key);
        // The fallback is handed out unchecked, so the table must give it in the form show()
        // expects, for example a decoded QColor or QFont.
        if (!usable(row, value))
            return row.fallback;
    }
    switch (row.form) {
    case PreferenceForm::Color:
        return QVX::ColorForKey(QVariantMap{{row.key, value}}, row.key).value_or(QColor());
    case PreferenceForm::FontSize:
        return QVX::FontForKey(QVariantMap{{row.key, value}}, row.key).value_or(QFont());
    default:
        return value;
    }
}

QVariant PreferenceBindings::displayValue(const QString& outletName) const
{
    for (const PreferenceBinding& row : m_rows)
        if (row.outlet == outletName)
            return displayValue(row);
    return QVariant();
}

QFont PreferenceBindings::fontForKey(const QString& key, const QFont& fallback) const
{
    // Takes the first value that decodes, so a damaged stored font gives way to the registered
    // one.
    for (const QVariant& value : {m_defaults.objectForKey(key), m_defaults.registeredObjectForKey(key)})
        if (const std::optional<QFont> font = QVX::FontForKey(QVariantMap{{key, value}}, key))
            return *font;
    return fallback;
}

QColor PreferenceBindings::colorForKey(const QString& key, const QColor& fallback) const
{
    for (const QVariant& value : {m_defaults.objectForKey(key), m_defaults.registeredObjectForKey(key)})
        if (const std::optional<QColor> color = QVX::ColorForKey(QVariantMap{{key, value}}, key))
            return *color;
    return fallback;
}

void PreferenceBindings::display() const
{
    for (const PreferenceBinding& row : m_rows) {
        if (row.form == PreferenceForm::Custom)
            continue;
        if (QWidget* control = outlet(row.outlet))
            show(row, control);
    }
}

void PreferenceBindings::show(const PreferenceBinding& row, QWidget* control) const
{
    const QVariant value = displayValue(row);
    // Blocks the control's signals until the method returns. Otherwise setting a spin box would
    // send its change to the pane's action and write the shown value back to the defaults.
    const QSignalBlocker quiet(control);
    switch (row.form) {
    case PreferenceForm::Bool:
    case PreferenceForm::InvertedBool:
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            // Any number other than 0 counts as on. An invalid value converts to 0 and reads as
            // off, which leaves an InvertedBool button checked.
            const bool on = IsBoolean(value) ? value.toBool() : value.toDouble() != 0.0;
            button->setChecked(row.form == PreferenceForm::Bool ? on : !on);
        }
        break;
    case PreferenceForm::Integer:
        if (auto* stepper = qobject_cast<QSpinBox*>(control))
            if (value.isValid() && stepper->value() != value.toInt())
                stepper->setValue(value.toInt());
        break;
    case PreferenceForm::Float:
        if (auto* number = qobject_cast<QDoubleSpinBox*>(control)) {
            // Leaves the text alone while it already shows the value (the user may be typing).
            const double shown = value.toDouble();
            // The tolerance is half a unit of the last decimal shown. With two decimals it is
            // 0.005: a stored 1.234 shown as 1.23 differs by 0.004 and is left alone, while 1.24
            // is set.
            if (value.isValid() && std::fabs(number->value() - shown) > std::pow(10.0, -number->decimals()) / 2)
                number->setValue(shown);
        }
        break;
    case PreferenceForm::Tag:
        if (value.isValid()) {
            // The blocker above covers only the matrix widget, and blocking a widget does not
            // silence its children. The cells therefore have to be blocked one by one.
            for (QRadioButton* cell : MatrixCells(control))
                cell->blockSignals(true);
            SelectTag(control, value.toInt());
            for (QRadioButton* cell : MatrixCells(control))
                cell->blockSignals(false);
        }
        break;
    case PreferenceForm::FirstItemIsYes:
        if (auto* popup = qobject_cast<QComboBox*>(control)) {
            const bool yes = IsBoolean(value) ? value.toBool() : value.toDouble() != 0.0;
            // NO picks the second item. A pop-up with one item stays on index 0, and an empty one
            // gets -1, which means no selection.
            popup->setCurrentIndex(yes ? 0 : std::min(1, popup->count() - 1));
        }
        break;
    case PreferenceForm::String:
        if (auto* field = qobject_cast<QLineEdit*>(control)) {
            const QString text = value.toString();
            // Setting the text moves the cursor to the end, so equal text is left alone. This
            // matters when the pane is displayed again while the user types in the middle of the
            // field.
            if (field->text() != text)
                field->setText(text);
        }
        break;
    case PreferenceForm::Color:
        if (auto* well = qobject_cast<QVXColorWell*>(control))
            well->setColor(value.isValid() ? value.value<QColor>() : QColor(Qt::black));
        break;
    case PreferenceForm::FontSize:
        if (auto* field = qobject_cast<QLineEdit*>(control)) {
            const QFont font = value.isValid() ? value.value<QFont>() : DefaultFont();
            field->setText(QString::number(font.pointSizeF()));
        }
        break;
    case PreferenceForm::Custom:
        break;
    }
}

// Once a key is removed, displayValue() falls back to its registered value. Nothing is announced
// here, so callers post afterwards, when all the keys are gone.
void PreferenceBindings::removeKeys(const QStringList& keys) const
{
    for (const QString& key : keys)
        m_defaults.removeObjectForKey(key);
}

void PreferenceBindings::post(const QStringList& notifications) const
{
    for (const QString& name : notifications)
        Foundation::NotificationCenter::defaultCenter().postNotificationName(name, &m_defaults);
}

}  // namespace QVX
