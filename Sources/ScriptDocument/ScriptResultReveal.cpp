// Showing the script's result without being asked: when a run first pauses and when it ends
// well, the result drawer opens or the result's own viewer window comes up, as the user chose.

#include "ScriptDocument/ScriptResultPanes.h"

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptDocumentResultPanesLink.h"

#include "ScriptDocument/ScriptModel.h"

#include "CResultBrowserItem.h"

#include "services/OSALock.h"

#include "Foundation/UserDefaults.h"

namespace {

enum class ResultReveal { Never, Drawer, Viewer };

// "PrefShowResultOnScriptEnd": 0 never, 2 the viewer window, any other number the drawer.
// Unset it counts as its registered 1.
ResultReveal RevealChoice()
{
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    const QString key = QStringLiteral("PrefShowResultOnScriptEnd");
    if (!defaults.objectForKey(key).isValid())
        return ResultReveal::Drawer;
    switch (defaults.integerForKey(key)) {
    case 0:
        return ResultReveal::Never;
    case 2:
        return ResultReveal::Viewer;
    default:
        return ResultReveal::Drawer;
    }
}

}  // namespace

void ScriptResultPanes::showResultInViewerWhenThereIsOne()
{
    bool hasResult = false;
    {
        const SOSAThreadLocker locker;
        hasResult = m_document.m_model->result().GetOSAID() != kOSANullScript;
    }
    if (hasResult)
        doShowResultInViewer();
}

void ScriptResultPanes::revealResultAtFirstPause()
{
    const ResultReveal choice = RevealChoice();
    if (choice == ResultReveal::Never || m_document.isResultShown())
        return;
    if (choice == ResultReveal::Viewer) {
        showResultInViewerWhenThereIsOne();
        return;
    }
    // A result already shown in its own window needs no drawer.
    if (m_resultItem && m_resultItem->HasOpenViewer())
        return;
    m_document.revealResultPanes();
}

void ScriptResultPanes::revealResultAtRunEnd()
{
    const ResultReveal choice = RevealChoice();
    if (choice == ResultReveal::Never)
        return;
    if (choice == ResultReveal::Viewer) {
        showResultInViewerWhenThereIsOne();
        return;
    }
    if (!m_document.isResultShown())
        m_document.revealResultPanes();
}
