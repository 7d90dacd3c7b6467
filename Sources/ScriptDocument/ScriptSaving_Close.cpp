// Closing a script document (its running script stopped first) and revert, which waits for
// a run to be stopped.

#include "ScriptDocument/ScriptSaving.h"

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/ScriptSavingSupport.h"

#include "AppKit/Alert.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

namespace {

using ScriptSavingSupport::Localized;

}  // namespace

// --- Closing ---------------------------------------------------------------------------------------------

void ScriptSaving::stopScriptForClose()
{
    if (!m_document.m_model->isBusy())
        return;
    m_document.doStop(nullptr);
    // The script thread's last call reaches the main thread and waits for it: the loop serves
    // it, sleeping on events between passes. A script that does not end in time is closed
    // when its run ends (close() waits for that).
    constexpr int kPassMilliseconds = 50;
    constexpr int kPasses = 200;
    for (int pass = 0; pass < kPasses && m_document.m_model->isBusy(); ++pass) {
        QEventLoop loop;
        QTimer::singleShot(kPassMilliseconds, &loop, &QEventLoop::quit);
        const QMetaObject::Connection stopped =
            connect(&m_document, &ScriptDocumentBase::stateChanged, &loop, [&loop](int state) {
                if (state == kStateStopped)
                    loop.quit();
            });
        loop.exec();
        disconnect(stopped);
    }
}

void ScriptSaving::canCloseDocument(std::function<void(bool shouldClose)> done)
{
    if (m_document.parentScriptPart().askBeforeClosingParent(done))
        return;
    stopScriptForClose();
    m_closingDocument = true;
    QPointer<ScriptSaving> self(this);
    m_document.QVXDocument::canCloseDocument([self, done = std::move(done)](bool shouldClose) {
        // A close the user cancelled is no longer pending.
        if (self && !shouldClose)
            self->m_closingDocument = false;
        if (done)
            done(shouldClose);
    });
}

// --- Revert ----------------------------------------------------------------------------------------------

void ScriptSaving::revertDocumentToSaved(QObject* sender)
{
    switch (m_document.state()) {
    case kStateStopped:
    case kStateRecording:
        if (m_document.isEditable())
            m_document.AppKit::Document::revertDocumentToSaved(sender);
        else
            QApplication::beep();
        return;
    case kStateLoading:
        m_document.AppKit::Document::revertDocumentToSaved(sender);
        return;
    case kStateRunning:
    case kStatePaused: {
        auto* alert = new AppKit::Alert;
        alert->setMessageText(Localized(QStringLiteral("RevertRunning"), "The script is running."));
        alert->setInformativeText(
            Localized(QStringLiteral("RevertRunningMessage"), "Stop the script before reverting to the saved version."));
        alert->addButtonWithTitle(Localized(QStringLiteral("Stop"), "Stop"));
        alert->addButtonWithTitle(Localized(QStringLiteral("Cancel"), "Cancel", QStringLiteral("PellamKit")));
        QPointer<ScriptSaving> self(this);
        alert->beginSheetModalForWindow(m_document.windowForSheet(), [self, alert](int code) {
            alert->deleteLater();
            if (self && code == AppKit::AlertFirstButtonReturn)
                self->m_document.doStop(nullptr);
        });
        QApplication::beep();
        return;
    }
    default:
        QApplication::beep();
        return;
    }
}
