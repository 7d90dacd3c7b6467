// How a script document's source is understood and produced: switching its language, showing
// the compiled source in raw chevron form, recording actions into the script, and opening the
// application of the tell block at the selection.
#include "ScriptDocument/ScriptDocumentBase.h"

#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/XTLOSAScriptModel.h"
#include "ScriptDocument/ScriptSavingSupport.h"

#include "ExpressionsView.h"
#include "ScriptEditor/TLOSAScriptNavBarView.h"
#include "languages/COSALanguage.h"
#include "services/DisplayText.h"
#include "services/ErrorAlert.h"
#include "services/ErrorText.h"
#include "services/OSALock.h"
#include "services/SProgressDialog.h"

#include "AppKit/Alert.h"
#include "CarbonCore/FourCharCode.h"
#include "Foundation/Bundle.h"
#include "Foundation/CaughtFailure.h"
#include "Foundation/MainThread.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/SendAppleEvent.h"
#include "OSA/OSA.h"

#include <QApplication>
#include <QMenu>
#include <QToolButton>

namespace {

using ScriptSavingSupport::Localized;
using ScriptSavingSupport::ShowCriticalSheet;

}  // namespace

// --- Language ----------------------------------------------------------------------------------------

void ScriptDocumentBase::setLanguage(COSALanguage* language)
{
    if (!language || language == m_language)
        return;
    const int current = state();
    if (current != kStateStopped && current != kStateLoading) {
        ShowCriticalSheet(windowForSheet(), Localized(QStringLiteral("CannotChangeLanguage"), "The language cannot be changed."),
                          Localized(QStringLiteral("CannotChangeLanguageMessage"),
                                    "The script's language can be changed only while the script is stopped."));
        return;
    }
    COSALanguage* const old = m_language;
    const bool wasCompiled = m_compiled;
    long failure = noErr;
    {
        const SOSAThreadLocker locker;
        try {
            m_language = language;
            m_model->SetLanguage(language);
            m_compiled = false;
            // The old language's script is gone: the outline shows the (empty) new one.
            m_variablesOutline->update();
            if (ExpressionsView* expressions = m_resultPanes->builtExpressionsView())
                expressions->languageChanged();
            // Within one family the new language reads the same source: the script stays
            // compiled (a syntax error is only marked in the text).
            if (wasCompiled && old && !sourceString().isEmpty()
                && old->GetLanguageFamilyID() == language->GetLanguageFamilyID())
                ensureCompiled(false, false);
            m_runControl->setState(kStateRefresh);
        } catch (long status) {
            failure = status ? status : long(paramErr);
        }
    }
    if (failure != noErr) {
        if (old) {
            m_language = old;
            try {
                const SOSAThreadLocker locker;
                m_model->SetLanguage(old);
            } catch (long) {
                // The engine keeps what it had when the switch itself failed.
            }
        }
        const QString message = Localized(QStringLiteral("FailedToChangeLanguageMessage"),
                                          "%1 (while changing to the language “%2”)")
                                    .arg(QString::fromStdU16String(GetErrorText(failure)),
                                         QString::fromStdU16String(language->GetName()));
        ShowCriticalSheet(windowForSheet(), Localized(QStringLiteral("FailedToChangeLanguage"), "The language could not be changed."),
                          message);
    }
    // A document still being made (no window yet) gets its first language without an edit.
    if (!windowControllers().isEmpty())
        makeDirty();
    if (m_language) {
        m_editorModel->setLanguage(m_language);
        if (m_editorView) {
            m_editorView->setShowBreakpoints(m_language->SupportsBreakpoints());
            m_editorView->setShowCodeCoverage(m_run.codeCoverage && m_language->SupportsCodeCoverage());
        }
    }
    m_editorModel->reparseRange(NSRange{0, long(m_editorModel->length())});
}

void ScriptDocumentBase::doChangeLanguage(QObject* sender)
{
    // The navigation bar's pop-up sends itself: its language is the choice.
    auto* bar = qobject_cast<TLOSAScriptNavBarView*>(sender);
    auto* popUp = qobject_cast<QToolButton*>(sender);
    QAction* chosen = popUp ? popUp->defaultAction() : qobject_cast<QAction*>(sender);
    COSALanguage* language = bar ? bar->language()
                                 : chosen ? static_cast<COSALanguage*>(chosen->data().value<void*>()) : nullptr;
    if (isStopped()) {
        {
            const SOSAThreadLocker locker;
            setLanguage(language);
        }
        // A choice refused or failed leaves the pop-up on the language the document keeps,
        // so that it, the Debugging item, the gutter and scripting tell one state.
        if (bar)
            bar->setLanguage(m_language);
        return;
    }
    // The pop-up shows the language the document keeps.
    if (bar)
        bar->setLanguage(m_language);
    if (popUp && popUp->menu())
        for (QAction* item : popUp->menu()->actions())
            if (item->data().value<void*>() == static_cast<void*>(m_language)) {
                popUp->setDefaultAction(item);
                break;
            }
    ShowCriticalSheet(windowForSheet(),
                      Localized(QStringLiteral("CannotChangeRunningLanguage"), "The language cannot be changed now."),
                      Localized(QStringLiteral("CannotChangeRunningLanguageMessage"),
                                "Stop the script before changing its language."));
}

