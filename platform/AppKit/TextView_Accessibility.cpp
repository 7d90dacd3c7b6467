// A text view and assistive technologies. For every notice of inserted or deleted text the
// editor widget's accessibility support counts the characters from the start of the text to say
// where the change is, whether anything listens or not; in a long text that count costs more
// than the edit itself, for each key typed and for each replacement of a Replace All (which it
// makes quadratic). A view therefore passes those notices on only while an assistive technology
// is active, and starts or stops as it comes and goes, unless it is asked to report every
// change (`setReportsTextChanges`).
//
// The editor widget's text interface does the same count each time the caret moves (to say
// where it now is), and Qt makes that interface for every widget shown, listened to or not. So
// while no assistive technology is active a view answers a plain widget interface, which counts
// nothing; when one becomes active (or goes) the views' interfaces are dropped, and the next
// question makes the one that fits: the editor's full text interface while one listens.

#include "AppKit/TextView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <vector>

namespace AppKit {
namespace {

// Whether an assistive technology is active, as the platform last told.
bool gListening = false;

// The interface of a text view while no assistive technology is active.
QAccessibleInterface* QuietTextViewInterface(const QString&, QObject* object)
{
    if (gListening)
        return nullptr;
    auto* view = qobject_cast<TextView*>(object);
    return view ? new QAccessibleWidget(view, QAccessible::EditableText) : nullptr;
}

class TextViewAccessibility final : public QAccessible::ActivationObserver {
public:
    // Installed once and never removed: Qt's list of observers may go before a static would.
    static TextViewAccessibility& shared()
    {
        static auto* observer = [] {
            auto* created = new TextViewAccessibility;
            gListening = QAccessible::isActive();
            QAccessible::installActivationObserver(created);
            // Installed after the editor widget's own factory, so asked before it.
            QAccessible::installFactory(QuietTextViewInterface);
            return created;
        }();
        return *observer;
    }

    void follow(TextView* view)
    {
        std::erase_if(mViews, [view](const QPointer<TextView>& v) { return v.isNull() || v == view; });
        mViews.emplace_back(view);
        apply(view, gListening);
    }

    void forget(TextView* view)
    {
        std::erase_if(mViews, [view](const QPointer<TextView>& v) { return v.isNull() || v == view; });
    }

    void accessibilityActiveChanged(bool active) override
    {
        gListening = active;
        std::erase_if(mViews, [](const QPointer<TextView>& v) { return v.isNull(); });
        for (const QPointer<TextView>& view : mViews) {
            apply(view, active);
            // The next question makes the interface that fits the new state.
            if (QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(view))
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(interface));
        }
    }

    static void apply(TextView* view, bool active)
    {
        // A notice passes when its type shares a bit with the mask, and the type of a text
        // notice also carries how the change was made (by the user, an undo, a redo; the start
        // or steps of an action): those bits go too, and the advance notices of each change,
        // leaving the notices of other changes.
        const long all = QsciScintillaBase::SC_MODEVENTMASKALL;
        view->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, active ? all : all & ~kTextNotices);
    }

    static constexpr long kTextNotices = QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT
        | QsciScintillaBase::SC_PERFORMED_USER | QsciScintillaBase::SC_PERFORMED_UNDO
        | QsciScintillaBase::SC_PERFORMED_REDO | QsciScintillaBase::SC_MULTISTEPUNDOREDO
        | QsciScintillaBase::SC_LASTSTEPINUNDOREDO | QsciScintillaBase::SC_MULTILINEUNDOREDO
        | QsciScintillaBase::SC_STARTACTION | QsciScintillaBase::SC_MOD_BEFOREINSERT
        | QsciScintillaBase::SC_MOD_BEFOREDELETE | QsciScintillaBase::SC_MOD_INSERTCHECK;

private:
    std::vector<QPointer<TextView>> mViews;
};

}  // namespace

void TextView::followAccessibility()
{
    TextViewAccessibility::shared().follow(this);
}

void TextView::setReportsTextChanges(bool reports)
{
    if (reports) {
        TextViewAccessibility::shared().forget(this);
        send(SCI_SETMODEVENTMASK, SC_MODEVENTMASKALL);
    } else {
        followAccessibility();
    }
}

}  // namespace AppKit
