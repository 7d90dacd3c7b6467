#pragma once
// The controls of a preference pane bound to the user defaults by one table: each row names
// a control of the pane's form (its object name, the outlet), the key it edits, the form the
// value is stored in and the notification posted after the user changed it. The pane's change
// action hands its sender to store(); its display method calls display(); its factory action
// removes its keys with removeKeys() and announces them with post(). Rows whose form is
// Custom are looked up like the others but stored and shown by the pane itself.
//
// What the controls are:
//   Bool, InvertedBool  a checkable button (QCheckBox): on stores YES (InvertedBool: NO)
//   Integer             a QSpinBox (a stepper)
//   Float               a QDoubleSpinBox (a number control)
//   Tag                 a pop-up (QComboBox; each item's data is its tag) or a radio matrix
//                       (a widget whose QRadioButton children carry the property "tag")
//   FirstItemIsYes      a pop-up: YES when its first item is chosen, else NO
//   String              a QLineEdit; the key follows every keystroke; empty text removes it
//   Color               a QVXColorWell; the colour is stored archived
//   FontSize            a QLineEdit with the point size of the archived font of the key; a
//                       size below 10 (or text that is no number) beeps and stores 10
//
// Reading never trusts the stored value's kind: a value the control cannot show (a string for
// a Boolean, a number outside a stepper's range, damaged archived data, a tag no cell has) is
// left in place and the registered value is shown instead, else the row's fallback. Posts go
// to the default notification centre with the user defaults as object.
#include "Foundation/UserDefaults.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QWidget;

namespace QVX {

enum class PreferenceForm { Bool, InvertedBool, Integer, Float, Tag, FirstItemIsYes, String, Color, FontSize, Custom };

struct PreferenceBinding {
    QString outlet;
    QString key;
    PreferenceForm form;
    QString notification;  // empty: none
    QVariant fallback;     // shown when neither the stored nor the registered value is usable
};

// The smallest font size the size fields store.
inline constexpr double kMinimumPreferenceFontSize = 10.0;

class PreferenceBindings {
public:
    PreferenceBindings(QWidget* view, QList<PreferenceBinding> rows,
                       Foundation::UserDefaults& defaults = Foundation::UserDefaults::standardUserDefaults());

    const QList<PreferenceBinding>& rows() const { return m_rows; }
    Foundation::UserDefaults& defaults() const { return m_defaults; }

    // The control of an outlet (null when the form has none of that name).
    QWidget* outlet(const QString& name) const;
    template <typename T>
    T* outlet(const QString& name) const { return qobject_cast<T*>(outlet(name)); }

    // Sends every user change of a bound control to `action`, with the control (for a radio
    // matrix: the matrix) as sender. Changes made by display() are not sent.
    void connectControls(QObject* context, std::function<void(QObject* sender)> action) const;

    // The row whose control is `sender`, compared in the table's order; null for none.
    const PreferenceBinding* bindingForSender(const QObject* sender) const;

    // Stores the sender's key as its row says and posts the row's notification. Answers the
    // row, or null when the sender is no bound control (nothing is stored) or a Custom one.
    const PreferenceBinding* store(const QObject* sender) const;

    // Shows every key (except Custom rows) in its control.
    void display() const;

    // The value a row shows: the stored one when usable, else the registered one, else the
    // row's fallback; invalid when none is. Colours and fonts come back decoded.
    QVariant displayValue(const PreferenceBinding& row) const;
    QVariant displayValue(const QString& outlet) const;
    // The readable font and colour of a key (stored, else registered, else `fallback`).
    QFont fontForKey(const QString& key, const QFont& fallback) const;
    QColor colorForKey(const QString& key, const QColor& fallback) const;

    void removeKeys(const QStringList& keys) const;
    void post(const QStringList& notifications) const;

private:
    bool usable(const PreferenceBinding& row, const QVariant& value) const;
    void show(const PreferenceBinding& row, QWidget* control) const;

    QPointer<QWidget> m_view;
    QList<PreferenceBinding> m_rows;
    Foundation::UserDefaults& m_defaults;
};

// Beeps through the application object (the platform's beep when there is none).
void PreferenceBeep();

}  // namespace QVX
