// A script pane and assistive technologies. For every notice of inserted or deleted text the
// editor widget's accessibility support counts the characters from the start of the text to say
// where the change is, whether anything listens or not; in a long script that count costs more
// than the edit itself, for each key typed and for each replacement of a Replace All. A pane
// therefore passes those notices on only while an assistive technology is active, and starts or
// stops as it comes and goes. The pane itself needs no such notice: the script model hears of
// every change through its own hidden editor.
//
// The editor widget's text interface does the same count each time the caret moves (to say
// where it now is), and Qt makes that interface for every widget shown, listened to or not. So
// while no assistive technology is active a pane answers a plain widget interface, which counts
// nothing; when one becomes active (or goes) the panes' interfaces are dropped, and the next
// question makes the one that fits: the editor's full text interface while one listens.

#include "ScriptEditor/TLOSAScriptTextView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <vector>

namespace {

// Whether an assistive technology is active, as the platform last told.
bool gListening = false;

// The interface of a pane while no assistive technology is active.
QAccessibleInterface* QuietPaneInterface(const QString&, QObject* object)
{
    if (gListening)
        return nullptr;
    auto* pane = qobject_cast<TLOSAScriptTextView*>(object);
    return pane ? new QAccessibleWidget(pane, QAccessible::EditableText) : nullptr;
}

class PaneAccessibility final : public QAccessible::ActivationObserver {
public:
    // Installed once and never removed: Qt's list of observers may go before a static would.
    static PaneAccessibility& shared()
    {
        static auto* observer = [] {
            auto* created = new PaneAccessibility;
            gListening = QAccessible::isActive();
            QAccessible::installActivationObserver(created);
            // Installed after the editor widget's own factory, so asked before it.
            QAccessible::installFactory(QuietPaneInterface);
            return created;
        }();
        return *observer;
    }

    void follow(QsciScintillaBase* pane)
    {
        std::erase_if(mPanes, [](const QPointer<QsciScintillaBase>& p) { return p.isNull(); });
        mPanes.emplace_back(pane);
        apply(pane, gListening);
    }

    void accessibilityActiveChanged(bool active) override
    {
        gListening = active;
        std::erase_if(mPanes, [](const QPointer<QsciScintillaBase>& p) { return p.isNull(); });
        for (const QPointer<QsciScintillaBase>& pane : mPanes) {
            apply(pane, active);
            // The next question makes the interface that fits the new state.
            if (QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(pane))
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(interface));
        }
    }

private:
    static void apply(QsciScintillaBase* pane, bool active)
    {
        // A notice passes when its type shares a bit with the mask, and the type of a text
        // notice also carries how the change was made (by the user, an undo, a redo; the start
        // or steps of an action): those bits go too, and the advance notices of each change,
        // which nothing in a pane uses, leaving the notices of other changes.
        using B = QsciScintillaBase;
        const long all = B::SC_MODEVENTMASKALL;
        const long text = B::SC_MOD_INSERTTEXT | B::SC_MOD_DELETETEXT | B::SC_PERFORMED_USER | B::SC_PERFORMED_UNDO
            | B::SC_PERFORMED_REDO | B::SC_MULTISTEPUNDOREDO | B::SC_LASTSTEPINUNDOREDO | B::SC_MULTILINEUNDOREDO
            | B::SC_STARTACTION | B::SC_MOD_BEFOREINSERT | B::SC_MOD_BEFOREDELETE | B::SC_MOD_INSERTCHECK;
        pane->SendScintilla(B::SCI_SETMODEVENTMASK, active ? all : all & ~text);
    }

    std::vector<QPointer<QsciScintillaBase>> mPanes;
};

}  // namespace

void TLOSAScriptTextView::followAccessibility()
{
    PaneAccessibility::shared().follow(this);
}
