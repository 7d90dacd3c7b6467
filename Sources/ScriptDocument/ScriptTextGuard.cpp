// The script's text held while a run lasts.
#include "ScriptDocument/ScriptTextGuard.h"

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptSavingSupport.h"
#include "ScriptDocument/XTLOSAScriptModel.h"

#include "ScriptEditor/TLOSAScriptView.h"

#include "AppKit/Alert.h"
#include "MacToolboxLib/Applications.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

using ScriptSavingSupport::Localized;

ScriptTextGuard::ScriptTextGuard(ScriptDocumentBase& document) : m_document(document) {}

void ScriptTextGuard::guardText(bool running)
{
    // A repeated guardText(true) must not get past here: it would save the already disabled state
    // as m_editableBeforeRun, and the text would stay read-only after the run.
    if (running == m_guardingText)
        return;
    m_guardingText = running;
    if (running) {
        m_editableBeforeRun = m_document.m_editorModel->isEditable();
        m_document.m_editorModel->setEditable(false);
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
        m_document.m_editorModel->setEditable(m_editableBeforeRun);
    }
}

bool ScriptTextGuard::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the application and sees events for all kinds of objects, so it narrows
    // them down first; isWidgetType is what makes the cast below valid.
    if (event->type() != QEvent::KeyPress || !m_document.m_editorView || !watched->isWidgetType())
        return false;
    if (!m_document.m_editorView->isAncestorOf(static_cast<QWidget*>(watched)))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Arrow keys carry no printable text and pass through, while the listed keys are named because
    // their text is empty or a control character.
    const bool edits = (!key->text().isEmpty() && key->text().at(0).isPrint()) || key->key() == Qt::Key_Backspace
                       || key->key() == Qt::Key_Delete || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter
                       || key->key() == Qt::Key_Tab;
    if (!edits || key->modifiers().testFlag(Qt::ControlModifier))
        return false;
    // A script that is never edited has nothing to stop for: the key only beeps.
    if (!m_document.isEditable())
        QApplication::beep();
    else if (m_document.state() == kStateRunning || m_document.state() == kStatePaused)
        askToStopForEdit();
    // The key is swallowed even when neither branch above applied, so it never reaches the widget.
    return true;
}

void ScriptTextGuard::askToStopForEdit()
{
    // Further keys typed while the question is open do not raise a second alert; the flag drops
    // once it is answered.
    if (m_askingToStop)
        return;
    m_askingToStop = true;
    ActivateThisApplicationNoThrow();
    auto* alert = new AppKit::Alert;
    alert->setMessageText(Localized(QStringLiteral("EditRunningScript"), "The script is running."));
    alert->setInformativeText(Localized(QStringLiteral("EditRunningScriptMessage"),
                                        "The script cannot be edited while it runs. Stop it?"));
    alert->addButtonWithTitle(Localized(QStringLiteral("Stop"), "Stop"));
    alert->addButtonWithTitle(ScriptDocumentBase::tr("Cancel"));
    QPointer<ScriptTextGuard> self = this;
    // Both the sheet and the modal path end here. The alert has no parent, so it is released
    // first, even if the guard was destroyed while the sheet was up.
    const auto ended = [self, alert](int code) {
        alert->deleteLater();
        if (!self)
            return;
        self->m_askingToStop = false;
        if (code == AppKit::AlertFirstButtonReturn)
            self->m_document.doStop(&self->m_document);
    };
    if (QWidget* window = m_document.windowForSheet())
        alert->beginSheetModalForWindow(window, ended);
    else
        ended(alert->runModal());
}
