// The document's part of setting up its window: the state read with the script, or a new
// document's defaults, and the kept error's range.

#include "ScriptDocument/ScriptWindowState.h"

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/XTLOSAScriptModel.h"

#include "monitors/EventLogViewer.h"
#include "services/OSALock.h"
#include "services/SProgressDialog.h"

#include "Foundation/CaughtFailure.h"

#include <algorithm>

namespace {

// A window placed without a stored size or defaults gets this size.
constexpr int kNewWindowWidth = 550;
constexpr int kNewWindowHeight = 700;

}  // namespace

void ScriptWindowState::windowControllerDidLoadNib()
{
    // Loading: what happens to the text and settings now is no edit.
    m_document.runControl().setState(kStateLoading);
    try {
        const SOSAThreadLocker locker;
        SProgressDialog progress(ScriptDocumentBase::tr("Open"), m_document.m_model->component(), 0);
        if (m_pendingWindowState) {
            // Windows are positioned only for a document shown from its file.
            m_pendingPositionWindows = !m_document.fileName().isEmpty();
            applyPendingWindowState();
        } else if (m_document.m_model->scriptID() == kOSANullScript) {
            // A new document: the stored defaults, or a new window. Text given to the document
            // before its window existed stays its text.
            const QString source = m_document.sourceString();
            if (!m_document.loadDefaultScript())
                m_document.placeNewWindow(kNewWindowWidth, kNewWindowHeight);
            if (!source.isEmpty() && source != m_document.sourceString()) {
                m_document.replaceText(source);
                m_document.m_compiled = false;
            }
        }
        // The kept error's statement is marked and its range selected.
        long start = 0, end = 0;
        m_document.m_model->errorRange(start, end);
        const long length = long(m_document.m_editorModel->length());
        start = std::clamp(start, 0L, length);
        end = std::clamp(end, start, length);
        if (end > start) {
            m_document.m_editorModel->setCurrentParagraph(m_document.m_editorModel->offsetToStatement(SInt32(start)), 3);
            m_document.setSelectedRange(int(start), int(end));
        }
        m_document.runControl().setStatus(QString());
        m_document.variablesOutline().update();
    } catch (...) {
        // The window opens with whatever was set up; a damaged state or defaults file is no
        // reason to lose the window.
        Foundation::LogCaughtFailure(QStringLiteral("The window's saved state was not wholly restored"));
    }
    m_document.runControl().setState(kStateStopped);
    if (EventLogViewer::hasInstance())
        if (auto* log = dynamic_cast<EventLogScriptDocument*>(&m_document))
            EventLogViewer::instance()->addScriptDocument(log);
}
