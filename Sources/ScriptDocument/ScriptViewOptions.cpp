// The editor's view options as the script window shows them, and their menu toggles.
#include "ScriptDocument/ScriptViewOptions.h"

#include "ScriptDocument/ScriptDocumentBase.h"

#include "ScriptEditor/TLOSAScriptNavBarView.h"
#include "ScriptEditor/TLOSAScriptView.h"

ScriptViewOptions::ScriptViewOptions(ScriptDocumentBase& document) : m_document(document) {}

bool ScriptViewOptions::showLineNumbers() const
{
    return m_document.m_editorView && m_document.m_editorView->showLineNumbers();
}

bool ScriptViewOptions::showSpaces() const
{
    return m_document.m_editorView && m_document.m_editorView->showSpaces();
}

bool ScriptViewOptions::showInvisibles() const
{
    return m_document.m_editorView && m_document.m_editorView->showInvisibles();
}

bool ScriptViewOptions::showTabStops() const
{
    return m_document.m_editorView && m_document.m_editorView->showTabStops();
}

bool ScriptViewOptions::wrapLines() const
{
    return m_document.m_editorView && m_document.m_editorView->wrapLines();
}

// The setters of the editor's flags: a change is an edit of the document (the flags travel in
// the file's window state).
#define SCRIPT_VIEW_OPTION_SETTER(Setter, Getter)                                   \
    void ScriptViewOptions::Setter(bool value)                                      \
    {                                                                               \
        if (!m_document.m_editorView || m_document.m_editorView->Getter() == value) \
            return;                                                                 \
        m_document.m_editorView->Setter(value);                                     \
        m_document.makeDirty();                                                     \
    }
SCRIPT_VIEW_OPTION_SETTER(setShowLineNumbers, showLineNumbers)
SCRIPT_VIEW_OPTION_SETTER(setShowSpaces, showSpaces)
SCRIPT_VIEW_OPTION_SETTER(setShowInvisibles, showInvisibles)
SCRIPT_VIEW_OPTION_SETTER(setShowTabStops, showTabStops)
SCRIPT_VIEW_OPTION_SETTER(setWrapLines, wrapLines)
#undef SCRIPT_VIEW_OPTION_SETTER

bool ScriptViewOptions::showNavigationBar() const
{
    return m_document.m_editorView && m_document.m_editorView->navBar() && m_document.m_editorView->navBar()->isBarVisible();
}

void ScriptViewOptions::setShowNavigationBar(bool show)
{
    if (m_document.m_editorView && m_document.m_editorView->navBar())
        m_document.m_editorView->navBar()->setBarVisible(show);
}

// The menu toggles flip the view's flag without counting an edit.
void ScriptViewOptions::doToggleWrapLines()
{
    if (m_document.m_editorView)
        m_document.m_editorView->setWrapLines(!m_document.m_editorView->wrapLines());
}

void ScriptViewOptions::doToggleShowLineNumbers()
{
    if (m_document.m_editorView)
        m_document.m_editorView->setShowLineNumbers(!m_document.m_editorView->showLineNumbers());
}

void ScriptViewOptions::doToggleShowInvisibles()
{
    if (m_document.m_editorView)
        m_document.m_editorView->setShowInvisibles(!m_document.m_editorView->showInvisibles());
}

void ScriptViewOptions::doToggleShowSpaces()
{
    if (m_document.m_editorView)
        m_document.m_editorView->setShowSpaces(!m_document.m_editorView->showSpaces());
}

void ScriptViewOptions::doToggleShowTabStops()
{
    if (m_document.m_editorView)
        m_document.m_editorView->setShowTabStops(!m_document.m_editorView->showTabStops());
}

void ScriptViewOptions::doToggleNavBar(QObject* sender)
{
    if (m_document.m_editorView && m_document.m_editorView->navBar())
        m_document.m_editorView->navBar()->doToggleNavBar(sender);
}

