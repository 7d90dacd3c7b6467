// The editor's view options as the script window shows them, and their menu toggles.
#include "ScriptDocument/ScriptViewOptions.h"

#include "ScriptDocument/ScriptDocumentBase.h"

#include "ScriptEditor/TLOSAScriptNavBarView.h"
#include "ScriptEditor/TLOSAScriptView.h"

ScriptViewOptions::ScriptViewOptions(ScriptDocumentBase& document) : m_document(document) {}

TextDisplayOptions ScriptViewOptions::displayOptions() const
{
    return m_document.m_editorView ? m_document.m_editorView->displayOptions() : TextDisplayOptions{};
}

// A change is an edit of the document: the options travel in the file's window state.
void ScriptViewOptions::setDisplayOption(TextDisplayOption option, bool on)
{
    if (!m_document.m_editorView || displayOption(option) == on)
        return;
    m_document.m_editorView->setDisplayOption(option, on);
    m_document.makeDirty();
}

void ScriptViewOptions::toggleDisplayOption(TextDisplayOption option)
{
    if (m_document.m_editorView)
        m_document.m_editorView->setDisplayOption(option, !displayOption(option));
}

bool ScriptViewOptions::showNavigationBar() const
{
    return m_document.m_editorView && m_document.m_editorView->navBar() && m_document.m_editorView->navBar()->isBarVisible();
}

void ScriptViewOptions::setShowNavigationBar(bool show)
{
    if (m_document.m_editorView && m_document.m_editorView->navBar())
        m_document.m_editorView->navBar()->setBarVisible(show);
}

void ScriptViewOptions::doToggleNavBar(QObject* sender)
{
    if (m_document.m_editorView && m_document.m_editorView->navBar())
        m_document.m_editorView->navBar()->doToggleNavBar(sender);
}
