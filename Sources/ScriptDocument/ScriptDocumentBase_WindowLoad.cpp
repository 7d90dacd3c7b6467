// ScriptDocumentBase: the document's part of setting up its window.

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

bool ScriptDocumentBase::loadDefaultScript()
{
    return false;
}

void ScriptDocumentBase::placeNewWindow(int, int)
{
}

void ScriptDocumentBase::windowControllerDidLoadNib()
{
    // Loading: what happens to the text and settings now is no edit.
    setState(kStateLoading);
    try {
        const SOSAThreadLocker locker;
        SProgressDialog progress(tr("Open"), m_model->component(), 0);
        if (m_pendingWindowState) {
            // Windows are positioned only for a document shown from its file.
            m_pendingPositionWindows = !fileName().isEmpty();
            applyPendingWindowState();
        } else if (m_model->scriptID() == kOSANullScript) {
            // A new document: the stored defaults, or a new window. Text given to the document
            // before its window existed stays its text.
            const QString source = sourceString();
            if (!loadDefaultScript())
                placeNewWindow(kNewWindowWidth, kNewWindowHeight);
            if (!source.isEmpty() && source != sourceString()) {
                replaceText(source);
                m_compiled = false;
            }
        }
        // The kept error's statement is marked and its range selected.
        long start = 0, end = 0;
        m_model->errorRange(start, end);
        const long length = long(m_editorModel->length());
        start = std::clamp(start, 0L, length);
        end = std::clamp(end, start, length);
        if (end > start) {
            m_editorModel->setCurrentParagraph(m_editorModel->offsetToStatement(SInt32(start)), 3);
            setSelectedRange(int(start), int(end));
        }
        setStatus(QString());
        updateVariables();
    } catch (...) {
        // The window opens with whatever was set up; a damaged state or defaults file is no
        // reason to lose the window.
        Foundation::LogCaughtFailure(QStringLiteral("The window's saved state was not wholly restored"));
    }
    setState(kStateStopped);
    if (EventLogViewer::hasInstance())
        if (auto* log = dynamic_cast<EventLogScriptDocument*>(this))
            EventLogViewer::instance()->addScriptDocument(log);
}
