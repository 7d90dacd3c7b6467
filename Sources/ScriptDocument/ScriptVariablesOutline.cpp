// The variables outline and the current frame it follows.
#include "ScriptDocument/ScriptVariablesOutline.h"

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/StackFrame.h"
#include "ScriptDocument/XTLOSAScriptModel.h"

#include "BrowserView.h"
#include "CBrowserOSAIDItem.h"

#include "CarbonCore/FourCharCode.h"
#include "Foundation/CaughtFailure.h"
#include "services/OSALock.h"

ScriptVariablesOutline::ScriptVariablesOutline(ScriptDocumentBase& document) : m_document(document) {}

void ScriptVariablesOutline::setStackFrame(StackFrame* frame, bool selectStatement)
{
    ScriptStackModel& stack = m_document.m_run.stack();
    if (frame == stack.currentFrame())
        return;
    CBrowserAbstractItem* root = m_view ? m_view->rootItem() : nullptr;
    if (stack.currentFrame()) {
        stack.currentFrame()->hideLocals(root);
        stack.setCurrentFrame(nullptr);
        if (m_view)
            m_view->reloadData();
    }
    if (!frame)
        return;
    stack.setCurrentFrame(frame);
    if (!stack.currentFrame())
        return;
    if (root)
        stack.currentFrame()->showLocals(root);
    if (selectStatement) {
        const SInt32 paragraph = m_document.m_editorModel->offsetToParagraph(SInt32(frame->currOffset()));
        const NSRange statement = m_document.m_editorModel->statementRangeAtParagraph(paragraph, false);
        m_document.setSelectedRange(int(statement.location), int(statement.location + statement.length));
    }
}

BrowserView* ScriptVariablesOutline::view() const
{
    m_document.m_resultPanes->ensureResultPanes();
    return m_view;
}

BrowserView* ScriptVariablesOutline::builtView() const
{
    return m_view;
}

void ScriptVariablesOutline::setView(BrowserView* view)
{
    if (view == m_view)
        return;
    if (m_view) {
        // The current frame's rows leave the outline before its root goes; the frame keeps
        // them (detached) and deletes them itself.
        if (m_document.m_run.stack().currentFrame())
            m_document.m_run.stack().currentFrame()->hideLocals(m_view->rootItem());
        m_view->setRootItem(nullptr);
        m_view->setItemStateMap(nullptr, QString());
        m_view->setOSAComponent(nullptr);
    }
    m_view = view;
    if (view) {
        view->setItemStateMap(m_document.m_stateMap.get(), QStringLiteral("variables"));
        view->setOSAComponent(&m_document.m_model->component());
        // The script's properties are set here while it is paused (their values edited, a
        // boolean's true/false chosen from its pop-up); the locals' rows refuse it themselves.
        view->setEditable(true);
        view->setOwnerController(&m_document);
        // A value the user sets while the script waits is what the script holds from then on:
        // the outline and the watch expressions show it at once.
        QObject::connect(view, &BrowserView::itemValueSet, &m_document, [this] {
            if (m_document.state() != kStatePaused)
                return;
            // Every frame's `me` and locals are read again: they may show the value changed.
            m_document.m_run.stack().refreshAllLocals();
            update();
            m_document._updateExpressions();
        });
        update();
    }
}

void ScriptVariablesOutline::update()
{
    if (!m_view) {
        // Without a window the current frame still reads its locals into the stack model.
        if (StackFrame* frame = m_document.m_run.stack().currentFrame())
            frame->refreshLocals(nullptr);
        return;
    }
    const SOSAThreadLocker locker;
    m_view->setAppleScript(m_document.isAppleScript());
    try {
        const COSAIDReader& script = m_document.m_model->compiledScript();
        CBrowserAbstractItem* root = m_view->rootItem();
        if (script.GetOSAID() == kOSANullScript) {
            // Nothing compiled (or a new language): no outline; the frame keeps its rows.
            if (m_document.m_run.stack().currentFrame())
                m_document.m_run.stack().currentFrame()->hideLocals(root);
            m_view->setRootItem(nullptr);
            return;
        }
        if (auto* scriptRow = CBrowserValueItem::ValueRowOf(root, BrowserValueSource::Script)) {
            // The root keeps the marks of the frames' rows: they belong to their frame.
            scriptRow->ClearChanged();
            scriptRow->SetValueID(script, true);
        } else {
            auto* made = new CBrowserOSAIDRootItem(m_view, script);
            made->SetExpanded(true, false);
            m_view->setRootItem(made);
            root = made;
            // A frame current before the root existed shows its rows under the new one.
            if (m_document.m_run.stack().currentFrame())
                m_document.m_run.stack().currentFrame()->showLocals(root);
        }
        if (m_document.m_run.stack().currentFrame())
            m_document.m_run.stack().currentFrame()->refreshLocals(root);
        else if (auto* scriptRow = CBrowserValueItem::ValueRowOf(root, BrowserValueSource::Script))
            scriptRow->RemovePropertyItem(FOUR_CHAR_CODE("me  "), true);
    } catch (...) {
        // The outline keeps what it showed.
        Foundation::LogCaughtFailure(QStringLiteral("The variables were not read again; the outline keeps what it showed"));
    }
}

void ScriptVariablesOutline::gotoCurrentLine()
{
    if (m_document.state() != kStatePaused || !m_document.m_run.stack().currentFrame())
        return;
    const NSRange range =
        m_document.m_editorModel->paragraphRange(m_document.m_editorModel->offsetToParagraph(SInt32(m_document.m_run.stack().currentFrame()->currOffset())));
    m_document.setSelectedRange(int(range.location), int(range.location + range.length));
}