// --- Chevron syntax ----------------------------------------------------------------------------------

void ScriptDocumentBase::setShowInChevronSyntax(bool flag)
{
    const int current = state();
    if (flag == m_showInChevronSyntax || (current != kStateStopped && current != kStateLoading))
        return;
    // Only AppleScript writes terms in chevron form.
    m_showInChevronSyntax = flag && isAppleScript();
    if (m_compiled) {
        // The caret keeps its column in its paragraph while the line's text changes form.
        int start = 0, end = 0;
        selectedRange(start, end);
        const SInt32 paragraph = m_editorModel->offsetToParagraph(start);
        const SInt32 column = start - m_editorModel->paragraphToOffset(paragraph);
        m_run.storeState(kStateLoading);
        try {
            displayCompiledSource();
        } catch (long) {
            // The text stays in its previous form.
        }
        m_run.storeState(current);
        const NSRange wanted{long(m_editorModel->paragraphToOffset(paragraph)) + column, long(end - start)};
        const NSRange clamped = ClampRange(wanted, m_editorModel->length());
        setSelectedRange(int(clamped.location), int(clamped.location + clamped.length));
    } else if (current != kStateLoading) {
        AppKit::Alert* alert = AppKit::Alert::withMessage(
            Localized(QStringLiteral("CompileForChevronSyntax"), "The script must be compiled first."),
            Localized(QStringLiteral("Compile"), "Compile"), Localized(QStringLiteral("Cancel"), "Cancel", QStringLiteral("PellamKit")),
            QString(),
            Localized(QStringLiteral("CompileForChevronSyntaxMessage"),
                      "Chevron syntax shows the compiled script. Compile it now?"));
        QPointer<ScriptDocumentBase> self(this);
        alert->beginSheetModalForWindow(windowForSheet(), [self, alert](int code) {
            alert->deleteLater();
            if (self)
                self->compileForChevronSyntaxDidEnd(code);
        });
    }
    if (current != kStateLoading)
        makeDirty();
}

void ScriptDocumentBase::doToggleChevronSyntax(QObject*)
{
    setShowInChevronSyntax(!m_showInChevronSyntax);
}

void ScriptDocumentBase::compileForChevronSyntaxDidEnd(int returnCode)
{
    // Cancelled, the flag keeps its new value for the next display of the source.
    if (returnCode != AppKit::AlertDefaultReturn || !ensureCompiled(true, false))
        return;
    const bool wanted = m_showInChevronSyntax;
    m_showInChevronSyntax = !wanted;
    setShowInChevronSyntax(wanted);
}

// --- Recording ---------------------------------------------------------------------------------------

void ScriptDocumentBase::doRecord(QObject*)
{
    if (!isStopped() || gRecordingDocument || !isEditable())
        return;
    OSAError status = noErr;
    {
        const SOSAThreadLocker locker;
        SProgressDialog progress(Localized(QStringLiteral("Recording"), "Recording"), m_model->component(), 0);
        progress.SetMessage1(Localized(QStringLiteral("StartingStatus"), "Starting…"));
        gRecordingDocument = this;
        const ComponentInstance component = m_model->component().GetComponent();
        OSAID script = m_model->scriptID();
        status = OSAStartRecording(component, &script);
        if (status == noErr && script != m_model->scriptID()) {
            // The component made a new script to record into: the engine takes it over.
            COSAID recorded(component);
            recorded.SetOSAID(component, script);
            m_model->SetScript(recorded);
        }
    }
    if (status != noErr) {
        // A refused start leaves nobody recording, so another document can try.
        if (gRecordingDocument == this)
            gRecordingDocument = nullptr;
        ShowErrorAlert(Localized(QStringLiteral("CannotRecord"), "Recording could not start."), status, windowForSheet());
        return;
    }
    m_runControl->setState(kStateRecording);
    m_runControl->setStatus(Localized(QStringLiteral("RecordingStatus"), "Recording…"));
}

void ScriptDocumentBase::stopRecording()
{
    {
        // The component waits for its listeners, which hand what they record to this document
        // through the main thread: the main thread serves them meanwhile.
        const SOSAThreadLocker locker;
        Foundation::CallServingMainThread(
            [this] { OSAStopRecording(m_model->component().GetComponent(), m_model->scriptID()); });
    }
    if (gRecordingDocument == this)
        gRecordingDocument = nullptr;
    m_runControl->setState(kStateStopped);
    m_runControl->setStatus(Localized(QStringLiteral("StoppedStatus"), "Stopped"));
}

void ScriptDocumentBase::applyChevronSyntax(bool chevron)
{
    // Only AppleScript writes terms in chevron form.
    chevron = chevron && isAppleScript();
    if (chevron == m_showInChevronSyntax)
        return;
    m_showInChevronSyntax = chevron;
    if (!m_editorView || !isCompiled() || !isStopped())
        return;
    // The compiled script is shown again in the new form, as no edit of the text.
    const int previous = m_run.state();
    m_run.storeState(kStateLoading);
    displayCompiledSource();
    m_run.storeState(previous);
}
