// The script's result in the document's window: the result pane, the result's viewer window
// and its saved state, and the result so far of a paused script, read at each pause.

#include "ScriptDocument/ScriptResultPanes.h"

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptDocumentResultPanesLink.h"

#include "ScriptDocument/ScriptModel.h"

#include "BrowserView.h"
#include "CResultBrowserItem.h"
#include "ExpressionsView.h"
#include "ResultView.h"
#include "ValueViewer.h"

#include "services/OSALock.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"

ScriptResultPanes::ScriptResultPanes(ScriptDocumentBase& document) : m_document(document) {}

ScriptResultPanes::~ScriptResultPanes()
{
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void ScriptResultPanes::ResultPanesDeleter::operator()(ResultPanesLink* link) const
{
    delete link;
}

void ScriptResultPanes::ResultPanesDeleter::operator()(CResultBrowserItem* row) const
{
    const SOSAThreadLocker locker;
    delete row;
}

namespace {

// The null script's property 'rslt': the running script's `result`. Made once and kept for
// the life of the process.
const CAEDesc& ResultPropertyName()
{
    static const CAEDesc* const name = [] {
        auto* made = new CAEDesc;
        const DescType code = FOUR_CHAR_CODE("rslt");
        made->Set(FOUR_CHAR_CODE("prop"), &code, sizeof code);
        return made;
    }();
    return *name;
}

const QString kViewerDefaultsKey = QStringLiteral("viewerDefaults");
const QString kValueViewStateKey = QStringLiteral("valueViewState");

}  // namespace

ResultView* ScriptResultPanes::makeResultView(QWidget* parent)
{
    if (!m_resultPanesLink)
        m_resultPanesLink.reset(new ResultPanesLink(&m_document));
    auto* view = new ResultView(parent);
    view->setObjectName(QStringLiteral("result"));
    view->setModel(m_resultPanesLink.get());
    view->setSmallControls(true);
    view->setItemStateMap(m_document.m_stateMap.get(), QStringLiteral("result"));
    view->setPrettyPrint(true);
    view->setWrapLines(true);
    view->setEditable(false);
    if (m_resultView) {
        // A pane made again replaces the old one, which lets go of the value.
        m_resultView->setModel(nullptr);
        m_resultView->clear();
    }
    m_resultView = view;
    // A run's end, a failed compile and a new language all come back to the stopped state;
    // the pane then shows whatever result the engine holds.
    connect(&m_document, &ScriptDocumentBase::resultChanged, this, &ScriptResultPanes::showModelResult, Qt::UniqueConnection);
    connect(&m_document, &ScriptDocumentBase::stateChanged, this, &ScriptResultPanes::showModelResult, Qt::UniqueConnection);
    showModelResult();
    return view;
}

ResultView* ScriptResultPanes::resultView() const
{
    ensureResultPanes();
    return m_resultView;
}

ResultView* ScriptResultPanes::builtResultView() const
{
    return m_resultView;
}

ExpressionsView* ScriptResultPanes::builtExpressionsView() const
{
    return m_expressionsView;
}

void ScriptResultPanes::ensureResultPanes() const
{
    if (!m_resultPanesDeferred)
        return;
    // Building feeds the panes from the document: a const question may have to build them.
    const_cast<ScriptResultPanes*>(this)->m_resultPanesDeferred = false;
    m_document.resultDrawerPart().buildResultPanes();
}

void ScriptResultPanes::showModelResult()
{
    // While a script runs its thread holds the scripting lock and the result is its own.
    if (!m_document.isStopped())
        return;
    const SOSAThreadLocker locker;
    const COSAID& result = m_document.m_model->result();
    if (m_resultItem) {
        if (!m_resultItem->HasOpenViewer())
            m_resultItem.reset();
        else
            m_resultItem->SetValueID(result, false);
    }
    if (!m_resultView)
        return;
    const COSAIDReader& shown = m_resultView->OSAIDValue();
    if (shown.GetOSAID() == result.GetOSAID() && shown.GetComponent() == result.GetComponent())
        return;
    if (result.GetOSAID() == kOSANullScript)
        m_resultView->clear();
    else
        m_resultView->setOSAIDValue(result, false);
}

void ScriptResultPanes::_updateResult()
{
    if (!m_document.isAppleScript())
        return;
    const SOSAThreadLocker locker;
    COSAID value(m_document.m_model->component().GetComponent());
    {
        // The null script stands for the script that is running.
        COSAIDReader running;
        running.SetOSAID(value.GetComponent(), kOSANullScript);
        OSAID made = kOSANullScript;
        running.GetProperty(&ResultPropertyName(), &made);
        value.Aquire(made);
    }
    if (m_resultItem && !m_resultItem->HasOpenViewer())
        m_resultItem.reset();
    if (m_resultItem)
        m_resultItem->SetValueID(value, true);
    if (m_resultView)
        m_resultView->setOSAIDValue(value, false);
    // The engine owns the value from here on; the pane and the row show it by its ID.
    m_document.m_model->TakeResult(value);
}

void ScriptResultPanes::clearShownResult()
{
    const SOSAThreadLocker locker;
    if (m_resultView)
        m_resultView->clear();
}

void ScriptResultPanes::doShowResultInViewer()
{
    if (!m_document.isAppleScript() || (m_document.state() != kStateStopped && m_document.state() != kStatePaused))
        return;
    if (!m_resultPanesLink)
        m_resultPanesLink.reset(new ResultPanesLink(&m_document));
    ensureResultPanes();
    const SOSAThreadLocker locker;
    if (!m_resultItem)
        m_resultItem.reset(new CResultBrowserItem(m_resultPanesLink.get(), m_document.variablesOutline().builtView(), m_document.m_model->result()));
    m_resultItem->OpenViewer(true, nullptr);
}

QVariantMap ScriptResultPanes::resultInViewerState() const
{
    if (m_resultItem && m_resultItem->HasOpenViewer())
        if (ValueViewer* viewer = m_resultItem->GetViewer())
            m_resultInViewerState = viewer->saveState();
    if (!m_resultInViewerState.isEmpty())
        return m_resultInViewerState;
    const QVariantMap defaults = Foundation::UserDefaults::standardUserDefaults().dictionaryForKey(kViewerDefaultsKey);
    if (!defaults.isEmpty()) {
        m_resultInViewerState = defaults;
        return m_resultInViewerState;
    }
    ensureResultPanes();
    if (!m_resultView)
        return {};
    m_resultInViewerState = QVariantMap{{kValueViewStateKey, m_resultView->saveState()}};
    return m_resultInViewerState;
}

void ScriptResultPanes::releaseResultPanes()
{
    const SOSAThreadLocker locker;
    // Panes never built stay unbuilt.
    m_resultPanesDeferred = false;
    // The row's window goes with it.
    m_resultItem.reset();
    if (m_resultView) {
        m_resultView->setModel(nullptr);
        m_resultView->clear();
    }
    if (m_expressionsView) {
        // The rows hold compiled expressions of the engine's component: they go before it.
        m_expressionsView->setExpressions({});
        m_expressionsView->setDocument(nullptr);
        m_expressionsView->setOSAComponent(nullptr);
    }
    m_resultView = nullptr;
    m_expressionsView = nullptr;
}

void ScriptResultPanes::saveResultPanesState(QVariantMap& state) const
{
    ensureResultPanes();
    if (m_resultView)
        state.insert(QStringLiteral("resultState"), m_resultView->saveState());
    if (m_expressionsView)
        state.insert(QStringLiteral("expressionsDividerPos"), double(m_expressionsView->columnWidth(0)));
}

void ScriptResultPanes::restoreResultPanesState(const QVariantMap& state)
{
    using namespace WindowStateValues;
    ensureResultPanes();
    if (m_resultView) {
        const QVariantMap resultState = Map(state, QStringLiteral("resultState"));
        if (!resultState.isEmpty())
            m_resultView->restoreState(&resultState);
    }
    if (m_expressionsView) {
        const double width = Number(state, QStringLiteral("expressionsDividerPos"), -1, -1, 10000);
        if (width > 0)
            m_expressionsView->setColumnWidth(0, int(width));
    }
}
